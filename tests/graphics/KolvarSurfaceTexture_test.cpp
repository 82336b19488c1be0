/*
 * Drives surfaces through the GL texture path on an EGL context and checks returned statuses, the
 * GL calls that were made and the texels that arrive. Surfaces mostly come from Make, which zeroes
 * their pixels and leaves the cleanup to TearDown. A test then creates, updates, deletes or
 * reloads a texture and looks at two sources: the calls logged in g_glTextures, and the texture
 * read back from GL. That recorder is global, so SetUp replaces it, and tests that run several
 * uploads clear it just before the call they measure. One test stays outside the fixture because
 * it needs to run with no current context.
 */
#include <gtest/gtest.h>

#include "DisplayRequirement.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "EglTestContext.h"
#include "FakePaletteProvider.h"
#include "GlTextureRecorder.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"

#include <GLES2/gl2ext.h>

namespace {

// Owns the GL context, the palette and the surfaces handed out by Make. The order of teardown
// matters: surfaces go first, while the context can still delete their textures.
class SurfaceTexture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Googletest runs TearDown even when SetUp skips or fails, so Close is also reached with a
        // context that was never opened.
        KOLVAR_SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(m_gl.Open());
        // Assigning a whole new recorder drops the logged calls and also restores switches such as
        // showTextureMaxLevel, which one test turns off.
        g_glTextures = CGlTextureRecorder();
    }

    void TearDown() override
    {
        // Release deletes the GL texture, which needs a current context, so this loop has to come
        // before Close.
        for (CKolvarSurface* s : m_surfaces) {
            s->Release();
            delete s;
        }
        m_gl.Close();
    }

    // Returns a surface with zeroed pixels that TearDown will release and delete, so callers must
    // not delete it. An alpha plane is left unfilled: tests that compare alpha write it
    // themselves.
    CKolvarSurface* Make(int width, int height, int format, bool alphaPlane = false)
    {
        CKolvarSurface* s = CKolvarSurface::New();
        // Registered before Create, so that a surface whose creation fails is still cleaned up.
        m_surfaces.push_back(s);
        CKolvarSurfaceDesc desc(width, height, format);
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot
        // be used in a function that returns a pointer.
        EXPECT_EQ(s->Create(&m_palette, &desc), KE_OK);
        // Some tests compare pixels they never wrote, as SoftwareChangesReupload does, so the
        // starting content has to be known.
        std::memset(s->GetPixels(), 0, static_cast<size_t>(s->GetBufferSize()));
        if (alphaPlane) {
            EXPECT_EQ(s->CreateAlphaPlane(), KE_OK);
        }
        return s;
    }

    // The texels of the last upload of a level.
    std::vector<uint8_t> LastUpload(int level) const
    {
        // Stays empty if the level was never uploaded, which makes a comparison with expected
        // texels fail. Otherwise each later match overwrites the earlier one.
        std::vector<uint8_t> texels;
        for (const CGlTextureCall& c : g_glTextures.Of(CGlTextureCall::kSubImage))
            if (c.level == level)
                texels = c.texels;
        return texels;
    }

    CEglTestContext m_gl;
    CFakePaletteProvider m_palette;
    // Surfaces to release and delete in TearDown. A test that makes its own heap surface can push
    // it here instead of deleting it.
    std::vector<CKolvarSurface*> m_surfaces;
};

} // namespace

