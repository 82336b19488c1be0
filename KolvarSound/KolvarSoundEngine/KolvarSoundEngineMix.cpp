// The mixer: every playing buffer into a 32-bit stereo accumulator with 1.15 fixed-point gains
// and nearest-sample rate conversion in 8.8 fixed point, then the master gains and the
// conversion to the output format. Only the per-buffer 3-D placement uses floats; the per-sample
// work is integer multiply, shift and add, and nothing here allocates.
#include <alsa/asoundlib.h>

#include <cstring>

#include "KolvarMath.h"
#include "KolvarSoundEngine.h"
#include "KolvarSoundLock.h"
#include "KolvarStatus.h"
#include "KolvarVector3.h"

namespace {

const unsigned int kMinRate = 1000;
const unsigned int kMaxRate = 88200;
const float kSpeedOfSound = 340.0f;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// 1.15 gain of a level 0..100. Computed in integers: (v × 32767) / 100 equals the truncated
// float product for every level, since v × 32767 is a multiple of 100 only for 0 and 100.
int LevelGain(int level) {
    level = Clamp(level, 0, 100);
    if (level == 100) return 32767;
    return level * 32767 / 100;
}

void PanGains(int e, int pan, int* left, int* right) {
    pan = Clamp(pan, -100, 100);
    int full = (e * 32767) >> 15;
    if (pan == 0) {
        *left = *right = full;
    } else if (pan > 0) {
        *right = full;
        *left = pan == 100 ? 0 : (e * LevelGain(100 - pan)) >> 15;
    } else {
        *left = full;
        *right = pan == -100 ? 0 : (e * LevelGain(pan + 100)) >> 15;
    }
}

// Float to a 1.15 factor; anything undefined (NaN from a degenerate position) is silence.
int FactorFromFloat(float f) {
    if (!(f > 0.0f)) return 0;
    if (f >= 32767.0f) return 32767;
    return static_cast<int>(f);
}

// Side factors, distance attenuation and Doppler of a 3-D buffer.
void Place3D(const CKolvarSound3DParams& p, int e, unsigned int rate, int* left, int* right,
             unsigned int* dopplerRate) {
    const float x = p.position.x, z = p.position.z;
    float angle;
    if (z == 0.0f) {
        angle = KE_Atan(x / 0.00001f) - 3.1415927f;
    } else {
        angle = KE_Atan(x / z);
        if (z > 0.0f) angle -= 3.1415927f;
    }
    const float h = KE_Sin(angle);
    int sideLeft, sideRight;
    if (h > 0.0f) {
        sideLeft = 32767;
        sideRight = FactorFromFloat((1.0f - h) * 32767.0f);
    } else {
        sideLeft = FactorFromFloat((1.0f + h) * 32767.0f);
        sideRight = 32767;
    }

    float d = p.position.Length();
    if (d < p.minDistance) d = p.minDistance;
    if (d > p.maxDistance) d = p.maxDistance;
    const float attenuation = KE_Pow(2.0f, (d - p.minDistance) / p.minDistance);
    const unsigned int g = static_cast<unsigned int>(FactorFromFloat(32767.0f / attenuation));
    sideLeft = static_cast<int>(static_cast<unsigned int>(sideLeft) * g / 32767u);
    sideRight = static_cast<int>(static_cast<unsigned int>(sideRight) * g / 32767u);
    *left = (e * sideLeft) >> 15;
    *right = (e * sideRight) >> 15;

    CKolvarVector3 u = p.position, w = p.velocity;
    u.Normalize();
    w.Normalize();
    const float shifted = static_cast<float>(rate) *
                          (kSpeedOfSound - u.Dot(w) * p.velocity.Length() * p.dopplerFactor) /
                          kSpeedOfSound;
    // Clamped before the conversion: a negative or huge product has no unsigned value.
    if (!(shifted >= static_cast<float>(kMinRate)))
        *dopplerRate = kMinRate;
    else if (shifted >= static_cast<float>(kMaxRate))
        *dopplerRate = kMaxRate;
    else
        *dopplerRate = static_cast<unsigned int>(shifted);
}

inline int Sample16(const unsigned char* p) {
    int16_t s;
    memcpy(&s, p, sizeof s);
    return s;
}

// Adds n output frames read from source frame `first` onwards, `reachable` of them by the step
// and the rest from the data's last frame. The cursor arithmetic may ask for one frame beyond
// the end at the close of a period; holding the last frame keeps the read inside the data.
template <unsigned int Bits, unsigned int Channels>
void AddFramesOf(int32_t* acc, unsigned int n, unsigned int reachable, const unsigned char* base,
                 const unsigned char* last, unsigned int step, int left, int right) {
    const unsigned int frameBytes = Bits / 8 * Channels;
    unsigned int phase = 0;
    for (unsigned int j = 0; j < n; ++j, phase += step) {
        const unsigned char* f = j < reachable ? base + static_cast<size_t>(phase >> 8) * frameBytes : last;
        int l, r;
        if (Bits == 16) {
            l = Sample16(f);
            r = Channels == 2 ? Sample16(f + 2) : l;
        } else {
            l = (f[0] - 128) * 256;
            r = Channels == 2 ? (f[1] - 128) * 256 : l;
        }
        acc[2 * j] += (left * l) >> 15;
        acc[2 * j + 1] += (right * r) >> 15;
    }
}

void AddFrames(int32_t* acc, unsigned int n, const unsigned char* data, unsigned int first,
               unsigned int frames, unsigned int step, unsigned int bits, unsigned int channels,
               int left, int right) {
    if (first >= frames || n == 0) return;
    // Output frame j reads frame first + (j × step >> 8), which lies inside the data while
    // j × step < (frames - first) × 256.
    unsigned long long reachable = n;
    if (step != 0) {
        unsigned long long available = frames - first;
        reachable = (available * 256u + step - 1u) / step;
        if (reachable > n) reachable = n;
    }
    const unsigned int frameBytes = bits / 8 * channels;
    const unsigned char* base = data + static_cast<size_t>(first) * frameBytes;
    const unsigned char* last = data + static_cast<size_t>(frames - 1) * frameBytes;
    const unsigned int r = static_cast<unsigned int>(reachable);
    if (bits == 16 && channels == 2)
        AddFramesOf<16, 2>(acc, n, r, base, last, step, left, right);
    else if (bits == 16)
        AddFramesOf<16, 1>(acc, n, r, base, last, step, left, right);
    else if (channels == 2)
        AddFramesOf<8, 2>(acc, n, r, base, last, step, left, right);
    else
        AddFramesOf<8, 1>(acc, n, r, base, last, step, left, right);
}

template <typename T>
T ClampTo(long long v, long long lo, long long hi) {
    return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}

}  // namespace

