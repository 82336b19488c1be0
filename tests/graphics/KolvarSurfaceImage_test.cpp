// Surfaces loaded from packs with alpha companions, alpha buffers, and saved images read back by
// ImageMagick.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FakePaletteProvider.h"
#include "ImageFixtures.h"
#include "KolvarFile.h"
#include "KolvarMediaPack.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "KolvarSurface.h"

namespace {

// Pitch is in bytes, so rows are stepped with it rather than with width times pixel size. The
// pointer goes straight into the surface's buffer, so take a fresh one after each load.
const uint8_t* PixelAt(CKolvarSurface& s, int x, int y)
{
    return s.GetPixels() + y * s.GetPitch() + x * s.GetBytesPerPixel();
}

// Reads two bytes, so it suits only the 16-bit formats. Copying with memcpy avoids reading a byte
// buffer through a uint16_t pointer; the value comes out in the machine's own byte order.
uint16_t Word(CKolvarSurface& s, int x, int y)
{
    uint16_t v;
    std::memcpy(&v, PixelAt(s, x, y), 2);
    return v;
}

// Width and height differ, so a mix-up of x and y in a loader cannot pass the size checks.
const int kBoardW = 24, kBoardH = 16;

// board.jpg (colour pattern), board_alpha.jpg (grey pattern of the same size), icon.png and
// lone.jpg (no companion), and djpeg's decodings of the two boards.
struct CBoardFixtures {
    CImageFixtures fx;
    std::string board, alpha, icon, lone;
    std::vector<uint8_t> boardPixels, alphaValues;

    CBoardFixtures()
    {
        // Both boards use this one size, which is what lets alphaValues and boardPixels be indexed
        // by the same pixel number.
        const std::string size = "--size " + std::to_string(kBoardW) + "x" + std::to_string(kBoardH);
        board = fx.Jpeg("board.jpg", size + " --channels 3 --pattern");
        alpha = fx.Jpeg("board_alpha.jpg", size + " --channels 1 --pattern");
        icon = fx.Png("icon.png", "--size 4x4 --channels 3 --fill 10,20,30");
        lone = fx.Jpeg("lone.jpg", size + " --channels 3 --fill 90,90,90");
        // JPEG is lossy, so the expected values come from decoding the written files, not from the
        // pattern that produced them. The colour board gives three bytes a pixel and the grey one
        // a single byte, with no padding between rows.
        boardPixels = fx.DecodeJpeg(board);
        alphaValues = fx.DecodeJpeg(alpha);
    }

    // The board's expected colour channel k at (x, y) once the companion's alpha is applied.
    unsigned Expected(int x, int y, int k) const
    {
        const unsigned a = alphaValues[y * kBoardW + x];
        const unsigned c = boardPixels[(y * kBoardW + x) * 3 + k];
        // The product is taken before the shift: 200 with alpha 128 gives 25600 >> 8 = 100. Alpha
        // 255 has to be a separate case, since 200 * 255 >> 8 would give 199 and darken opaque
        // pixels.
        return a == 255 ? c : c * a >> 8;
    }
};

// Expects a four-byte format with alpha in byte 3, so callers load as RGBA8888. A failed ASSERT
// here returns from this helper only; the calling test carries on.
void ExpectBoardWithAlpha(const CBoardFixtures& b, CKolvarSurface& s)
{
    // Checked first because the loops and Expected index alphaValues without any bounds check of
    // their own.
    ASSERT_EQ(b.alphaValues.size(), size_t(kBoardW * kBoardH));
    ASSERT_EQ(s.GetWidth(), kBoardW);
    ASSERT_EQ(s.GetHeight(), kBoardH);
    for (int y = 0; y < kBoardH; ++y)
        for (int x = 0; x < kBoardW; ++x) {
            const uint8_t* p = PixelAt(s, x, y);
            // Alpha has to match djpeg's value exactly, while the colours below may be off by one.
            ASSERT_EQ(p[3], b.alphaValues[y * kBoardW + x]) << x << "," << y;
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(p[k], b.Expected(x, y, k), 1) << x << "," << y;
        }
}

} // namespace

