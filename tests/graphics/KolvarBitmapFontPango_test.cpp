// Bitmap fonts handing texts above Latin-1 to the Pango path: the font's size, weight and drawing
// context reach it, and its draws and measures come back through the font's own operations.
#include <gtest/gtest.h>

#include "DisplayRequirement.h"

#include <gtk/gtk.h>
#include <pango/pango.h>

#include <cmath>
#include <string>

#include "FakePaletteProvider.h"
#include "FontTestSupport.h"
#include "KolvarBitmapFont.h"
#include "KolvarDefaultFontData.h"
#include "KolvarPaletteProvider.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"

namespace {

// Runs the font's Pango path against real Pango and real pixels. The first fixture writes a font
// description with one glyph to a scratch folder, loads it with a memory surface as drawing
// context, draws Cyrillic and mixed texts, then checks the surface's bytes and the counters and
// entries of the font's Pango object. The second fixture draws the default font on a GLES2 screen
// and compares the pixels read back with the cached images. Fonts are unloaded before the surface
// or screen they drew on goes away.
CKolvarString Utf8(const char* text)
{
    CKolvarString s;
    s.AssignUtf8(text);
    return s;
}

CKolvarRect Rect(int l, int t, int r, int b)
{
    CKolvarRect rect;
    rect.Set(l, t, r, b);
    return rect;
}

class BitmapFontPango : public ::testing::Test {
protected:
    void SetUp() override
    {
        KOLVAR_SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        KE_SetPaletteProvider(&m_palette);
        CKolvarSurfaceDesc desc(800, 480, KE_PIXELFORMAT_RGBA8888);
        ASSERT_EQ(m_screen.Create(nullptr, &desc), KE_OK);
        m_app.context = &m_screen;
        m_folder.Write("page.png", KE_DEFAULT_FONT_PNG, static_cast<size_t>(KE_DEFAULT_FONT_PNG_SIZE));
    }
    void TearDown() override
    {
        m_font.Unload();
        m_screen.Release();
        KE_SetPaletteProvider(nullptr);
    }

    // Each call starts from an empty font and sets the scale anew, so no layout, cache or scale of
    // an earlier case carries over. A failing ASSERT leaves this function alone, and the calling
    // test goes on.
    void Load(int lineHeight, int bold, float scale = 1.0f)
    {
        m_font.Unload();
        const std::string xml =
            "<?xml version=\"1.0\"?>\n<font>\n  <info face=\"t\" bold=\"" + std::to_string(bold) +
            "\"/>\n  <common lineHeight=\"" + std::to_string(lineHeight) + "\" base=\"8\"/>\n" +
            "  <pages>\n    <page id=\"0\" file=\"" + m_folder.File("page.png") + "\"/>\n  </pages>\n" +
            "  <chars count=\"1\">\n    <char id=\"65\" x=\"0\" y=\"0\" width=\"5\" height=\"7\" " +
            "xoffset=\"0\" yoffset=\"0\" xadvance=\"6\" page=\"0\"/>\n  </chars>\n</font>\n";
        m_folder.Write("font.xml", xml);
        ASSERT_EQ(m_font.LoadFromFile(&m_app, CKolvarString(m_folder.File("font.xml").c_str()), 0), KE_OK);
        m_font.SetScale(scale);
    }
    // Counts pixels with any non-zero colour byte; alpha is ignored. The rect excludes its right
    // and bottom edges and must lie within the 800 x 480 surface, as nothing is clipped here. No
    // test clears the surface, so the zero counts also rest on its starting out black.
    int Inked(const CKolvarRect& r) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint8_t* p = m_screen.GetPixels() + y * m_screen.GetPitch() + x * 4;
                n += (p[0] | p[1] | p[2]) != 0;
            }
        return n;
    }

    CFakePaletteProvider m_palette{KE_PIXELFORMAT_RGBA8888};
    CKolvarSurface m_screen;
    CFakeGraphicsProvider m_app;
    CScratchFolder m_folder;
    CKolvarBitmapFont m_font;
};

} // namespace

TEST_F(BitmapFontPango, PangoGetsArialAtTheScaledLineHeight)
{
    // The size is lineHeight times scale: 20 x 1.0 and 10 x 2.0 both give 20 and the same name,
    // and 15 x 1.5 = 22.5 is cut to 22. The first two rows differ in bold alone, which changes the
    // point size as well as the face.
    struct Case {
        int lineHeight, bold;
        float scale;
        const char* pangoName;
    } cases[] = {
        {20, 1, 1.0f, "Arial Bold 14"},
        {20, 0, 1.0f, "Arial 18"},
        {10, 0, 2.0f, "Arial 18"},
        {15, 1, 1.5f, "Arial Bold 16"},   // size 22
    };
    for (const Case& c : cases) {
        Load(c.lineHeight, c.bold, c.scale);
        // Load has unloaded the font, which drops the layout; measuring a text creates it again,
        // so this has to come before GetLayout.
        EXPECT_GT(m_font.GetTextWidth(Utf8("Жук"), 0), 0u);
        PangoLayout* layout = m_font.GetPangoText().GetLayout();
        ASSERT_NE(layout, nullptr);
        char* name = pango_font_description_to_string(pango_layout_get_font_description(layout));
        EXPECT_STREQ(name, c.pangoName);
        g_free(name);
    }
}

