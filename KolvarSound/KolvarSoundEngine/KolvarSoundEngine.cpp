/*
 * Runs the sound output: it opens the device, keeps the lists of buffers to mix and to ask for
 * notifications, and drives the mixing. A pass is Mix followed by NotifyListeners, made by the
 * engine's own thread in Run or, in caller-driven mode, by the caller through Pump. Both lists are
 * guarded by the engine's lock and hold buffers they do not own. A non-null m_accumulator marks an
 * engine that was started, which is how a paused engine without a PCM is told from one never
 * opened.
 */
#include "KolvarSoundEngine.h"

#include <alsa/asoundlib.h>

#include <new>

#include "KolvarID.h"
#include "KolvarPlatform.h"
#include "KolvarSoundLock.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

namespace {

const int kMixSleepMs = 5;
const int kPausedSleepMs = 500;
const int kSleepSliceMs = 5;

// Callers hold the engine's lock, so that the index stays valid until they use it.
int IndexOf(const CKolvarPtrArray& list, const void* item) {
    for (int i = 0; i < list.count; ++i)
        if (list.data[i] == item) return i;
    return -1;
}

}  // namespace

CKolvarSoundEngine::CKolvarSoundEngine()
    : m_window(nullptr),
      m_notificationCounter(0),
      m_paused(0),
      m_muted(0),
      m_keptVolume(0),
      m_accumulator(nullptr),
      m_periodBytes(0),
      m_accumulatorCount(0),
      m_accumulatorBytes(0),
      m_startFlags(0),
      m_pcm(nullptr),
      m_hwParams(nullptr),
      m_periodFrames(0),
      m_pcmPaused(false) {}

CKolvarSoundEngine::~CKolvarSoundEngine() { Shutdown(); }

CKolvarSoundEngine* CKolvarSoundEngine::New() {
    CKolvarSoundEngine* engine = new (std::nothrow) CKolvarSoundEngine;
    return static_cast<CKolvarSoundEngine*>(
        KE_DebugNew(engine, sizeof(CKolvarSoundEngine), "KolvarSound/KolvarSoundEngine", 465));
}

int CKolvarSoundEngine::Start(void* window, unsigned int rate, unsigned short bits,
                              unsigned short channels, int reserved, unsigned int flags,
                              unsigned int bufferBytes) {
    // A second start begins from a closed device instead of keeping the old one half in use.
    if (m_accumulator || m_pcm || m_output.m_data) Shutdown();

    m_window = window;
    m_format.Set(rate, bits, channels);
    m_startFlags = flags;

    int status = OpenDevice(bufferBytes);
    if (status == KE_OK) {
        // The output buffer registered itself when it was created; it must not be mixed.
        {
            const CKolvarSoundLock lock = LockSoundEngine();
            m_mixList.RemoveAll();
        }
        // The thread starts last, when the device is open and the list holds no output buffer. In
        // caller-driven mode there is no thread.
        if (!(flags & KE_SOUND_CALLER_DRIVEN) && !StartMixerThread(KE_PRIORITY_MIXER))
            status = KE_SYSTEM_FAILED;
    }
    if (status != KE_OK) {
        // Undoes whatever part of the start succeeded.
        Shutdown();
        return status;
    }
    return KE_OK;
}

int CKolvarSoundEngine::StartMixerThread(int priority) {
    return IKolvarThread::Start(priority);
}

void CKolvarSoundEngine::Shutdown() {
    // The mixer thread ends first, so that it is not using the device while that is closed. The
    // lists are emptied but the buffers are not deleted, and they must be added again to be mixed
    // after another Start.
    IKolvarThread::Stop();
    {
        const CKolvarSoundLock lock = LockSoundEngine();
        m_listenerList.RemoveAll();
    }
    CloseDevice();
    {
        const CKolvarSoundLock lock = LockSoundEngine();
        m_mixList.RemoveAll();
    }
    m_window = nullptr;
}

int CKolvarSoundEngine::SetVolume(int volume) {
    if (volume < 0) volume = 0;
    if (volume > 100) volume = 100;
    // While muted, the new volume goes to the kept copy, which GetVolume also reports, and takes
    // effect on unmuting.
    if (m_muted)
        m_keptVolume = volume;
    else
        m_output.m_volume = volume;
    return KE_OK;
}

int CKolvarSoundEngine::GetVolume() const { return m_muted ? m_keptVolume.load() : m_output.m_volume.load(); }

int CKolvarSoundEngine::SetPan(int pan) {
    m_output.m_pan = pan;
    return KE_OK;
}

int CKolvarSoundEngine::GetPan() const { return m_output.m_pan; }

