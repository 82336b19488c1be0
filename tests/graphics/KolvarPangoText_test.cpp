/*
 * Checks CKolvarPangoText, which lays text out with Pango, keeps the rendered images in a cache
 * surface and draws them from there. The static helpers for font names, colour tags, UTF-8 and
 * tinting are called directly and need no display. The PangoText fixture installs a palette
 * provider and passes one 800 by 480 surface as both target and graphics context; its tests then
 * compare render, measure and entry counts, cache placement and pixels. Counts add up over a test
 * because its draws share one object, so the order of the draws matters. Further tests compare two
 * instances, a process without a display, and the external pango-view program.
 */
#include <gtest/gtest.h>

#include "DisplayRequirement.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <pango/pango.h>

#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "KolvarGraphicsContext.h"
#include "KolvarPangoText.h"
#include "KolvarPaletteProvider.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"
#include "FakePaletteProvider.h"

namespace {

// Takes four edges, not a position and a size. The loops below treat right and bottom as
// exclusive, so Rect(1, 0, 5, 1) is four pixels wide and one high.
CKolvarRect Rect(int l, int t, int r, int b)
{
    CKolvarRect rect;
    rect.Set(l, t, r, b);
    return rect;
}

CKolvarString Utf8(const char* text)
{
    CKolvarString s;
    s.AssignUtf8(text);
    return s;
}

// Copies the UTF-16 units unchanged, so lone surrogates and embedded zeros reach the code under
// test. One unit more than the text is allocated, and when Allocate returns null the copy is
// skipped.
CKolvarString Units(const std::u16string& units)
{
    CKolvarString s;
    char16_t* dst = s.Allocate(static_cast<int>(units.size()) + 1);
    if (dst)
        std::memcpy(dst, units.data(), units.size() * sizeof(char16_t));
    return s;
}

std::u16string ToU16(const CKolvarString& s)
{
    return std::u16string(s.GetBuffer() ? s.GetBuffer() : u"", s.GetLength());
}

// A display-sized surface: the application's graphics context for the cache-size rules.
class CDisplay {
public:
    // A failed Create is recorded with EXPECT, since the ASSERT macros return from the function
    // and cannot be used in a constructor. The test therefore goes on after such a failure.
    CDisplay(int w, int h)
    {
        CKolvarSurfaceDesc desc(w, h, KE_PIXELFORMAT_RGBA8888);
        EXPECT_EQ(surface.Create(nullptr, &desc), KE_OK);
    }
    ~CDisplay() { surface.Release(); }
    CKolvarSurface surface;
};

// Shared set-up for the drawing tests. The members are constructed before SetUp runs, so
// m_display's surface is created before the display check and before the palette provider is
// installed.
class PangoText : public ::testing::Test {
protected:
    void SetUp() override
    {
        KOLVAR_SKIP_WITHOUT_DISPLAY();
        // gtk_init_check reports a failure where gtk_init would end the whole process, so a
        // missing display fails one test and not the run.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        KE_SetPaletteProvider(&m_provider);
    }
    // Googletest calls this after a skipped or failed SetUp too, so Unload also runs on an object
    // that has drawn nothing. The provider is a member of the fixture: its pointer must be
    // withdrawn before the fixture is destroyed, and Unload comes first so that it still finds a
    // provider installed.
    void TearDown() override
    {
        m_pango.Unload();
        KE_SetPaletteProvider(nullptr);
    }

    // Draws into the display (its DrawImage decides what is shown) and returns the rect used.
    void Draw(const CKolvarString& text, uint32_t argb, int size = 20, uint32_t flags = 0,
              CKolvarRect rect = Rect(0, 0, 800, 480))
    {
        // DrawTextPango takes the rect by reference and may change it; here it works on Draw's own
        // copy, so callers see no change.
        m_pango.DrawTextPango(&m_display.surface, &m_display.surface, rect, "Arial", size, text, argb,
                              flags);
    }
    // The rect goes in as the available box and comes back as the extent. For a text already in
    // the cache it comes back as that entry's area, which need not start at 0, so sizes are read
    // with Width() and Height(), not from right and bottom.
    CKolvarRect Measure(const CKolvarString& text, int size = 20, CKolvarRect rect = Rect(0, 0, 800, 480),
                        uint32_t flags = 0)
    {
        m_pango.DrawTextPango(&m_display.surface, &m_display.surface, rect, "Arial", size, text,
                              0xFFFFFFFF, flags | KE_TEXT_MEASURE);
        return rect;
    }
    // The cache pixel as bytes R, G, B, A.
    std::vector<uint8_t> CachePixel(int x, int y) const
    {
        // Needs an earlier draw that created the cache, and x and y inside it; neither is checked.
        // The byte order named above holds for the fixture's RGBA8888 provider, which is why the
        // ARGB8888 test reads whole words by itself.
        const CKolvarSurface* s = m_pango.GetCacheSurface();
        const uint8_t* p = s->GetPixels() + y * s->GetPitch() + x * 4;
        return std::vector<uint8_t>(p, p + 4);
    }
    // Pixels of an area with any coverage.
    int CoveredPixels(const CKolvarRect& area) const
    {
        // Only the alpha byte counts, so a black pixel with coverage is included. The area must
        // lie inside the cache, as CachePixel checks no bounds.
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                n += CachePixel(x, y)[3] != 0;
        return n;
    }

    // Its display format is the one the cache surface is created in. A test that changes
    // m_displayFormat has to do so before the first draw of the object it looks at.
    CFakePaletteProvider m_provider{KE_PIXELFORMAT_RGBA8888};
    CDisplay m_display{800, 480};
    CKolvarPangoText m_pango;
};

const char* kHello = "Привет, мир";

} // namespace

