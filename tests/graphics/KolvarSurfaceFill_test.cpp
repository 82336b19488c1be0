#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "SurfaceTestHelpers.h"

namespace {

const int kAllFormats[] = {1, 2, 3, 4, 5, 6, 7};

// The pixel a fill of colour writes, as bytes in memory.
std::vector<uint8_t> Filled(int format, uint32_t c)
{
    const uint8_t a = c >> 24, r = c >> 16, g = c >> 8, b = c;
    switch (format) {
    case 1: return {uint8_t((r >> 4) << 4)};
    case 2:
    case 3: return {0xFF, 0xFF};
    case 4: return Word16(uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)));
    case 5: return {r, g, b};
    case 6: return Word32(c);
    default: return {r, g, b, a};
    }
}

int CountPixels(CKolvarSurface& s, const std::vector<uint8_t>& bytes)
{
    int n = 0;
    for (int y = 0; y < s.GetHeight(); ++y)
        for (int x = 0; x < s.GetWidth(); ++x)
            n += Bytes(s, x, y) == bytes;
    return n;
}

} // namespace

TEST(SurfaceFill, WithoutPixelsIsNotReady)
{
    CKolvarSurface s;
    const CKolvarRect r = MakeRect(0, 0, 1, 1);
    EXPECT_EQ(s.FillRect(0, nullptr), KE_NOT_READY);
    EXPECT_EQ(s.FillRect(0xFF00FF00, &r), KE_NOT_READY);
    EXPECT_EQ(s.FillGradient(1, 2, 3, 4, nullptr), KE_NOT_READY);
    EXPECT_EQ(s.BlendRect(0xFF000000, nullptr), KE_NOT_READY);
    EXPECT_EQ(s.DarkenRect(nullptr, 0.5f), KE_NOT_READY);
    EXPECT_EQ(s.DrawLine(0, 0, 5, 5, 1, 1), KE_NOT_READY);
    EXPECT_EQ(s.FillRadialGradient(1, 2, 1.0f, nullptr), KE_NOT_READY);
}

TEST(SurfaceFill, FillRectTable)
{
    const uint32_t colour = 0x80C0A060;
    struct Case {
        CKolvarRect rect;
        int filled;  // pixels of the 10 × 8 surface that take the colour
    } cases[] = {
        {MakeRect(2, 1, 5, 4), 9},
        {MakeRect(-5, -5, 3, 2), 6},          // raised to the surface's corner
        {MakeRect(8, 6, 100, 100), 4},        // lowered to its far edges
        {MakeRect(-20, -20, -1, 5), 0},       // entirely left of the surface
        {MakeRect(11, 0, 20, 5), 0},          // left beyond the width
        {MakeRect(0, 9, 5, 20), 0},           // top beyond the height
        {MakeRect(0, -9, 5, -1), 0},          // above
        {MakeRect(50, 0, 10, 10), 0},         // inverted: empty, never a negative length
        {MakeRect(5, 6, 5, 2), 0},            // inverted both ways
        {MakeRect(10, 0, 12, 8), 0},          // starts at the right edge
        {MakeRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 80},
    };
    for (int format : kAllFormats) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << format << " rect " << c.rect.left << ","
                                            << c.rect.top << "," << c.rect.right << "," << c.rect.bottom);
            CKolvarSurface s;
            MakeSurface(s, format, 10, 8, 0x11);
            // The clip rectangle does not limit a fill.
            const CKolvarRect clip = MakeRect(4, 4, 6, 6);
            s.SetClipRect(&clip);
            if (format <= 5) {
                ASSERT_EQ(s.CreateAlphaPlane(), KE_OK);
                std::memset(s.GetAlphaPlane(), 0x22, 80);
            }
            s.SetLockMode(KE_LOCK_READ_ONLY);
            EXPECT_EQ(s.FillRect(colour, &c.rect), KE_OK);
            EXPECT_EQ(s.GetLockMode(), 0);
            EXPECT_EQ(CountPixels(s, Filled(format, colour)), c.filled);
            if (format <= 5) {
                int alphas = 0;
                for (int i = 0; i < 80; ++i)
                    alphas += s.GetAlphaPlane()[i] == 0x80;
                EXPECT_EQ(alphas, c.filled);
            }
        }
    }
}

