// What a runnable needs of the object that ticks it every frame: a place on its list of runnables.
// The engine's application implements it; code below the application (the music player) and tests
// register through it.
#pragma once

class IKolvarRunnable;

class IKolvarRunnableHost {
public:
    virtual ~IKolvarRunnableHost() {}
    virtual void AddRunnable(IKolvarRunnable* runnable) = 0;
    virtual void RemoveRunnable(IKolvarRunnable* runnable) = 0;
    // Any thread: cuts the host's wait between two frames short, so that what the thread queued
    // for the next frame is handled at once. The default does nothing.
    virtual void WakeFromThread() {}
};
