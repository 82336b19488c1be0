// Stretched, smooth-stretched, tinted and rotated draws of the software surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "FakePaletteProvider.h"
#include "KolvarMatrix4.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"

namespace {

// Left and top are inside the rectangle, right and bottom outside: Rect(0, 0, 8, 1) covers 8 × 1
// pixels and Rect(3, 0, 3, 1) none.
CKolvarRect Rect(int l, int t, int r, int b)
{
    CKolvarRect rect;
    rect.Set(l, t, r, b);
    return rect;
}

// A surface of the format whose pixel (x, y) holds raw value marker(x, y) (a small distinct value).
struct CMarked {
    CKolvarSurface s;
    CMarked(CFakePaletteProvider& app, int w, int h, int format)
    {
        CKolvarSurfaceDesc desc(w, h, format);
        // EXPECT rather than ASSERT, because the ASSERT macros return from the function and so
        // cannot be used in a constructor.
        EXPECT_EQ(s.Create(&app, &desc), KE_OK);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                s.SetRawPixel(x, y, Marker(x, y));
    }
    ~CMarked() { s.Release(); }
    // Starts at 1 so that 0 can mean a pixel nobody wrote. Pixel (1, 0) holds 2 and (0, 1) holds
    // 17. Columns stay distinct only up to 16 per row, and in the 8-bit format the value must not
    // pass 255.
    static uint32_t Marker(int x, int y) { return uint32_t(1 + x + 16 * y); }
};

// Returns a heap surface with each pixel set to the raw value, not a converted colour. The caller
// hands it to Free.
CKolvarSurface* Blank(CFakePaletteProvider& app, int w, int h, int format, uint32_t raw = 0)
{
    CKolvarSurface* s = CKolvarSurface::New();
    CKolvarSurfaceDesc desc(w, h, format);
    EXPECT_EQ(s->Create(&app, &desc), KE_OK);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s->SetRawPixel(x, y, raw);
    return s;
}

// Counterpart of Blank: the surface gives up its buffers first, then the object itself is deleted.
void Free(CKolvarSurface* s)
{
    s->Release();
    delete s;
}

// The source columns a destination row reads, by marker.
std::vector<int> RowColumns(CKolvarSurface& d, int y, int w)
{
    std::vector<int> cols;
    for (int x = 0; x < w; ++x) {
        const uint32_t v = d.GetRawPixel(x, y);
        // Undoes CMarked::Marker: 3 gives column 2 and 18 gives column 1 of row 1, while 0, the
        // background of Blank, gives -1.
        cols.push_back(v ? int((v - 1) % 16) : -1);
    }
    return cols;
}

// Addresses a pixel in memory order, which differs between the two 32-bit formats; GetPixel hides
// that difference. The pointer refers to the live buffer.
const uint8_t* Bytes(CKolvarSurface& s, int x, int y)
{
    return s.GetPixels() + y * s.GetPitch() + x * s.GetBytesPerPixel();
}

// Takes the bytes in memory order and writes as many as it is given, so the vector must hold
// exactly one pixel of the surface's format.
void SetBytes(CKolvarSurface& s, int x, int y, std::vector<uint8_t> bytes)
{
    std::memcpy(s.GetPixels() + y * s.GetPitch() + x * s.GetBytesPerPixel(), bytes.data(), bytes.size());
}

// A copy, which keeps its values when the surface is drawn on again or freed.
std::vector<uint8_t> BytesOf(CKolvarSurface& s, int x, int y)
{
    return std::vector<uint8_t>(Bytes(s, x, y), Bytes(s, x, y) + s.GetBytesPerPixel());
}

} // namespace

// Two source columns over four pixels step by half a column, so each is read twice. Mirroring
// reverses the walk through the source, not the destination.
TEST(SurfaceStretch, RowStepsAndMirroringPerFormat)
{
    CFakePaletteProvider app;
    struct Case {
        uint32_t flags;
        std::vector<int> columns;
    } cases[] = {{0, {0, 0, 1, 1}}, {KE_BLT_MIRROR_X, {1, 1, 0, 0}}};
    // KE_PIXELFORMAT_RGB888 is left out because stretches into it draw nothing, which StatusTable
    // checks. In ARGB8888 the markers have alpha byte 0, so the draw without flags has to copy raw
    // values regardless of alpha.
    for (int format : {KE_PIXELFORMAT_PAL8, KE_PIXELFORMAT_RGB444, KE_PIXELFORMAT_RGB565,
                       KE_PIXELFORMAT_ARGB8888, KE_PIXELFORMAT_RGBA8888}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << format << " flags " << c.flags);
            CMarked src(app, 2, 1, format);
            CKolvarSurface* dst = Blank(app, 4, 1, format);
            // A null destination rectangle stands for the whole surface and a null source
            // rectangle for the whole source.
            ASSERT_EQ(dst->DrawImageStretched(nullptr, &src.s, nullptr, c.flags), KE_OK);
            EXPECT_EQ(RowColumns(*dst, 0, 4), c.columns);
            Free(dst);
        }
    }
}

TEST(SurfaceStretch, RowsStepAndMirrorVertically)
{
    CFakePaletteProvider app;
    CMarked src(app, 1, 2, KE_PIXELFORMAT_RGB565);
    for (uint32_t flags : {0u, uint32_t(KE_BLT_MIRROR_Y)}) {
        CKolvarSurface* dst = Blank(app, 1, 4, KE_PIXELFORMAT_RGB565);
        ASSERT_EQ(dst->DrawImageStretched(nullptr, &src.s, nullptr, flags), KE_OK);
        std::vector<uint32_t> rows;
        for (int y = 0; y < 4; ++y)
            rows.push_back(dst->GetRawPixel(0, y));
        // The markers are 1 for the upper source row and 17 for the lower one, so a row taken from
        // the wrong place is visible in the raw value.
        const uint32_t top = CMarked::Marker(0, 0), bottom = CMarked::Marker(0, 1);
        if (flags)
            EXPECT_EQ(rows, (std::vector<uint32_t>{bottom, bottom, top, top}));
        else
            EXPECT_EQ(rows, (std::vector<uint32_t>{top, top, bottom, bottom}));
        Free(dst);
    }
}