// The regular results equal nine tenths of the size with the fraction dropped: 20 gives 18, 10
// gives 9, and 1 gives 0.9 and so 0. Bold comes out smaller for the same size: 20 gives 14 and 33
// gives 24.
TEST(PangoTextDescription, BuilderSizesAndWeight)
{
    struct Case {
        int size, bold;
        const char* expected;
    } cases[] = {
        {20, 1, "Arial bold 14"}, {20, 0, "Arial 18"}, {10, 0, "Arial 9"},
        {3, 1, "Arial bold 2"},   {1, 0, "Arial 0"},   {33, 1, "Arial bold 24"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        CKolvarPangoText::FormatFontDescription(buffer, sizeof(buffer), "Arial", c.size, c.bold);
        EXPECT_STREQ(buffer, c.expected) << c.size << " " << c.bold;
    }
    // Room for five characters and the terminator, while the whole description, "Arial bold 14",
    // has thirteen. The result must be the 5 characters stored, not the 13 that snprintf would
    // report.
    char tiny[6];
    EXPECT_EQ(CKolvarPangoText::FormatFontDescription(tiny, sizeof(tiny), "Arial", 20, 1), 5);
    EXPECT_STREQ(tiny, "Arial");
}

// A tag is the nine units "$COLOR=0x" and up to eight more, whatever they are; with fewer left,
// the tag runs to the end of the text. So "hi $COLOR=0x12" leaves "hi ". The prefix is case
// sensitive and must be complete: "$COLOR=0" lacks the x and stays as text.
TEST(PangoTextStrip, TagsRemovedWhateverTheirDigits)
{
    struct Case {
        std::u16string text, expected;
    } cases[] = {
        {u"$COLOR=0xFF00FF00Жук", u"Жук"},
        {u"a$COLOR=0xFF00FF00b$COLOR=0x11223344c", u"abc"},
        {u"$COLOR=0xЖЖЖЖЖЖЖЖ!", u"!"},
        {u"hi $COLOR=0x", u"hi "},
        {u"hi $COLOR=0x12", u"hi "},
        {u"$color=0xFF00FF00Go", u"$color=0xFF00FF00Go"},
        {u"$COLOR=0", u"$COLOR=0"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        CKolvarString out;
        CKolvarPangoText::StripColorTags(Units(c.text), out);
        EXPECT_EQ(ToU16(out), c.expected);
    }
}

// A proper pair becomes one four-byte sequence. Each surrogate without its partner becomes U+FFFD,
// the bytes EF BF BD, so a pair in the wrong order gives two of them. A zero unit is dropped, as
// it would end the C string early. The last case covers the edges between two and three bytes:
// U+07FF takes two, U+0800 and U+FFFF take three.
TEST(PangoTextUtf8, SurrogatesMadeValid)
{
    struct Case {
        std::u16string units;
        const char* expected;
    } cases[] = {
        {u"Жук", "Жук"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(1, char16_t(0xD83D)) + u"x", "\xEF\xBF\xBDx"},
        {u"x" + std::u16string(1, char16_t(0xDE00)), "x\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::u16string{u'a', char16_t(0), u'b'}, "ab"},
        {u"\uFFFF\u0800\u07FF", "\xEF\xBF\xBF\xE0\xA0\x80\xDF\xBF"},
    };
    for (const Case& c : cases) {
        // Starts at a value no text can have, so a length that is not written fails the comparison
        // below.
        int length = -1;
        char* utf8 = CKolvarPangoText::ToPangoUtf8(Units(c.units), &length);
        ASSERT_NE(utf8, nullptr);
        EXPECT_STREQ(utf8, c.expected);
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.expected)));
        EXPECT_TRUE(g_utf8_validate(utf8, length, nullptr));
        // The caller owns the returned buffer and releases it with free, not with g_free or
        // delete.
        std::free(utf8);
    }
}

// The pixels are changed in place. With a pitch of 8 bytes the four words form two rows of two, so
// pixels[2] is the start of the second row.
TEST(PangoTextCopyPixels, TintsOnlyThirtyTwoBitPixelsInsideTheImage)
{
    uint32_t pixels[4] = {0x00FF8040u, 0x00FF8040u, 0x00FF8040u, 0x00FF8040u};
    CKolvarSurfaceDesc desc(2, 2, KE_PIXELFORMAT_ARGB8888);
    // The rect reaches to x = 5 in an image two pixels wide, so only x = 1 may be tinted. Without
    // clipping, x = 2 of the first row would land on pixels[2], which is why that word is checked.
    // The source's top byte is 0 and the result's alpha is 0x80, so the alpha does not come from
    // the source's top byte.
    CKolvarPangoText::CopyPangoPixels(desc, reinterpret_cast<uint8_t*>(pixels), 8, Rect(1, 0, 5, 1),
                                      0x80FF0000u);
    EXPECT_EQ(pixels[0], 0x00FF8040u);
    EXPECT_EQ(pixels[1], 0x80FF0000u);   // alpha 255 × 128 / 255, red kept, green and blue cleared
    EXPECT_EQ(pixels[2], 0x00FF8040u);
    desc.pixelFormat = KE_PIXELFORMAT_RGBA8888;
    // This rect is pixels[2] alone, still holding its first value. The colour is opaque blue; on a
    // little-endian machine the expected word lies in memory as 00 00 FF FF, which is blue in R,
    // G, B, A order.
    CKolvarPangoText::CopyPangoPixels(desc, reinterpret_cast<uint8_t*>(pixels), 8, Rect(0, 1, 1, 2),
                                      0xFF0000FFu);
    EXPECT_EQ(pixels[2], 0xFFFF0000u);   // red and blue exchanged: blue scales the top colour byte
    desc.pixelFormat = KE_PIXELFORMAT_RGB565;
    // A 16-bit format must leave the buffer alone. pixels[3] was in neither earlier rect, and the
    // colour 0 would have cleared it had any tinting taken place.
    CKolvarPangoText::CopyPangoPixels(desc, reinterpret_cast<uint8_t*>(pixels), 8, Rect(0, 0, 2, 2), 0);
    EXPECT_EQ(pixels[3], 0x00FF8040u);
}

// The weight is state of the object, set before the layout is created. Both cases ask for size 20,
// so the second shows that a change of weight alone gives another font. Pango prints the weight as
// "Bold" whatever its case in the description.
TEST_F(PangoText, LayoutAsksPangoForTheDescribedFont)
{
    struct Case {
        int bold;
        const char* pangoName;
    } cases[] = {{1, "Arial Bold 14"}, {0, "Arial 18"}};
    for (const Case& c : cases) {
        m_pango.SetBold(c.bold);
        ASSERT_EQ(m_pango.CreatePangoLayout("Arial", 20), KE_OK);
        ASSERT_NE(m_pango.GetLayout(), nullptr);
        // pango_font_description_to_string returns a new string that the caller frees with g_free;
        // the description itself belongs to the layout.
        char* name = pango_font_description_to_string(pango_layout_get_font_description(m_pango.GetLayout()));
        EXPECT_STREQ(name, c.pangoName);
        g_free(name);
        // The layout remembers the size asked for, 20, not the 14 or 18 put into the description.
        EXPECT_EQ(m_pango.GetLayoutSize(), 20);
    }
}

// An entry is found by its text and by its colour without the alpha. The second and third draws
// hit the first entry, the red one adds a second, and "Привет", a prefix of the first text in the
// same colour, still needs a render of its own.
TEST_F(PangoText, SameTextRendersOnceAndAlphaAloneReusesIt)
{
    const CKolvarString hello = Utf8(kHello);
    Draw(hello, 0xFFFFFFFF);
    Draw(hello, 0xFFFFFFFF);
    EXPECT_EQ(m_pango.GetRenderCount(), 1);
    Draw(hello, 0x40FFFFFF);
    EXPECT_EQ(m_pango.GetRenderCount(), 1);
    ASSERT_EQ(m_pango.GetEntryCount(), 1);
    EXPECT_EQ(m_pango.GetEntry(0)->colour, 0xFFFFFFFFu);   // alpha as first rendered
    Draw(hello, 0xFFFF0000);
    EXPECT_EQ(m_pango.GetRenderCount(), 2);
    EXPECT_EQ(m_pango.GetEntryCount(), 2);
    Draw(Utf8("Привет"), 0xFFFFFFFF);
    EXPECT_EQ(m_pango.GetRenderCount(), 3);
}