TEST_F(SurfaceTexture, LayoutTable)
{
    // Format and type are judged as a pair: 5-6-5 is accepted with GL_RGB but refused with
    // GL_RGBA, and 4-4-4-4 the other way round.
    struct Case {
        unsigned int format, type;
        int status;
    } const cases[] = {
        {GL_RGB, GL_UNSIGNED_BYTE, KE_OK},
        {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, KE_OK},
        {GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, KE_UNSUPPORTED},
        {GL_RGB, GL_UNSIGNED_SHORT_5_5_5_1, KE_UNSUPPORTED},
        {GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, KE_UNSUPPORTED},
        {GL_RGBA, GL_UNSIGNED_BYTE, KE_OK},
        {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, KE_OK},
        {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, KE_OK},
        // Not texel layouts at all: refused rather than uploaded as 16-bit words.
        {GL_RGBA, GL_FLOAT, KE_UNSUPPORTED},
        {GL_LUMINANCE, GL_UNSIGNED_BYTE, KE_UNSUPPORTED},
        {GL_ALPHA, GL_UNSIGNED_BYTE, KE_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << " " << c.type);
        // A new surface for each case, so a texture left by an accepted layout cannot hide a
        // refused one.
        CKolvarSurface* s = Make(8, 4, 7);
        EXPECT_EQ(s->CreateTexture(c.format, c.type, 0), c.status);
        // The texture name is nonzero exactly when the call succeeded; a refused layout must not
        // leave a half-made texture behind.
        EXPECT_EQ(s->GetTexture() != 0, c.status == KE_OK);
        if (c.status == KE_OK) {
            EXPECT_TRUE(glIsTexture(s->GetTexture()));
            EXPECT_EQ(s->GetTextureFormat(), c.format);
            EXPECT_EQ(s->GetTextureType(), c.type);
        }
    }
}

TEST_F(SurfaceTexture, StatusesWithoutPixelsOrTexture)
{
    // Has no pixels at all, whereas the surface from Make below has pixels but no texture.
    // UpdateTexture and ReloadTexture answer both with the same status.
    CKolvarSurface empty;
    EXPECT_EQ(empty.CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), KE_BAD_FORMAT);
    EXPECT_EQ(empty.CreateDefaultTexture(0), KE_BAD_FORMAT);
    EXPECT_EQ(empty.UpdateTexture(), KE_BAD_FORMAT);
    EXPECT_EQ(empty.ReloadTexture(), KE_BAD_FORMAT);

    CKolvarSurface* s = Make(4, 4, 7);
    EXPECT_EQ(s->UpdateTexture(), KE_BAD_FORMAT);
    // A surface that never had a texture has no layout to reload.
    EXPECT_EQ(s->ReloadTexture(), KE_BAD_FORMAT);
    EXPECT_EQ(s->GetTexture(), 0u);
    // The refusals must come before any GL call. The recorder is new from SetUp and Make creates
    // no texture, so a single logged call here would come from the refused calls.
    EXPECT_TRUE(g_glTextures.calls.empty());
}

// Uses TEST instead of TEST_F so that no SetUp opens a context first. The layout is one that
// LayoutTable accepts, so the failure can only come from the missing context.
TEST(SurfaceTextureNoContext, NoCurrentContextIsSystemFailure)
{
    CFakePaletteProvider palette;
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(4, 4, 7);
    ASSERT_EQ(s.Create(&palette, &desc), KE_OK);
    EXPECT_EQ(s.CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), KE_SYSTEM_FAILED);
    EXPECT_EQ(s.GetTexture(), 0u);
    // The creation flag asks for a texture; without GL the surface is still made.
    CKolvarSurfaceDesc withTexture(4, 4, 7, KE_SURFACE_CREATE_TEXTURE);
    EXPECT_EQ(s.Create(&palette, &withTexture), KE_OK);
    EXPECT_EQ(s.GetTexture(), 0u);
    s.Release();
}