TEST(SurfaceFill, FillRectWholeSurfacePerFormat)
{
    for (int format : kAllFormats) {
        SCOPED_TRACE(format);
        CKolvarSurface s;
        MakeSurface(s, format, 7, 3, 0x11);
        EXPECT_EQ(s.FillRect(0xFF336699, nullptr), KE_OK);
        EXPECT_EQ(CountPixels(s, Filled(format, 0xFF336699)), 21);
    }
    // Format 5 writes the colour's bytes R, G, B.
    CKolvarSurface s;
    MakeSurface(s, 5, 2, 2);
    s.FillRect(0x00123456, nullptr);
    EXPECT_EQ(Bytes(s, 1, 1), (std::vector<uint8_t>{0x12, 0x34, 0x56}));
}

TEST(SurfaceFill, FillRectAlphaPlaneTakesTheColoursAlpha)
{
    CKolvarSurface s;
    MakeSurface(s, KE_PIXELFORMAT_RGB565, 9, 5);
    ASSERT_EQ(s.CreateAlphaPlane(), KE_OK);
    EXPECT_EQ(s.FillRect(0x80FF0000, nullptr), KE_OK);
    for (int i = 0; i < 45; ++i)
        ASSERT_EQ(s.GetAlphaPlane()[i], 0x80);
    EXPECT_EQ(Bytes(s, 8, 4), Word16(0xF800));
}

TEST(SurfaceFill, FillRectZeroClearsBufferAndPlane)
{
    CKolvarSurface s;
    MakeSurface(s, KE_PIXELFORMAT_RGB888, 5, 4, 0x7E);
    ASSERT_EQ(s.CreateAlphaPlane(), KE_OK);
    std::memset(s.GetAlphaPlane(), 0x7E, 20);
    EXPECT_EQ(s.FillRect(0, nullptr), KE_OK);
    EXPECT_EQ(Buffer(s), std::vector<uint8_t>(60, 0));
    EXPECT_EQ(std::vector<uint8_t>(s.GetAlphaPlane(), s.GetAlphaPlane() + 20), std::vector<uint8_t>(20, 0));
}

TEST(SurfaceFill, FillRectZeroOnABorrowedBufferWithPaddedRows)
{
    // The rows are 5 pixels in a pitch of 24 bytes; the buffer ends with the last row's pixels.
    const int pitch = 24, height = 3, rowBytes = 5 * 4;
    std::vector<uint8_t> pixels(pitch * (height - 1) + rowBytes, 0x55);
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(5, height, KE_PIXELFORMAT_ARGB8888);
    desc.pitch = pitch;
    ASSERT_EQ(s.AttachPixels(&TestPalette(), &desc, pixels.data()), KE_OK);
    EXPECT_EQ(s.FillRect(0, nullptr), KE_OK);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < pitch && y * pitch + i < int(pixels.size()); ++i)
            EXPECT_EQ(pixels[y * pitch + i], i < rowBytes ? 0 : 0x55) << y << " " << i;
    s.Release();
}

