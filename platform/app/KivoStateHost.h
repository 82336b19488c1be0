// IKivoStateHost: what the screen states before the menu (the intro and the title) need of the
// platform application: its resource manager, the screen to draw into and its size, the loading
// screen, the second start stage and the idle reset. CKivoplayApplication implements it; tests use
// a small fake that draws into a software surface.
#pragma once

class CKivoResourceManager;
class IKolvarGraphicsContext;

class IKivoStateHost {
public:
    virtual ~IKivoStateHost() {}

    // The manager the states add their packs to and take their images and sounds from; never null
    // while the states live.
    virtual CKivoResourceManager* GetResourceManager() = 0;
    // The screen the states draw into; never null while the states live.
    virtual IKolvarGraphicsContext* GetGraphicsContext() = 0;
    // The screen's size in pixels.
    virtual int GetScreenWidth() = 0;
    virtual int GetScreenHeight() = 0;
    // Fills the screen with black and draws the loading image in its lower right corner.
    virtual int DrawLoadingScreen() = 0;
    // Creates the network session and the menu state and appends the menu behind the current
    // state; called once, by the title.
    virtual int CreateSession() = 0;
    // Restarts the engine's idle countdown, so that an animation runs at the full frame rate.
    virtual void ResetIdle() = 0;
};
