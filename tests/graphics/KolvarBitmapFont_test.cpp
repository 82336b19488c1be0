// Bitmap fonts without a screen: descriptions, the code lookup, widths, measuring, wrapping, colour
// tags, the default font and the software draw into surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <type_traits>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

#include "FakePaletteProvider.h"
#include "FontTestSupport.h"
#include "KolvarApplication.h"
#include "KolvarBitmapFont.h"
#include "KolvarDefaultFontData.h"
#include "KolvarMediaPack.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"
#include "KolvarXML.h"

namespace {

// Checks a bitmap font from its description to its pixels. Rows of glyph numbers become XML text,
// which is either parsed straight into a font, enough for lookup, measuring and wrapping since no
// page image is needed, or written to a scratch folder and loaded as a file or pack entry with its
// page. Drawing goes into memory surfaces, and the glyph batch a draw fills tells where each glyph
// went and in which colour. Many tests walk a table of cases, and fonts and surfaces are unloaded
// and released by hand, also after a load that fails.
struct CCharRow {
    int id, x, y, width, height, xoffset, yoffset, xadvance, page;
};

std::string CharElement(const CCharRow& c)
{
    char line[256];
    std::snprintf(line, sizeof line,
                  "    <char id=\"%d\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" xoffset=\"%d\" "
                  "yoffset=\"%d\" xadvance=\"%d\" page=\"%d\"/>\n",
                  c.id, c.x, c.y, c.width, c.height, c.xoffset, c.yoffset, c.xadvance, c.page);
    return line;
}

// The count attribute is given apart from the rows, so a test can announce more or fewer glyphs
// than it writes. One page is written, with id 0, so a row naming another page refers to nothing.
// Bold is set to 1 throughout.
std::string Description(int lineHeight, int count, const std::vector<CCharRow>& chars,
                        const std::string& page = "page.png")
{
    std::string xml = "<?xml version=\"1.0\"?>\n<font>\n  <info face=\"t\" bold=\"1\"/>\n";
    xml += "  <common lineHeight=\"" + std::to_string(lineHeight) + "\" base=\"8\"/>\n";
    xml += "  <pages>\n    <page id=\"0\" file=\"" + page + "\"/>\n  </pages>\n";
    xml += "  <chars count=\"" + std::to_string(count) + "\">\n";
    for (const CCharRow& c : chars)
        xml += CharElement(c);
    xml += "  </chars>\n</font>\n";
    return xml;
}

// Takes the text by value because ParseBuffer works on a mutable buffer. A failure of the XML
// parser comes back negated, apart from the statuses of ParseDescription. The tree and its text
// die on return, so what the font keeps, page names included, must not point into them.
int Parse(CKolvarBitmapFont& font, std::string xml)
{
    CKolvarXMLDataNode root;
    const int status = root.ParseBuffer(&xml[0], static_cast<unsigned>(xml.size()));
    if (status != KE_OK)
        return -status;
    return font.ParseDescription(&root);
}

CKolvarString Text(const char* utf8)
{
    CKolvarString s;
    s.AssignUtf8(utf8);
    return s;
}

// A font of fixed advances: 'A' 5, 'B' 6, 'C' 7, ' ' 3, '$' 4, '-' 2 (xoffset 1), 'i' 2.
const std::vector<CCharRow> kRows = {
    {'A', 0, 0, 5, 7, 0, 2, 5, 0}, {'B', 6, 0, 5, 7, 0, 2, 6, 0}, {'C', 12, 0, 6, 7, 0, 2, 7, 0},
    {' ', 20, 0, 1, 1, 0, 8, 3, 0}, {'$', 22, 0, 4, 9, 0, 1, 4, 0}, {'-', 28, 0, 2, 1, 1, 5, 2, 0},
    {'i', 32, 0, 1, 7, 0, 2, 2, 0}};

class BitmapFont : public ::testing::Test {
protected:
    // The 7 must follow the number of rows in kRows, since rows beyond the count are not read.
    void SetUp() override { ASSERT_EQ(Parse(m_font, Description(10, 7, kRows)), KE_OK); }
    void TearDown() override { m_font.Unload(); }
    CKolvarBitmapFont m_font;
};

} // namespace