// Cuts by the clip take the source in proportion: 4 source columns over 8 destination pixels.
TEST(SurfaceStretch, ClippedDrawsCutTheSourceInProportion)
{
    CFakePaletteProvider app;
    // Eight destination pixels over 4 columns advance half a column each. With left = -4 the clip
    // removes 4 pixels, which is 2 columns, so pixel 0 reads column 2. Mirrored, the walk starts
    // at column 3 and goes down, so the same cut leaves 1, 1, 0, 0. With left = -2 one column is
    // lost and the row begins at column 1.
    struct Case {
        CKolvarRect dest;
        uint32_t flags;
        std::vector<int> columns;
    } cases[] = {
        {Rect(-4, 0, 4, 1), 0, {2, 2, 3, 3}},
        {Rect(-4, 0, 4, 1), KE_BLT_MIRROR_X, {1, 1, 0, 0}},
        {Rect(0, 0, 8, 1), 0, {0, 0, 1, 1}},
        {Rect(0, 0, 8, 1), KE_BLT_MIRROR_X, {3, 3, 2, 2}},
        {Rect(-2, 0, 6, 1), 0, {1, 1, 2, 2}},
        // Without the clip rectangle the buffer still bounds the draw.
        {Rect(-4, 0, 4, 1), KE_BLT_NOCLIP, {2, 2, 3, 3}},
        {Rect(100, 0, 108, 1), 0, {-1, -1, -1, -1}},
        {Rect(3, 0, 3, 1), 0, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dest.left << ".." << c.dest.right << " flags " << c.flags);
        CMarked src(app, 4, 1, KE_PIXELFORMAT_RGBA8888);
        // A fresh destination per case, so that -1 in the result really means this draw left the
        // pixel alone.
        CKolvarSurface* dst = Blank(app, 4, 1, KE_PIXELFORMAT_RGBA8888);
        ASSERT_EQ(dst->DrawImageStretched(&c.dest, &src.s, nullptr, c.flags), KE_OK);
        EXPECT_EQ(RowColumns(*dst, 0, 4), c.columns);
        Free(dst);
    }
    // A narrower clip rectangle inside the surface.
    CMarked src(app, 4, 1, KE_PIXELFORMAT_RGBA8888);
    CKolvarSurface* dst = Blank(app, 4, 1, KE_PIXELFORMAT_RGBA8888);
    const CKolvarRect clip = Rect(1, 0, 3, 1);
    dst->SetClipRect(&clip);
    // The scale is one to one, set by the full 4-pixel destination and not by the clip. The clip
    // therefore takes columns 0 and 3 away instead of squeezing 4 columns into 2 pixels.
    ASSERT_EQ(dst->DrawImageStretched(nullptr, &src.s, nullptr, 0), KE_OK);
    EXPECT_EQ(RowColumns(*dst, 0, 4), (std::vector<int>{-1, 1, 2, -1}));
    Free(dst);
}

TEST(SurfaceStretch, SourceRectanglesAreHeldInsideTheSource)
{
    CFakePaletteProvider app;
    CMarked src(app, 4, 1, KE_PIXELFORMAT_RGBA8888);
    CKolvarSurface* dst = Blank(app, 4, 1, KE_PIXELFORMAT_RGBA8888);
    // part lies inside the 4 × 1 source, beyond starts inside but overshoots on three sides, and
    // outside misses it completely.
    const CKolvarRect part = Rect(2, 0, 4, 1), beyond = Rect(2, -5, 400, 9), outside = Rect(9, 0, 12, 1);
    ASSERT_EQ(dst->DrawImageStretched(nullptr, &src.s, &part, 0), KE_OK);
    EXPECT_EQ(RowColumns(*dst, 0, 4), (std::vector<int>{2, 2, 3, 3}));
    // The rectangle is trimmed to columns 2 and 3 and row 0 before the step is computed. If the
    // step came from the untrimmed width of 398, the draw would not spread two columns evenly over
    // the row.
    ASSERT_EQ(dst->DrawImageStretched(nullptr, &src.s, &beyond, KE_BLT_MIRROR_X), KE_OK);
    EXPECT_EQ(RowColumns(*dst, 0, 4), (std::vector<int>{3, 3, 2, 2}));
    // A source rectangle with nothing left after trimming is a successful draw of nothing, not an
    // error.
    EXPECT_EQ(dst->DrawImageStretched(nullptr, &src.s, &outside, 0), KE_OK);
    Free(dst);
}

// Separates draws that succeed without writing from those that are refused. The destinations start
// with known raw values so that an unwanted write shows up.
TEST(SurfaceStretch, StatusTable)
{
    CFakePaletteProvider app;
    CMarked src7(app, 2, 2, KE_PIXELFORMAT_RGBA8888), src5(app, 2, 2, KE_PIXELFORMAT_RGB888);
    CKolvarSurface* dst7 = Blank(app, 4, 4, KE_PIXELFORMAT_RGBA8888, 0x11111111);
    CKolvarSurface* dst5 = Blank(app, 4, 4, KE_PIXELFORMAT_RGB888, 0x222222);
    // Never created, so it has no pixels; it serves as source and as destination below.
    CKolvarSurface empty;
    // Into format 5 nothing is drawn.
    EXPECT_EQ(dst5->DrawImageStretched(nullptr, &src5.s, nullptr, 0), KE_OK);
    EXPECT_EQ(dst5->GetRawPixel(0, 0), 0x222222u);
    EXPECT_EQ(dst5->DrawImageStretchedTinted(nullptr, &src5.s, nullptr, 0xFF808080, 0), KE_OK);
    EXPECT_EQ(dst5->GetRawPixel(3, 3), 0x222222u);
    // Formats that differ are not converted.
    EXPECT_EQ(dst7->DrawImageStretched(nullptr, &src5.s, nullptr, 0), KE_UNSUPPORTED);
    EXPECT_EQ(dst7->DrawImageStretched(nullptr, nullptr, nullptr, 0), KE_BAD_ARGUMENT);
    EXPECT_EQ(dst7->DrawImageStretched(nullptr, &empty, nullptr, 0), KE_NOT_READY);
    EXPECT_EQ(empty.DrawImageStretched(nullptr, &src7.s, nullptr, 0), KE_NOT_READY);
    // Checked after the refused draws: none of them may have touched the destination before
    // returning its status.
    EXPECT_EQ(dst7->GetRawPixel(1, 1), 0x11111111u);
    Free(dst7);
    Free(dst5);
}

