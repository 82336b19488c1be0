// Decoding and conversion of images: PNG fixtures from our own writer and JPEGs from cjpeg, checked
// against the bytes the writer encoded and against djpeg's decoding; hostile bytes get statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FakePaletteProvider.h"
#include "ImageFixtures.h"
#include "KolvarFile.h"
#include "KolvarImageLoader.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "KolvarSurface.h"

namespace {

// Steps down by the pitch and not by width times pixel size, since rows may carry padding. Nothing
// is checked: the surface must hold pixels and x and y must lie inside it. The pointer is good
// until the surface is released or made anew.
const uint8_t* PixelAt(CKolvarSurface& s, int x, int y)
{
    return s.GetPixels() + y * s.GetPitch() + x * s.GetBytesPerPixel();
}

// Copies the two bytes because the pixel address is a byte pointer, and reading it through a
// uint16_t pointer would break the aliasing rules. Meant for formats of two bytes per pixel; the
// word is in the machine's byte order.
uint16_t Word(CKolvarSurface& s, int x, int y)
{
    uint16_t v;
    std::memcpy(&v, PixelAt(s, x, y), 2);
    return v;
}

// Passes the bytes without a file in between. An empty vector arrives as size 0, which the loader
// refuses with KE_BAD_ARGUMENT before it looks at any format.
int LoadBytes(CKolvarSurface& s, const std::vector<uint8_t>& bytes, const CKolvarSurfaceDesc* options,
              IKolvarPaletteProvider* app)
{
    return s.LoadImageFromMemory(app, bytes.data(), static_cast<int>(bytes.size()), options);
}

} // namespace

