/*
 * Converts the header field by field with shifts, so struct padding and buffer alignment play no
 * part; Write and Read must agree on every offset.
 */
#include "KivoPeerPacketHeader.h"

#include "KolvarStatus.h"

namespace {

void PutLe32(uint8_t* out, int32_t value)
{
    // Unsigned, so the shifts work on the plain bit pattern: -2 goes out as FE FF FF FF.
    const uint32_t v = static_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

int32_t GetLe32(const uint8_t* in)
{
    // Each byte is widened first; as an int, a top byte of 128 or more would shift into the sign
    // bit.
    const uint32_t v = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                       static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
    return static_cast<int32_t>(v);
}

}  // namespace

void CKivoPeerPacketHeader::Write(uint8_t out[SIZE]) const
{
    PutLe32(out, sequence);
    PutLe32(out + 4, sender);
    out[8] = type;
    out[9] = subtype;
    const uint16_t count = static_cast<uint16_t>(moveCount);
    out[10] = static_cast<uint8_t>(count);
    out[11] = static_cast<uint8_t>(count >> 8);
}

int CKivoPeerPacketHeader::Read(const void* data, int length)
{
    if (!data || length < SIZE)
        return KE_BAD_FORMAT;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    sequence = GetLe32(in);
    sender = GetLe32(in + 4);
    type = in[8];
    subtype = in[9];
    // The 16-bit casts restore the sign: FF FF gives 65535, then -1.
    moveCount = static_cast<int16_t>(static_cast<uint16_t>(in[10] | in[11] << 8));
    return KE_OK;
}