TEST_F(PangoText, MeasuringACachedTextGivesItsEntryArea)
{
    Draw(Utf8(kHello), 0xFFFFFFFF);
    Draw(Utf8("Жук"), 0xFFFFFFFF);
    ASSERT_EQ(m_pango.GetEntryCount(), 2);
    // Copied out of the entry, so the comparison below does not depend on what the measuring call
    // does to the cache.
    const CKolvarRect area = m_pango.GetEntry(1)->area;
    EXPECT_GT(area.left + area.top, 0);   // placed beside the first
    // Measure passes opaque white, the colour of the draw above, so the entry is found and the
    // result carries its position in the cache. The render count of 2 shows that nothing was drawn
    // for it.
    const CKolvarRect measured = Measure(Utf8("Жук"));
    EXPECT_EQ(measured.left, area.left);
    EXPECT_EQ(measured.top, area.top);
    EXPECT_EQ(measured.right, area.right);
    EXPECT_EQ(measured.bottom, area.bottom);
    EXPECT_EQ(m_pango.GetRenderCount(), 2);

    // An uncached text is measured at the origin and neither rendered nor cached.
    const CKolvarRect fresh = Measure(Utf8("Мир"));
    EXPECT_EQ(fresh.left, 0);
    EXPECT_EQ(fresh.top, 0);
    EXPECT_EQ(fresh.Width(), area.Width() * 0 + fresh.right);
    EXPECT_GT(fresh.Width(), 0);
    EXPECT_GT(fresh.Height(), 0);
    EXPECT_EQ(m_pango.GetEntryCount(), 2);
    EXPECT_EQ(m_pango.GetRenderCount(), 2);
}

// Measuring is cached like drawing: the same text in the same rect is laid out once, whether it is
// measured again or then drawn, and gives the same extent.
TEST_F(PangoText, MeasuresAreCachedLikeDraws)
{
    const CKolvarString text = Utf8("Съешь ещё этих мягких булок");
    const CKolvarRect first = Measure(text);
    const CKolvarRect again = Measure(text);
    EXPECT_EQ(m_pango.GetMeasureCount(), 1);
    EXPECT_EQ(first.Width(), again.Width());
    EXPECT_EQ(first.Height(), again.Height());
    // Draw and Measure have the same default rect and size, which makes this the same measurement:
    // the render takes the extent already known, and the measure count stays at 1.
    Draw(text, 0xFFFFFFFF);
    EXPECT_EQ(m_pango.GetMeasureCount(), 1);
    EXPECT_EQ(m_pango.GetRenderCount(), 1);
    ASSERT_EQ(m_pango.GetEntryCount(), 1);
    EXPECT_EQ(m_pango.GetEntry(0)->area.Width(), first.Width());
    EXPECT_EQ(m_pango.GetEntry(0)->area.Height(), first.Height());

    // A text not drawn: another width, wrap flag or weight is another measurement, and agrees with
    // a fresh one.
    const CKolvarString other = Utf8("Жил-был у бабушки серенький козлик");
    const CKolvarRect wide = Measure(other);
    const CKolvarRect narrow = Measure(other, 20, Rect(0, 0, 120, 480));
    // One for the first text, then one each for the second text at 800 and at 120 wide. The repeat
    // below adds none, while the wrap flag and the weight bring the count to 4 and 5.
    EXPECT_EQ(m_pango.GetMeasureCount(), 3);
    EXPECT_GT(narrow.Height(), wide.Height());
    Measure(other, 20, Rect(0, 0, 120, 480));
    EXPECT_EQ(m_pango.GetMeasureCount(), 3);
    Measure(other, 20, Rect(0, 0, 120, 480), KE_TEXT_WRAP);
    EXPECT_EQ(m_pango.GetMeasureCount(), 4);
    m_pango.SetBold(1);
    Measure(other, 20, Rect(0, 0, 120, 480));
    EXPECT_EQ(m_pango.GetMeasureCount(), 5);
    m_pango.SetBold(0);
    // A new object has no stored measurements, so it must lay the text out itself; equal sizes
    // show that the stored ones were not stale.
    CKolvarPangoText fresh;
    CKolvarRect check = Rect(0, 0, 120, 480);
    fresh.DrawTextPango(&m_display.surface, &m_display.surface, check, "Arial", 20, other, 0xFFFFFFFF,
                        KE_TEXT_MEASURE);
    EXPECT_EQ(check.Width(), narrow.Width());
    EXPECT_EQ(check.Height(), narrow.Height());
    fresh.Unload();
}

// The cases fit one rule: a display whose longer side is above 1100 starts with 1024, others with
// 512. The widths 1100 and 1101 sit on either side of the switch, and 480 by 800 and 720 by 1280
// show that it does not depend on orientation.
TEST_F(PangoText, FirstCacheSideFollowsTheDisplay)
{
    struct Case {
        int w, h, side;
    } cases[] = {{800, 480, 512}, {480, 800, 512}, {1100, 600, 512}, {1101, 600, 1024},
                 {720, 1280, 1024}};
    for (const Case& c : cases) {
        CDisplay display(c.w, c.h);
        // One object per case, because the side is chosen when the cache is first created.
        CKolvarPangoText pango;
        CKolvarRect rect = Rect(0, 0, 400, 100);
        pango.DrawTextPango(&display.surface, &display.surface, rect, "Arial", 20, Utf8(kHello),
                            0xFFFFFFFF, 0);
        ASSERT_NE(pango.GetCacheSurface(), nullptr);
        EXPECT_EQ(pango.GetCacheSurface()->GetWidth(), c.side) << c.w << "x" << c.h;
        EXPECT_EQ(pango.GetCacheSurface()->GetHeight(), c.side);
        EXPECT_EQ(pango.GetCacheSurface()->GetPixelFormat(), KE_PIXELFORMAT_RGBA8888);
    }
}

TEST_F(PangoText, WideTextGrowsTheCacheUpToItsLimit)
{
    // Size 2 renders nothing and caches a blank of the rect's size: an exact 600-wide text.
    Draw(Utf8("Ж"), 0xFFFFFFFF, 20);
    Draw(Utf8("Ж600"), 0xFFFFFFFF, 2, 0, Rect(0, 0, 600, 20));
    ASSERT_NE(m_pango.GetCacheSurface(), nullptr);
    // Only the side that was too short has grown, and not to the next power of two: 600 pixels of
    // text give a width of 605, and the height stays 512.
    EXPECT_EQ(m_pango.GetCacheSurface()->GetWidth(), 605);
    EXPECT_EQ(m_pango.GetCacheSurface()->GetHeight(), 512);
    ASSERT_EQ(m_pango.GetEntryCount(), 1);   // the replaced cache dropped the first entry
    EXPECT_EQ(m_pango.GetEntry(0)->area.Width(), 600);

    // A real text beyond the limit: the cache stops at 1024.
    std::string line;
    for (int i = 0; i < 120; ++i)
        line += "Щ";
    // The rect is 4000 wide so that the rect does not limit the line. Its real width depends on
    // the installed font, so the next line makes sure that the text is beyond the limit before the
    // limit is tested.
    const CKolvarRect wide = Measure(Utf8(line.c_str()), 20, Rect(0, 0, 4000, 480));
    ASSERT_GT(wide.Width(), 1024);
    Draw(Utf8(line.c_str()), 0xFFFFFFFF, 20, 0, Rect(0, 0, 4000, 480));
    EXPECT_EQ(m_pango.GetCacheSurface()->GetWidth(), 1024);
    EXPECT_EQ(m_pango.GetCacheSurface()->GetHeight(), 512);
}

