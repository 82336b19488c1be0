// IKivoFrameHost: what the state stack's frame, focus and graphics handling need of the
// application around it: the engine's frame time, idle reset and close, the session's update, the
// resource manager's loaders and graphics, the sound engine and the music player. The platform
// application implements it; tests record the calls.
#pragma once

class CKolvarString;

class IKivoFrameHost {
public:
    virtual ~IKivoFrameHost() {}

    // The frame's delta in seconds.
    virtual float GetFrameDelta() = 0;
    virtual void ResetIdle() = 0;
    // Asks the engine to close the application at the end of this frame (it calls OnExit).
    virtual void CloseApplication() = 0;
    virtual int DrawLoadingScreen() = 0;
    // Updates the network session when one exists.
    virtual void UpdateSession(float seconds) = 0;
    // Finishes and starts the asynchronous sound loaders.
    virtual void UpdateLoaders() = 0;
    // The resource manager's own graphics handling.
    virtual int OnResourcesGraphicsLost() = 0;
    virtual int OnResourcesGraphicsRestored() = 0;

    // Pauses (non-zero) or resumes the sound engine, when one exists.
    virtual void PauseSound(int paused) = 0;
    // Starts the music file (the application's PlayMusic); 1 or a failure status.
    virtual int PlayMusic(const CKolvarString& file, int loop) = 0;
    // Seeks the music player, when one exists.
    virtual void SeekMusic(float seconds) = 0;
    // 1 with the position in seconds while a music player exists and plays, else 0.
    virtual int GetPlayingMusicPosition(float& seconds) = 0;
    // Keeps the player's volume in the settings, closes and deletes the player.
    virtual void CloseMusicPlayer() = 0;
};