// Each destination pixel averages a block of (step >> 16) + 1 pixels a side; 4 → 2 steps by 2.5.
TEST(SurfaceStretch, SmoothStretchAveragesBlocks)
{
    CFakePaletteProvider app;
    CKolvarSurface src;
    CKolvarSurfaceDesc desc(4, 4, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(src.Create(&app, &desc), KE_OK);
    // Red grows with x, green with y and blue with both, so a block with wrong columns or rows
    // changes its mean. The largest values are 180, 240 and 90, so no channel overflows.
    auto colour = [](int x, int y) { return 0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 80) << 8 | uint32_t(x * y * 10); };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            src.SetPixel(x, y, colour(x, y));
    // The mean of columns c0..c1 and rows r0..r1, channel by channel.
    auto mean = [&](int c0, int c1, int r0, int r1) {
        uint32_t sum[4] = {0, 0, 0, 0}, n = 0;
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x, ++n)
                for (int k = 0; k < 4; ++k)
                    sum[k] += (colour(x, y) >> (24 - 8 * k)) & 0xFF;
        return sum[0] / n << 24 | sum[1] / n << 16 | sum[2] / n << 8 | sum[3] / n;
    };
    for (int format : {KE_PIXELFORMAT_RGBA8888, KE_PIXELFORMAT_ARGB8888}) {
        SCOPED_TRACE(format);
        CKolvarSurface* dst = Blank(app, 2, 2, format);
        ASSERT_EQ(dst->DrawImageStretched(nullptr, &src, nullptr, KE_BLT_SMOOTH), KE_OK);
        // The step of 2.5 makes blocks 3 pixels wide. Destination column 0 covers source columns 0
        // to 2; column 1 starts at 2.5, truncated to 2, and would reach 4 but is cut at the last
        // column, 3. Column 2 therefore counts in both blocks, and rows behave the same way.
        EXPECT_EQ(dst->GetPixel(0, 0), mean(0, 2, 0, 2));
        EXPECT_EQ(dst->GetPixel(1, 0), mean(2, 3, 0, 2));
        EXPECT_EQ(dst->GetPixel(0, 1), mean(0, 2, 2, 3));
        EXPECT_EQ(dst->GetPixel(1, 1), mean(2, 3, 2, 3));
        Free(dst);
    }
    // Into 5-6-5: the mean colour converted; the source's format need not match.
    CKolvarSurface* dst = Blank(app, 2, 2, KE_PIXELFORMAT_RGB565);
    // The smooth stretch accepts differing formats, where the plain stretch answers
    // KE_UNSUPPORTED.
    ASSERT_EQ(dst->DrawImageStretched(nullptr, &src, nullptr, KE_BLT_SMOOTH), KE_OK);
    const uint32_t m = mean(2, 3, 2, 3);
    // Keeps the top 5, 6 and 5 bits of the mean: 150 >> 3 = 18, 200 >> 2 = 50 and 62 >> 3 = 7,
    // packed as 0x9647.
    EXPECT_EQ(dst->GetRawPixel(1, 1), ((m >> 19) & 0x1F) << 11 | ((m >> 10) & 0x3F) << 5 | ((m >> 3) & 0x1F));
    Free(dst);
    src.Release();
}

