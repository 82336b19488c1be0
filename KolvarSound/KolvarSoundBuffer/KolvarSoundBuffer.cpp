/*
 * Keeps a block of samples together with the playback state the mixer reads. Create and
 * CreateFromSamples both end in Attach, which fills the fields and then registers the buffer with
 * the engine, while CreateDuplicate borrows another buffer's data; failures after that point go
 * through CleanUp, as FreeData does. The m_locked flag guards the sample bytes, and the engine's
 * lock guards the 3-D parameters. Play, Stop and the plain setters store values without waiting
 * for anyone, and UpdateNotifications compares the playing state with that of the previous pass.
 */
#include "KolvarSoundBuffer.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "KolvarID.h"
#include "KolvarMatrix4.h"
#include "KolvarSoundEngine.h"
#include "KolvarSoundLock.h"
#include "KolvarStatus.h"
#include "KolvarVector3.h"

CKolvarSoundBuffer::CKolvarSoundBuffer()
    : m_data(nullptr),
      m_size(0),
      m_flags(0),
      m_previousPlaying(0),
      m_volume(100),
      m_pan(0),
      m_playing(0),
      m_cursor(0),
      m_loop(0),
      m_locked(0),
      m_shared(0) {}

CKolvarSoundBuffer::~CKolvarSoundBuffer() {
    // Shared data belongs to the buffer it was duplicated from, so it is left alone here.
    if (!m_shared) free(m_data);
    m_data = nullptr;
}

CKolvarSoundBuffer* CKolvarSoundBuffer::New() {
    CKolvarSoundBuffer* buffer = new (std::nothrow) CKolvarSoundBuffer;
    return static_cast<CKolvarSoundBuffer*>(
        KE_DebugNew(buffer, sizeof(CKolvarSoundBuffer), "KolvarSound/KolvarSoundBuffer", 71));
}

void CKolvarSoundBuffer::FillSilence() {
    if (m_data) memset(m_data, m_format.bits == 8 ? 128 : 0, m_size);
}

// The order matters: notifications go first, which waits for a delivery under way on another
// thread, then the engine's lists let go of the buffer, and the data is freed last, when the
// engine can no longer reach it through them. m_owner stays set afterwards.
void CKolvarSoundBuffer::CleanUp() {
    RemoveAllNotifications();
    if (m_owner) {
        m_owner->RemoveListener(this);
        m_owner->RemoveSource(this);
    }
    if (!m_shared) free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_shared = 0;
}

int CKolvarSoundBuffer::Create(CKolvarSoundEngine* engine, const CKolvarSoundFormat* format,
                               unsigned int size, unsigned int flags) {
    if (!engine) return KE_BAD_ARGUMENT;
    // Cursors are signed byte offsets.
    if (size > static_cast<unsigned int>(INT_MAX)) return KE_BAD_ARGUMENT;
    // A second Create must not leak the first data nor leave it registered.
    if (m_data) FreeData();
    // A size of 0 still allocates one byte, so that m_data is not null and a null result means out
    // of memory.
    unsigned char* data = static_cast<unsigned char*>(malloc(size ? size : 1));
    if (!data) {
        m_owner = engine;
        CleanUp();
        return KE_OUT_OF_MEMORY;
    }
    return Attach(engine, format, data, size, flags, true);
}

int CKolvarSoundBuffer::CreateFromSamples(CKolvarSoundEngine* engine,
                                          const CKolvarSoundFormat* format, void* samples,
                                          unsigned int size, unsigned int flags) {
    if (!engine || !samples || size > static_cast<unsigned int>(INT_MAX)) {
        // Attach is not reached on this path, so the samples handed over are freed here; free
        // accepts null.
        free(samples);
        return KE_BAD_ARGUMENT;
    }
    if (m_data) FreeData();
    return Attach(engine, format, static_cast<unsigned char*>(samples), size, flags, false);
}

