/*
 * Decodes IMA ADPCM blocks to interleaved 16-bit PCM. Decode checks the block layout, limits the
 * work to whole blocks that fit the output, and then runs through each block one channel at a
 * time. A block's headers restart the sample and step index, so blocks do not depend on one
 * another. GetDecodedSize uses the same layout helpers, so a caller can size the output with it
 * first.
 */
#include "KolvarSoundCodecImaAdpcm.h"

#include <cstring>

#include "KolvarStatus.h"

namespace {

const int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Added to the step index after each code: the small codes 0 to 3 narrow the step by one place, 4
// to 7 widen it by 2 to 8. Bit 3 is the sign and makes no difference here.
const int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

int ClampIndex(int index) { return index < 0 ? 0 : (index > 88 ? 88 : index); }

// Writes the low byte first whatever the host's byte order, and needs no alignment of out.
void Put16(unsigned char* out, int value) {
    out[0] = static_cast<unsigned char>(value & 0xff);
    out[1] = static_cast<unsigned char>((value >> 8) & 0xff);
}

}  // namespace

bool CKolvarSoundCodecImaAdpcm::IsValidBlockAlign(unsigned int blockAlign, unsigned int channels) {
    // The channel test comes first to keep the remainder from dividing by zero.
    return channels != 0 && blockAlign % (4 * channels) == 0 && blockAlign > 4 * channels;
}

unsigned int CKolvarSoundCodecImaAdpcm::SamplesPerBlock(unsigned int blockAlign,
                                                        unsigned int channels) {
    // Needs a layout that passed IsValidBlockAlign. The header holds one sample and each further
    // word eight: 1024 bytes in stereo give 1024 / 8 - 1 = 127 words per channel, so 127 * 8 + 1 =
    // 1017 samples.
    return (blockAlign / (4 * channels) - 1) * 8 + 1;
}

uint64_t CKolvarSoundCodecImaAdpcm::GetDecodedSize(uint64_t inputBytes) const {
    if (!m_input) return 0;
    const unsigned int align = m_input->bytesPerFrame, channels = m_input->channels;
    if (!IsValidBlockAlign(align, channels)) return 0;
    // The division drops an incomplete last block: 2500 bytes in stereo blocks of 1024 count as 2
    // blocks, or 2 * 1017 * 2 * 2 = 8136 bytes.
    return inputBytes / align * SamplesPerBlock(align, channels) * 2 * channels;
}

int CKolvarSoundCodecImaAdpcm::Decode(const void* input, uint64_t inputBytes, void* output,
                                      uint64_t outputBytes) {
    if (!m_input) return KE_NOT_READY;
    if (!input || !output) return KE_BAD_ARGUMENT;
    const unsigned int align = m_input->bytesPerFrame, channels = m_input->channels;
    // A block whose size does not fit the layout would be read past its end.
    if (!IsValidBlockAlign(align, channels)) return KE_SYSTEM_FAILED;
    const unsigned int samples = SamplesPerBlock(align, channels);
    const uint64_t blockOut = static_cast<uint64_t>(samples) * 2 * channels;
    uint64_t blocks = inputBytes / align;
    if (blocks > outputBytes / blockOut) blocks = outputBytes / blockOut;

    const unsigned char* in = static_cast<const unsigned char*>(input);
    unsigned char* out = static_cast<unsigned char*>(output);
    const unsigned int groups = align / (4 * channels) - 1;
    for (uint64_t b = 0; b < blocks; ++b, in += align, out += blockOut) {
        for (unsigned int c = 0; c < channels; ++c) {
            const unsigned char* header = in + 4 * c;
            // The cast to int16_t restores the sign of the stored sample, which is also the first
            // one written out.
            int sample = static_cast<int16_t>(header[0] | (header[1] << 8));
            // Files from outside may carry any byte here; the table has 89 entries.
            int index = ClampIndex(header[2]);
            unsigned char* o = out + 2 * c;
            const size_t stride = 2 * channels;
            Put16(o, sample);
            o += stride;
            for (unsigned int g = 0; g < groups; ++g) {
                // Skips the headers and the earlier groups, then picks this channel's word: in
                // stereo, the second channel's first word starts at byte 8 + 4 = 12.
                const unsigned char* word = in + 4 * channels * (g + 1) + 4 * c;
                for (int n = 0; n < 8; ++n) {
                    // The low four bits of a byte come before the high four.
                    const int code = (word[n / 2] >> ((n & 1) * 4)) & 0xf;
                    const int step = kStepTable[index];
                    // Builds the difference from shifted steps. At index 0 the step is 7, so code
                    // 5 gives 0 + 7 + 1 = 8 and moves the index to 4; code 13 gives -8 and the
                    // same index.
                    int diff = step >> 3;
                    if (code & 4) diff += step;
                    if (code & 2) diff += step >> 1;
                    if (code & 1) diff += step >> 2;
                    if (code & 8) diff = -diff;
                    sample += diff;
                    // Limited before it is stored, as the next code builds on this value.
                    if (sample > 32767) sample = 32767;
                    if (sample < -32768) sample = -32768;
                    index = ClampIndex(index + kIndexTable[code]);
                    Put16(o, sample);
                    o += stride;
                }
            }
        }
    }
    return KE_OK;
}