// A 2 × 2 checkerboard tells the two methods apart: the average of two white and two black pixels
// is 510 / 4 = 127, or 0x7F, while the nearest pixel is the white one at (0, 0).
TEST(SurfaceStretch, SmoothIsNotNearestPixel)
{
    CFakePaletteProvider app;
    CKolvarSurface* src = Blank(app, 2, 2, KE_PIXELFORMAT_RGBA8888);
    src->SetPixel(0, 0, 0xFFFFFFFF);
    src->SetPixel(1, 1, 0xFFFFFFFF);
    src->SetPixel(1, 0, 0xFF000000);
    src->SetPixel(0, 1, 0xFF000000);
    CKolvarSurface* dst = Blank(app, 1, 1, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(dst->DrawImageStretched(nullptr, src, nullptr, KE_BLT_SMOOTH), KE_OK);
    EXPECT_EQ(dst->GetPixel(0, 0), 0xFF7F7F7Fu);
    // Draws over the smoothed result in the same destination, which the plain stretch replaces
    // completely.
    ASSERT_EQ(dst->DrawImageStretched(nullptr, src, nullptr, 0), KE_OK);
    EXPECT_EQ(dst->GetPixel(0, 0), 0xFFFFFFFFu);
    // Palette destinations take the row stretch even when asked to smooth.
    CMarked p(app, 2, 1, KE_PIXELFORMAT_PAL8);
    CKolvarSurface* pd = Blank(app, 4, 1, KE_PIXELFORMAT_PAL8);
    ASSERT_EQ(pd->DrawImageStretched(nullptr, &p.s, nullptr, KE_BLT_SMOOTH), KE_OK);
    EXPECT_EQ(RowColumns(*pd, 0, 4), (std::vector<int>{0, 0, 1, 1}));
    Free(src);
    Free(dst);
    Free(pd);
}

// A surface larger than 4096 × 4096 smoothed into one pixel: every channel sum of the block
// passes 2^32 and must not wrap (a white source stays white, not dark grey).
TEST(SurfaceStretch, SmoothStretchOfAVeryLargeBlockKeepsItsMean)
{
    CFakePaletteProvider app;
    CKolvarSurface src;
    // 4200 × 4200 × 255 = 4,498,200,000, just over 2^32 = 4,294,967,296. At 4096 × 4096 the sum
    // would be 4,278,190,080 and still fit in 32 bits, so a smaller surface would not exercise
    // this.
    CKolvarSurfaceDesc desc(4200, 4200, KE_PIXELFORMAT_ARGB8888);
    ASSERT_EQ(src.Create(&app, &desc), KE_OK);
    // Sets colour and alpha bytes alike to 255, without a SetPixel call for each of the 17.6
    // million pixels.
    std::memset(src.GetPixels(), 0xFF, static_cast<size_t>(src.GetBufferSize()));
    CKolvarSurface* dst = Blank(app, 1, 1, KE_PIXELFORMAT_ARGB8888);
    ASSERT_EQ(dst->DrawImageStretched(nullptr, &src, nullptr, KE_BLT_SMOOTH), KE_OK);
    // A 32-bit sum would wrap to 203,232,704 and give a mean of 11.
    EXPECT_EQ(dst->GetPixel(0, 0), 0xFFFFFFFFu);
    Free(dst);
    src.Release();
}

// The source colour is added without being multiplied by its own alpha, while the destination is
// scaled by 255 minus that alpha. The stored alpha is the source's 128. In the half tint, the
// tint's alpha 128 mixes that result with the old destination again: red (128 × 162 + 127 × 200)
// >> 8 = 180, green and blue 148.
TEST(SurfaceStretch, AlphaAndTintOf32BitPixels)
{
    CFakePaletteProvider app;
    struct Case {
        const char* name;
        // The value is only a marker in this table; it selects which of the two draw functions the
        // loop calls.
        uint32_t tint;       // 0xFFFFFFFF: the plain stretch
        uint32_t flags;
        std::vector<uint8_t> expected; // R, G, B, A
    } cases[] = {
        // 64 + ... : base 200 × 127 >> 8 = 99, then 255 × 64 >> 8 = 63; stored alpha 128.
        {"alpha", 0xFFFFFFFF, KE_BLT_ALPHA, {162, 162, 162, 128}},
        {"plain copy", 0xFFFFFFFF, 0, {64, 64, 64, 128}},
        // A red tint reaches the red channel in both byte orders.
        {"red tint", 0xFFFF0000, 0, {99 + 63, 99, 99, 128}},
        {"half tint", 0x80FF0000, 0, {(128 * 162 + 127 * 200) >> 8, (128 * 99 + 127 * 200) >> 8,
                                      (128 * 99 + 127 * 200) >> 8, 128}},
        {"tint alpha 0", 0x00FF0000, 0, {200, 200, 200, 255}},
    };
    for (int format : {KE_PIXELFORMAT_RGBA8888, KE_PIXELFORMAT_ARGB8888}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " format " << format);
            CKolvarSurface* src = Blank(app, 1, 1, format);
            CKolvarSurface* dst = Blank(app, 1, 1, format);
            // The source has alpha 128 and channels of 64, the destination is opaque with channels
            // of 200; the figures in the table rest on these.
            src->SetPixel(0, 0, 0x80404040);
            dst->SetPixel(0, 0, 0xFFC8C8C8);
            const int status = c.tint == 0xFFFFFFFF
                                   ? dst->DrawImageStretched(nullptr, src, nullptr, c.flags)
                                   : dst->DrawImageStretchedTinted(nullptr, src, nullptr, c.tint, c.flags);
            ASSERT_EQ(status, KE_OK);
            // GetPixel returns the same colour word for both byte orders, so one expected row
            // serves the two formats.
            const uint32_t got = dst->GetPixel(0, 0);
            EXPECT_EQ((std::vector<uint8_t>{uint8_t(got >> 16), uint8_t(got >> 8), uint8_t(got), uint8_t(got >> 24)}),
                      c.expected);
            Free(src);
            Free(dst);
        }
    }
    // Source alpha 0 is skipped.
    CKolvarSurface* src = Blank(app, 1, 1, KE_PIXELFORMAT_RGBA8888, 0);
    CKolvarSurface* dst = Blank(app, 1, 1, KE_PIXELFORMAT_RGBA8888, 0x12345678);
    // Even with a white tint this function looks at the source alpha. The plain stretch without
    // flags would have copied the raw 0 over the destination.
    ASSERT_EQ(dst->DrawImageStretchedTinted(nullptr, src, nullptr, 0xFFFFFFFF, 0), KE_OK);
    EXPECT_EQ(dst->GetRawPixel(0, 0), 0x12345678u);
    Free(src);
    Free(dst);
}

