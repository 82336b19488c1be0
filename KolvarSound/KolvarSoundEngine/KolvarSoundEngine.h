// CKolvarSoundEngine: the engine's sound output. It opens the ALSA playback device "default" and,
// on a mixer thread of its own (or, in caller-driven mode, on the caller's thread), mixes every
// playing CKolvarSoundBuffer period by period in integers and writes the result to ALSA.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "KolvarPtrArray.h"
#include "KolvarSoundBuffer.h"
#include "KolvarSoundFormat.h"
#include "KolvarThread.h"

typedef struct _snd_pcm snd_pcm_t;
typedef struct _snd_pcm_hw_params snd_pcm_hw_params_t;

enum {
    // Start flag: no mixer thread; the owner calls Pump on its own thread.
    KE_SOUND_CALLER_DRIVEN = 4
};

class CKolvarSoundEngine : public IKolvarThread {
public:
    CKolvarSoundEngine();
    // Shuts down what is still open.
    ~CKolvarSoundEngine() override;

    static CKolvarSoundEngine* New();

    // bufferBytes 0 chooses the default period (about 1/24 s plus 1024 bytes). reserved is not
    // read. Returns 1, 9 when the device cannot be opened, 7 out of memory, 11 when no output
    // format fits, 2 for a period beyond 16 MiB.
    int Start(void* window, unsigned int rate, unsigned short bits, unsigned short channels,
              int reserved, unsigned int flags, unsigned int bufferBytes);
    // Stops the thread, closes the device and empties both lists; safe to call at any time.
    void Shutdown();

    // Master volume 0..100 (clamped) and pan -100..100.
    int SetVolume(int volume);
    int GetVolume() const;
    int SetPan(int pan);
    int GetPan() const;
    int SetMuted(int muted);
    int IsMuted() const { return m_muted; }
    // Pausing and resuming both stop every buffer: nothing resumes by itself.
    int SetPaused(int paused);
    int IsPaused() const { return m_paused; }

    int AddSource(CKolvarSoundBuffer* buffer);
    int RemoveSource(CKolvarSoundBuffer* buffer);
    int AddListener(CKolvarSoundBuffer* buffer);
    int RemoveListener(CKolvarSoundBuffer* buffer);

    // One mix and one notification pass on the calling thread.
    int Update();
    // Update, in caller-driven mode only.
    virtual int Pump();
    // Mixes and writes one period; periodIndex must be 0. 3 before Start and after Shutdown.
    int Mix(int periodIndex);

    // Append new CKolvarSoundFormat objects (the caller deletes them).
    int GetSupportedFormats(CKolvarPtrArray* formats);
    int AddFormat(CKolvarPtrArray* formats, unsigned int rate, unsigned int bits,
                  unsigned int channels);
    // Appends one new CKolvarString naming the device (the caller deletes it).
    int EnumerateDevices(CKolvarPtrArray* devices);
    unsigned int GetSuggestedBufferSize() const;

    const CKolvarSoundFormat* GetFormat() const { return &m_format; }
    unsigned int GetPeriodBytes() const { return m_periodBytes; }
    unsigned int GetPeriodFrames() const { return m_periodFrames; }
    unsigned int GetAccumulatorCount() const { return m_accumulatorCount; }
    // Numbers the buffers' notifications; the caller holds the engine's lock.
    unsigned int NextNotificationId() { return ++m_notificationCounter; }
    // Held while notifications are delivered, outside the engine's lock; taken before that lock
    // by whoever removes notifications, so that a removed target is never called afterwards.
    // Re-entrant: a target removes notifications on the delivering thread itself.
    std::recursive_mutex& DeliveryLock() { return m_deliveryLock; }
    // Where the listeners' UpdateNotifications queue what is due; the caller holds the lock.
    std::vector<CKolvarSoundDelivery>* PendingDeliveries() { return &m_deliveries; }

    int OpenDevice(unsigned int bufferBytes);
    int OpenPcm(const CKolvarSoundFormat& format, unsigned int periodBytes);
    void ClosePcm();
    void CloseDevice();

protected:
    void Run() override;

private:
    void NotifyListeners();
    int StartMixerThread(int priority);
    void MixBuffer(CKolvarSoundBuffer* buffer, bool* mixed);
    void WriteOutput(void* out, bool silent);

    CKolvarSoundBuffer m_output;  // one period; its volume and pan are the master volume and pan
    void* m_window;
    CKolvarSoundFormat m_format;
    unsigned int m_notificationCounter;
    CKolvarPtrArray m_mixList;       // buffers mixed every period, not owned
    CKolvarPtrArray m_listenerList;  // buffers whose notifications follow every mix, not owned
    std::atomic<int> m_paused;
    // Both lists are guarded by the engine's lock (LockSoundEngine()).
    std::recursive_mutex m_deliveryLock;
    std::vector<CKolvarSoundDelivery> m_deliveries;  // found due by the last pass, not yet called
    std::atomic<int> m_muted;
    std::atomic<int> m_keptVolume;
    int32_t* m_accumulator;  // left and right per output frame, whatever the output's channels
    unsigned int m_periodBytes;
    unsigned int m_accumulatorCount;
    unsigned int m_accumulatorBytes;
    unsigned int m_startFlags;
    snd_pcm_t* m_pcm;
    snd_pcm_hw_params_t* m_hwParams;
    unsigned int m_periodFrames;
    bool m_pcmPaused;  // paused with snd_pcm_pause, to be resumed the same way
};
