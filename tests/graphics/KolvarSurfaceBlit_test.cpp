/*
 * Draws small surfaces onto one another with DrawImage and compares the returned code, the
 * destination's bytes and its alpha plane with values worked out by hand. Numbered sources carry
 * their column and row in the pixel bytes, so a pixel read back tells where it came from, and a
 * zero byte tells that nothing was drawn there. The tables name formats by number: 1 has one byte
 * per pixel, 2 to 4 have two, 5 has three, 6 and 7 have four. A surface is made before its alpha
 * plane, key or pixels are set. The self-draw test compares with a draw from a copy instead of
 * fixed values.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "SurfaceTestHelpers.h"

namespace {

// A source whose pixel (x, y) holds distinct bytes: column in the first byte, row in the second.
void MakeNumbered(CKolvarSurface& s, int format, int w, int h, uint8_t alpha = 0xFF)
{
    MakeSurface(s, format, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = PixelPtr(s, x, y);
            // Numbering starts at 1 because 0 marks a pixel that was not drawn. The byte wraps at
            // column 255, which would then look undrawn; the widest source here has 100 columns.
            p[0] = static_cast<uint8_t>(x + 1);
            // One-byte formats carry the column alone, so tests on them cannot tell source rows
            // apart. In the 16-bit formats the two bytes are raw memory, not colour fields.
            if (s.GetBytesPerPixel() > 1)
                p[1] = static_cast<uint8_t>(y + 1);
            if (s.GetBytesPerPixel() > 2)
                p[2] = 0x5A;
            // Byte 3 is the alpha byte in both 32-bit layouts.
            if (s.GetBytesPerPixel() > 3)
                p[3] = alpha;
        }
}

// The source column a destination pixel came from (0 for one not drawn).
int SourceColumn(CKolvarSurface& s, int x, int y)
{
    // Works only on a destination that started out zeroed: a surface made with another fill byte
    // would report a column for pixels that were never drawn.
    return PixelPtr(s, x, y)[0] - 1;
}

} // namespace

// A null source, a side without pixels and a format mismatch each have their own code. The empty
// surface is tried both as source and as destination.
TEST(SurfaceBlit, RefusedSources)
{
    CKolvarSurface dest, empty, other;
    MakeSurface(dest, KE_PIXELFORMAT_RGBA8888, 4, 4);
    // Same size and same bytes per pixel as the destination, so only the format value tells them
    // apart. The 0x33 fill would show up in the zeroed destination if anything were written.
    MakeSurface(other, KE_PIXELFORMAT_ARGB8888, 4, 4, 0x33);
    EXPECT_EQ(dest.DrawImage(0, 0, nullptr, nullptr, 0), KE_BAD_ARGUMENT);
    EXPECT_EQ(dest.DrawImage(0, 0, &empty, nullptr, 0), KE_NOT_READY);
    EXPECT_EQ(empty.DrawImage(0, 0, &dest, nullptr, 0), KE_NOT_READY);
    // Nothing converts pixel formats: a source of another format is refused, whatever its size.
    const std::vector<uint8_t> before = Buffer(dest);
    // Equal sizes at the origin with no flags are the conditions of the block copy, so the format
    // has to be checked before that shortcut is taken.
    EXPECT_EQ(dest.DrawImage(0, 0, &other, nullptr, 0), KE_UNSUPPORTED);
    EXPECT_EQ(dest.DrawImage(1, 1, &other, nullptr, KE_BLT_ALPHA), KE_UNSUPPORTED);
    CKolvarSurface wide;
    MakeSurface(wide, KE_PIXELFORMAT_RGB888, 4, 4, 0x33);
    CKolvarSurface narrow;
    MakeSurface(narrow, KE_PIXELFORMAT_PAL8, 4, 4);
    EXPECT_EQ(narrow.DrawImage(0, 0, &wide, nullptr, KE_BLT_MIRROR_X), KE_UNSUPPORTED);
    // A refused draw leaves the destination untouched, not partly drawn.
    EXPECT_EQ(Buffer(dest), before);
}

TEST(SurfaceBlit, SameSizeAtOriginIsOneBlockCopy)
{
    for (int format = 1; format <= 7; ++format) {
        SCOPED_TRACE(format);
        CKolvarSurface dest, source;
        MakeSurface(dest, format, 5, 3);
        MakeNumbered(source, format, 5, 3);
        // The fast path copies the whole buffer, clip rectangle or not.
        const CKolvarRect clip = MakeRect(1, 1, 2, 2);
        // With right and bottom exclusive, this clip would let a single pixel through if it were
        // applied, so equal buffers below prove that it was not.
        dest.SetClipRect(&clip);
        // The pixel read comes before the draw, so the lock mode of 0 checked at the end holds
        // even for a source that was accessed first.
        source.GetPixel(0, 0);
        EXPECT_EQ(dest.DrawImage(0, 0, &source, nullptr, 0), KE_OK);
        EXPECT_EQ(Buffer(dest), Buffer(source));
        EXPECT_EQ(source.GetLockMode(), 0);
    }
}

TEST(SurfaceBlit, ClippedAndMirroredColumns)
{
    // A 100-pixel-wide source at x = −10: source columns 10..99 at x 0..89; mirrored 89 down to 0.
    for (int format : {1, 4, 5, 6, 7}) {
        for (uint32_t mirror : {0u, uint32_t(KE_BLT_MIRROR_X)}) {
            SCOPED_TRACE(testing::Message() << "format " << format << " mirror " << mirror);
            CKolvarSurface dest, source;
            MakeSurface(dest, format, 120, 2);
            MakeNumbered(source, format, 100, 1);
            // Clipping on the left drops different source columns by direction. Unmirrored,
            // columns 0 to 9 fall off. Mirrored, column 99 would land at x −10, so 99 to 90 fall
            // off and x 0 shows 99 − 10 = 89.
            EXPECT_EQ(dest.DrawImage(-10, 0, &source, nullptr, mirror), KE_OK);
            for (int x = 0; x < 90; ++x)
                ASSERT_EQ(SourceColumn(dest, x, 0), mirror ? 89 - x : 10 + x) << x;
            // The draw ends at −10 + 100 = 90, so x 90 is the first pixel left alone. The source
            // is one row high, so row 1 stays clear too.
            EXPECT_EQ(SourceColumn(dest, 90, 0), -1);
            EXPECT_EQ(SourceColumn(dest, 0, 1), -1);
        }
    }
}

TEST(SurfaceBlit, MirroredRows)
{
    CKolvarSurface dest, source;
    MakeSurface(dest, KE_PIXELFORMAT_RGB565, 3, 4);
    MakeNumbered(source, KE_PIXELFORMAT_RGB565, 3, 3);
    // Selects columns 1 and 2 of all three rows. Mirroring turns the picture within this
    // rectangle, not within the whole source: mirrored over the full width, columns 1 and 0 would
    // appear instead of 2 and 1.
    const CKolvarRect rect = MakeRect(1, 0, 3, 3);
    EXPECT_EQ(dest.DrawImage(0, 1, &source, &rect, KE_BLT_MIRROR_Y | KE_BLT_MIRROR_X), KE_OK);
    // Destination (0, 1) takes the source's bottom row, last column.
    EXPECT_EQ(Bytes(dest, 0, 1), (std::vector<uint8_t>{3, 3}));
    EXPECT_EQ(Bytes(dest, 1, 1), (std::vector<uint8_t>{2, 3}));
    // The draw covers destination rows 1 to 3, so row 3 is the last one and takes source row 0,
    // stored as 1.
    EXPECT_EQ(Bytes(dest, 0, 3), (std::vector<uint8_t>{3, 1}));
    // The rectangle is two pixels wide, so column 2 lies beyond the draw.
    EXPECT_EQ(Bytes(dest, 2, 1), (std::vector<uint8_t>{0, 0}));
}

TEST(SurfaceBlit, CentringAndClipRect)
{
    CKolvarSurface dest, source;
    MakeSurface(dest, KE_PIXELFORMAT_ARGB8888, 10, 10);
    MakeNumbered(source, KE_PIXELFORMAT_ARGB8888, 4, 2);
    // Both centring flags replace the passed position: at (99, 99) nothing would reach this 10 ×
    // 10 surface.
    EXPECT_EQ(dest.DrawImage(99, 99, &source, nullptr, KE_BLT_CENTER_X | KE_BLT_CENTER_Y), KE_OK);
    // x = 5 − 2, y = 5 − 1.
    EXPECT_EQ(SourceColumn(dest, 3, 4), 0);
    // The 4 × 2 source covers columns 3 to 6 and rows 4 to 5, so this is its last pixel.
    EXPECT_EQ(SourceColumn(dest, 6, 5), 3);
    EXPECT_EQ(SourceColumn(dest, 2, 4), -1);

    CKolvarSurface clipped;
    MakeSurface(clipped, KE_PIXELFORMAT_ARGB8888, 10, 10);
    const CKolvarRect clip = MakeRect(2, 2, 4, 4);
    clipped.SetClipRect(&clip);
    EXPECT_EQ(clipped.DrawImage(0, 0, &source, nullptr, 0), KE_OK);
    EXPECT_EQ(SourceColumn(clipped, 2, 2), -1);  // the source's rows end at y 2
    // Moved to (1, 1), the source covers columns 1 to 4 and rows 1 to 2. The clip leaves columns 2
    // and 3 of row 2, and x 2 shows source column 2 − 1 = 1.
    EXPECT_EQ(clipped.DrawImage(1, 1, &source, nullptr, 0), KE_OK);
    EXPECT_EQ(SourceColumn(clipped, 2, 2), 1);
    // The source reaches x 4, but the clip's right edge is exclusive.
    EXPECT_EQ(SourceColumn(clipped, 4, 2), -1);
    EXPECT_EQ(SourceColumn(clipped, 1, 1), -1);
    // Fully clipped draws succeed and draw nothing.
    EXPECT_EQ(clipped.DrawImage(50, 50, &source, nullptr, 0), KE_OK);
    // INT_MAX plus the source's height of 2 does not fit in an int, so this case covers far edges
    // that plain int addition cannot compute.
    EXPECT_EQ(clipped.DrawImage(INT_MIN, INT_MAX, &source, nullptr, 0), KE_OK);
}

TEST(SurfaceBlit, NoClipStillKeepsToTheSurface)
{
    CKolvarSurface dest, source;
    MakeSurface(dest, KE_PIXELFORMAT_RGBA8888, 6, 6);
    MakeNumbered(source, KE_PIXELFORMAT_RGBA8888, 4, 4);
    const CKolvarRect clip = MakeRect(3, 3, 4, 4);
    dest.SetClipRect(&clip);
    // At x −2 the source's columns 2 and 3 land at x 0 and 1, and rows 4 and 5 are the last that
    // fit. None of these pixels is in the clip, so drawing them shows that the flag lifts the clip
    // but not the surface's own bounds.
    EXPECT_EQ(dest.DrawImage(-2, 4, &source, nullptr, KE_BLT_NOCLIP), KE_OK);
    EXPECT_EQ(SourceColumn(dest, 0, 4), 2);
    EXPECT_EQ(SourceColumn(dest, 1, 5), 3);
    EXPECT_EQ(SourceColumn(dest, 2, 5), -1);
    // Here the right edge, INT_MAX − 1 + 4, is out of int range while the position itself is still
    // valid.
    EXPECT_EQ(dest.DrawImage(INT_MAX - 1, INT_MIN, &source, nullptr, KE_BLT_NOCLIP), KE_OK);
}

TEST(SurfaceBlit, SourceRectIsHeldToTheSource)
{
    // firstColumn is the source column expected at x 0 and columns is how many are drawn. Cutting
    // the rectangle to the source does not shift the draw: a rectangle from −5 still puts column 0
    // at x 0, not at x 5. The INT_MIN to INT_MAX row has a width beyond int, so it cannot be
    // subtracted before it is cut.
    struct Case {
        CKolvarRect rect;
        int firstColumn, columns;
    } cases[] = {
        {MakeRect(-5, -5, 200, 200), 0, 4},
        {MakeRect(2, 0, 9, 1), 2, 2},
        {MakeRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 0, 4},
        {MakeRect(3, 0, 1, 2), 0, 0},       // inverted
        {MakeRect(4, 0, 8, 2), 0, 0},       // beside the source
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right
                                        << "," << c.rect.bottom);
        CKolvarSurface dest, source;
        MakeSurface(dest, KE_PIXELFORMAT_PAL8, 8, 8);
        MakeNumbered(source, KE_PIXELFORMAT_PAL8, 4, 2);
        // Rectangles that select nothing are not an error: the inverted one and the one beside the
        // source also return KE_OK.
        EXPECT_EQ(dest.DrawImage(0, 0, &source, &c.rect, 0), KE_OK);
        int drawn = 0;
        // Counts drawn pixels in row 0 alone, since the one-byte format stores no row number.
        for (int x = 0; x < 8; ++x)
            drawn += SourceColumn(dest, x, 0) >= 0;
        EXPECT_EQ(drawn, c.columns);
        // With nothing drawn, x 0 reads −1 and there is no first column to compare.
        if (c.columns)
            EXPECT_EQ(SourceColumn(dest, 0, 0), c.firstColumn);
    }
}

TEST(SurfaceBlit, Plain32Table)
{
    // Pixels are 32-bit words whose top byte is alpha. The average halves each byte before adding,
    // so low bits are lost: 0x20 and 0x40 give 0x10 + 0x20 = 0x30, 0xFF and 0xFF give 0x7F + 0x7F
    // = 0xFE, and 0x01 with 0x01 gives 0.
    struct Case {
        uint32_t flags, key;
        uint32_t src, dst, expected;
    } cases[] = {
        {0, 0, 0x80112233, 0xFF445566, 0x80112233},
        // Key: low 24 bits equal to the source's key are skipped.
        {KE_BLT_COLORKEY, 0, 0xFF000000, 0xFF445566, 0xFF445566},
        {KE_BLT_COLORKEY, 0x112233, 0x40112233, 0xFF445566, 0xFF445566},
        {KE_BLT_COLORKEY, 0, 0x80112233, 0xFF445566, 0x80112233},
        // Key and average: the source's alpha counts as 0, so an opaque destination's 0xFF is 0x7F.
        {KE_BLT_COLORKEY | KE_BLT_BLEND, 0, 0xFFFFFFFF, 0xFF000000, 0x7F7F7F7F},
        {KE_BLT_COLORKEY | KE_BLT_BLEND, 0, 0xFF204060, 0xFF406080, 0x7F305070},
        // Average of whole words.
        {KE_BLT_BLEND, 0, 0xFF204060, 0xFF406080, 0xFE305070},
        {KE_BLT_BLEND, 0, 0x01010101, 0x01010101, 0x00000000},
        // Colorize: the source's alpha byte, the destination's colour.
        {KE_BLT_COLORIZE, 0, 0x3C112233, 0xFF445566, 0x3C445566},
        {KE_BLT_COLORIZE | KE_BLT_BLEND, 0, 0x3C112233, 0xFF445566, 0x3C445566},
    };
    // Both layouts share the expected words, since these operations treat the colour bytes alike
    // whatever their order.
    for (int format : {6, 7}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << format << " flags " << c.flags << " src "
                                            << std::hex << c.src);
            CKolvarSurface dest, source;
            MakeSurface(dest, format, 2, 1);
            MakeSurface(source, format, 1, 1);
            // The key belongs to the source; the destination's key plays no part here.
            source.SetColorKey(c.key);
            PutBytes(source, 0, 0, Word32(c.src));
            PutBytes(dest, 1, 0, Word32(c.dst));
            // Drawing a single pixel at x 1 of a wider destination rules out the block copy, so
            // even the case without flags takes the clipped path.
            EXPECT_EQ(dest.DrawImage(1, 0, &source, nullptr, c.flags), KE_OK);
            EXPECT_EQ(Bytes(dest, 1, 0), Word32(c.expected));
        }
    }
}

TEST(SurfaceBlit, ColorizeDoesNotMirrorColumns)
{
    CKolvarSurface dest, source;
    MakeSurface(dest, KE_PIXELFORMAT_ARGB8888, 3, 1);
    MakeSurface(source, KE_PIXELFORMAT_ARGB8888, 3, 1);
    for (int x = 0; x < 3; ++x)
        PutBytes(source, x, 0, Word32(uint32_t(x + 1) << 24));
    // The source's alpha bytes are 1, 2, 3 from left to right. They arrive in that order although
    // the mirror flag is set; a mirrored draw would put 3 at x 0.
    EXPECT_EQ(dest.DrawImage(0, 0, &source, nullptr, KE_BLT_COLORIZE | KE_BLT_MIRROR_X), KE_OK);
    EXPECT_EQ(Bytes(dest, 0, 0)[3], 1);
    EXPECT_EQ(Bytes(dest, 2, 0)[3], 3);
}

TEST(SurfaceBlit, PlainRawFormatsTable)
{
    // Pixels are raw bytes in memory order. In the 16-bit averages white over black halves each
    // field: 5-6-5 goes from 31, 63, 31 to 15, 31, 15, which packs to 0x7BEF. In the 24-bit
    // average 0x21 and 0x41 give 0x10 + 0x20 = 0x30, not 0x31, because each byte is halved first.
    // Where key and average are both set, a matching pixel is skipped, not averaged. Format 1 has
    // no average here because its blend is a checkerboard, tested further down.
    struct Case {
        int format;
        uint32_t flags, key;
        std::vector<uint8_t> src, dst, expected;
    } cases[] = {
        {1, 0, 0, {0x42}, {0x10}, {0x42}},
        {1, KE_BLT_COLORKEY, 0x42, {0x42}, {0x10}, {0x10}},
        {4, 0, 0, Word16(0x1234), Word16(0xFFFF), Word16(0x1234)},
        {4, KE_BLT_COLORKEY, 0x1234, Word16(0x1234), Word16(0xFFFF), Word16(0xFFFF)},
        {4, KE_BLT_COLORKEY, 0, Word16(0x1234), Word16(0xFFFF), Word16(0x1234)},
        // Averages through the half masks of each 16-bit layout.
        {4, KE_BLT_BLEND, 0, Word16(0xFFFF), Word16(0x0000), Word16(0x7BEF)},
        {3, KE_BLT_BLEND, 0, Word16(0x7FFF), Word16(0x0000), Word16(0x3DEF)},
        {2, KE_BLT_BLEND, 0, Word16(0x0FFF), Word16(0x0000), Word16(0x0777)},
        {4, KE_BLT_BLEND | KE_BLT_COLORKEY, 0xFFFF, Word16(0xFFFF), Word16(0x1234), Word16(0x1234)},
        // 24-bit: the key is first << 16 | second << 8 | third; the average byte by byte.
        {5, KE_BLT_COLORKEY, 0x102030, {0x10, 0x20, 0x30}, {1, 2, 3}, {1, 2, 3}},
        {5, KE_BLT_COLORKEY, 0x302010, {0x10, 0x20, 0x30}, {1, 2, 3}, {0x10, 0x20, 0x30}},
        {5, KE_BLT_BLEND, 0, {0x10, 0x21, 0xFF}, {0x30, 0x41, 0x01}, {0x20, 0x30, 0x7F}},
        // Colorize copies no pixels, only the alpha plane.
        {4, KE_BLT_COLORIZE, 0, Word16(0x1234), Word16(0xFFFF), Word16(0xFFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " flags " << c.flags);
        CKolvarSurface dest, source;
        MakeSurface(dest, c.format, 2, 1);
        MakeSurface(source, c.format, 1, 1);
        source.SetColorKey(c.key);
        PutBytes(source, 0, 0, c.src);
        PutBytes(dest, 1, 0, c.dst);
        EXPECT_EQ(dest.DrawImage(1, 0, &source, nullptr, c.flags), KE_OK);
        EXPECT_EQ(Bytes(dest, 1, 0), c.expected);
    }
}

TEST(SurfaceBlit, AlphaPlaneGoesAlongWithPlainBlits)
{
    for (uint32_t flags : {0u, uint32_t(KE_BLT_MIRROR_X), uint32_t(KE_BLT_COLORIZE)}) {
        SCOPED_TRACE(flags);
        CKolvarSurface dest, source;
        MakeSurface(dest, KE_PIXELFORMAT_RGB565, 4, 2);
        MakeNumbered(source, KE_PIXELFORMAT_RGB565, 3, 2);
        ASSERT_EQ(dest.CreateAlphaPlane(), KE_OK);
        ASSERT_EQ(source.CreateAlphaPlane(), KE_OK);
        // 0xEE marks the eight plane bytes of the 4 × 2 destination, so one the draw did not reach
        // can be recognised.
        std::memset(dest.GetAlphaPlane(), 0xEE, 8);
        for (int i = 0; i < 6; ++i)
            source.GetAlphaPlane()[i] = static_cast<uint8_t>(0x10 + i);
        // The source's plane holds 0x10 to 0x12 in row 0 and 0x13 to 0x15 in row 1. Drawn at x 1,
        // its last column lands at x 3, so (3, 1) gets 0x15, or 0x13 when mirrored.
        EXPECT_EQ(dest.DrawImage(1, 0, &source, nullptr, flags), KE_OK);
        const bool mirrored = flags & KE_BLT_MIRROR_X;
        EXPECT_EQ(AlphaAt(dest, 0, 0), 0xEE);
        EXPECT_EQ(AlphaAt(dest, 1, 0), mirrored ? 0x12 : 0x10);
        EXPECT_EQ(AlphaAt(dest, 3, 1), mirrored ? 0x13 : 0x15);
        // Colorize moves the plane only.
        EXPECT_EQ(SourceColumn(dest, 1, 0), flags & KE_BLT_COLORIZE ? -1 : mirrored ? 2 : 0);
    }
}

TEST(SurfaceBlit, PaletteBlendDrawsACheckerboard)
{
    CKolvarSurface dest, source;
    MakeSurface(dest, KE_PIXELFORMAT_PAL8, 6, 3);
    MakeSurface(source, KE_PIXELFORMAT_PAL8, 5, 3, 0x99);
    // A palette index cannot be averaged like a colour, so half the pixels are drawn whole. The
    // ones drawn have an even sum of source column and row: row 0 takes source columns 0, 2, 4 at
    // x 1, 3, 5, and row 1 takes columns 1, 3 at x 2, 4.
    EXPECT_EQ(dest.DrawImage(1, 0, &source, nullptr, KE_BLT_BLEND), KE_OK);
    const char* expected[] = {".#.#.#", "..#.#.", ".#.#.#"};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(Bytes(dest, x, y)[0] == 0x99, expected[y][x] == '#') << x << "," << y;
    // Keyed pixels are still skipped.
    CKolvarSurface keyed;
    MakeSurface(keyed, KE_PIXELFORMAT_PAL8, 2, 1);
    source.SetColorKey(0x99);
    // The checkerboard would draw the pixel at (0, 0), so a fully zero result shows that the key
    // is applied as well.
    EXPECT_EQ(keyed.DrawImage(0, 0, &source, nullptr, KE_BLT_BLEND | KE_BLT_COLORKEY), KE_OK);
    EXPECT_EQ(Buffer(keyed), std::vector<uint8_t>(2, 0));
}

TEST(SurfaceBlit, Alpha32Table)
{
    // The source colour counts as already multiplied by its alpha: each channel is source +
    // (destination × (255 − alpha) >> 8). In the last row 255 + (255 × 254 >> 8) = 508, which
    // without the limit would spill into the neighbouring channel.
    struct Case {
        std::vector<uint8_t> src, dst, expected;
    } cases[] = {
        // 64 + (200 × 127 >> 8) = 163 per channel; the destination's alpha byte stays.
        {{64, 64, 64, 128}, {200, 200, 200, 0x33}, {163, 163, 163, 0x33}},
        // Alpha 0 is skipped, alpha 255 takes the colour bytes.
        {{64, 64, 64, 0}, {200, 200, 200, 0x33}, {200, 200, 200, 0x33}},
        {{1, 2, 3, 255}, {200, 200, 200, 0x33}, {1, 2, 3, 0x33}},
        // A colour beyond its alpha (not premultiplied) is held to 255, never carried.
        {{255, 0, 255, 1}, {255, 0, 255, 0}, {255, 0, 255, 0}},
    };
    for (int format : {6, 7}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << format << " alpha " << int(c.src[3]));
            CKolvarSurface dest, source;
            MakeSurface(dest, format, 1, 1);
            MakeSurface(source, format, 1, 1);
            PutBytes(source, 0, 0, c.src);
            PutBytes(dest, 0, 0, c.dst);
            // With the alpha flag the 50 % flag is not used.
            EXPECT_EQ(dest.DrawImage(0, 0, &source, nullptr, KE_BLT_ALPHA | KE_BLT_BLEND), KE_OK);
            EXPECT_EQ(Bytes(dest, 0, 0), c.expected);
        }
    }
    // Keyed pixels are skipped too.
    CKolvarSurface dest, source;
    MakeSurface(dest, KE_PIXELFORMAT_ARGB8888, 1, 1, 0x11);
    MakeSurface(source, KE_PIXELFORMAT_ARGB8888, 1, 1);
    // Opaque black would replace the 0x11 bytes if it were blended, so their survival shows that
    // the key test comes before the alpha.
    PutBytes(source, 0, 0, Word32(0xFF000000));
    EXPECT_EQ(dest.DrawImage(0, 0, &source, nullptr, KE_BLT_ALPHA | KE_BLT_COLORKEY), KE_OK);
    EXPECT_EQ(Bytes(dest, 0, 0), Word32(0x11111111));
}

TEST(SurfaceBlit, AlphaFromThePlane)
{
    // Same formula as for 32-bit pixels, with the alpha taken from the source's plane. White
    // halves to 31 × 127 >> 8 = 15 in a 5-bit field and to 15 × 127 >> 8 = 7 in a 4-bit one. A
    // palette result goes back through a lookup that keeps the upper four bits, so 0xA3 becomes
    // 0xA0, while alpha 255 copies the index itself and 0x41 stays 0x41.
    struct Case {
        int format;
        uint8_t alpha;
        std::vector<uint8_t> src, dst, expected;
    } cases[] = {
        // 5-6-5: source (64, 64, 64) at alpha 128 over white (248, 252, 248):
        // 64 + (248 × 127 >> 8) = 187 → 23; 64 + (252 × 127 >> 8) = 189 → 47.
        {4, 128, Word16(8 << 11 | 16 << 5 | 8), Word16(0xFFFF), Word16(23 << 11 | 47 << 5 | 23)},
        {4, 0, Word16(0x1234), Word16(0xFFFF), Word16(0xFFFF)},
        {4, 255, Word16(0x1234), Word16(0xFFFF), Word16(0x1234)},
        // 5-5-5 and 4-4-4 fields: black at alpha 128 over white halves each field (≈).
        {3, 128, Word16(0), Word16(0x7FFF), Word16(15 << 10 | 15 << 5 | 15)},
        {2, 128, Word16(0), Word16(0x0FFF), Word16(0x0777)},
        // Palette: grey 0x40 at 128 over grey 0xC8: 64 + 99 = 163 → 0xA0.
        {1, 128, {0x40}, {0xC8}, {0xA0}},
        {1, 255, {0x41}, {0xC8}, {0x41}},
        // 24-bit uses no alpha: the pixel is copied.
        {5, 0, {1, 2, 3}, {9, 9, 9}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " alpha " << int(c.alpha));
        CKolvarSurface dest, source;
        MakeSurface(dest, c.format, 1, 1);
        MakeSurface(source, c.format, 1, 1);
        ASSERT_EQ(source.CreateAlphaPlane(), KE_OK);
        ASSERT_EQ(dest.CreateAlphaPlane(), KE_OK);
        source.GetAlphaPlane()[0] = c.alpha;
        // Plain blits carry the plane along, but alpha blits do not. This value differs from each
        // alpha in the table, so a plane that was copied would be noticed.
        dest.GetAlphaPlane()[0] = 0x5D;
        PutBytes(source, 0, 0, c.src);
        PutBytes(dest, 0, 0, c.dst);
        EXPECT_EQ(dest.DrawImage(0, 0, &source, nullptr, KE_BLT_ALPHA), KE_OK);
        EXPECT_EQ(Bytes(dest, 0, 0), c.expected);
        EXPECT_EQ(AlphaAt(dest, 0, 0), 0x5D);  // the destination's plane is not changed
    }
}

TEST(SurfaceBlit, AlphaWithoutAPlaneIsAPlainCopy)
{
    CKolvarSurface dest, source;
    // The 0xFF fill differs from the numbered bytes, so a pixel that was skipped or blended would
    // break the comparison.
    MakeSurface(dest, KE_PIXELFORMAT_RGB565, 2, 2, 0xFF);
    MakeNumbered(source, KE_PIXELFORMAT_RGB565, 2, 2);
    EXPECT_EQ(dest.DrawImage(0, 0, &source, nullptr, KE_BLT_ALPHA), KE_OK);
    EXPECT_EQ(Buffer(dest), Buffer(source));
}

TEST(SurfaceBlit, AlphaPlaneIsReadMirrored)
{
    CKolvarSurface dest, source;
    MakeSurface(dest, KE_PIXELFORMAT_PAL8, 2, 1, 0x80);
    MakeSurface(source, KE_PIXELFORMAT_PAL8, 2, 1, 0x20);
    ASSERT_EQ(source.CreateAlphaPlane(), KE_OK);
    source.GetAlphaPlane()[0] = 0;
    source.GetAlphaPlane()[1] = 255;
    // The source pixels are all alike, so only the order of the plane decides. Mirrored, x 0 reads
    // alpha 255 and takes 0x20, while x 1 reads alpha 0 and keeps 0x80.
    EXPECT_EQ(dest.DrawImage(0, 0, &source, nullptr, KE_BLT_ALPHA | KE_BLT_MIRROR_X), KE_OK);
    EXPECT_EQ(Bytes(dest, 0, 0)[0], 0x20);
    EXPECT_EQ(Bytes(dest, 1, 0)[0], 0x80);
}

TEST(SurfaceBlit, DrawOntoItself)
{
    CKolvarSurface s;
    MakeNumbered(s, KE_PIXELFORMAT_ARGB8888, 6, 2);
    // Source and destination overlap by four columns. A plain left-to-right copy would read column
    // 3 after column 1 had been written over it, and x 5 would show 1 instead of 3.
    EXPECT_EQ(s.DrawImage(2, 0, &s, nullptr, 0), KE_OK);
    EXPECT_EQ(SourceColumn(s, 2, 0), 0);
    EXPECT_EQ(SourceColumn(s, 5, 1), 3);
    // Here source and destination are the very same pixels, in the conditions of the block copy.
    EXPECT_EQ(s.DrawImage(0, 0, &s, nullptr, 0), KE_OK);
}

namespace {

// Pseudo-random bytes, alpha planes included, so every path has work to do: half-transparent
// pixels, keyed pixels (the key is the raw value the surface's first pixel holds) and values that
// differ from row to row.
void FillScrambled(CKolvarSurface& s, uint32_t seed)
{
    for (int i = 0; i < s.GetBufferSize(); ++i) {
        // Unsigned arithmetic wraps by definition, so a seed gives the same bytes on each run. The
        // byte is taken from bit 16 up because the low bits of such a generator repeat after short
        // periods.
        seed = seed * 1103515245u + 12345u;
        s.GetPixels()[i] = static_cast<uint8_t>(seed >> 16);
    }
    // The plane is filled only if it exists already, so it has to be created before this call. 37
    // is odd, so the values do not repeat within 256 pixels.
    if (s.GetAlphaPlane())
        for (int i = 0; i < s.GetWidth() * s.GetHeight(); ++i)
            s.GetAlphaPlane()[i] = static_cast<uint8_t>(i * 37);
    uint32_t key = 0;
    std::memcpy(&key, s.GetPixels(), static_cast<size_t>(s.GetBytesPerPixel()));
    // The 24-bit key has the first byte on top, the reverse of what the memcpy gives on a
    // little-endian machine, so it is built again by hand.
    if (s.GetBytesPerPixel() == 3)
        key = uint32_t(s.GetPixels()[0]) << 16 | uint32_t(s.GetPixels()[1]) << 8 | s.GetPixels()[2];
    // For 32-bit pixels only the low 24 bits take part in the key, so the alpha byte is removed.
    s.SetColorKey(s.GetBytesPerPixel() == 4 ? key & 0xFFFFFF : key);
}

} // namespace

// A surface drawn onto itself, lower down, higher up, to either side or mirrored, ends as the same
// draw from an untouched copy of it would leave it, in every path and format.
TEST(SurfaceBlit, DrawOntoItselfEqualsDrawingACopy)
{
    const int formats[] = {KE_PIXELFORMAT_PAL8,   KE_PIXELFORMAT_RGB444,   KE_PIXELFORMAT_RGB555,
                           KE_PIXELFORMAT_RGB565, KE_PIXELFORMAT_RGB888,   KE_PIXELFORMAT_ARGB8888,
                           KE_PIXELFORMAT_RGBA8888};
    const uint32_t paths[] = {0,
                              KE_BLT_BLEND,
                              KE_BLT_COLORKEY,
                              KE_BLT_COLORKEY | KE_BLT_BLEND,
                              KE_BLT_COLORIZE,
                              KE_BLT_ALPHA,
                              KE_BLT_ALPHA | KE_BLT_COLORKEY,
                              KE_BLT_MIRROR_X,
                              KE_BLT_MIRROR_Y,
                              KE_BLT_ALPHA | KE_BLT_MIRROR_X | KE_BLT_MIRROR_Y};
    // Each move is shorter than the 6 × 5 area, so source and destination always overlap. The
    // signs cover both directions on each axis, which call for opposite copy orders. Some moves
    // also leave the surface: {-3, 1} starts at x −2 and {0, 3} ends below row 6, so overlap is
    // tested together with clipping.
    const int moves[][2] = {{0, 1}, {0, 3}, {0, -2}, {1, 0}, {-1, 0}, {2, 2}, {-3, 1}, {1, -1}};
    for (const int format : formats)
        for (const bool plane : {false, true})
            for (const uint32_t flags : paths)
                for (const auto& move : moves) {
                    SCOPED_TRACE(::testing::Message() << "format " << format << " plane " << plane
                                                      << " flags " << flags << " move " << move[0]
                                                      << "," << move[1]);
                    CKolvarSurface self, copy, expected;
                    // The same seed makes the three surfaces identical, including plane and key.
                    // One is drawn onto itself, one stays an untouched source and one receives the
                    // reference draw.
                    for (CKolvarSurface* s : {&self, &copy, &expected}) {
                        MakeSurface(*s, format, 9, 7);
                        if (plane && s->GetBytesPerPixel() < 4) {   // 32-bit pixels carry their own
                            ASSERT_EQ(s->CreateAlphaPlane(), KE_OK);
                        }
                        FillScrambled(*s, 99);
                    }
                    const CKolvarRect area = MakeRect(1, 1, 7, 6);
                    ASSERT_EQ(expected.DrawImage(1 + move[0], 1 + move[1], &copy, &area, flags), KE_OK);
                    ASSERT_EQ(self.DrawImage(1 + move[0], 1 + move[1], &self, &area, flags), KE_OK);
                    EXPECT_EQ(Buffer(self), Buffer(expected));
                    if (self.GetAlphaPlane()) {
                        // Colours can agree while the plane was read after being overwritten, so
                        // its 9 × 7 bytes are compared separately.
                        EXPECT_EQ(0, std::memcmp(self.GetAlphaPlane(), expected.GetAlphaPlane(), 9 * 7));
                    }
                    self.Release();
                    copy.Release();
                    expected.Release();
                }
}

TEST(SurfaceBlit, UnitFormUsesTheSourcesConversions)
{
    CKolvarSurface dest, source;
    MakeSurface(dest, KE_PIXELFORMAT_RGBA8888, 10, 10);
    MakeNumbered(source, KE_PIXELFORMAT_RGBA8888, 4, 4);
    CKolvarVector2 point;
    point.x = 0.5f;
    point.y = 0.2f;
    CKolvarRectF rect;
    rect.left = 0.5f;
    rect.top = 0.0f;
    rect.right = 1.0f;
    rect.bottom = 0.25f;
    // The point is scaled by the destination and the rectangle by the source. 0.5 and 0.2 of 10
    // pixels give (5, 2); 0.5 to 1 of 4 columns gives columns 2 and 3, and 0 to 0.25 of 4 rows
    // gives row 0 alone.
    EXPECT_EQ(dest.DrawImageUnit(point, &source, &rect, 0), KE_OK);
    EXPECT_EQ(SourceColumn(dest, 5, 2), 2);
    EXPECT_EQ(SourceColumn(dest, 6, 2), 3);
    EXPECT_EQ(SourceColumn(dest, 7, 2), -1);
    EXPECT_EQ(SourceColumn(dest, 5, 3), -1);
}
