// CZaveDovedState: the first screen of the platform, its animated logo. It plays the welcome sound
// on its first update, waits five frames so that the start-up's slow first frames do not eat the
// animation, then shows the twelve logo frames over 2.0 s and darkens to black from 1.5 s on.
// The logo frames, the sound and their pack "zavedoved.kmp" are held only while it is first.
#pragma once

#include "KivoState.h"

class CKolvarSurface;
class IKivoStateHost;
class IKolvarSoundSource;

class CZaveDovedState : public IKivoState {
public:
    enum : int {
        FRAME_COUNT = 12,   // "kivoplay_logo1.jpg" to "kivoplay_logo12.jpg"
        START_DELAY = 5     // updates before the time runs
    };

    // host: the application's services; not owned.
    explicit CZaveDovedState(IKivoStateHost* host);
    ~CZaveDovedState() override;

    // 1; 3 without a host.
    int Init(CKivoplayApplication* application) override;
    // Releases what a missing Leave left held.
    void Deinit() override;
    // Adds "zavedoved.kmp", takes the logo frames in order and the welcome sound, loaded at once.
    // 1; 0 at the first frame that cannot be had (the later frames and the sound stay unloaded).
    int Enter() override;
    // Releases the frames and the sound and removes the pack.
    void Leave() override;
    // Starts the sound on the first update, runs the time after the start delay and finishes at
    // 2.0 s; 1.
    int Update(float seconds) override;
    // Black, frame ⌊11 t⌋ centred and the next one over it, darkened from 1.5 s on.
    void Render() override;

    float GetTime() const { return m_time; }
    int GetStartDelay() const { return m_startDelay; }
    int WasSoundPlayed() const { return m_soundPlayed; }
    // The frame of index 0..11 (logo number index + 1), null when it is not loaded.
    CKolvarSurface* GetFrame(int index) const;

private:
    void ReleaseResources();

    IKivoStateHost* m_host;                 // not owned
    float m_time = 0.0f;                    // seconds since the start delay ran out
    int m_startDelay = START_DELAY;
    IKolvarSoundSource* m_welcomeSound = nullptr;
    int m_soundPlayed = 0;
    CKolvarSurface* m_frames[FRAME_COUNT] = {};
};
