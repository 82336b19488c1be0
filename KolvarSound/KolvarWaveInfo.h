// CKolvarWaveInfo: what reading one RIFF/WAVE image found: the file's and the decoded format, the
// raw "fmt " bytes, where the samples are and, for IMA ADPCM, the codec. Every read stays inside
// the image's bytes, so a WAVE entry of a media pack never reads into the entries after it.
#pragma once

#include <cstdint>

#include "KolvarSoundFormat.h"

class CKolvarFile;
class IKolvarSoundCodec;

enum {
    KE_WAVE_FORMAT_PCM = 1,
    KE_WAVE_FORMAT_IMA_ADPCM = 17
};

class CKolvarWaveInfo {
public:
    CKolvarWaveInfo();
    ~CKolvarWaveInfo();

    // Reads the header at the stream's position; the image is at most size bytes from there.
    // 1; 2 when fewer than 20 header bytes (or too few format bytes) are there, 11 when it is no
    // RIFF/WAVE/"fmt " image, 9 for a layout or sample format this engine cannot play or no
    // "data" chunk, 7 out of memory. On failure the info is freed.
    int ReadHeader(CKolvarFile* stream, uint32_t size);
    // Walks the chunks from the stream's position: 1 when a "data" chunk was seen, else 9.
    int ReadChunks();
    void Free();

    // 2 without out, 3 without input format, 9 when the input bytes per frame are 0.
    int GetFrameCount(uint32_t* out) const;
    // Input frames (blocks for IMA ADPCM) from firstFrame on, never past the data: 1 when
    // anything was read, else 0. read (may be null) receives the bytes read.
    int ReadFrames(void* out, uint32_t firstFrame, uint32_t frames, uint32_t* read = nullptr);
    // Reads at most len bytes and never past the end of the image; returns the bytes read.
    int ReadRemaining(void* dst, int len);

    CKolvarFile* GetStream() const { return m_stream; }
    const CKolvarSoundFormat* GetInputFormat() const { return m_input; }
    const CKolvarSoundFormat* GetOutputFormat() const { return m_output; }
    const unsigned char* GetRawFormat() const { return m_raw; }
    uint32_t GetRawFormatSize() const { return m_rawSize; }
    unsigned int GetFormatTag() const { return m_tag; }
    uint32_t GetDataOffset() const { return m_dataOffset; }
    // The bytes really present, whatever the "data" chunk claims.
    uint32_t GetDataSize() const { return m_dataSize; }
    IKolvarSoundCodec* GetCodec() const { return m_codec; }

    CKolvarWaveInfo(const CKolvarWaveInfo&) = delete;
    CKolvarWaveInfo& operator=(const CKolvarWaveInfo&) = delete;

private:
    bool ReadU32(uint32_t* value);
    // Moves forward by count bytes, stopping at the end of the image.
    void Skip(int64_t count);
    void SeekTo(int64_t position);
    int ReadList();
    int ReadLabelText(uint32_t* length);

    CKolvarFile* m_stream;
    CKolvarSoundFormat* m_input;   // the file's values; bytes per frame is the block align
    unsigned char* m_raw;          // the "fmt " bytes from the format tag on
    uint32_t m_rawSize;
    CKolvarSoundFormat* m_output;  // what the buffer receives
    uint32_t m_dataOffset;
    uint32_t m_dataSize;
    IKolvarSoundCodec* m_codec;
    unsigned int m_tag;
    int64_t m_end;  // stream position just past the image
    bool m_sawData;
};