// The second area starts at 202, not 200, since neighbours may not share an edge and positions are
// multiples of 2. It ends at 402, so a third in that row would run from 404 to 604, past 512; the
// search goes on at top 202. Four areas fit. The fifth finds no place, so the cache is flushed and
// it becomes the single entry at 0, 0.
TEST_F(PangoText, GridPlacementAndFlushWhenFull)
{
    // Blank 200 × 200 entries (size 2) on a 512² cache, grid step 2.
    struct Case {
        int left, top, entries;
    } cases[] = {{0, 0, 1}, {202, 0, 2}, {0, 202, 3}, {202, 202, 4}, {0, 0, 1}};
    int n = 0;
    for (const Case& c : cases) {
        char name[16];
        // Each text has to be new: a repeated one would be found in the cache and add no entry.
        std::snprintf(name, sizeof(name), "Ж%d", n++);
        Draw(Utf8(name), 0xFFFFFFFF, 2, 0, Rect(0, 0, 200, 200));
        ASSERT_EQ(m_pango.GetEntryCount(), c.entries);
        const CKolvarRect& area = m_pango.GetEntry(c.entries - 1)->area;
        EXPECT_EQ(area.left, c.left) << name;
        EXPECT_EQ(area.top, c.top) << name;
        EXPECT_EQ(area.Width(), 200);
        EXPECT_EQ(area.Height(), 200);
    }
    // Blanks take up room and entries but do not count as renders.
    EXPECT_EQ(m_pango.GetRenderCount(), 0);
}

// The grid step is the font size, 20 here and 2 for the blank entries of the test above.
TEST_F(PangoText, RealTextsNeverOverlapAndSitOnTheGrid)
{
    const char* texts[] = {"Привет", "Мир", "Жук", "日本語", "Ελληνικά", "Щука", "Ёж", "Юла"};
    for (const char* t : texts)
        Draw(Utf8(t), 0xFFFFFFFF, 20);
    ASSERT_EQ(m_pango.GetEntryCount(), 8);
    for (int i = 0; i < 8; ++i) {
        const CKolvarRect& a = m_pango.GetEntry(i)->area;
        EXPECT_EQ(a.left % 20, 0);
        EXPECT_EQ(a.top % 20, 0);
        EXPECT_LT(a.right, 512);
        EXPECT_LT(a.bottom, 512);
        EXPECT_GT(CoveredPixels(a), 0) << texts[i];
        for (int j = 0; j < i; ++j) {
            const CKolvarRect& b = m_pango.GetEntry(j)->area;
            // Strict comparisons: as right and bottom are exclusive, two areas need at least one
            // free column or row between them. Areas that merely touch count as a failure.
            const bool apart = a.left > b.right || b.left > a.right || a.top > b.bottom || b.top > a.bottom;
            EXPECT_TRUE(apart) << texts[i] << " touches " << texts[j];
        }
    }
}

// With a pure red call colour, a premultiplied pixel has red equal to its alpha and no green or
// blue, at the glyphs' soft edges as well. The entry keeps the text without its tag.
TEST_F(PangoText, PixelsArePremultipliedInTheCallColour)
{
    const CKolvarString text = Utf8("$COLOR=0xFF00FF00Жук");
    Draw(text, 0xFFFF0000);
    ASSERT_EQ(m_pango.GetEntryCount(), 1);
    EXPECT_EQ(ToU16(m_pango.GetEntry(0)->text), u"Жук");
    const CKolvarRect area = m_pango.GetEntry(0)->area;
    int opaque = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const std::vector<uint8_t> p = CachePixel(x, y);
            EXPECT_EQ(p[0], p[3]);   // red carries the coverage: the tag's green is not applied
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[2], 0);
            opaque += p[3] == 255;
        }
    // Without this, an empty image would pass the checks above, since 0 equals 0.
    EXPECT_GT(opaque, 10);

    // The tagged text is the same image as the bare one.
    CKolvarPangoText bare;
    // The first entry of a new cache is placed at the origin in both objects, so the same rows and
    // columns can be compared directly. Each surface's own pitch is used to find its rows.
    CKolvarRect rect = Rect(0, 0, 800, 480);
    bare.DrawTextPango(&m_display.surface, &m_display.surface, rect, "Arial", 20, Utf8("Жук"),
                       0xFFFF0000, 0);
    ASSERT_EQ(bare.GetEntryCount(), 1);
    const CKolvarSurface* a = m_pango.GetCacheSurface();
    const CKolvarSurface* b = bare.GetCacheSurface();
    for (int y = area.top; y < area.bottom; ++y)
        EXPECT_EQ(std::memcmp(a->GetPixels() + y * a->GetPitch(), b->GetPixels() + y * b->GetPitch(),
                              area.right * 4),
                  0);
}

TEST_F(PangoText, TranslucentColourStaysPremultiplied)
{
    Draw(Utf8("Жук"), 0x80FFFFFF);
    ASSERT_EQ(m_pango.GetEntryCount(), 1);
    const CKolvarRect area = m_pango.GetEntry(0)->area;
    int maxAlpha = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const std::vector<uint8_t> p = CachePixel(x, y);
            // No colour byte of a premultiplied pixel can exceed its alpha. With white at alpha
            // 0x80, a fully covered pixel has 255 × 128 / 255 = 128, the largest alpha expected
            // below.
            EXPECT_LE(p[0], p[3]);
            EXPECT_LE(p[1], p[3]);
            EXPECT_LE(p[2], p[3]);
            maxAlpha = std::max<int>(maxAlpha, p[3]);
        }
    EXPECT_EQ(maxAlpha, 128);
}