// A count that is missing, zero or negative gives KE_BAD_FORMAT. The other broken descriptions
// give KE_NOT_FOUND, also when the line height is there but zero, negative or above
// KE_FONT_MAX_METRIC, and when the text is empty.
TEST(BitmapFontDescription, StatusTable)
{
    const std::vector<CCharRow> one = {{'A', 0, 0, 5, 7, 0, 2, 6, 0}};
    struct Case {
        const char* what;
        std::string xml;
        int status;
    } cases[] = {
        {"valid", Description(10, 1, one), KE_OK},
        {"lineHeight 0", Description(0, 1, one), KE_NOT_FOUND},
        {"count 0", Description(10, 0, one), KE_BAD_FORMAT},
        {"lineHeight negative", Description(-3, 1, one), KE_NOT_FOUND},
        {"lineHeight absurd", Description(KE_FONT_MAX_METRIC + 1, 1, one), KE_NOT_FOUND},
        {"count negative", Description(10, -4, one), KE_BAD_FORMAT},
        {"no lineHeight", "<font><common/><pages><page file=\"a\"/></pages><chars count=\"1\"/></font>",
         KE_NOT_FOUND},
        {"no count", "<font><common lineHeight=\"9\"/><pages><page file=\"a\"/></pages><chars/></font>",
         KE_BAD_FORMAT},
        {"no common", "<font><pages><page file=\"a\"/></pages><chars count=\"1\"/></font>", KE_NOT_FOUND},
        {"no pages", "<font><common lineHeight=\"9\"/><chars count=\"1\"/></font>", KE_NOT_FOUND},
        {"pages empty", "<font><common lineHeight=\"9\"/><pages/><chars count=\"1\"/></font>",
         KE_NOT_FOUND},
        {"no chars", "<font><common lineHeight=\"9\"/><pages><page file=\"a\"/></pages></font>",
         KE_NOT_FOUND},
        {"not a font", "<other/>", KE_NOT_FOUND},
        {"empty", "", KE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        CKolvarBitmapFont font;
        EXPECT_EQ(Parse(font, c.xml), c.status) << c.what;
        font.Unload();
    }
}

// The kerning element is passed over and takes no place in the count of 2. A char without a
// rectangle gets -1 for x, y, width and height, while its advance and page default to 0.
TEST(BitmapFontDescription, DefaultsAndOtherChildren)
{
    CKolvarBitmapFont font;
    ASSERT_EQ(Parse(font, "<font><common lineHeight=\"12\"/><pages><page file=\"p0\"/><page file=\"p1\"/>"
                          "</pages><chars count=\"2\"><kerning first=\"1\"/><char id=\"66\"/>"
                          "<char id=\"67\" page=\"1\" xadvance=\"4\"/></chars></font>"),
              KE_OK);
    EXPECT_EQ(font.GetLineHeight(), 12u);
    EXPECT_EQ(font.GetBold(), 0);
    ASSERT_EQ(font.GetGlyphCount(), 2);
    const CKolvarGlyph& g = font.GetGlyphs()[0];
    EXPECT_EQ(g.id, 66);
    EXPECT_EQ(g.x, -1);
    EXPECT_EQ(g.y, -1);
    EXPECT_EQ(g.width, -1);
    EXPECT_EQ(g.height, -1);
    EXPECT_EQ(g.xadvance, 0);
    EXPECT_EQ(g.page, 0);
    EXPECT_EQ(font.GetGlyphs()[1].page, 1);
    EXPECT_EQ(font.GetGlyphs()[1].index, 1);
    ASSERT_EQ(font.GetPages().count, 2);
    EXPECT_EQ(font.GetPage(1)->fileName.Compare(CKolvarString("p1")), 0);
    font.Unload();
    EXPECT_EQ(font.GetGlyphCount(), 0);
    EXPECT_EQ(font.GetPages().count, 0);
}

TEST(BitmapFontDescription, HostileTablesStayBounded)
{
    // More char elements than count: only count are read.
    std::vector<CCharRow> many;
    // Codes 40 to 79; a count of 5 admits 40 to 44, so 44 is found and 45 is not.
    for (int i = 0; i < 40; ++i)
        many.push_back({40 + i, 0, 0, 1, 1, 0, 0, 3, 0});
    CKolvarBitmapFont font;
    ASSERT_EQ(Parse(font, Description(10, 5, many)), KE_OK);
    EXPECT_EQ(font.GetGlyphCount(), 5);
    EXPECT_NE(font.FindGlyph(44), nullptr);
    EXPECT_EQ(font.FindGlyph(45), nullptr);
    font.Unload();

    // A huge count with few elements does not size the table.
    ASSERT_EQ(Parse(font, Description(10, 2000000000, many)), KE_OK);
    EXPECT_EQ(font.GetGlyphCount(), 40);
    font.Unload();

    // Offsets and advances are cut to the metric limit: sums over long texts stay in range.
    ASSERT_EQ(Parse(font, Description(KE_FONT_MAX_METRIC, 2, {{'A', 0, 0, 1, 1, -2147483647, 2147483647, 2147483647, 0},
                                                              {'B', 0, 0, 1, 1, 0, 0, -2147483647, 0}})),
              KE_OK);
    EXPECT_EQ(font.FindGlyph('A')->xadvance, KE_FONT_MAX_METRIC);
    EXPECT_EQ(font.FindGlyph('A')->xoffset, -KE_FONT_MAX_METRIC);
    EXPECT_EQ(font.FindGlyph('B')->xadvance, -KE_FONT_MAX_METRIC);
    CKolvarString longText;
    char16_t* units = longText.Allocate(200001);
    for (int i = 0; i < 200000; ++i)
        units[i] = i % 3 ? 'A' : '\n';
    font.SetScale(1000.0f);
    (void)font.GetTextWidth(longText, KE_TEXT_WRAP);
    CKolvarRect r;
    // The corner lies 647 below the largest int, so even one line height at scale 1000, added
    // without a check, would overflow. The results are not compared; the calls have to get through
    // the text.
    r.Set(2147483000, 2147483000, 2147483647, 2147483647);
    font.MeasureText(r, longText);
    CKolvarString wrapped;
    font.WrapText(longText, wrapped, r, KE_TEXT_WRAP);
    font.Unload();

    // A glyph on a page that does not exist is no glyph; the next one of its id is.
    ASSERT_EQ(Parse(font, Description(10, 3, {{'A', 0, 0, 1, 1, 0, 0, 9, 7}, {'A', 0, 0, 1, 1, 0, 0, 4, 0},
                                              {'B', 0, 0, 1, 1, 0, 0, 4, -1}})),
              KE_OK);
    // Description writes page 0 only, so the first 'A' on page 7 and the 'B' on page -1 are
    // dropped, and the 'A' of advance 4 answers for its code.
    ASSERT_NE(font.FindGlyph('A'), nullptr);
    EXPECT_EQ(font.FindGlyph('A')->xadvance, 4);
    EXPECT_EQ(font.FindGlyph('B'), nullptr);
    font.Unload();
}

// Uses its own table, not the fixture's font. It has two rows for 'A', where the first wins, and
// the ids 300 and -5, which lie outside the codes 0 to 255 and must still be found.
TEST_F(BitmapFont, CodeLookupAndSearch)
{
    CKolvarBitmapFont font;
    ASSERT_EQ(Parse(font, Description(10, 4, {{'A', 0, 0, 1, 1, 0, 0, 1, 0}, {'A', 0, 0, 1, 1, 0, 0, 2, 0},
                                              {300, 0, 0, 1, 1, 0, 0, 3, 0}, {-5, 0, 0, 1, 1, 0, 0, 4, 0}})),
              KE_OK);
    EXPECT_EQ(font.FindGlyph('A')->xadvance, 1);  // first in table order
    EXPECT_EQ(font.FindGlyph(300)->xadvance, 3);  // linear search above 255
    EXPECT_EQ(font.FindGlyph(-5)->xadvance, 4);
    EXPECT_EQ(font.FindGlyph('Z'), nullptr);
    EXPECT_EQ(font.FindGlyph(301), nullptr);
    font.Unload();
}

// A width is the sum of the advances in kRows times the scale, plus 1. AB, LF, C on one line gives
// 5 + 6 + 7 + 1 = 19; with KE_TEXT_WRAP the lines give 12 and 8 and the wider one counts. A CR
// breaks lines too: A gives 6 and BBB 3 x 6 + 1 = 19. Read as plain text, the tag adds 4 for '$'
// and 7 for 'C', while its characters without a glyph add nothing.
TEST_F(BitmapFont, TextWidthTable)
{
    struct Case {
        const char* text;
        uint32_t flags;
        float scale;
        unsigned width;
    } cases[] = {
        {"", 0, 1.0f, 0},
        {"A", 0, 1.0f, 6},
        {"AB", 0, 1.0f, 12},
        {"-", 0, 1.0f, 2},                   // advance 2, xoffset 1: (2 - 1) + 1.0
        {"AB", 0, 2.0f, 23},                 // 11 x 2 + 1
        {"AB\nC", 0, 1.0f, 19},              // LF has no glyph: one line
        {"AB\nC", KE_TEXT_WRAP, 1.0f, 12},   // widest line
        {"A\rBBB", KE_TEXT_WRAP, 1.0f, 19},
        {"A?A", 0, 1.0f, 11},                // no glyph for '?': nothing added
        {"$COLOR=0xFF00FF00AB", 0, 1.0f, 12},
        {"$COLOR=0xFF00FF00AB", KE_TEXT_NO_COLOR_TAGS, 1.0f, 4 + 7 + 5 + 6 + 1},
        {"$color=0xFF00FF00AB", 0, 1.0f, 4 + 5 + 6 + 1},
        {"hi $COLOR=0x", 0, 1.0f, 2 + 3 + 1},
    };
    for (const Case& c : cases) {
        m_font.SetScale(c.scale);
        EXPECT_EQ(m_font.GetTextWidth(Text(c.text), c.flags), c.width) << c.text;
    }
}

TEST(BitmapFontMetrics, AdvanceSixOffsetOneMeasuresSix)
{
    CKolvarBitmapFont font;
    ASSERT_EQ(Parse(font, Description(10, 1, {{'x', 0, 0, 4, 4, 1, 0, 6, 0}})), KE_OK);
    EXPECT_EQ(font.GetTextWidth(Text("x"), 0), 6u);
    font.Unload();
}

// How the Pango path measures and draws is tested in KolvarBitmapFontPango_test.cpp.
TEST(BitmapFontMetrics, TextAboveLatin1GoesToPango)
{
    // 0x101 = 257 lies above Latin-1's last code, 255, which the next line shows to stay with the
    // bitmap font; a single such unit between others is enough.
    EXPECT_TRUE(CKolvarBitmapFont::NeedsPango(CKolvarString(u"x\u0101x")));
    EXPECT_FALSE(CKolvarBitmapFont::NeedsPango(Text("x\xc3\xbf")));
    EXPECT_FALSE(CKolvarBitmapFont::NeedsPango(CKolvarString()));
}

// A tag is 17 units, nine of $COLOR=0x and eight digits; the 16 returned is the step to its last
// unit, so the text goes on at index + 17. The same 16 comes back for a tag cut short by the end
// of the text, where index + 16 is already past it, so a caller has to check its position again.
// Reading stops at the first character that is no hex digit: 12zz gives 0x12. Without the full
// prefix, or with an index outside the text, the result is 0 and the colour is left alone.
TEST(BitmapFontTags, ParseTable)
{
    struct Case {
        const char16_t* text;
        int index;
        int length;
        uint32_t colour;
    } cases[] = {
        {u"$COLOR=0xFF00FF00Go", 0, 16, 0xFF00FF00},
        {u"ab$COLOR=0x80112233", 2, 16, 0x80112233},
        {u"$COLOR=0x12zz", 0, 16, 0x12},
        {u"$COLOR=0x", 0, 16, 0},
        {u"hi $COLOR=0x", 3, 16, 0},
        {u"hi $COLOR=0", 3, 0, 0x77},
        {u"$color=0xFF00FF00", 0, 0, 0x77},
        {u"$COLOR=0xFF00FF00", 1, 0, 0x77},
        {u"$COLOR=0xFF00FF00", -1, 0, 0x77},
        {u"$COLOR=0xFF00FF00", 40, 0, 0x77},
    };
    for (const Case& c : cases) {
        uint32_t colour = 0x77;
        EXPECT_EQ(CKolvarBitmapFont::ParseColorTag(CKolvarString(c.text), c.index, &colour), c.length);
        EXPECT_EQ(colour, c.colour);
    }
    EXPECT_EQ(CKolvarBitmapFont::ParseColorTag(CKolvarString(u"$COLOR=0x1"), 0, nullptr), 16);
}

// A tag at the end goes completely, even with two digits or none, and the text before it keeps its
// space. Tags are matched in upper case, so $color stays as text.
TEST(BitmapFontTags, StripTable)
{
    struct Case {
        const char16_t* text;
        const char16_t* stripped;
    } cases[] = {
        {u"$COLOR=0xFF00FF00Go", u"Go"},
        {u"a$COLOR=0xFF00FF00b$COLOR=0x00000000c", u"abc"},
        {u"hi $COLOR=0x", u"hi "},
        {u"hi $COLOR=0x12", u"hi "},
        {u"$color=0xFF00FF00", u"$color=0xFF00FF00"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        CKolvarString out;
        CKolvarBitmapFont::StripColorTags(CKolvarString(c.text), out);
        EXPECT_EQ(out.Compare(CKolvarString(c.stripped)), 0);
    }
}

// Unlike GetTextWidth, the measured rect carries no extra 1: AB is 11 wide here and 12 there.
// ABCABC in 12: A and B make 11, C would make 18 and is skipped, as is each unit after it. AB ABC
// in 14: AB and the space make 14, the next word moves to a second line, and the bottom becomes 2
// x 10. An empty text still takes one line of 10.
TEST_F(BitmapFont, MeasureTable)
{
    struct Case {
        const char* text;
        int width;   // of the rect at (10, 20)
        int right;   // measured, relative to left
        int bottom;  // measured, relative to top
    } cases[] = {
        {"AB", 100, 11, 10},
        {"AB\nC", 100, 11, 20},
        {"ABCABC", 12, 11, 10},     // one long word: units that do not fit are skipped
        {"AB ABC", 14, 14, 20},     // broken at the space: the whole width
        {"$COLOR=0xFF00FF00AB", 100, 11, 10},
        {"", 100, 0, 10},
    };
    for (const Case& c : cases) {
        CKolvarRect r;
        r.Set(10, 20, 10 + c.width, 20);
        m_font.MeasureText(r, Text(c.text));
        EXPECT_EQ(r.right - 10, c.right) << c.text;
        EXPECT_EQ(r.bottom - 20, c.bottom) << c.text;
        EXPECT_LE(r.right - 10, c.width) << c.text;
    }
}

// In 25, AB AB takes 11 + 3 + 11 = 25 and just fits; the space after it turns into the line feed.
// Without KE_TEXT_WRAP it is the other way round, a line feed becomes a space. A tag has no width,
// but moves to the new line with the word it colours, so the break goes before it.
TEST_F(BitmapFont, WrapTable)
{
    struct Case {
        const char* text;
        int width;
        uint32_t flags;
        const char* wrapped;
    } cases[] = {
        {"AB\nC", 100, KE_TEXT_WRAP, "AB\nC"},
        {"AB\nC", 100, 0, "AB C"},
        {"AB AB AB", 25, KE_TEXT_WRAP, "AB AB\nAB"},
        {"AB AB AB", 25, 0, "AB AB AB"},
        {"ABCABCABC", 10, KE_TEXT_WRAP, "ABCABCABC"},   // a long word is not broken
        {"A $COLOR=0xFF00FF00BBBB", 12, KE_TEXT_WRAP, "A\n$COLOR=0xFF00FF00BBBB"},
    };
    for (const Case& c : cases) {
        CKolvarRect r;
        r.Set(0, 0, c.width, 50);
        CKolvarString out;
        m_font.WrapText(Text(c.text), out, r, c.flags);
        EXPECT_EQ(out.Compare(Text(c.wrapped)), 0) << c.text;
    }
}

// The returned index is where the next call starts. For AB, LF, C the first call stops on the line
// feed at 2, and the second, starting there, skips it, yields C and returns 4, the length. Leading
// line feeds and tabs are skipped in a run, so empty lines vanish: the third row's line starts at
// x, unit 3, and ends at the line feed at 6. A start beyond the end comes back unchanged with an
// empty line.
TEST(BitmapFontLines, ExtractTable)
{
    struct Case {
        const char* text;
        int start;
        const char* line;
        int next;
    } cases[] = {
        {"AB\nC", 0, "AB", 2},
        {"AB\nC", 2, "C", 4},
        {"\n\n\tx y\n", 0, "x y", 6},
        {"", 0, "", 0},
        {"AB", 9, "", 9},
    };
    for (const Case& c : cases) {
        CKolvarString out;
        EXPECT_EQ(CKolvarBitmapFont::ExtractLine(Text(c.text), c.start, out), c.next);
        EXPECT_EQ(out.Compare(Text(c.line)), 0) << c.text;
    }
}

// ---------------------------------------------------------------------------------------------
// The default font

TEST(BitmapFontDefault, CoversItsCodes)
{
    CFakeGraphicsProvider app;
    CKolvarBitmapFont font;
    EXPECT_EQ(font.LoadDefault(nullptr), KE_BAD_ARGUMENT);
    ASSERT_EQ(font.LoadDefault(&app), KE_OK);
    EXPECT_EQ(font.GetName().Compare(CKolvarString("default-font")), 0);
    EXPECT_EQ(font.GetGlyphCount(), 218);
    EXPECT_EQ(font.GetLineHeight(), 10u);
    font.SetScale(2.0f);
    EXPECT_EQ(font.GetLineHeight(), 20u);
    // The table holds 256 - 32 - 6 = 218 codes: everything from 32 up but these six.
    const int missing[] = {127, 129, 141, 143, 144, 157};
    for (int code = 0; code < 256; ++code) {
        const bool absent = code < 32 || std::find(std::begin(missing), std::end(missing), code) != std::end(missing);
        EXPECT_EQ(font.FindGlyph(code) == nullptr, absent) << code;
    }
    // Starts below the lowest code, 32; each id being greater than the one before also rules out
    // duplicates.
    int previous = 0;
    for (int i = 0; i < font.GetGlyphCount(); ++i) {
        const CKolvarGlyph& g = font.GetGlyphs()[i];
        EXPECT_GT(g.id, previous);
        previous = g.id;
        EXPECT_EQ(g.page, 0);
        EXPECT_LE(g.height, 10);
        EXPECT_LE(g.x + g.width, 128);
        EXPECT_LE(g.y + g.height, 128);
    }
    EXPECT_EQ(font.FindGlyph('A')->height, 7);
    EXPECT_EQ(font.FindGlyph('A')->yoffset, 2);
    ASSERT_EQ(font.GetPages().count, 1);
    EXPECT_EQ(font.GetPage(0)->fileName.Compare(CKolvarString("default_font_image.png")), 0);
    EXPECT_EQ(font.GetPage(0)->width, 128);
    EXPECT_EQ(font.GetPage(0)->height, 128);
    font.Unload();
}

TEST(BitmapFontDefault, PageIsAGreyPng)
{
    // IHDR: 128 x 128, 8 bits, colour type 0 (grey).
    ASSERT_GT(KE_DEFAULT_FONT_PNG_SIZE, 33);
    EXPECT_EQ(std::memcmp(KE_DEFAULT_FONT_PNG, "\x89PNG\r\n\x1a\n", 8), 0);
    const uint8_t ihdr[] = {0, 0, 0, 128, 0, 0, 0, 128, 8, 0};
    // Offset 16 skips the signature (8), the chunk's length (4) and its type (4). The ten bytes
    // compared from there end at 26, inside the 33 asserted above.
    EXPECT_EQ(std::memcmp(KE_DEFAULT_FONT_PNG + 16, ihdr, sizeof ihdr), 0);
}

// ---------------------------------------------------------------------------------------------
// Loading from files and packs

class BitmapFontFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.Write("page.png", KE_DEFAULT_FONT_PNG, static_cast<size_t>(KE_DEFAULT_FONT_PNG_SIZE));
    }

    std::string WriteDescription(const std::string& name, const std::string& xml)
    {
        m_folder.Write(name, xml);
        return m_folder.File(name);
    }

    CScratchFolder m_folder;
    CFakeGraphicsProvider m_app;
};

