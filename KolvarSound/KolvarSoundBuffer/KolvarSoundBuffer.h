// CKolvarSoundBuffer: one block of PCM samples with its playback state (volume, pan, frequency,
// cursor, loop), the unit the sound engine mixes. A buffer registers with its engine when created
// and unregisters when its data is freed; voices of a sound share one buffer's data.
#pragma once

#include <atomic>

#include "KolvarSound3DParams.h"
#include "KolvarSoundFormat.h"
#include "KolvarSoundNotifyHandler.h"

class CKolvarMatrix4;
class CKolvarVector3;

enum {
    KE_SOUND_BUFFER_3D = 1,      // placed by its 3-D parameters instead of its pan
    KE_SOUND_BUFFER_NOTIFY = 2   // sends notifications after every mix
};

class CKolvarSoundBuffer : public IKolvarSoundNotifyHandler {
public:
    CKolvarSoundBuffer();
    // Frees owned data and the notification entries but does not touch the engine: owners call
    // FreeData first, while the engine still exists.
    ~CKolvarSoundBuffer() override;

    static CKolvarSoundBuffer* New();

    // format null takes the engine's output format. Fills the data with silence and registers
    // with the engine. A buffer that already has data frees it first.
    int Create(CKolvarSoundEngine* engine, const CKolvarSoundFormat* format, unsigned int size,
               unsigned int flags);
    // Create with samples the caller decoded: samples (from malloc, size bytes in format) become
    // the buffer's data as they are, with no copy and no silence fill. The buffer frees them, also
    // when it fails.
    int CreateFromSamples(CKolvarSoundEngine* engine, const CKolvarSoundFormat* format,
                          void* samples, unsigned int size, unsigned int flags);
    // Shares the other buffer's data, format and flags; volume, pan, loop and 3-D parameters are
    // this buffer's own.
    int CreateDuplicate(CKolvarSoundBuffer* other);
    // Removes the notifications, unregisters from the engine, deletes the data unless shared.
    void FreeData();

    // Keeps the mixer away from the data until Unlock. whole non-zero gives the whole data,
    // otherwise [offset, offset + length), which must lie inside the data.
    int Lock(unsigned int offset, unsigned int length, void** data, unsigned int* dataLength,
             int whole);
    void Unlock(void* data, unsigned int length);
    // Fills the data with silence (128 for 8-bit samples, else 0).
    int Clear();

    int Play(int loop);
    int Stop();
    // Clamped to 0..size - 1.
    int SetPosition(int bytes);
    int GetPosition() const { return m_cursor; }
    int IsPlaying() const { return m_playing; }
    int IsLooping() const { return m_loop; }
    unsigned int GetSize() const { return m_size; }
    const CKolvarSoundFormat* GetFormat() const { return &m_format; }
    unsigned int GetFlags() const { return m_flags; }
    CKolvarSoundEngine* GetEngine() const { return m_owner; }

    // Stored as given: the sound sources clamp.
    int SetVolume(int volume);
    int GetVolume() const { return m_volume; }
    int SetPan(int pan);
    int GetPan() const { return m_pan; }
    int SetFrequency(unsigned int hz);
    unsigned int GetFrequency() const { return m_format.rate; }

    // The 3-D parameters are read by the mixer under the engine's lock; these take it too.
    int Get3DParameters(CKolvarSound3DParams* out) const;
    int Set3DParameters(const CKolvarSound3DParams& in);
    int Reset3D();
    // a and b: the sound's velocity and transform; c and m: the listener's. The result is the
    // sound's position and velocity as the listener sees them.
    int SetListenerRelativePosition(const CKolvarVector3& a, const CKolvarMatrix4& b,
                                    const CKolvarVector3& c, const CKolvarMatrix4& m);

    int UpdateNotifications() override;

private:
    friend class CKolvarSoundEngine;

    void CleanUp();
    void FillSilence();
    // The rest of Create once data (from malloc, owned from here on) is at hand.
    int Attach(CKolvarSoundEngine* engine, const CKolvarSoundFormat* format, unsigned char* data,
               unsigned int size, unsigned int flags, bool silence);

    unsigned char* m_data;  // from malloc
    CKolvarSoundFormat m_format;
    unsigned int m_size;
    unsigned int m_flags;
    int m_previousPlaying;
    CKolvarSound3DParams m_3d;
    // Written by the main thread and read (cursor and playing also written) by the mixer.
    std::atomic<int> m_volume;
    std::atomic<int> m_pan;
    std::atomic<int> m_playing;
    std::atomic<int> m_cursor;
    std::atomic<int> m_loop;
    std::atomic<int> m_locked;
    int m_shared;
};