// One source pixel, (200, 100, 50) with alpha 128, is loaded into four formats. Premultiplying
// gives 200 * 128 / 255 = 100, then 50 and 25 with the fractions cut off, and each format has to
// store these values and not the original ones.
TEST(ImageLoader, HalfAlphaPixelIsPremultipliedPerFormat)
{
    CImageFixtures fx;
    CFakePaletteProvider app;
    const std::string png = fx.Png("half.png", "--size 3x2 --channels 4 --fill 200,100,50,128");

    // Four bytes per pixel in the order R, G, B, A. The alpha sits in the pixel itself, so there
    // must be no separate alpha plane.
    CKolvarSurface s7;
    CKolvarSurfaceDesc options(0, 0, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(s7.LoadImageFromFile(&app, CKolvarString(png.c_str()), &options), KE_OK);
    ASSERT_EQ(s7.GetWidth(), 3);
    ASSERT_EQ(s7.GetHeight(), 2);
    EXPECT_EQ(s7.GetAlphaPlane(), nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(std::vector<uint8_t>(PixelAt(s7, x, y), PixelAt(s7, x, y) + 4),
                      (std::vector<uint8_t>{100, 50, 25, 128}));

    // The same values stored as B, G, R, A: the format's name gives the order within a 32-bit
    // word, and its lowest byte comes first in memory.
    CKolvarSurface s6;
    options.pixelFormat = KE_PIXELFORMAT_ARGB8888;
    ASSERT_EQ(s6.LoadImageFromFile(&app, CKolvarString(png.c_str()), &options), KE_OK);
    EXPECT_EQ(std::vector<uint8_t>(PixelAt(s6, 1, 1), PixelAt(s6, 1, 1) + 4),
              (std::vector<uint8_t>{25, 50, 100, 128}));

    CKolvarSurface s4;
    options.pixelFormat = KE_PIXELFORMAT_RGB565;
    ASSERT_EQ(s4.LoadImageFromFile(&app, CKolvarString(png.c_str()), &options), KE_OK);
    // A 5-6-5 word has no room for alpha, so it goes to a plane of its own with one byte per
    // pixel, 6 for this 3 by 2 image.
    ASSERT_NE(s4.GetAlphaPlane(), nullptr);
    // The premultiplied channels lose their low bits: 100 >> 3 = 12, 50 >> 2 = 12 and 25 >> 3 = 3.
    const uint16_t v = Word(s4, 2, 1);
    EXPECT_EQ(v >> 11, 12);
    EXPECT_EQ((v >> 5) & 0x3F, 12);
    EXPECT_EQ(v & 0x1F, 3);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s4.GetAlphaPlane()[i], 128);

    CKolvarSurface s1;
    options.pixelFormat = KE_PIXELFORMAT_PAL8;
    ASSERT_EQ(s1.LoadImageFromFile(&app, CKolvarString(png.c_str()), &options), KE_OK);
    ASSERT_NE(s1.GetAlphaPlane(), nullptr);
    // The palette index comes from a table addressed by the top four bits of each premultiplied
    // channel: 100, 50 and 25 give 6, 3 and 1, so entry 0x631. The alpha plane is needed here too,
    // as an index can't carry alpha.
    EXPECT_EQ(*PixelAt(s1, 0, 0), app.GetPaletteLookup()[(100 >> 4) << 8 | (50 >> 4) << 4 | (25 >> 4)]);
    EXPECT_EQ(s1.GetAlphaPlane()[5], 128);
    for (CKolvarSurface* s : {&s7, &s6, &s4, &s1})
        s->Release();
}

// Without options the format comes from the palette provider, which is set to RGB565 here, and the
// size from the image. White fills each field of the word: 31, 63 and 31 make 0xFFFF.
TEST(ImageLoader, FormatZeroIsTheDisplayFormatAndNullOptionsAreZero)
{
    CImageFixtures fx;
    CFakePaletteProvider app(KE_PIXELFORMAT_RGB565);
    const std::string png = fx.Png("p.png", "--size 2x2 --channels 3 --fill 255,255,255");
    CKolvarSurface s;
    ASSERT_EQ(s.LoadImageFromFile(&app, CKolvarString(png.c_str()), nullptr), KE_OK);
    EXPECT_EQ(s.GetPixelFormat(), KE_PIXELFORMAT_RGB565);
    EXPECT_EQ(s.GetAlphaPlane(), nullptr); // an RGB image brings no alpha
    EXPECT_EQ(Word(s, 1, 1), 0xFFFF);
    s.Release();
}

// Padded RGB rows (1 to 3 pixels wide give row strides of 4, 8 and 12 bytes) and patterns with
// alpha, every pixel against the bytes the writer encoded.
TEST(ImageLoader, PatternsMatchTheEncodedBytes)
{
    struct Case {
        int width, height, channels;
    } cases[] = {{1, 5, 3}, {2, 3, 3}, {3, 4, 3}, {7, 5, 3}, {1, 1, 4}, {9, 3, 4}, {33, 17, 4}};
    CImageFixtures fx;
    CFakePaletteProvider app;
    for (const Case& c : cases) {
        // The asserts below leave the test at the first mismatch, so the trace is what tells which
        // size and channel count failed.
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        // The same two file names serve each round, so both files are read back before the next
        // case overwrites them.
        const std::string png = fx.Png("pat.png", "--size " + size + " --channels " +
                                                      std::to_string(c.channels) + " --pattern --raw " +
                                                      fx.Path("pat.raw"));
        const std::vector<uint8_t> raw = CImageFixtures::Read(fx.Path("pat.raw"));
        CKolvarSurface s;
        CKolvarSurfaceDesc options(0, 0, KE_PIXELFORMAT_RGBA8888);
        // From memory: the exact bytes, so nothing past the last row can be read unnoticed.
        ASSERT_EQ(LoadBytes(s, CImageFixtures::Read(png), &options, &app), KE_OK);
        ASSERT_EQ(s.GetWidth(), c.width);
        ASSERT_EQ(s.GetHeight(), c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // The raw file has no row padding, so a pixel starts at (y * width + x) *
                // channels. The surface is addressed through its own pitch instead.
                const uint8_t* in = &raw[(y * c.width + x) * c.channels];
                // An RGB image has no alpha byte to read, and its pixels must come out opaque.
                const unsigned a = c.channels == 4 ? in[3] : 255;
                const uint8_t* p = PixelAt(s, x, y);
                // The expected value is cut off, not rounded: a colour of 5 with alpha 128 gives
                // 640 / 255 = 2, where rounding would give 3. A converter that rounds would fail
                // here.
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(p[k], a == 255 ? in[k] : in[k] * a / 255) << x << "," << y;
                ASSERT_EQ(p[3], a);
            }
        s.Release();
    }
}

// A side of 0 in the options keeps the image's own length on that side, without regard to
// proportions: 100 by 0 turns the 8 by 6 image into 100 by 6, not 100 by 75.
TEST(ImageLoader, ScaledDecodeKeepsAZeroSide)
{
    struct Case {
        int w, h, expectW, expectH;
    } cases[] = {{100, 0, 100, 6}, {0, 3, 8, 3}, {4, 12, 4, 12}, {0, 0, 8, 6}};
    CImageFixtures fx;
    CFakePaletteProvider app;
    const std::vector<uint8_t> png =
        CImageFixtures::Read(fx.Png("s.png", "--size 8x6 --channels 4 --pattern"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        CKolvarSurface s;
        CKolvarSurfaceDesc options(c.w, c.h, KE_PIXELFORMAT_RGBA8888);
        ASSERT_EQ(LoadBytes(s, png, &options, &app), KE_OK);
        EXPECT_EQ(s.GetWidth(), c.expectW);
        EXPECT_EQ(s.GetHeight(), c.expectH);
        s.Release();
    }
    CKolvarSurface s;
    // A side that is too long or negative is an error of the caller and gives KE_BAD_ARGUMENT,
    // unlike an oversized image, which gives KE_OUT_OF_MEMORY. The image itself is valid in both
    // calls.
    CKolvarSurfaceDesc huge(5000, 0, KE_PIXELFORMAT_RGBA8888), negative(-1, 0, 7);
    EXPECT_EQ(LoadBytes(s, png, &huge, &app), KE_BAD_ARGUMENT);
    EXPECT_EQ(LoadBytes(s, png, &negative, &app), KE_BAD_ARGUMENT);
}

// JPEG loses detail, so the writer's own bytes can't serve as the reference; djpeg's output does,
// as packed RGB of 19 * 11 * 3 = 627 bytes. A difference of 1 is allowed because decoders may
// round differently. JPEG has no alpha, so it must come out as 255.
TEST(ImageLoader, JpegDecodesLikeDjpeg)
{
    CImageFixtures fx;
    CFakePaletteProvider app;
    const std::string jpg = fx.Jpeg("c.jpg", "--size 19x11 --channels 3 --pattern");
    const std::vector<uint8_t> expected = fx.DecodeJpeg(jpg);
    ASSERT_EQ(expected.size(), 19u * 11u * 3u);
    CKolvarSurface s;
    CKolvarSurfaceDesc options(0, 0, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(s.LoadImageFromFile(&app, CKolvarString(jpg.c_str()), &options), KE_OK);
    ASSERT_EQ(s.GetWidth(), 19);
    ASSERT_EQ(s.GetHeight(), 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 19; ++x) {
            const uint8_t* p = PixelAt(s, x, y);
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(p[k], expected[(y * 19 + x) * 3 + k], 1) << x << "," << y;
            ASSERT_EQ(p[3], 255);
        }
    s.Release();
}

// Stray bytes before a marker are skipped as libjpeg skips them (with a warning): the image decodes
// as djpeg decodes it, whether they stand before the frame, before the scan or after the frame.
TEST(ImageLoader, JpegStrayBytesBeforeMarkersAreSkippedLikeDjpeg)
{
    CImageFixtures fx;
    CFakePaletteProvider app;
    const std::vector<uint8_t> jpg =
        CImageFixtures::Read(fx.Jpeg("s.jpg", "--size 19x11 --channels 3 --pattern"));
    auto markerAt = [&](uint8_t marker) {
        // Starts behind the two-byte start marker and returns the first place where the marker
        // stands. The result 0 can't be a real position, so it means "not found", and the assert
        // in the loop stops on it.
        for (size_t i = 2; i + 1 < jpg.size(); ++i)
            if (jpg[i] == 0xFF && jpg[i + 1] == marker)
                return i;
        return size_t(0);
    };
    // Besides plain bytes this holds 0xFF 0x00, which is not a marker. A reader that stopped at
    // the first 0xFF would go wrong here; it has to look on for a real marker code.
    const std::vector<uint8_t> stray = {0x12, 0x00, 0x34, 0xFF, 0x00, 0x56};
    // Quantisation tables, baseline frame, Huffman tables and start of scan.
    const uint8_t before[] = {0xDB, 0xC0, 0xC4, 0xDA};
    for (const uint8_t marker : before) {
        SCOPED_TRACE(marker);
        const size_t at = markerAt(marker);
        ASSERT_GT(at, 0u);
        // Each round begins with an untouched copy, so there is one insertion at a time. It goes
        // right in front of a marker, between segments, and the lengths stored in the segments
        // stay true.
        std::vector<uint8_t> bytes = jpg;
        bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), stray.begin(), stray.end());
        const std::string path = fx.Path("stray.jpg");
        // djpeg reads the damaged image from this file while the loader gets the same bytes from
        // memory.
        CImageFixtures::Write(path, bytes);
        const std::vector<uint8_t> expected = fx.DecodeJpeg(path, true);
        ASSERT_EQ(expected.size(), 19u * 11u * 3u);
        int w = 0, h = 0;
        // The size must be found behind the stray bytes as well, since some of them stand in front
        // of the frame header that holds it.
        EXPECT_EQ(CKolvarImageLoader::ReadImageHeader(bytes.data(), bytes.size(), w, h), KE_OK);
        CKolvarSurface s;
        CKolvarSurfaceDesc options(0, 0, KE_PIXELFORMAT_RGBA8888);
        ASSERT_EQ(LoadBytes(s, bytes, &options, &app), KE_OK);
        ASSERT_EQ(s.GetWidth(), 19);
        ASSERT_EQ(s.GetHeight(), 11);
        // Collects the largest difference over the whole image, so a failure reports one number
        // and not hundreds of lines.
        int worst = 0;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 19; ++x)
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(PixelAt(s, x, y)[k] - expected[(y * 19 + x) * 3 + k]));
        EXPECT_LE(worst, 1);
        s.Release();
    }
}