TEST(SurfaceImage, PackCompanionGivesAlphaFromItsBlueChannel)
{
    CBoardFixtures b;
    CFakePaletteProvider app;
    // Each item is the entry name, an equals sign and the file to store. The order matters: the
    // load by index below counts from 0 and expects the icon at 2.
    const std::string pack = b.fx.Pack("t.kmp", {"/board.jpg=" + b.board, "/board_alpha.jpg=" + b.alpha,
                                                 "/icon.png=" + b.icon, "/lone.jpg=" + b.lone});
    CKolvarMediaPack kmp;
    ASSERT_EQ(kmp.Open(CKolvarString(pack.c_str()), CKolvarString()), KE_OK);

    CKolvarSurface s;
    // A size of 0 by 0 leaves the dimensions to the image; the surface is expected to come out at
    // 24 by 16.
    CKolvarSurfaceDesc options(0, 0, KE_PIXELFORMAT_RGBA8888, KE_SURFACE_ALPHA_IMAGE);
    ASSERT_EQ(s.LoadImageFromPack(&app, &kmp, CKolvarString("/board.jpg"), 0, &options), KE_OK);
    ExpectBoardWithAlpha(b, s);
    EXPECT_EQ(s.GetName().Compare(CKolvarString("/board.jpg")), 0);

    // 0x10 wins over 0x20: the image keeps its own opaque alpha.
    CKolvarSurfaceDesc never(0, 0, KE_PIXELFORMAT_RGBA8888, KE_SURFACE_ALPHA_IMAGE | KE_SURFACE_NO_ALPHA_IMAGE);
    ASSERT_EQ(s.LoadImageFromPack(&app, &kmp, CKolvarString("/board.jpg"), 0, &never), KE_OK);
    EXPECT_EQ(PixelAt(s, 3, 3)[3], 255);

    // A PNG carries its own alpha (the companion step answers 11), a JPEG without a companion finds
    // none (8): both quietly, the image loads.
    ASSERT_EQ(s.LoadImageFromPack(&app, &kmp, CKolvarString("/icon.png"), 0, &options), KE_OK);
    // The PNG was made with three channels, so the 255 is filled in by the load and not read from
    // the file.
    EXPECT_EQ(std::vector<uint8_t>(PixelAt(s, 0, 0), PixelAt(s, 0, 0) + 4),
              (std::vector<uint8_t>{10, 20, 30, 255}));
    // Calling the companion step directly shows the status that the load just above did not pass
    // on: the image load answered KE_OK all the same.
    EXPECT_EQ(s.LoadAlphaImage(CKolvarString("/icon.png"), &kmp), KE_UNSUPPORTED);
    ASSERT_EQ(s.LoadImageFromPack(&app, &kmp, CKolvarString("/lone.jpg"), 0, &options), KE_OK);
    EXPECT_EQ(PixelAt(s, 0, 0)[3], 255);
    EXPECT_EQ(s.LoadAlphaImage(CKolvarString("/lone.jpg"), &kmp), KE_NOT_FOUND);
    // A name with no extension gives the same answer as a name whose companion is absent.
    EXPECT_EQ(s.LoadAlphaImage(CKolvarString("/nodot"), &kmp), KE_NOT_FOUND);

    // By index (an empty name); a missing entry is 8.
    ASSERT_EQ(s.LoadImageFromPack(&app, &kmp, CKolvarString(), 2, nullptr), KE_OK);
    EXPECT_EQ(s.GetWidth(), 4);
    EXPECT_EQ(s.GetName().Compare(CKolvarString("/icon.png")), 0);
    EXPECT_EQ(s.LoadImageFromPack(&app, &kmp, CKolvarString("/none.jpg"), 0, nullptr), KE_NOT_FOUND);
    // A null pack is refused as a bad argument, which keeps it distinct from an entry that is not
    // there.
    EXPECT_EQ(s.LoadImageFromPack(&app, nullptr, CKolvarString("/board.jpg"), 0, nullptr), KE_BAD_ARGUMENT);
    s.Release();
}