int CKolvarSoundBuffer::Attach(CKolvarSoundEngine* engine, const CKolvarSoundFormat* format,
                               unsigned char* data, unsigned int size, unsigned int flags,
                               bool silence) {
    m_playing = 0;
    m_owner = engine;
    const CKolvarSoundFormat& from = format ? *format : *engine->GetFormat();
    m_format.Set(from.rate, from.bits, from.channels);

    m_data = data;
    // Marks the data as locked while pointer, size and content change.
    m_locked = 1;
    m_cursor = 0;
    m_shared = 0;
    m_size = size;
    if (silence) FillSilence();
    m_locked = 0;

    if (flags & KE_SOUND_BUFFER_3D) {
        int status = Reset3D();
        if (status != KE_OK) {
            CleanUp();
            return status;
        }
    }
    // Registered once data, size and format are in place, because the engine may mix the buffer as
    // soon as it is listed. If it is refused, CleanUp frees the data, including samples taken over
    // from the caller.
    int status = engine->AddSource(this);
    if (status != KE_OK) {
        CleanUp();
        return status;
    }
    m_flags = flags;
    m_previousPlaying = 0;
    if (flags & KE_SOUND_BUFFER_NOTIFY) engine->AddListener(this);
    return KE_OK;
}

int CKolvarSoundBuffer::CreateDuplicate(CKolvarSoundBuffer* other) {
    if (!other || other == this || !other->m_owner) return KE_BAD_ARGUMENT;
    if (m_data) FreeData();
    m_playing = 0;
    m_format = other->m_format;
    m_owner = other->m_owner;
    m_size = other->m_size;
    // Copies the pointer and keeps no count of users, so the other buffer must hold on to its data
    // for as long as this one is in use.
    m_data = other->m_data;
    m_flags = other->m_flags;
    m_cursor = 0;
    // Set before anything here can fail, so that CleanUp does not free the other buffer's data.
    m_shared = 1;
    if (m_flags & KE_SOUND_BUFFER_3D) Reset3D();
    int status = m_owner->AddSource(this);
    if (status != KE_OK) {
        CleanUp();
        return status;
    }
    m_previousPlaying = 0;
    if (m_flags & KE_SOUND_BUFFER_NOTIFY) m_owner->AddListener(this);
    return KE_OK;
}

void CKolvarSoundBuffer::FreeData() { CleanUp(); }

int CKolvarSoundBuffer::Lock(unsigned int offset, unsigned int length, void** data,
                             unsigned int* dataLength, int whole) {
    if (!data || !dataLength) return KE_BAD_ARGUMENT;
    // The exchange tests and takes the flag in one step, so of two threads locking at once one
    // gets the data and the other KE_LOCKED. Nobody waits, and locks do not nest.
    if (m_locked.exchange(1)) {
        *data = nullptr;
        *dataLength = 0;
        return KE_LOCKED;
    }
    if (whole) {
        *data = m_data;
        *dataLength = m_size;
        return KE_OK;
    }
    // Written as a subtraction because offset + length could wrap around. With 1000 bytes, offset
    // 600 and length 500 fail, as 500 > 400; offset 1000 with length 0 passes. A refusal gives the
    // flag back.
    if (offset > m_size || length > m_size - offset) {
        m_locked = 0;
        *data = nullptr;
        *dataLength = 0;
        return KE_BAD_ARGUMENT;
    }
    *data = m_data + offset;
    *dataLength = length;
    return KE_OK;
}

// Ignores both arguments and clears the flag whoever set it, so call it after a Lock that returned
// KE_OK; after KE_LOCKED it would end someone else's lock.
void CKolvarSoundBuffer::Unlock(void* data, unsigned int length) { m_locked = 0; }

int CKolvarSoundBuffer::Clear() {
    if (m_locked.exchange(1)) return KE_LOCKED;
    FillSilence();
    m_locked = 0;
    return KE_OK;
}