void CKolvarSoundEngine::MixBuffer(CKolvarSoundBuffer* buffer, bool* mixed) {
    const unsigned int bits = buffer->m_format.bits, channels = buffer->m_format.channels;
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2)) return;

    const int e = LevelGain(buffer->m_volume);
    int left, right;
    unsigned int g = buffer->m_format.rate;
    if (buffer->m_flags & KE_SOUND_BUFFER_3D)
        Place3D(buffer->m_3d, e, g, &left, &right, &g);
    else
        PanGains(e, buffer->m_pan, &left, &right);
    if (g < kMinRate) g = kMinRate;
    if (g > kMaxRate) g = kMaxRate;

    void* locked = nullptr;
    unsigned int size = 0;
    if (buffer->Lock(0, 0, &locked, &size, 1) != KE_OK) return;  // being written: next period
    const unsigned char* data = static_cast<const unsigned char*>(locked);

    const unsigned int f = bits / 8 * channels;
    const unsigned int m = data ? size / f : 0;
    const unsigned int b = m_format.rate;
    if (b == 0) {
        buffer->Unlock(locked, size);
        return;
    }
    const unsigned int step = static_cast<unsigned int>(static_cast<unsigned long long>(g) * 256u / b);
    unsigned int t = 0;
    while (t < m_accumulatorCount && buffer->m_playing) {
        unsigned int n = (m_accumulatorCount - t) / 2;
        const int cursor = buffer->m_cursor;
        // The read starts at the frame holding the cursor, so that a cursor off the frame grid
        // neither swaps the channels nor reads past the data.
        unsigned int v = cursor > 0 ? static_cast<unsigned int>(cursor) / f : 0;
        if (v > m) v = m;
        const unsigned long long needed = static_cast<unsigned long long>(g) * n / b;
        if (m - v >= needed) {
            unsigned long long advance = static_cast<unsigned long long>(n + 1) * g / b * f;
            unsigned long long next = static_cast<unsigned long long>(cursor > 0 ? cursor : 0) + advance;
            buffer->SetPosition(next > 0x7fffffffull ? 0x7fffffff : static_cast<int>(next));
        } else {
            n = static_cast<unsigned int>(static_cast<unsigned long long>(b) * (m - v) / g);
            buffer->SetPosition(0);
            if (!buffer->m_loop) {
                buffer->m_playing = 0;
            } else if (n == 0 && v == 0) {
                // Too short to give a single frame even from its start: looping again would
                // never fill the period.
                break;
            }
        }
        AddFrames(m_accumulator + t, n, data, v, m, step, bits, channels, left, right);
        t += 2 * n;
    }
    buffer->Unlock(locked, size);
    *mixed = true;
}