// A null provider or a pack that was never opened is refused with KE_BAD_ARGUMENT. A parse error
// comes back as ParseDescription gave it, here KE_NOT_FOUND for line height 0. For a missing page
// image any failure will do, so its status is not pinned down.
TEST_F(BitmapFontFiles, LoadFailures)
{
    CKolvarBitmapFont font;
    EXPECT_EQ(font.LoadFromFile(nullptr, CKolvarString("x"), 0), KE_BAD_ARGUMENT);
    EXPECT_EQ(font.LoadFromFile(&m_app, CKolvarString(m_folder.File("none.xml").c_str()), 0), KE_CANNOT_OPEN);
    const std::string bad = WriteDescription("bad.xml", Description(0, 1, kRows));
    EXPECT_EQ(font.LoadFromFile(&m_app, CKolvarString(bad.c_str()), 0), KE_NOT_FOUND);
    font.Unload();
    const std::string nopage = WriteDescription("nopage.xml", Description(10, 1, kRows, "absent.png"));
    EXPECT_NE(font.LoadFromFile(&m_app, CKolvarString(nopage.c_str()), 0), KE_OK);
    font.Unload();

    CKolvarMediaPack pack;
    EXPECT_EQ(font.LoadFromPack(&m_app, &pack, CKolvarString("/font.xml"), 0), KE_BAD_ARGUMENT);
    EXPECT_EQ(font.LoadFromPack(nullptr, &pack, CKolvarString("/font.xml"), 0), KE_BAD_ARGUMENT);
}

