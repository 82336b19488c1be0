/*
 * A sound image from a file, a memory block or a media pack is decoded here into one buffer, which
 * further buffers then share. Each loader drops the old voices, opens a stream and hands it to
 * Parse, which picks a reader by the first four bytes. The reader appends voice 0, and FinishLoad
 * then has CreateVoices duplicate it and copy its format and size into the source. That order
 * matters, since the duplicates need voice 0 to exist. A failure on the way leaves the source with
 * no voices.
 */
#include "KolvarSoundWave.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "KolvarFile.h"
#include "KolvarID.h"
#include "KolvarMediaPack.h"
#include "KolvarSoundBuffer.h"
#include "KolvarSoundCodec.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "KolvarWaveInfo.h"

CKolvarSoundWave::CKolvarSoundWave() {}

CKolvarSoundWave::~CKolvarSoundWave() {}

CKolvarSoundWave* CKolvarSoundWave::New() {
    CKolvarSoundWave* wave = new (std::nothrow) CKolvarSoundWave;
    return static_cast<CKolvarSoundWave*>(
        KE_DebugNew(wave, sizeof(CKolvarSoundWave), "KolvarSound/KolvarSoundWave", 30));
}

void CKolvarSoundWave::ReleaseVoices() { IKolvarSoundSource::ReleaseVoices(); }

// Takes ownership of buffer whatever the outcome: after a failure it is already deleted and the
// caller must not touch it. A result from Append equal to the old count is taken as that failure.
int CKolvarSoundWave::AppendVoice(CKolvarSoundBuffer* buffer) {
    const int before = m_voices.count;
    if (m_voices.Append(buffer) == before) {
        buffer->FreeData();
        delete buffer;
        return KE_OUT_OF_MEMORY;
    }
    return KE_OK;
}

// Shared tail of the loaders. CreateVoices runs even for 0 extra voices, because it also sets the
// source's size and format.
int CKolvarSoundWave::FinishLoad(int status, unsigned int extraVoices) {
    if (status == KE_OK) status = CreateVoices(extraVoices);
    if (status != KE_OK) ReleaseVoices();
    return status;
}

int CKolvarSoundWave::LoadFromFile(CKolvarSoundEngine* engine, const CKolvarString& path,
                                   unsigned int flags, unsigned int extraVoices) {
    // The old sound goes before the file is opened, so a failed open leaves the source empty too.
    ReleaseVoices();
    CKolvarFile file;
    int status = file.Open(path, KE_FILE_READ);
    if (status != KE_OK) return status;
    status = Parse(engine, &file, static_cast<uint32_t>(file.GetSize()), flags);
    status = FinishLoad(status, extraVoices);
    file.Close();
    return status;
}

int CKolvarSoundWave::LoadFromMemory(CKolvarSoundEngine* engine, const void* bytes,
                                     unsigned int size, unsigned int flags,
                                     unsigned int extraVoices) {
    ReleaseVoices();
    // OpenMemory takes an int, so a larger size would turn negative in the cast below.
    if (size > static_cast<unsigned int>(INT_MAX)) return KE_BAD_ARGUMENT;
    CKolvarFile stream;
    // Read-only: the stream never writes through the caller's block.
    int status = stream.OpenMemory(const_cast<void*>(bytes), static_cast<int>(size), KE_FILE_READ);
    if (status != KE_OK) return status;
    status = Parse(engine, &stream, size, flags);
    status = FinishLoad(status, extraVoices);
    stream.Close();
    return status;
}

