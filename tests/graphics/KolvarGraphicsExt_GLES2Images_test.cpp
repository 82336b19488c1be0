/*
 * Checks the screen's image draws and its built-in programs by drawing into the back buffer and
 * reading pixels back. A helper surface uploads its own pixels as a nearest-sampled GL texture, so
 * a red and blue split lands on an exact pixel column. The tests fill the screen black between
 * draws, since the bounds helper finds an image by scanning for pixels that are not black.
 * Expected numbers assume an 800 × 480 target: unit coordinates scale by those sizes, and pixel
 * coordinates count from the top left. The last test bypasses the draw methods and feeds vertex
 * arrays to the programs itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GlCallCounter.h"
#include "GlesTestWindow.h"
#include "KolvarSurface.h"

namespace {

// A software surface with a GL texture copy made here from its pixels (RGBA bytes), nearest
// sampled so that read-backs see exact texels.
class CTexturedSurface : public CKolvarSurface {
public:
    // Needs the GL context that made the texture to be current. The tests keep these surfaces as
    // locals of the test body, so they are destroyed before the fixture's TearDown runs.
    ~CTexturedSurface() override
    {
        if (m_glTexture)
            glDeleteTextures(1, &m_glTexture);
        // Cleared before Release so that the base class finds no texture name that has already
        // been deleted.
        m_glTexture = 0;
        Release();
    }

    // Left half one colour, right half another (colours as bytes R, G, B, A).
    bool Make(int width, int height, const uint8_t left[4], const uint8_t right[4])
    {
        // Asks for no texture, unlike a description with KE_SURFACE_CREATE_TEXTURE; Upload makes
        // the GL copy instead.
        CKolvarSurfaceDesc desc(width, height, KE_PIXELFORMAT_RGBA8888);
        if (Create(nullptr, &desc) != 1)
            return false;
        // Rows are addressed through the pitch. The split is at width / 2 in whole numbers: a
        // width of 4 gives columns 0 and 1 the left colour and 2 and 3 the right, and an odd width
        // gives the right side the extra column.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::memcpy(GetPixels() + y * GetPitch() + x * 4, x < width / 2 ? left : right, 4);
        Upload();
        return true;
    }

    // May be called again after the pixels change: the texture name is kept and its image
    // replaced. GL reads rows of width × 4 bytes one after another here, so the pitch must equal
    // that. The texture stays bound to unit 0 afterwards.
    void Upload()
    {
        if (!m_glTexture)
            glGenTextures(1, &m_glTexture);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_glTexture);
        // GL's default minifying filter wants mipmaps; with level 0 alone the texture would be
        // incomplete and sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // GLES2 samples textures whose sizes are not powers of two, such as the 100 × 50 one
        // below, only with clamped edges and no mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GetWidth(), GetHeight(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, GetPixels());
    }
};

const uint8_t kRed[4] = {255, 0, 0, 255};
const uint8_t kBlue[4] = {0, 0, 255, 255};
const uint8_t kWhite[4] = {255, 255, 255, 255};
const CRGB kBlack = {0, 0, 0};

// Serves both for destinations in fractions of the screen and for source rects in fractions of the
// image.
CKolvarRectF RectF(float l, float t, float r, float b)
{
    CKolvarRectF rect;
    rect.left = l;
    rect.top = t;
    rect.right = r;
    rect.bottom = b;
    return rect;
}

class GlesImageTest : public GlesScreenTest {
protected:
    // The lit area's bounds, scanning the whole target for pixels that are not black.
    CKolvarRect LitBounds()
    {
        std::vector<uint8_t> pixels(kWidth * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        CKolvarRect bounds;
        // Starts inside out, so the first lit pixel sets all four sides. With nothing lit the
        // result stays (kWidth, kHeight, 0, 0), which cannot match a real area.
        bounds.Set(kWidth, kHeight, 0, 0);
        for (int row = 0; row < kHeight; ++row)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = &pixels[(row * kWidth + x) * 4];
                if (p[0] | p[1] | p[2]) {
                    // glReadPixels delivers the bottom row first, so row 0 becomes y = kHeight -
                    // 1.
                    const int y = kHeight - 1 - row;
                    bounds.left = std::min(bounds.left, x);
                    bounds.top = std::min(bounds.top, y);
                    // Right and bottom are exclusive: a single lit pixel at x = 5 gives left 5 and
                    // right 6.
                    bounds.right = std::max(bounds.right, x + 1);
                    bounds.bottom = std::max(bounds.bottom, y + 1);
                }
            }
        return bounds;
    }

    // Compares the four sides separately, so a failure shows which edge moved. The match is exact;
    // rotated draws use LitBounds with a tolerance instead.
    void ExpectBounds(int l, int t, int r, int b)
    {
        const CKolvarRect lit = LitBounds();
        EXPECT_EQ(l, lit.left);
        EXPECT_EQ(t, lit.top);
        EXPECT_EQ(r, lit.right);
        EXPECT_EQ(b, lit.bottom);
    }
};

}  // namespace

TEST_F(GlesImageTest, DrawImageIsOneToOne)
{
    CTexturedSurface image;
    ASSERT_TRUE(image.Make(64, 32, kRed, kBlue));
    EXPECT_EQ(1, m_screen.DrawImage(100, 100, &image, nullptr, 0));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    ExpectBounds(100, 100, 164, 132);
    // The colours change at 100 + 64 / 2 = 132, so 131 is the last red column and 132 the first
    // blue one.
    EXPECT_EQ((CRGB{255, 0, 0}), Read(131, 100));
    EXPECT_EQ((CRGB{0, 0, 255}), Read(132, 131));

    // The source rect's left half: 32 × 32 of red.
    m_screen.FillRect(0xFF000000, nullptr);
    const CKolvarRectF half = RectF(0.0f, 0.0f, 0.5f, 1.0f);
    // The point is 0.125 × 800 = 100 and 0.25 × 480 = 120. The size comes from the source rect,
    // half of 64 by the whole 32, so the image is cropped and not squeezed.
    EXPECT_EQ(1, m_screen.DrawImageUnit(CKolvarVector2(0.125f, 0.25f), &image, &half, 0));
    ExpectBounds(100, 120, 132, 152);
    EXPECT_EQ((CRGB{255, 0, 0}), Read(131, 151));

    // Mirrored, the blue half comes first; centred, the given point does not count.
    m_screen.FillRect(0xFF000000, nullptr);
    EXPECT_EQ(1, m_screen.DrawImageUnit(CKolvarVector2(0.9f, 0.9f), &image, nullptr,
                                        KE_BLT_MIRROR_X | KE_BLT_CENTER_X | KE_BLT_CENTER_Y));
    // Centring gives (800 - 64) / 2 = 368 and (480 - 32) / 2 = 224; the point (0.9, 0.9) would
    // have started at x = 720.
    ExpectBounds(368, 224, 432, 256);
    EXPECT_EQ((CRGB{0, 0, 255}), Read(368, 224));
    EXPECT_EQ((CRGB{255, 0, 0}), Read(431, 255));
}

TEST_F(GlesImageTest, SourcesMustBeTexturedSoftwareSurfaces)
{
    CTexturedSurface image;
    ASSERT_TRUE(image.Make(8, 8, kRed, kRed));
    CKolvarSurface bare;
    CKolvarSurfaceDesc desc(8, 8, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(1, bare.Create(nullptr, &desc));
    const CKolvarVector2 at(0.5f, 0.5f);
    const CKolvarRectF all = RectF(0, 0, 1, 1);
    CKolvarRect pixels;
    pixels.Set(0, 0, 8, 8);

    // No source at all, a surface that was never given a texture, and the screen itself as its own
    // source.
    IKolvarGraphicsContext* refused[] = {nullptr, &bare, &m_screen};
    for (IKolvarGraphicsContext* source : refused) {
        EXPECT_EQ(2, m_screen.DrawImage(0, 0, source, nullptr, 0));
        EXPECT_EQ(2, m_screen.DrawImageUnit(at, source, nullptr, 0));
        EXPECT_EQ(2, m_screen.DrawImageStretched(&pixels, source, nullptr, 0));
        EXPECT_EQ(2, m_screen.DrawImageStretchedUnit(&all, source, nullptr, 0));
        EXPECT_EQ(2, m_screen.DrawImageRotated(0, 0, source, 1.0f, 8, 0));
        EXPECT_EQ(2, m_screen.DrawImageRotatedUnit(at, source, 1.0f, 1.0f, 0));
        EXPECT_EQ(2, m_screen.DrawImageTransformed(nullptr, nullptr, source, nullptr, 0));
        // The tint has alpha 0 here too, yet the rotated form still answers 2: unlike the two
        // draws below, it judges the source before the alpha.
        EXPECT_EQ(2, m_screen.DrawImageRotatedTintedUnit(&all, source, nullptr, 0, 0x00FFFFFF, 0));
        EXPECT_EQ(2, m_screen.DrawImageTintedUnit(at, source, nullptr, 0xFFFFFFFF, 0));
        EXPECT_EQ(2, m_screen.DrawImageStretchedTintedUnit(&all, source, nullptr, 0xFFFFFFFF, 0));
        // Alpha 0 finishes first, with nothing to draw, for any source but none.
        const int nothing = source ? 1 : 2;
        EXPECT_EQ(nothing, m_screen.DrawImageTintedUnit(at, source, nullptr, 0x00FFFFFF, 0));
        EXPECT_EQ(nothing, m_screen.DrawImageStretchedTintedUnit(&all, source, nullptr, 0x00FFFFFF, 0));
    }
    // The unit draws were aimed at (0.5, 0.5), which is this pixel, so it would show a draw that
    // returned 2 but still painted.
    EXPECT_EQ(kBlack, Read(400, 240));
    bare.Release();
}

TEST_F(GlesImageTest, StretchedDrawsFillTheirRect)
{
    CTexturedSurface image;
    ASSERT_TRUE(image.Make(4, 4, kRed, kBlue));
    CKolvarRect dest;
    dest.Set(200, 100, 400, 200);
    EXPECT_EQ(1, m_screen.DrawImageStretched(&dest, &image, nullptr, 0));
    ExpectBounds(200, 100, 400, 200);
    // Four texels over 200 pixels put the colour change at x = 300. Nearest sampling keeps it
    // sharp; a linear filter would mix red and blue on both sides of it.
    EXPECT_EQ((CRGB{255, 0, 0}), Read(299, 150));
    EXPECT_EQ((CRGB{0, 0, 255}), Read(300, 150));

    // The matrix's translation (elements 3 and 7) moves the destination.
    m_screen.FillRect(0xFF000000, nullptr);
    CKolvarMatrix4 matrix;
    // Even the diagonal is zero, so a full matrix multiplication would collapse the rect. The
    // expected size shows that the draw takes just the translation.
    for (float& m : matrix.m)
        m = 0.0f;
    matrix.m[3] = 0.25f;
    matrix.m[7] = 0.5f;
    matrix.m[12] = 0.9f;  // not the transform layout's translation
    const CKolvarRectF quarter = RectF(0.0f, 0.0f, 0.25f, 0.25f);
    // The quarter rect is 200 × 120 pixels, moved by 0.25 × 800 = 200 and 0.5 × 480 = 240. Had
    // element 12 counted, the image would lie 720 pixels further right.
    EXPECT_EQ(1, m_screen.DrawImageTransformed(&quarter, &matrix, &image, nullptr, 0));
    ExpectBounds(200, 240, 400, 360);
}

TEST_F(GlesImageTest, BlendingFollowsTheFlags)
{
    CTexturedSurface image;
    const uint8_t halfRed[4] = {128, 0, 0, 128};  // premultiplied red at half alpha
    ASSERT_TRUE(image.Make(8, 8, halfRed, halfRed));
    struct Case {
        uint32_t flags;
        CRGB expected;
    } cases[] = {
        {0, {128, 0, 0}},                           // copied
        {KE_BLT_ALPHA, {128 + 50, 50, 50}},         // over: src + dst × (1 − a)
        {KE_BLT_BLEND, {50, 0, 0}},                 // multiply: dst × src
        {KE_BLT_BLEND | KE_BLT_ALPHA, {50, 0, 0}},  // the multiply wins
    };
    // Each case starts from fresh grey, as the result depends on what is underneath. Over gives
    // red 128 + 100 × (1 - 128 / 255) ≈ 178 and green 50; multiply gives red 100 × 128 / 255 ≈ 50
    // and green 0. The tolerance of 2 covers rounding.
    for (const Case& c : cases) {
        m_screen.FillRect(0xFF646464, nullptr);  // 100 grey
        const CKolvarRectF all = RectF(0, 0, 1, 1);
        EXPECT_EQ(1, m_screen.DrawImageStretchedUnit(&all, &image, nullptr, c.flags));
        EXPECT_TRUE(Near(Read(400, 240), c.expected, 2)) << c.flags << " " << Read(400, 240);
    }
    // The colour key counts as alpha in the rotated draw only.
    m_screen.FillRect(0xFF646464, nullptr);
    EXPECT_EQ(1, m_screen.DrawImageRotatedUnit(CKolvarVector2(0, 0), &image, 0.0f, 10.0f,
                                               KE_BLT_COLORKEY));
    // These are the numbers of the over case above, so the colour key flag alone turned blending
    // on here.
    EXPECT_TRUE(Near(Read(40, 40), (CRGB{178, 50, 50}), 2)) << Read(40, 40);
    EXPECT_EQ(1, m_screen.DrawImageUnit(CKolvarVector2(0, 0), &image, nullptr, KE_BLT_COLORKEY));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(GlesImageTest, RotatedDrawKeepsAspectAndTurnsCounterClockwise)
{
    CTexturedSurface image;
    ASSERT_TRUE(image.Make(100, 50, kRed, kBlue));
    // Only the width is given; the height follows from the 100 × 50 image, 200 × 50 / 100 = 100.
    EXPECT_EQ(1, m_screen.DrawImageRotated(0, 0, &image, 0.0f, 200, 0));
    ExpectBounds(0, 0, 200, 100);

    // A quarter turn about the screen's centre: 100 wide, 200 high, the left (red) half below.
    m_screen.FillRect(0xFF000000, nullptr);
    EXPECT_EQ(1, m_screen.DrawImageRotated(0, 0, &image, static_cast<float>(M_PI / 2), 200,
                                           KE_BLT_CENTER_X | KE_BLT_CENTER_Y));
    const CKolvarRect lit = LitBounds();
    // The turned quad spans 400 ± 50 by 240 ± 100. Its corners come from a float sine and cosine
    // and may fall just beside a pixel edge, hence the tolerance of 1.
    EXPECT_NEAR(350, lit.left, 1);
    EXPECT_NEAR(140, lit.top, 1);
    EXPECT_NEAR(450, lit.right, 1);
    EXPECT_NEAR(340, lit.bottom, 1);
    // Turning counter-clockwise takes the left end to the bottom, so red is at the larger y; a
    // clockwise turn would swap the two colours.
    EXPECT_EQ((CRGB{255, 0, 0}), Read(400, 300));
    EXPECT_EQ((CRGB{0, 0, 255}), Read(400, 180));

    // The tinted form draws the destination's size; white tint at full alpha shows the texture.
    m_screen.FillRect(0xFF000000, nullptr);
    CKolvarRect dest;
    dest.Set(100, 100, 300, 200);
    EXPECT_EQ(1, m_screen.DrawImageRotatedTinted(&dest, &image, nullptr, 0.0f, 0xFFFFFFFF, 0));
    ExpectBounds(100, 100, 300, 200);
    EXPECT_EQ((CRGB{255, 0, 0}), Read(150, 150));
}

TEST_F(GlesImageTest, TintedDrawsAndTheColorizeProgram)
{
    CTexturedSurface image;
    ASSERT_TRUE(image.Make(8, 8, kWhite, kRed));
    const CKolvarRectF all = RectF(0, 0, 1, 1);
    // Stretched tinted: the colour premultiplied with the tinted program, plain with colorize.
    EXPECT_EQ(1, m_screen.DrawImageStretchedTintedUnit(&all, &image, nullptr, 0x80FF0000, 0));
    // The program stays current after the draw, so asking GL now tells which one the flags chose.
    EXPECT_EQ(static_cast<GLint>(m_screen.GetTintedProgram()->GetProgram()),
              [] { GLint p; glGetIntegerv(GL_CURRENT_PROGRAM, &p); return p; }());
    // x = 100 is in the white half, so the pixel shows the tint itself: red 255 × 128 / 255 = 128
    // after premultiplying.
    EXPECT_TRUE(Near(Read(100, 240), (CRGB{128, 0, 0}), 2)) << Read(100, 240);
    m_screen.FillRect(0xFF000000, nullptr);
    EXPECT_EQ(1, m_screen.DrawImageStretchedTintedUnit(&all, &image, nullptr, 0x80FF0000,
                                                       KE_BLT_COLORIZE));
    EXPECT_EQ(static_cast<GLint>(m_screen.GetColorizeProgram()->GetProgram()),
              [] { GLint p; glGetIntegerv(GL_CURRENT_PROGRAM, &p); return p; }());
    // Colorize mixes from the colour to the texture by the colour's alpha, so green is 0 × 0.5 +
    // 255 × 0.5 ≈ 128 and red stays 255. A premultiplied colour would bring red down to about 192.
    EXPECT_TRUE(Near(Read(100, 240), (CRGB{255, 128, 128}), 2)) << Read(100, 240);

    // Mirroring: ignored by the stretched tinted draw, obeyed by the plain tinted draw.
    m_screen.FillRect(0xFF000000, nullptr);
    EXPECT_EQ(1, m_screen.DrawImageStretchedTintedUnit(&all, &image, nullptr, 0xFFFFFFFF,
                                                       KE_BLT_MIRROR_X));
    // White is the unmirrored left half; red here would mean the flag had been obeyed.
    EXPECT_EQ((CRGB{255, 255, 255}), Read(100, 240));
    m_screen.FillRect(0xFF000000, nullptr);
    EXPECT_EQ(1, m_screen.DrawImageTinted(0, 0, &image, nullptr, 0xFFFFFFFF, KE_BLT_MIRROR_X));
    EXPECT_EQ((CRGB{255, 0, 0}), Read(0, 0));
    EXPECT_EQ((CRGB{255, 255, 255}), Read(7, 7));
    // The image is 8 pixels wide, so x = 8 is the first column beside it, and still black.
    EXPECT_EQ(kBlack, Read(8, 0));
}

TEST_F(GlesImageTest, ConsecutiveImageDrawsBindOnce)
{
    CTexturedSurface image;
    ASSERT_TRUE(image.Make(8, 8, kRed, kBlue));
    // Upload left this very texture bound. Without unbinding it the first draw could find it in
    // place, and the count of one bind below would not hold.
    glBindTexture(GL_TEXTURE_2D, 0);
    ResetGlCallCounts();
    EXPECT_EQ(1, m_screen.DrawImageUnit(CKolvarVector2(0.1f, 0.1f), &image, nullptr, 0));
    // Another place and another blend mode, but the same program and texture, so neither is bound
    // again.
    EXPECT_EQ(1, m_screen.DrawImageUnit(CKolvarVector2(0.5f, 0.5f), &image, nullptr, KE_BLT_ALPHA));
    EXPECT_EQ(1, g_glCalls.useProgram);
    EXPECT_EQ(1, g_glCalls.bindTexture);
}

// What the built-in programs compute, driven directly through their attribute arrays.
TEST_F(GlesImageTest, ColorizeGlyphAndSpriteSheetPrograms)
{
    // With blending off the pixels read back are the programs' own output, whatever alpha they
    // write.
    glDisable(GL_BLEND);
    CTexturedSurface white;
    ASSERT_TRUE(white.Make(4, 4, kWhite, kWhite));

    // Colorize: colour alpha 0 paints the colour's rgb, alpha 1 shows the texture.
    float quads[2][4][8];
    for (int i = 0; i < 2; ++i) {
        const float alpha = static_cast<float>(i);
        // position xy, uv, colour rgba: a full-screen quad; a new array each time.
        const float corners[4][4] = {{-1, 1, 0, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}, {1, 1, 1, 0}};
        for (int v = 0; v < 4; ++v) {
            // Eight floats per corner. BindProgram sets up these attributes for the colorize
            // program, while the glyph and sprite sheet programs below need theirs set by hand.
            const float vertex[8] = {corners[v][0], corners[v][1], corners[v][2], corners[v][3],
                                     0, 0.5f, 1, alpha};
            std::memcpy(quads[i][v], vertex, sizeof(vertex));
        }
        // On the second turn the program is the same and just the array differs, and the call must
        // still report a change. Both arrays live outside the loop, so their addresses are sure to
        // differ.
        EXPECT_TRUE(m_screen.BindProgram(m_screen.GetColorizeProgram(), quads[i]));
        m_screen.BindTexture(GL_TEXTURE0, white.GetTexture());
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        // At alpha 0 the colour (0, 0.5, 1) comes out as (0, 128, 255); at alpha 1 the white
        // texture hides it.
        EXPECT_TRUE(Near(Read(400, 240), alpha == 0 ? CRGB{0, 128, 255} : CRGB{255, 255, 255}, 1))
            << alpha << " " << Read(400, 240);
    }

    // Glyph coverage: a red texel of alpha 0.5 under colour (1, 1, 1, 1) gives 0.5 grey.
    CTexturedSurface redHalf;
    // Red and alpha differ on purpose: coverage taken from the red channel would give white
    // instead of grey.
    const uint8_t texel[4] = {255, 0, 0, 128};
    ASSERT_TRUE(redHalf.Make(4, 4, texel, texel));
    CKolvar3DProgram* glyph = m_screen.GetGlyphProgram();
    float glyphQuad[4][6] = {{-1, 1, 0, 0, 0, 0}, {-1, -1, 0, 1, 0, 0}, {1, -1, 1, 1, 0, 0},
                             {1, 1, 1, 0, 0, 0}};  // position, uv, offset
    EXPECT_TRUE(m_screen.BindProgram(glyph, glyphQuad));
    for (const char* name : {"position", "uv", "offset"}) {
        const int location = glyph->GetAttribLocation(CKolvarString(name));
        // GL answers -1 for a name that is not an active attribute, and that must not reach the
        // calls below as an index.
        ASSERT_GE(location, 0) << name;
        // Offsets count floats within a vertex of six, 24 bytes: position at 0, uv at 2, offset at
        // 4. The first letter is enough to tell the names apart.
        const int offset = name[0] == 'p' ? 0 : name[0] == 'u' ? 2 : 4;
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, 24, &glyphQuad[0][offset]);
    }
    // glUniform calls act on the current program, so they must come after BindProgram.
    glUniform4f(glyph->GetUniformLocation(CKolvarString("color")), 1, 1, 1, 1);
    glUniform2f(glyph->GetUniformLocation(CKolvarString("scale")), 1, 1);
    m_screen.BindTexture(GL_TEXTURE0, redHalf.GetTexture());
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    EXPECT_TRUE(Near(Read(400, 240), (CRGB{128, 128, 128}), 1)) << Read(400, 240);
    // Enabled arrays belong to GL's state and not to the program; left on, they could make the
    // next draw read glyphQuad with the wrong layout.
    for (const char* name : {"position", "uv", "offset"})
        glDisableVertexAttribArray(glyph->GetAttribLocation(CKolvarString(name)));

    // Sprite sheet: frame 5 of 4 columns is row 1, column 1, at texture offset (0.25, 0.25).
    CTexturedSurface sheet;
    ASSERT_TRUE(sheet.Make(4, 4, kRed, kRed));
    const uint8_t cell[4] = {0, 255, 0, 255};
    // Each cell of the 4 × 4 sheet is a single texel. Just the one at row 1, column 1 turns green,
    // so a wrongly computed frame shows red.
    std::memcpy(sheet.GetPixels() + 1 * sheet.GetPitch() + 1 * 4, cell, 4);
    // Make uploaded the sheet before this texel changed, so the texture must be filled again.
    sheet.Upload();
    CKolvar3DProgram* sprite = m_screen.GetSpriteSheetProgram();
    float spriteQuad[4][5] = {{-1, 1, 0, 0, 0}, {-1, -1, 0, 0, 0.25f}, {1, -1, 0, 0.25f, 0.25f},
                              {1, 1, 0, 0.25f, 0}};  // position xyz, uv: the first cell
    EXPECT_TRUE(m_screen.BindProgram(sprite, spriteQuad));
    const int position = sprite->GetAttribLocation(CKolvarString("position"));
    const int uv = sprite->GetAttribLocation(CKolvarString("uv"));
    glEnableVertexAttribArray(position);
    glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, 20, &spriteQuad[0][0]);
    glEnableVertexAttribArray(uv);
    glVertexAttribPointer(uv, 2, GL_FLOAT, GL_FALSE, 20, &spriteQuad[0][3]);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Identity projection, size 1 and position 0 leave the corners as given, so the quad covers
    // the whole target.
    glUniformMatrix4fv(sprite->GetUniformLocation(CKolvarString("projectionMatrix")), 1, GL_FALSE,
                       identity);
    // 5 / 4 = 1 and 5 % 4 = 1 move the uv by a quarter each way. The middle of the quad then
    // samples 0.125 + 0.25 = 0.375, inside the green texel, which spans 0.25 to 0.5.
    glUniform1i(sprite->GetUniformLocation(CKolvarString("frame")), 5);
    glUniform1i(sprite->GetUniformLocation(CKolvarString("x_frames")), 4);
    glUniform1f(sprite->GetUniformLocation(CKolvarString("size")), 1.0f);
    glUniform3f(sprite->GetUniformLocation(CKolvarString("pos")), 0, 0, 0);
    glUniform4f(sprite->GetUniformLocation(CKolvarString("color")), 1, 1, 1, 1);
    m_screen.BindTexture(GL_TEXTURE0, sheet.GetTexture());
    glDisable(GL_CULL_FACE);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    EXPECT_EQ((CRGB{0, 255, 0}), Read(400, 240));
    // The pointers lead into spriteQuad on this test's stack, so the arrays must not stay enabled
    // once it returns.
    glDisableVertexAttribArray(position);
    glDisableVertexAttribArray(uv);
}
