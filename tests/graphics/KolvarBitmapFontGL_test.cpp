// Bitmap fonts on the GLES2 screen: glyph batches, agreement with the software draw, fonts made by
// mkfont, lost textures, and a sample screenshot for the eye.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include <string>

#include "FontTestSupport.h"
#include "GlCallCounter.h"
#include "Kolvar3DProgram.h"
#include "KolvarBitmapFont.h"
#include "KolvarDefaultFontData.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"

namespace {

// Texts with letters outside ASCII, such as ÄÖÜ, are decoded from UTF-8 here; the ASCII ones go
// straight to the string's constructor.
CKolvarString U8(const char* text)
{
    CKolvarString s;
    s.AssignUtf8(text);
    return s;
}

// Gives each test a screen cleared to black and the built-in font in m_font. The tests count any
// nonblack pixel as ink, so the clear has to come before they draw.
class BitmapFontScreen : public FontScreenTest {
protected:
    void SetUp() override
    {
        FontScreenTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it is
        // checked here before anything touches the screen or GL.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(m_font.LoadDefault(&m_provider), KE_OK);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override
    {
        // The font is unloaded ahead of the base class teardown, so its textures go first.
        // GoogleTest calls TearDown after a skipped SetUp too, so Unload can meet a font that was
        // never loaded.
        m_font.Unload();
        FontScreenTest::TearDown();
    }

    // The largest channel difference between the screen and a software drawing of the same text,
    // over the rect; the software surface is black, drawn with coverage blending.
    int CompareWithSoftware(CKolvarBitmapFont& font, const CKolvarRect& rect, const CKolvarString& text,
                            uint32_t colour, int* inked)
    {
        // Clears what earlier draws left; a test may call this several times, and old ink would
        // count as a difference.
        glClear(GL_COLOR_BUFFER_BIT);
        font.DrawText(rect, &m_screen, text, colour, 0, nullptr);
        CKolvarSurface surface;
        CKolvarSurfaceDesc desc(kWidth, kHeight, KE_PIXELFORMAT_ARGB8888);
        EXPECT_EQ(surface.Create(nullptr, &desc), KE_OK);
        // Zeroed pixels match the black GL clear in red, green and blue. Alpha differs, 0 here and
        // 255 on the screen, and is left out of the comparison.
        std::memset(surface.GetPixels(), 0, static_cast<size_t>(surface.GetBufferSize()));
        font.DrawText(rect, &surface, text, colour, KE_BLT_ALPHA, nullptr);
        std::vector<uint8_t> screen(static_cast<size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, screen.data());
        int worst = 0;
        *inked = 0;
        // The right and bottom edges are exclusive. The rect must lie within kWidth by kHeight,
        // since the index into the screen copy is not checked.
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x) {
                // glReadPixels delivers the bottom row first, so row y of the text is row kHeight
                // - 1 - y of the copy; y = 30 is read from row kHeight - 31.
                const uint8_t* g = &screen[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];
                const uint32_t s = surface.GetRawPixel(x, y);
                // The surface packs a pixel as ARGB with red in bits 16 to 23, while g holds bytes
                // in the order R, G, B, A. A pixel of 0xFFFFC000 unpacks to 255, 192, 0.
                const int sw[3] = {int(s >> 16 & 0xFF), int(s >> 8 & 0xFF), int(s & 0xFF)};
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(sw[c] - int(g[c])));
                *inked += g[0] + g[1] + g[2] > 0;
            }
        surface.Release();
        return worst;
    }

    CKolvarBitmapFont m_font;
};

} // namespace

