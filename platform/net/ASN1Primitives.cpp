/*
 * Writes and reads the BER forms of integers, lengths and identifiers, and works out where a
 * message in a byte stream ends. Writers compute their size first and store octets when given a
 * buffer, so one call can measure and the next can write. The bounded readers test the octet count
 * against the room left before they touch the value, and store outputs after the last test.
 * ASN1_OpenValue and ASN1_MessageLength both build on ASN1_ReadLength. Nothing is remembered
 * between calls.
 */
#include "ASN1Primitives.h"

namespace {

// Content octets of the minimal two's complement form of a signed value.
int SignedOctets(int64_t value)
{
    int n = 1;
    while (n < 8) {
        // n octets hold -2^(8n-1) to 2^(8n-1)-1: 127 and -128 fit in one, 128 needs two. The loop
        // ends at 8 untested, so the shift never goes past 55.
        const int64_t low = -(int64_t(1) << (8 * n - 1));
        const int64_t high = (int64_t(1) << (8 * n - 1)) - 1;
        if (value >= low && value <= high)
            break;
        ++n;
    }
    return n;
}

void WriteBigEndian(char* out, uint64_t value, int n)
{
    // Filled from the last octet back, as the low octet is at hand first. Bits above n octets are
    // dropped, so n must be large enough.
    for (int i = n - 1; i >= 0; --i) {
        out[i] = char(value & 0xFF);
        value >>= 8;
    }
}

} // namespace

int ASN1_EncodeSigned64(char* buffer, int64_t value)
{
    const int n = SignedOctets(value);
    if (buffer) {
        buffer[0] = char(n);
        // The cast keeps the two's complement bits, so the low n octets carry the sign: -2 becomes
        // 01 FE.
        WriteBigEndian(buffer + 1, uint64_t(value), n);
    }
    return n + 1;
}

int ASN1_EncodeInteger(char* buffer, int value)
{
    return ASN1_EncodeSigned64(buffer, value);
}

int ASN1_EncodeUInt64(char* buffer, uint64_t value)
{
    int n = 1;
    // Stopping at 8 keeps the shift below 64, where it would be undefined.
    while (n < 8 && (value >> (8 * n)) != 0)
        ++n;
    // A set top bit would read as a sign, so a zero octet goes first: 200 is written 02 00 C8.
    const bool lead = ((value >> (8 * n - 1)) & 1) != 0;
    if (buffer) {
        buffer[0] = char(n + (lead ? 1 : 0));
        if (lead)
            buffer[1] = 0;
        WriteBigEndian(buffer + 1 + (lead ? 1 : 0), value, n);
    }
    return n + 1 + (lead ? 1 : 0);
}

int ASN1_WriteLength(char* buffer, int length)
{
    if (length < 0)
        length = 0;
    if (length < 0x80) {
        if (buffer)
            buffer[0] = char(length);
        return 1;
    }
    int n = 1;
    // Counts the octets needed: 300 is 0x12C, takes two and becomes 82 01 2C.
    while (n < 4 && (uint32_t(length) >> (8 * n)) != 0)
        ++n;
    if (buffer) {
        buffer[0] = char(0x80 | n);
        WriteBigEndian(buffer + 1, uint32_t(length), n);
    }
    return n + 1;
}

int ASN1_WriteIdentifier(char* buffer, unsigned char classBits, int number)
{
    // 16383 is the largest number that two groups of seven bits hold.
    if (number < 0 || number > 16383)
        return 0;
    unsigned char octets[3];
    int n;
    if (number < 31) {
        octets[0] = (unsigned char)(classBits | number);
        n = 1;
    } else if (number < 128) {
        octets[0] = (unsigned char)(classBits | 0x1F);
        octets[1] = (unsigned char)number;
        n = 2;
    } else {
        octets[0] = (unsigned char)(classBits | 0x1F);
        // The bit 0x80 says another number octet follows: 300 is 2 * 128 + 44 and gives 82 2C.
        octets[1] = (unsigned char)(0x80 | (number >> 7));
        octets[2] = (unsigned char)(number & 0x7F);
        n = 3;
    }
    if (buffer)
        for (int i = 0; i < n; ++i)
            buffer[i] = char(octets[i]);
    return n;
}

int ASN1_DecodeInteger(const char* data, const char* end, int* value)
{
    // Comparing the distance, not data + n, avoids forming a pointer past end. The shortest value
    // is two octets, the count and one content octet.
    if (!data || end - data < 2)
        return 0;
    const int n = (unsigned char)data[0];
    if (n < 1 || n > 4 || end - data - 1 < n)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data + 1);
    // Starting from all ones extends the sign: 01 FE gives -2, while 02 00 80 gives 128.
    uint32_t v = (p[0] & 0x80) ? 0xFFFFFFFFu : 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    if (value)
        *value = int32_t(v);
    return n + 1;
}

