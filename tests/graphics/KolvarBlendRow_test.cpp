// The fast alpha row against the per-pixel routine it replaces: every alpha with every pair of
// source and destination channel values, keyed rows, and rows at every byte offset and length
// around the eight- and four-pixel steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "KolvarBlendRow.h"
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
