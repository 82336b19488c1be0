// CKolvarSoundWave's Ogg Vorbis reader: libogg's sync, page and stream layers and libvorbis's
// synthesis, in the order libvorbis documents for a decoder, with chained streams one after another.
#include <ogg/ogg.h>
#include <vorbis/codec.h>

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
const size_t kGrowBytes = 1048576;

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

// The decoded samples, grown one MiB at a time.
struct PcmBlock {
    unsigned char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    ~PcmBlock() { free(data); }

    bool Reserve(size_t more) {
        const size_t wanted = length + more;
        if (wanted > size_t(INT_MAX)) return false;  // cursors are signed 32-bit offsets
        if (wanted < capacity) return true;
        size_t next = capacity;
        while (wanted >= next) next += kGrowBytes;
        unsigned char* grown = static_cast<unsigned char*>(malloc(next));
        if (!grown) return false;
        if (length) memcpy(grown, data, length);
        free(data);
        data = grown;
        capacity = next;
        return true;
    }
};

inline int ToSample(float x) {
    const float v = floorf(x * 32767.f + .5f);
    if (v >= 32767.f) return 32767;
    if (v <= -32768.f) return -32768;
    if (v != v) return 0;  // a damaged packet must not reach an undefined conversion
    return static_cast<int>(v);
}

// Takes everything the synthesis has ready, at most kPieceBytes of samples at a time.
bool TakeSamples(vorbis_dsp_state* dsp, int channels, PcmBlock* out) {
    const int chunkFrames = kPieceBytes / channels;
    float** pcm;
    int frames;
    while ((frames = vorbis_synthesis_pcmout(dsp, &pcm)) > 0) {
        const int n = frames < chunkFrames ? frames : chunkFrames;
        const size_t bytes = size_t(n) * channels * 2;
        if (!out->Reserve(bytes)) return false;
        unsigned char* p = out->data + out->length;
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c) {
                const int v = ToSample(pcm[c][i]);
                *p++ = static_cast<unsigned char>(v & 0xff);
                *p++ = static_cast<unsigned char>((v >> 8) & 0xff);
            }
        }
        out->length += bytes;
        vorbis_synthesis_read(dsp, n);
    }
    return true;
}

// One logical stream from its first page on: its headers, then its audio up to its last page
// or the end of the input.
int DecodeStream(ogg_sync_state* sync, ogg_page* page, OggInput* input, PcmBlock* out,
                 CKolvarSoundFormat* format) {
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

    if (status == KE_OK) {
        vorbis_dsp_state dsp;
        vorbis_block block;
        if (vorbis_synthesis_init(&dsp, &info) == 0) {
            vorbis_block_init(&dsp, &block);
            bool eos = false;
            while (!eos && status == KE_OK) {
                while (!eos && status == KE_OK) {
                    int result = ogg_sync_pageout(sync, page);
                    if (result == 0) break;
                    if (result < 0) continue;  // a hole in the data
                    ogg_stream_pagein(&os, page);
                    for (;;) {
                        result = ogg_stream_packetout(&os, &packet);
                        if (result == 0) break;
                        if (result < 0) continue;
                        if (vorbis_synthesis(&block, &packet) == 0)
                            vorbis_synthesis_blockin(&dsp, &block);
                        if (!TakeSamples(&dsp, info.channels, out)) {
                            status = KE_OUT_OF_MEMORY;
                            break;
                        }
                    }
                    if (ogg_page_eos(page)) eos = true;
                }
                if (!eos && status == KE_OK && input->Feed(sync) == 0) eos = true;
            }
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

int CKolvarSoundWave::DecodeOgg(CKolvarSoundEngine* engine, CKolvarFile* stream, uint32_t size,
                                unsigned int flags) {
    if (!stream) return KE_BAD_ARGUMENT;
    OggInput input{stream, size};
    PcmBlock out;
    if (!out.Reserve(0)) return KE_OUT_OF_MEMORY;
    CKolvarSoundFormat format;
    ogg_sync_state sync;
    ogg_page page;
    ogg_sync_init(&sync);

    int status = KE_OK;
    int streams = 0;
    for (;;) {
        const int bytes = input.Feed(&sync);
        if (ogg_sync_pageout(&sync, &page) != 1) {
            if (bytes < kPieceBytes) break;
            status = KE_UNSUPPORTED;
            break;
        }
        status = DecodeStream(&sync, &page, &input, &out, &format);
        if (status != KE_OK) break;
        ++streams;
    }
    ogg_sync_clear(&sync);
    // Bytes that hold no Vorbis stream at all are no sound, not an empty one.
    if (status == KE_OK && streams == 0) status = KE_UNSUPPORTED;
    if (status != KE_OK) {
        ReleaseVoices();
        return status;
    }

    CKolvarSoundBuffer* buffer = CKolvarSoundBuffer::New();
    if (!buffer) return KE_OUT_OF_MEMORY;
    status = buffer->Create(engine, &format, static_cast<unsigned int>(out.length), flags);
    void* data = nullptr;
    unsigned int length = 0;
    if (status == KE_OK) status = buffer->Lock(0, 0, &data, &length, 1);
    if (status == KE_OK) {
        if (out.length) memcpy(data, out.data, out.length);
        buffer->Unlock(data, length);
        return AppendVoice(buffer);
    }
    buffer->FreeData();
    delete buffer;
    ReleaseVoices();
    return status;
}
