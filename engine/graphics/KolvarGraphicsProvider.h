// IKolvarGraphicsProvider: what the engine's fonts need of their application: the drawing context
// that text is measured against and the GLES2 screen whose glyph programs draw it. The
// application implements it; tests implement it over a surface or a screen of their own.
#pragma once

class CKolvarGraphicsExt_GLES2;
class IKolvarGraphicsContext;

class IKolvarGraphicsProvider {
public:
    virtual ~IKolvarGraphicsProvider() {}

    // The current drawing context (the screen, or a software back buffer); may be null.
    virtual IKolvarGraphicsContext* GetGraphicsContext() = 0;
    // The GLES2 screen, null when the application draws in software only.
    virtual CKolvarGraphicsExt_GLES2* GetGraphicsExt() const = 0;
};