int CKolvarSoundBuffer::Play(int loop) {
    // The loop setting is stored first, so a mixer that sees the buffer playing sees the new
    // setting too. The cursor is not moved: playback goes on from where it stands.
    m_loop = loop;
    m_playing = 1;
    return KE_OK;
}

int CKolvarSoundBuffer::Stop() {
    m_playing = 0;
    return KE_OK;
}

int CKolvarSoundBuffer::SetPosition(int bytes) {
    int cursor = bytes;
    // The upper limit comes before the lower one for the sake of an empty buffer: with size 0 the
    // cursor becomes -1 here and then 0.
    if (cursor >= static_cast<int>(m_size)) cursor = static_cast<int>(m_size) - 1;
    if (cursor < 0) cursor = 0;
    m_cursor = cursor;
    return KE_OK;
}

int CKolvarSoundBuffer::SetVolume(int volume) {
    m_volume = volume;
    return KE_OK;
}

int CKolvarSoundBuffer::SetPan(int pan) {
    m_pan = pan;
    return KE_OK;
}

int CKolvarSoundBuffer::SetFrequency(unsigned int hz) {
    // m_format is this buffer's own copy, so duplicates can play the same data at different rates.
    m_format.rate = hz;
    return KE_OK;
}

int CKolvarSoundBuffer::Get3DParameters(CKolvarSound3DParams* out) const {
    if (!out) return KE_BAD_ARGUMENT;
    const CKolvarSoundLock lock = LockSoundEngine();
    *out = m_3d;
    return KE_OK;
}

int CKolvarSoundBuffer::Set3DParameters(const CKolvarSound3DParams& in) {
    const CKolvarSoundLock lock = LockSoundEngine();
    m_3d = in;
    return KE_OK;
}

// Takes the engine's lock, which is not re-entrant, so callers must not hold it already.
int CKolvarSoundBuffer::Reset3D() {
    const CKolvarSoundLock lock = LockSoundEngine();
    m_3d.Reset();
    return KE_OK;
}

int CKolvarSoundBuffer::SetListenerRelativePosition(const CKolvarVector3& a,
                                                    const CKolvarMatrix4& b,
                                                    const CKolvarVector3& c,
                                                    const CKolvarMatrix4& m) {
    const float* bm = b.m;
    const float* mm = m.m;
    float dx = a.x - c.x, dy = a.y - c.y, dz = a.z - c.z;
    const CKolvarSoundLock lock = LockSoundEngine();
    m_3d.position.Set(bm[12] - mm[12], bm[13] - mm[13], bm[14] - mm[14]);
    // Each component is the dot product of the velocity difference with three elements of m. With
    // an identity m, a = (0, 0, 5) and c = (0, 0, 2) give (0, 0, 3).
    m_3d.velocity.Set(mm[0] * dx + mm[1] * dy + mm[2] * dz, mm[4] * dx + mm[5] * dy + mm[6] * dz,
                      mm[8] * dx + mm[9] * dy + mm[10] * dz);
    return KE_OK;
}

int CKolvarSoundBuffer::UpdateNotifications() {
    // Read once, because other threads may change it between the tests below. A Play and a Stop
    // that both fall between two passes leave the value equal to the previous one, so neither is
    // reported.
    int playing = m_playing;
    if ((m_flags & KE_SOUND_BUFFER_NOTIFY) && m_owner) {
        std::vector<CKolvarSoundDelivery>* due = m_owner->PendingDeliveries();
        if (playing)
            Collect(KE_SOUND_NOTIFY_POSITION, static_cast<unsigned int>(m_cursor.load()), due);
        if (playing != m_previousPlaying)
            Collect(playing ? KE_SOUND_NOTIFY_STARTED : KE_SOUND_NOTIFY_STOPPED, 0, due);
    }
    m_previousPlaying = playing;
    return KE_OK;
}
