/*
 * Checks the software side of CKolvarSurface without any GL: creation and borrowed buffers,
 * locking, pixel access, palettes, alpha planes, clipping and frame grids. Much of it is written
 * as tables of cases with the expected status, bytes or rectangle beside the input, so a new case
 * is usually one more row. Small helpers build and compare rectangles, and ExpectEmpty defines
 * what a released or failed surface looks like. Surfaces that were filled are normally released
 * before their palette provider or borrowed buffer goes out of scope. Some checks, such as leaks
 * and writes past the end, depend on running under a sanitizer.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "FakePaletteProvider.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"

namespace {

// Lets the tables hold rectangles inline. The sides are passed on as they are, so a case can
// describe an inverted rectangle on purpose.
CKolvarRect Rect(int l, int t, int r, int b)
{
    CKolvarRect rect;
    rect.Set(l, t, r, b);
    return rect;
}

// Compares the four sides separately, so one failure reports all the sides that differ. Failures
// point at this helper, so callers that loop add a trace naming the case.
void ExpectRect(const CKolvarRect& rect, int l, int t, int r, int b)
{
    EXPECT_EQ(rect.left, l);
    EXPECT_EQ(rect.top, t);
    EXPECT_EQ(rect.right, r);
    EXPECT_EQ(rect.bottom, b);
}

// The state shared by a new surface, a released one and one whose Create or AttachPixels failed.
// Lock mode and texture are not part of it; the first test checks those itself.
void ExpectEmpty(CKolvarSurface& s)
{
    EXPECT_EQ(s.GetPixels(), nullptr);
    EXPECT_EQ(s.GetAlphaPlane(), nullptr);
    EXPECT_EQ(s.GetWidth(), 0);
    EXPECT_EQ(s.GetHeight(), 0);
    EXPECT_EQ(s.GetPitch(), 0);
    EXPECT_EQ(s.GetPixelFormat(), 0);
    EXPECT_EQ(s.GetBytesPerPixel(), 0);
    EXPECT_EQ(s.GetCreationFlags(), 0);
    EXPECT_EQ(s.GetBufferSize(), 0);
    EXPECT_EQ(s.OwnsPixels(), 0);
    EXPECT_EQ(s.GetColorKey(), 0u);
    EXPECT_EQ(s.GetApplication(), nullptr);
    EXPECT_EQ(s.GetFrameColumns(), 0);
    EXPECT_EQ(s.GetFrameRows(), 0);
    EXPECT_EQ(s.GetFrameWidth(), 0);
    EXPECT_EQ(s.GetFrameHeight(), 0);
    ExpectRect(s.GetClipRect(), 0, 0, 0, 0);
}

// The bytes of pixel (x, y) as they lie in memory.
std::vector<uint8_t> PixelBytes(CKolvarSurface& s, int x, int y)
{
    // Steps by the pitch and not by the width, so padded rows work as well. Pixel (2, 1) of a 3 x
    // 2 surface with two-byte pixels is at 1 * 6 + 2 * 2 = 10. There is no range check: the point
    // has to lie inside a surface that has pixels.
    const uint8_t* p = s.GetPixels() + y * s.GetPitch() + x * s.GetBytesPerPixel();
    return std::vector<uint8_t>(p, p + s.GetBytesPerPixel());
}

} // namespace

TEST(Surface, NewIsEmptySoftwareSurface)
{
    // New returns a heap object that the caller has to delete.
    CKolvarSurface* s = CKolvarSurface::New();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetContextType(), KE_CONTEXT_SOFTWARE);
    EXPECT_EQ(s->GetLockMode(), 0);
    EXPECT_EQ(s->GetTexture(), 0u);
    ExpectEmpty(*s);
    delete s;
}

TEST(Surface, CreateTable)
{
    // Rows are packed without alignment, so 3 pixels of 3 bytes give a pitch of 9 and not 12. The
    // size is judged before the format: 0 x 0 with format 9 is a bad argument, while 4 x 4 with
    // format 9 is unsupported.
    struct Case {
        int width, height, format, status, pitch, bytesPerPixel;
    } cases[] = {
        {3, 2, KE_PIXELFORMAT_RGB888, KE_OK, 9, 3},
        {7, 1, KE_PIXELFORMAT_PAL8, KE_OK, 7, 1},
        {5, 3, KE_PIXELFORMAT_RGB444, KE_OK, 10, 2},
        {5, 3, KE_PIXELFORMAT_RGB555, KE_OK, 10, 2},
        {5, 3, KE_PIXELFORMAT_RGB565, KE_OK, 10, 2},
        {5, 3, KE_PIXELFORMAT_ARGB8888, KE_OK, 20, 4},
        {5, 3, KE_PIXELFORMAT_RGBA8888, KE_OK, 20, 4},
        {0, 4, KE_PIXELFORMAT_RGBA8888, KE_BAD_ARGUMENT, 0, 0},
        {4, 0, KE_PIXELFORMAT_RGBA8888, KE_BAD_ARGUMENT, 0, 0},
        {0, 0, 9, KE_BAD_ARGUMENT, 0, 0},
        {-3, 4, KE_PIXELFORMAT_RGBA8888, KE_BAD_ARGUMENT, 0, 0},
        {4, INT_MIN, KE_PIXELFORMAT_RGBA8888, KE_BAD_ARGUMENT, 0, 0},
        {4, 4, 9, KE_UNSUPPORTED, 0, 0},
        {4, 4, 8, KE_UNSUPPORTED, 0, 0},
        {4, 4, -1, KE_UNSUPPORTED, 0, 0},
        // Sides are capped: a hostile size gets a status, never a short buffer.
        {8192, 1, KE_PIXELFORMAT_RGBA8888, KE_OK, 32768, 4},
        {1, 8192, KE_PIXELFORMAT_PAL8, KE_OK, 1, 1},
        {8193, 1, KE_PIXELFORMAT_RGBA8888, KE_BAD_ARGUMENT, 0, 0},
        {1, 8193, KE_PIXELFORMAT_RGBA8888, KE_BAD_ARGUMENT, 0, 0},
        {40000, 40000, KE_PIXELFORMAT_RGBA8888, KE_BAD_ARGUMENT, 0, 0},
        {INT_MAX, INT_MAX, KE_PIXELFORMAT_RGB888, KE_BAD_ARGUMENT, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " format " << c.format);
        CKolvarSurface s;
        CKolvarSurfaceDesc desc(c.width, c.height, c.format);
        desc.pitch = 12345;  // ignored: pitch and bytes per pixel follow from the format
        desc.bytesPerPixel = 9;
        // The side limit of 8192 keeps the byte count within an int: 8192 * 8192 * 4 is 268435456,
        // whereas 40000 * 40000 * 4 would be 6400000000.
        ASSERT_EQ(s.Create(nullptr, &desc), c.status);
        if (c.status != KE_OK) {
            ExpectEmpty(s);
            continue;
        }
        EXPECT_NE(s.GetPixels(), nullptr);
        EXPECT_EQ(s.GetWidth(), c.width);
        EXPECT_EQ(s.GetHeight(), c.height);
        EXPECT_EQ(s.GetPixelFormat(), c.format);
        EXPECT_EQ(s.GetPitch(), c.pitch);
        EXPECT_EQ(s.GetBytesPerPixel(), c.bytesPerPixel);
        EXPECT_EQ(s.GetBitsPerPixel(), c.bytesPerPixel * 8);
        // Pitch times height, so 5 x 3 with four-byte pixels gives 20 * 3 = 60.
        EXPECT_EQ(s.GetBufferSize(), c.pitch * c.height);
        EXPECT_EQ(s.OwnsPixels(), 1);
        ExpectRect(s.GetClipRect(), 0, 0, c.width, c.height);
        EXPECT_EQ(s.GetFrameWidth(), c.width);
        EXPECT_EQ(s.GetFrameHeight(), c.height);
        EXPECT_EQ(s.GetFrameColumns(), 1);
        EXPECT_EQ(s.GetFrameRows(), 1);
        // The whole buffer is writable (ASan checks the last byte).
        s.GetPixels()[s.GetBufferSize() - 1] = 0xAB;
        // Released by hand rather than left to the destructor, so that the emptied state can be
        // checked.
        s.Release();
        ExpectEmpty(s);
    }
}

TEST(Surface, CreateWithoutDescription)
{
    CKolvarSurface s;
    // A missing description is reported as a status and is not dereferenced.
    EXPECT_EQ(s.Create(nullptr, nullptr), KE_BAD_ARGUMENT);
    ExpectEmpty(s);
}

TEST(Surface, FormatZeroIsTheDisplayFormat)
{
    // Shared by the three blocks below, so only the provider changes the outcome. The pitch shows
    // which format was chosen: 6 * 4 = 24 for the four-byte default and 6 * 2 = 12 for 5-6-5.
    CKolvarSurfaceDesc desc(6, 2, 0);
    {
        // Without an application the display format is 7.
        CKolvarSurface s;
        ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
        EXPECT_EQ(s.GetPixelFormat(), KE_PIXELFORMAT_RGBA8888);
        EXPECT_EQ(s.GetPitch(), 24);
        s.Release();
    }
    {
        // Declared before the surface that refers to it, so it is destroyed after that surface.
        CFakePaletteProvider app(KE_PIXELFORMAT_RGB565);
        CKolvarSurface s;
        ASSERT_EQ(s.Create(&app, &desc), KE_OK);
        EXPECT_EQ(s.GetPixelFormat(), KE_PIXELFORMAT_RGB565);
        EXPECT_EQ(s.GetPitch(), 12);
        EXPECT_EQ(s.GetApplication(), &app);
        s.Release();
    }
    {
        // A context reporting no format stands for 7.
        CFakePaletteProvider app(0);
        CKolvarSurface s;
        ASSERT_EQ(s.Create(&app, &desc), KE_OK);
        EXPECT_EQ(s.GetPixelFormat(), KE_PIXELFORMAT_RGBA8888);
        s.Release();
    }
}

TEST(Surface, ProcessWideProviderWhenNoneIsGiven)
{
    CFakePaletteProvider app(KE_PIXELFORMAT_PAL8);
    // Applies to the whole process, and the surface below picks it up although Create is given no
    // provider.
    KE_SetPaletteProvider(&app);
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(4, 4, 0);
    ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
    EXPECT_EQ(s.GetPixelFormat(), KE_PIXELFORMAT_PAL8);
    EXPECT_EQ(s.GetApplication(), &app);
    s.Release();
    // Has to be reset before app goes out of scope. Otherwise later tests that create a surface
    // without a provider would reach a destroyed object. The second Create then shows that the
    // choice is made anew on every call.
    KE_SetPaletteProvider(nullptr);
    ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
    EXPECT_EQ(s.GetApplication(), nullptr);
    EXPECT_EQ(s.GetPixelFormat(), KE_PIXELFORMAT_RGBA8888);
    s.Release();
}

TEST(Surface, CreateReleasesWhatTheSurfaceHeld)
{
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(10, 10, KE_PIXELFORMAT_RGB565);
    ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
    ASSERT_EQ(s.CreateAlphaPlane(), KE_OK);
    // Gives the surface one piece of each kind of extra state: an alpha plane, a colour key, a
    // frame grid and a clip rectangle. None of it may survive the next Create.
    s.SetColorKey(0x123456);
    s.SetFrameSize(5, 5);
    const CKolvarRect clip = Rect(1, 1, 2, 2);
    s.SetClipRect(&clip);

    CKolvarSurfaceDesc second(3, 3, KE_PIXELFORMAT_RGB565);
    ASSERT_EQ(s.Create(nullptr, &second), KE_OK);
    EXPECT_EQ(s.GetAlphaPlane(), nullptr);
    EXPECT_EQ(s.GetColorKey(), 0u);
    // The old grid had 10 / 5 = 2 columns; a new image starts again with one frame covering
    // everything.
    EXPECT_EQ(s.GetFrameColumns(), 1);
    ExpectRect(s.GetClipRect(), 0, 0, 3, 3);

    // A failing Create leaves the surface released.
    CKolvarSurfaceDesc bad(3, 3, 12);
    EXPECT_EQ(s.Create(nullptr, &bad), KE_UNSUPPORTED);
    ExpectEmpty(s);
}

TEST(Surface, AttachPixelsBorrowsTheBuffer)
{
    // Rows of 20 bytes for 4 pixels of 4 bytes: the description's pitch is kept.
    std::vector<uint8_t> buffer(20 * 3, 0);
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(4, 3, KE_PIXELFORMAT_RGBA8888);
    desc.pitch = 20;
    ASSERT_EQ(s.AttachPixels(nullptr, &desc, buffer.data()), KE_OK);
    EXPECT_EQ(s.GetPixels(), buffer.data());
    EXPECT_EQ(s.GetPitch(), 20);
    EXPECT_EQ(s.GetBytesPerPixel(), 4);
    // Counts packed bytes and ignores the padding: 4 * 3 * 4 = 48, although the buffer spans 60. A
    // loop over a borrowed surface therefore has to go row by row with the pitch, since 48 bytes
    // would end inside the last row.
    EXPECT_EQ(s.GetBufferSize(), 4 * 3 * 4);
    EXPECT_EQ(s.OwnsPixels(), 0);
    ExpectRect(s.GetClipRect(), 0, 0, 4, 3);
    EXPECT_EQ(s.GetFrameColumns(), 1);

    // Pixel (1, 2) starts at 2 * 20 + 4 = 44. The colour 0x11223344 is alpha 0x11 and red 0x22;
    // red is stored first and alpha last.
    s.SetPixel(1, 2, 0x11223344);
    EXPECT_EQ(buffer[2 * 20 + 4 + 0], 0x22);
    EXPECT_EQ(buffer[2 * 20 + 4 + 3], 0x11);
    s.Release();  // must not free the caller's buffer
    EXPECT_EQ(buffer[2 * 20 + 4 + 0], 0x22);
    ExpectEmpty(s);
}

TEST(Surface, AttachPixelsRefusesUnusableBuffers)
{
    // Sixty-four bytes are enough for the accepted case, and the others must be refused without
    // reading or writing the buffer, above all the one that claims 9000 pixels.
    std::vector<uint8_t> buffer(64, 0);
    // The pitch has to hold a full row: 4 pixels of 4 bytes need 16, so 15 is refused, while 8 is
    // just enough for 4 pixels of 2 bytes.
    struct Case {
        int width, height, pitch, format;
        bool pixels;
        int status;
    } cases[] = {
        {4, 4, 16, KE_PIXELFORMAT_RGBA8888, false, KE_BAD_ARGUMENT},
        {0, 4, 16, KE_PIXELFORMAT_RGBA8888, true, KE_BAD_ARGUMENT},
        {4, 4, 15, KE_PIXELFORMAT_RGBA8888, true, KE_BAD_ARGUMENT},
        {4, 4, 8, 9, true, KE_UNSUPPORTED},
        {9000, 1, 36000, KE_PIXELFORMAT_RGBA8888, true, KE_BAD_ARGUMENT},
        {4, 4, 8, KE_PIXELFORMAT_RGB565, true, KE_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " pitch " << c.pitch << " format " << c.format);
        CKolvarSurface s;
        CKolvarSurfaceDesc desc(c.width, c.height, c.format);
        desc.pitch = c.pitch;
        EXPECT_EQ(s.AttachPixels(nullptr, &desc, c.pixels ? buffer.data() : nullptr), c.status);
        if (c.status != KE_OK)
            ExpectEmpty(s);
        // Also runs on surfaces that were refused, so releasing an empty surface has to be
        // harmless.
        s.Release();
    }
}

TEST(Surface, AttachPixelsReleasesAnOwnedBufferFirst)
{
    CKolvarSurface s;
    // An 8-bit format, because the four-byte formats refuse an alpha plane and there would be
    // nothing to lose.
    CKolvarSurfaceDesc own(10, 10, KE_PIXELFORMAT_PAL8);
    ASSERT_EQ(s.Create(nullptr, &own), KE_OK);
    ASSERT_EQ(s.CreateAlphaPlane(), KE_OK);
    std::vector<uint8_t> buffer(2 * 2 * 4, 0);
    CKolvarSurfaceDesc desc(2, 2, KE_PIXELFORMAT_RGBA8888);
    desc.pitch = 8;
    ASSERT_EQ(s.AttachPixels(nullptr, &desc, buffer.data()), KE_OK);
    // The plane of the old 10 x 10 surface is gone (LeakSanitizer checks the old buffer).
    EXPECT_EQ(s.GetAlphaPlane(), nullptr);
    s.Release();
}

TEST(Surface, LockFillsTheDescriptionAndStoresTheMode)
{
    CKolvarSurface s;
    // The flag only has to come back unchanged in the description that Lock fills in.
    CKolvarSurfaceDesc desc(5, 4, KE_PIXELFORMAT_RGB888, KE_SURFACE_ALPHA_IMAGE);
    ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
    CKolvarSurfaceDesc out;
    // Lock hands out the pixel buffer itself and not a copy, so writes through the pointer change
    // the surface at once.
    EXPECT_EQ(s.Lock(&out, KE_LOCK_READ_ONLY), s.GetPixels());
    EXPECT_EQ(s.GetLockMode(), KE_LOCK_READ_ONLY);
    EXPECT_EQ(out.width, 5);
    EXPECT_EQ(out.height, 4);
    EXPECT_EQ(out.pitch, 15);
    EXPECT_EQ(out.pixelFormat, KE_PIXELFORMAT_RGB888);
    EXPECT_EQ(out.flags, KE_SURFACE_ALPHA_IMAGE);
    EXPECT_EQ(out.bytesPerPixel, 3);
    s.Unlock();
    // The description is optional, and the new mode replaces the old one.
    EXPECT_EQ(s.Lock(nullptr, 0), s.GetPixels());
    EXPECT_EQ(s.GetLockMode(), 0);
    s.Unlock();
    s.Release();
}

TEST(Surface, LockModeFollowsPixelAccess)
{
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(4, 4, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
    // Mode 0 is a writable lock. Pixel access changes it as a side effect: a read marks the
    // surface read-only and a write inside the surface makes it writable again. The asymmetry
    // matters, as a write outside changes nothing while a read outside still changes the mode.
    s.Lock(nullptr, 0);
    s.GetPixel(1, 1);
    EXPECT_EQ(s.GetLockMode(), KE_LOCK_READ_ONLY);  // and it stays so
    s.GetPixel(1, 1);
    EXPECT_EQ(s.GetLockMode(), KE_LOCK_READ_ONLY);
    s.SetPixel(9, 9, 0);  // outside: nothing happens, the mode included
    EXPECT_EQ(s.GetLockMode(), KE_LOCK_READ_ONLY);
    s.SetPixel(1, 1, 0);
    EXPECT_EQ(s.GetLockMode(), 0);
    s.GetPixel(-1, 0);  // even outside
    EXPECT_EQ(s.GetLockMode(), KE_LOCK_READ_ONLY);
    s.Release();
}

TEST(Surface, SetPixelAndGetPixelPerFormat)
{
    // Colours are given as 0xAARRGGBB whatever the storage. For 5-6-5, 0x00123456 has the fields
    // 0x12 >> 3 = 2, 0x34 >> 2 = 13 and 0x56 >> 3 = 10, which make the word 0x11AA. Widened again
    // they are 0x10, 0x34 and 0x50, so the low bits are lost.
    struct Case {
        int format;
        uint32_t colour;
        std::vector<uint8_t> bytes;  // the pixel in memory
        uint32_t readBack;
    } cases[] = {
        {KE_PIXELFORMAT_RGBA8888, 0x80FF0000, {0xFF, 0x00, 0x00, 0x80}, 0x80FF0000},
        {KE_PIXELFORMAT_RGBA8888, 0x01020304, {0x02, 0x03, 0x04, 0x01}, 0x01020304},
        {KE_PIXELFORMAT_ARGB8888, 0x80FF0000, {0x00, 0x00, 0xFF, 0x80}, 0x80FF0000},
        {KE_PIXELFORMAT_ARGB8888, 0x01020304, {0x04, 0x03, 0x02, 0x01}, 0x01020304},
        // 5-6-5: 0xF800 without a plane reads back with alpha 255.
        {KE_PIXELFORMAT_RGB565, 0x80FF0000, {0x00, 0xF8}, 0xFFF80000},
        {KE_PIXELFORMAT_RGB565, 0xFFFFFFFF, {0xFF, 0xFF}, 0xFFF8FCF8},
        {KE_PIXELFORMAT_RGB565, 0x00123456, {0xAA, 0x11}, 0xFF103450},
        // 24-bit pixels read back as their bytes, with alpha 255.
        {KE_PIXELFORMAT_RGB888, 0x80123456, {0x12, 0x34, 0x56}, 0xFF123456},
        // 4-4-4 and 5-5-5 have no colour conversion: every colour is the all-ones pixel, which
        // reads back as its fields widened, as textures and saved images show it.
        {KE_PIXELFORMAT_RGB444, 0x00000000, {0xFF, 0xFF}, 0xFFF0F0F0},
        {KE_PIXELFORMAT_RGB555, 0x80123456, {0xFF, 0xFF}, 0xFFF8F8F8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << std::hex << " colour 0x" << c.colour);
        CKolvarSurface s;
        CKolvarSurfaceDesc desc(3, 2, c.format);
        ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
        // Clears the neighbours, so the check on pixel (1, 1) can tell whether a write ran over
        // into the pixel before it.
        std::memset(s.GetPixels(), 0, s.GetBufferSize());
        // The last pixel of the buffer, so a write that is too wide leaves the allocation and a
        // sanitizer can catch it.
        s.SetPixel(2, 1, c.colour);
        EXPECT_EQ(PixelBytes(s, 2, 1), c.bytes);
        EXPECT_EQ(s.GetPixel(2, 1), c.readBack);
        EXPECT_EQ(PixelBytes(s, 1, 1), std::vector<uint8_t>(c.bytes.size(), 0));
        s.Release();
    }
}

TEST(Surface, PixelsOutsideTheSurface)
{
    // One step past each side, plus extreme values for which an offset worked out before the range
    // check would overflow.
    const int points[][2] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {INT_MIN, INT_MIN}, {INT_MAX, 1}};
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(3, 2, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
    // A pattern that differs from both values written below, 0xFFFFFFFF and 0, so either stray
    // write would show.
    std::memset(s.GetPixels(), 0x5A, s.GetBufferSize());
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
        s.SetPixel(p[0], p[1], 0xFFFFFFFF);
        EXPECT_EQ(s.GetPixel(p[0], p[1]), 0u);
        EXPECT_EQ(s.GetRawPixel(p[0], p[1]), 0u);
        EXPECT_EQ(s.SetRawPixel(p[0], p[1], 0), KE_BAD_ARGUMENT);
    }
    // ASSERT stops at the first changed byte instead of reporting each of them.
    for (int i = 0; i < s.GetBufferSize(); ++i)
        ASSERT_EQ(s.GetPixels()[i], 0x5A);
    s.Release();

    // An empty surface has no pixel at all.
    EXPECT_EQ(s.GetPixel(0, 0), 0u);
    EXPECT_EQ(s.SetRawPixel(0, 0, 1), KE_BAD_ARGUMENT);
    s.SetPixel(0, 0, 1);
}

TEST(Surface, RawPixelsPerFormat)
{
    // Raw values are cut to the pixel size, so 0x1234 becomes 0x34 in an 8-bit pixel. Two- and
    // four-byte pixels are stored low byte first, but 24-bit ones high byte first: 0x123456 gives
    // 0x12, 0x34, 0x56. With red-first four-byte pixels a raw value is therefore not a colour for
    // SetPixel: raw 0x04030201 is stored as 1, 2, 3, 4.
    struct Case {
        int format;
        uint32_t value;
        std::vector<uint8_t> bytes;
        uint32_t readBack;
    } cases[] = {
        {KE_PIXELFORMAT_PAL8, 0x1234, {0x34}, 0x34},
        {KE_PIXELFORMAT_RGB444, 0xABCDEF, {0xEF, 0xCD}, 0xCDEF},
        {KE_PIXELFORMAT_RGB555, 0x7FFF, {0xFF, 0x7F}, 0x7FFF},
        {KE_PIXELFORMAT_RGB565, 0xF800, {0x00, 0xF8}, 0xF800},
        {KE_PIXELFORMAT_RGB888, 0xAA123456, {0x12, 0x34, 0x56}, 0x123456},
        {KE_PIXELFORMAT_ARGB8888, 0x80FF0000, {0x00, 0x00, 0xFF, 0x80}, 0x80FF0000},
        {KE_PIXELFORMAT_RGBA8888, 0x04030201, {0x01, 0x02, 0x03, 0x04}, 0x04030201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        CKolvarSurface s;
        CKolvarSurfaceDesc desc(2, 2, c.format);
        ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
        // Starts in read-only mode so that a change caused by the raw write would be visible.
        s.Lock(nullptr, KE_LOCK_READ_ONLY);
        EXPECT_EQ(s.SetRawPixel(0, 1, c.value), KE_OK);
        EXPECT_EQ(s.GetLockMode(), KE_LOCK_READ_ONLY);  // raw writes leave the mode alone
        EXPECT_EQ(PixelBytes(s, 0, 1), c.bytes);
        EXPECT_EQ(s.GetRawPixel(0, 1), c.readBack);
        s.Release();
    }
}

TEST(Surface, PalettePixelsGoThroughTheApplication)
{
    CFakePaletteProvider app;
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(4, 4, KE_PIXELFORMAT_PAL8);
    ASSERT_EQ(s.Create(&app, &desc), KE_OK);
    // Creating a palette surface must not build the palette; the first colour access does.
    EXPECT_EQ(app.m_builds, 0);

    // The index is the lookup at (R >> 4) << 8 | (G >> 4) << 4 | (B >> 4).
    s.SetPixel(1, 2, 0x80F1E2D3);
    EXPECT_EQ(app.m_builds, 1);
    // For 0x80F1E2D3 the high nibbles of red, green and blue are F, E and D, which give slot
    // 0xFED. The alpha byte plays no part in the lookup.
    const uint8_t index = app.m_lookup[0xFED];
    EXPECT_EQ(s.GetRawPixel(1, 2), index);
    EXPECT_EQ(s.GetPixel(1, 2), 0xFF000000u | app.m_palette[index]);

    // A raw write stores the index directly, without the lookup. Entry i of the test palette is i
    // * 0x00010203 as one whole number, so entry 200 is 0xC99258, with carries from one channel
    // into the next.
    s.SetRawPixel(0, 0, 200);
    EXPECT_EQ(s.GetPixel(0, 0), 0xFF000000u | (0x00010203u * 200));

    // A palette not made yet is made by the first read.
    CFakePaletteProvider fresh;
    CKolvarSurface t;
    ASSERT_EQ(t.Create(&fresh, &desc), KE_OK);
    // Writing an index needs no palette, so the build counted below comes from GetPixel.
    t.SetRawPixel(3, 3, 7);
    EXPECT_EQ(t.GetPixel(3, 3), 0xFF000000u | (0x00010203u * 7));
    EXPECT_EQ(fresh.m_builds, 1);
    t.Release();

    // Without an application there is no palette: index 0, entry 0.
    CKolvarSurface u;
    ASSERT_EQ(u.Create(nullptr, &desc), KE_OK);
    // A nonzero index first, so that the 0 read back later proves SetPixel stored something.
    u.SetRawPixel(0, 0, 9);
    u.SetPixel(0, 0, 0xFFFFFFFF);
    EXPECT_EQ(u.GetRawPixel(0, 0), 0u);
    EXPECT_EQ(u.GetPixel(0, 0), 0xFF000000u);
    u.Release();
    s.Release();
}

TEST(Surface, AlphaPlaneTable)
{
    // The two refused formats already hold alpha in every pixel, so a separate plane would be a
    // second source for it.
    struct Case {
        int format;
        int status;
    } cases[] = {
        {KE_PIXELFORMAT_PAL8, KE_OK},           {KE_PIXELFORMAT_RGB444, KE_OK},
        {KE_PIXELFORMAT_RGB555, KE_OK},         {KE_PIXELFORMAT_RGB565, KE_OK},
        {KE_PIXELFORMAT_RGB888, KE_OK},         {KE_PIXELFORMAT_ARGB8888, KE_UNSUPPORTED},
        {KE_PIXELFORMAT_RGBA8888, KE_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        CKolvarSurface s;
        CKolvarSurfaceDesc desc(5, 3, c.format);
        ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
        EXPECT_EQ(s.CreateAlphaPlane(), c.status);
        if (c.status == KE_OK) {
            ASSERT_NE(s.GetAlphaPlane(), nullptr);
            // The plane has one byte per pixel whatever the pixel size, so byte 14 is the last one
            // for 5 x 3.
            s.GetAlphaPlane()[5 * 3 - 1] = 1;  // width × height bytes
            EXPECT_EQ(s.CreateAlphaPlane(), KE_OK);  // a second one replaces the first
        } else {
            EXPECT_EQ(s.GetAlphaPlane(), nullptr);
        }
        s.Release();
        EXPECT_EQ(s.GetAlphaPlane(), nullptr);
    }
    CKolvarSurface empty;
    // With no pixels the answer is that the surface is not ready, which callers can tell apart
    // from a format that can never have a plane.
    EXPECT_EQ(empty.CreateAlphaPlane(), KE_NOT_READY);
}

TEST(Surface, GetPixelTakesAlphaFromThePlane)
{
    CFakePaletteProvider app;
    struct Case {
        int format;
        uint32_t colour, readBack;
    } cases[] = {
        {KE_PIXELFORMAT_RGB565, 0xFFFFFFFF, 0x40F8FCF8},
        {KE_PIXELFORMAT_PAL8, 0, 0x40000000},  // palette entry 0 is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        CKolvarSurface s;
        CKolvarSurfaceDesc desc(3, 2, c.format);
        ASSERT_EQ(s.Create(&app, &desc), KE_OK);
        ASSERT_EQ(s.CreateAlphaPlane(), KE_OK);
        std::memset(s.GetAlphaPlane(), 0, 6);
        // Pixel (2, 1) is byte 1 * 3 + 2 = 5. The plane has no pitch of its own.
        s.GetAlphaPlane()[1 * 3 + 2] = 0x40;  // rows of width bytes
        // Gives the palette case a known index. The 5-6-5 case overwrites it with white, and the
        // alpha 0xFF of that colour must not reach the plane: the pixel still reads back with
        // 0x40.
        s.SetRawPixel(2, 1, 0);
        if (c.format == KE_PIXELFORMAT_RGB565)
            s.SetPixel(2, 1, c.colour);
        EXPECT_EQ(s.GetPixel(2, 1), c.readBack);
        // The neighbour's plane byte is 0, so its alpha has to be 0 too; this catches a plane read
        // at the wrong offset.
        EXPECT_EQ(s.GetPixel(1, 1) >> 24, 0u);
        s.Release();
    }
}

TEST(Surface, ColorKeyKeepsTwentyFourBits)
{
    CKolvarSurface s;
    EXPECT_EQ(s.GetColorKey(), 0u);
    // Works before the surface has any pixels. The top byte is dropped, and the next Create sets
    // the key back to 0.
    s.SetColorKey(0xAB123456);
    EXPECT_EQ(s.GetColorKey(), 0x123456u);
    CKolvarSurfaceDesc desc(2, 2, KE_PIXELFORMAT_RGB565);
    ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
    EXPECT_EQ(s.GetColorKey(), 0u);
    s.Release();
}

TEST(Surface, SetClipRectClamps)
{
    // Each side is clamped on its own and the sides are not put in order: 200, -3, -7, 90 becomes
    // 100, 0, 0, 80, whose left lies right of its right side. A null rectangle stands for the
    // whole surface, so the input of that row is not used.
    struct Case {
        bool null;
        CKolvarRect in;
        CKolvarRect out;
    } cases[] = {
        {false, Rect(-5, -5, 1000, 1000), Rect(0, 0, 100, 80)},
        {true, Rect(0, 0, 0, 0), Rect(0, 0, 100, 80)},
        {false, Rect(10, 20, 30, 40), Rect(10, 20, 30, 40)},
        {false, Rect(200, -3, -7, 90), Rect(100, 0, 0, 80)},
        {false, Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), Rect(0, 0, 100, 80)},
        {false, Rect(100, 80, 100, 80), Rect(100, 80, 100, 80)},
    };
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(100, 80, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
    for (const Case& c : cases) {
        s.SetClipRect(c.null ? nullptr : &c.in);
        ExpectRect(s.GetClipRect(), c.out.left, c.out.top, c.out.right, c.out.bottom);
    }
    s.Release();
}

TEST(Surface, ClipBlitTable)
{
    // The position moves to the clip edge only where the left or top is cut. For the mirrored
    // case, a 100 pixel source at -10 overflows a 50 pixel clip by 10 on the left and 40 on the
    // right; mirroring swaps the cuts, so the source becomes 0 + 40 to 100 - 10. When nothing is
    // visible, the result shrinks to an empty rectangle at the source's top left corner.
    struct Case {
        const char* what;
        int x, y;
        CKolvarRect clip, source;
        uint32_t flags;
        int outX, outY;
        bool visible;
        CKolvarRect result;
    } cases[] = {
        {"inside", 5, 5, Rect(0, 0, 50, 50), Rect(0, 0, 10, 10), 0, 5, 5, true, Rect(0, 0, 10, 10)},
        {"left cut", -10, 0, Rect(0, 0, 50, 50), Rect(0, 0, 100, 10), 0, 0, 0, true,
         Rect(10, 0, 60, 10)},
        // Mirrored: the left overflow removes the source's right end, the right overflow its left.
        {"mirrored both sides", -10, 0, Rect(0, 0, 50, 50), Rect(0, 0, 100, 10), KE_BLT_MIRROR_X, 0,
         0, true, Rect(40, 0, 90, 10)},
        {"right cut", 30, 0, Rect(0, 0, 50, 50), Rect(0, 0, 40, 10), 0, 30, 0, true,
         Rect(0, 0, 20, 10)},
        {"mirrored right cut", 30, 0, Rect(0, 0, 50, 50), Rect(0, 0, 40, 10), KE_BLT_MIRROR_X, 30, 0,
         true, Rect(20, 0, 40, 10)},
        {"offset source", -10, 3, Rect(0, 0, 50, 50), Rect(20, 5, 70, 25), 0, 0, 3, true,
         Rect(30, 5, 70, 25)},
        {"top cut", 0, -10, Rect(0, 0, 50, 50), Rect(0, 0, 10, 100), 0, 0, 0, true,
         Rect(0, 10, 10, 60)},
        {"mirrored vertically", 0, -10, Rect(0, 0, 50, 50), Rect(0, 0, 10, 100), KE_BLT_MIRROR_Y, 0,
         0, true, Rect(0, 40, 10, 90)},
        {"mirror x only on a vertical cut", 0, -10, Rect(0, 0, 50, 50), Rect(0, 0, 10, 100),
         KE_BLT_MIRROR_X, 0, 0, true, Rect(0, 10, 10, 60)},
        {"inner clip", 0, 0, Rect(10, 20, 30, 40), Rect(0, 0, 100, 100), 0, 10, 20, true,
         Rect(10, 20, 30, 40)},
        {"all left", -200, 0, Rect(0, 0, 50, 50), Rect(0, 0, 100, 10), 0, 0, 0, false,
         Rect(0, 0, 0, 0)},
        {"all right", 50, 0, Rect(0, 0, 50, 50), Rect(0, 0, 100, 10), 0, 50, 0, false,
         Rect(0, 0, 0, 0)},
        {"all below", 0, 60, Rect(0, 0, 50, 50), Rect(4, 6, 8, 9), KE_BLT_MIRROR_Y, 0, 60, false,
         Rect(4, 6, 4, 6)},
        {"empty source", 0, 0, Rect(0, 0, 50, 50), Rect(5, 5, 5, 9), 0, 0, 0, false,
         Rect(5, 5, 5, 5)},
        {"inverted source", 0, 0, Rect(0, 0, 50, 50), Rect(9, 0, 5, 9), 0, 0, 0, false,
         Rect(9, 0, 9, 0)},
        {"empty clip", 0, 0, Rect(0, 0, 0, 0), Rect(0, 0, 10, 10), 0, 0, 0, false, Rect(0, 0, 0, 0)},
        {"far away", INT_MIN, INT_MAX, Rect(0, 0, 50, 50), Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
         0, 0, INT_MAX, false, Rect(INT_MIN, INT_MIN, INT_MIN, INT_MIN)},
        {"huge source", INT_MIN, INT_MIN, Rect(0, 0, 50, 50), Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
         KE_BLT_MIRROR_X | KE_BLT_MIRROR_Y, 0, 0, true, Rect(-51, -51, -1, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ClipBlit changes the position in place, so it works on copies and the table stays
        // constant.
        int x = c.x, y = c.y;
        CKolvarRect result;
        // The last two rows need arithmetic wider than int: a source from INT_MIN to INT_MAX is
        // 4294967295 wide. Placed at INT_MIN it loses 2147483648 on the left and 2147483597 on the
        // right, which mirrored leaves -51 to -1, exactly the 50 pixels of the clip.
        EXPECT_EQ(CKolvarSurface::ClipBlit(x, y, c.clip, c.source, result, c.flags), c.visible);
        EXPECT_EQ(x, c.outX);
        EXPECT_EQ(y, c.outY);
        ExpectRect(result, c.result.left, c.result.top, c.result.right, c.result.bottom);
    }
}

TEST(Surface, FrameRectTable)
{
    // Frames are numbered along the rows. Cells of 25 x 50 on 100 x 100 make 4 columns and 2 rows,
    // so frame 5 is column 5 % 4 = 1 and row 5 / 4 = 1, at (25, 50). Leftover space belongs to no
    // frame: height 30 gives three rows and 10 unused lines. A number outside the grid gives the
    // whole surface, as does a grid of one cell, even when the cell is smaller.
    struct Case {
        int frameWidth, frameHeight, n;
        CKolvarRect rect;
    } cases[] = {
        {60, 60, 0, Rect(0, 0, 100, 100)},  // one column, one row: the whole surface
        {25, 50, 5, Rect(25, 50, 50, 100)},
        {25, 50, 0, Rect(0, 0, 25, 50)},
        {25, 50, 3, Rect(75, 0, 100, 50)},
        {25, 50, 7, Rect(75, 50, 100, 100)},
        {25, 50, 8, Rect(0, 0, 100, 100)},
        {25, 50, -1, Rect(0, 0, 100, 100)},
        {25, 50, INT_MAX, Rect(0, 0, 100, 100)},
        {100, 30, 2, Rect(0, 60, 100, 90)},  // a single column of three rows
        {200, 200, 0, Rect(0, 0, 100, 100)},  // larger than the surface: no cells
        {1, 1, 9999, Rect(99, 99, 100, 100)},
    };
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(100, 100, KE_PIXELFORMAT_RGB565);
    ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameWidth << " x " << c.frameHeight << " frame " << c.n);
        // One surface serves all the cases, since each call replaces the previous grid.
        s.SetFrameSize(c.frameWidth, c.frameHeight);
        CKolvarRect rect;
        s.GetFrameRect(c.n, &rect);
        ExpectRect(rect, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
    }
    s.Release();
}

TEST(Surface, SetFrameSizeIgnoresSidesBelowOne)
{
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(100, 100, KE_PIXELFORMAT_RGB565);
    ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
    // A valid grid of 4 columns and 2 rows to compare against; without it an ignored call would
    // look the same as one that reset the grid.
    s.SetFrameSize(25, 50);
    // One bad side is enough to drop the whole call, so the good side of {0, 10} must not be
    // stored either.
    const int ignored[][2] = {{0, 10}, {10, 0}, {-5, 10}, {INT_MIN, INT_MIN}};
    for (const auto& size : ignored) {
        s.SetFrameSize(size[0], size[1]);
        EXPECT_EQ(s.GetFrameWidth(), 25);
        EXPECT_EQ(s.GetFrameHeight(), 50);
        EXPECT_EQ(s.GetFrameColumns(), 4);
        EXPECT_EQ(s.GetFrameRows(), 2);
    }
    s.Release();
}

TEST(Surface, FrameRectUnit)
{
    CKolvarSurface s;
    // Width and height differ, so dividing by the wrong side would show.
    CKolvarSurfaceDesc desc(100, 200, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
    s.SetFrameSize(25, 50);
    CKolvarRectF rect;
    // The frame rectangle as fractions of the surface. Frame 5 covers 25 to 50 across and 50 to
    // 100 down, so 25 / 100 and 50 / 200 are both 0.25, and the far sides are both 0.5.
    s.GetFrameRectUnit(5, &rect);
    EXPECT_FLOAT_EQ(rect.left, 0.25f);
    EXPECT_FLOAT_EQ(rect.top, 0.25f);
    EXPECT_FLOAT_EQ(rect.right, 0.5f);
    EXPECT_FLOAT_EQ(rect.bottom, 0.5f);
    s.Release();
}

TEST(Surface, DeletingWithoutReleaseFreesTheBuffer)
{
    // Owners release first; a forgotten Release must still not leak (LeakSanitizer checks).
    CKolvarSurface* s = CKolvarSurface::New();
    CKolvarSurfaceDesc desc(16, 16, KE_PIXELFORMAT_RGB565);
    ASSERT_EQ(s->Create(nullptr, &desc), KE_OK);
    // Adds a second allocation, so the destructor has to free the plane as well as the pixels.
    ASSERT_EQ(s->CreateAlphaPlane(), KE_OK);
    delete s;
}
