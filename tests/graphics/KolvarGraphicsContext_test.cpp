/*
 * Checks how colours become raw pixel values, how many bytes a pixel takes, how unit coordinates
 * turn into pixels and back, and how the drawing calls that take unit coordinates hand over to
 * those that take pixels. For the last group, a surface subclass overrides the pixel calls so that
 * they store their arguments instead of drawing. A test calls a unit form on it, the inherited
 * code converts the arguments and calls the override, and the test then reads the stored calls in
 * order. The target is 200 × 100 and the source image 40 × 20, so a conversion by the wrong
 * surface or the wrong axis gives different numbers.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "FakePaletteProvider.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"

namespace {

// The bytes in memory of a raw 32-bit pixel value.
std::vector<uint8_t> Bytes32(uint32_t raw)
{
    // Copying through memcpy shows the bytes in the order the machine stores them, so the expected
    // values below describe memory and not the numeric value.
    uint8_t b[4];
    std::memcpy(b, &raw, 4);
    return std::vector<uint8_t>(b, b + 4);
}

// A real surface whose pixel forms record what the unit forms hand them.
class CRecordingSurface : public CKolvarSurface {
public:
    // Fields an operation does not set keep these defaults. hasDest and hasSource tell a null
    // rectangle from one that is all zeros, which the copied rectangles alone could not show.
    struct Call {
        std::string op;
        bool hasDest = false, hasSource = false;
        CKolvarRect dest{}, source{};
        int x = 0, y = 0, x1 = 0, y1 = 0, size = 0;
        float value = 0;
        uint32_t colour = 0, flags = 0;
        IKolvarGraphicsContext* image = nullptr;
    };

    // Copies the rectangles rather than keeping the pointers, because a unit form may pass the
    // address of a local that is gone when the test looks. The fixed result 77 lets a test see
    // that a unit form returns what the pixel form gave it.
    int Record(const char* op, const CKolvarRect* dest, IKolvarGraphicsContext* image,
               const CKolvarRect* source, uint32_t colour, uint32_t flags)
    {
        Call c;
        c.op = op;
        c.hasDest = dest != nullptr;
        if (dest)
            c.dest = *dest;
        c.hasSource = source != nullptr;
        if (source)
            c.source = *source;
        c.image = image;
        c.colour = colour;
        c.flags = flags;
        calls.push_back(c);
        return 77;
    }

    int FillRect(uint32_t colour, const CKolvarRect* rect) override
    {
        return Record("FillRect", rect, nullptr, nullptr, colour, 0);
    }
    // The four colours are folded into one value by XOR, so a test should give them separate bits:
    // 1, 2, 4 and 8 give 15, and losing one of them changes the result.
    int FillGradient(uint32_t a, uint32_t b, uint32_t c, uint32_t d, const CKolvarRect* rect) override
    {
        return Record("FillGradient", rect, nullptr, nullptr, a ^ b ^ c ^ d, 0);
    }
    int BlendRect(uint32_t colour, const CKolvarRect* rect) override
    {
        return Record("BlendRect", rect, nullptr, nullptr, colour, 0);
    }
    // Record has no parameter for the factor, so it is written into the entry just appended. The
    // overrides below that take a point, an angle or a size do the same.
    int DarkenRect(const CKolvarRect* rect, float factor) override
    {
        Record("DarkenRect", rect, nullptr, nullptr, 0, 0);
        calls.back().value = factor;
        return 77;
    }
    int DrawImage(int x, int y, IKolvarGraphicsContext* image, const CKolvarRect* source,
                  uint32_t flags) override
    {
        Record("DrawImage", nullptr, image, source, 0, flags);
        calls.back().x = x;
        calls.back().y = y;
        return 77;
    }
    int DrawImageStretched(const CKolvarRect* dest, IKolvarGraphicsContext* image,
                           const CKolvarRect* source, uint32_t flags) override
    {
        return Record("DrawImageStretched", dest, image, source, 0, flags);
    }
    // This form takes no source rectangle, so hasSource stays false; the angle goes into value.
    int DrawImageRotated(int x, int y, IKolvarGraphicsContext* image, float angle, int size,
                         uint32_t flags) override
    {
        Record("DrawImageRotated", nullptr, image, nullptr, 0, flags);
        calls.back().x = x;
        calls.back().y = y;
        calls.back().size = size;
        calls.back().value = angle;
        return 77;
    }
    int DrawImageTinted(int x, int y, IKolvarGraphicsContext* image, const CKolvarRect* source,
                        uint32_t colour, uint32_t flags) override
    {
        Record("DrawImageTinted", nullptr, image, source, colour, flags);
        calls.back().x = x;
        calls.back().y = y;
        return 77;
    }
    int DrawImageStretchedTinted(const CKolvarRect* dest, IKolvarGraphicsContext* image,
                                 const CKolvarRect* source, uint32_t colour, uint32_t flags) override
    {
        return Record("DrawImageStretchedTinted", dest, image, source, colour, flags);
    }
    // The end colours are joined by XOR as in the gradient: 0xF0 and 0x0F are recorded as 0xFF.
    int DrawLine(int x0, int y0, int x1, int y1, uint32_t c0, uint32_t c1) override
    {
        Record("DrawLine", nullptr, nullptr, nullptr, c0 ^ c1, 0);
        calls.back().x = x0;
        calls.back().y = y0;
        calls.back().x1 = x1;
        calls.back().y1 = y1;
        return 77;
    }

    // In call order. Another recorded call may reallocate the vector, so a reference to an entry
    // must not be used after further drawing.
    std::vector<Call> calls;
};

CKolvarRectF RectF(float l, float t, float r, float b)
{
    CKolvarRectF rect;
    rect.left = l;
    rect.top = t;
    rect.right = r;
    rect.bottom = b;
    return rect;
}

// The checks are not fatal, so a wrong rectangle reports each wrong side, and the test goes on.
void ExpectRect(const CKolvarRect& rect, int l, int t, int r, int b)
{
    EXPECT_EQ(rect.left, l);
    EXPECT_EQ(rect.top, t);
    EXPECT_EQ(rect.right, r);
    EXPECT_EQ(rect.bottom, b);
}

// GoogleTest builds a new fixture object for each test, so the list of calls starts empty each
// time. A failed ASSERT in SetUp keeps the test body from running on a surface that was not
// created.
class UnitForms : public testing::Test {
protected:
    void SetUp() override
    {
        CKolvarSurfaceDesc target(200, 100, KE_PIXELFORMAT_RGBA8888);
        ASSERT_EQ(surface.Create(nullptr, &target), KE_OK);
        CKolvarSurfaceDesc image(40, 20, KE_PIXELFORMAT_RGBA8888);
        ASSERT_EQ(source.Create(nullptr, &image), KE_OK);
    }
    void TearDown() override
    {
        surface.Release();
        source.Release();
    }
    // For tests that make a single drawing call. The result refers into surface.calls and holds
    // until the next call is recorded.
    const CRecordingSurface::Call& Only()
    {
        EXPECT_EQ(surface.calls.size(), 1u);
        return surface.calls.back();
    }

    CRecordingSurface surface;
    CKolvarSurface source;
};

} // namespace

TEST(GraphicsContext, ColorToPixelTable)
{
    // One entry for each 12-bit index made of the top four bits of red, green and blue. A plain i
    // would lose the red bits when cut to a byte; XOR with i >> 4 folds them in. For 0x80FF0000
    // the index is 0xF00, and 0xF00 ^ 0xF0 = 0xFF0 is stored as 0xF0.
    std::vector<uint8_t> lookup(4096);
    for (size_t i = 0; i < lookup.size(); ++i)
        lookup[i] = static_cast<uint8_t>(i ^ (i >> 4));
    // The 565 rows show that low bits are cut off, not rounded: in 0x0007030F red 7 >> 3 and green
    // 3 >> 2 are 0 and blue 15 >> 3 is 1, giving 0x0001, while green 4 >> 2 = 1 lands at bit 5 as
    // 0x0020. The 444 and 555 rows expect 0xFFFF whatever the colour, even for 0. Formats 0 and 8
    // lie outside the known range and give 0.
    struct Case {
        int format;
        uint32_t colour, pixel;
    } cases[] = {
        {KE_PIXELFORMAT_RGB565, 0x80FF0000, 0xF800},
        {KE_PIXELFORMAT_RGB565, 0xFFFFFFFF, 0xFFFF},
        {KE_PIXELFORMAT_RGB565, 0x0007030F, 0x0001},
        {KE_PIXELFORMAT_RGB565, 0x00000400, 0x0020},
        {KE_PIXELFORMAT_RGB444, 0x80FF0000, 0xFFFF},
        {KE_PIXELFORMAT_RGB444, 0x00000000, 0xFFFF},
        {KE_PIXELFORMAT_RGB555, 0x12345678, 0xFFFF},
        {KE_PIXELFORMAT_RGB888, 0x80FF0000, 0xFF0000},
        {KE_PIXELFORMAT_RGB888, 0x00123456, 0x123456},
        {KE_PIXELFORMAT_ARGB8888, 0x80FF0000, 0x80FF0000},
        {KE_PIXELFORMAT_PAL8, 0x80FF0000, uint32_t(uint8_t(0xF00 ^ 0xF0))},
        {KE_PIXELFORMAT_PAL8, 0x00F1E2D3, uint32_t(uint8_t(0xFED ^ 0xFE))},
        {0, 0x80FF0000, 0},
        {8, 0x80FF0000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << std::hex << " colour 0x" << c.colour);
        EXPECT_EQ(KE_ColorToPixel(c.format, c.colour, lookup.data()), c.pixel);
    }
    // Format 7 is the word whose bytes are R, G, B, A in memory.
    EXPECT_EQ(Bytes32(KE_ColorToPixel(KE_PIXELFORMAT_RGBA8888, 0x80FF0000, nullptr)),
              (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0x80}));
    // Four different bytes, so any swap shows; in the colour before, green and blue are both 0 and
    // could change places unseen.
    EXPECT_EQ(Bytes32(KE_ColorToPixel(KE_PIXELFORMAT_RGBA8888, 0x11223344, nullptr)),
              (std::vector<uint8_t>{0x22, 0x33, 0x44, 0x11}));
    // A palette format without a lookup has nothing to map to.
    EXPECT_EQ(KE_ColorToPixel(KE_PIXELFORMAT_PAL8, 0xFFFFFFFF, nullptr), 0u);
}

TEST(GraphicsContext, ColorToPixelOfASurfaceUsesItsFormatAndLookup)
{
    // Declared before the surface that is given its address, so it is destroyed after it.
    CFakePaletteProvider app;
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(2, 2, KE_PIXELFORMAT_PAL8);
    ASSERT_EQ(s.Create(&app, &desc), KE_OK);
    // The top four bits of 0x10, 0x20 and 0x30 are 1, 2 and 3, hence index 0x123; alpha plays no
    // part.
    EXPECT_EQ(s.ColorToPixel(0xFF102030), app.GetPaletteLookup()[0x123]);
    s.Release();
    // The same surface object is created again with the same provider, so the different result can
    // come only from the new format.
    CKolvarSurfaceDesc wide(2, 2, KE_PIXELFORMAT_RGB565);
    ASSERT_EQ(s.Create(&app, &wide), KE_OK);
    EXPECT_EQ(s.ColorToPixel(0x80FF0000), 0xF800u);
    s.Release();
}

TEST(GraphicsContext, BytesPerPixel)
{
    // Indexed by format number; the zeros at both ends are the numbers just outside the valid
    // range.
    const int expected[] = {0, 1, 2, 2, 2, 3, 4, 4, 0};
    for (int format = 0; format <= 8; ++format)
        EXPECT_EQ(KE_BytesPerPixel(format), expected[format]) << "format " << format;
    EXPECT_EQ(KE_BytesPerPixel(-1), 0);
}

TEST(GraphicsContext, PixelAndUnitConversions)
{
    CKolvarSurface s;
    // The odd width makes the rounding visible: 0.5 × 101 = 50.5 becomes 50 and -0.5 becomes -50,
    // so the fraction is dropped toward zero, where rounding down would give -51.
    CKolvarSurfaceDesc desc(101, 50, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Values beyond the range of int are held to INT_MAX or INT_MIN and NaN gives 0. Converting
    // such a float to int directly is undefined in C++, so the limits have to be applied before
    // the cast.
    struct Case {
        float unit;
        int x, y;
    } cases[] = {
        {0.5f, 50, 25},      {-0.5f, -50, -25}, {1.0f, 101, 50},  {0.0f, 0, 0},
        {0.999f, 100, 49},   {-0.999f, -100, -49}, {2.0f, 202, 100},
        {1e30f, INT_MAX, INT_MAX}, {-1e30f, INT_MIN, INT_MIN}, {inf, INT_MAX, INT_MAX},
        {-inf, INT_MIN, INT_MIN},  {nan, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit);
        EXPECT_EQ(s.ToPixelX(c.unit), c.x);
        EXPECT_EQ(s.ToPixelY(c.unit), c.y);
    }
    // The way back is a plain division by the width or height, without limits: -202 / 101 = -2.
    EXPECT_FLOAT_EQ(s.ToUnitX(101), 1.0f);
    EXPECT_FLOAT_EQ(s.ToUnitX(-202), -2.0f);
    EXPECT_FLOAT_EQ(s.ToUnitY(25), 0.5f);
    EXPECT_FLOAT_EQ(s.ToUnitY(INT_MAX), static_cast<float>(INT_MAX) / 50.0f);
    s.Release();

    // A surface without size has no unit: every conversion is 0, never a division by zero.
    EXPECT_EQ(s.ToPixelX(0.5f), 0);
    EXPECT_EQ(s.ToUnitX(10), 0.0f);
    EXPECT_EQ(s.ToUnitY(-10), 0.0f);
}

TEST_F(UnitForms, FillRectUnitConvertsAndMakesNullWhole)
{
    const CKolvarRectF r = RectF(0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_EQ(surface.FillRectUnit(0x11, &r), 77);
    EXPECT_EQ(surface.FillRectUnit(0x22, nullptr), 77);
    // Fatal, because the indexing below would run past the end if a call were missing.
    ASSERT_EQ(surface.calls.size(), 2u);
    ExpectRect(surface.calls[0].dest, 50, 50, 150, 100);
    EXPECT_EQ(surface.calls[0].colour, 0x11u);
    ASSERT_TRUE(surface.calls[1].hasDest);
    ExpectRect(surface.calls[1].dest, 0, 0, 200, 100);
}

TEST_F(UnitForms, AreaOperations)
{
    // Edges outside the surface are passed on unclipped: -0.5 × 200 = -100. The vertical edges
    // 12.5 and 87.5 are cut to 12 and 87.
    const CKolvarRectF r = RectF(-0.5f, 0.125f, 0.5f, 0.875f);
    surface.FillGradientUnit(1, 2, 4, 8, &r);
    surface.FillGradientUnit(1, 2, 4, 8, nullptr);
    surface.DarkenRectUnit(&r, 0.25f);
    surface.DarkenRectUnit(nullptr, 0.5f);
    surface.BlendRectUnit(0x80FFFFFF, &r);
    surface.BlendRectUnit(0x80FFFFFF, nullptr);  // passed on as null
    ASSERT_EQ(surface.calls.size(), 6u);
    ExpectRect(surface.calls[0].dest, -100, 12, 100, 87);
    EXPECT_EQ(surface.calls[0].colour, 15u);
    ExpectRect(surface.calls[1].dest, 0, 0, 200, 100);
    ExpectRect(surface.calls[2].dest, -100, 12, 100, 87);
    EXPECT_FLOAT_EQ(surface.calls[2].value, 0.25f);
    ASSERT_TRUE(surface.calls[3].hasDest);
    ExpectRect(surface.calls[3].dest, 0, 0, 200, 100);
    ExpectRect(surface.calls[4].dest, -100, 12, 100, 87);
    EXPECT_FALSE(surface.calls[5].hasDest);
}

TEST_F(UnitForms, DrawImageUnitConvertsTheSourceRectBySourceSize)
{
    // The point by the 200 × 100 target, the source rectangle by the 40 × 20 source.
    const CKolvarRectF src = RectF(0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_EQ(surface.DrawImageUnit(CKolvarVector2(0.5f, 0.5f), &source, &src, KE_BLT_ALPHA), 77);
    const auto& c = Only();
    EXPECT_EQ(c.x, 100);
    EXPECT_EQ(c.y, 50);
    EXPECT_EQ(c.image, &source);
    ExpectRect(c.source, 10, 10, 30, 20);
    EXPECT_EQ(c.flags, KE_BLT_ALPHA);
}

TEST_F(UnitForms, DrawImageUnitNullSourceRectIsTheWholeSource)
{
    surface.DrawImageUnit(CKolvarVector2(0.1f, 0.2f), &source, nullptr, 0);
    const auto& c = Only();
    EXPECT_EQ(c.x, 20);
    EXPECT_EQ(c.y, 20);
    ASSERT_TRUE(c.hasSource);
    ExpectRect(c.source, 0, 0, 40, 20);
}

// Without an image there is no size to convert a source rectangle by, so none is made up, yet each
// unit form still makes its pixel call and leaves the null image to that.
TEST_F(UnitForms, NullSourceReachesThePixelForm)
{
    surface.DrawImageUnit(CKolvarVector2(0.0f, 0.0f), nullptr, nullptr, 0);
    surface.DrawImageStretchedUnit(nullptr, nullptr, nullptr, 0);
    surface.DrawImageTintedUnit(CKolvarVector2(0.0f, 0.0f), nullptr, nullptr, 0, 0);
    surface.DrawImageStretchedTintedUnit(nullptr, nullptr, nullptr, 0, 0);
    surface.DrawImageRotatedUnit(CKolvarVector2(0.0f, 0.0f), nullptr, 0.0f, 0.1f, 0);
    ASSERT_EQ(surface.calls.size(), 5u);
    for (const auto& c : surface.calls) {
        EXPECT_EQ(c.image, nullptr) << c.op;
        EXPECT_FALSE(c.hasSource) << c.op;
    }
}

TEST_F(UnitForms, StretchedForms)
{
    const CKolvarRectF dest = RectF(0.125f, 0.25f, 0.625f, 0.75f);
    const CKolvarRectF src = RectF(0.0f, 0.0f, 0.5f, 0.5f);
    surface.DrawImageStretchedUnit(&dest, &source, &src, KE_BLT_SMOOTH);
    // Both rectangles are null here, and each is filled from its own surface: the destination from
    // the target, the source from the image.
    surface.DrawImageStretchedUnit(nullptr, &source, nullptr, 0);
    surface.DrawImageStretchedTintedUnit(&dest, &source, &src, 0xFF00FF00, KE_BLT_MIRROR_X);
    surface.DrawImageStretchedTintedUnit(nullptr, &source, nullptr, 0xFF00FF00, 0);
    ASSERT_EQ(surface.calls.size(), 4u);
    ExpectRect(surface.calls[0].dest, 25, 25, 125, 75);
    ExpectRect(surface.calls[0].source, 0, 0, 20, 10);
    EXPECT_EQ(surface.calls[0].flags, KE_BLT_SMOOTH);
    ExpectRect(surface.calls[1].dest, 0, 0, 200, 100);
    ExpectRect(surface.calls[1].source, 0, 0, 40, 20);
    EXPECT_EQ(surface.calls[2].op, "DrawImageStretchedTinted");
    ExpectRect(surface.calls[2].dest, 25, 25, 125, 75);
    ExpectRect(surface.calls[2].source, 0, 0, 20, 10);
    EXPECT_EQ(surface.calls[2].colour, 0xFF00FF00u);
    ExpectRect(surface.calls[3].dest, 0, 0, 200, 100);
    ExpectRect(surface.calls[3].source, 0, 0, 40, 20);
}

// Unlike DrawImageUnit, this form hands a null source rectangle on as null. A given one is still
// scaled by the image: 0.5 × 40 = 20 and 0.5 × 20 = 10.
TEST_F(UnitForms, TintedUnitPassesNullSourceRectOn)
{
    const CKolvarRectF src = RectF(0.5f, 0.5f, 1.0f, 1.0f);
    surface.DrawImageTintedUnit(CKolvarVector2(0.5f, 1.0f), &source, &src, 0x80FFFFFF, 0);
    surface.DrawImageTintedUnit(CKolvarVector2(0.5f, 1.0f), &source, nullptr, 0x80FFFFFF, 0);
    ASSERT_EQ(surface.calls.size(), 2u);
    EXPECT_EQ(surface.calls[0].x, 100);
    EXPECT_EQ(surface.calls[0].y, 100);
    ExpectRect(surface.calls[0].source, 20, 10, 40, 20);
    EXPECT_EQ(surface.calls[0].colour, 0x80FFFFFFu);
    EXPECT_FALSE(surface.calls[1].hasSource);
}

TEST_F(UnitForms, RotatedSizeIsAUnitXLength)
{
    // The height would make the size 25, so 50 proves that the width was used. The angle passes
    // through unconverted.
    surface.DrawImageRotatedUnit(CKolvarVector2(0.5f, 0.5f), &source, 1.5f, 0.25f, KE_BLT_COLORKEY);
    const auto& c = Only();
    EXPECT_EQ(c.x, 100);
    EXPECT_EQ(c.y, 50);
    EXPECT_EQ(c.size, 50);  // 0.25 of the 200-pixel width
    EXPECT_FLOAT_EQ(c.value, 1.5f);
    EXPECT_EQ(c.flags, KE_BLT_COLORKEY);
}

TEST_F(UnitForms, LineUnit)
{
    // The second end lies above the surface and is not clipped: -0.5 × 100 = -50.
    surface.DrawLineUnit(CKolvarVector2(0.0f, 1.0f), CKolvarVector2(1.0f, -0.5f), 0xF0, 0x0F);
    const auto& c = Only();
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 100);
    EXPECT_EQ(c.x1, 200);
    EXPECT_EQ(c.y1, -50);
    EXPECT_EQ(c.colour, 0xFFu);
}

TEST_F(UnitForms, TransformedAddsOnlyTheTranslation)
{
    CKolvarMatrix4 m;
    for (float& e : m.m)
        e = 99.0f;  // everything but the translation is ignored
    // Elements 3 and 7 hold the x and y translation in units. Added to the whole-target rectangle
    // that null stands for, 0.125 × 200 = 25 and 0.25 × 100 = 25 move it to 25, 25, 225, 125 with
    // its size unchanged.
    m.m[3] = 0.125f;
    m.m[7] = 0.25f;
    surface.DrawImageTransformed(nullptr, &m, &source, nullptr, KE_BLT_ALPHA);
    const CKolvarRectF dest = RectF(0.0f, 0.0f, 0.5f, 0.5f);
    // A null matrix means no movement, so the destination is only converted to pixels.
    surface.DrawImageTransformed(&dest, nullptr, &source, nullptr, 0);
    ASSERT_EQ(surface.calls.size(), 2u);
    EXPECT_EQ(surface.calls[0].op, "DrawImageStretched");
    ExpectRect(surface.calls[0].dest, 25, 25, 225, 125);
    ExpectRect(surface.calls[0].source, 0, 0, 40, 20);
    EXPECT_EQ(surface.calls[0].flags, KE_BLT_ALPHA);
    ExpectRect(surface.calls[1].dest, 0, 0, 100, 50);
}
