// Opening and closing the output: the choice of format and period, and the ALSA PCM set-up.
#include "KolvarSoundEngine.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <new>

#include "KolvarStatus.h"

namespace {

// Larger periods are refused rather than letting the size arithmetic wrap.
const unsigned int kMaxPeriodBytes = 16u << 20;

struct Candidate {
    unsigned int rate, bits, channels;
};

// In order of preference: the first of equally good candidates wins.
const Candidate kCandidates[12] = {
    {44100, 16, 2}, {22050, 16, 2}, {11025, 16, 2}, {44100, 8, 2}, {22050, 8, 2}, {11025, 8, 2},
    {44100, 16, 1}, {22050, 16, 1}, {11025, 16, 1}, {44100, 8, 1}, {22050, 8, 1}, {11025, 8, 1},
};

// Symmetric distance between two values: 1 for a match and larger the further apart they are,
// whichever is bigger, so 22050 against 44100 gives 2 in either order.
float Ratio(unsigned int a, unsigned int b) {
    float fa = static_cast<float>(a), fb = static_cast<float>(b);
    return fa > fb ? fa / fb : fb / fa;
}

}  // namespace

int CKolvarSoundEngine::OpenDevice(unsigned int bufferBytes) {
    const Candidate* chosen = nullptr;
    float best = 10000.0f;
    for (const Candidate& c : kCandidates) {
        float score = Ratio(c.rate, m_format.rate) * Ratio(c.bits, m_format.bits) *
                      Ratio(c.channels, m_format.channels);
        // A request of 0 gives an infinite or undefined ratio, which never wins.
        if (score < best) {
            best = score;
            chosen = &c;
        }
    }
    if (!chosen) return KE_UNSUPPORTED;
    m_format.Set(chosen->rate, chosen->bits, chosen->channels);

    unsigned int period = bufferBytes;
    // For 44100 Hz, 16 bits, stereo this is 4 × 44100 / 24 + 1024 = 8374 bytes, which the rounding
    // below raises to 8384.
    if (period == 0) period = m_format.bytesPerFrame * m_format.rate / 24 + 1024;
    if (period > kMaxPeriodBytes) return KE_BAD_ARGUMENT;
    // A multiple of 16 holds whole frames for every candidate, whose frames take 1, 2 or 4 bytes.
    // The limit is itself a multiple of 16, so rounding cannot pass it.
    period = (period + 15u) & ~15u;
    m_periodBytes = period;

    // Must come before OpenPcm, which ends by setting this buffer's frequency.
    int status = m_output.Create(this, &m_format, m_periodBytes, 0);
    if (status != KE_OK) return status;

    status = OpenPcm(m_format, m_periodBytes);
    if (status != KE_OK) return status;

    // Two entries per output frame even for mono: 8384 bytes at 16 bits give 4192 entries for 2096
    // stereo frames, and 8384 entries for 4192 mono frames.
    m_accumulatorCount = m_periodBytes * (3 - m_format.channels) / (m_format.bits / 8);
    m_accumulatorBytes = m_accumulatorCount * sizeof(int32_t);
    m_accumulator = new (std::nothrow) int32_t[m_accumulatorCount];
    if (!m_accumulator) {
        ClosePcm();
        m_output.FreeData();
        return KE_OUT_OF_MEMORY;
    }
    return KE_OK;
}

// Each ALSA step runs only while ok holds, so the first failure skips the rest and ClosePcm
// releases whatever was obtained. An already open PCM is kept unchanged.
int CKolvarSoundEngine::OpenPcm(const CKolvarSoundFormat& format, unsigned int periodBytes) {
    if (m_pcm) return KE_OK;
    const unsigned int channels = format.channels, bits = format.bits;
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || periodBytes == 0)
        return KE_BAD_ARGUMENT;

    if (snd_pcm_open(&m_pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        m_pcm = nullptr;
        return KE_SYSTEM_FAILED;
    }
    bool ok = snd_pcm_hw_params_malloc(&m_hwParams) == 0;
    if (!ok) m_hwParams = nullptr;
    ok = ok && snd_pcm_hw_params_any(m_pcm, m_hwParams) >= 0;
    ok = ok && snd_pcm_hw_params_set_access(m_pcm, m_hwParams, SND_PCM_ACCESS_RW_INTERLEAVED) == 0;
    ok = ok && snd_pcm_hw_params_set_format(m_pcm, m_hwParams,
                                            bits == 8 ? SND_PCM_FORMAT_U8
                                                      : SND_PCM_FORMAT_S16_LE) == 0;
    unsigned int rate = format.rate;
    ok = ok && snd_pcm_hw_params_set_rate_near(m_pcm, m_hwParams, &rate, nullptr) == 0;
    // The device may grant a rate other than the one asked for. The mixer computes its resampling
    // step from m_format.rate, so it has to hold the granted one.
    if (ok) m_format.rate = rate;
    ok = ok && snd_pcm_hw_params_set_channels(m_pcm, m_hwParams, channels) == 0;

    m_periodFrames = periodBytes / channels / (bits / 8);
    // Room for six periods: 2096 frames each make 12576, about 285 ms at 44100 Hz.
    snd_pcm_uframes_t bufferFrames = 6 * static_cast<snd_pcm_uframes_t>(m_periodFrames);
    ok = ok && snd_pcm_hw_params_set_buffer_size_near(m_pcm, m_hwParams, &bufferFrames) == 0;
    ok = ok && snd_pcm_hw_params_set_rate_resample(m_pcm, m_hwParams, 1) == 0;
    ok = ok && snd_pcm_hw_params(m_pcm, m_hwParams) == 0;

    // Opened non-blocking so that a busy device fails at once; writes block from here on.
    ok = ok && snd_pcm_nonblock(m_pcm, 0) == 0;

    snd_pcm_sw_params_t* sw = nullptr;
    ok = ok && snd_pcm_sw_params_malloc(&sw) == 0;
    ok = ok && snd_pcm_sw_params_current(m_pcm, sw) == 0;
    ok = ok && snd_pcm_sw_params_set_avail_min(m_pcm, sw, m_periodFrames) == 0;
    // With a threshold of 0 playback starts at the first write instead of waiting for a fuller
    // buffer.
    ok = ok && snd_pcm_sw_params_set_start_threshold(m_pcm, sw, 0) == 0;
    ok = ok && snd_pcm_sw_params(m_pcm, sw) == 0;
    if (sw) snd_pcm_sw_params_free(sw);
    ok = ok && snd_pcm_prepare(m_pcm) == 0;

    if (!ok) {
        ClosePcm();
        return KE_SYSTEM_FAILED;
    }
    m_output.SetFrequency(m_format.rate);
    return KE_OK;
}

// Drops queued frames instead of playing them out. Clearing each handle lets this run after a
// partial open or a second time.
void CKolvarSoundEngine::ClosePcm() {
    if (m_pcm) {
        snd_pcm_drop(m_pcm);
        snd_pcm_close(m_pcm);
        m_pcm = nullptr;
    }
    if (m_hwParams) {
        snd_pcm_hw_params_free(m_hwParams);
        m_hwParams = nullptr;
    }
    m_pcmPaused = false;
}

void CKolvarSoundEngine::CloseDevice() {
    ClosePcm();
    m_output.FreeData();
    // Mix takes a null accumulator as the sign that the device is not ready.
    delete[] m_accumulator;
    m_accumulator = nullptr;
    m_accumulatorCount = 0;
    m_accumulatorBytes = 0;
}