void CKolvarSoundEngine::WriteOutput(void* out, bool silent) {
    const unsigned int bits = m_format.bits, channels = m_format.channels;
    if (silent) {
        memset(out, bits == 8 ? 128 : 0, m_periodBytes);
        return;
    }
    int left, right;
    PanGains(LevelGain(m_output.m_volume), m_output.m_pan, &left, &right);
    const int32_t* acc = m_accumulator;
    const long long mono = (left + right) >> 1;
    if (bits == 16) {
        unsigned char* p = static_cast<unsigned char*>(out);
        if (channels == 2) {
            for (unsigned int i = 0; i < m_accumulatorCount; ++i) {
                int16_t s = ClampTo<int16_t>(
                    (static_cast<long long>(acc[i]) * ((i & 1) ? right : left)) >> 15, -32768, 32767);
                memcpy(p + 2 * i, &s, 2);
            }
        } else {
            for (unsigned int i = 0; i < m_accumulatorCount / 2; ++i) {
                long long sum = static_cast<long long>(acc[2 * i]) + acc[2 * i + 1];
                int16_t s = ClampTo<int16_t>((sum * mono) >> 16, -32768, 32767);
                memcpy(p + 2 * i, &s, 2);
            }
        }
    } else {
        unsigned char* p = static_cast<unsigned char*>(out);
        if (channels == 2) {
            for (unsigned int i = 0; i < m_accumulatorCount; ++i)
                p[i] = ClampTo<unsigned char>(
                    ((static_cast<long long>(acc[i]) * ((i & 1) ? right : left)) >> 23) + 128, 0, 255);
        } else {
            for (unsigned int i = 0; i < m_accumulatorCount / 2; ++i) {
                long long sum = static_cast<long long>(acc[2 * i]) + acc[2 * i + 1];
                p[i] = ClampTo<unsigned char>(((sum * mono) >> 24) + 128, 0, 255);
            }
        }
    }
}

int CKolvarSoundEngine::Mix(int periodIndex) {
    if (!m_accumulator) return KE_NOT_READY;
    if (periodIndex != 0) return KE_BAD_ARGUMENT;
    memset(m_accumulator, 0, m_accumulatorBytes);

    bool mixed = false;
    if (!m_paused) {
        const CKolvarSoundLock lock = LockSoundEngine();
        for (int i = 0; i < m_mixList.count; ++i) {
            CKolvarSoundBuffer* buffer = static_cast<CKolvarSoundBuffer*>(m_mixList.data[i]);
            if (buffer && buffer->m_playing) MixBuffer(buffer, &mixed);
        }
    }

    void* out = nullptr;
    unsigned int length = 0;
    int status = m_output.Lock(0, m_periodBytes, &out, &length, 0);
    if (status != KE_OK) return status;
    WriteOutput(out, !mixed || m_muted);
    // A PCM closed by pausing is never written; a failed write (an underrun among others) loses
    // this period and prepares the device for the next.
    if (m_pcm && snd_pcm_writei(m_pcm, out, m_periodFrames) < 0) snd_pcm_prepare(m_pcm);
    m_output.Unlock(out, length);
    return KE_OK;
}
