// IKolvarGraphicsExt: a graphics extension, the drawing interface of a screen drawn by a GPU API
// together with its set-up, presentation and context-loss operations.
#pragma once

#include "KolvarGraphicsContext.h"

class IKolvarWindowProvider;

class IKolvarGraphicsExt : public IKolvarGraphicsContext {
public:
    ~IKolvarGraphicsExt() override {}

    // Sets up the screen on the application's window; 1 when it can draw.
    virtual int Init(IKolvarWindowProvider* application) = 0;
    virtual void Shutdown() = 0;
    virtual void Present() = 0;
    virtual int Resize(int width, int height) { return 1; }
    // A lost context: DestroyContext, then RecreateContext and a Resize with the window's size.
    virtual void DestroyContext() {}
    virtual int RecreateContext() { return 1; }
};