// The companion's grey keeps all 8 bits whatever the image's own format.
TEST(SurfaceImage, CompanionIntoOtherFormatsFillsTheirPlanes)
{
    CBoardFixtures b;
    CFakePaletteProvider app;
    const std::string pack = b.fx.Pack("t.kmp", {"/board.jpg=" + b.board, "/board_alpha.jpg=" + b.alpha});
    CKolvarMediaPack kmp;
    ASSERT_EQ(kmp.Open(CKolvarString(pack.c_str()), CKolvarString()), KE_OK);
    for (int format : {KE_PIXELFORMAT_RGB565, KE_PIXELFORMAT_PAL8, KE_PIXELFORMAT_RGB888}) {
        SCOPED_TRACE(format);
        CKolvarSurface s;
        CKolvarSurfaceDesc options(0, 0, format, KE_SURFACE_ALPHA_IMAGE);
        ASSERT_EQ(s.LoadImageFromPack(&app, &kmp, CKolvarString("/board.jpg"), 0, &options), KE_OK);
        // These formats keep the companion's alpha in a separate plane. The check must stop the
        // round before the loop reads through a null pointer.
        ASSERT_NE(s.GetAlphaPlane(), nullptr);
        // The plane is one byte a pixel with no row padding, so a single index covers all 24 * 16
        // = 384 values.
        for (int i = 0; i < kBoardW * kBoardH; ++i)
            ASSERT_EQ(s.GetAlphaPlane()[i], b.alphaValues[i]) << i;
        s.Release();
    }
}

// The files are scrambled before packing, and opening the pack with the same key must undo that
// for the image and its companion alike. ExpectBoardWithAlpha would fail if either one stayed
// scrambled.
TEST(SurfaceImage, KeyedPackEntriesAreUnscrambled)
{
    CBoardFixtures b;
    CFakePaletteProvider app;
    const CKolvarString key("pack-key-42");
    const std::string scrambled[] = {b.fx.Path("board.s"), b.fx.Path("board_alpha.s")};
    const std::string plain[] = {b.board, b.alpha};
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> bytes = CImageFixtures::Read(plain[i]);
        // Apply works in place and the length stays the same, so the buffer can be written out as
        // it is. The result goes to a new file, leaving the plain one alone.
        ASSERT_EQ(CKolvarDataScrambler::Apply(key, bytes.data(), static_cast<int>(bytes.size())), KE_OK);
        CImageFixtures::Write(scrambled[i], bytes);
    }
    const std::string pack =
        b.fx.Pack("k.kmp", {"/board.jpg=" + scrambled[0], "/board_alpha.jpg=" + scrambled[1]});
    CKolvarMediaPack kmp;
    ASSERT_EQ(kmp.Open(CKolvarString(pack.c_str()), key), KE_OK);
    CKolvarSurface s;
    CKolvarSurfaceDesc options(0, 0, KE_PIXELFORMAT_RGBA8888, KE_SURFACE_ALPHA_IMAGE);
    ASSERT_EQ(s.LoadImageFromPack(&app, &kmp, CKolvarString("/board.jpg"), 0, &options), KE_OK);
    ExpectBoardWithAlpha(b, s);

    // Without the key the scrambled bytes are no image.
    CKolvarMediaPack unkeyed;
    // Opening does not test the key: it succeeds without one, and the mismatch shows only when an
    // entry is loaded.
    ASSERT_EQ(unkeyed.Open(CKolvarString(pack.c_str()), CKolvarString()), KE_OK);
    EXPECT_EQ(s.LoadImageFromPack(&app, &unkeyed, CKolvarString("/board.jpg"), 0, &options), KE_OUT_OF_MEMORY);
    s.Release();
}

