/*
 * Parses a RIFF/WAVE image inside a stream, then serves its samples by input frame. ReadHeader has
 * to come first: it drops earlier state, fixes m_end, reads the format fields, has ReadChunks
 * locate the samples and sets up the output format and codec last. ReadFrames and GetFrameCount
 * build on the offset, size and block align it leaves. Reads go through ReadRemaining and seeks
 * through SeekTo, both bounded by m_end, so a wrong size in the image ends in a short read. The
 * stream's position is shared with the caller, and ReadFrames moves it.
 */
#include "KolvarWaveInfo.h"

#include <cstring>
#include <new>

#include "KolvarFile.h"
#include "KolvarSoundCodecImaAdpcm.h"
#include "KolvarStatus.h"

namespace {

// A text of a "labl" or "note" entry, with its zero, is at most this long.
const int kMaxLabelBytes = 1024;

// Little-endian whatever the host, and p needs no alignment: the bytes 0x2A 0x01 give 42 + 256 =
// 298.
uint32_t U16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

uint32_t U32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Ids carry no terminating zero, so exactly four bytes are compared and id must have that many.
bool IsId(const char* id, const char* name) { return memcmp(id, name, 4) == 0; }

}  // namespace

CKolvarWaveInfo::CKolvarWaveInfo()
    : m_stream(nullptr),
      m_input(nullptr),
      m_raw(nullptr),
      m_rawSize(0),
      m_output(nullptr),
      m_dataOffset(0),
      m_dataSize(0),
      m_codec(nullptr),
      m_tag(0),
      m_end(0),
      m_sawData(false) {}

CKolvarWaveInfo::~CKolvarWaveInfo() { Free(); }

// The stream belongs to the caller and is only let go of. Setting the pointers to null lets
// ReadHeader call this on any failure and the destructor call it again.
void CKolvarWaveInfo::Free() {
    delete m_codec;
    delete m_input;
    delete m_output;
    delete[] m_raw;
    m_stream = nullptr;
    m_input = nullptr;
    m_raw = nullptr;
    m_rawSize = 0;
    m_output = nullptr;
    m_dataOffset = 0;
    m_dataSize = 0;
    m_codec = nullptr;
    m_tag = 0;
    m_end = 0;
    m_sawData = false;
}

int CKolvarWaveInfo::ReadRemaining(void* dst, int len) {
    if (!m_stream || !dst || len <= 0) return 0;
    const int64_t available = m_end - m_stream->GetPosition();
    if (available <= 0) return 0;
    if (len > available) len = static_cast<int>(available);
    return m_stream->Read(dst, len);
}

// Leaves value untouched when fewer than four bytes remain, so callers must test the result before
// using it.
bool CKolvarWaveInfo::ReadU32(uint32_t* value) {
    unsigned char b[4];
    if (ReadRemaining(b, 4) != 4) return false;
    *value = U32(b);
    return true;
}

// A target past the image lands on m_end, where ReadRemaining returns 0. That is how an oversized
// chunk ends the walk.
void CKolvarWaveInfo::SeekTo(int64_t position) {
    if (position > m_end) position = m_end;
    if (position < 0) position = 0;
    m_stream->Seek(static_cast<int>(position), KE_SEEK_SET);
}

void CKolvarWaveInfo::Skip(int64_t count) {
    // Never backwards: every step of the chunk walk moves on, so it ends.
    if (count <= 0) return;
    SeekTo(m_stream->GetPosition() + count);
}