TEST_F(BitmapFontFiles, LoadsFromFileAndClampsRectangles)
{
    // The page is 128 x 128: rectangles beyond it are cut to it.
    const std::string path = m_folder.File("page.png");
    // 'A' lies inside the page. 'B' at (120, 125) with 50 x 50 is cut to 8 x 3. 'C' at (5000, -7)
    // is moved to (128, 0) and left without width, so it is still found but has no pixels.
    const std::string xml = Description(10, 3,
                                        {{'A', 94, 29, 7, 7, 0, 2, 6, 0}, {'B', 120, 125, 50, 50, 0, 0, 4, 0},
                                         {'C', 5000, -7, 3, 3, 0, 0, 4, 0}},
                                        path);
    const std::string file = WriteDescription("font.xml", xml);
    CKolvarBitmapFont font;
    ASSERT_EQ(font.LoadFromFile(&m_app, CKolvarString(file.c_str()), 0), KE_OK);
    EXPECT_EQ(font.GetName().Compare(CKolvarString(file.c_str())), 0);
    EXPECT_EQ(font.GetBold(), 1);
    const CKolvarGlyph* b = font.FindGlyph('B');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->x + b->width, 128);
    EXPECT_EQ(b->y + b->height, 128);
    const CKolvarGlyph* c = font.FindGlyph('C');
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->x, 128);
    EXPECT_EQ(c->y, 0);
    EXPECT_EQ(c->width, 0);
    ASSERT_NE(font.GetVertexData(), nullptr);
    // The quad of A: (0, 0, x / W, y / H) ... (2w, 0, (x + w) / W, y / H).
    const float* q = font.GetVertexData();
    // Four floats make a vertex: x, y, u, v. Index 2 is u of the first corner, 5 is y of the
    // second, 2 x 7 down and so negative, and 8 and 11 are x and v of the third, v being (29 + 7)
    // / 128.
    EXPECT_FLOAT_EQ(q[2], 94.0f / 128);
    EXPECT_FLOAT_EQ(q[5], -14.0f);
    EXPECT_FLOAT_EQ(q[8], 14.0f);
    EXPECT_FLOAT_EQ(q[11], 36.0f / 128);

    // Drawing every glyph into a small surface near its edges stays inside its pixels.
    CKolvarSurface surface;
    CKolvarSurfaceDesc desc(12, 12, KE_PIXELFORMAT_ARGB8888);
    ASSERT_EQ(surface.Create(nullptr, &desc), KE_OK);
    CKolvarRect r;
    for (int x = -20; x < 14; x += 3)
        for (uint32_t flags : std::initializer_list<uint32_t>{0u, KE_BLT_NOCLIP, KE_BLT_ALPHA | KE_BLT_NOCLIP}) {
            // x runs from -20 to 13 on a surface 12 wide, so glyphs hang over its edges or miss it
            // entirely. KE_BLT_NOCLIP lifts the clip to the rect, and the surface's own bounds
            // must still hold. Nothing is compared; what counts is that no access leaves the
            // pixels.
            r.Set(x, x / 2, x + 40, 40);
            font.DrawText(r, &surface, Text("ABCABC"), 0xFFFFFFFF, flags, nullptr);
        }
    surface.Release();
    font.Unload();
}

