#include "KolvarMD5.h"

#include <cstring>
#include <vector>

#include "KolvarFile.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

namespace {

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

inline uint32_t Rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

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

// The four rounds of RFC 1321, written out so that every constant and shift is an immediate.
#define KE_MD5_STEP(f, a, b, c, d, x, t, s) \
    a += f(b, c, d) + (x) + (t);            \
    a = Rotate(a, s) + b
#define KE_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define KE_MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define KE_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define KE_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

void CMD5::Transform(const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; i++)
        x[i] = LoadLE(block + 4 * i);
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    const uint32_t* t = kSine;

    for (int i = 0; i < 16; i += 4) {
        KE_MD5_STEP(KE_MD5_F, a, b, c, d, x[i + 0], t[i + 0], 7);
        KE_MD5_STEP(KE_MD5_F, d, a, b, c, x[i + 1], t[i + 1], 12);
        KE_MD5_STEP(KE_MD5_F, c, d, a, b, x[i + 2], t[i + 2], 17);
        KE_MD5_STEP(KE_MD5_F, b, c, d, a, x[i + 3], t[i + 3], 22);
    }
    for (int i = 0; i < 16; i += 4) {
        KE_MD5_STEP(KE_MD5_G, a, b, c, d, x[(5 * i + 1) & 15], t[16 + i], 5);
        KE_MD5_STEP(KE_MD5_G, d, a, b, c, x[(5 * i + 6) & 15], t[17 + i], 9);
        KE_MD5_STEP(KE_MD5_G, c, d, a, b, x[(5 * i + 11) & 15], t[18 + i], 14);
        KE_MD5_STEP(KE_MD5_G, b, c, d, a, x[(5 * i + 16) & 15], t[19 + i], 20);
    }
    for (int i = 0; i < 16; i += 4) {
        KE_MD5_STEP(KE_MD5_H, a, b, c, d, x[(3 * i + 5) & 15], t[32 + i], 4);
        KE_MD5_STEP(KE_MD5_H, d, a, b, c, x[(3 * i + 8) & 15], t[33 + i], 11);
        KE_MD5_STEP(KE_MD5_H, c, d, a, b, x[(3 * i + 11) & 15], t[34 + i], 16);
        KE_MD5_STEP(KE_MD5_H, b, c, d, a, x[(3 * i + 14) & 15], t[35 + i], 23);
    }
    for (int i = 0; i < 16; i += 4) {
        KE_MD5_STEP(KE_MD5_I, a, b, c, d, x[(7 * i) & 15], t[48 + i], 6);
        KE_MD5_STEP(KE_MD5_I, d, a, b, c, x[(7 * i + 7) & 15], t[49 + i], 10);
        KE_MD5_STEP(KE_MD5_I, c, d, a, b, x[(7 * i + 14) & 15], t[50 + i], 15);
        KE_MD5_STEP(KE_MD5_I, b, c, d, a, x[(7 * i + 21) & 15], t[51 + i], 21);
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CMD5::Update(const void* bytes, size_t n)
{
    if (!bytes || n == 0)
        return;
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    size_t used = (m_count[0] >> 3) & 63;
    const uint64_t bits = (uint64_t(m_count[1]) << 32 | m_count[0]) + uint64_t(n) * 8;
    m_count[0] = uint32_t(bits);
    m_count[1] = uint32_t(bits >> 32);

    size_t i = 0;
    if (used + n >= 64) {
        i = 64 - used;
        memcpy(m_buffer + used, input, i);
        Transform(m_buffer);
        // Whole blocks come straight from the input.
        for (; i + 64 <= n; i += 64)
            Transform(input + i);
        used = 0;
    }
    memcpy(m_buffer + used, input + i, n - i);
}

void CMD5::Final()
{
    uint8_t length[8];
    StoreLE(length, m_count[0]);
    StoreLE(length + 4, m_count[1]);
    const size_t used = (m_count[0] >> 3) & 63;
    const size_t pad = used < 56 ? 56 - used : 120 - used;
    static const uint8_t padding[64] = {0x80};
    Update(padding, pad);
    Update(length, 8);
    uint8_t digest[16];
    for (int i = 0; i < 4; i++)
        StoreLE(digest + 4 * i, m_state[i]);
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
    uint8_t block[256];
    int n;
    while ((n = file->Read(block, sizeof block)) > 0)
        Update(block, n);
    Final();
    return KE_OK;
}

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

void CKolvarString::MD5HexInPlace()
{
    const int length = GetLength();
    std::vector<char> bytes(length + 1);
    ToAscii(bytes.data());
    CMD5 md5;
    md5.HashBuffer(bytes.data(), length);
    CMD5::DigestToHex(md5.GetDigest(), *this);
}
