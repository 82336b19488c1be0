// CKolvarSoundWave's Ogg Vorbis reader: libogg's sync, page and stream layers and libvorbis's
// synthesis, in the order libvorbis documents for a decoder, with chained streams one after another.
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "KolvarFile.h"
#include "KolvarSoundBuffer.h"
#include "KolvarSoundWave.h"
#include "KolvarStatus.h"

namespace {

const int kPieceBytes = 4096;

// The input: at most a given number of bytes of the stream, read in pieces.
struct OggInput {
    CKolvarFile* stream;
    uint32_t remaining;

    // Hands up to one piece to the sync layer; returns the bytes read.
    int Feed(ogg_sync_state* sync) {
        const int want = remaining < uint32_t(kPieceBytes) ? int(remaining) : kPieceBytes;
        char* buffer = ogg_sync_buffer(sync, kPieceBytes);
        if (!buffer) return 0;
        int got = want > 0 ? stream->Read(buffer, want) : 0;
        if (got < 0) got = 0;
        remaining -= uint32_t(got);
        ogg_sync_wrote(sync, got);
        return got;
    }
};

// The decoded samples, in one block from malloc that becomes the voice's data. Sized by a walk
// over the packets before the decode and grown by half should that fall short; never beyond
// KE_SOUND_MAX_DECODED_BYTES.
struct PcmBlock {
    unsigned char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    ~PcmBlock() { free(data); }

    bool Resize(size_t next) {
        unsigned char* grown = static_cast<unsigned char*>(realloc(data, next ? next : 1));
        if (!grown) return false;
        data = grown;
        capacity = next;
        return true;
    }

    bool Reserve(size_t more) {
        const size_t wanted = length + more;
        if (wanted > size_t(KE_SOUND_MAX_DECODED_BYTES)) return false;
        if (wanted <= capacity && data) return true;
        size_t next = capacity + capacity / 2;
        if (next < wanted) next = wanted;
        if (next < size_t(kPieceBytes) * 4) next = size_t(kPieceBytes) * 4;
        if (next > size_t(KE_SOUND_MAX_DECODED_BYTES)) next = size_t(KE_SOUND_MAX_DECODED_BYTES);
        return Resize(next);
    }

    // Hands the block over, cut to its length (which glibc does in place); a sound of no samples
    // still has a block.
    unsigned char* Release() {
        if (capacity > length || !data) Resize(length);
        unsigned char* out = data;
        data = nullptr;
        length = capacity = 0;
        return out;
    }
};

// floorf(x * 32767 + .5) clamped to 16 bits, without a call per sample.
inline int ToSample(float x) {
    const float v = x * 32767.f + .5f;
    if (v >= 32767.f) return 32767;
    if (v < -32767.f) return -32768;
    if (v != v) return 0;  // a damaged packet must not reach an undefined conversion
    const int i = static_cast<int>(v);
    return v < static_cast<float>(i) ? i - 1 : i;
}

// n frames of the synthesis's channel arrays as interleaved 16-bit little-endian samples.
void ConvertFrames(float** pcm, int channels, int n, unsigned char* p) {
    int i = 0;
#if defined(__SSE2__)
    // Four frames a step, the same arithmetic as ToSample: NaN to 0, the clamps, then the floor
    // as the truncation less one where that rounded up.
    const __m128 scale = _mm_set1_ps(32767.f), half = _mm_set1_ps(.5f);
    const __m128 top = _mm_set1_ps(32767.f), bottom = _mm_set1_ps(-32768.f);
    auto convert = [&](const float* from) {
        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(from), scale), half);
        v = _mm_and_ps(v, _mm_cmpeq_ps(v, v));
        v = _mm_max_ps(_mm_min_ps(v, top), bottom);
        const __m128i t = _mm_cvttps_epi32(v);
        return _mm_add_epi32(t, _mm_castps_si128(_mm_cmplt_ps(v, _mm_cvtepi32_ps(t))));
    };
    if (channels == 2) {
        for (; i + 4 <= n; i += 4, p += 16) {
            const __m128i l = convert(pcm[0] + i), r = convert(pcm[1] + i);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                             _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r)));
        }
    } else {
        for (; i + 8 <= n; i += 8, p += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                             _mm_packs_epi32(convert(pcm[0] + i), convert(pcm[0] + i + 4)));
    }
#endif
    for (; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
            const int v = ToSample(pcm[c][i]);
            *p++ = static_cast<unsigned char>(v & 0xff);
            *p++ = static_cast<unsigned char>((v >> 8) & 0xff);
        }
    }
}

// Takes everything the synthesis has ready, straight into the block.
bool TakeSamples(vorbis_dsp_state* dsp, int channels, PcmBlock* out) {
    float** pcm;
    int frames;
    while ((frames = vorbis_synthesis_pcmout(dsp, &pcm)) > 0) {
        const size_t bytes = size_t(frames) * channels * 2;
        if (!out->Reserve(bytes)) return false;
        ConvertFrames(pcm, channels, frames, out->data + out->length);
        out->length += bytes;
        vorbis_synthesis_read(dsp, frames);
    }
    return true;
}

// Hands each audio packet to take, page by page, up to the stream's last page or the end of the
// input; false as soon as take returns false.
template <typename Take>
bool ForEachPacket(ogg_sync_state* sync, ogg_page* page, ogg_stream_state* os, OggInput* input,
                   Take take) {
    ogg_packet packet;
    for (;;) {
        int result;
        while ((result = ogg_sync_pageout(sync, page)) != 0) {
            if (result < 0) continue;  // a hole in the data
            ogg_stream_pagein(os, page);
            while ((result = ogg_stream_packetout(os, &packet)) != 0)
                if (result > 0 && !take(&packet)) return false;
            if (ogg_page_eos(page)) return true;
        }
        if (input->Feed(sync) == 0) return true;
    }
}