// One pixel of every pixel format, uploaded in every layout: the texels are its real colour (16-bit
// fields widened by their sizes, alpha from the pixel or the alpha plane), never white.
TEST_F(SurfaceTexture, EveryFormatConvertsToEveryLayout)
{
    // Two-byte pixels are little-endian words: {0x84, 0x0F} is 0x0F84, whose nibbles F, 8 and 4
    // widen to 0xF0, 0x80 and 0x40. Widening shifts left and leaves the low bits zero, so a full
    // five-bit field gives 31 << 3 = 248 and a full six-bit field 252, not 255.
    struct Case {
        int format;
        std::vector<uint8_t> pixel;  // bytes in memory
        int alpha;                   // alpha-plane value, -1 without a plane
        uint8_t r, g, b, a;
    } const cases[] = {
        {7, {10, 20, 30, 40}, -1, 10, 20, 30, 40},
        {6, {0x10, 0x20, 0x30, 0x40}, -1, 0x30, 0x20, 0x10, 0x40},
        {4, {0xFF, 0xFF}, -1, 248, 252, 248, 255},
        {4, {0x00, 0xF8}, 0x80, 248, 0, 0, 0x80},
        {3, {0x1F, 0x7C}, -1, 248, 0, 248, 255},
        {3, {0xE0, 0x03}, 9, 0, 248, 0, 9},
        {2, {0x84, 0x0F}, -1, 0xF0, 0x80, 0x40, 255},
        {5, {1, 2, 3}, -1, 1, 2, 3, 255},
        {5, {200, 100, 50}, 7, 200, 100, 50, 7},
        // Palette entry 5 of the test palette is 0x00050A0F.
        {1, {5}, -1, 5, 10, 15, 255},
        {1, {5}, 0x33, 5, 10, 15, 0x33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " alpha " << c.alpha);
        const uint8_t r = c.r, g = c.g, b = c.b, a = c.a;
        // The expected texel as bytes in memory, low byte first; the cast drops the green bits
        // that belong to the other byte. Colour 200, 100, 50 in 5-6-5 has the fields 25, 25 and 6,
        // so the word is 0xCB26 and the bytes are 0x26, 0xCB. In 5-5-5-1 any nonzero alpha sets
        // the bit, so alpha 7 gives 1, while 4-4-4-4 turns it into 0.
        struct Layout {
            unsigned int format, type;
            std::vector<uint8_t> texel;
        } const layouts[] = {
            {GL_RGBA, GL_UNSIGNED_BYTE, {r, g, b, a}},
            {GL_RGB, GL_UNSIGNED_BYTE, {r, g, b}},
            {GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
             {uint8_t((g >> 2) << 5 | b >> 3), uint8_t((r >> 3) << 3 | g >> 5)}},
            {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4,
             {uint8_t((b >> 4) << 4 | a >> 4), uint8_t((r >> 4) << 4 | g >> 4)}},
            {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1,
             {uint8_t((g >> 3) << 6 | (b >> 3) << 1 | (a ? 1 : 0)), uint8_t((r >> 3) << 3 | g >> 5)}},
        };
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(testing::Message() << std::hex << layout.format << " " << layout.type);
            // A single pixel, so the upload is exactly one texel and the memcpy below fills the
            // whole buffer.
            CKolvarSurface* s = Make(1, 1, c.format, c.alpha >= 0);
            std::memcpy(s->GetPixels(), c.pixel.data(), c.pixel.size());
            if (c.alpha >= 0)
                s->GetAlphaPlane()[0] = static_cast<uint8_t>(c.alpha);
            // Without this, a CreateTexture that uploaded nothing could pass on texels from the
            // previous layout.
            g_glTextures.Clear();
            ASSERT_EQ(s->CreateTexture(layout.format, layout.type, 0), KE_OK);
            EXPECT_EQ(LastUpload(0), layout.texel);

            // Checked apart from the upload because CreateTexture can skip conversion when the
            // layouts already match. The result is a buffer the caller owns and has to release
            // with free.
            uint8_t* converted = IKolvarGraphicsContext::ConvertForTexture(
                layout.format, layout.type, static_cast<int>(layout.texel.size()), s);
            ASSERT_NE(converted, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(converted, converted + layout.texel.size()), layout.texel);
            std::free(converted);
        }
    }
}

TEST_F(SurfaceTexture, MatchingLayoutsUploadThePixelBufferItself)
{
    CKolvarSurface* rgba = Make(4, 2, 7);
    ASSERT_EQ(rgba->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), KE_OK);
    CKolvarSurface* rgb565 = Make(4, 2, 4);
    ASSERT_EQ(rgb565->CreateTexture(GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0), KE_OK);
    // This format keeps blue first in memory, so it cannot go up as GL_RGBA bytes without
    // conversion, although its pixels are also four bytes wide.
    CKolvarSurface* argb = Make(4, 2, 6);
    ASSERT_EQ(argb->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), KE_OK);
    // Uploads are logged in call order, so index 0, 1 and 2 follow the three surfaces above.
    // Comparing pointers shows whether a copy was made, which equal texels would not.
    const std::vector<CGlTextureCall> uploads = g_glTextures.Of(CGlTextureCall::kSubImage);
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[0].data, rgba->GetPixels());
    EXPECT_EQ(uploads[1].data, rgb565->GetPixels());
    EXPECT_NE(uploads[2].data, argb->GetPixels());
}