TEST_F(PangoText, WordFormatCacheHoldsArgbWords)
{
    // Set before the object's first draw. CDisplay still asks for an RGBA8888 surface, so the
    // ARGB8888 found in the cache follows the provider. The three channels of the text colour
    // differ, so any exchange of them would show.
    m_provider.m_displayFormat = KE_PIXELFORMAT_ARGB8888;
    CDisplay display(800, 480);
    CKolvarPangoText pango;
    CKolvarRect rect = Rect(0, 0, 800, 480);
    pango.DrawTextPango(&display.surface, &display.surface, rect, "Arial", 20, Utf8("Жук"), 0xFF3366FFu, 0);
    ASSERT_EQ(pango.GetCacheSurface()->GetPixelFormat(), KE_PIXELFORMAT_ARGB8888);
    const CKolvarRect area = pango.GetEntry(0)->area;
    int full = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            uint32_t word;
            // Copied with memcpy, as reading the byte buffer through a uint32_t pointer would
            // break the aliasing rules.
            std::memcpy(&word, pango.GetCacheSurface()->GetPixels() + y * pango.GetCacheSurface()->GetPitch() + x * 4, 4);
            // Only fully covered pixels carry the call colour unscaled; those at the glyph edges
            // are reduced by their coverage and are passed over.
            if (word >> 24 == 255) {
                EXPECT_EQ(word, 0xFF3366FFu);
                ++full;
            }
        }
    EXPECT_GT(full, 10);
}

TEST_F(PangoText, SizeTwoDrawsNothing)
{
    // The entry takes its size from the rect, 310 - 10 by 40 - 10, because there is no layout
    // extent to use. Measuring at this size likewise hands the rect back unchanged.
    Draw(Utf8(kHello), 0xFFFFFFFF, 2, 0, Rect(10, 10, 310, 40));
    EXPECT_EQ(m_pango.GetRenderCount(), 0);
    ASSERT_EQ(m_pango.GetEntryCount(), 1);
    const CKolvarRect area = m_pango.GetEntry(0)->area;
    EXPECT_EQ(area.Width(), 300);
    EXPECT_EQ(area.Height(), 30);
    EXPECT_EQ(CoveredPixels(Rect(0, 0, 512, 512)), 0);
    const CKolvarRect measured = Measure(Utf8("Жук"), 2, Rect(0, 0, 120, 30));
    EXPECT_EQ(measured.right, 120);
    EXPECT_EQ(measured.bottom, 30);
}

// Alpha is not part of what identifies an entry, so a cached image rendered at alpha 0 would be
// reused by the visible draw that follows, and the text would stay unseen. Such a draw must
// therefore leave no entry.
TEST_F(PangoText, InvisibleDrawCachesNothing)
{
    Draw(Utf8("Жук"), 0x00FFFFFF);
    EXPECT_EQ(m_pango.GetEntryCount(), 0);
    Draw(Utf8("Жук"), 0xFFFFFFFF);
    ASSERT_EQ(m_pango.GetEntryCount(), 1);
    EXPECT_GT(CoveredPixels(m_pango.GetEntry(0)->area), 0);
}

TEST_F(PangoText, WrapLimitsTheReportedWidthOnly)
{
    const CKolvarString text = Utf8("Жжжжжжжжжжжжжжжжжжжжжжжжжжжжжж");   // one word, no break
    // Lines break between words at the rect's width even without the wrap flag, but a word with no
    // break runs past it. With the flag only the reported width is cut to 100; the equal height
    // shows that the word was not split over more lines.
    const CKolvarRect natural = Measure(text, 20, Rect(0, 0, 100, 480));
    EXPECT_GT(natural.Width(), 100);
    const CKolvarRect wrapped = Measure(text, 20, Rect(0, 0, 100, 480), KE_TEXT_WRAP);
    EXPECT_EQ(wrapped.Width(), 100);
    EXPECT_EQ(wrapped.Height(), natural.Height());
    const CKolvarRect words = Measure(Utf8("Жук Жук Жук Жук Жук Жук"), 20, Rect(0, 0, 100, 480));
    EXPECT_LE(words.Width(), 100);
    EXPECT_GT(words.Height(), natural.Height());
}

TEST_F(PangoText, ClearTextCacheEmptiesEntriesAndPixels)
{
    Draw(Utf8(kHello), 0xFFFFFFFF);
    ASSERT_GT(CoveredPixels(Rect(0, 0, 512, 512)), 0);
    // Clearing keeps the surface, which is read again just below, and sets its pixels to zero.
    // Unload then drops both the surface and the layout.
    m_pango.ClearTextCache();
    EXPECT_EQ(m_pango.GetEntryCount(), 0);
    EXPECT_EQ(CoveredPixels(Rect(0, 0, 512, 512)), 0);
    m_pango.Unload();
    EXPECT_EQ(m_pango.GetCacheSurface(), nullptr);
    EXPECT_EQ(m_pango.GetLayout(), nullptr);
}

// Remote players' chat lines can be far larger than any cache surface: cut off, never written past.
TEST_F(PangoText, HugeTextsAreClippedToTheCache)
{
    // Every seventh character is a space, which offers places to break, but the rect is 100000
    // wide so that the text far exceeds the cache's width.
    std::string line;
    for (int i = 0; i < 3000; ++i)
        line += (i % 7 == 6) ? " " : "ж";
    Draw(Utf8(line.c_str()), 0xFFFFFFFF, 20, 0, Rect(0, 0, 100000, 480));
    ASSERT_EQ(m_pango.GetEntryCount(), 1);
    const CKolvarSurface* cache = m_pango.GetCacheSurface();
    EXPECT_EQ(cache->GetWidth(), 1024);
    const CKolvarRect area = m_pango.GetEntry(0)->area;
    // The entry's area itself is cut to the surface, not just the pixels written.
    EXPECT_EQ(area.right, 1024);
    EXPECT_LE(area.bottom, cache->GetHeight());
    EXPECT_GT(CoveredPixels(Rect(1000, area.top, 1024, area.bottom)), 0);   // drawn up to the edge

    // A text taller than the cache's limit has a surface of its own holding a window of its rows;
    // scrolled to its end, its last line shows.
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += "Строка номер много\n";
    const CKolvarRect extent = Measure(Utf8(lines.c_str()), 20, Rect(0, 0, 780, 480));
    ASSERT_GT(extent.Height(), 4 * 1024);
    // The top is negative, which puts the end of the text at the display's bottom edge.
    Draw(Utf8(lines.c_str()), 0xFFFFFFFF, 20, 0, Rect(0, 480 - extent.Height(), 780, 480));
    const CKolvarTextCacheEntry* tall = m_pango.GetEntry(m_pango.GetEntryCount() - 1);
    ASSERT_NE(tall->surface, nullptr);
    // The surface holds 1024 rows while the area keeps the full height. windowTop is the text row
    // shown in the surface's first row, so at the end of the text it is the height less 1024.
    EXPECT_EQ(tall->surface->GetHeight(), 1024);
    EXPECT_EQ(tall->area.Height(), extent.Height());
    EXPECT_EQ(tall->windowTop, extent.Height() - 1024);
    int inked = 0;
    // Looks at the last 80 rows of the display, more than one line of text, because the final
    // newline leaves an empty line at the very bottom. One colour byte is enough for white text.
    for (int y = 400; y < 480; ++y)
        for (int x = 0; x < 400; ++x)
            inked += m_display.surface.GetPixels()[y * m_display.surface.GetPitch() + x * 4] != 0;
    EXPECT_GT(inked, 0);

    // The same at the large display's limit.
    CDisplay big(1920, 1080);
    CKolvarPangoText pango;
    CKolvarRect rect = Rect(0, 0, 100000, 1080);
    pango.DrawTextPango(&big.surface, &big.surface, rect, "Arial", 40, Utf8(line.c_str()), 0xFFFFFFFF, 0);
    EXPECT_EQ(pango.GetCacheSurface()->GetWidth(), 2048);
    EXPECT_EQ(pango.GetEntry(0)->area.right, 2048);
}