// A load that fails at its second page leaves the font half built (its owner unloads it): what is
// there must still agree, so drawing with it reads nothing outside the page that did load.
TEST_F(BitmapFontFiles, FailedPageLeavesGlyphsInsideTheirPages)
{
    const std::string good = WriteDescription("good.xml", Description(10, 1, {{'B', 1, 1, 3, 3, 0, 2, 4, 0}},
                                                                      m_folder.File("page.png")));
    // Page 0 loads and page 1 is missing. 'A' lies wholly left of and above page 0, 'B' wholly
    // beyond it, and 'C' belongs to the page that fails.
    const std::string xml = "<?xml version=\"1.0\"?>\n<font>\n  <common lineHeight=\"10\"/>\n"
                            "  <pages>\n    <page id=\"0\" file=\"" + m_folder.File("page.png") +
                            "\"/>\n    <page id=\"1\" file=\"" + m_folder.File("absent.png") +
                            "\"/>\n  </pages>\n  <chars count=\"3\">\n" +
                            CharElement({'A', -60, -60, 9, 9, 0, 0, 6, 0}) +
                            CharElement({'B', 5000, 5000, 9, 9, 0, 0, 6, 0}) +
                            CharElement({'C', 0, 0, 9, 9, 0, 0, 6, 1}) + "  </chars>\n</font>\n";
    const std::string bad = WriteDescription("bad.xml", xml);
    CKolvarBitmapFont font;
    ASSERT_EQ(font.LoadFromFile(&m_app, CKolvarString(good.c_str()), 0), KE_OK);
    ASSERT_NE(font.LoadFromFile(&m_app, CKolvarString(bad.c_str()), 0), KE_OK);
    // Vertex data of the earlier, smaller table would be indexed by the new glyphs.
    EXPECT_EQ(font.GetVertexData(), nullptr);
    for (int code : {'A', 'B', 'C'}) {
        SCOPED_TRACE(code);
        const CKolvarGlyph* g = font.FindGlyph(code);
        if (!g)
            continue;
        const CKolvarFontPage* page = font.GetPage(g->page);
        EXPECT_GE(g->x, 0);
        EXPECT_GE(g->y, 0);
        EXPECT_LE(g->x + g->width, page->width);
        EXPECT_LE(g->y + g->height, page->height);
    }
    CKolvarSurface surface;
    CKolvarSurfaceDesc desc(40, 20, KE_PIXELFORMAT_ARGB8888);
    ASSERT_EQ(surface.Create(nullptr, &desc), KE_OK);
    CKolvarRect r;
    r.Set(0, 0, 40, 20);
    font.DrawText(r, &surface, Text("ABC"), 0xFFFFFFFF, 0, nullptr);
    surface.Release();
    font.Unload();
}

