/*
 * Checks how CKolvarColor converts between float channels and packed integer words, and its
 * channel arithmetic. The 32-bit words hold alpha in the top byte, then red, green and blue.
 * Packing clamps each channel to 0..1 and then truncates, while the arithmetic leaves its results
 * unclamped, so they may be out of range until they are packed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KolvarColor.h"

TEST(KolvarColor, FromWord)
{
    CKolvarColor c(0x80FF0000u);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
    EXPECT_EQ(c.ToARGB(), 0x80FF0000u);
}

TEST(KolvarColor, EveryByteSurvivesTheRoundTrip)
{
    for (uint32_t v = 0; v < 256; ++v) {
        // The multipliers 7 and 13 are odd, so modulo 256 each channel takes each byte value
        // exactly once over the loop.
        uint32_t word = (v << 24) | ((255 - v) << 16) | (((v * 7) & 0xFF) << 8) | ((v * 13 + 5) & 0xFF);
        ASSERT_EQ(CKolvarColor(word).ToARGB(), word) << v;
        ASSERT_EQ(CKolvarColor(v * 0x01010101u).ToARGB(), v * 0x01010101u) << v;
    }
}

TEST(KolvarColor, PackingTruncates)
{
    // 0.999 * 255 = 254.7, which truncates to 0xFE.
    EXPECT_EQ(CKolvarColor(0.999f, 0, 0, 1).ToARGB(), 0xFFFE0000u);
    CKolvarColor white(1, 1, 1, 1);
    EXPECT_EQ(white.ToRGB565(), 0xFFFF);
    EXPECT_EQ(white.ToRGB555(), 0x7FFF);
    EXPECT_EQ(white.ToRGB444(), 0x0FFF);
    CKolvarColor c(CKolvarColor(0xFF123456u));
    EXPECT_EQ(c.ToRGB565(), ((0x12 >> 3) << 11) | ((0x34 >> 2) << 5) | (0x56 >> 3));
    EXPECT_EQ(c.ToRGB555(), ((0x12 >> 3) << 10) | ((0x34 >> 3) << 5) | (0x56 >> 3));
    // Each channel keeps its top four bits: 0x12, 0x34 and 0x56 give 0x135.
    EXPECT_EQ(c.ToRGB444(), (0x1 << 8) | 0x30 | 0x5);
}

TEST(KolvarColor, OutOfRangeChannelsClampWithoutSpilling)
{
    // Unclamped, 1.5 * 255 = 382 needs nine bits and would run into the channel above. NaN packs
    // as 0.
    struct {
        float r, g, b, a;
        uint32_t argb;
        uint16_t rgb565;
    } cases[] = {
        {1.5f, 0, 0, 1, 0xFFFF0000u, 0xF800},
        {-0.5f, 1, 0, 1, 0xFF00FF00u, 0x07E0},
        {0, 0, 2.0f, -1.0f, 0x000000FFu, 0x001F},
        {NAN, 0.5f, INFINITY, -INFINITY, 0x00007FFFu, (uint16_t)((0x7F >> 2) << 5 | 0x1F)},
    };
    for (const auto& c : cases) {
        CKolvarColor col(c.r, c.g, c.b, c.a);
        EXPECT_EQ(col.ToARGB(), c.argb);
        EXPECT_EQ(col.ToRGB565(), c.rgb565);
    }
}

TEST(KolvarColor, Arithmetic)
{
    CKolvarColor x(0.25f, 0.5f, 1, 0.3f), y(0.5f, 0.25f, 0.5f, 0.5f);
    // Inversion leaves alpha as it is.
    CKolvarColor inv = CKolvarColor::Invert(x);
    EXPECT_FLOAT_EQ(inv.r, 0.75f);
    EXPECT_FLOAT_EQ(inv.g, 0.5f);
    EXPECT_FLOAT_EQ(inv.b, 0.0f);
    EXPECT_FLOAT_EQ(inv.a, 0.3f);
    CKolvarColor s = CKolvarColor::Add(x, y), d = CKolvarColor::Subtract(x, y), m = CKolvarColor::Modulate(x, y);
    EXPECT_FLOAT_EQ(s.b, 1.5f);  // no clamping in the arithmetic
    EXPECT_FLOAT_EQ(d.r, -0.25f);
    EXPECT_FLOAT_EQ(m.a, 0.15f);
    CKolvarColor l = CKolvarColor::Lerp(x, y, 0.5f);
    EXPECT_FLOAT_EQ(l.r, 0.375f);
    EXPECT_FLOAT_EQ(l.a, 0.4f);
    // A null source pointer is accepted and gives a colour that packs to 0.
    CKolvarColor n(static_cast<const CKolvarColor*>(nullptr));
    EXPECT_EQ(n.ToARGB(), 0u);
    CKolvarColor copy(&x);
    EXPECT_EQ(copy.b, 1.0f);
}