TEST_F(PangoText, LoneSurrogatesReachPangoValid)
{
    const CKolvarString text = Units(std::u16string{u'Ж', char16_t(0xD800), u'x', char16_t(0xDFFF)});
    const CKolvarRect r = Measure(text);
    EXPECT_GT(r.Width(), 0);
    Draw(text, 0xFFFFFFFF);
    ASSERT_EQ(m_pango.GetEntryCount(), 1);
    // The string belongs to the layout and must not be freed. It shows what Pango was really
    // given: each lone surrogate as U+FFFD, with the characters around them kept.
    const char* out = pango_layout_get_text(m_pango.GetLayout());
    EXPECT_STREQ(out, "Ж\xEF\xBF\xBDx\xEF\xBF\xBD");
}

namespace {

// Newlines stand between the lines and not after the last, so no empty line adds to the height. A
// count of 0 gives an empty text.
std::string Lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += i ? "\nСъешь же ещё этих мягких булок" : "Съешь же ещё этих мягких булок";
    return text;
}

} // namespace

// A tall text beside a title, drawn every frame: each is rendered once, whether the tall one shares
// the cache (grown with room to spare) or, too tall for that, has a surface of its own.
TEST_F(PangoText, TallTextBesideATitleRendersOnce)
{
    // Growing the shared cache drops the title once.
    struct Case {
        // With 20 lines the title is rendered, the tall text makes the shared cache grow and drops
        // it, and the next frame renders the title again: 3. With 30 lines the tall text has its
        // own surface and the title stays: 2. Further frames must add nothing.
        int lines;
        bool own;
        int renders;
    } cases[] = {{20, false, 3}, {30, true, 2}};
    for (const Case& c : cases) {
        CKolvarPangoText pango;
        const CKolvarString title = Utf8("Заголовок");
        const CKolvarString tall = Utf8(Lines(c.lines).c_str());
        for (int frame = 0; frame < 60; ++frame) {
            // Both rects are made anew for each frame, since the call may change the ones it is
            // given.
            CKolvarRect top = Rect(0, 0, 800, 40);
            CKolvarRect body = Rect(0, 40, 780, 480);
            pango.DrawTextPango(&m_display.surface, &m_display.surface, top, "Arial", 20, title,
                                0xFFFFFFFF, KE_BLT_CENTER_X);
            pango.DrawTextPango(&m_display.surface, &m_display.surface, body, "Arial", 20, tall,
                                0xFFFFFFFF, 0);
        }
        EXPECT_EQ(pango.GetRenderCount(), c.renders) << c.lines;
        ASSERT_EQ(pango.GetEntryCount(), 2) << c.lines;
        // The order of the entries depends on the case: growing drops the title, which then comes
        // back behind the tall text. The tall entry is therefore recognised by its text length,
        // not by a fixed index.
        const int tallIndex = pango.GetEntry(0)->text.GetLength() == title.GetLength() ? 1 : 0;
        const CKolvarTextCacheEntry* entry = pango.GetEntry(tallIndex);
        EXPECT_GT(entry->area.Height(), 512) << c.lines;
        EXPECT_EQ(entry->surface != nullptr, c.own) << c.lines;
        if (!c.own)
            EXPECT_EQ(pango.GetCacheSurface()->GetHeight(), 1024);
        else
            EXPECT_EQ(entry->surface->GetHeight(), entry->area.Height());
        pango.Unload();
    }
}

// A text with a surface of its own takes no room in the shared cache: flushing or growing that
// cache for the texts around it does not drop it and render it again.
TEST_F(PangoText, SharedCacheFlushKeepsTextsWithTheirOwnSurface)
{
    const CKolvarString tall = Utf8(Lines(30).c_str());
    CKolvarRect body = Rect(0, 40, 780, 480);
    m_pango.DrawTextPango(&m_display.surface, &m_display.surface, body, "Arial", 20, tall, 0xFFFFFFFF,
                          0);
    ASSERT_EQ(m_pango.GetEntryCount(), 1);
    ASSERT_NE(m_pango.GetEntry(0)->surface, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        // More distinct lines than the shared cache holds, and one that makes it grow.
        for (int i = 0; i < 60; ++i) {
            // The number is different for each line in each frame, 0 to 59, then 100 to 159, then
            // 200 to 259, so no line is found in the cache from before.
            const std::string line = "Строка " + std::to_string(frame * 100 + i) + " — съешь же ещё этих булок";
            Draw(Utf8(line.c_str()), 0xFFFFFFFF);
        }
        Draw(Utf8(Lines(frame + 1).c_str()), 0xFFFFFFFF, 20 + 10 * frame);
        // Read after the other texts are drawn, so that the tall text's draw alone could raise it.
        const int renders = m_pango.GetRenderCount();
        body = Rect(0, 40, 780, 480);
        m_pango.DrawTextPango(&m_display.surface, &m_display.surface, body, "Arial", 20, tall,
                              0xFFFFFFFF, 0);
        EXPECT_EQ(m_pango.GetRenderCount(), renders) << frame;
    }
}

// An area as high as the cache fits it exactly, beside what is already there.
TEST_F(PangoText, AreaAsHighAsTheCacheFitsBesideTheOthers)
{
    Draw(Utf8("Ж1"), 0xFFFFFFFF, 2, 0, Rect(0, 0, 100, 20));
    // As high as the cache, this area must have top 0. The first ends at 100, so the next free
    // column on the grid of 2 is 102, and it ends at 302. The third starts at 304 and 304 + 208 is
    // exactly 512: an area may end on the cache's edge, with no gap left there.
    Draw(Utf8("Ж2"), 0xFFFFFFFF, 2, 0, Rect(0, 0, 200, 512));
    ASSERT_EQ(m_pango.GetEntryCount(), 2);
    const CKolvarRect area = m_pango.GetEntry(1)->area;
    EXPECT_EQ(area.left, 102);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.bottom, 512);
    Draw(Utf8("Ж3"), 0xFFFFFFFF, 2, 0, Rect(0, 0, 208, 100));   // up to the last column
    ASSERT_EQ(m_pango.GetEntryCount(), 3);
    EXPECT_EQ(m_pango.GetEntry(2)->area.left, 304);
    EXPECT_EQ(m_pango.GetEntry(2)->area.right, 512);
}

