// What the application's overlays (toasts and the like) need of the application: the owner their
// screens are built for, the graphics context they size to and draw into, and the idle clock.
// The platform application implements it; tests drive the overlays with a small fake.
#pragma once

class IKivoUIOwner;
class IKolvarGraphicsContext;

class IKivoToastHost {
public:
    virtual ~IKivoToastHost() {}
    // The owner handed to the screen loader and so to every widget of an overlay's screen.
    virtual IKivoUIOwner* GetOverlayOwner() = 0;
    // The screen the overlay sizes its layout to and draws into; null before the screen exists.
    virtual IKolvarGraphicsContext* GetOverlayContext() = 0;
    // Keeps the loop at full frame rate while an overlay moves (the engine's ResetIdle).
    virtual void ResetOverlayIdle() = 0;
};
