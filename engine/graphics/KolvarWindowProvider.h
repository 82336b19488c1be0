// IKolvarWindowProvider: what the GLES2 screen needs of its application: the X11 window it draws
// into. The application implements it; tests implement it over a window of their own.
#pragma once

class IKolvarWindowProvider {
public:
    virtual ~IKolvarWindowProvider() {}

    // The X11 window id (an XID), 0 while there is none. The screen opens its own EGL connection
    // to the display, so the window must already exist on the server (created and flushed).
    virtual unsigned long GetNativeWindow() = 0;
};