// A text taller than the cache's limit, scrolled through, shows on screen what the same text shows
// where it fits a surface whole (the large display's limit).
TEST_F(PangoText, TallTextIsDrawnWholeWhenScrolledIntoView)
{
    const CKolvarString text = Utf8(Lines(60).c_str());
    CDisplay big(1920, 1080);
    CKolvarPangoText whole;
    // Both targets have the same size, so their pixels can be compared. The second surface of each
    // call, the graphics context, sets the size limit: 800 by 480 forces a window, while the large
    // one lets the same text fit whole.
    CDisplay windowedTarget(800, 480), wholeTarget(800, 480);
    const CKolvarRect extent = Measure(text, 20, Rect(0, 0, 780, 480));
    const int h = extent.Height();
    // The comparison needs a height between the two limits, which depends on the font.
    ASSERT_GT(h, 1024);
    ASSERT_LT(h, 2048);
    // Offset 300 shows text rows 300 to 779, inside a window of 1024 rows from the top, so it
    // needs no new render. h - 480 puts the end at the display's bottom, h - 100 leaves only the
    // last 100 rows at its top, and 700 scrolls back up.
    const int offsets[] = {0, 300, h - 480, h - 100, 700};
    for (const int offset : offsets) {
        CKolvarRect a = Rect(0, -offset, 780, 480);
        CKolvarRect b = a;
        // Text is blended over what is there, so both targets are cleared; the previous offset
        // would otherwise show through.
        ASSERT_EQ(windowedTarget.surface.FillRect(0, nullptr), KE_OK);
        ASSERT_EQ(wholeTarget.surface.FillRect(0, nullptr), KE_OK);
        m_pango.DrawTextPango(&windowedTarget.surface, &m_display.surface, a, "Arial", 20, text,
                              0xFFFFFFFF, 0);
        whole.DrawTextPango(&wholeTarget.surface, &big.surface, b, "Arial", 20, text, 0xFFFFFFFF, 0);
        ASSERT_EQ(m_pango.GetEntryCount(), 1);
        ASSERT_EQ(whole.GetEntryCount(), 1);
        EXPECT_EQ(m_pango.GetEntry(0)->surface->GetHeight(), 1024);
        EXPECT_EQ(whole.GetEntry(0)->surface->GetHeight(), h);
        const CKolvarSurface& s1 = windowedTarget.surface;
        const CKolvarSurface& s2 = wholeTarget.surface;
        int differ = 0, inked = 0;
        for (int y = 0; y < 480; ++y) {
            // Counts differing rows, not bytes. Rows are found through each surface's own pitch,
            // and 800 pixels of 4 bytes are compared.
            differ += std::memcmp(s1.GetPixels() + y * s1.GetPitch(), s2.GetPixels() + y * s2.GetPitch(),
                                  800 * 4) != 0;
            const uint8_t* row = s1.GetPixels() + y * s1.GetPitch();
            // Makes sure that the rows compared are not all empty, which would also count as
            // equal.
            inked += std::any_of(row, row + 800 * 4, [](uint8_t v) { return v != 0; });
        }
        EXPECT_EQ(differ, 0) << offset;
        EXPECT_GT(inked, 0) << offset;
    }
    // The window moves only when what is shown leaves it.
    EXPECT_LE(m_pango.GetRenderCount(), 4);
    EXPECT_EQ(whole.GetRenderCount(), 1);
    whole.Unload();
}

// The cache knows texts by their text: a later draw of a tall text that names another font or weight
// shows the one first rendered, and so does its window when that draw scrolls it.
TEST_F(PangoText, TallTextWindowKeepsTheFontItWasRenderedIn)
{
    const CKolvarString text = Utf8(Lines(60).c_str());
    CDisplay big(1920, 1080);
    CKolvarPangoText whole;
    CDisplay windowedTarget(800, 480), wholeTarget(800, 480);
    const int h = Measure(text, 20, Rect(0, 0, 780, 480)).Height();
    ASSERT_GT(h, 1024);
    CKolvarRect first = Rect(0, 0, 780, 480);
    // This draw fixes the font and weight of the entry: regular Arial.
    m_pango.DrawTextPango(&windowedTarget.surface, &m_display.surface, first, "Arial", 20, text,
                          0xFFFFFFFF, 0);
    ASSERT_EQ(m_pango.GetEntryCount(), 1);
    ASSERT_EQ(m_pango.GetEntry(0)->surface->GetHeight(), 1024);

    // Scrolled to its end by a draw in a bold monospace font: the window moves.
    const int renders = m_pango.GetRenderCount();
    // Shows the last 480 rows of the text.
    CKolvarRect a = Rect(0, 480 - h, 780, 480), b = a;
    ASSERT_EQ(windowedTarget.surface.FillRect(0, nullptr), KE_OK);
    ASSERT_EQ(wholeTarget.surface.FillRect(0, nullptr), KE_OK);
    m_pango.SetBold(1);
    m_pango.DrawTextPango(&windowedTarget.surface, &m_display.surface, a, "Monospace", 20, text,
                          0xFFFFFFFF, 0);
    m_pango.SetBold(0);
    // One more render, for the moved window. Without it the cached rows could not reach the end of
    // the text.
    EXPECT_EQ(m_pango.GetRenderCount(), renders + 1);
    // The reference is rendered from the start in regular Arial at the same scroll position. Equal
    // pixels mean that the moved window did not take up the bold monospace font of the draw that
    // moved it.
    whole.DrawTextPango(&wholeTarget.surface, &big.surface, b, "Arial", 20, text, 0xFFFFFFFF, 0);
    const CKolvarSurface& s1 = windowedTarget.surface;
    const CKolvarSurface& s2 = wholeTarget.surface;
    int differ = 0;
    for (int y = 0; y < 480; ++y)
        differ += std::memcmp(s1.GetPixels() + y * s1.GetPitch(), s2.GetPixels() + y * s2.GetPitch(),
                              800 * 4) != 0;
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(m_pango.GetBold(), 0);
    whole.Unload();
}

// The checks for a process in which GDK never opened a display; 0 when all hold.
int NothingWithoutADisplay()
{
    int wrong = 0;
    CKolvarPangoText pango;
    CKolvarRect rect = Rect(0, 0, 300, 40);
    pango.DrawTextPango(nullptr, nullptr, rect, "Arial", 20, Utf8(kHello), 0xFFFFFFFF, KE_TEXT_MEASURE);
    // With no display the measured rect must come back as it was given.
    wrong += rect.right != 300 || rect.bottom != 40;
    pango.DrawTextPango(nullptr, nullptr, rect, "Arial", 20, Utf8(kHello), 0xFFFFFFFF, 0);
    wrong += pango.GetCacheSurface() != nullptr;
    wrong += pango.CreatePangoLayout("Arial", 20) != KE_NOT_READY;
    return wrong;
}

// A plain TEST, because the fixture's SetUp initialises GTK and would open the display whose
// absence is the point here.
TEST(PangoTextNoDisplay, DrawsAndMeasuresNothingBeforeGdkOpensADisplay)
{
    // Other tests of this binary open GDK's display, and a forked child would inherit it: the
    // "threadsafe" style runs the checks in a fresh run of this binary holding only this test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement is evaluated in the child only; the parent sees the exit code, and 0 means
    // that every check held.
    EXPECT_EXIT(std::exit(NothingWithoutADisplay()), ::testing::ExitedWithCode(0), "");
}