TEST_F(BitmapFontScreen, RunsOfSixtyFourQuads)
{
    CKolvarString text;
    // One glyph more than an item holds, so the text must spill into a second item with a single
    // quad.
    for (int i = 0; i < 65; ++i)
        text.AppendChar('i');
    CKolvarGlyphBatch batch;
    CKolvarRect rect;
    rect.Set(0, 0, kWidth, kHeight);
    m_font.DrawText(rect, &m_screen, text, 0xFFFFFFFF, 0, &batch);
    ASSERT_EQ(batch.items.count, 2);
    EXPECT_EQ(batch.GetItem(0)->quadCount, 64);
    EXPECT_EQ(batch.GetItem(1)->quadCount, 1);
    // A quad has six indices and four vertices. The last index of quad 63 sits at 6 * 63 + 5 = 383
    // and must name that quad's last vertex, 4 * 63 + 3 = 255.
    EXPECT_EQ(batch.GetItem(0)->indices[6 * 63 + 5], 4 * 63 + 3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A tag between two glyphs of one page splits the run, and the colour applies after it.
    m_font.DrawText(rect, &m_screen, CKolvarString(u"a$COLOR=0xFF00FF00b"), 0xFFFFFFFF, 0, &batch);
    // The tag takes exactly eight hex digits, so the b behind 0xFF00FF00 is drawn as a glyph
    // although it could be read as a ninth digit; otherwise there would be one item.
    ASSERT_EQ(batch.items.count, 2);
    EXPECT_EQ(batch.GetItem(0)->colour, 0xFFFFFFFFu);
    EXPECT_EQ(batch.GetItem(1)->colour, 0xFF00FF00u);
    // Alpha 0 draws nothing.
    m_font.DrawText(rect, &m_screen, text, 0x00FFFFFF, 0, &batch);
    // The batch still held two items from the draw before, so 0 also shows that a draw which
    // produces nothing empties it.
    EXPECT_EQ(batch.items.count, 0);
}

TEST_F(BitmapFontScreen, LongWordIsClippedToTheRect)
{
    CKolvarRect rect;
    // The rect is 20 pixels wide and the word has no space to break at, so wrapping cannot make it
    // fit and only clipping keeps it inside.
    rect.Set(100, 100, 120, 140);
    m_font.DrawText(rect, &m_screen, CKolvarString("WWWWWWWW"), 0xFFFFFFFF, KE_TEXT_WRAP, nullptr);
    int inside = 0, outside = 0;
    // The scan reaches 5 pixels beyond the rect to the left, above and below, and 60 to the right,
    // where an unclipped word would run on.
    for (int y = 95; y < 145; ++y)
        for (int x = 95; x < 180; ++x) {
            const CRGB c = Read(x, y);
            (x >= 100 && x < 120 && y >= 100 && y < 140 ? inside : outside) += c.r > 0;
        }
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
    // The screen's own clip comes back after the batch.
    EXPECT_EQ(m_screen.GetClipRect().right, kWidth);
}

TEST_F(BitmapFontScreen, TagsColourGoGreen)
{
    CKolvarRect rect;
    rect.Set(100, 100, 200, 140);
    m_font.DrawText(rect, &m_screen, CKolvarString(u"$COLOR=0xFF00FF00Go"), 0xFFFFFFFF, 0, nullptr);
    int green = 0;
    for (int y = 100; y < 115; ++y)
        for (int x = 100; x < 120; ++x) {
            const CRGB rgb = Read(x, y);
            // Red and blue must be 0 in the whole 20 by 15 block. The tag's own characters drawn
            // in the white base colour, or a tag applied too late, would fail here.
            EXPECT_EQ(rgb.r, 0);
            EXPECT_EQ(rgb.b, 0);
            // Edge pixels are only partly covered and come out darker, so just the clearly green
            // ones count.
            green += rgb.g > 100;
        }
    EXPECT_GT(green, 8);
}

TEST_F(BitmapFontScreen, AgreesWithSoftwareDrawing)
{
    CKolvarRect rect;
    rect.Set(20, 30, 400, 60);
    int inked = 0;
    // A channel may be off by 2 of 255, which leaves room for the two blends to round differently.
    EXPECT_LE(CompareWithSoftware(m_font, rect, U8("Zuzudeve Capture: 0123456789 ÄÖÜ"),
                                  0xFFFFFFFF, &inked),
              2);
    // Two blank drawings would agree perfectly, so the ink count is what proves that text was
    // drawn.
    EXPECT_GT(inked, 100);
    EXPECT_LE(CompareWithSoftware(m_font, rect, CKolvarString("Wrap me $COLOR=0xFF20C040green"),
                                  0xFFFFC000, &inked),
              2);
    EXPECT_GT(inked, 50);
}

TEST_F(BitmapFontScreen, MkfontFontLoadsAndDraws)
{
    CScratchFolder folder;
    const std::string xml = folder.File("sans16.xml");
    // The tool writes the XML and its page image into the scratch folder. The run needs this
    // DejaVuSans file; a missing one should end the test at the status check.
    const std::string command = std::string(KOLVAR_PYTHON) + " " KOLVAR_SOURCE_DIR "/tools/assets/mkfont '" +
                                xml + "' --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf --size 16" +
                                " --page-size 256 --page-name '" + folder.File("sans16.png") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    CKolvarBitmapFont font;
    ASSERT_EQ(font.LoadFromFile(&m_provider, CKolvarString(xml.c_str()), 0), KE_OK);
    // The command names no character set, so 218 rests on what mkfont picks by itself and has to
    // follow if that choice changes.
    EXPECT_EQ(font.GetGlyphCount(), 218);
    EXPECT_GE(font.GetLineHeight(), 16u);
    CKolvarRect rect;
    rect.Set(10, 200, 500, 260);
    int inked = 0;
    EXPECT_LE(CompareWithSoftware(font, rect, CKolvarString("Kivoplay: Gems & Moves 42"), 0xFFFFFFFF, &inked), 2);
    EXPECT_GT(inked, 200);
    // TearDown only unloads m_font; this local font has to be unloaded here, while the screen
    // still exists.
    font.Unload();
}

TEST_F(BitmapFontScreen, TexturesComeBackAfterReload)
{
    CKolvarRect rect;
    rect.Set(20, 30, 300, 60);
    m_font.ReleaseTextures();
    EXPECT_EQ(m_font.GetPage(0)->texture, 0u);
    CKolvarGlyphBatch batch;
    m_font.DrawText(rect, &m_screen, CKolvarString("Lost"), 0xFFFFFFFF, 0, &batch);
    // Without a page texture the draw adds no items to the batch, so nothing is drawn with texture
    // 0.
    EXPECT_EQ(batch.items.count, 0);
    m_font.ReloadTextures();
    EXPECT_NE(m_font.GetPage(0)->texture, 0u);
    int inked = 0;
    EXPECT_LE(CompareWithSoftware(m_font, rect, CKolvarString("Found"), 0xFFFFFFFF, &inked), 2);
    EXPECT_GT(inked, 20);
}

// The font keeps the glyph program's locations between draws; a program built again, here from a
// variant whose inputs lie elsewhere, must be drawn through its own locations.
TEST_F(BitmapFontScreen, GlyphProgramBuiltAgainIsDrawnThroughItsNewLocations)
{
    CKolvarRect rect;
    rect.Set(20, 30, 400, 70);
    int inked = 0;
    EXPECT_LE(CompareWithSoftware(m_font, rect, CKolvarString("Before"), 0xFFFFFFFF, &inked), 2);
    EXPECT_GT(inked, 20);

    CKolvar3DProgram* program = m_screen.GetGlyphProgram();
    ASSERT_NE(program, nullptr);
    // The font must be using the screen's own glyph program; if it held another one, rebuilding
    // this one would not test the font at all.
    ASSERT_EQ(program->GetProgram(), m_font.GetGlyphProgram()->GetProgram());
    // Copies taken before Create replaces the sources, so that the original program can be built
    // again at the end.
    const CKolvarString vertex = program->GetVertexSource(), fragment = program->GetFragmentSource();
    const unsigned int oldName = program->GetProgram();
    const int oldLocations[3] = {program->GetAttribLocation(CKolvarString("position")),
                                 program->GetAttribLocation(CKolvarString("uv")),
                                 program->GetAttribLocation(CKolvarString("offset"))};
    // The same drawing with an extra input, whose default value (0, 0) moves nothing, declared
    // first and the others in reverse, so the linker places them anew. The old program is not
    // deleted yet, so the new one cannot take its name.
    const CKolvarString variant(
        "attribute highp vec2 lead;\n"
        "attribute highp vec2 offset;\n"
        "attribute highp vec2 uv;\n"
        "attribute highp vec2 position;\n"
        "uniform mediump vec4 color;\n"
        "uniform highp vec2 scale;\n"
        "varying highp vec2 texCoord;\n"
        "void main()\n"
        "{\n"
        "    gl_Position = vec4(position.x * scale.x + offset.x + lead.x,\n"
        "                       position.y * scale.y + offset.y + lead.y, 0.0, 1.0);\n"
        "    texCoord = uv;\n"
        "}\n");
    // Create leaves the previous GL program alive, so the test keeps its name and deletes it
    // itself further down.
    ASSERT_EQ(program->Create(&m_screen, variant, fragment), KE_OK);
    ASSERT_NE(program->GetProgram(), oldName);
    const int newLocations[3] = {program->GetAttribLocation(CKolvarString("position")),
                                 program->GetAttribLocation(CKolvarString("uv")),
                                 program->GetAttribLocation(CKolvarString("offset"))};
    // The linker is free to choose attribute locations. If the variant landed on the same three,
    // drawing through stale locations would pass too, so that check is made only when they differ.
    const bool moved = !std::equal(oldLocations, oldLocations + 3, newLocations);
    if (moved) {
        EXPECT_LE(CompareWithSoftware(m_font, rect, CKolvarString("After"), 0xFFFFFFFF, &inked), 2);
        EXPECT_GT(inked, 20);
    }
    glDeleteProgram(oldName);

    // Built again from its own sources, as after a lost context, it draws as before.
    const unsigned int variantName = program->GetProgram();
    ASSERT_EQ(program->Create(&m_screen, vertex, fragment), KE_OK);
    glDeleteProgram(variantName);
    EXPECT_LE(CompareWithSoftware(m_font, rect, CKolvarString("Again"), 0xFFFFFFFF, &inked), 2);
    EXPECT_GT(inked, 20);
    // The skip comes last because it returns from the test; the rebuild from the original sources
    // is checked either way.
    if (!moved)
        GTEST_SKIP() << "this GL placed the variant's inputs where the glyph program has them";
}

namespace {

// The whole screen, as GL has it.
std::vector<uint8_t> Shot(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // Rows arrive bottom first, which does not matter here because shots are only compared with
    // one another.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Compares just the counters named here. It is meant for two draws of the same text, where reusing
// a layout must neither add nor drop a program, texture or lookup call.
bool SameCalls(const CGlCallCounts& a, const CGlCallCounts& b)
{
    return a.useProgram == b.useProgram && a.getUniformLocation == b.getUniformLocation &&
           a.getAttribLocation == b.getAttribLocation && a.bindTexture == b.bindTexture &&
           a.getIntegerv == b.getIntegerv;
}

} // namespace

// A kept batch draws its last layout again while nothing it depends on changed, and lays the
// text out anew when anything did: each step changes one input, and the kept batch must draw
// exactly what a draw without one draws, pixel for pixel and with the same GL calls.
TEST_F(BitmapFontScreen, KeptBatchIsLaidOutAgainWhenAnyInputChanges)
{
    CScratchFolder folder;
    const std::string xml = folder.File("sans16.xml");
    // The second font is made up front and loaded by a later step into the font object that is
    // already in use.
    const std::string command = std::string(KOLVAR_PYTHON) + " " KOLVAR_SOURCE_DIR "/tools/assets/mkfont '" +
                                xml + "' --font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf --size 16" +
                                " --page-size 256 --page-name '" + folder.File("sans16.png") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);

    // Arguments for the next DrawText. The steps change them through reference captures, and the
    // changes add up: the colour and right alignment set early still hold in the last step.
    struct CDraw {
        CKolvarRect rect;
        CKolvarString text;
        uint32_t colour;
        uint32_t flags;
    } draw{{}, CKolvarString("Kept layout, wrapped $COLOR=0xFF40FF40green and on"), 0xFFFFFFFF,
           KE_TEXT_WRAP | KE_BLT_ALPHA};
    draw.rect.Set(20, 30, 260, 120);
    // Tracks the screen's current width, which one step sets to 640; the shots and the resize
    // after the context loss depend on it.
    int width = kWidth;
    struct CStep {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"first draw", [] {}},
        {"another text", [&] { draw.text = CKolvarString("Kept layout, wrapped $COLOR=0xFF40FF40green and off"); }},
        {"moved", [&] { draw.rect.Set(60, 90, 300, 180); }},
        {"narrower, so wrapped elsewhere", [&] { draw.rect.right = 200; }},
        {"another colour", [&] { draw.colour = 0xFFFFC000; }},
        {"right-aligned", [&] { draw.flags |= KE_TEXT_RIGHT; }},
        {"tags shown as text", [&] { draw.flags |= KE_TEXT_NO_COLOR_TAGS; }},
        {"scale 2", [&] { m_font.SetScale(2.0f); }},
        {"scale 1", [&] { m_font.SetScale(1.0f); }},
        {"the same font object loaded with another font", [&] {
             // The font object keeps its address here, so a kept batch that recognised its font by
             // pointer alone would draw the old layout.
             m_font.Unload();
             ASSERT_EQ(m_font.LoadFromFile(&m_provider, CKolvarString(xml.c_str()), 0), KE_OK);
         }},
        {"a screen of another size", [&] {
             // The text's rect in pixels stays the same, but its position in clip space depends on
             // the screen width, so kept vertices would land in the wrong place.
             width = 640;
             ASSERT_EQ(m_screen.Resize(width, kHeight), 1);
         }},
        {"textures released", [&] { m_font.ReleaseTextures(); }},
        {"the context lost and made again", [&] {
             // The textures belonged to the lost context, and the step before had released them
             // anyway, so they are uploaded again once the new context has its size. This also
             // brings the text back after a blank step.
             m_screen.DestroyContext();
             ASSERT_EQ(m_screen.RecreateContext(), 1);
             ASSERT_EQ(m_screen.Resize(width, kHeight), 1);
             m_font.ReloadTextures();
         }},
    };
    CKolvarGlyphBatch kept;
    // One batch lives through all the steps, so each step meets the layout left by the one before.
    kept.keep = true;
    // Empty until the first step ends, so that step passes the final comparison by size alone. The
    // step to a screen 640 wide does so as well.
    std::vector<uint8_t> before;
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // An ASSERT inside a step's lambda returns only from the lambda, so the failure is picked
        // up here to stop the test.
        ASSERT_FALSE(HasFatalFailure());
        // The first draw after a change may ask the glyph program where its inputs are; the
        // second is a plain one.
        m_font.DrawText(draw.rect, &m_screen, draw.text, draw.colour, draw.flags, nullptr);
        glClear(GL_COLOR_BUFFER_BIT);
        ResetGlCallCounts();
        m_font.DrawText(draw.rect, &m_screen, draw.text, draw.colour, draw.flags, nullptr);
        // Copied because the global counters are reset and filled again in each pass.
        const CGlCallCounts freshCalls = g_glCalls;
        const std::vector<uint8_t> fresh = Shot(width, kHeight);
        for (int pass = 0; pass < 2; ++pass) {
            // The first pass lays out (the step changed something), the second reuses.
            const CKolvarGlyphBatchItem* first = kept.items.count > 0 ? kept.GetItem(0) : nullptr;
            glClear(GL_COLOR_BUFFER_BIT);
            ResetGlCallCounts();
            m_font.DrawText(draw.rect, &m_screen, draw.text, draw.colour, draw.flags, &kept);
            EXPECT_TRUE(SameCalls(g_glCalls, freshCalls)) << "pass " << pass;
            EXPECT_TRUE(Shot(width, kHeight) == fresh) << "pass " << pass;
            // The same address for item 0 before and after the second pass shows that the layout
            // was not rebuilt. While the textures are released there are no items, and both sides
            // are null.
            if (pass == 1)
                EXPECT_EQ(kept.items.count > 0 ? kept.GetItem(0) : nullptr, first) << "drawn again as kept";
        }
        // Every step shows on the screen, so a batch drawn from a stale layout would fail above.
        EXPECT_FALSE(fresh == before);
        before = fresh;
    }
    // The last step restored the textures, so an empty batch here would mean that its passes had
    // compared blank screens.
    EXPECT_GT(kept.items.count, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    m_screen.Resize(kWidth, kHeight);
}