int CKolvarSoundEngine::SetMuted(int muted) {
    muted = muted ? 1 : 0;
    // Muting twice would overwrite the kept volume with the one set while muted.
    if (muted == m_muted) return KE_OK;
    if (muted) {
        // Muting copies the volume and leaves the output's value alone; unmuting writes the copy
        // back. Volume 80, mute, SetVolume(30), unmute ends at 30.
        m_keptVolume = m_output.m_volume.load();
        m_muted = 1;
    } else {
        m_muted = 0;
        m_output.m_volume = m_keptVolume.load();
    }
    return KE_OK;
}

int CKolvarSoundEngine::SetPaused(int paused) {
    paused = paused ? 1 : 0;
    if (paused == m_paused) return KE_OK;
    m_paused = paused;

    {
        const CKolvarSoundLock lock = LockSoundEngine();
        for (int i = 0; i < m_mixList.count; ++i) {
            CKolvarSoundBuffer* buffer = static_cast<CKolvarSoundBuffer*>(m_mixList.data[i]);
            // Happens on pausing and on resuming alike, so sounds do not go on by themselves: each
            // needs a new Play, which continues from its cursor.
            if (buffer) buffer->Stop();
        }
    }

    if (paused) {
        if (!m_pcm) return KE_OK;
        // Pausing in place needs both the device's support and a successful call. Otherwise the
        // PCM is closed, after the thread has stopped so that it cannot be using it.
        if (m_hwParams && snd_pcm_hw_params_can_pause(m_hwParams) && snd_pcm_pause(m_pcm, 1) == 0) {
            m_pcmPaused = true;
        } else {
            IKolvarThread::Stop();
            ClosePcm();
        }
        return KE_OK;
    }

    if (m_pcm) {
        // Whatever the device says about resuming, a PCM paused with snd_pcm_pause only runs
        // again through snd_pcm_pause(0).
        if (m_pcmPaused) {
            m_pcmPaused = false;
            if (snd_pcm_pause(m_pcm, 0) < 0) {
                // When resuming fails, dropping the pending frames and preparing the PCM makes it
                // ready for new data.
                snd_pcm_drop(m_pcm);
                snd_pcm_prepare(m_pcm);
            }
        }
        return KE_OK;
    }
    // Paused by closing: open again, but only an engine that was started, and a thread only
    // outside caller-driven mode.
    if (!m_accumulator) return KE_OK;
    // Reopens with the format and period size in use before the pause.
    int status = OpenPcm(m_format, m_periodBytes);
    if (status != KE_OK) return status;
    if (!(m_startFlags & KE_SOUND_CALLER_DRIVEN)) {
        if (!StartMixerThread(KE_PRIORITY_DEFAULT)) return KE_SYSTEM_FAILED;
        SetPriority(KE_PRIORITY_MIXER);
    }
    return KE_OK;
}

int CKolvarSoundEngine::AddSource(CKolvarSoundBuffer* buffer) {
    if (!buffer) return KE_BAD_ARGUMENT;
    const CKolvarSoundLock lock = LockSoundEngine();
    // A buffer is listed once, so that it is not mixed twice. The result for a repeated add is 0,
    // not KE_OK, and a buffer being created treats that as a failure.
    if (IndexOf(m_mixList, buffer) >= 0) return 0;
    m_mixList.Append(buffer);
    return KE_OK;
}

int CKolvarSoundEngine::RemoveSource(CKolvarSoundBuffer* buffer) {
    if (!buffer) return KE_BAD_ARGUMENT;
    const CKolvarSoundLock lock = LockSoundEngine();
    const int index = IndexOf(m_mixList, buffer);
    if (index < 0) return KE_NOT_FOUND;
    m_mixList.RemoveAt(index);
    return KE_OK;
}

int CKolvarSoundEngine::AddListener(CKolvarSoundBuffer* buffer) {
    if (!buffer) return KE_BAD_ARGUMENT;
    const CKolvarSoundLock lock = LockSoundEngine();
    // Makes no search for an earlier entry, so add a buffer once: listed twice, it would be asked
    // twice in a pass, and one removal would leave an entry behind.
    m_listenerList.Append(buffer);
    return KE_OK;
}

int CKolvarSoundEngine::RemoveListener(CKolvarSoundBuffer* buffer) {
    if (!buffer) return KE_BAD_ARGUMENT;
    const CKolvarSoundLock lock = LockSoundEngine();
    const int index = IndexOf(m_listenerList, buffer);
    // Not an error for a buffer's CleanUp, which calls this whether or not the buffer asked for
    // notifications.
    if (index < 0) return KE_NOT_FOUND;
    m_listenerList.RemoveAt(index);
    return KE_OK;
}