// Only the board's path is given; the loader has to find board_alpha.jpg by itself from that name.
TEST(SurfaceImage, FileCompanionBesideTheImage)
{
    CBoardFixtures b;
    CFakePaletteProvider app;
    CKolvarSurface s;
    CKolvarSurfaceDesc options(0, 0, KE_PIXELFORMAT_RGBA8888, KE_SURFACE_ALPHA_IMAGE);
    ASSERT_EQ(s.LoadImageFromFile(&app, CKolvarString(b.board.c_str()), &options), KE_OK);
    ExpectBoardWithAlpha(b, s);
    // A dot in a folder name is no extension.
    EXPECT_EQ(s.LoadAlphaImage(CKolvarString("/tmp/some.dir/board"), nullptr), KE_NOT_FOUND);
    s.Release();
}

TEST(SurfaceImage, SetAlphaFromBufferTable)
{
    CFakePaletteProvider app;
    // One value that scales and one that must leave its pixel alone, so each case below tests both
    // branches at once.
    const uint8_t alpha[2] = {128, 255};
    // Describes the raw alpha bytes, one per pixel, as a palette-format image. The pitch is set by
    // hand, and one smaller than the width is refused further down.
    CKolvarSurfaceDesc buffer(2, 1, KE_PIXELFORMAT_PAL8);
    buffer.pitch = 2;

    // 32-bit: colour × a >> 8 and the alpha byte where a ≠ 255.
    for (int format : {KE_PIXELFORMAT_ARGB8888, KE_PIXELFORMAT_RGBA8888}) {
        CKolvarSurface s;
        CKolvarSurfaceDesc desc(2, 1, format);
        ASSERT_EQ(s.Create(&app, &desc), KE_OK);
        std::memset(s.GetPixels(), 200, 8);
        // Gives the second pixel an alpha of its own. Its entry in the table is 255, so the 7 must
        // survive: 255 means leave the pixel untouched, not make it opaque.
        s.GetPixels()[7] = 7;
        ASSERT_EQ(s.SetAlphaFromBuffer(&buffer, alpha), KE_OK);
        // The first pixel becomes 200 * 128 >> 8 = 100 in each colour and takes 128 as its alpha.
        // The colour bytes are equal, so one expected list serves both channel orders.
        EXPECT_EQ(std::vector<uint8_t>(s.GetPixels(), s.GetPixels() + 8),
                  (std::vector<uint8_t>{100, 100, 100, 128, 200, 200, 200, 7}));
        EXPECT_EQ(s.GetAlphaPlane(), nullptr);
        s.Release();
    }

    // 16-bit: a plane, and each format's own fields scaled.
    struct Case {
        int format;
        // The half values scale each field by 128 >> 8: 31 gives 15, the six-bit green's 63 gives
        // 31, and 15 gives 7. Scaling the whole word at once would carry bits from one field into
        // the next.
        uint16_t white, half;
    } cases[] = {{KE_PIXELFORMAT_RGB565, 0xFFFF, (15 << 11) | (31 << 5) | 15},
                 {KE_PIXELFORMAT_RGB555, 0x7FFF, (15 << 10) | (15 << 5) | 15},
                 {KE_PIXELFORMAT_RGB444, 0x0FFF, 0x0777}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CKolvarSurface s;
        CKolvarSurfaceDesc desc(2, 1, c.format);
        ASSERT_EQ(s.Create(&app, &desc), KE_OK);
        s.SetRawPixel(0, 0, c.white);
        s.SetRawPixel(1, 0, c.white);
        ASSERT_EQ(s.SetAlphaFromBuffer(&buffer, alpha), KE_OK);
        ASSERT_NE(s.GetAlphaPlane(), nullptr);
        EXPECT_EQ(s.GetAlphaPlane()[0], 128);
        EXPECT_EQ(s.GetAlphaPlane()[1], 255);
        EXPECT_EQ(Word(s, 0, 0), c.half);
        // Alpha 255 has to skip the scaling here too, or a five-bit 31 would drop to 31 * 255 >> 8
        // = 30.
        EXPECT_EQ(Word(s, 1, 0), c.white);
        s.Release();
    }

    // Palette pixels get the plane and keep their indexes.
    CKolvarSurface pal;
    CKolvarSurfaceDesc palDesc(2, 1, KE_PIXELFORMAT_PAL8);
    ASSERT_EQ(pal.Create(&app, &palDesc), KE_OK);
    pal.SetRawPixel(0, 0, 77);
    ASSERT_EQ(pal.SetAlphaFromBuffer(&buffer, alpha), KE_OK);
    // An index is not a brightness: scaling 77 by 128 would give 38, another palette entry
    // altogether.
    EXPECT_EQ(*PixelAt(pal, 0, 0), 77);
    EXPECT_EQ(pal.GetAlphaPlane()[0], 128);

    // Refusals change nothing.
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(2, 1, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(s.Create(&app, &desc), KE_OK);
    std::memset(s.GetPixels(), 200, 8);
    // Each descriptor has one thing wrong: its size, its format or its pitch. That ties each
    // status below to a single cause.
    CKolvarSurfaceDesc other(3, 1, KE_PIXELFORMAT_PAL8), notPal(2, 1, KE_PIXELFORMAT_RGBA8888),
        overlapping(2, 1, KE_PIXELFORMAT_PAL8);
    other.pitch = 3;
    notPal.pitch = 2;
    overlapping.pitch = 1;
    // The descriptor claims three bytes while the array holds two, so the size has to be refused
    // before any alpha is read.
    EXPECT_EQ(s.SetAlphaFromBuffer(&other, alpha), KE_BAD_FORMAT);
    EXPECT_EQ(s.SetAlphaFromBuffer(&notPal, alpha), KE_UNSUPPORTED);
    EXPECT_EQ(s.SetAlphaFromBuffer(&overlapping, alpha), KE_BAD_ARGUMENT);
    EXPECT_EQ(s.SetAlphaFromBuffer(&buffer, nullptr), KE_BAD_ARGUMENT);
    // All eight bytes are compared, alpha included, so a refusal that came after a partial write
    // would show.
    EXPECT_EQ(std::vector<uint8_t>(s.GetPixels(), s.GetPixels() + 8), std::vector<uint8_t>(8, 200));
    CKolvarSurface empty;
    CKolvarSurfaceDesc none(0, 0, KE_PIXELFORMAT_PAL8);
    EXPECT_EQ(empty.SetAlphaFromBuffer(&none, alpha), KE_NOT_READY);
    s.Release();
    pal.Release();
}

namespace {

// A small pattern of colours; JPEG, being lossy, gets one flat colour instead.
uint32_t SaveColour(int x, int y, bool flat)
{
    // The colours are packed as ARGB with full alpha. The pattern fits the 6 by 4 image used
    // below: at x = 5, y = 3 the fields are 208, 192 and 156. At x = 7 red would reach 288 and
    // spill into alpha, so a wider image needs smaller steps.
    if (flat)
        return 0xFF6496C8u;
    return 0xFF000000u | uint32_t(x * 40 + 8) << 16 | uint32_t(y * 60 + 12) << 8 | uint32_t(x * 10 + y * 30 + 16);
}

} // namespace

TEST(SurfaceImage, SavedImagesReadBackByImageMagick)
{
    struct Case {
        int format;
        const char* name;
        // Also picks the picture: passed to SaveColour as a bool, any value but 0 selects the flat
        // colour.
        int tolerance;
    } cases[] = {
        {KE_PIXELFORMAT_RGBA8888, "a.png", 0}, {KE_PIXELFORMAT_ARGB8888, "b.png", 0},
        {KE_PIXELFORMAT_RGB565, "c.png", 0},   {KE_PIXELFORMAT_RGB888, "d.png", 0},
        {KE_PIXELFORMAT_PAL8, "e.png", 0},     {KE_PIXELFORMAT_RGBA8888, "f.bmp", 0},
        {KE_PIXELFORMAT_ARGB8888, "Shot.JPG", 3}, {KE_PIXELFORMAT_RGBA8888, "noext", 0},
    };
    CImageFixtures fx;
    CFakePaletteProvider app;
    const int w = 6, h = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKolvarSurface s;
        CKolvarSurfaceDesc desc(w, h, c.format);
        ASSERT_EQ(s.Create(&app, &desc), KE_OK);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (c.format == KE_PIXELFORMAT_RGB888)
                    s.SetRawPixel(x, y, SaveColour(x, y, c.tolerance) & 0xFFFFFF);
                else
                    s.SetPixel(x, y, SaveColour(x, y, c.tolerance));
        const std::string path = fx.Path(c.name);
        // Success is 1 and a refused path is 0, so the result is not compared with KE_OK as it is
        // for the other calls.
        ASSERT_EQ(s.SaveImage(CKolvarString(path.c_str())), 1);
        int rw = 0, rh = 0;
        // The size comes back through rw and rh and is checked before the pixels, which are
        // indexed as four bytes each, in RGBA order.
        const std::vector<uint8_t> read = CImageFixtures::MagickPixels(path, rw, rh);
        ASSERT_EQ(rw, w);
        ASSERT_EQ(rh, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The surface's own reading of the pixel (format 5 has none: its bytes are the colour).
                const uint32_t col = c.format == KE_PIXELFORMAT_RGB888 ? SaveColour(x, y, false) : s.GetPixel(x, y);
                const uint8_t* p = &read[(y * w + x) * 4];
                EXPECT_NEAR(p[0], (col >> 16) & 0xFF, c.tolerance) << x << "," << y;
                EXPECT_NEAR(p[1], (col >> 8) & 0xFF, c.tolerance) << x << "," << y;
                EXPECT_NEAR(p[2], col & 0xFF, c.tolerance) << x << "," << y;
                EXPECT_EQ(p[3], 255);
            }
        s.Release();
    }
    // The type follows the path: JPEG for ".jpg" in any case, BMP without a known extension.
    EXPECT_EQ(CImageFixtures::Read(fx.Path("Shot.JPG"))[0], 0xFF);
    EXPECT_EQ(CImageFixtures::Read(fx.Path("Shot.JPG"))[1], 0xD8);
    EXPECT_EQ(CImageFixtures::Read(fx.Path("noext"))[0], 'B');
    EXPECT_EQ(CImageFixtures::Read(fx.Path("f.bmp"))[1], 'M');
    EXPECT_EQ(CImageFixtures::Read(fx.Path("a.png"))[1], 'P');
}