TEST_F(BitmapFontScreen, SampleScreenshot)
{
    CKolvarRect rect;
    rect.Set(10, 10, 400, 470);
    m_font.DrawText(rect, &m_screen,
                    CKolvarString("The quick brown fox jumps over the lazy dog. 0123456789\n"
                                  "$COLOR=0xFFFFD040Gold text, $COLOR=0xFF40FF40green, $COLOR=0xFFFFFFFFwhite.\n"
                                  "Wrapped: Zuzudeve Capture pairs two players over a board of gems; "
                                  "each capture scores and the clock keeps running."),
                    0xFFFFFFFF, KE_TEXT_WRAP, nullptr);
    m_font.SetScale(2.0f);
    rect.Set(10, 120, 790, 470);
    m_font.DrawText(rect, &m_screen, U8("Scale 2: Grüße, ÀÉÎÕÜ ß ½ ©"), 0xFFFFFFFF, 0, nullptr);
    m_font.SetScale(1.0f);
    rect.Set(10, 200, 790, 470);
    m_font.DrawText(rect, &m_screen, CKolvarString("right aligned"), 0xFFC0C0FF, KE_TEXT_RIGHT, nullptr);
    // The centring flags place the text around the middle of this rect, near x = 400 and y = 250.
    rect.Set(0, 200, 800, 300);
    m_font.DrawText(rect, &m_screen, CKolvarString("centred"), 0xFFC0FFC0, KE_BLT_CENTER_X | KE_BLT_CENTER_Y,
                    nullptr);

    std::vector<uint8_t> screen(static_cast<size_t>(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, screen.data());
    // Goes into the build folder, not a scratch folder, so the picture is still there after the
    // run.
    const std::string path = std::string(KOLVAR_BINARY_DIR) + "/font-sample.ppm";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // A binary PPM holds three bytes per pixel with the top row first, hence the flipped row index
    // below and the alpha byte left out of each write.
    std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
    int inked = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = &screen[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];
            std::fwrite(p, 1, 3, f);
            inked += p[0] + p[1] + p[2] > 0;
        }
    std::fclose(f);
    EXPECT_GT(inked, 2000);
}

