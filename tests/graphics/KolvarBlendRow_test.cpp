// The fast alpha row against the per-pixel routine it replaces: every alpha with every pair of
// source and destination channel values, keyed rows, and rows at every byte offset and length
// around the eight- and four-pixel steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "KolvarBlendRow.h"
#include "KolvarGraphicsContext.h"
#include "KolvarPixelAccess.h"

namespace {

// The routine the blit used before the row routine, pixel by pixel, written out again here so the
// comparison does not rest on the library's own copy: s + (d × (255 − a) >> 8) held to 255 for each
// colour byte, the destination's alpha byte kept, alpha 0 and keyed pixels skipped.
void OldPixelLoop(uint8_t* dst, const uint8_t* src, int count, bool keyed, uint32_t key)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t sp = KE_Load32(src + 4 * i);
        const uint32_t a = sp >> 24;
        if (a == 0 || (keyed && (sp & 0xFFFFFF) == key))
            continue;
        const uint32_t dp = KE_Load32(dst + 4 * i);
        uint32_t out = dp & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t s = sp >> shift & 0xFF, d = dp >> shift & 0xFF;
            const uint32_t c = s + (d * (255 - a) >> 8);
            out |= (c > 255 ? 255 : c) << shift;
        }
        KE_Store32(dst + 4 * i, out);
    }
}

// The 16-bit routine as the blit had it, field by field.
void OldPixelLoop16(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count, int format, bool keyed,
                    uint32_t key)
{
    const int shifts[3] = {format == KE_PIXELFORMAT_RGB444 ? 8 : format == KE_PIXELFORMAT_RGB555 ? 10 : 11,
                           format == KE_PIXELFORMAT_RGB444 ? 4 : 5, 0};
    const int bits[3] = {format == KE_PIXELFORMAT_RGB444 ? 4 : 5,
                         format == KE_PIXELFORMAT_RGB444 ? 4 : format == KE_PIXELFORMAT_RGB555 ? 5 : 6,
                         format == KE_PIXELFORMAT_RGB444 ? 4 : 5};
    for (int i = 0; i < count; ++i) {
        const uint32_t sp = KE_Load16(src + 2 * i), a = alpha[i];
        if (a == 0 || (keyed && sp == key))
            continue;
        if (a == 255) {
            KE_Store16(dst + 2 * i, static_cast<uint16_t>(sp));
            continue;
        }
        const uint32_t dp = KE_Load16(dst + 2 * i);
        uint32_t out = 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t max = (1u << bits[k]) - 1;
            const uint32_t sc = (sp >> shifts[k] & max) << (8 - bits[k]);
            const uint32_t dc = (dp >> shifts[k] & max) << (8 - bits[k]);
            uint32_t c = sc + (dc * (255 - a) >> 8);
            c = c > 255 ? 255 : c;
            out |= (c >> (8 - bits[k])) << shifts[k];
        }
        KE_Store16(dst + 2 * i, static_cast<uint16_t>(out));
    }
}

uint32_t Pixel(uint32_t a, uint32_t c0, uint32_t c1, uint32_t c2)
{
    return a << 24 | c2 << 16 | c1 << 8 | c0;
}

} // namespace

TEST(BlendRow, EveryAlphaWithEveryChannelPair)
{
    // One row per (alpha, source value): 256 pixels whose destination bytes run through 0..255, the
    // three channels in different orders; the source may exceed its alpha (saturation).
    std::vector<uint8_t> src(256 * 4), fast(256 * 4), portable(256 * 4), old(256 * 4);
    int differ = 0;
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t s = 0; s < 256; ++s) {
            for (uint32_t d = 0; d < 256; ++d) {
                KE_Store32(&src[4 * d], Pixel(a, s, s ^ 0xAA, 255 - s));
                KE_Store32(&fast[4 * d], Pixel(d ^ 0x3C, d, 255 - d, d ^ 0x55));
            }
            portable = fast;
            old = fast;
            KE_AlphaRow32(fast.data(), src.data(), 256, false, 0);
            KE_AlphaRow32Portable(portable.data(), src.data(), 256, false, 0);
            OldPixelLoop(old.data(), src.data(), 256, false, 0);
            differ += fast != old;
            differ += portable != old;
        }
    EXPECT_EQ(differ, 0);
}

