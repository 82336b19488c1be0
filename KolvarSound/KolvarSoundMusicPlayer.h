// Plays one MP3 file through a GStreamer pipeline, beside the sound engine's mixer: play, pause,
// stop, seek, position, volume, mute, linear fades and looping. While open it is a runnable of the
// application, which ticks it every frame to advance fades and restart a looping track.
#pragma once

#include "KolvarRunnable.h"
#include "KolvarRunnableHost.h"
#include "KolvarString.h"

typedef struct _GstElement GstElement;

class CKolvarSoundMusicPlayer : public IKolvarRunnable {
public:
    enum { STATE_NONE = 0, STATE_STOPPED = 1, STATE_PLAYING = 2, STATE_PAUSED = 3 };

    CKolvarSoundMusicPlayer();
    ~CKolvarSoundMusicPlayer() override;
    static CKolvarSoundMusicPlayer* New();

    void Update(float seconds) override;

    int Open(IKolvarRunnableHost* application, const CKolvarString& path);
    int Play(int loop);
    int Pause();
    int Stop();
    void Seek(float seconds);
    float GetPosition();
    float GetDuration();
    void SetVolume(int volume);
    int GetVolume() const;
    void SetMuted(int muted);
    void SetLoop(int loop);
    void FadeIn(float seconds);
    void FadeOut(float seconds);
    int PollEndOfStream();
    void Close();

    int GetState() const { return m_state; }
    int IsMuted() const { return m_muted; }

    // Replaces the audio output for every player opened afterwards by a GStreamer bin description
    // such as "fakesink sync=true" or "wavenc ! filesink location=out.wav"; null or "" restores
    // the normal choice (the PulseAudio sink when it can start, else the automatic sink).
    static void SetOutputOverride(const char* description);

private:
    int BuildPipeline(const CKolvarString& path);
    GstElement* MakeOutput();
    void ApplyVolume(int volume);   // to the kept volume while muted, else to the volume element
    void SetSinkVolume(int volume);
    void EndFade();
    void StopPipeline();
    int FadeStartVolume() const;

    GstElement* m_pipeline = nullptr;
    GstElement* m_sink = nullptr;   // the element whose "volume" property carries the music volume
    IKolvarRunnableHost* m_application = nullptr;
    int m_state = STATE_NONE;
    int m_volume = 100;
    int m_volumeAtOpen = 100;
    int m_muted = 0;
    int m_keptVolume = 100;
    int m_fadeTarget = 100;
    float m_fadeLevel = 100.0f;
    float m_fadeSpeed = 0.0f;
    int m_endOfStream = 0;
    int m_loop = 0;
};
