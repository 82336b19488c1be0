// CKolvarSoundCodecImaAdpcm: the IMA/DVI ADPCM of WAVE format tag 17 (four bits per sample, one
// header word per channel and block, then interleaved 32-bit words of eight codes) to 16-bit PCM.
#pragma once

#include "KolvarSoundCodec.h"

class CKolvarSoundCodecImaAdpcm : public IKolvarSoundCodec {
public:
    int GetType() const override { return KE_SOUND_CODEC_IMA_ADPCM; }
    uint64_t GetEncodedSize(uint64_t decodedBytes) const override { return decodedBytes / 4; }
    int Decode(const void* input, uint64_t inputBytes, void* output,
               uint64_t outputBytes) override;
    uint64_t GetDecodedSize(uint64_t inputBytes) const override;

    // A block align the layout can hold: a multiple of 4 × channels, larger than the headers.
    static bool IsValidBlockAlign(unsigned int blockAlign, unsigned int channels);
    // Samples per channel in one block of that align.
    static unsigned int SamplesPerBlock(unsigned int blockAlign, unsigned int channels);
};
