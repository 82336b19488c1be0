// The memory layouts of the pixel formats, read back by gdk-pixbuf's own decoders: format 5 rows are
// a PPM body, format 6 rows a top-down 32-bit TGA body (B, G, R, A) and format 4 rows a 16-bit BMP
// body with 5-6-5 bit fields.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <string>
#include <vector>

#include "KolvarStatus.h"
#include "KolvarSurface.h"

namespace {

// With 6 pixels the 16-bit rows are 12 bytes and the 24-bit rows 18, so the 24-bit rows end off a
// 4-byte boundary and show up padding between rows.
const int kWidth = 6, kHeight = 3;

// Alpha depends on y, red on x, green on y and blue on x + y, so a swapped channel or a shifted
// pixel changes the result. No term leaves its byte within 6 × 3: pixel (5, 2) gives alpha 0x80,
// red 196, green 113 and blue 206. A larger size must keep each term below 256, or it spills into
// the channel above.
uint32_t ColourAt(int x, int y)
{
    return uint32_t(0x40 + 0x20 * y) << 24 | uint32_t(37 * x + 11) << 16 | uint32_t(53 * y + 7) << 8 |
           uint32_t(29 * (x + y) + 3);
}

void Fill(CKolvarSurface& s)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            s.SetPixel(x, y, ColourAt(x, y));
}

// Low byte first, the order that TGA and BMP headers use whatever the host's own order is.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Writes the low half first, so 0xF800 becomes 00 F8 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Decodes a file held in memory; the caller unrefs the result.
GdkPixbuf* Decode(const std::vector<uint8_t>& file, const char* type)
{
    GError* error = nullptr;
    // Naming the type picks the decoder directly instead of having it detected from the first
    // bytes.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
    if (!loader) {
        ADD_FAILURE() << "no " << type << " loader: " << (error ? error->message : "");
        g_clear_error(&error);
        return nullptr;
    }
    bool ok = gdk_pixbuf_loader_write(loader, file.data(), file.size(), &error);
    // The close call stands to the left of the && so that it runs even after a failed write, as a
    // loader must be closed before its last reference goes. After such a failure error is already
    // set, so close gets null instead of a GError that is in use.
    ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
    if (!ok)
        ADD_FAILURE() << type << ": " << (error ? error->message : "decoding failed");
    g_clear_error(&error);
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // The loader owns the pixbuf it returns, so a reference of our own has to be taken before the
    // loader is released.
    if (pixbuf)
        g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

// Steps by the decoder's row stride and channel count, since gdk-pixbuf may pad rows and yields 3
// or 4 channels. The pointer is borrowed and ends with the pixbuf.
const uint8_t* DecodedPixel(GdkPixbuf* pixbuf, int x, int y)
{
    return gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
           x * gdk_pixbuf_get_n_channels(pixbuf);
}

} // namespace

TEST(SurfaceLayout, Rgb888RowsAreAPpmBody)
{
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(kWidth, kHeight, KE_PIXELFORMAT_RGB888);
    ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
    Fill(s);
    const std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    std::vector<uint8_t> file(header.begin(), header.end());
    // The whole buffer goes in as one piece. PPM has no row padding, so this decodes correctly
    // only if the surface packs its rows into 6 × 3 × 3 = 54 bytes.
    file.insert(file.end(), s.GetPixels(), s.GetPixels() + s.GetBufferSize());
    GdkPixbuf* pixbuf = Decode(file, "pnm");
    ASSERT_NE(pixbuf, nullptr);
    ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), kWidth);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = DecodedPixel(pixbuf, x, y);
            const uint32_t c = ColourAt(x, y);
            EXPECT_EQ(p[0], (c >> 16) & 0xFF) << x << "," << y;
            EXPECT_EQ(p[1], (c >> 8) & 0xFF) << x << "," << y;
            EXPECT_EQ(p[2], c & 0xFF) << x << "," << y;
        }
    g_object_unref(pixbuf);
    s.Release();
}

TEST(SurfaceLayout, Argb8888RowsAreATgaBody)
{
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(kWidth, kHeight, KE_PIXELFORMAT_ARGB8888);
    ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
    Fill(s);
    // Uncompressed true colour, 32 bits, 8 alpha bits, top-left origin.
    std::vector<uint8_t> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(file, kWidth);
    Put16(file, kHeight);
    file.push_back(32);
    // 0x20 sets the top-left origin and 0x08 counts the alpha bits. Without 0x20 the decoder would
    // take the first row as the bottom one.
    file.push_back(0x28);
    file.insert(file.end(), s.GetPixels(), s.GetPixels() + s.GetBufferSize());
    GdkPixbuf* pixbuf = Decode(file, "tga");
    ASSERT_NE(pixbuf, nullptr);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = DecodedPixel(pixbuf, x, y);
            const uint32_t c = ColourAt(x, y);
            // gdk-pixbuf delivers R, G, B, A; they are reassembled as alpha, red, green, blue to
            // match the word from ColourAt.
            const uint32_t decoded = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            EXPECT_EQ(decoded, c) << x << "," << y;
        }
    g_object_unref(pixbuf);
    s.Release();
}

TEST(SurfaceLayout, Rgb565RowsAreABitfieldBmpBody)
{
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(kWidth, kHeight, KE_PIXELFORMAT_RGB565);
    ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
    Fill(s);
    // BMP rows are padded to 4 bytes and stored bottom-up.
    const int row = (kWidth * 2 + 3) & ~3;
    // File header, info header and three colour masks: 66 bytes. Pixels start there, and with 3
    // rows of 12 bytes the file is 102 bytes long.
    const uint32_t headerSize = 14 + 40 + 12;
    std::vector<uint8_t> file = {'B', 'M'};
    Put32(file, headerSize + row * kHeight);
    Put32(file, 0);
    Put32(file, headerSize);
    Put32(file, 40);
    Put32(file, kWidth);
    Put32(file, kHeight);
    Put16(file, 1);
    Put16(file, 16);
    Put32(file, 3);  // bit fields
    Put32(file, row * kHeight);
    Put32(file, 2835);
    Put32(file, 2835);
    Put32(file, 0);
    Put32(file, 0);
    // The masks for red, green and blue, in that order, directly after the info header.
    Put32(file, 0xF800);
    Put32(file, 0x07E0);
    Put32(file, 0x001F);
    // A positive height in the header means bottom-up, so the surface's last row is written first.
    for (int y = kHeight - 1; y >= 0; --y) {
        const uint8_t* p = s.GetPixels() + y * s.GetPitch();
        file.insert(file.end(), p, p + kWidth * 2);
        // Fills the row up to its padded length; at width 6 this adds nothing, but an odd width
        // would need 2 bytes.
        file.resize(file.size() + row - kWidth * 2, 0);
    }
    GdkPixbuf* pixbuf = Decode(file, "bmp");
    ASSERT_NE(pixbuf, nullptr);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = DecodedPixel(pixbuf, x, y);
            const uint32_t c = ColourAt(x, y);
            // The decoder widens fields its own way; the field bits must agree.
            EXPECT_EQ(p[0] >> 3, ((c >> 16) & 0xFF) >> 3) << x << "," << y;
            EXPECT_EQ(p[1] >> 2, ((c >> 8) & 0xFF) >> 2) << x << "," << y;
            EXPECT_EQ(p[2] >> 3, (c & 0xFF) >> 3) << x << "," << y;
        }
    g_object_unref(pixbuf);
    s.Release();
}