namespace {

// The logical size pango-view gives the same text and font: the size of its margin-free image.
bool PangoViewSize(const char* font, const char* text, int widthPixels, int* w, int* h)
{
    // A writable array, as mkstemp replaces the six X characters in place.
    char textPath[] = "/tmp/kolvar-pango-XXXXXX";
    const int fd = mkstemp(textPath);
    if (fd < 0)
        return false;
    // The text travels in a file, so its newlines and quotes do not pass through the shell. The
    // font goes into the command between single quotes and must not contain one itself.
    const size_t length = std::strlen(text);
    const bool written = write(fd, text, length) == static_cast<ssize_t>(length);
    close(fd);
    const std::string image = std::string(textPath) + ".png";
    // The scale is fixed at 96 dpi so that the image's pixels can be compared with the measured
    // extent.
    std::string command = std::string("pango-view -q --margin=0 --dpi=96 --font='") + font + "' -o " +
                          image + " ";
    if (widthPixels > 0)   // pango-view wants points: 0.75 of a pixel at 96 dpi
        command += "--wrap=word --width=" + std::to_string(widthPixels * 3 / 4) + " ";
    command += textPath;
    const bool ran = written && std::system(command.c_str()) == 0;
    // The input file is needed only while the command runs, and is removed whether or not it
    // worked.
    unlink(textPath);
    bool ok = false;
    if (FILE* f = ran ? std::fopen(image.c_str(), "rb") : nullptr) {
        // The first 24 bytes of a PNG are an 8-byte signature, the header chunk's length and type,
        // and then width and height as big-endian 32-bit numbers at offsets 16 and 20. The name
        // "PNG" starts at the second byte.
        unsigned char header[24];
        if (std::fread(header, 1, 24, f) == 24 && std::memcmp(header + 1, "PNG", 3) == 0) {
            *w = header[16] << 24 | header[17] << 16 | header[18] << 8 | header[19];
            *h = header[20] << 24 | header[21] << 16 | header[22] << 8 | header[23];
            ok = true;
        }
        std::fclose(f);
    }
    // Also reached when the command failed; if there is no image, unlink merely returns an error.
    // On failure w and h are left as the caller set them.
    unlink(image.c_str());
    return ok;
}

} // namespace

TEST_F(PangoText, ExtentsAgreeWithPangoView)
{
    struct Case {
        const char* text;
        int size, bold, wrapWidth;
    } cases[] = {
        {"Привет, мир", 20, 0, 0},
        {"Съешь же ещё этих мягких французских булок", 20, 1, 0},
        {"日本語のテキスト", 20, 0, 0},
        {"Ελληνικά κείμενο", 16, 0, 0},
        {"Жук\nВторая строка", 20, 0, 0},
        {"Съешь же ещё этих мягких французских булок, да выпей чаю", 20, 0, 300},
        {"Zażółć gęślą jaźń", 30, 1, 0},
    };
    for (const Case& c : cases) {
        char font[64];
        // The same function, size and weight as the measuring call uses, so that both programs ask
        // for the same font.
        CKolvarPangoText::FormatFontDescription(font, sizeof(font), "Arial", c.size, c.bold);
        int w = 0, h = 0;
        ASSERT_TRUE(PangoViewSize(font, c.text, c.wrapWidth, &w, &h)) << "pango-view failed: " << c.text;
        m_pango.SetBold(c.bold);
        // A wrapWidth of 0 means no wrapping: the rect is then 2000 wide, and pango-view gets no
        // width. Extents may differ by one pixel.
        const CKolvarRect r = Measure(Utf8(c.text), c.size, Rect(0, 0, c.wrapWidth ? c.wrapWidth : 2000, 480));
        EXPECT_NEAR(r.Height(), h, 1) << c.text;
        if (c.wrapWidth)   // pango-view's image is as wide as the wrap width
            EXPECT_LE(r.Width(), c.wrapWidth) << c.text;
        else
            EXPECT_NEAR(r.Width(), w, 1) << c.text;
    }
}

// The cached image is drawn with an alpha image draw, placed by the alignment flags: over a black
// target the drawn colours are the cache's own.
TEST_F(PangoText, DrawPlacesTheCachedImageByAlignment)
{
    // The box is 600 by 350, so its centre is 300 to the right of its left edge and 175 below its
    // top. The first draw uses a rect of that same size. When both horizontal flags are set,
    // centring wins over right alignment.
    const CKolvarString text = Utf8("Жук и ёж");
    const CKolvarRect box = Rect(100, 50, 700, 400);
    Draw(text, 0xFF20C0FF, 20, 0, Rect(0, 0, 600, 350));   // the entry, drawn off to one side
    ASSERT_EQ(m_pango.GetEntryCount(), 1);
    const CKolvarRect area = m_pango.GetEntry(0)->area;
    const int w = area.Width(), h = area.Height();
    struct Case {
        uint32_t flags;
        int x, y;
    } cases[] = {
        {0, 100, 50},
        {KE_BLT_CENTER_X, 100 + 300 - w / 2, 50},
        {KE_TEXT_RIGHT, 700 - w, 50},
        {KE_BLT_CENTER_X | KE_TEXT_RIGHT, 100 + 300 - w / 2, 50},
        {KE_BLT_CENTER_Y, 100, 50 + 175 - h / 2},
        {KE_TEXT_RIGHT | KE_BLT_CENTER_Y, 700 - w, 50 + 175 - h / 2},
    };
    CKolvarSurface& target = m_display.surface;
    for (const Case& c : cases) {
        // Clears what the first draw and the previous case left, so that anything outside the
        // expected place counts as misplaced.
        ASSERT_EQ(target.FillRect(0, nullptr), KE_OK);
        Draw(text, 0x8020C0FF, 20, c.flags, box);   // only the alpha differs: the cached image
        EXPECT_EQ(m_pango.GetRenderCount(), 1);
        int outside = 0, wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 800; ++x) {
                const uint8_t* d = target.GetPixels() + y * target.GetPitch() + x * 4;
                const bool inside = x >= c.x && x < c.x + w && y >= c.y && y < c.y + h;
                if (!inside) {
                    outside += (d[0] | d[1] | d[2]) != 0;
                    continue;
                }
                // Maps the target pixel back to the cache: its offset inside the drawn image is
                // added to the entry's corner.
                const std::vector<uint8_t> s = CachePixel(area.left + x - c.x, area.top + y - c.y);
                // Over black, blending a premultiplied pixel adds nothing to its colour, so the
                // three colour bytes must match exactly. Alpha is left out of the comparison.
                wrong += std::memcmp(d, s.data(), 3) != 0;
            }
        EXPECT_EQ(outside, 0) << c.flags;
        EXPECT_EQ(wrong, 0) << c.flags;
    }
}