TEST_F(BitmapFontFiles, LoadsFromPack)
{
    const std::string xml = Description(10, 2, {{'A', 94, 29, 7, 7, 0, 2, 6, 0}, {'B', 1, 1, 3, 3, 0, 2, 4, 0}},
                                        "/fontpage.png");
    m_folder.Write("font.xml", xml);
    const std::string pack = m_folder.File("fonts.kmp");
    const std::string command = std::string(KOLVAR_PYTHON) + " " KOLVAR_SOURCE_DIR "/tools/assets/mkkmp build '" +
                                pack + "' --entry /font.xml='" + m_folder.File("font.xml") +
                                "' --entry /fontpage.png='" + m_folder.File("page.png") + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    CKolvarMediaPack kmp;
    ASSERT_EQ(kmp.Open(CKolvarString(pack.c_str()), CKolvarString()), KE_OK);
    CKolvarBitmapFont font;
    EXPECT_EQ(font.LoadFromPack(&m_app, &kmp, CKolvarString("/missing.xml"), 0), KE_BAD_ARGUMENT);
    ASSERT_EQ(font.LoadFromPack(&m_app, &kmp, CKolvarString("/font.xml"), 0), KE_OK);
    EXPECT_EQ(font.GetName().Compare(CKolvarString("/font.xml")), 0);
    EXPECT_EQ(font.GetPage(0)->width, 128);
    EXPECT_EQ(font.GetTextWidth(Text("AB"), 0), 11u);
    // Loading again replaces the pages instead of adding to them.
    ASSERT_EQ(font.LoadFromPack(&m_app, &kmp, CKolvarString("/font.xml"), 0), KE_OK);
    EXPECT_EQ(font.GetPages().count, 1);
    font.Unload();
}

// The application is what fonts are loaded for.
static_assert(std::is_base_of<IKolvarGraphicsProvider, IKolvarApplication>::value,
              "the application provides the fonts' graphics");

TEST_F(BitmapFontFiles, PagesAreFoundBesideTheExecutable)
{
    char exe[PATH_MAX] = {0};
    // readlink writes no terminator; the zeroed array and the byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string beside(exe);
    beside = beside.substr(0, beside.rfind('/') + 1) + "font-page-beside-" + std::to_string(getpid()) + ".png";
    FILE* f = std::fopen(beside.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(KE_DEFAULT_FONT_PNG, 1, static_cast<size_t>(KE_DEFAULT_FONT_PNG_SIZE), f);
    std::fclose(f);
    const std::string bare = beside.substr(beside.rfind('/') + 1);
    const std::string file = WriteDescription("font.xml", Description(10, 1, kRows, bare));
    char here[PATH_MAX] = {0};
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // From the scratch folder, which has no image of that name, the bare name can resolve neither
    // by the working directory nor beside the description, so only the executable's folder is
    // left.
    ASSERT_EQ(chdir(m_folder.path.c_str()), 0);
    CKolvarBitmapFont font;
    // The status is kept and checked last, so the working directory is restored and the image
    // deleted even when the load fails.
    const int status = font.LoadFromFile(&m_app, CKolvarString(file.c_str()), 0);
    EXPECT_EQ(chdir(here), 0);
    std::remove(beside.c_str());
    EXPECT_EQ(status, KE_OK);
    font.Unload();
}

TEST_F(BitmapFontFiles, KeepColourSurvivesReload)
{
    const std::string xml = Description(10, 1, {{'A', 94, 29, 7, 7, 0, 2, 6, 0}}, m_folder.File("page.png"));
    const std::string file = WriteDescription("font.xml", xml);
    CKolvarBitmapFont font;
    ASSERT_EQ(font.LoadFromFile(&m_app, CKolvarString(file.c_str()), KE_FONT_KEEP_COLOR), KE_OK);
    EXPECT_EQ(font.GetLoadFlags(), KE_FONT_KEEP_COLOR);
    // Releasing drops the vertex data and reloading builds it again; the load flags have to
    // outlast this, since the coverage is worked out from them.
    font.ReleaseTextures();
    EXPECT_EQ(font.GetVertexData(), nullptr);
    font.ReloadTextures();
    EXPECT_EQ(font.GetLoadFlags(), KE_FONT_KEEP_COLOR);
    EXPECT_NE(font.GetVertexData(), nullptr);
    // Coverage of a colour page comes from its alpha: a grey PNG is opaque everywhere.
    EXPECT_EQ(font.GetPage(0)->coverage[0], 255);
    font.Unload();
}

// ---------------------------------------------------------------------------------------------
// Software drawing

namespace {

// Draws the default font, at scale 1 unless a test changes it, into a 200 x 60 ARGB surface that
// starts out zeroed, so any non-zero colour is ink.
class BitmapFontSoftware : public ::testing::Test {
protected:
    static constexpr int kWidth = 200;

    void SetUp() override
    {
        ASSERT_EQ(m_font.LoadDefault(&m_app), KE_OK);
        CKolvarSurfaceDesc desc(kWidth, 60, KE_PIXELFORMAT_ARGB8888);
        ASSERT_EQ(m_surface.Create(nullptr, &desc), KE_OK);
        Clear();
    }
    void TearDown() override
    {
        m_surface.Release();
        m_font.Unload();
    }
    void Clear() { std::memset(m_surface.GetPixels(), 0, static_cast<size_t>(m_surface.GetBufferSize())); }
    uint32_t At(int x, int y) { return m_surface.GetRawPixel(x, y) & 0xFFFFFF; }
    // The rows and columns holding ink, as a bounding box (left, top, right, bottom exclusive).
    CKolvarRect Ink()
    {
        // The start values are an inverted box beyond the surface's size: the first inked pixel
        // replaces all four, and without ink the right edge stays -1, which a test uses as the
        // sign of an empty surface.
        CKolvarRect r;
        r.Set(1000, 1000, -1, -1);
        for (int y = 0; y < m_surface.GetHeight(); ++y)
            for (int x = 0; x < m_surface.GetWidth(); ++x)
                if (At(x, y)) {
                    r.Set(std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                          std::max(r.bottom, y + 1));
                }
        return r;
    }
    // Takes the glyph's own yoffset off its y, which leaves the top of its line; glyphs of
    // different shape on one line then compare equal.
    static int Top(const CKolvarGlyphBatch& batch, int n)
    {
        return batch.GetItem(n)->y - batch.GetItem(n)->glyph->yoffset;
    }
    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> v;
        for (int y = 0; y < m_surface.GetHeight(); ++y)
            for (int x = 0; x < m_surface.GetWidth(); ++x)
                v.push_back(At(x, y));
        return v;
    }

    CFakeGraphicsProvider m_app;
    CKolvarBitmapFont m_font;
    CKolvarSurface m_surface;
};

} // namespace