// Only PNG and JPEG bytes are decoded, only up to 4096 pixels a side, and damaged ones give a status.
TEST(ImageLoader, HostileBytesGetStatuses)
{
    CImageFixtures fx;
    CFakePaletteProvider app;
    const std::vector<uint8_t> good =
        CImageFixtures::Read(fx.Png("g.png", "--size 16x16 --channels 4 --pattern"));
    // These three files hold a single pixel but claim another size in the header. 40000 is far
    // beyond the limit, 4097 is the first length above 4096, and 0 is an empty image; the claimed
    // size alone must get them refused.
    const std::vector<uint8_t> wide = CImageFixtures::Read(
        fx.Png("w.png", "--size 1x1 --channels 3 --header-size 40000x1"));
    const std::vector<uint8_t> tall = CImageFixtures::Read(
        fx.Png("t.png", "--size 1x1 --channels 3 --header-size 1x4097"));
    const std::vector<uint8_t> zero = CImageFixtures::Read(
        fx.Png("z.png", "--size 1x1 --channels 3 --header-size 0x1"));
    const std::vector<uint8_t> jpg =
        CImageFixtures::Read(fx.Jpeg("j.jpg", "--size 8x8 --channels 3 --pattern"));
    // Intact images in formats that ImageMagick writes well, so their refusal comes from the
    // format and not from damage.
    CImageFixtures::Run("convert -size 3x3 xc:red " + fx.Path("x.tga") + " && convert -size 3x3 xc:red " +
                        fx.Path("x.bmp") + " && convert -size 3x3 xc:red " + fx.Path("x.gif"));

    // A JPEG whose frame header claims 5000 rows.
    std::vector<uint8_t> tallJpeg = jpg;
    // In a baseline frame header the height follows the marker, two length bytes and one precision
    // byte, so it stands at i + 5 and i + 6 with the high byte first. 5000 is 0x1388 and goes in
    // as 0x13 and 0x88.
    for (size_t i = 2; i + 9 < tallJpeg.size(); ++i)
        if (tallJpeg[i] == 0xFF && tallJpeg[i + 1] == 0xC0) {
            tallJpeg[i + 5] = 5000 >> 8;
            tallJpeg[i + 6] = 5000 & 0xFF;
            break;
        }
    const std::string svgText =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" "
        "height=\"4\"/></svg>";
    const std::vector<uint8_t> svg(svgText.begin(), svgText.end());

    // KE_OUT_OF_MEMORY is the status for bytes that can't be decoded, not a sign that memory ran
    // short. The PNG cuts follow the file layout: 8 bytes of signature, then an IHDR chunk of 25
    // bytes, so 20 falls inside it and 33 right behind it; the closing IEND chunk takes the last
    // 12. A JPEG cut in its scan still loads, because the decoder fills in the rest.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int status;
    } cases[] = {
        {"whole png", good, KE_OK},
        {"whole jpeg", jpg, KE_OK},
        {"png signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8), KE_OUT_OF_MEMORY},
        {"png cut in IHDR", std::vector<uint8_t>(good.begin(), good.begin() + 20), KE_OUT_OF_MEMORY},
        {"png cut after IHDR", std::vector<uint8_t>(good.begin(), good.begin() + 33), KE_OUT_OF_MEMORY},
        {"png cut in IDAT", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),
         KE_OUT_OF_MEMORY},
        {"png without IEND", std::vector<uint8_t>(good.begin(), good.end() - 12), KE_OUT_OF_MEMORY},
        {"jpeg cut in its scan (decoded grey to the end)",
         std::vector<uint8_t>(jpg.begin(), jpg.begin() + jpg.size() * 3 / 4), KE_OK},
        {"jpeg cut in its header", std::vector<uint8_t>(jpg.begin(), jpg.begin() + 12), KE_OUT_OF_MEMORY},
        {"png 40000 wide", wide, KE_OUT_OF_MEMORY},
        {"png 4097 high", tall, KE_OUT_OF_MEMORY},
        {"png of width 0", zero, KE_OUT_OF_MEMORY},
        {"jpeg 5000 high", tallJpeg, KE_OUT_OF_MEMORY},
        {"svg", svg, KE_OUT_OF_MEMORY},
        {"tga", CImageFixtures::Read(fx.Path("x.tga")), KE_OUT_OF_MEMORY},
        {"bmp", CImageFixtures::Read(fx.Path("x.bmp")), KE_OUT_OF_MEMORY},
        {"gif", CImageFixtures::Read(fx.Path("x.gif")), KE_OUT_OF_MEMORY},
        {"one byte", {0x89}, KE_OUT_OF_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty input would be refused as a bad argument whatever its format, so such a case would
        // say nothing about the format it stands for.
        ASSERT_FALSE(c.bytes.empty());
        CKolvarSurface s;
        CKolvarSurfaceDesc options(0, 0, KE_PIXELFORMAT_RGBA8888);
        EXPECT_EQ(LoadBytes(s, c.bytes, &options, &app), c.status);
        // A refused image must not leave a partly filled buffer behind. Release is called
        // afterwards in either case, so it has to accept a surface without pixels.
        if (c.status != KE_OK) {
            EXPECT_EQ(s.GetPixels(), nullptr);
        }
        s.Release();
    }

    CKolvarSurface s;
    // A null pointer with a size and a valid pointer without one are both errors of the caller,
    // told apart from bytes that can't be decoded.
    EXPECT_EQ(s.LoadImageFromMemory(&app, nullptr, 10, nullptr), KE_BAD_ARGUMENT);
    EXPECT_EQ(s.LoadImageFromMemory(&app, good.data(), 0, nullptr), KE_BAD_ARGUMENT);
    CKolvarFile stream;
    // The cast only satisfies the parameter type; the stream is opened with KE_FILE_READ.
    ASSERT_EQ(stream.OpenMemory(const_cast<uint8_t*>(good.data()), static_cast<int>(good.size()),
                                KE_FILE_READ),
              KE_OK);
    // A length of 0 gives KE_UNSUPPORTED for a stream, where the memory call gives
    // KE_BAD_ARGUMENT. The next call asks for one byte more than the stream holds.
    EXPECT_EQ(s.LoadImageFromStream(&stream, 0, nullptr), KE_UNSUPPORTED);
    // A stream that holds fewer bytes than it was said to.
    EXPECT_EQ(s.LoadImageFromStream(&stream, static_cast<int>(good.size()) + 1, nullptr), KE_OUT_OF_MEMORY);
    EXPECT_EQ(s.LoadImageFromFile(&app, CKolvarString(fx.Path("missing.png").c_str()), nullptr),
              KE_CANNOT_OPEN);
    // The first call lacks the stream and the second the surface; the provider is null in both.
    EXPECT_EQ(CKolvarImageLoader::DecodeImage(nullptr, &s, nullptr, 10), KE_BAD_ARGUMENT);
    EXPECT_EQ(CKolvarImageLoader::DecodeImage(nullptr, nullptr, &stream, 10), KE_BAD_ARGUMENT);
}