// Scales come from pack metadata: one far beyond any font size, or not a number, must give the
// Pango path a size an int can hold (the conversion of such a float is undefined) and draw safely.
TEST_F(BitmapFontPango, ScalesBeyondAnyFontSizeReachPangoSafely)
{
    for (float scale : {1e12f, -1e12f, std::nanf("")}) {
        SCOPED_TRACE(scale);
        Load(20, 0, scale);
        m_font.GetTextWidth(Utf8("Жук"), 0);
        CKolvarRect measured = Rect(0, 0, 200, 100);
        m_font.MeasureText(measured, Utf8("Жук"));
        m_font.DrawText(Rect(0, 0, 200, 100), &m_screen, Utf8("Жук"), 0xFFFFFFFF, 0, nullptr);
        // These two areas together cover everything outside the 200 x 100 rect; what is drawn
        // inside it is left open.
        EXPECT_EQ(Inked(Rect(200, 0, 800, 480)) + Inked(Rect(0, 100, 200, 480)), 0);
    }
}

TEST_F(BitmapFontPango, DrawTextDrawsTheWholeTextOnceInTheRect)
{
    Load(20, 0);
    const CKolvarString text = Utf8("Score: 42 Ā");
    const CKolvarRect rect = Rect(100, 100, 500, 200);
    m_font.DrawText(rect, &m_screen, text, 0xFFFFFFFF, 0, nullptr);
    // Differs from the first draw in alpha alone. One render and one entry below mean that alpha
    // is no part of what identifies a cached text.
    m_font.DrawText(rect, &m_screen, text, 0x80FFFFFF, 0, nullptr);
    const CKolvarPangoText& pango = m_font.GetPangoText();
    EXPECT_EQ(pango.GetRenderCount(), 1);
    ASSERT_EQ(pango.GetEntryCount(), 1);
    EXPECT_EQ(pango.GetEntry(0)->text.Compare(text), 0);   // the Latin part too
    EXPECT_GT(Inked(rect), 50);
    EXPECT_EQ(Inked(Rect(0, 0, 800, 100)) + Inked(Rect(0, 200, 800, 480)), 0);
    EXPECT_EQ(Inked(Rect(0, 100, 100, 200)) + Inked(Rect(500, 100, 800, 200)), 0);
}

TEST_F(BitmapFontPango, WidthAndExtentComeFromThePangoPath)
{
    Load(20, 0);
    const CKolvarString word = Utf8("Жжжжжжжжжжжжжжжж");
    CKolvarPangoText reference;
    CKolvarRect expected = Rect(0, 0, 800, 480);
    // A separate Pango object measures with the name and size the font should arrive at, 20 x 1.0
    // and not bold, and writes the result into expected.
    reference.DrawTextPango(&m_screen, &m_screen, expected, "Arial", 20, word, 0xFFFFFFFF, KE_TEXT_MEASURE);
    // Makes sure the word is wider than the 100 pixel rect used below, or the cut to r.right = 103
    // would prove nothing.
    ASSERT_GT(expected.Width(), 100);
    EXPECT_EQ(m_font.GetTextWidth(word, 0), static_cast<unsigned>(expected.Width()));

    // MeasureText wraps at the rect and reports at most its width.
    CKolvarRect r = Rect(3, 4, 103, 404);
    m_font.MeasureText(r, word);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.right, 103);
    EXPECT_EQ(r.bottom, 4 + expected.Height());

    // A cached text measures as its entry.
    m_font.DrawText(Rect(0, 0, 800, 480), &m_screen, Utf8("Ёж"), 0xFFFFFFFF, 0, nullptr);
    // Entry 0 is the text just drawn, since measuring the word above added none.
    const CKolvarRect area = m_font.GetPangoText().GetEntry(0)->area;
    r = Rect(10, 20, 400, 300);
    m_font.MeasureText(r, Utf8("Ёж"));
    EXPECT_EQ(r.right, 10 + area.Width());
    EXPECT_EQ(r.bottom, 20 + area.Height());
    EXPECT_EQ(m_font.GetTextWidth(Utf8("Ёж"), 0), static_cast<unsigned>(area.Width()));
}

TEST_F(BitmapFontPango, LineHeightTwoDrawsNothingVisible)
{
    Load(2, 0);
    m_font.DrawText(Rect(0, 0, 800, 480), &m_screen, Utf8("Жук"), 0xFFFFFFFF, 0, nullptr);
    // A render count of 0 shows that size 2 is turned away before rendering, not rendered to an
    // empty image.
    EXPECT_EQ(m_font.GetPangoText().GetRenderCount(), 0);
    EXPECT_EQ(Inked(Rect(0, 0, 800, 480)), 0);
}

