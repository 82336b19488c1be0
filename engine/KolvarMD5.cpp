/*
 * Computes MD5 digests piece by piece and turns them into hex text. Init sets the state, Update
 * gathers input into 64-byte blocks that Transform mixes into that state, and Final pads the last
 * block and leaves the digest bytes in the state itself. The bit count also tells how full the
 * block buffer is, so the two have to change together. HashBuffer and HashFile run the whole
 * sequence, and the string's in-place hash builds on HashBuffer and DigestToHex.
 */
#include "KolvarMD5.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "KolvarFile.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

namespace {

const int kReadBytes = 128 * 1024;

// n must lie in 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit
// value. The steps below use 4 to 23.
inline uint32_t Rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Built from single bytes, so p needs no alignment and the host's byte order does not matter. Each
// byte is widened before its shift, because 0x80 or more shifted by 24 as an int would reach the
// sign bit.
inline uint32_t LoadLE(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace

void CMD5::Init()
{
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_count[0] = m_count[1] = 0;
}

// The four rounds of RFC 1321 written out, so that every word index, constant and shift is an
// immediate. Each step adds the terms that do not wait for the newest value (b) first: the step
// chain, not the adds, bounds the speed. G's two terms never overlap, so its | is a +.
#define KE_MD5_F(a, b, c, d, x, t, s)              \
    a = a + (x) + (t) + ((d) ^ ((b) & ((c) ^ (d)))); \
    a = Rotate(a, s) + (b)
// Takes the bits of b where d has ones and those of c where it has zeros. Like its neighbours it
// expands to two statements, so it cannot be the body of an unbraced if or loop.
#define KE_MD5_G(a, b, c, d, x, t, s)              \
    a = a + (x) + (t) + ((c) & ~(d)) + ((b) & (d)); \
    a = Rotate(a, s) + (b)
#define KE_MD5_H(a, b, c, d, x, t, s)              \
    a = a + (x) + (t) + ((b) ^ ((c) ^ (d)));       \
    a = Rotate(a, s) + (b)
#define KE_MD5_I(a, b, c, d, x, t, s)              \
    a = a + (x) + (t) + ((c) ^ ((b) | ~(d)));      \
    a = Rotate(a, s) + (b)

// The values stay in their variables while the macro arguments rotate from step to step, which
// saves moving four words each time. A count of 0 leaves the state as it was, and Update relies on
// that.
void CMD5::Transform(const uint8_t* blocks, size_t count)
{
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (; count > 0; --count, blocks += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; i++)
            x[i] = LoadLE(blocks + 4 * i);
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        // Round 1.
        KE_MD5_F(a, b, c, d, x[0], 0xd76aa478u, 7);
        KE_MD5_F(d, a, b, c, x[1], 0xe8c7b756u, 12);
        KE_MD5_F(c, d, a, b, x[2], 0x242070dbu, 17);
        KE_MD5_F(b, c, d, a, x[3], 0xc1bdceeeu, 22);
        KE_MD5_F(a, b, c, d, x[4], 0xf57c0fafu, 7);
        KE_MD5_F(d, a, b, c, x[5], 0x4787c62au, 12);
        KE_MD5_F(c, d, a, b, x[6], 0xa8304613u, 17);
        KE_MD5_F(b, c, d, a, x[7], 0xfd469501u, 22);
        KE_MD5_F(a, b, c, d, x[8], 0x698098d8u, 7);
        KE_MD5_F(d, a, b, c, x[9], 0x8b44f7afu, 12);
        KE_MD5_F(c, d, a, b, x[10], 0xffff5bb1u, 17);
        KE_MD5_F(b, c, d, a, x[11], 0x895cd7beu, 22);
        KE_MD5_F(a, b, c, d, x[12], 0x6b901122u, 7);
        KE_MD5_F(d, a, b, c, x[13], 0xfd987193u, 12);
        KE_MD5_F(c, d, a, b, x[14], 0xa679438eu, 17);
        KE_MD5_F(b, c, d, a, x[15], 0x49b40821u, 22);
        // Round 2.
        KE_MD5_G(a, b, c, d, x[1], 0xf61e2562u, 5);
        // In this round the word index advances by 5 modulo 16: 1, 6, 11, 0, 5 and so on.
        KE_MD5_G(d, a, b, c, x[6], 0xc040b340u, 9);
        KE_MD5_G(c, d, a, b, x[11], 0x265e5a51u, 14);
        KE_MD5_G(b, c, d, a, x[0], 0xe9b6c7aau, 20);
        KE_MD5_G(a, b, c, d, x[5], 0xd62f105du, 5);
        KE_MD5_G(d, a, b, c, x[10], 0x02441453u, 9);
        KE_MD5_G(c, d, a, b, x[15], 0xd8a1e681u, 14);
        KE_MD5_G(b, c, d, a, x[4], 0xe7d3fbc8u, 20);
        KE_MD5_G(a, b, c, d, x[9], 0x21e1cde6u, 5);
        KE_MD5_G(d, a, b, c, x[14], 0xc33707d6u, 9);
        KE_MD5_G(c, d, a, b, x[3], 0xf4d50d87u, 14);
        KE_MD5_G(b, c, d, a, x[8], 0x455a14edu, 20);
        KE_MD5_G(a, b, c, d, x[13], 0xa9e3e905u, 5);
        KE_MD5_G(d, a, b, c, x[2], 0xfcefa3f8u, 9);
        KE_MD5_G(c, d, a, b, x[7], 0x676f02d9u, 14);
        KE_MD5_G(b, c, d, a, x[12], 0x8d2a4c8au, 20);
        // Round 3.
        KE_MD5_H(a, b, c, d, x[5], 0xfffa3942u, 4);
        // Here the index advances by 3 modulo 16: 5, 8, 11, 14, 1.
        KE_MD5_H(d, a, b, c, x[8], 0x8771f681u, 11);
        KE_MD5_H(c, d, a, b, x[11], 0x6d9d6122u, 16);
        KE_MD5_H(b, c, d, a, x[14], 0xfde5380cu, 23);
        KE_MD5_H(a, b, c, d, x[1], 0xa4beea44u, 4);
        KE_MD5_H(d, a, b, c, x[4], 0x4bdecfa9u, 11);
        KE_MD5_H(c, d, a, b, x[7], 0xf6bb4b60u, 16);
        KE_MD5_H(b, c, d, a, x[10], 0xbebfbc70u, 23);
        KE_MD5_H(a, b, c, d, x[13], 0x289b7ec6u, 4);
        KE_MD5_H(d, a, b, c, x[0], 0xeaa127fau, 11);
        KE_MD5_H(c, d, a, b, x[3], 0xd4ef3085u, 16);
        KE_MD5_H(b, c, d, a, x[6], 0x04881d05u, 23);
        KE_MD5_H(a, b, c, d, x[9], 0xd9d4d039u, 4);
        KE_MD5_H(d, a, b, c, x[12], 0xe6db99e5u, 11);
        KE_MD5_H(c, d, a, b, x[15], 0x1fa27cf8u, 16);
        KE_MD5_H(b, c, d, a, x[2], 0xc4ac5665u, 23);
        // Round 4.
        KE_MD5_I(a, b, c, d, x[0], 0xf4292244u, 6);
        // Here it advances by 7 modulo 16: 0, 7, 14, 5, 12.
        KE_MD5_I(d, a, b, c, x[7], 0x432aff97u, 10);
        KE_MD5_I(c, d, a, b, x[14], 0xab9423a7u, 15);
        KE_MD5_I(b, c, d, a, x[5], 0xfc93a039u, 21);
        KE_MD5_I(a, b, c, d, x[12], 0x655b59c3u, 6);
        KE_MD5_I(d, a, b, c, x[3], 0x8f0ccc92u, 10);
        KE_MD5_I(c, d, a, b, x[10], 0xffeff47du, 15);
        KE_MD5_I(b, c, d, a, x[1], 0x85845dd1u, 21);
        KE_MD5_I(a, b, c, d, x[8], 0x6fa87e4fu, 6);
        KE_MD5_I(d, a, b, c, x[15], 0xfe2ce6e0u, 10);
        KE_MD5_I(c, d, a, b, x[6], 0xa3014314u, 15);
        KE_MD5_I(b, c, d, a, x[13], 0x4e0811a1u, 21);
        KE_MD5_I(a, b, c, d, x[4], 0xf7537e82u, 6);
        KE_MD5_I(d, a, b, c, x[11], 0xbd3af235u, 10);
        KE_MD5_I(c, d, a, b, x[2], 0x2ad7d2bbu, 15);
        KE_MD5_I(b, c, d, a, x[9], 0xeb86d391u, 21);
        // Adding the values the block started from chains the blocks together; without it the
        // steps could be run backwards from the result.
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    m_state[0] = a;
    m_state[1] = b;
    m_state[2] = c;
    m_state[3] = d;
}

void CMD5::Update(const void* bytes, size_t n)
{
    if (!bytes || n == 0)
        return;
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    // Bytes waiting in m_buffer, read before the count moves on. After 100 bytes the count is 800
    // bits, and 100 & 63 gives 36.
    size_t used = (m_count[0] >> 3) & 63;
    const uint64_t bits = (uint64_t(m_count[1]) << 32 | m_count[0]) + uint64_t(n) * 8;
    m_count[0] = uint32_t(bits);
    m_count[1] = uint32_t(bits >> 32);

    size_t i = 0;
    // With 36 bytes waiting and 200 arriving, 28 fill the buffer, two whole blocks (128 bytes) are
    // hashed in place, and the last 44 are kept for the next call.
    if (used + n >= 64) {
        i = 64 - used;
        memcpy(m_buffer + used, input, i);
        Transform(m_buffer, 1);
        // Whole blocks come straight from the input.
        const size_t whole = (n - i) / 64;
        Transform(input + i, whole);
        i += whole * 64;
        used = 0;
    }
    memcpy(m_buffer + used, input + i, n - i);
}

// Appends a one bit, zeros and the 64-bit message length. The state then holds digest bytes, so
// Init has to run before more data is hashed.
void CMD5::Final()
{
    // The length is saved first, because the Update that adds the padding also raises m_count.
    uint8_t length[8];
    StoreLE(length, m_count[0]);
    StoreLE(length + 4, m_count[1]);
    const size_t used = (m_count[0] >> 3) & 63;
    // Pads to 56 modulo 64, leaving 8 bytes for the length. 3 waiting bytes take 53 more; 60 leave
    // no room for the length, so 60 more run into a second block.
    const size_t pad = used < 56 ? 56 - used : 120 - used;
    static const uint8_t padding[64] = {0x80};
    Update(padding, pad);
    Update(length, 8);
    uint8_t digest[16];
    for (int i = 0; i < 4; i++)
        StoreLE(digest + 4 * i, m_state[i]);
    // GetDigest reads m_state as bytes, so the words are laid down low byte first whatever the
    // host's order.
    memcpy(m_state, digest, sizeof digest);
}

void CMD5::HashBuffer(const void* bytes, size_t n)
{
    Init();
    Update(bytes, n);
    Final();
}

int CMD5::HashFile(CKolvarFile* file)
{
    if (!file)
        return KE_BAD_ARGUMENT;
    Init();
    file->Seek(0, KE_SEEK_SET);
    // Large reads, whose whole 64-byte blocks Update hashes in place; without the memory, small ones.
    uint8_t small[256];
    uint8_t* buffer = static_cast<uint8_t*>(malloc(kReadBytes));
    const int size = buffer ? kReadBytes : static_cast<int>(sizeof small);
    uint8_t* into = buffer ? buffer : small;
    int n;
    while ((n = file->Read(into, size)) > 0)
        Update(into, static_cast<size_t>(n));
    free(buffer);
    Final();
    return KE_OK;
}

// The high half of each byte comes first, so 0x4f becomes "4f". digest must hold 16 bytes.
void CMD5::DigestToHex(const uint8_t* digest, CKolvarString& out)
{
    static const char kHex[] = "0123456789abcdef";
    char text[33];
    for (int i = 0; i < 16; i++) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 15];
    }
    text[32] = 0;
    out.AssignAscii(text);
}

// The text is copied out before DigestToHex overwrites this string. The extra byte in the vector
// is not hashed.
void CKolvarString::MD5HexInPlace()
{
    const int length = GetLength();
    std::vector<char> bytes(length + 1);
    ToAscii(bytes.data());
    CMD5 md5;
    md5.HashBuffer(bytes.data(), length);
    CMD5::DigestToHex(md5.GetDigest(), *this);
}
