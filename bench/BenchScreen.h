// The GLES2 screen the GL benchmarks draw on: one 800 x 480 window on $DISPLAY for the whole
// program, since setting one up costs far more than what is measured. Null without a display.
#pragma once

#include <X11/Xlib.h>
#undef None
#undef Status
#undef Bool

#include <cstdlib>

#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarWindowProvider.h"

class CBenchWindow : public IKolvarWindowProvider {
public:
    bool Open()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return false;
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, 800, 480, 0,
                                       0, 0);
        XMapWindow(m_display, m_window);
        XSync(m_display, 0);
        return true;
    }
    ~CBenchWindow() override
    {
        if (m_display) {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }
    unsigned long GetNativeWindow() override { return m_window; }

    Display* m_display = nullptr;
    unsigned long m_window = 0;
};

inline CKolvarGraphicsExt_GLES2* BenchScreen()
{
    static CBenchWindow window;
    static CKolvarGraphicsExt_GLES2 screen;
    static bool ready = std::getenv("DISPLAY") && window.Open() && screen.Init(&window) == 1 &&
                        screen.Resize(800, 480) == 1;
    return ready ? &screen : nullptr;
}