TEST(SurfaceStretch, KeyColorizeAndPlanesOfStretchedDraws)
{
    CFakePaletteProvider app;
    // 32-bit key: pixels whose low 24 bits are 0 are skipped.
    CKolvarSurface* src = Blank(app, 2, 1, KE_PIXELFORMAT_ARGB8888);
    // The key test ignores the top byte: this pixel has alpha 0x7F and is still skipped, while its
    // neighbour differs by a single bit and is copied whole.
    src->SetRawPixel(0, 0, 0x7F000000);
    src->SetRawPixel(1, 0, 0x7F000001);
    CKolvarSurface* dst = Blank(app, 2, 1, KE_PIXELFORMAT_ARGB8888, 0xFFABCDEF);
    ASSERT_EQ(dst->DrawImageStretched(nullptr, src, nullptr, KE_BLT_COLORKEY), KE_OK);
    EXPECT_EQ(dst->GetRawPixel(0, 0), 0xFFABCDEFu);
    EXPECT_EQ(dst->GetRawPixel(1, 0), 0x7F000001u);
    // Colorize takes only the alpha byte.
    dst->SetRawPixel(0, 0, 0xFFABCDEF);
    ASSERT_EQ(dst->DrawImageStretched(nullptr, src, nullptr, KE_BLT_COLORIZE), KE_OK);
    // The high byte comes from the source's 0x7F and the lower 24 bits stay. Without the key flag
    // the source pixel with zero colour bits counts too.
    EXPECT_EQ(dst->GetRawPixel(0, 0), 0x7FABCDEFu);
    Free(src);
    Free(dst);

    // 5-6-5 with planes: alpha-and-tint by the source plane, colorize copies plane values only.
    CKolvarSurface* s16 = Blank(app, 1, 1, KE_PIXELFORMAT_RGB565, 0xFFFF);
    CKolvarSurface* d16 = Blank(app, 1, 1, KE_PIXELFORMAT_RGB565, 0x0000);
    // 5-6-5 has no room for alpha, so it sits in a separate plane with one byte per pixel that has
    // to be created before GetAlphaPlane is used.
    ASSERT_EQ(s16->CreateAlphaPlane(), KE_OK);
    ASSERT_EQ(d16->CreateAlphaPlane(), KE_OK);
    s16->GetAlphaPlane()[0] = 0;
    // Differs from the source's 0, so the colorize draw below has something visible to change.
    d16->GetAlphaPlane()[0] = 9;
    ASSERT_EQ(d16->DrawImageStretched(nullptr, s16, nullptr, KE_BLT_ALPHA), KE_OK);
    EXPECT_EQ(d16->GetRawPixel(0, 0), 0u); // alpha 0 skipped
    ASSERT_EQ(d16->DrawImageStretched(nullptr, s16, nullptr, KE_BLT_COLORIZE), KE_OK);
    // The plane value went from 9 to 0 although the pixel itself was left alone.
    EXPECT_EQ(d16->GetAlphaPlane()[0], 0);
    EXPECT_EQ(d16->GetRawPixel(0, 0), 0u);
    // With plane value 255 the old destination is weighted by 0, so the result comes from the
    // source alone.
    s16->GetAlphaPlane()[0] = 255;
    ASSERT_EQ(d16->DrawImageStretched(nullptr, s16, nullptr, KE_BLT_ALPHA), KE_OK);
    // Opaque white: 255 × 248 >> 8 = 247 and 255 × 252 >> 8 = 251, narrowed back.
    EXPECT_EQ(d16->GetRawPixel(0, 0), uint32_t((247 >> 3) << 11 | (251 >> 2) << 5 | (247 >> 3)));
    Free(s16);
    Free(d16);

    // 4-4-4 with alpha or tint draws nothing.
    CKolvarSurface* s12 = Blank(app, 1, 1, KE_PIXELFORMAT_RGB444, 0x0FFF);
    CKolvarSurface* d12 = Blank(app, 1, 1, KE_PIXELFORMAT_RGB444, 0x0123);
    // Formats match, so the status is KE_OK and not KE_UNSUPPORTED; the unchanged pixel is what
    // shows that nothing was drawn.
    ASSERT_EQ(d12->DrawImageStretchedTinted(nullptr, s12, nullptr, 0xFF00FF00, 0), KE_OK);
    EXPECT_EQ(d12->GetRawPixel(0, 0), 0x0123u);
    Free(s12);
    Free(d12);
}

TEST(SurfaceStretch, PaletteTintGoesThroughTheLookup)
{
    CFakePaletteProvider app;
    // The raw value 5 is a palette index; the provider passed to Create supplies the colours
    // behind it.
    CKolvarSurface* src = Blank(app, 1, 1, KE_PIXELFORMAT_PAL8, 5);
    CKolvarSurface* dst = Blank(app, 1, 1, KE_PIXELFORMAT_PAL8, 0);
    ASSERT_EQ(dst->DrawImageStretchedTinted(nullptr, src, nullptr, 0xFFFFFFFF, 0), KE_OK);
    // 0xFFFFFFFF is no tint, and without a plane there is no alpha: a plain copy.
    EXPECT_EQ(dst->GetRawPixel(0, 0), 5u);
    // Palette entry 5 is 0x050A0F: yellow keeps 255 × 5 >> 8 = 4 and 255 × 10 >> 8 = 9, drops blue.
    ASSERT_EQ(dst->DrawImageStretchedTinted(nullptr, src, nullptr, 0xFFFFFF00, 0), KE_OK);
    const uint8_t* lookup = app.GetPaletteLookup();
    // The tinted colour has to be turned back into an index. The lookup is addressed by the top 4
    // bits of red, green and blue, 12 bits in all; 4, 9 and 0 have none of those bits set, so
    // entry 0 is expected.
    EXPECT_EQ(dst->GetRawPixel(0, 0), lookup[(4 >> 4) << 8 | (9 >> 4) << 4 | (0 >> 4)]);
    Free(src);
    Free(dst);
}

TEST(SurfaceTinted, TintTable)
{
    CFakePaletteProvider app;
    // The same arithmetic as the tinted stretch, without scaling. An opaque white tint still
    // lowers a channel of 100 to 255 × 100 >> 8 = 99. With tint alpha 128 that 99 is mixed with
    // the old 200: (128 × 99 + 127 × 200) >> 8 = 148, while the stored alpha stays the source's
    // 255.
    struct Case {
        const char* name;
        uint32_t colour;
        uint32_t source;       // colour word of the source pixel
        uint32_t flags;
        std::vector<uint8_t> expected; // R, G, B, A of the destination after the draw
    } cases[] = {
        {"alpha 0 draws nothing", 0x00FFFFFF, 0xFF646464, 0, {200, 200, 200, 255}},
        {"opaque white, opaque source", 0xFFFFFFFF, 0xFF646464, 0, {99, 99, 99, 255}},
        {"red on half-alpha source", 0xFFFF0000, 0x80404040, 0, {162, 99, 99, 128}},
        {"half-alpha tint", 0x80FFFFFF, 0xFF646464, 0,
         {(128 * 99 + 127 * 200) >> 8, (128 * 99 + 127 * 200) >> 8, (128 * 99 + 127 * 200) >> 8, 255}},
        {"source alpha 0 skipped", 0xFFFFFFFF, 0x00000000, 0, {200, 200, 200, 255}},
    };
    for (int format : {KE_PIXELFORMAT_RGBA8888, KE_PIXELFORMAT_ARGB8888}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " format " << format);
            CKolvarSurface* src = Blank(app, 1, 1, format);
            CKolvarSurface* dst = Blank(app, 1, 1, format);
            src->SetPixel(0, 0, c.source);
            dst->SetPixel(0, 0, 0xFFC8C8C8);
            ASSERT_EQ(dst->DrawImageTinted(0, 0, src, nullptr, c.colour, c.flags), KE_OK);
            const uint32_t got = dst->GetPixel(0, 0);
            EXPECT_EQ((std::vector<uint8_t>{uint8_t(got >> 16), uint8_t(got >> 8), uint8_t(got), uint8_t(got >> 24)}),
                      c.expected);
            Free(src);
            Free(dst);
        }
    }
}