TEST_F(BitmapFontScreen, KeepColourPagesUseTheSurfaceTexture)
{
    CScratchFolder folder;
    folder.Write("page.png", KE_DEFAULT_FONT_PNG, static_cast<size_t>(KE_DEFAULT_FONT_PNG_SIZE));
    // A font with one character: id 65 is A, a 6 by 7 cell at (1, 1) of the page, advancing 7
    // pixels. The page image is the built-in font's PNG.
    const std::string xml = "<font><common lineHeight=\"10\"/><pages><page file=\"" + folder.File("page.png") +
                            "\"/></pages><chars count=\"1\"><char id=\"65\" x=\"1\" y=\"1\" width=\"6\" "
                            "height=\"7\" xadvance=\"7\"/></chars></font>";
    folder.Write("colour.xml", xml);
    CKolvarBitmapFont font;
    ASSERT_EQ(font.LoadFromFile(&m_provider, CKolvarString(folder.File("colour.xml").c_str()), KE_FONT_KEEP_COLOR),
              KE_OK);
    CKolvarFontPage* page = font.GetPage(0);
    EXPECT_NE(page->texture, 0u);
    // A page that keeps its colours has no texture of its own but shares its surface's, so the two
    // names must agree after loading, after the release, when both are 0, and after the reload.
    EXPECT_EQ(page->texture, page->image->GetTexture());
    EXPECT_EQ(font.GetGlyphProgram(), m_screen.GetColorGlyphProgram());

    font.ReleaseTextures();
    EXPECT_EQ(page->texture, 0u);
    EXPECT_EQ(page->image->GetTexture(), 0u);
    font.ReloadTextures();
    EXPECT_NE(page->texture, 0u);
    EXPECT_EQ(page->texture, page->image->GetTexture());
    EXPECT_EQ(font.GetGlyphProgram(), m_screen.GetColorGlyphProgram());

    CKolvarRect rect;
    rect.Set(20, 30, 300, 60);
    font.DrawText(rect, &m_screen, CKolvarString("AAA"), 0xFFFFFFFF, 0, nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // This point is 2 right of and 4 below the rect's corner, within the 6 by 7 cell of the first
    // A.
    EXPECT_GT(Read(22, 34).r, 0);
    font.Unload();
}

TEST_F(BitmapFontScreen, PageUploadKeepsTheUnpackAlignment)
{
    // The screen promises tightly packed uploads; loading a font must leave that promise standing,
    // and an alignment a raw-GL caller chose comes back as it was.
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // SetUp has already loaded m_font, so this 1 also shows that the load did not disturb it.
    EXPECT_EQ(alignment, 1);
    // GL accepts 1, 2, 4 and 8; the 4 left out is its initial value, which a reset to the default
    // would give.
    for (const GLint chosen : {1, 2, 8}) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, chosen);
        CKolvarBitmapFont font;
        ASSERT_EQ(font.LoadDefault(&m_provider), KE_OK);
        // Releasing and reloading uploads the page a second time, so one check covers both the
        // load and the reload.
        font.ReleaseTextures();
        font.ReloadTextures();
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, chosen);
        font.Unload();
    }
    // The loop ends with 8 set, so the tightly packed value goes back before the teardown.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}