// One logical stream from its first page on: its headers, then its audio up to its last page
// or the end of the input.
// With count set nothing is decoded: each audio packet only adds the bytes the synthesis would
// hand out for it (a quarter of the previous block and a quarter of its own, nothing for the
// first), which the packet's mode tells without decoding it.
int DecodeStream(ogg_sync_state* sync, ogg_page* page, OggInput* input, PcmBlock* out,
                 CKolvarSoundFormat* format, uint64_t* count) {
    ogg_stream_state os;
    ogg_packet packet;
    vorbis_info info;
    vorbis_comment comment;
    ogg_stream_init(&os, ogg_page_serialno(page));
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);

    int status = KE_OK;
    if (ogg_stream_pagein(&os, page) < 0 || ogg_stream_packetout(&os, &packet) != 1 ||
        vorbis_synthesis_headerin(&info, &comment, &packet) < 0) {
        status = KE_UNSUPPORTED;
    } else if (info.channels != 1 && info.channels != 2) {
        // The mixer plays mono and stereo only.
        status = KE_UNSUPPORTED;
    } else {
        format->Set(static_cast<unsigned int>(info.rate), 16,
                    static_cast<unsigned int>(info.channels));
    }

    int headers = 0;
    while (status == KE_OK && headers < 2) {
        while (status == KE_OK && headers < 2) {
            int result = ogg_sync_pageout(sync, page);
            if (result == 0) break;
            if (result < 0) continue;
            ogg_stream_pagein(&os, page);
            while (headers < 2) {
                result = ogg_stream_packetout(&os, &packet);
                if (result == 0) break;
                if (result < 0 || vorbis_synthesis_headerin(&info, &comment, &packet) < 0) {
                    status = KE_BAD_FORMAT;
                    break;
                }
                ++headers;
            }
        }
        if (status == KE_OK && headers < 2 && input->Feed(sync) == 0) status = KE_BAD_FORMAT;
    }

    if (status == KE_OK && count) {
        long previousBlock = 0;
        ForEachPacket(sync, page, &os, input, [&](ogg_packet* audio) {
            const long blockSize = vorbis_packet_blocksize(&info, audio);
            if (blockSize <= 0) return true;
            if (previousBlock)
                *count += uint64_t(previousBlock / 4 + blockSize / 4) * uint64_t(info.channels) * 2;
            previousBlock = blockSize;
            return true;
        });
    } else if (status == KE_OK) {
        vorbis_dsp_state dsp;
        vorbis_block block;
        if (vorbis_synthesis_init(&dsp, &info) == 0) {
            vorbis_block_init(&dsp, &block);
            const bool taken = ForEachPacket(sync, page, &os, input, [&](ogg_packet* audio) {
                if (vorbis_synthesis(&block, audio) == 0)
                    vorbis_synthesis_blockin(&dsp, &block);
                return TakeSamples(&dsp, info.channels, out);
            });
            if (!taken) status = KE_OUT_OF_MEMORY;
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
    }
    ogg_stream_clear(&os);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return status;
}

}  // namespace

namespace {

// Every logical stream of the image, one after the other, decoded into out or, with count set,
// only counted. streams gets how many were found.
int WalkStreams(CKolvarFile* stream, uint32_t size, PcmBlock* out, CKolvarSoundFormat* format,
                uint64_t* count, int* streams) {
    OggInput input{stream, size};
    ogg_sync_state sync;
    ogg_page page;
    ogg_sync_init(&sync);
    int status = KE_OK;
    *streams = 0;
    for (;;) {
        const int bytes = input.Feed(&sync);
        if (ogg_sync_pageout(&sync, &page) != 1) {
            if (bytes < kPieceBytes) break;
            status = KE_UNSUPPORTED;
            break;
        }
        status = DecodeStream(&sync, &page, &input, out, format, count);
        if (status != KE_OK) break;
        ++*streams;
    }
    ogg_sync_clear(&sync);
    return status;
}

}  // namespace

int CKolvarSoundWave::DecodeOgg(CKolvarSoundEngine* engine, CKolvarFile* stream, uint32_t size,
                                unsigned int flags) {
    if (!stream) return KE_BAD_ARGUMENT;
    PcmBlock out;
    CKolvarSoundFormat format;
    int streams = 0;
    // First the size: a sound past the limit is refused before any of it is decoded, and one
    // within it is decoded into a block of its exact size. A walk that fails says nothing; the
    // decode then gives the status.
    const int start = stream->GetPosition();
    uint64_t counted = 0;
    if (WalkStreams(stream, size, nullptr, &format, &counted, &streams) == KE_OK) {
        if (counted > uint64_t(KE_SOUND_MAX_DECODED_BYTES)) return KE_OUT_OF_MEMORY;
        if (counted && !out.Reserve(size_t(counted))) return KE_OUT_OF_MEMORY;
    }
    stream->Seek(start, KE_SEEK_SET);
    int status = WalkStreams(stream, size, &out, &format, nullptr, &streams);
    // Bytes that hold no Vorbis stream at all are no sound, not an empty one.
    if (status == KE_OK && streams == 0) status = KE_UNSUPPORTED;
    if (status != KE_OK) {
        ReleaseVoices();
        return status;
    }

    CKolvarSoundBuffer* buffer = CKolvarSoundBuffer::New();
    if (!buffer) return KE_OUT_OF_MEMORY;
    const unsigned int length = static_cast<unsigned int>(out.length);
    status = buffer->CreateFromSamples(engine, &format, out.Release(), length, flags);
    if (status == KE_OK) return AppendVoice(buffer);
    buffer->FreeData();
    delete buffer;
    ReleaseVoices();
    return status;
}