TEST_F(BitmapFontSoftware, TagColoursGoGreen)
{
    CKolvarGlyphBatch batch;
    m_font.DrawTextAt(2, 2, &m_surface, CKolvarString(u"$COLOR=0xFF00FF00Go"), 0xFFFFFFFF, 0, &batch);
    ASSERT_EQ(batch.items.count, 2);
    EXPECT_EQ(batch.GetItem(0)->glyph->id, 'G');
    EXPECT_EQ(batch.GetItem(0)->colour, 0xFF00FF00u);
    int green = 0;
    for (uint32_t p : Pixels()) {
        EXPECT_TRUE(p == 0 || p == 0x00FF00) << std::hex << p;
        green += p == 0x00FF00;
    }
    EXPECT_GT(green, 10);
    const std::vector<uint32_t> tagged = Pixels();
    Clear();
    m_font.DrawTextAt(2, 2, &m_surface, Text("Go"), 0xFF00FF00, 0, nullptr);
    EXPECT_EQ(Pixels(), tagged);

    // Without tags the dollar sign and the rest are drawn, in the call's colour.
    Clear();
    m_font.DrawTextAt(2, 2, &m_surface, CKolvarString(u"$COLOR=0xFF00FF00Go"), 0xFFFFFFFF,
                      KE_TEXT_NO_COLOR_TAGS, &batch);
    // The 17 units of the tag and Go make 19 glyphs. The batch held 2 items before, so a draw
    // fills it afresh instead of adding to it.
    EXPECT_EQ(batch.items.count, 19);
    EXPECT_EQ(batch.GetItem(0)->glyph->id, '$');
    m_font.DrawTextAt(2, 2, &m_surface, CKolvarString(u"$color=0xFF00FF00Go"), 0xFFFFFFFF, 0, &batch);
    EXPECT_EQ(batch.items.count, 19);
}

TEST_F(BitmapFontSoftware, LineFeedWithAndWithoutWrap)
{
    CKolvarRect rect;
    rect.Set(0, 0, 120, 60);
    CKolvarGlyphBatch batch;
    m_font.DrawText(rect, &m_surface, Text("AB\nC"), 0xFFFFFFFF, KE_TEXT_WRAP, &batch);
    ASSERT_EQ(batch.items.count, 3);
    EXPECT_EQ(Top(batch, 2) - Top(batch, 0), 10);
    EXPECT_EQ(batch.GetItem(2)->x - batch.GetItem(2)->glyph->xoffset, 0);

    m_font.SetScale(2.0f);
    m_font.DrawText(rect, &m_surface, Text("AB\nC"), 0xFFFFFFFF, KE_TEXT_WRAP, &batch);
    EXPECT_EQ(Top(batch, 2) - Top(batch, 0), 20);
    m_font.SetScale(1.0f);

    // One line: the LF is a space.
    m_font.DrawText(rect, &m_surface, Text("AB\nC"), 0xFFFFFFFF, 0, &batch);
    // Four items now, since the line feed is drawn with the glyph of a space, and C stands as far
    // right as in AB C.
    ASSERT_EQ(batch.items.count, 4);
    EXPECT_EQ(Top(batch, 3), Top(batch, 0));
    const std::vector<int> expected = {batch.GetItem(3)->x};
    m_font.DrawText(rect, &m_surface, Text("AB C"), 0xFFFFFFFF, 0, &batch);
    EXPECT_EQ(batch.GetItem(3)->x, expected[0]);
}

TEST_F(BitmapFontSoftware, LongWordRunsOnPastTheRect)
{
    CKolvarRect rect;
    rect.Set(0, 0, 20, 60);
    CKolvarGlyphBatch batch;
    // KE_TEXT_WRAP breaks at spaces and this word has none, so the six glyphs stay on one line
    // although the rect is 20 wide. KE_BLT_NOCLIP lets them be drawn beyond it.
    m_font.DrawText(rect, &m_surface, Text("WWWWWW"), 0xFFFFFFFF, KE_TEXT_WRAP | KE_BLT_NOCLIP, &batch);
    ASSERT_EQ(batch.items.count, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(batch.GetItem(i)->y, batch.GetItem(0)->y);
    // Clipped, the glyphs past the rect are cut away.
    Clear();
    m_font.DrawText(rect, &m_surface, Text("WWWWWW"), 0xFFFFFFFF, KE_TEXT_WRAP, &batch);
    EXPECT_LE(Ink().right, 20);
}

TEST_F(BitmapFontSoftware, AlignmentAndDrawAt)
{
    CKolvarGlyphBatch batch;
    const int width = static_cast<int>(m_font.GetTextWidth(Text("AB"), 0));
    // DrawTextAt takes a point and makes the clip itself, from (10, 20) to the surface's right
    // edge, and KE_TEXT_RIGHT aligns to that edge: the text starts at 200 - width.
    m_font.DrawTextAt(10, 20, &m_surface, Text("AB"), 0xFFFFFFFF, KE_TEXT_RIGHT, &batch);
    ASSERT_EQ(batch.items.count, 2);
    EXPECT_EQ(batch.clip.left, 10);
    EXPECT_EQ(batch.clip.top, 20);
    EXPECT_EQ(batch.clip.right, kWidth);
    EXPECT_EQ(batch.GetItem(0)->x, kWidth - width);

    CKolvarRect rect;
    rect.Set(0, 0, 100, 40);
    m_font.DrawText(rect, &m_surface, Text("AB"), 0xFFFFFFFF, KE_BLT_CENTER_X | KE_BLT_CENTER_Y, &batch);
    EXPECT_EQ(batch.GetItem(0)->x, 50 - width / 2);
    // Half the rect's 40 less half the line height of 10, plus the offset of 2: y = 17.
    EXPECT_EQ(batch.GetItem(0)->y, 20 - 5 + m_font.FindGlyph('A')->yoffset);

    // A rect outside the clip draws nothing.
    Clear();
    rect.Set(kWidth + 100, 0, kWidth + 200, 40);
    m_font.DrawText(rect, &m_surface, Text("AB"), 0xFFFFFFFF, 0, &batch);
    EXPECT_EQ(Ink().right, -1);
}

TEST_F(BitmapFontSoftware, BlendsByCoverageAndAlpha)
{
    // Half-transparent red over blue: every inked pixel lies between the two.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < kWidth; ++x)
            m_surface.SetRawPixel(x, y, 0xFF0000FF);
    // Alpha 0x80 is 128 of 255. A fully covered pixel ends at red 128 and blue 255 - 128 = 127,
    // and less coverage moves both back towards the blue, which gives the two limits below.
    m_font.DrawTextAt(2, 2, &m_surface, Text("M"), 0x80FF0000, KE_BLT_ALPHA, nullptr);
    int mixed = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = m_surface.GetRawPixel(x, y);
            EXPECT_EQ(p >> 24, 0xFFu);   // the destination keeps its alpha
            const uint32_t r = p >> 16 & 0xFF, b = p & 0xFF;
            EXPECT_LE(r, 128u);
            EXPECT_GE(b, 127u);
            // Counts the pixels that took on red; the limits alone would hold if nothing were
            // drawn.
            mixed += r > 0;
        }
    EXPECT_GT(mixed, 5);
}