int ASN1_DecodeUInt64(const char* data, const char* end, uint64_t* value)
{
    if (!data || end - data < 2)
        return 0;
    const int n = (unsigned char)data[0];
    if (n < 1 || n > 8 || end - data - 1 < n)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data + 1);
    // Shorter values with the top bit set are taken as unsigned: 01 C8 is 200 here but -56 in
    // ASN1_DecodeInteger.
    if (n == 8 && (p[0] & 0x80))
        return 0;
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    if (value)
        *value = v;
    return n + 1;
}

int ASN1_ReadLength(const char* data, int* length, int limit)
{
    if (!data || limit < 1)
        return -1;
    const unsigned char first = (unsigned char)data[0];
    if (first < 0x80) {
        if (length)
            *length = first;
        return 1;
    }
    // The low seven bits count the octets that follow; 0x80 alone (indefinite) reads as 0.
    const int n = first & 0x7F;
    if (n > 4 || n + 1 > limit)
        return -1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data + 1);
    // Keeps the result in a positive int; 84 80 00 00 00 would be 2^31.
    if (n == 4 && (p[0] & 0x80))
        return -1;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    if (length)
        *length = int(v);
    return n + 1;
}

int ASN1_OpenValue(const char* data, const char* limit, const char** content, const char** end)
{
    if (!data || !limit || data >= limit)
        return 0;
    int length = 0;
    const int lengthOctets = ASN1_ReadLength(data, &length, int(limit - data));
    // The length is compared with the room left before it is added to a pointer. Empty content
    // passes, with content equal to end.
    if (lengthOctets < 0 || length > limit - data - lengthOctets)
        return 0;
    if (content)
        *content = data + lengthOctets;
    if (end)
        *end = data + lengthOctets + length;
    return lengthOctets;
}

int ASN1_ReadIdentifier(const char* data, const char* end, unsigned char* classBits, int* number)
{
    if (!data || end - data < 1)
        return 0;
    const unsigned char first = (unsigned char)data[0];
    int num = first & 0x1F;
    int used = 1;
    if (num == 0x1F) {
        num = 0;
        for (;;) {
            // Fails on a fourth number octet, so the number stays below 2^21, and also when the
            // input stops while 0x80 still announces more.
            if (used > 3 || end - data <= used)
                return 0;
            const unsigned char b = (unsigned char)data[used++];
            num = (num << 7) | (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
    }
    if (classBits)
        *classBits = (unsigned char)(first & 0xE0);
    if (number)
        *number = num;
    return used;
}

// Checks nothing itself: the caller must have at least one octet at data.
int ASN1_TagSize(const char* data)
{
    return (unsigned char)data[0] == 0xBF ? 2 : 1;
}

int ASN1_TagNumber(const char* data)
{
    const unsigned char first = (unsigned char)data[0];
    // The caller must hold both octets after 0xBF. BF 28 gives 40.
    return first == 0xBF ? (unsigned char)data[1] : (first & 0x1F);
}

int ASN1_MessageLength(const char* data, int length)
{
    if (!data || length <= 1)
        return ASN1_LENGTH_WAIT;
    const int tagSize = ASN1_TagSize(data);
    if (length < tagSize + 1)
        return ASN1_LENGTH_WAIT;
    const unsigned char lead = (unsigned char)data[tagSize];
    // Refused at once, since waiting for more octets could not make such a length valid.
    if (lead > 0x84)
        return ASN1_LENGTH_REFUSED;
    int content = 0;
    const int lengthOctets = ASN1_ReadLength(data + tagSize, &content, length - tagSize);
    // 30 82 01 needs three length octets and has two, so it waits; 30 84 80 00 00 00 is complete
    // and is refused.
    if (lengthOctets < 0) {
        // With all its octets at hand a length can only fail by not fitting in 31 bits.
        return (lead & 0x7F) + 1 <= length - tagSize ? ASN1_LENGTH_REFUSED : ASN1_LENGTH_WAIT;
    }
    // Added in 64 bits, as content may be close to 2^31 and the header would overflow an int.
    const int64_t total = int64_t(tagSize) + lengthOctets + content;
    if (total > ASN1_MAX_MESSAGE_LENGTH)
        return ASN1_LENGTH_REFUSED;
    return int(total);
}