int CKolvarWaveInfo::ReadHeader(CKolvarFile* stream, uint32_t size) {
    Free();
    if (!stream) return KE_BAD_ARGUMENT;
    m_stream = stream;
    const int64_t start = stream->GetPosition();
    m_end = start + size;
    if (m_end > stream->GetSize()) m_end = stream->GetSize();

    // Offsets in these 20 bytes: "RIFF" at 0, its size at 4 (not used), "WAVE" at 8, "fmt " at 12
    // and the format chunk's size at 16. The format fields therefore start at start + 20.
    unsigned char header[20];
    if (ReadRemaining(header, 20) != 20) {
        Free();
        return KE_BAD_ARGUMENT;
    }
    if (memcmp(header, "RIFF", 4) != 0 || memcmp(header + 8, "WAVE", 4) != 0 ||
        memcmp(header + 12, "fmt ", 4) != 0) {
        Free();
        return KE_UNSUPPORTED;
    }
    const uint32_t formatSize = U32(header + 16);
    unsigned char field[2];
    if (ReadRemaining(field, 2) != 2) {
        Free();
        return KE_BAD_ARGUMENT;
    }
    m_tag = U16(field);
    uint32_t extra = 0;
    // The extra size sits 16 bytes into the format, at start + 36. In a 16-byte PCM chunk the next
    // chunk begins there, so for PCM it is not read.
    if (m_tag != KE_WAVE_FORMAT_PCM) {
        SeekTo(start + 36);
        if (ReadRemaining(field, 2) == 2) extra = U16(field);
    }

    // Back to the tag, so that m_raw holds the format from its first byte: 16 bytes of fields, 2
    // of extra size, then the extra bytes. An extra size of 2 makes 20.
    SeekTo(start + 20);
    m_rawSize = 18 + extra;
    m_raw = new (std::nothrow) unsigned char[m_rawSize];
    if (!m_raw) {
        Free();
        return KE_OUT_OF_MEMORY;
    }
    // A read of 16 bytes or more is accepted below even when it falls short of m_rawSize; the
    // bytes it did not fill stay zero.
    memset(m_raw, 0, m_rawSize);
    // The fields end with the bits per sample at 14; a PCM chunk of 16 bytes has no extra size.
    if (ReadRemaining(m_raw, static_cast<int>(m_rawSize)) < 16) {
        Free();
        return KE_BAD_ARGUMENT;
    }
    // A shorter "fmt " chunk would take its fields from whatever follows it.
    if (formatSize < 16) {
        Free();
        return KE_SYSTEM_FAILED;
    }
    const uint32_t channels = U16(m_raw + 2), rate = U32(m_raw + 4);
    const uint32_t blockAlign = U16(m_raw + 12), bits = U16(m_raw + 14);

    m_input = new (std::nothrow) CKolvarSoundFormat;
    if (!m_input) {
        Free();
        return KE_OUT_OF_MEMORY;
    }
    m_input->Set(rate, bits, channels);
    // Set after Set() so that the file's block align is what counts. For IMA ADPCM a "frame" is
    // then a whole compressed block, and GetFrameCount and ReadFrames count in blocks.
    m_input->bytesPerFrame = blockAlign;

    // Goes by the chunk's own size, not by where the raw read stopped. With a 16-byte PCM chunk
    // that read ended at start + 38, while the next id is at start + 36.
    SeekTo(start + 20 + int64_t(formatSize));
    int status = ReadChunks();
    if (status != KE_OK) {
        Free();
        return status;
    }

    // Only what the mixer can play: mono or stereo, 8- or 16-bit PCM, IMA blocks that hold
    // their headers.
    bool playable = (channels == 1 || channels == 2) && rate != 0;
    if (m_tag == KE_WAVE_FORMAT_PCM)
        playable = playable && (bits == 8 || bits == 16);
    else if (m_tag == KE_WAVE_FORMAT_IMA_ADPCM)
        playable = playable && CKolvarSoundCodecImaAdpcm::IsValidBlockAlign(blockAlign, channels);
    else
        playable = false;
    if (!playable) {
        Free();
        return KE_SYSTEM_FAILED;
    }

    m_output = new (std::nothrow) CKolvarSoundFormat;
    if (!m_output) {
        Free();
        return KE_OUT_OF_MEMORY;
    }
    // PCM goes out as it came in and leaves m_codec null; IMA ADPCM is decoded to 16 bits at the
    // same rate and channel count.
    if (m_tag == KE_WAVE_FORMAT_PCM) {
        *m_output = *m_input;
    } else {
        m_output->Set(rate, 16, channels);
        m_codec = new (std::nothrow) CKolvarSoundCodecImaAdpcm;
        if (!m_codec || m_codec->SetFormats(m_output, m_input) != KE_OK) {
            Free();
            return KE_OUT_OF_MEMORY;
        }
    }
    return KE_OK;
}

