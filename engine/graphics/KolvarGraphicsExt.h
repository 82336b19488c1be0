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

    // A partial frame redraws only part of the screen over the frame presented last. It is
    // possible when the screen keeps its back buffer across Present and that buffer still holds
    // the whole of the last presented frame (nothing was resized or made again since).
    virtual bool CanDrawPartialFrame() const { return false; }
    // Until the next Present every draw and clear lands inside rect (cut to the screen), whatever
    // clip the drawing sets; the rest shows the previous frame. False, and nothing limited, when
    // no partial frame is possible.
    virtual bool BeginPartialFrame(const CKolvarRect& rect) { return false; }
    // True with the rectangle while a partial frame is drawn: for parts that set GL's scissor
    // themselves, which must keep inside it.
    virtual bool GetFrameLimit(CKolvarRect& rect) const { return false; }
};