TEST(SurfaceImage, SaveRefusals)
{
    CImageFixtures fx;
    CFakePaletteProvider app;
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(2, 2, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(s.Create(&app, &desc), KE_OK);
    // A path that narrowing would change, one too long, and a folder that does not exist.
    CKolvarString wide(fx.Path("x.png").c_str());
    // Five from the end is the "x" before ".png", so the extension stays valid. The character
    // U+0101 does not fit in one byte; cutting it down would name a different file.
    wide.SetAt(wide.GetLength() - 5, u'\u0101');
    EXPECT_EQ(s.SaveImage(wide), 0);
    EXPECT_EQ(s.SaveImage(CKolvarString((fx.Path("") + std::string(1100, 'a') + ".png").c_str())), 0);
    EXPECT_EQ(s.SaveImage(CKolvarString(fx.Path("no/such/x.png").c_str())), 0);
    s.Release();

    CKolvarSurface orphan;
    // The path is a good one, so the answer is about the surface, which was never created. It is a
    // status code here, not the 0 given for a bad path.
    EXPECT_EQ(orphan.SaveImage(CKolvarString(fx.Path("o.png").c_str())), KE_NOT_READY);
}

// A pixel has one colour whoever reads it: GetPixel (which the smooth stretch and the mip chains
// read through), the texture row reader and saving agree for every format, alpha plane or not.
TEST(SurfaceImage, EveryReaderGivesAPixelOneColour)
{
    CImageFixtures fx;
    CFakePaletteProvider app;
    const int w = 7, h = 5;
    // Counts through the format constants, so they have to stay consecutive from PAL8 to RGBA8888,
    // with the two 32-bit formats last for the skip below to work.
    for (int format = KE_PIXELFORMAT_PAL8; format <= KE_PIXELFORMAT_RGBA8888; ++format)
        for (const bool plane : {false, true}) {
            // The 32-bit formats hold alpha inside the pixel and have no plane to test.
            if (plane && format >= KE_PIXELFORMAT_ARGB8888)
                continue;
            SCOPED_TRACE(::testing::Message() << "format " << format << " plane " << plane);
            CKolvarSurface s;
            CKolvarSurfaceDesc desc(w, h, format);
            ASSERT_EQ(s.Create(&app, &desc), KE_OK);
            // A fixed seed for each format makes the bytes repeat from run to run, so a failure
            // can be reproduced.
            uint32_t seed = 7u + static_cast<uint32_t>(format);
            for (int i = 0; i < s.GetBufferSize(); ++i) {
                seed = seed * 1103515245u + 12345u;
                // Takes bits 16 to 23 because the low bits of such a generator repeat after very
                // short cycles. The multiplication wraps, which is well defined for unsigned
                // values.
                s.GetPixels()[i] = static_cast<uint8_t>(seed >> 16);
            }
            if (plane) {
                ASSERT_EQ(s.CreateAlphaPlane(), KE_OK);
                for (int i = 0; i < w * h; ++i)
                    s.GetAlphaPlane()[i] = static_cast<uint8_t>(i * 29);
            }
            // The caller owns the returned buffer and gives it back with std::free below. It is
            // read as four bytes a texel with no row padding, 28 bytes for a row of 7.
            uint8_t* texels = IKolvarGraphicsContext::ConvertForTexture(GL_RGBA, GL_UNSIGNED_BYTE, 4, &s);
            ASSERT_NE(texels, nullptr);
            // The same file is written again in each round, so it must be read back before the
            // next surface is saved.
            const std::string path = fx.Path("one.png");
            ASSERT_EQ(s.SaveImage(CKolvarString(path.c_str())), 1);
            int rw = 0, rh = 0;
            const std::vector<uint8_t> saved = CImageFixtures::MagickPixels(path, rw, rh);
            ASSERT_EQ(rw, w);
            ASSERT_EQ(rh, h);
            // Mismatches are counted so that a broken format gives one failure instead of one for
            // each pixel. A pixel can count twice, once for the texture and once for the saved
            // file.
            int differ = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint32_t c = s.GetPixel(x, y);
                    // GetPixel packs alpha in the top byte and blue in the lowest; the other two
                    // readers give bytes in RGBA order, so the value is taken apart before
                    // comparing.
                    const uint8_t rgba[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)};
                    differ += std::memcmp(texels + (y * w + x) * 4, rgba, 4) != 0;
                    // Only the three colour bytes are compared for the saved file, while the
                    // texture row above must match in alpha as well.
                    differ += std::memcmp(&saved[(y * w + x) * 4], rgba, 3) != 0;
                }
            EXPECT_EQ(differ, 0);
            std::free(texels);
            s.Release();
        }
}