void CKolvarSoundEngine::NotifyListeners() {
    // The targets are called after the lock is released (the lock is not re-entrant, and a
    // target may remove notifications or move its sound), but inside the delivery lock, which
    // whoever removes a notification on another thread waits for.
    const std::lock_guard<std::recursive_mutex> delivering(m_deliveryLock);
    m_deliveries.clear();
    {
        const CKolvarSoundLock lock = LockSoundEngine();
        for (int i = 0; i < m_listenerList.count; ++i) {
            CKolvarSoundBuffer* buffer = static_cast<CKolvarSoundBuffer*>(m_listenerList.data[i]);
            if (buffer) buffer->UpdateNotifications();
        }
    }
    for (size_t i = 0; i < m_deliveries.size(); ++i) {
        // A copy, with the size read again each round, so that the loop holds no reference into
        // the list if a target's actions change it.
        const CKolvarSoundDelivery d = m_deliveries[i];
        bool live;
        {
            // An earlier target may have removed this entry or freed its buffer.
            const CKolvarSoundLock lock = LockSoundEngine();
            // The list is searched first, because a handler no longer listed may be deleted and
            // must not be touched. Comparing a handler's address with listed buffers relies on the
            // handler being the first base of CKolvarSoundBuffer.
            live = IndexOf(m_listenerList, d.handler) >= 0 && d.handler->HasNotification(d.id);
        }
        if (live) d.target->Notify(d.handler, d.type, d.id, d.cursor, d.userValue);
    }
    m_deliveries.clear();
}

int CKolvarSoundEngine::Update() {
    if (m_paused || !m_accumulator) return KE_NOT_READY;
    // Mixing comes first, so that the notifications see the cursors this pass has moved.
    int status = Mix(0);
    NotifyListeners();
    return status;
}

int CKolvarSoundEngine::Pump() {
    // Refused when the engine has its own thread, as two threads would then be mixing.
    if (!(m_startFlags & KE_SOUND_CALLER_DRIVEN)) return KE_NOT_READY;
    return Update();
}

void CKolvarSoundEngine::Run() {
    while (IsRunning()) {
        // A pause skips the work but does not end the loop, so a thread whose PCM was paused in
        // place is still there on resuming.
        if (!m_paused && m_accumulator) {
            Mix(0);
            NotifyListeners();
        }
        KE_Sleep(kMixSleepMs);
        // Slices, so that Shutdown joins and SetPaused(0) resumes at once.
        for (int slept = 0; slept < kPausedSleepMs && m_paused && IsRunning();
             slept += kSleepSliceMs)
            KE_Sleep(kSleepSliceMs);
    }
}

int CKolvarSoundEngine::AddFormat(CKolvarPtrArray* formats, unsigned int rate, unsigned int bits,
                                  unsigned int channels) {
    if (!formats) return 0;
    CKolvarSoundFormat* format = new (std::nothrow) CKolvarSoundFormat;
    if (!format) return 0;
    format->Set(rate, bits, channels);
    // The format now belongs to whoever owns the list. A result of 0 means failure to
    // GetSupportedFormats.
    return formats->Append(format);
}

int CKolvarSoundEngine::GetSupportedFormats(CKolvarPtrArray* formats) {
    if (!formats) return KE_BAD_ARGUMENT;
    // Pairs of channels and bits, the reverse of AddFormat's order, hence the swapped indices
    // below. Four layouts at three rates give 12 formats, starting with 44100 Hz 16-bit stereo;
    // the device is not asked.
    static const unsigned short kLayouts[4][2] = {{2, 16}, {2, 8}, {1, 16}, {1, 8}};
    static const unsigned int kRates[3] = {44100, 22050, 11025};
    for (const auto& layout : kLayouts)
        for (unsigned int rate : kRates)
            if (!AddFormat(formats, rate, layout[1], layout[0])) return KE_OUT_OF_MEMORY;
    return KE_OK;
}

int CKolvarSoundEngine::EnumerateDevices(CKolvarPtrArray* devices) {
    if (!devices) return KE_BAD_ARGUMENT;
    CKolvarString* name = new (std::nothrow) CKolvarString("ALSA KolvarSound device for Linux");
    if (!name) return KE_OUT_OF_MEMORY;
    // The caller's list receives the string and with it the duty to delete it.
    devices->Append(name);
    return KE_OK;
}

unsigned int CKolvarSoundEngine::GetSuggestedBufferSize() const {
    unsigned int size = 4 * m_periodBytes;
    // Four periods, but at least 50000 bytes: a period of 4096 gives 16384 and so 50000, a period
    // of 16384 gives 65536. Before a start the period is 0 and the minimum applies.
    return size < 50000 ? 50000 : size;
}