TEST(BlendRow, UnalignedStartsEndsRunsAndKeys)
{
    // Runs of transparent, opaque and partial pixels of every length, at every byte offset of both
    // rows, with and without a key some of the pixels carry.
    const int kMax = 41;
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int differ = 0, cases = 0;
    for (int pattern = 0; pattern < 6; ++pattern)
        for (int srcOffset = 0; srcOffset < 4; ++srcOffset)
            for (int dstOffset = 0; dstOffset < 4; ++dstOffset)
                for (int count = 0; count <= kMax; ++count)
                    for (const bool keyed : {false, true}) {
                        const uint32_t key = 0x123456;
                        std::vector<uint8_t> src(4 * kMax + 8), dst(4 * kMax + 8);
                        for (uint8_t& b : dst)
                            b = static_cast<uint8_t>(next());
                        for (int i = 0; i < kMax; ++i) {
                            uint32_t a = next() & 0xFF;
                            if (pattern == 1 || (pattern == 3 && i % 16 < 8))
                                a = 0;
                            if (pattern == 2 || (pattern == 3 && i % 16 >= 8) || (pattern == 4 && i % 3))
                                a = 255;
                            uint32_t colour = next() & 0xFFFFFF;
                            if (pattern == 5 || i % 5 == 0)
                                colour = key;
                            KE_Store32(&src[srcOffset + 4 * i], a << 24 | colour);
                        }
                        std::vector<uint8_t> fast = dst, old = dst;
                        KE_AlphaRow32(fast.data() + dstOffset, src.data() + srcOffset, count, keyed, key);
                        OldPixelLoop(old.data() + dstOffset, src.data() + srcOffset, count, keyed, key);
                        differ += fast != old;
                        ++cases;
                    }
    EXPECT_EQ(differ, 0) << "of " << cases;
}

TEST(BlendRow, SixteenBitEveryAlphaWithEveryFieldPair)
{
    // Per format, one row per (alpha, source field value): 64 pixels whose destination fields run
    // through every value, the unused bits set too; then odd lengths, offsets and keys.
    int differ = 0;
    for (const int format : {KE_PIXELFORMAT_RGB444, KE_PIXELFORMAT_RGB555, KE_PIXELFORMAT_RGB565}) {
        std::vector<uint8_t> src(64 * 2), alpha(64), fast(64 * 2), old(64 * 2);
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t sv = 0; sv < 64; ++sv) {
                for (uint32_t dv = 0; dv < 64; ++dv) {
                    const uint32_t spread = sv | sv << 5 | sv << 11 | (sv & 1) << 15;
                    const uint32_t dspread = dv | (63 - dv) << 5 | (dv ^ 21) << 10 | dv << 12;
                    KE_Store16(&src[2 * dv], static_cast<uint16_t>(spread ^ (dv & 7)));
                    KE_Store16(&fast[2 * dv], static_cast<uint16_t>(dspread));
                    alpha[dv] = static_cast<uint8_t>(dv % 9 == 0 ? 255 : a);
                }
                old = fast;
                KE_AlphaRow16(fast.data(), src.data(), alpha.data(), 64, format, false, 0);
                OldPixelLoop16(old.data(), src.data(), alpha.data(), 64, format, false, 0);
                differ += fast != old;
            }
        uint32_t seed = 99;
        for (int count = 0; count <= 37; ++count)
            for (int offset = 0; offset < 2; ++offset)
                for (const bool keyed : {false, true}) {
                    std::vector<uint8_t> s16(2 * 40 + 2), a8(40), d16(2 * 40 + 2);
                    for (size_t i = 0; i < s16.size(); ++i) {
                        seed = seed * 1103515245u + 12345u;
                        s16[i] = static_cast<uint8_t>(seed >> 16);
                        d16[i] = static_cast<uint8_t>(seed >> 24);
                    }
                    for (int i = 0; i < 40; ++i)
                        a8[i] = static_cast<uint8_t>(i % 4 == 0 ? 0 : i % 4 == 1 ? 255 : i * 23);
                    KE_Store16(&s16[offset + 6], 0x1234);
                    std::vector<uint8_t> d2 = d16;
                    KE_AlphaRow16(d16.data() + offset, s16.data() + offset, a8.data(), count, format, keyed, 0x1234);
                    OldPixelLoop16(d2.data() + offset, s16.data() + offset, a8.data(), count, format, keyed, 0x1234);
                    differ += d16 != d2;
                }
    }
    EXPECT_EQ(differ, 0);
}