TEST(SurfaceTinted, MirroringClippingKeyAndStatuses)
{
    CFakePaletteProvider app;
    // Three opaque source pixels with distinct red, drawn at x = 1 of a 4-pixel row.
    CKolvarSurface* src = Blank(app, 3, 1, KE_PIXELFORMAT_RGBA8888);
    // Written as bytes, since in this format red comes first in memory; the values are 10, 110 and
    // 210.
    for (int x = 0; x < 3; ++x)
        SetBytes(*src, x, 0, {uint8_t(10 + 100 * x), 0, 0, 255});
    // Reads the first byte of each pixel in row 0, so a pixel that was not drawn gives 0.
    auto reds = [](CKolvarSurface& d) {
        std::vector<int> r;
        for (int x = 0; x < d.GetWidth(); ++x)
            r.push_back(Bytes(d, x, 0)[0]);
        return r;
    };
    // Opaque white keeps s × 255 >> 8: 9, 109, 209.
    struct Case {
        // Mirroring turns the row into 209, 109, 9 before the position is applied, so at x = -1
        // the pixel cut off is the source's last column and 109, 9 remain. With KE_BLT_CENTER_X
        // the 3-pixel source lands at pixel 1 of 4 although x is 3.
        int x;
        uint32_t flags;
        std::vector<int> red;
    } cases[] = {
        {1, 0, {0, 9, 109, 209}},
        {1, KE_BLT_MIRROR_X, {0, 209, 109, 9}},
        {-1, 0, {109, 209, 0, 0}},
        {-1, KE_BLT_MIRROR_X, {109, 9, 0, 0}},
        {3, KE_BLT_CENTER_X, {0, 9, 109, 209}},
        {2, 0, {0, 0, 9, 109}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " flags " << c.flags);
        CKolvarSurface* dst = Blank(app, 4, 1, KE_PIXELFORMAT_RGBA8888, 0);
        ASSERT_EQ(dst->DrawImageTinted(c.x, 0, src, nullptr, 0xFFFFFFFF, c.flags), KE_OK);
        EXPECT_EQ(reds(*dst), c.red);
        Free(dst);
    }
    // A keyed source pixel (raw low 24 bits 0) is skipped.
    SetBytes(*src, 1, 0, {0, 0, 0, 255});
    CKolvarSurface* dst = Blank(app, 4, 1, KE_PIXELFORMAT_RGBA8888, 0x01010101);
    // The keyed pixel is opaque, so if it stays undrawn the key is the reason and not its alpha.
    ASSERT_EQ(dst->DrawImageTinted(0, 0, src, nullptr, 0xFFFFFFFF, KE_BLT_COLORKEY), KE_OK);
    EXPECT_EQ(BytesOf(*dst, 1, 0), (std::vector<uint8_t>{1, 1, 1, 1}));

    CKolvarSurface* s5 = Blank(app, 1, 1, KE_PIXELFORMAT_RGB888);
    CKolvarSurface* d5 = Blank(app, 1, 1, KE_PIXELFORMAT_RGB888);
    CKolvarSurface empty;
    // Matching formats are not enough here: this draw refuses RGB888, while the stretched draws
    // return KE_OK and do nothing.
    EXPECT_EQ(d5->DrawImageTinted(0, 0, s5, nullptr, 0xFFFFFFFF, 0), KE_UNSUPPORTED);
    EXPECT_EQ(empty.DrawImageTinted(0, 0, src, nullptr, 0xFFFFFFFF, 0), KE_NOT_READY);
    EXPECT_EQ(dst->DrawImageTinted(0, 0, s5, nullptr, 0xFFFFFFFF, 0), KE_UNSUPPORTED);
    EXPECT_EQ(dst->DrawImageTinted(0, 0, nullptr, nullptr, 0xFFFFFFFF, 0), KE_BAD_ARGUMENT);
    // A position right of the surface is a successful empty draw.
    EXPECT_EQ(dst->DrawImageTinted(10, 0, src, nullptr, 0xFFFFFFFF, 0), KE_OK);
    for (CKolvarSurface* s : {src, dst, s5, d5})
        Free(s);
}

TEST(SurfaceTinted, Tint565UsesTheSourcePlane)
{
    CFakePaletteProvider app;
    CKolvarSurface* src = Blank(app, 1, 1, KE_PIXELFORMAT_RGB565, 0xFFFF);
    CKolvarSurface* dst = Blank(app, 1, 1, KE_PIXELFORMAT_RGB565, 0x0000);
    ASSERT_EQ(src->CreateAlphaPlane(), KE_OK);
    // The pixel is white but its plane value is 0, so the black destination must survive.
    src->GetAlphaPlane()[0] = 0;
    ASSERT_EQ(dst->DrawImageTinted(0, 0, src, nullptr, 0xFFFFFFFF, 0), KE_OK);
    EXPECT_EQ(dst->GetRawPixel(0, 0), 0u);
    src->GetAlphaPlane()[0] = 255;
    ASSERT_EQ(dst->DrawImageTinted(0, 0, src, nullptr, 0xFF00FF00, 0), KE_OK);
    // Green widens to 252 and becomes 255 × 252 >> 8 = 251, which narrows to 62 and gives 0x07C0.
    // The tint's zero red and blue remove the other two fields.
    EXPECT_EQ(dst->GetRawPixel(0, 0), uint32_t((251 >> 2) << 5));
    Free(src);
    Free(dst);
}