int CKolvarSoundWave::LoadFromMediaPack(CKolvarSoundEngine* engine, CKolvarMediaPack* pack,
                                        const CKolvarString& name, int index, unsigned int flags,
                                        unsigned int extraVoices) {
    ReleaseVoices();
    if (!pack || !pack->GetStream()) return KE_BAD_ARGUMENT;
    // No seek follows, so the reads below rely on this call leaving the pack's stream at the start
    // of the entry.
    const int size = pack->GetEntrySize(name, index);
    if (size <= 0) return KE_NOT_FOUND;

    CKolvarFile stream;
    std::unique_ptr<unsigned char[]> block;
    int status = KE_OK;
    // A scrambled entry is read whole and unscrambled in memory; without a key the pack's own
    // stream is decoded directly and no copy is made.
    if (const CKolvarString* key = pack->GetKey()) {
        block.reset(new (std::nothrow) unsigned char[size]);
        if (!block) return KE_OUT_OF_MEMORY;
        const int read = pack->GetStream()->Read(block.get(), size);
        if (read <= 0) return KE_SYSTEM_FAILED;
        CKolvarDataScrambler::Apply(*key, block.get(), read);
        // Uses the count really read, so a short read does not expose the unfilled end of the
        // block.
        status = stream.OpenMemory(block.get(), read, KE_FILE_READ);
    } else {
        status = stream.ShareStream(pack->GetStream());
    }
    // The entry's size keeps the reader from running on into the next entry when the pack's stream
    // is shared.
    if (status == KE_OK) status = Parse(engine, &stream, static_cast<uint32_t>(size), flags);
    // The stream reads from block in place, so it is closed before the block is freed.
    stream.Close();
    block.reset();
    return FinishLoad(status, extraVoices);
}

int CKolvarSoundWave::Parse(CKolvarSoundEngine* engine, CKolvarFile* stream, uint32_t size,
                            unsigned int flags) {
    if (!stream) return KE_BAD_ARGUMENT;
    ReleaseVoices();
    char magic[4];
    if (size < 4 || stream->Read(magic, 4) != 4) return KE_BAD_ARGUMENT;
    // Steps back so that the reader sees the magic again. The seek is relative because an image
    // inside a pack does not begin at offset 0.
    stream->Seek(-4, KE_SEEK_CUR);
    int status;
    if (memcmp(magic, "OggS", 4) == 0)
        status = DecodeOgg(engine, stream, size, flags);
    else if (memcmp(magic, "RIFF", 4) == 0)
        status = LoadWav(engine, stream, size, flags);
    else
        return KE_SYSTEM_FAILED;
    // Reader statuses are folded into one: running out of memory in LoadWav also leaves here as
    // KE_SYSTEM_FAILED. Only a direct call to the reader tells them apart.
    if (status != KE_OK) {
        ReleaseVoices();
        return KE_SYSTEM_FAILED;
    }
    return KE_OK;
}

// With extra 3 the source ends with four voices. If one duplicate fails, all voices are released,
// including voice 0.
int CKolvarSoundWave::CreateVoices(unsigned int extra) {
    CKolvarSoundBuffer* first = Voice(0);
    if (!first) return KE_NOT_READY;
    for (unsigned int i = 0; i < extra; ++i) {
        CKolvarSoundBuffer* voice = CKolvarSoundBuffer::New();
        if (!voice) {
            ReleaseVoices();
            return KE_OUT_OF_MEMORY;
        }
        int status = voice->CreateDuplicate(first);
        // AppendVoice deletes the voice itself on failure, so only a failed CreateDuplicate needs
        // the delete here.
        if (status == KE_OK) status = AppendVoice(voice);
        else delete voice;
        if (status != KE_OK) {
            ReleaseVoices();
            return status;
        }
    }
    m_size = first->GetSize();
    m_format = *first->GetFormat();
    return KE_OK;
}

int CKolvarSoundWave::CreateEmpty(CKolvarSoundEngine* engine, const CKolvarSoundFormat* format,
                                  unsigned int size, unsigned int flags,
                                  unsigned int extraVoices) {
    ReleaseVoices();
    CKolvarSoundBuffer* voice = CKolvarSoundBuffer::New();
    if (!voice) return KE_OUT_OF_MEMORY;
    int status = voice->Create(engine, format, size, flags);
    // The voice is not in the list yet, so ReleaseVoices would not reach it and it is freed by
    // hand.
    if (status != KE_OK) {
        voice->FreeData();
        delete voice;
        return status;
    }
    status = AppendVoice(voice);
    return FinishLoad(status, extraVoices);
}

namespace {

// Encoded WAV data is read and decoded this many bytes (rounded to whole blocks) at a time.
const uint32_t kWavPieceBytes = 65536;

}  // namespace

