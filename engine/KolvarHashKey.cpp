/*
 * Hashes raw bytes into 32 bits and builds string keys on top of that. A string is hashed over its
 * 16-bit units as stored, and a key computes the value once at construction, so later comparisons
 * reuse it.
 */
#include "KolvarHashKey.h"

namespace {

const uint32_t kOffsetBasis = 2166136261u;
const uint32_t kPrime = 709607u;

inline uint32_t Load32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline uint32_t Load16(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

inline uint32_t RotateLeft5(uint32_t v)
{
    return v << 5 | v >> 27;
}

}  // namespace

uint32_t KE_Hash(const void* bytes, int length)
{
    uint32_t h = kOffsetBasis;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (!p || length < 0)
        length = 0;
    for (; length >= 8; length -= 8, p += 8)
        h = (h ^ (RotateLeft5(Load32(p)) ^ Load32(p + 4))) * kPrime;
    // Fewer than eight bytes remain, so the low three bits of length name the tail pieces: 7 is
    // read as 4 + 2 + 1.
    if (length & 4) {
        h = (h ^ Load32(p)) * kPrime;
        p += 4;
    }
    if (length & 2) {
        h = (h ^ Load16(p)) * kPrime;
        p += 2;
    }
    if (length & 1)
        h = (h ^ *p) * kPrime;
    // Folds the high half into the low: with no bytes, 0x811C9DC5 becomes 0x811C1CD9.
    return h ^ (h >> 16);
}

uint32_t CKolvarString::Hash() const
{
    // The units as bytes, low byte first: the storage order on this little-endian target.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "string hash reads units in storage order");
    return KE_Hash(GetBuffer(), 2 * GetLength());
}

CKolvarHashKey::CKolvarHashKey() : m_hash(KE_Hash(nullptr, 0)) {}

CKolvarHashKey::CKolvarHashKey(const CKolvarString& text) : m_text(text), m_hash(text.Hash()) {}