namespace {

// A source whose pixels carry their column + 1 in red and row + 1 in green, opaque.
CKolvarSurface* RowColumnSource(CFakePaletteProvider& app, int w, int h)
{
    // Counting from 1 separates column 0 from the zero background; sizes must stay below 256 to
    // fit a byte. The caller frees the surface.
    CKolvarSurface* s = Blank(app, w, h, KE_PIXELFORMAT_RGBA8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetBytes(*s, x, y, {uint8_t(x + 1), uint8_t(y + 1), 0, 255});
    return s;
}

} // namespace

TEST(SurfaceRotated, UprightDrawIsCentredOnBothSides)
{
    CFakePaletteProvider app;
    // Width 14 over size 10: the width spans 14 pixels, one source pixel per destination pixel.
    CKolvarSurface* src = RowColumnSource(app, 14, 10);
    CKolvarSurface* dst = Blank(app, 40, 40, KE_PIXELFORMAT_RGBA8888);
    // The size is half the side of the square that is visited, so size 10 covers 10 pixels to each
    // side of (20, 20).
    ASSERT_EQ(dst->DrawImageRotated(20, 20, src, 0.0f, 10, 0), KE_OK);
    // The centre takes the source's middle column and middle row (7, 5), not row 7.
    EXPECT_EQ(BytesOf(*dst, 20, 20), (std::vector<uint8_t>{8, 6, 0, 255}));
    // u = 65535 falls just short of one pixel per step: dx = −5 reads column 7 − 5.
    EXPECT_EQ(BytesOf(*dst, 15, 20)[0], 3);
    // dy = -5 reaches row 0, whose green value is 1; one pixel further up the source row would be
    // -1.
    EXPECT_EQ(BytesOf(*dst, 20, 15)[1], 1);
    // Beyond the source nothing is drawn; outside the square of half side 10 neither.
    EXPECT_EQ(BytesOf(*dst, 20, 14), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(BytesOf(*dst, 9, 20), (std::vector<uint8_t>{0, 0, 0, 0}));
    Free(src);
    Free(dst);
}

TEST(SurfaceRotated, QuarterTurnMovesColumnsToRows)
{
    CFakePaletteProvider app;
    CKolvarSurface* src = RowColumnSource(app, 14, 14);
    CKolvarSurface* dst = Blank(app, 40, 40, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(dst->DrawImageRotated(20, 20, src, float(M_PI / 2), 10, 0), KE_OK);
    // Going down the destination walks the source to the right; going right walks it upward.
    int lastRed = 0;
    // Stays between -6 and 5, inside the 14 source columns around column 7, so that each pixel is
    // drawn and the edge plays no part.
    for (int dy = -6; dy <= 5; ++dy) {
        const std::vector<uint8_t> p = BytesOf(*dst, 20, 20 + dy);
        ASSERT_EQ(p[3], 255) << dy;
        EXPECT_EQ(p[1], 8) << dy; // the middle row
        // Not strictly greater: a step just under one source pixel can read the same column twice
        // in a row.
        EXPECT_GE(p[0], lastRed) << dy;
        lastRed = p[0];
    }
    // Green holds the source row + 1, so the larger value on the left shows that moving right goes
    // up in the source.
    EXPECT_GT(BytesOf(*dst, 15, 20)[1], BytesOf(*dst, 25, 20)[1]);
    Free(src);
    Free(dst);
}

TEST(SurfaceRotated, StatusesKeyBlendAndPlanes)
{
    CFakePaletteProvider app;
    CKolvarSurface* src = RowColumnSource(app, 14, 14);
    CKolvarSurface* dst = Blank(app, 20, 20, KE_PIXELFORMAT_RGBA8888, 0x01010101);
    // Size 0, a negative size, a square that ends left of the surface and one that starts below
    // it. These succeed without drawing, unlike the angle that is not a number.
    struct Case {
        int x, y, size;
        float angle;
    } nothing[] = {{10, 10, 0, 0.0f}, {10, 10, -3, 0.0f}, {-20, 10, 5, 0.0f}, {10, 40, 5, 0.0f}};
    for (const Case& c : nothing) {
        EXPECT_EQ(dst->DrawImageRotated(c.x, c.y, src, c.angle, c.size, 0), KE_OK);
        EXPECT_EQ(dst->GetRawPixel(10, 10), 0x01010101u);
    }
    EXPECT_EQ(dst->DrawImageRotated(10, 10, src, NAN, 5, 0), KE_BAD_ARGUMENT);
    EXPECT_EQ(dst->DrawImageRotated(10, 10, nullptr, 0.0f, 5, 0), KE_BAD_ARGUMENT);
    CKolvarSurface* s5 = Blank(app, 2, 2, KE_PIXELFORMAT_RGB565);
    EXPECT_EQ(dst->DrawImageRotated(10, 10, s5, 0.0f, 5, 0), KE_UNSUPPORTED);

    // Centring flags put the centre in the middle; the clip bounds the square.
    const CKolvarRect clip = Rect(0, 0, 10, 20);
    dst->SetClipRect(&clip);
    // The position (0, 0) is overridden by the flags, which place the centre at (10, 10) of the 20
    // × 20 surface.
    ASSERT_EQ(dst->DrawImageRotated(0, 0, src, 0.0f, 10, KE_BLT_CENTER_X | KE_BLT_CENTER_Y), KE_OK);
    // Column 9 is the last one inside the clip and takes the source's alpha 255; column 10, the
    // centre itself, is already outside and keeps its value.
    EXPECT_EQ(BytesOf(*dst, 9, 10)[3], 255);
    EXPECT_EQ(dst->GetRawPixel(10, 10), 0x01010101u);
    // A null rectangle lifts the clip again.
    dst->SetClipRect(nullptr);

    // Blend averages whole words with the half mask: (0x01... & FE..) >> 1 is 0.
    Free(dst);
    dst = Blank(app, 20, 20, KE_PIXELFORMAT_RGBA8888, 0xFEFEFEFE);
    ASSERT_EQ(dst->DrawImageRotated(10, 10, src, 0.0f, 10, KE_BLT_BLEND), KE_OK);
    const uint8_t* centre = Bytes(*src, 7, 7);
    // Clearing the low bit of each byte before the shift keeps it from sliding into the next
    // channel. The source centre is 8, 6, 0, 255 and half of 0xFE is 0x7F, so red becomes 4 + 127
    // = 131, green 3 + 127 = 130, blue 127 and alpha 127 + 127 = 254.
    EXPECT_EQ(BytesOf(*dst, 10, 10), (std::vector<uint8_t>{uint8_t((centre[0] & 0xFE) / 2 + 0x7F),
                                                           uint8_t((centre[1] & 0xFE) / 2 + 0x7F),
                                                           0x7F, uint8_t(0x7F + 0x7F)}));

    // 16-bit with planes: keyed pixels skipped, plane values copied with the pixels.
    CKolvarSurface* s16 = Blank(app, 14, 14, KE_PIXELFORMAT_RGB565, 0x1234);
    CKolvarSurface* d16 = Blank(app, 20, 20, KE_PIXELFORMAT_RGB565, 0x0F0F);
    ASSERT_EQ(s16->CreateAlphaPlane(), KE_OK);
    ASSERT_EQ(d16->CreateAlphaPlane(), KE_OK);
    std::memset(s16->GetAlphaPlane(), 77, 14 * 14);
    std::memset(d16->GetAlphaPlane(), 1, 20 * 20);
    // Pixel (7, 7) is the one the destination centre reads, so the centre is where the key must
    // take effect.
    s16->SetRawPixel(7, 7, 0);
    ASSERT_EQ(d16->DrawImageRotated(10, 10, s16, 0.0f, 10, KE_BLT_COLORKEY), KE_OK);
    EXPECT_EQ(d16->GetRawPixel(10, 10), 0x0F0Fu);
    // The plane is stored row by row without padding, at y × width + x. A skipped pixel keeps its
    // plane value as well as its colour.
    EXPECT_EQ(d16->GetAlphaPlane()[10 * 20 + 10], 1);
    // (11, 11) still reads (7, 7): 65535 is just short of one pixel per step.
    EXPECT_EQ(d16->GetRawPixel(12, 12), 0x1234u);
    EXPECT_EQ(d16->GetAlphaPlane()[12 * 20 + 12], 77);

    // Palette blend writes only where column and row have equal parity.
    CKolvarSurface* s8 = Blank(app, 14, 14, KE_PIXELFORMAT_PAL8, 9);
    CKolvarSurface* d8 = Blank(app, 20, 20, KE_PIXELFORMAT_PAL8, 0);
    // Halving and adding palette indices would name an unrelated entry, so this blend writes a
    // checkerboard of whole source pixels instead.
    ASSERT_EQ(d8->DrawImageRotated(10, 10, s8, 0.0f, 10, KE_BLT_BLEND), KE_OK);
    EXPECT_EQ(d8->GetRawPixel(10, 10), 9u);
    EXPECT_EQ(d8->GetRawPixel(11, 10), 0u);
    EXPECT_EQ(d8->GetRawPixel(11, 11), 9u);
    for (CKolvarSurface* s : {src, dst, s5, s16, d16, s8, d8})
        Free(s);
}

TEST(SurfaceStretch, UnitFormsAndTransformedDraw)
{
    CFakePaletteProvider app;
    CMarked src(app, 2, 1, KE_PIXELFORMAT_RGBA8888);
    CKolvarSurface* dst = Blank(app, 8, 1, KE_PIXELFORMAT_RGBA8888);
    CKolvarRectF right;
    // Unit coordinates span the whole destination from 0 to 1: on 8 pixels this rectangle covers 4
    // to 8, and the 2 source columns take 2 pixels each.
    right.left = 0.5f, right.top = 0.0f, right.right = 1.0f, right.bottom = 1.0f;
    ASSERT_EQ(dst->DrawImageStretchedUnit(&right, &src.s, nullptr, 0), KE_OK);
    EXPECT_EQ(RowColumns(*dst, 0, 8), (std::vector<int>{-1, -1, -1, -1, 0, 0, 1, 1}));

    // The transformed draw moves {0, 0, 1, 1} by the matrix's translation only.
    CKolvarSurface* moved = Blank(app, 8, 1, KE_PIXELFORMAT_RGBA8888);
    CKolvarMatrix4 m;
    m.SetIdentity();
    // Element 3 is the translation in x. The unit rectangle moves to 0.5 to 1.5, pixels 4 to 12,
    // with 4 pixels for each source column. The surface ends at 8, so just column 0 is seen.
    m.m[3] = 0.5f;
    ASSERT_EQ(moved->DrawImageTransformed(nullptr, &m, &src.s, nullptr, 0), KE_OK);
    EXPECT_EQ(RowColumns(*moved, 0, 8), (std::vector<int>{-1, -1, -1, -1, 0, 0, 0, 0}));
    // A null matrix leaves the rectangle where it is, and the draw covers the earlier result
    // completely.
    ASSERT_EQ(moved->DrawImageTransformed(nullptr, nullptr, &src.s, nullptr, 0), KE_OK);
    EXPECT_EQ(RowColumns(*moved, 0, 8), (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1}));

    // The rotated unit form takes its size in unit x.
    CKolvarSurface* r = Blank(app, 40, 40, KE_PIXELFORMAT_RGBA8888);
    CKolvarSurface* rs = RowColumnSource(app, 14, 10);
    // 0.5 of 40 pixels is 20 and 0.25 of 40 is 10, so this is the same draw as in
    // UprightDrawIsCentredOnBothSides and has to give the same centre pixel.
    ASSERT_EQ(r->DrawImageRotatedUnit(CKolvarVector2(0.5f, 0.5f), rs, 0.0f, 0.25f, 0), KE_OK);
    EXPECT_EQ(BytesOf(*r, 20, 20), (std::vector<uint8_t>{8, 6, 0, 255}));
    for (CKolvarSurface* s : {dst, moved, r, rs})
        Free(s);
}