int CKolvarSoundWave::LoadWav(CKolvarSoundEngine* engine, CKolvarFile* stream, uint32_t size,
                              unsigned int flags) {
    CKolvarWaveInfo info;
    int status = info.ReadHeader(stream, size);
    if (status != KE_OK) return status;

    const CKolvarSoundFormat* input = info.GetInputFormat();
    const uint32_t blockAlign = input->bytesPerFrame;
    // blockAlign is a divisor below, so 0 has to be refused first.
    if (blockAlign == 0) return KE_SYSTEM_FAILED;
    IKolvarSoundCodec* codec = info.GetCodec();
    // The data size was already cut to the bytes the image holds.
    const uint32_t dataSize = info.GetDataSize();
    // Kept in 64 bits and checked against the limit before allocating, so the later cast to
    // unsigned int loses nothing.
    const uint64_t decoded = codec ? codec->GetDecodedSize(dataSize) : dataSize;
    if (decoded > static_cast<uint64_t>(KE_SOUND_MAX_DECODED_BYTES)) return KE_OUT_OF_MEMORY;

    // malloc(0) may return null, which would look like a lack of memory, so an empty sound asks
    // for 1 byte.
    unsigned char* samples = static_cast<unsigned char*>(malloc(decoded ? size_t(decoded) : 1));
    if (!samples) return KE_OUT_OF_MEMORY;
    // Drops a partial last block: 1030 bytes in blocks of 4 give 257 blocks, and for PCM the 2
    // bytes left over are filled with silence below.
    const uint32_t blocks = dataSize / blockAlign;
    // A copy, because info is freed before the format is used for the silence and the buffer.
    const CKolvarSoundFormat output = *info.GetOutputFormat();
    uint64_t filled = 0;  // bytes of samples written
    if (!codec) {
        uint32_t read = 0;
        if (!info.ReadFrames(samples, 0, blocks, &read)) status = KE_SYSTEM_FAILED;
        filled = read;
    } else {
        // A few blocks at a time into a small piece: the encoded data is never held whole.
        const uint32_t pieceBlocks = blockAlign < kWavPieceBytes ? kWavPieceBytes / blockAlign : 1;
        // Blocks of 1024 bytes make pieces of 64 blocks; a block of 65536 bytes or more is a piece
        // by itself.
        unsigned char* piece = static_cast<unsigned char*>(malloc(size_t(pieceBlocks) * blockAlign));
        if (!piece) status = KE_OUT_OF_MEMORY;
        if (blocks == 0) status = KE_SYSTEM_FAILED;
        // The status test also skips the loop when the piece could not be allocated or there are
        // no blocks; free accepts the null piece afterwards.
        for (uint32_t first = 0; status == KE_OK && first < blocks; first += pieceBlocks) {
            const uint32_t want = blocks - first < pieceBlocks ? blocks - first : pieceBlocks;
            uint32_t read = 0;
            if (!info.ReadFrames(piece, first, want, &read)) {
                // Failing on the first piece is an error; failing later keeps what was decoded so
                // far.
                if (first == 0) status = KE_SYSTEM_FAILED;
                break;
            }
            // Only the whole blocks that really came from the stream.
            const uint64_t whole = read / blockAlign * blockAlign;
            // With blocks of 1024 bytes, a read of 2500 counts as 2048. The decoded size of those
            // whole blocks moves filled on, and decoded - filled tells Decode the room left.
            const uint64_t out = codec->GetDecodedSize(whole);
            status = codec->Decode(piece, whole, samples + filled, decoded - filled);
            filled += out;
            // A short read means the stream has ended, so no further piece is tried.
            if (read < uint64_t(want) * blockAlign) break;
        }
        free(piece);
    }
    info.Free();
    if (status != KE_OK) {
        free(samples);
        ReleaseVoices();
        return status;
    }
    // A short final frame or a stream that ended early leaves the rest silent.
    if (filled < decoded)
        memset(samples + filled, output.bits == 8 ? 128 : 0,
               size_t(decoded - filled));

    CKolvarSoundBuffer* buffer = CKolvarSoundBuffer::New();
    if (!buffer) {
        free(samples);
        return KE_OUT_OF_MEMORY;
    }
    // From this call on samples is left to the buffer: the failure path below calls FreeData and
    // does not free the block itself.
    status = buffer->CreateFromSamples(engine, &output, samples,
                                       static_cast<unsigned int>(decoded), flags);
    if (status == KE_OK) return AppendVoice(buffer);
    buffer->FreeData();
    delete buffer;
    ReleaseVoices();
    return status;
}