TEST_F(SurfaceTexture, BorrowedRowsWithPaddingArePacked)
{
    // 3 pixels of format 7 in rows of 16 bytes: the 4 bytes of padding must not reach GL.
    std::vector<uint8_t> buffer(16 * 2, 0xEE);
    // The payload counts from 0 to 23 across both rows while the padding keeps 0xEE, so a stray
    // padding byte cannot be mistaken for a pixel.
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 12; ++i)
            buffer[16 * y + i] = static_cast<uint8_t>(y * 12 + i);
    // Built by hand because Make would allocate its own pixels. The borrowed buffer dies with the
    // test body, before TearDown releases the surface, so Release must not touch those pixels.
    CKolvarSurface* s = CKolvarSurface::New();
    m_surfaces.push_back(s);
    CKolvarSurfaceDesc desc(3, 2, 7);
    desc.pitch = 16;
    ASSERT_EQ(s->AttachPixels(&m_palette, &desc, buffer.data()), KE_OK);
    ASSERT_EQ(s->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), KE_OK);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 24; ++i)
        expected.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(LastUpload(0), expected);
    // Reading back from GL shows that the packed rows were also taken in correctly, which the
    // recorded arguments alone cannot prove.
    EXPECT_EQ(ReadTextureLevel(s->GetTexture(), 0, 3, 2), expected);
}

// What GL holds, read back through a framebuffer: a format-6 surface as RGBA bytes.
TEST_F(SurfaceTexture, TextureHoldsTheConvertedPixels)
{
    CKolvarSurface* s = Make(4, 3, 6);
    std::vector<uint8_t> expected;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Each pixel differs, so swapped channels or rows show up. Pixel (3, 2) is 180, 200,
            // 32, giving the raw value 0xFFB4C820 and the expected bytes 0xB4, 0xC8, 0x20, 0xFF.
            // The largest products stay below 256, so no channel spills into the next.
            const uint32_t colour = 0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 100) << 8 |
                                    uint32_t(x * 10 + y);
            s->SetRawPixel(x, y, colour);
            expected.insert(expected.end(), {uint8_t(x * 60), uint8_t(y * 100),
                                             uint8_t(x * 10 + y), 0xFF});
        }
    ASSERT_EQ(s->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), KE_OK);
    EXPECT_EQ(ReadTextureLevel(s->GetTexture(), 0, 4, 3), expected);
}