// A progressive JPEG may repeat its scans, each a pass over the whole image; past 100 it is refused.
TEST(ImageLoader, JpegScansAreCounted)
{
    CImageFixtures fx;
    CFakePaletteProvider app;
    const std::string ppm = fx.Path("p.ppm");
    fx.Png("p.png", "--size 40x24 --channels 3 --pattern --pnm " + ppm);
    CImageFixtures::Run("cjpeg -progressive -quality 80 -outfile " + fx.Path("p.jpg") + " " + ppm);
    const std::vector<uint8_t> jpg = CImageFixtures::Read(fx.Path("p.jpg"));
    // The code below takes two bytes off the end and adds offsets to begin(), so a failed cjpeg
    // run has to be caught here.
    ASSERT_GT(jpg.size(), 4u);
    // Counts the start-of-scan markers and remembers where the last one begins. Within compressed
    // data a 0xFF byte is followed by 0x00, so the pair 0xFF 0xDA does not turn up there by
    // chance.
    size_t last = 0, scans = 0;
    for (size_t i = 0; i + 1 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xDA)
            last = i, ++scans;
    ASSERT_GT(scans, 1u);
    // The last scan repeated before the end marker.
    auto repeated = [&](size_t extra) {
        // Cuts off the two-byte end marker, appends the last scan the wanted number of times and
        // puts the end marker back. The copies need no tables of their own, since Huffman tables
        // stay in force until they are replaced.
        std::vector<uint8_t> out(jpg.begin(), jpg.end() - 2);
        for (size_t n = 0; n < extra; ++n)
            out.insert(out.end(), jpg.begin() + last, jpg.end() - 2);
        out.push_back(0xFF);
        out.push_back(0xD9);
        return out;
    };
    // The total counts the image's own scans too: with 10 of them, 101 means 91 copies. 100 is the
    // last count accepted and 101 the first refused. A total must not be below the image's own
    // count, as the unsigned subtraction in the loop would wrap round.
    struct Case {
        size_t total;
        int status;
    } cases[] = {{scans, KE_OK}, {100, KE_OK}, {101, KE_OUT_OF_MEMORY}, {400, KE_OUT_OF_MEMORY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        CKolvarSurface s;
        const std::vector<uint8_t> bytes = repeated(c.total - scans);
        EXPECT_EQ(s.LoadImageFromMemory(&app, bytes.data(), static_cast<int>(bytes.size()), nullptr), c.status);
        if (c.status == KE_OK) {
            EXPECT_EQ(s.GetWidth(), 40);
        }
        s.Release();
    }
}

// The PNG holds one pixel but its header says 300 by 200, so the result shows that the size comes
// from the header and the pixel data is not consulted. The JPEG has a single channel, which makes
// its frame header shorter than that of a colour image.
TEST(ImageLoader, ReadImageHeaderSizes)
{
    CImageFixtures fx;
    int w = 0, h = 0;
    const std::vector<uint8_t> png =
        CImageFixtures::Read(fx.Png("h.png", "--size 1x1 --channels 3 --header-size 300x200"));
    ASSERT_EQ(CKolvarImageLoader::ReadImageHeader(png.data(), png.size(), w, h), KE_OK);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    const std::vector<uint8_t> jpg =
        CImageFixtures::Read(fx.Jpeg("h.jpg", "--size 21x13 --channels 1 --pattern"));
    ASSERT_EQ(CKolvarImageLoader::ReadImageHeader(jpg.data(), jpg.size(), w, h), KE_OK);
    EXPECT_EQ(w, 21);
    EXPECT_EQ(h, 13);
    // Stray bytes and then a frame cut short, a scan before any frame, a segment length running past
    // the end.
    const std::vector<uint8_t> bad[] = {
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0x12, 0xFF, 0xC0},
        {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02},
        {0xFF, 0xD8, 0xFF, 0xE0, 0x40, 0x00, 0x00},
        {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x00, 0x00, 0x10},
    };
    // The fourth entry does reach the size fields, but its height is 0 with a width of 0x0010 =
    // 16, and its stated length of 11 runs past the 7 bytes that follow the marker.
    for (const std::vector<uint8_t>& bytes : bad)
        EXPECT_EQ(CKolvarImageLoader::ReadImageHeader(bytes.data(), bytes.size(), w, h), KE_OUT_OF_MEMORY);
}