TEST_F(BitmapFontPango, UnloadFreesTheCache)
{
    Load(20, 0);
    m_font.DrawText(Rect(0, 0, 800, 480), &m_screen, Utf8("Жук"), 0xFFFFFFFF, 0, nullptr);
    ASSERT_NE(m_font.GetPangoText().GetCacheSurface(), nullptr);
    m_font.ReleaseTextures();
    m_font.ReloadTextures();
    EXPECT_EQ(m_font.GetPangoText().GetEntryCount(), 1);   // pixels and entries survive
    m_font.Unload();
    EXPECT_EQ(m_font.GetPangoText().GetCacheSurface(), nullptr);
    EXPECT_EQ(m_font.GetPangoText().GetEntryCount(), 0);
    EXPECT_EQ(m_font.GetPangoText().GetLayout(), nullptr);
}

namespace {

class BitmapFontPangoScreen : public FontScreenTest {
protected:
    void SetUp() override
    {
        FontScreenTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so it has to
        // be asked for here before anything uses the screen.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        ASSERT_EQ(m_font.LoadDefault(&m_provider), KE_OK);
        m_font.SetScale(2.0f);   // size 20: "Arial 18"
    }
    void TearDown() override
    {
        m_font.Unload();
        FontScreenTest::TearDown();
    }

    // The largest channel difference between the screen and the entry's premultiplied pixels drawn
    // at (x, y) over black, and how many screen pixels show ink.
    int CompareWithCache(const CKolvarTextCacheEntry* entry, int x, int y, int* inked)
    {
        const CKolvarSurface* cache = m_font.GetPangoText().GetCacheSurface();
        const int w = entry->area.Width(), h = entry->area.Height();
        std::vector<uint8_t> screen(static_cast<size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, screen.data());
        int worst = 0;
        *inked = 0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                // OpenGL's row 0 is the bottom one, so a screen row counted from the top is
                // mirrored: y + j = 60 reads row kHeight - 61.
                const uint8_t* g = &screen[(static_cast<size_t>(kHeight - 1 - (y + j)) * kWidth + x + i) * 4];
                const uint8_t* s = cache->GetPixels() + (entry->area.top + j) * cache->GetPitch() +
                                   (entry->area.left + i) * 4;
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int(s[c]) - int(g[c])));
                *inked += g[0] + g[1] + g[2] > 0;
            }
        return worst;
    }

    CKolvarBitmapFont m_font;
};

} // namespace

// On the GLES2 screen the cache surface's texture is drawn with premultiplied alpha blending and
// follows every text rendered into the cache after its first upload.
TEST_F(BitmapFontPangoScreen, ScreenShowsTheCachedImages)
{
    const CKolvarRect first = Rect(40, 60, 760, 200);
    const CKolvarRect second = Rect(40, 260, 760, 400);
    glClear(GL_COLOR_BUFFER_BIT);
    m_font.DrawText(first, &m_screen, Utf8("Привет, мир"), 0xFFFFFFFF, 0, nullptr);
    m_font.DrawText(second, &m_screen, Utf8("日本語 Ελληνικά"), 0xFF40C0FF, 0, nullptr);
    const CKolvarPangoText& pango = m_font.GetPangoText();
    ASSERT_EQ(pango.GetEntryCount(), 2);
    // CompareWithCache matches bytes by position against a GL_RGBA readback, so the cache must
    // hold the same order.
    ASSERT_EQ(pango.GetCacheSurface()->GetPixelFormat(), KE_PIXELFORMAT_RGBA8888);
    EXPECT_NE(pango.GetCacheSurface()->GetTexture(), 0u);
    int inked = 0;
    // Over black, premultiplied blending yields the cached bytes themselves, as the black adds
    // nothing; 1 allows for rounding.
    EXPECT_LE(CompareWithCache(pango.GetEntry(0), first.left, first.top, &inked), 1);
    EXPECT_GT(inked, 100);
    EXPECT_LE(CompareWithCache(pango.GetEntry(1), second.left, second.top, &inked), 1);
    EXPECT_GT(inked, 100);

    // Redrawn from the cache, right-aligned, with another alpha.
    glClear(GL_COLOR_BUFFER_BIT);
    // The match below holds although the alpha is now 0x20: it does not fade the text, and nothing
    // is rendered again.
    m_font.DrawText(first, &m_screen, Utf8("Привет, мир"), 0x20FFFFFF, KE_TEXT_RIGHT, nullptr);
    EXPECT_EQ(pango.GetRenderCount(), 2);
    const int x = first.right - pango.GetEntry(0)->area.Width();
    EXPECT_LE(CompareWithCache(pango.GetEntry(0), x, first.top, &inked), 1);
    EXPECT_GT(inked, 100);
}