TEST_F(SurfaceTexture, FiltersAndMaxLevelWithoutMipmaps)
{
    // Only the height is a power of two; both sides have to be for a mipmap chain. The request for
    // one is dropped without an error.
    CKolvarSurface* s = Make(100, 64, 7);
    ASSERT_EQ(s->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 1), KE_OK);
    // 100 is not a power of two: no chain.
    EXPECT_EQ(s->IsMipmapped(), 0);
    const std::vector<CGlTextureCall> images = g_glTextures.Of(CGlTextureCall::kImage);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].level, 0);
    EXPECT_EQ(images[0].width, 100);
    EXPECT_EQ(images[0].height, 64);
    // Storage is defined with a null pointer and filled afterwards by one sub-image call, which is
    // why both kinds of call are counted.
    EXPECT_EQ(images[0].data, nullptr);
    ASSERT_EQ(g_glTextures.Of(CGlTextureCall::kSubImage).size(), 1u);
    EXPECT_EQ(g_glTextures.Parameter(GL_TEXTURE_MAX_LEVEL_APPLE), 0);
    // OpenGL ES 2 treats a texture with sides that are not powers of two as incomplete if it uses
    // a mipmap filter or a repeating wrap mode, so these settings are needed for it to be sampled
    // properly.
    EXPECT_EQ(g_glTextures.Parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(g_glTextures.Parameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(g_glTextures.Parameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(g_glTextures.Parameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    // Left unbound on unit 0.
    GLint bound = -1, unit = 0;
    // The starting values -1 and 0 are neither of the expected answers, so a query that wrote
    // nothing would fail the checks.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(unit, GL_TEXTURE0);
}

TEST_F(SurfaceTexture, MaxLevelOnlyWhenTheExtensionIsThere)
{
    // Has to be set before CreateTexture, which then must leave the parameter alone; the recorder
    // reports -1 for it. The linear filter keeps a single level usable without a maximum level.
    g_glTextures.showTextureMaxLevel = false;
    CKolvarSurface* s = Make(8, 8, 7);
    ASSERT_EQ(s->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), KE_OK);
    EXPECT_EQ(g_glTextures.Parameter(GL_TEXTURE_MAX_LEVEL_APPLE), -1);
    EXPECT_EQ(g_glTextures.Parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
}

TEST_F(SurfaceTexture, PowerOfTwoSidesDefineTheWholeChain)
{
    CKolvarSurface* s = Make(64, 16, 7);
    s->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 1);
    const std::vector<CGlTextureCall> images = g_glTextures.Of(CGlTextureCall::kImage);
    // The longer side sets the length of the chain: 64 is halved six times to reach 1, which makes
    // seven levels. The shorter side reaches 1 at level 4 and stays there instead of becoming 0.
    const int sizes[][2] = {{64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
    ASSERT_EQ(images.size(), 7u);
    for (int level = 0; level < 7; ++level) {
        EXPECT_EQ(images[level].level, level);
        EXPECT_EQ(images[level].width, sizes[level][0]);
        EXPECT_EQ(images[level].height, sizes[level][1]);
        EXPECT_EQ(images[level].format, unsigned(GL_RGBA));
        EXPECT_EQ(images[level].type, unsigned(GL_UNSIGNED_BYTE));
    }
}

TEST_F(SurfaceTexture, MipChainUploadsEachLevelOnce)
{
    CKolvarSurface* s = Make(64, 16, 7);
    g_glTextures.Clear();
    ASSERT_EQ(s->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 1), KE_OK);
    EXPECT_EQ(s->IsMipmapped(), 1);
    // One upload per level: the temporary levels have no texture of their own to refresh.
    const std::vector<CGlTextureCall> uploads = g_glTextures.Of(CGlTextureCall::kSubImage);
    ASSERT_EQ(uploads.size(), 7u);
    for (int level = 0; level < 7; ++level)
        EXPECT_EQ(uploads[level].level, level);
    EXPECT_EQ(uploads[6].width, 1);
    EXPECT_EQ(uploads[6].height, 1);
    // The parameter is the index of the last level, so seven levels give 6.
    EXPECT_EQ(g_glTextures.Parameter(GL_TEXTURE_MAX_LEVEL_APPLE), 6);
    EXPECT_EQ(g_glTextures.Parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(g_glTextures.Parameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
}

// Levels are area averages of the level above; a surface with an alpha plane keeps its alpha in
// every level, and 24-bit pixels keep their colour.
TEST_F(SurfaceTexture, MipLevelsAverageColourAndAlpha)
{
    // A plane is tried on a 16-bit and a 24-bit format, since its alpha has to be scaled down
    // separately from the colour.
    struct Case {
        int format;
        bool alphaPlane;
    } const cases[] = {{7, false}, {4, true}, {5, false}, {5, true}, {2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        // A single colour averages to itself at every level, so any wrong weight, lost channel or
        // stray pixel changes the result.
        CKolvarSurface* s = Make(4, 4, c.format, c.alphaPlane);
        // One colour everywhere, exactly representable in every format.
        const uint32_t colour = c.format == 2 ? 0xFFF08000u : 0xFFF88000u;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // The last format has four bits per channel, so it uses 0xF0 for red where the
                // others use 0xF8, and it is written raw: 0x0F80 holds the fields F, 8 and 0.
                if (c.format == 5)
                    s->SetRawPixel(x, y, colour & 0xFFFFFF);
                else if (c.format == 2)
                    s->SetRawPixel(x, y, 0x0F80);
                else
                    s->SetPixel(x, y, colour);
                if (c.alphaPlane)
                    s->GetAlphaPlane()[y * 4 + x] = 0x60;
            }
        g_glTextures.Clear();
        ASSERT_EQ(s->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 1), KE_OK);
        const uint8_t alpha = c.alphaPlane ? 0x60 : 0xFF;
        // A 4 x 4 surface has levels of 2 x 2 and 1 x 1 below the base: 4 >> 1 = 2 and 4 >> 2 = 1.
        for (int level = 1; level <= 2; ++level) {
            const int side = 4 >> level;
            std::vector<uint8_t> expected;
            for (int i = 0; i < side * side; ++i)
                expected.insert(expected.end(),
                                {uint8_t(colour >> 16), uint8_t(colour >> 8), 0, alpha});
            EXPECT_EQ(LastUpload(level), expected) << "level " << level;
            EXPECT_EQ(ReadTextureLevel(s->GetTexture(), level, side, side), expected);
        }
    }
}

TEST_F(SurfaceTexture, DefaultLayoutBySizeAndAlphaPlane)
{
    // Without a plane the one- to three-byte formats go to 5-6-5, so 24-bit colour loses its low
    // bits by default. That layout has no alpha, which is why a plane moves the same formats to
    // four bytes.
    struct Case {
        int format;
        bool alphaPlane;
        unsigned int glFormat, glType;
    } const cases[] = {
        {7, false, GL_RGBA, GL_UNSIGNED_BYTE},
        {6, false, GL_RGBA, GL_UNSIGNED_BYTE},
        {5, false, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        {4, false, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        {1, false, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        // An alpha plane needs a layout that carries it.
        {4, true, GL_RGBA, GL_UNSIGNED_BYTE},
        {5, true, GL_RGBA, GL_UNSIGNED_BYTE},
        {1, true, GL_RGBA, GL_UNSIGNED_BYTE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " plane " << c.alphaPlane);
        CKolvarSurface* s = Make(2, 2, c.format, c.alphaPlane);
        ASSERT_EQ(s->CreateDefaultTexture(0), KE_OK);
        EXPECT_EQ(s->GetTextureFormat(), c.glFormat);
        EXPECT_EQ(s->GetTextureType(), c.glType);
    }
}

TEST_F(SurfaceTexture, CreationFlagMakesTheTexture)
{
    // A local surface that Make knows nothing about, so the test has to release it itself, while
    // the context is still open.
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(4, 4, 7, KE_SURFACE_CREATE_TEXTURE);
    ASSERT_EQ(s.Create(&m_palette, &desc), KE_OK);
    EXPECT_NE(s.GetTexture(), 0u);
    EXPECT_EQ(s.GetTextureFormat(), unsigned(GL_RGBA));
    // Saved first, because GetTexture returns 0 after Release and the old name is needed to ask GL
    // whether it is gone.
    const unsigned int name = s.GetTexture();
    s.Release();
    EXPECT_EQ(s.GetTexture(), 0u);
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(SurfaceTexture, SoftwareChangesReupload)
{
    CKolvarSurface* s = Make(2, 2, 7);
    ASSERT_EQ(s->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), KE_OK);
    g_glTextures.Clear();
    s->SetPixel(1, 0, 0x80112233);
    // Nobody calls UpdateTexture here: SetPixel alone has to bring the texture up to date. Pixel
    // (1, 0) starts at byte 4, and 0x80112233 arrives as 0x11, 0x22, 0x33, 0x80.
    EXPECT_EQ(g_glTextures.Of(CGlTextureCall::kSubImage).size(), 1u);
    EXPECT_EQ(ReadTextureLevel(s->GetTexture(), 0, 2, 2),
              (std::vector<uint8_t>{0, 0, 0, 0, 0x11, 0x22, 0x33, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}));

    uint8_t* pixels = s->Lock(nullptr, 0);
    pixels[0] = 0x44;
    s->Unlock();
    // The log was not cleared after SetPixel, so 2 means one more upload for the lock and unlock
    // pair.
    EXPECT_EQ(g_glTextures.Of(CGlTextureCall::kSubImage).size(), 2u);
    EXPECT_EQ(ReadTextureLevel(s->GetTexture(), 0, 2, 2)[0], 0x44);

    // A read-only lock changes nothing, so nothing goes up.
    s->Lock(nullptr, KE_LOCK_READ_ONLY);
    s->Unlock();
    EXPECT_EQ(g_glTextures.Of(CGlTextureCall::kSubImage).size(), 2u);
}

TEST_F(SurfaceTexture, DeleteThenReloadKeepsTheLayout)
{
    CKolvarSurface* s = Make(16, 16, 4);
    ASSERT_EQ(s->CreateTexture(GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 1), KE_OK);
    const unsigned int first = s->GetTexture();
    s->DeleteTexture();
    EXPECT_EQ(s->GetTexture(), 0u);
    EXPECT_FALSE(glIsTexture(first));
    // UpdateTexture needs a live texture, while ReloadTexture below needs only the layout
    // remembered from the last creation.
    EXPECT_EQ(s->UpdateTexture(), KE_BAD_FORMAT);
    g_glTextures.Clear();
    ASSERT_EQ(s->ReloadTexture(), KE_OK);
    EXPECT_NE(s->GetTexture(), 0u);
    EXPECT_EQ(s->GetTextureFormat(), unsigned(GL_RGBA));
    EXPECT_EQ(s->GetTextureType(), unsigned(GL_UNSIGNED_SHORT_4_4_4_4));
    EXPECT_EQ(s->IsMipmapped(), 1);
    // Five levels for 16 x 16: sides 16, 8, 4, 2 and 1. The reload rebuilds the whole chain and
    // not just the base.
    EXPECT_EQ(g_glTextures.Of(CGlTextureCall::kImage).size(), 5u);
}

TEST_F(SurfaceTexture, ReloadAfterDeleteWithoutMipmaps)
{
    CKolvarSurface* s = Make(3, 5, 6);
    ASSERT_EQ(s->CreateTexture(GL_RGB, GL_UNSIGNED_BYTE, 0), KE_OK);
    s->DeleteTexture();
    ASSERT_EQ(s->ReloadTexture(), KE_OK);
    EXPECT_NE(s->GetTexture(), 0u);
    EXPECT_EQ(s->GetTextureFormat(), unsigned(GL_RGB));
    EXPECT_EQ(s->IsMipmapped(), 0);
}

TEST_F(SurfaceTexture, ReleaseForgetsTheLayout)
{
    CKolvarSurface* s = Make(16, 16, 7);
    ASSERT_EQ(s->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 1), KE_OK);
    // Unlike DeleteTexture, Release also clears the remembered layout and the mipmap state, so a
    // later image in the same object cannot inherit them.
    s->Release();
    EXPECT_EQ(s->IsMipmapped(), 0);
    EXPECT_EQ(s->GetTextureFormat(), 0u);
    // The same object holding another image that never had a texture.
    CKolvarSurfaceDesc desc(8, 8, 7);
    ASSERT_EQ(s->Create(&m_palette, &desc), KE_OK);
    EXPECT_EQ(s->ReloadTexture(), KE_BAD_FORMAT);
    EXPECT_EQ(s->GetTexture(), 0u);
}

TEST_F(SurfaceTexture, FailedCreationLeavesNoTexture)
{
    CKolvarSurface* s = Make(4, 4, 7);
    ASSERT_EQ(s->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0), KE_OK);
    // Kept because the failing call below clears the surface's own record of the name.
    const unsigned int name = s->GetTexture();
    // A refused layout still drops the texture that was there.
    EXPECT_EQ(s->CreateTexture(GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, 0), KE_UNSUPPORTED);
    EXPECT_EQ(s->GetTexture(), 0u);
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(SurfaceTexture, ConvertRefusesWhatItCannotWrite)
{
    CKolvarSurface* s = Make(2, 2, 7);
    // The size 2 is right for 5-6-5, so the refusal comes from pairing that type with GL_RGBA.
    // Refusals return null, leaving nothing for the caller to free.
    EXPECT_EQ(IKolvarGraphicsContext::ConvertForTexture(GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, 2, s),
              nullptr);
    // The texel size must be the layout's.
    EXPECT_EQ(IKolvarGraphicsContext::ConvertForTexture(GL_RGBA, GL_UNSIGNED_BYTE, 3, s), nullptr);
    EXPECT_EQ(IKolvarGraphicsContext::ConvertForTexture(GL_RGBA, GL_UNSIGNED_BYTE, 4, nullptr),
              nullptr);
    CKolvarSurface empty;
    EXPECT_EQ(IKolvarGraphicsContext::ConvertForTexture(GL_RGBA, GL_UNSIGNED_BYTE, 4, &empty),
              nullptr);
}