TEST(SurfaceFill, GradientOfWhiteEndsAt254AndKeepsAlpha)
{
    for (int format : {6, 7}) {
        CKolvarSurface s;
        MakeSurface(s, format, 6, 4, 0x12);
        EXPECT_EQ(s.FillGradient(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, nullptr), KE_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(Bytes(s, x, y), (std::vector<uint8_t>{254, 254, 254, 0x12}));
    }
}

TEST(SurfaceFill, GradientChannelOrderPerFormat)
{
    // Pure red everywhere: red lands in the red byte of each layout, drawn as 254.
    struct Case {
        int format;
        std::vector<uint8_t> pixel;
    } cases[] = {
        {6, {0, 0, 254, 0x33}},
        {7, {254, 0, 0, 0x33}},
        {4, Word16(31 << 11)},
        {1, {0xF0}},   // lookup of (254 >> 4, 0, 0): the red nibble 15 × 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CKolvarSurface s;
        MakeSurface(s, c.format, 3, 3, 0x33);
        const uint32_t red = 0xFFFF0000;
        EXPECT_EQ(s.FillGradient(red, red, red, red, nullptr), KE_OK);
        EXPECT_EQ(Bytes(s, 2, 2), c.pixel);
    }
}

TEST(SurfaceFill, GradientInterpolatesFromTheCorners)
{
    CKolvarSurface s;
    MakeSurface(s, KE_PIXELFORMAT_ARGB8888, 4, 4);
    // Blue runs left to right, green top to bottom.
    EXPECT_EQ(s.FillGradient(0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, nullptr), KE_OK);
    // Row 0: blue steps by 255 × 65535 ÷ 4 per pixel; pixel 2 is 127.
    EXPECT_EQ(Bytes(s, 0, 0)[0], 0);
    EXPECT_EQ(Bytes(s, 2, 0)[0], 127);
    EXPECT_EQ(Bytes(s, 3, 0)[0], 191);
    // The left edge's green steps by 255 × 65535 ÷ 4 per row.
    EXPECT_EQ(Bytes(s, 0, 2)[1], 127);
    EXPECT_EQ(Bytes(s, 0, 3)[1], 191);
    // A colour is never reached exactly: the edges end one step short of their bottom corner.
    EXPECT_LT(Bytes(s, 3, 3)[0], 255);
}

TEST(SurfaceFill, GradientAreaAndClip)
{
    const uint32_t w = 0xFFFFFFFF;
    struct Case {
        CKolvarRect rect;
        int drawn;
    } cases[] = {
        {MakeRect(1, 1, 4, 3), 6},
        {MakeRect(-3, 0, 4, 2), 8},          // starts at column 0 with 4 pixels
        {MakeRect(5, 0, 20, 2), 6},          // cut at the clip's right edge (8)
        {MakeRect(0, -4, 2, 2), 4},          // rows above 0 are skipped
        {MakeRect(0, 5, 2, 20), 6},          // stops at the clip's bottom (8)
        {MakeRect(9, 0, 12, 3), 0},          // left beyond the clip's right edge
        {MakeRect(3, 3, 3, 8), 0},           // no width
        {MakeRect(3, 8, 6, 3), 0},           // inverted
        {MakeRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right
                                        << "," << c.rect.bottom);
        CKolvarSurface s;
        MakeSurface(s, KE_PIXELFORMAT_RGBA8888, 10, 10);
        const CKolvarRect clip = MakeRect(2, 2, 8, 8);
        s.SetClipRect(&clip);
        EXPECT_EQ(s.FillGradient(w, w, w, w, &c.rect), KE_OK);
        EXPECT_EQ(CountPixels(s, {254, 254, 254, 0}), c.drawn);
    }
}

TEST(SurfaceFill, GradientLeftOfTheSurfaceStartsWithTheLeftEdgeColour)
{
    CKolvarSurface s;
    MakeSurface(s, KE_PIXELFORMAT_ARGB8888, 8, 1);
    const CKolvarRect r = MakeRect(-4, 0, 4, 1);
    EXPECT_EQ(s.FillGradient(0x000000, 0x0000FF, 0x0000FF, 0x000000, &r), KE_OK);
    EXPECT_EQ(Bytes(s, 0, 0)[0], 0);
    EXPECT_GT(Bytes(s, 3, 0)[0], 0);
    EXPECT_EQ(Bytes(s, 4, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(SurfaceFill, UnsupportedFormats)
{
    for (int format : {2, 3, 5}) {
        SCOPED_TRACE(format);
        CKolvarSurface s;
        MakeSurface(s, format, 4, 4, 0x44);
        const std::vector<uint8_t> before = Buffer(s);
        EXPECT_EQ(s.FillGradient(1, 2, 3, 4, nullptr), KE_UNSUPPORTED);
        EXPECT_EQ(s.BlendRect(0xFF0000FF, nullptr), KE_UNSUPPORTED);
        EXPECT_EQ(s.DarkenRect(nullptr, 0.5f), KE_UNSUPPORTED);
        // Lines on these formats draw nothing and succeed.
        EXPECT_EQ(s.DrawLine(0, 0, 3, 3, 0xFFFFFFFF, 0xFFFFFFFF), KE_OK);
        EXPECT_EQ(Buffer(s), before);
    }
}

TEST(SurfaceFill, BlendTable)
{
    struct Case {
        int format;
        uint32_t colour;
        std::vector<uint8_t> before, after;
    } cases[] = {
        // Opaque red over opaque blue: red 254, blue 255 + (255 × −255 >> 8) = 0, alpha 0.
        {6, 0xFFFF0000, Word32(0xFF0000FF), Word32(0x00FE0000)},
        {7, 0xFFFF0000, {0, 0, 255, 255}, {254, 0, 0, 0}},
        // a = 128, 64 over 200: 200 + (128 × −136 >> 8) = 132; 0 over 200 → 100.
        {6, 0x80404000, Word32(0xFFC8C8C8), Word32(0x00848464)},
        {7, 0x80404000, {200, 200, 200, 9}, {132, 132, 100, 0}},
        // 5-6-5 fields widened: white (248, 252, 248) toward black by 255.
        {4, 0xFF000000, Word16(0xFFFF), Word16((0 << 11) | (0 << 5) | 0)},
        {4, 0x80000000, Word16(0xFFFF), Word16(uint16_t((124 >> 3) << 11 | (126 >> 2) << 5 | (124 >> 3)))},
        // Palette: grey 0xA0 halfway toward white is 0xCF, looked up as 0xC0.
        {1, 0x80FFFFFF, {0xA0}, {0xC0}},
        // Alpha 0 changes nothing.
        {6, 0x00FF0000, Word32(0xFF0000FF), Word32(0xFF0000FF)},
        {1, 0x00FFFFFF, {0x13}, {0x13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " colour " << std::hex << c.colour);
        CKolvarSurface s;
        MakeSurface(s, c.format, 3, 2);
        PutBytes(s, 1, 1, c.before);
        const CKolvarRect r = MakeRect(1, 1, 2, 2);
        EXPECT_EQ(s.BlendRect(c.colour, &r), KE_OK);
        EXPECT_EQ(Bytes(s, 1, 1), c.after);
        EXPECT_EQ(Bytes(s, 0, 0), std::vector<uint8_t>(s.GetBytesPerPixel(), 0));
    }
}

TEST(SurfaceFill, BlendAndDarkenKeepToTheClip)
{
    for (int op = 0; op < 2; ++op) {
        CKolvarSurface s;
        MakeSurface(s, KE_PIXELFORMAT_ARGB8888, 6, 6, 0xFF);
        const CKolvarRect clip = MakeRect(1, 1, 4, 4);
        s.SetClipRect(&clip);
        const CKolvarRect area = MakeRect(-10, 2, 100, 100);
        const CKolvarRect inverted = MakeRect(50, 0, 10, 10);
        if (op == 0) {
            EXPECT_EQ(s.BlendRect(0xFF000000, &area), KE_OK);
            EXPECT_EQ(s.BlendRect(0xFF000000, &inverted), KE_OK);
        } else {
            EXPECT_EQ(s.DarkenRect(&area, 0.0f), KE_OK);
            EXPECT_EQ(s.DarkenRect(&inverted, 0.0f), KE_OK);
        }
        int changed = 0;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
                const bool dark = (Bytes(s, x, y)[0] == 0);
                EXPECT_EQ(dark, inside) << op << " " << x << "," << y;
                changed += dark;
            }
        EXPECT_EQ(changed, 6);
    }
}

TEST(SurfaceFill, DarkenTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int format;
        float factor;
        std::vector<uint8_t> before, after;
    } cases[] = {
        // 1.0 stays 255, so white becomes 255 × 255 >> 8 = 254, the alpha byte kept.
        {6, 1.0f, Word32(0xFFFFFFFF), Word32(0xFFFEFEFE)},
        {7, 1.0f, {255, 255, 255, 255}, {254, 254, 254, 255}},
        // 0.5 → 127 → 127 × 255 >> 8 = 126; 200 × 126 >> 8 = 98.
        {6, 0.5f, Word32(0x80C8C8C8), Word32(0x80626262)},
        // 5-6-5 fields directly: 31 × 254... with f 255: 30, 62, 30.
        {4, 1.0f, Word16(0xFFFF), Word16(uint16_t(30 << 11 | 62 << 5 | 30))},
        // Palette grey 0xFF with f 126: (255 × 126) >> 12 = 7 → grey 0x70.
        {1, 0.5f, {0xFF}, {0x70}},
        // Factors outside 0..1 are held to it: nothing carries into the next channel.
        {6, 2.0f, Word32(0xFFFFFFFF), Word32(0xFFFEFEFE)},
        {6, 1e30f, Word32(0xFFFFFFFF), Word32(0xFFFEFEFE)},
        {6, -1.0f, Word32(0xFFFFFFFF), Word32(0xFF000000)},
        {6, nan, Word32(0xFFFFFFFF), Word32(0xFF000000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " factor " << c.factor);
        CKolvarSurface s;
        MakeSurface(s, c.format, 2, 2);
        PutBytes(s, 0, 1, c.before);
        EXPECT_EQ(s.DarkenRect(nullptr, c.factor), KE_OK);
        EXPECT_EQ(Bytes(s, 0, 1), c.after);
    }
}

namespace {

// Rows of a line drawn on a cleared surface, as strings of '#' and '.'.
std::vector<std::string> Picture(CKolvarSurface& s)
{
    std::vector<std::string> rows;
    const std::vector<uint8_t> blank(s.GetBytesPerPixel(), 0);
    for (int y = 0; y < s.GetHeight(); ++y) {
        std::string row;
        for (int x = 0; x < s.GetWidth(); ++x)
            row += Bytes(s, x, y) == blank ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(SurfaceFill, LineRuns)
{
    struct Case {
        int x0, y0, x1, y1;
        std::vector<std::string> picture;
    } cases[] = {
        {0, 0, 10, 0, {"##########..", "............", "............", "............"}},
        {0, 0, 0, 3, {"#...........", "#...........", "#...........", "#..........."}},
        // Four rows stepping 0.75 columns each: the runs are [0, 1), [0, 1), [1, 2), [2, 3).
        {0, 0, 3, 3, {"#...........", "#...........", ".#..........", "..#........."}},
        {3, 3, 0, 0, {"#...........", "#...........", ".#..........", "..#........."}},
        {0, 0, 8, 1, {"####........", "....####....", "............", "............"}},
        {11, 1, 20, 1, {"............", "...........#", "............", "............"}},
        // 16.16 positions of coordinates beyond ±32767 do not overflow: the line crosses the
        // surface between rows 1 and 2.
        {-40000, 0, 40000, 3, {"............", "............", "############", "............"}},
        {-100000, 2, 100000, 2, {"............", "............", "############", "............"}},
        // Outside the surface entirely.
        {-5, -5, -1, -1, {"............", "............", "............", "............"}},
        {0, 5, 10, 9, {"............", "............", "............", "............"}},
    };
    for (int format : {1, 4, 6, 7}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << format << " (" << c.x0 << "," << c.y0
                                            << ")-(" << c.x1 << "," << c.y1 << ")");
            CKolvarSurface s;
            MakeSurface(s, format, 12, 4);
            EXPECT_EQ(s.DrawLine(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFF, 0xFFFFFFFF), KE_OK);
            EXPECT_EQ(Picture(s), c.picture);
        }
    }
}

TEST(SurfaceFill, LineKeepsToTheClip)
{
    CKolvarSurface s;
    MakeSurface(s, KE_PIXELFORMAT_ARGB8888, 6, 4);
    const CKolvarRect clip = MakeRect(1, 1, 4, 3);
    s.SetClipRect(&clip);
    EXPECT_EQ(s.DrawLine(0, 0, 0, 3, 0xFFFFFFFF, 0xFFFFFFFF), KE_OK);
    EXPECT_EQ(s.DrawLine(-3, 2, 30, 2, 0xFFFFFFFF, 0xFFFFFFFF), KE_OK);
    EXPECT_EQ(Picture(s), (std::vector<std::string>{"......", "......", ".###..", "......"}));
}

TEST(SurfaceFill, LineColours)
{
    // Equal colours are converted once: format 6 keeps the alpha.
    CKolvarSurface s;
    MakeSurface(s, KE_PIXELFORMAT_ARGB8888, 1, 6);
    EXPECT_EQ(s.DrawLine(0, 0, 0, 5, 0x80102030, 0x80102030), KE_OK);
    EXPECT_EQ(Bytes(s, 0, 3), Word32(0x80102030));

    // A gradient line: n = 6 rows, blue steps by (255 << 16) ÷ 6, so the last row starts at
    // 5 × 2785280 >> 16 = 212 and never reaches 255; gradient pixels have alpha 0.
    EXPECT_EQ(s.DrawLine(0, 0, 0, 5, 0xFF000000, 0xFF0000FF), KE_OK);
    EXPECT_EQ(Bytes(s, 0, 0), Word32(0x00000000));
    EXPECT_EQ(Bytes(s, 0, 1), Word32(0x0000002A));
    EXPECT_EQ(Bytes(s, 0, 5), Word32(0x000000D4));

    CKolvarSurface t;
    MakeSurface(t, KE_PIXELFORMAT_RGBA8888, 1, 2, 0x77);
    EXPECT_EQ(t.DrawLine(0, 0, 0, 1, 0xFFFF0000, 0xFF000000), KE_OK);
    EXPECT_EQ(Bytes(t, 0, 0), (std::vector<uint8_t>{255, 0, 0, 0}));
    EXPECT_EQ(Bytes(t, 0, 1), (std::vector<uint8_t>{127, 0, 0, 0}));

    // Within a run the colour steps by the row step ÷ run length: red 0 → 255 over one row of 4.
    CKolvarSurface u;
    MakeSurface(u, KE_PIXELFORMAT_RGB565, 4, 1);
    EXPECT_EQ(u.DrawLine(0, 0, 4, 0, 0xFF000000, 0xFFFF0000), KE_OK);
    EXPECT_EQ(Bytes(u, 0, 0), Word16(0));
    EXPECT_EQ(Bytes(u, 3, 0), Word16(uint16_t((191 >> 3) << 11)));
}

TEST(SurfaceFill, RadialGradient)
{
    CKolvarSurface s;
    MakeSurface(s, KE_PIXELFORMAT_ARGB8888, 10, 10);
    EXPECT_EQ(s.FillRadialGradient(0xFF000000, 0xFFFFFFFF, 1.0f, nullptr), KE_OK);
    // Centre (5, 5): weight 255, so 0 + (255 × 255 >> 8) = 254, stored with alpha 0.
    EXPECT_EQ(Bytes(s, 5, 5), Word32(0x00FEFEFE));
    // The corners lie outside the radius of 5 and keep the outer colour.
    EXPECT_EQ(Bytes(s, 0, 0), Word32(0xFF000000));
    EXPECT_EQ(Bytes(s, 9, 9), Word32(0xFF000000));
    // (5, 2): distance 3, weight (1 − 3 ÷ 5) × 255 in floats is just below 102, so 101, and
    // 101 × 255 >> 8 = 100.
    EXPECT_EQ(Bytes(s, 5, 2), Word32(0x00646464));

    // Red and blue of the inner colour are exchanged for format 7.
    CKolvarSurface t;
    MakeSurface(t, KE_PIXELFORMAT_RGBA8888, 4, 4);
    EXPECT_EQ(t.FillRadialGradient(0xFF000000, 0xFFFF0000, 1.0f, nullptr), KE_OK);
    EXPECT_EQ(Bytes(t, 2, 2), (std::vector<uint8_t>{254, 0, 0, 0}));
}

TEST(SurfaceFill, RadialGradientFormats)
{
    struct Case {
        int format;
        std::vector<uint8_t> centre;
    } cases[] = {
        {1, {0xF0}},
        // Formats 2 and 3 fill with all ones; the fields are read back as white and stay so, the
        // unused top bits cleared.
        {2, Word16(0x0FFF)},
        {3, Word16(0x7FFF)},
        {4, Word16(0xFFFF)},
        {5, {0x40, 0x40, 0x40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CKolvarSurface s;
        MakeSurface(s, c.format, 6, 6);
        EXPECT_EQ(s.FillRadialGradient(0xFF404040, 0xFFFFFFFF, 1.0f, nullptr), KE_OK);
        EXPECT_EQ(Bytes(s, 3, 3), c.centre);
    }
}

TEST(SurfaceFill, RadialGradientKeepsToTheSurface)
{
    CKolvarSurface s;
    MakeSurface(s, KE_PIXELFORMAT_ARGB8888, 8, 8);
    // Centred on (0, 0) of the surface: only the quarter on the surface is drawn.
    const CKolvarRect r = MakeRect(-8, -8, 8, 8);
    EXPECT_EQ(s.FillRadialGradient(0xFF000000, 0xFFFFFFFF, 1.0f, &r), KE_OK);
    EXPECT_EQ(Bytes(s, 0, 0), Word32(0x00FEFEFE));
    EXPECT_EQ(Bytes(s, 7, 7), Word32(0xFF000000));
    const CKolvarRect far = MakeRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(s.FillRadialGradient(0xFF000000, 0xFFFFFFFF, 0.0f, &far), KE_OK);
    const CKolvarRect inverted = MakeRect(50, 0, 10, 10);
    EXPECT_EQ(s.FillRadialGradient(0xFF000000, 0xFFFFFFFF, 1.0f, &inverted), KE_OK);
    // A negative factor cannot give weights beyond 255.
    EXPECT_EQ(s.FillRadialGradient(0xFF000000, 0xFFFFFFFF, -1.0f, nullptr), KE_OK);
    EXPECT_EQ(Bytes(s, 4, 4), Word32(0x00FEFEFE));
}

TEST(SurfaceFill, RadialGradientUnitConvertsTheRect)
{
    CKolvarSurface s;
    MakeSurface(s, KE_PIXELFORMAT_ARGB8888, 10, 10);
    CKolvarRectF r;
    r.left = 0.5f;
    r.top = 0.5f;
    r.right = 1.0f;
    r.bottom = 1.0f;
    EXPECT_EQ(s.FillRadialGradientUnit(0xFF000000, 0xFFFFFFFF, 1.0f, &r), KE_OK);
    EXPECT_EQ(Bytes(s, 4, 4), Word32(0));
    EXPECT_EQ(Bytes(s, 5, 5), Word32(0xFF000000));
    EXPECT_EQ(Bytes(s, 7, 7), Word32(0x00FEFEFE));
}