TEST(ImageLoader, CopyPixelsFromOtherSourceFormats)
{
    CFakePaletteProvider app;
    // Two pixels in each source layout: 6 is B, G, R, A in memory; 4 a 5-6-5 word.
    const uint8_t argb[] = {50, 100, 200, 128, 10, 20, 30, 255};
    // Pure red and pure green, with the bits of the other channels at zero.
    const uint16_t rgb565[] = {0xF800, 0x07E0};
    CKolvarSurface s;
    CKolvarSurfaceDesc options(0, 0, KE_PIXELFORMAT_RGBA8888);
    CKolvarSurfaceDesc source(2, 1, KE_PIXELFORMAT_ARGB8888);
    // Two pixels of four bytes make a row of 8, the shortest pitch this source may have.
    source.pitch = 8;
    // A target without size is made with the options' format.
    ASSERT_EQ(CKolvarImageLoader::CopyPixelsToContext(argb, source, 1, 1, &s, &options), KE_OK);
    // B, G, R, A becomes R, G, B, A. The first pixel is premultiplied to 100, 50, 25, while the
    // opaque second one just changes its byte order.
    EXPECT_EQ(std::vector<uint8_t>(PixelAt(s, 0, 0), PixelAt(s, 0, 0) + 8),
              (std::vector<uint8_t>{100, 50, 25, 128, 30, 20, 10, 255}));
    // Without premultiplying the colour stays as it is.
    ASSERT_EQ(CKolvarImageLoader::CopyPixelsToContext(argb, source, 1, 0, &s, &options), KE_OK);
    EXPECT_EQ(PixelAt(s, 0, 0)[0], 200);

    // The fields are widened by shifting, so full red gives 31 << 3 = 248 and full green 63 << 2 =
    // 252, not 255. The words have no alpha, and the target gets 255.
    CKolvarSurfaceDesc words(2, 1, KE_PIXELFORMAT_RGB565);
    words.pitch = 4;
    ASSERT_EQ(CKolvarImageLoader::CopyPixelsToContext(reinterpret_cast<const uint8_t*>(rgb565), words, 0,
                                                      1, &s, &options),
              KE_OK);
    EXPECT_EQ(std::vector<uint8_t>(PixelAt(s, 0, 0), PixelAt(s, 0, 0) + 8),
              (std::vector<uint8_t>{248, 0, 0, 255, 0, 252, 0, 255}));

    CKolvarSurfaceDesc shortRows = source;
    // One byte less than the two pixels need, so reading a row would run into the next one or past
    // the end.
    shortRows.pitch = 7;
    EXPECT_EQ(CKolvarImageLoader::CopyPixelsToContext(argb, shortRows, 1, 1, &s, &options), KE_BAD_ARGUMENT);
    CKolvarSurfaceDesc rgb888(2, 1, KE_PIXELFORMAT_RGB888);
    // The pitch is right for three bytes per pixel, so the refusal is about the format and gives
    // another status than the short rows above.
    rgb888.pitch = 6;
    EXPECT_EQ(CKolvarImageLoader::CopyPixelsToContext(argb, rgb888, 0, 1, &s, &options), KE_UNSUPPORTED);
    EXPECT_EQ(CKolvarImageLoader::CopyPixelsToContext(nullptr, source, 0, 1, &s, &options), KE_BAD_ARGUMENT);

    // A target of the decoded size keeps its buffer and format; one of another size is made anew.
    CKolvarSurface keep;
    // Has the size of the source but another format than the options ask for. The result in B, G,
    // R, A order shows that an existing target of the right size wins over the options.
    CKolvarSurfaceDesc same(2, 1, KE_PIXELFORMAT_ARGB8888);
    ASSERT_EQ(keep.Create(&app, &same), KE_OK);
    // Kept to compare addresses after the copy: callers that hold this pointer may go on using it
    // as long as the size stays the same.
    uint8_t* buffer = keep.GetPixels();
    ASSERT_EQ(CKolvarImageLoader::CopyPixelsToContext(argb, source, 1, 1, &keep, &options), KE_OK);
    EXPECT_EQ(keep.GetPixels(), buffer);
    EXPECT_EQ(keep.GetPixelFormat(), KE_PIXELFORMAT_ARGB8888);
    EXPECT_EQ(std::vector<uint8_t>(PixelAt(keep, 0, 0), PixelAt(keep, 0, 0) + 4),
              (std::vector<uint8_t>{25, 50, 100, 128}));
    s.Release();
    keep.Release();
}
