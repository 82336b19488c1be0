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
};