int CKolvarWaveInfo::ReadChunks() {
    m_sawData = false;
    for (;;) {
        char id[4];
        if (ReadRemaining(id, 4) != 4) break;
        uint32_t size;
        // Only four bytes are passed over after this id; they are not taken as a length to skip
        // by.
        if (IsId(id, "PrMr")) {
            Skip(4);
        } else if (IsId(id, "cue ")) {
            // The record count drives this loop, not the chunk size. However large the count, the
            // first short record ends the loop, and the walk goes on from there.
            uint32_t count;
            if (!ReadU32(&size) || !ReadU32(&count)) break;
            unsigned char record[24];
            for (uint32_t i = 0; i < count; ++i)
                if (ReadRemaining(record, 24) != 24) break;
        } else if (IsId(id, "LIST")) {
            int status = ReadList();
            if (status != KE_OK) return status;
        } else {
            if (!ReadU32(&size)) break;
            if (IsId(id, "data")) {
                m_dataOffset = static_cast<uint32_t>(m_stream->GetPosition());
                // Writers on a pipe leave a placeholder size; only the bytes there count.
                const int64_t present = m_end - m_dataOffset;
                // A claimed size of 0xFFFFFFFF with 1000 bytes left in the image gives 1000.
                m_dataSize = static_cast<uint32_t>(int64_t(size) < present ? size : present);
                m_sawData = true;
            }
            // The walk goes on behind the samples too, so a later "data" chunk replaces the offset
            // and size of an earlier one.
            Skip(size);
        }
    }
    return m_sawData ? KE_OK : KE_SYSTEM_FAILED;
}

// A list cut off by the end of the image still returns KE_OK, so samples already found stay
// usable. Only a text that ReadLabelText rejects fails the whole header.
int CKolvarWaveInfo::ReadList() {
    uint32_t size;
    char type[4];
    if (!ReadU32(&size) || ReadRemaining(type, 4) != 4) return KE_OK;
    if (!IsId(type, "adtl")) {
        // The list's size includes the type, whose four bytes are already read.
        Skip(int64_t(size) - 4);
        return KE_OK;
    }
    int64_t consumed = 4;
    while (consumed < size) {
        char sub[4];
        if (ReadRemaining(sub, 4) != 4) return KE_OK;
        const bool label = IsId(sub, "labl"), note = IsId(sub, "note");
        if (!label && !note) {
            // consumed does not yet include the id just read, hence the further 4. Any other kind
            // of entry gives up the rest of the list.
            Skip(int64_t(size) - consumed - 4);
            break;
        }
        uint32_t subSize, cueId, length;
        if (!ReadU32(&subSize) || !ReadU32(&cueId)) return KE_OK;
        int status = ReadLabelText(&length);
        if (status != KE_OK) return status;
        if (label) {
            // Id, size and cue id take 12 bytes and the text's zero one more. A label "hit" counts
            // 3 + 13 = 16, so a list of size 20 holding just that goes from 4 to 20 and ends.
            consumed += int64_t(length) + 13;
        } else {
            Skip(1);
            consumed += int64_t(length) + 14;
        }
    }
    return KE_OK;
}

// Reads byte by byte to stop right behind the zero, and drops the text itself; length excludes the
// zero. No zero within kMaxLabelBytes, or before the image ends, is a failure.
int CKolvarWaveInfo::ReadLabelText(uint32_t* length) {
    for (int i = 0; i < kMaxLabelBytes; ++i) {
        char c;
        if (ReadRemaining(&c, 1) != 1) return KE_SYSTEM_FAILED;
        if (c == 0) {
            *length = static_cast<uint32_t>(i);
            return KE_OK;
        }
    }
    return KE_SYSTEM_FAILED;
}

int CKolvarWaveInfo::GetFrameCount(uint32_t* out) const {
    if (!out) return KE_BAD_ARGUMENT;
    if (!m_input) return KE_NOT_READY;
    if (m_input->bytesPerFrame == 0) return KE_SYSTEM_FAILED;
    *out = m_dataSize / m_input->bytesPerFrame;
    return KE_OK;
}

// The offsets are 64-bit because firstFrame times the frame size can exceed 32 bits. A firstFrame
// at or past the end of the data reads nothing.
int CKolvarWaveInfo::ReadFrames(void* out, uint32_t firstFrame, uint32_t frames, uint32_t* read) {
    if (read) *read = 0;
    if (!out || !m_stream || !m_input || m_input->bytesPerFrame == 0) return 0;
    const int64_t frameBytes = m_input->bytesPerFrame;
    const int64_t dataEnd = int64_t(m_dataOffset) + m_dataSize;
    const int64_t from = int64_t(m_dataOffset) + int64_t(firstFrame) * frameBytes;
    if (from >= dataEnd) return 0;
    int64_t want = int64_t(frames) * frameBytes;
    // Cut to whole frames: with 10 bytes left and 4 per frame, a request for 3 frames becomes 8
    // bytes, not 10.
    if (want > dataEnd - from) want = (dataEnd - from) / frameBytes * frameBytes;
    if (want <= 0) return 0;
    SeekTo(from);
    const int got = ReadRemaining(out, static_cast<int>(want));
    if (read) *read = static_cast<uint32_t>(got > 0 ? got : 0);
    return got > 0 ? 1 : 0;
}
