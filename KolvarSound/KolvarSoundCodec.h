// IKolvarSoundCodec: turns compressed sample blocks of a WAVE file into 16-bit PCM. It keeps its
// own copies of the input (file) and output (decoded) formats.
#pragma once

#include <cstdint>

#include "KolvarSoundFormat.h"

enum {
    KE_SOUND_CODEC_IMA_ADPCM = 6
};

class IKolvarSoundCodec {
public:
    IKolvarSoundCodec();
    virtual ~IKolvarSoundCodec();

    virtual int GetType() const = 0;
    // Encoded bytes that hold the given decoded bytes.
    virtual uint64_t GetEncodedSize(uint64_t decodedBytes) const = 0;
    // Decodes the whole blocks of input into output, which holds outputBytes; blocks that do not
    // fit are not decoded. 1, 2 for missing buffers, 3 without an input format.
    virtual int Decode(const void* input, uint64_t inputBytes, void* output,
                       uint64_t outputBytes) = 0;
    // Decoded bytes of the whole blocks in inputBytes; 0 without an input format.
    virtual uint64_t GetDecodedSize(uint64_t inputBytes) const = 0;

    // Replaces both copies; 2 when either format is missing, 7 out of memory.
    int SetFormats(const CKolvarSoundFormat* output, const CKolvarSoundFormat* input);
    void FreeFormats();
    // A heap copy of format, or null.
    static CKolvarSoundFormat* CopyFormat(const CKolvarSoundFormat* format);

    const CKolvarSoundFormat* GetInputFormat() const { return m_input; }
    const CKolvarSoundFormat* GetOutputFormat() const { return m_output; }

    IKolvarSoundCodec(const IKolvarSoundCodec&) = delete;
    IKolvarSoundCodec& operator=(const IKolvarSoundCodec&) = delete;

protected:
    CKolvarSoundFormat* m_input;
    CKolvarSoundFormat* m_output;
};
