// CKolvarSoundFormat: the PCM layout shared by the whole audio subsystem (channels, frames per
// second, bits per sample and the derived bytes per frame). Samples are interleaved, left first;
// 8-bit samples are unsigned around 128, 16-bit samples signed little-endian around 0.
#pragma once

#include <atomic>

class CKolvarSoundFormat {
public:
    CKolvarSoundFormat();
    CKolvarSoundFormat(const CKolvarSoundFormat& other);
    CKolvarSoundFormat& operator=(const CKolvarSoundFormat& other);

    // Stores the three values and derives bytes per frame (bits × channels / 8).
    void Set(unsigned int rate, unsigned int bits, unsigned int channels);
    unsigned int GetBytesPerSecond() const;

    // The rate of a buffer's format is its playback frequency, which the main thread changes while
    // the mixer reads it; every field is therefore atomic (relaxed loads and stores cost nothing
    // extra on the targets we build for).
    std::atomic<unsigned int> channels;
    std::atomic<unsigned int> rate;
    std::atomic<unsigned int> bits;
    std::atomic<unsigned int> bytesPerFrame;
};