TEST_F(BitmapFontSoftware, PixelFormatsTable)
{
    // The colour's 0x33, 0x66 and 0x99 are cut to each format's bits. In 5-6-5 they become 6, 25
    // and 19, so 6 << 11 | 25 << 5 | 19 = 0x3333. The two 32-bit rows have a zero top byte because
    // the surface was zeroed and the draw leaves its alpha alone, and RGBA8888 holds red in the
    // lowest byte.
    struct Case {
        int format;
        uint32_t expected;   // the raw value of a fully covered pixel drawn in 0xFF336699
    } cases[] = {
        {KE_PIXELFORMAT_RGB444, 0x369},
        {KE_PIXELFORMAT_RGB555, (0x33 >> 3) << 10 | (0x66 >> 3) << 5 | (0x99 >> 3)},
        {KE_PIXELFORMAT_RGB565, (0x33 >> 3) << 11 | (0x66 >> 2) << 5 | (0x99 >> 3)},
        {KE_PIXELFORMAT_ARGB8888, 0x00336699},
        {KE_PIXELFORMAT_RGBA8888, 0x00996633},
    };
    // 'I' of the default font has a column of full coverage.
    for (const Case& c : cases) {
        CKolvarSurface s;
        CKolvarSurfaceDesc desc(20, 20, c.format);
        ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
        std::memset(s.GetPixels(), 0, static_cast<size_t>(s.GetBufferSize()));
        m_font.DrawTextAt(2, 2, &s, Text("I"), 0xFF336699, 0, nullptr);
        bool found = false;
        for (int y = 0; y < 20 && !found; ++y)
            for (int x = 0; x < 20 && !found; ++x)
                found = s.GetRawPixel(x, y) == c.expected;
        EXPECT_TRUE(found) << c.format;
        s.Release();
    }
    // Palette surfaces take the application's entry for the colour's 4-4-4 value.
    {
        CFakePaletteProvider palette;
        CKolvarSurface s;
        CKolvarSurfaceDesc desc(20, 20, KE_PIXELFORMAT_PAL8);
        ASSERT_EQ(s.Create(&palette, &desc), KE_OK);
        std::memset(s.GetPixels(), 0, static_cast<size_t>(s.GetBufferSize()));
        m_font.DrawTextAt(2, 2, &s, Text("I"), 0xFF336699, 0, nullptr);
        // 0x33, 0x66 and 0x99 keep their upper four bits: 3, 6 and 9 make the index 0x369 of the
        // lookup table.
        const uint8_t index = palette.GetPaletteLookup()[0x369];
        int found = 0;
        for (int i = 0; i < s.GetBufferSize(); ++i) {
            EXPECT_TRUE(s.GetPixels()[i] == 0 || s.GetPixels()[i] == index);
            found += s.GetPixels()[i] == index;
        }
        EXPECT_GT(found, 3);
        s.Release();
    }
    // 24-bit surfaces are not drawn on.
    CKolvarSurface s;
    CKolvarSurfaceDesc desc(20, 20, KE_PIXELFORMAT_RGB888);
    ASSERT_EQ(s.Create(nullptr, &desc), KE_OK);
    std::memset(s.GetPixels(), 0, static_cast<size_t>(s.GetBufferSize()));
    m_font.DrawTextAt(2, 2, &s, Text("I"), 0xFF336699, 0, nullptr);
    for (int i = 0; i < s.GetBufferSize(); ++i)
        EXPECT_EQ(s.GetPixels()[i], 0);
    s.Release();
}

// The tag step of 16 leads to or past the end of these texts: in hi $COLOR=0x the tag starts at 3
// and the text has 12 units. Drawing, measuring and width are each run on them, with and without
// wrapping, and each has to stop at the end; the loop compares no values, it only has to finish.
TEST_F(BitmapFontSoftware, TagEndedTextsDrawCleanly)
{
    const char16_t* texts[] = {u"hi $COLOR=0x", u"hi $COLOR=0xFF", u"$COLOR=0x", u"$COLOR=0xFF00FF00",
                               u"$COLOR=0xFF00FF00\n", u"a\n$COLOR=0x"};
    CKolvarRect rect;
    rect.Set(0, 0, 120, 60);
    for (const char16_t* t : texts)
        for (uint32_t flags : std::initializer_list<uint32_t>{0u, KE_TEXT_WRAP, KE_TEXT_RIGHT | KE_BLT_CENTER_Y | KE_TEXT_WRAP}) {
            CKolvarGlyphBatch batch;
            m_font.DrawText(rect, &m_surface, CKolvarString(t), 0xFFFFFFFF, flags, &batch);
            CKolvarRect m = rect;
            m_font.MeasureText(m, CKolvarString(t));
            (void)m_font.GetTextWidth(CKolvarString(t), flags);
        }
    CKolvarGlyphBatch batch;
    m_font.DrawText(rect, &m_surface, CKolvarString(u"hi $COLOR=0x"), 0xFFFFFFFF, 0, &batch);
    EXPECT_EQ(batch.items.count, 3);   // h, i and the space
}
