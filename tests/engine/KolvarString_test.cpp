// CKolvarString: storage rules, conversions, comparison, search and editing.
#include "KolvarString.h"

#include "KolvarFile.h"
#include "KolvarStatus.h"

#include <gtest/gtest.h>

#include <utility>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Goes by the stored length, not by the terminator, so a test can compare text that holds zero
// units. The length test keeps the null buffer of an empty string out of the constructor.
std::u16string Units(const CKolvarString& s)
{
    return s.GetLength() ? std::u16string(s.GetBuffer(), s.GetLength()) : std::u16string();
}

// Returns a fresh temporary, so one expression can build both operands without sharing storage
// between them.
CKolvarString Str(const char16_t* text)
{
    return CKolvarString(text);
}

} // namespace

// Holds the class's basic rule: length 0 goes with a null buffer, whether the input was null,
// empty or absent. The casts pick one constructor each, because a bare nullptr would fit several
// pointer overloads.
TEST(KolvarString, EmptyInputsHaveNoStorage)
{
    const wchar_t wideEmpty[] = {0};
    const CKolvarString cases[] = {CKolvarString(), CKolvarString(""), CKolvarString(static_cast<const char*>(nullptr)),
                                   CKolvarString(wideEmpty), CKolvarString(static_cast<const wchar_t*>(nullptr)),
                                   CKolvarString(u""), CKolvarString(static_cast<const CKolvarString*>(nullptr))};
    for (const CKolvarString& s : cases) {
        EXPECT_EQ(s.GetBuffer(), nullptr);
        EXPECT_EQ(s.GetLength(), 0);
    }
}

TEST(KolvarString, WidensAndNarrows)
{
    // 0xE9 must widen to 0x00E9. Where char is signed, a direct conversion would extend the sign
    // and give 0xFFE9.
    EXPECT_EQ(Units(CKolvarString("\x41\xE9")), (std::u16string{0x0041, 0x00E9}));
    const wchar_t emoji[] = {0x1F600, 0};
    // A wide character beyond 16 bits is cut to its low half, 0x1F600 to 0xF600, and not split
    // into a surrogate pair.
    EXPECT_EQ(Units(CKolvarString(emoji)), std::u16string(1, char16_t(0xF600)));
    EXPECT_EQ(Units(CKolvarString(u"h\u00e9\u20ac")), u"h\u00e9\u20ac");
}

TEST(KolvarString, LongInputIsCut)
{
    // 600000 is past the input limit and is cut to 511999. The char16_t input below has just
    // 511999 units and must come through whole.
    std::string eight(600000, 'a');
    EXPECT_EQ(CKolvarString(eight.c_str()).GetLength(), 511999);
    std::wstring wide(600000, L'b');
    EXPECT_EQ(CKolvarString(wide.c_str()).GetLength(), 511999);
    std::u16string sixteen(511999, u'c');
    EXPECT_EQ(CKolvarString(sixteen.c_str()).GetLength(), 511999);
    // The length functions stop at the same limit, so a caller cannot use them to learn the real
    // length of longer text.
    EXPECT_EQ(KE_StrLen8(eight.c_str()), 511999);
    EXPECT_EQ(KE_StrLen32(wide.c_str()), 511999);
    EXPECT_EQ(KE_StrLen16(u"abc"), 3);
    EXPECT_EQ(KE_StrLen8(nullptr), 0);
    EXPECT_EQ(KE_StrLen16(u""), 0);
    // Joining is not limited.
    CKolvarString joined(eight.c_str());
    // The limit applies to raw input, not to text already held, and the source here is the string
    // itself.
    joined.Append(joined);
    EXPECT_EQ(joined.GetLength(), 2 * 511999);
}

TEST(KolvarString, CopiesAreDeep)
{
    CKolvarString a("abc");
    CKolvarString b(a);
    CKolvarString c;
    c = a;
    // Equal buffers would mean shared storage, and then SetAt on a would change b and c too.
    EXPECT_NE(a.GetBuffer(), b.GetBuffer());
    EXPECT_NE(a.GetBuffer(), c.GetBuffer());
    a.SetAt(0, u'x');
    EXPECT_EQ(Units(b), u"abc");
    EXPECT_EQ(Units(c), u"abc");
    CKolvarString& self = c;
    // Assignment to itself has to keep the text; releasing the old storage before copying would
    // destroy the source.
    c = self;
    EXPECT_EQ(Units(c), u"abc");
    // New hands over a heap object that the caller has to delete.
    CKolvarString* heap = CKolvarString::New();
    EXPECT_EQ(heap->GetLength(), 0);
    delete heap;
    // Construction from a pointer copies the text of the object pointed to, not the pointer.
    CKolvarString fromPointer(&b);
    EXPECT_EQ(Units(fromPointer), u"abc");
}

TEST(KolvarString, MovesHandTheStorageOver)
{
    CKolvarString a("abc");
    // The address is noted before the move, since a gives up its buffer and could not be asked
    // afterwards.
    const char16_t* storage = a.GetBuffer();
    CKolvarString b(std::move(a));
    EXPECT_EQ(b.GetBuffer(), storage);
    // Looking at a after the move is intended here: a moved-from string is defined to be empty,
    // not merely valid.
    EXPECT_EQ(a.GetBuffer(), nullptr);
    EXPECT_EQ(a.GetLength(), 0);
    CKolvarString c("xy");
    c = std::move(b);
    EXPECT_EQ(Units(c), u"abc");
    EXPECT_EQ(b.GetLength(), 0);
    CKolvarString& self = c;
    // A move to itself must not clear the source after taking its storage, because source and
    // target are the same object.
    c = std::move(self);
    EXPECT_EQ(Units(c), u"abc");
}

TEST(KolvarString, Compare)
{
    // The result is -1, 0 or 1, not any signed difference, and a text that is a prefix of the
    // other sorts first. The pair 0x0201 and 0x0102 catches a byte comparison: in little-endian
    // memory the bytes are 01 02 and 02 01, which would give the opposite order.
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int expected;
    } cases[] = {
        {u"abc", u"abd", -1}, {u"abd", u"abc", 1}, {u"ab", u"abc", -1}, {u"abc", u"ab", 1}, {u"", u"a", -1},
        {u"a", u"", 1},       {u"", u"", 0},       {u"abc", u"abc", 0},
        // Units compare as unsigned 16-bit values, not byte by byte.
        {u"\u0100", u"\u00ff", 1}, {u"\u00ff", u"\u0100", -1}, {u"\uffff", u"a", 1}, {u"\u0201", u"\u0102", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(c.a).Compare(Str(c.b)), c.expected) << std::string(c.a, c.a + KE_StrLen16(c.a)).size();
}

TEST(KolvarString, CompareNoCaseAndCaseMapping)
{
    EXPECT_EQ(Str(u"ABC").CompareNoCase(Str(u"abc")), 0);
    EXPECT_EQ(Str(u"\u00c0").CompareNoCase(Str(u"\u00e0")), 0);
    // The case mapping ends at 0x00D6 and 0x00F6, so this pair, though a Latin-1 upper and lower
    // case letter, stays different.
    EXPECT_NE(Str(u"\u00d8").CompareNoCase(Str(u"\u00f8")), 0);

    // Mapped letters differ by 0x20, as 0x00C0 and 0x00E0 do. The entries next to each range, such
    // as '@', '[', 0x00BF and 0x00D7, must stay as they are, and so must letters above the range,
    // such as 0x00FF.
    struct Case {
        char16_t in, lower, upper;
    } cases[] = {
        {u'A', u'a', u'A'},    {u'z', u'z', u'Z'},    {0x00BF, 0x00BF, 0x00BF}, {0x00C0, 0x00E0, 0x00C0},
        {0x00D6, 0x00F6, 0x00D6}, {0x00D7, 0x00D7, 0x00D7}, {0x00D8, 0x00D8, 0x00D8}, {0x00DF, 0x00DF, 0x00DF},
        {0x00E0, 0x00E0, 0x00C0}, {0x00F6, 0x00F6, 0x00D6}, {0x00F7, 0x00F7, 0x00F7}, {0x00FF, 0x00FF, 0x00FF},
        {u'@', u'@', u'@'},    {u'[', u'[', u'['},    {0x0100, 0x0100, 0x0100},
    };
    for (const Case& c : cases) {
        const char16_t text[] = {c.in, 0};
        CKolvarString lower(text), upper(text);
        lower.MakeLower();
        upper.MakeUpper();
        EXPECT_EQ(lower.GetBuffer()[0], c.lower) << int(c.in);
        EXPECT_EQ(upper.GetBuffer()[0], c.upper) << int(c.in);
    }
}

TEST(KolvarString, FindChar)
{
    // The terminator can be found as well: searching for 0 in "abc" gives 3, the length. A
    // negative start means the beginning for a forward search. For the reverse search -1 means the
    // end, while -2 or a start beyond the terminator finds nothing. An empty string has no buffer,
    // so it must give -1 without a read.
    struct Case {
        const char16_t* text;
        char16_t unit;
        int start;
        int expected;
        bool reverse;
    } cases[] = {
        {u"abc", u'b', -5, 1, false}, {u"abc", u'b', 2, -1, false}, {u"abc", u'c', 2, 2, false},
        {u"abc", 0, 0, 3, false},     {u"abc", u'a', 4, -1, false}, {u"", u'a', 0, -1, false},
        {u"abca", u'a', -1, 3, true}, {u"abca", u'a', -2, -1, true}, {u"abca", u'a', 2, 0, true},
        {u"abca", u'a', 5, -1, true}, {u"abca", 0, 4, 4, true},     {u"", u'a', -1, -1, true},
    };
    for (const Case& c : cases) {
        CKolvarString s(c.text);
        EXPECT_EQ(c.reverse ? s.ReverseFindChar(c.unit, c.start) : s.FindChar(c.unit, c.start), c.expected)
            << int(c.unit) << " from " << c.start;
    }
}

TEST(KolvarString, FindStartsEnds)
{
    // A negative start counts as 0, and an empty search text is not found. A match has to fit
    // completely: "bc" from index 2 of "abc" fails because only one unit is left.
    struct Case {
        const char16_t* text;
        const char16_t* sub;
        int start;
        int expected;
    } cases[] = {
        {u"abc", u"bc", 2, -1}, {u"abc", u"bc", 0, 1}, {u"abc", u"bc", -3, 1}, {u"abc", u"", 0, -1},
        {u"", u"a", 0, -1},     {u"abc", u"abcd", 0, -1}, {u"abc", u"c", 3, -1}, {u"abcabc", u"abc", 1, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(c.text).Find(Str(c.sub), c.start), c.expected);

    // "ab" also occurs at index 0, so a test based on the first occurrence alone would wrongly
    // deny the ending.
    EXPECT_EQ(Str(u"abab").EndsWith(Str(u"ab")), 1);
    EXPECT_EQ(Str(u"xab").StartsWith(Str(u"ab")), 0);
    EXPECT_EQ(Str(u"abx").StartsWith(Str(u"ab")), 1);
    EXPECT_EQ(Str(u"ab").StartsWith(Str(u"abc")), 0);
    // An empty prefix or suffix gives 0, unlike in most string libraries, even when the text is
    // empty too.
    EXPECT_EQ(Str(u"ab").EndsWith(Str(u"")), 0);
    EXPECT_EQ(Str(u"").StartsWith(Str(u"")), 0);
}

TEST(KolvarString, AppendAndAppendChar)
{
    CKolvarString s;
    s.Append(Str(u"ab"));
    EXPECT_EQ(Units(s), u"ab");
    s.Append(CKolvarString());
    EXPECT_EQ(Units(s), u"ab");
    // Source and target share one buffer, so the old units must still be readable while the joined
    // text is built.
    s.Append(s);
    EXPECT_EQ(Units(s), u"abab");
    s.AppendChar(u'c');
    EXPECT_EQ(Units(s), u"ababc");
    CKolvarString one;
    // The first unit is added to a string without storage, so there is no old text to copy.
    one.AppendChar(0x20AC);
    EXPECT_EQ(Units(one), u"\u20ac");
}

TEST(KolvarString, SetAtAllocateResize)
{
    CKolvarString s("abc");
    s.SetAt(1, u'X');
    // Index 3 is the terminator of "abc". Writing there would leave the text without an end, so
    // SetAt ignores it, and negative indexes as well.
    s.SetAt(3, u'Y');
    s.SetAt(-1, u'Y');
    EXPECT_EQ(Units(s), u"aXc");

    // The count includes the terminator: 3 gives a text of length 2, with units[2] already zero.
    // The caller fills the units in front of it.
    char16_t* units = s.Allocate(3);
    ASSERT_NE(units, nullptr);
    units[0] = u'h';
    units[1] = u'i';
    EXPECT_EQ(units[2], 0);
    EXPECT_EQ(Units(s), u"hi");
    // Room for the terminator alone means empty text, so the old storage goes and null comes back.
    EXPECT_EQ(s.Allocate(1), nullptr);
    EXPECT_EQ(s.GetBuffer(), nullptr);

    // A longer size pads with spaces and a shorter one cuts. Zero and negative sizes both empty
    // the string.
    struct Case {
        const char16_t* text;
        int n;
        const char16_t* expected;
    } cases[] = {{u"abcd", 2, u"ab"}, {u"ab", 5, u"ab   "}, {u"ab", 0, u""}, {u"ab", -3, u""}, {u"", 2, u"  "}};
    for (const Case& c : cases) {
        CKolvarString r(c.text);
        r.Resize(c.n);
        EXPECT_EQ(Units(r), c.expected);
    }
    CKolvarString r("ab");
    r.Resize(0);
    EXPECT_EQ(r.GetBuffer(), nullptr);
}

TEST(KolvarString, MidClampsToSource)
{
    // A count of -1 means the rest of the text, and a count that is too large stops at the end. A
    // negative start moves to 0 without shortening the count: start -2 with count 2 still gives
    // "ab".
    struct Case {
        int start, count;
        const char16_t* expected;
    } cases[] = {{1, 2, u"bc"}, {1, -1, u"bcd"}, {0, 0, u""}, {2, 10, u"cd"}, {4, 1, u""}, {9, -1, u""}, {-2, 2, u"ab"}};
    const CKolvarString source("abcd");
    for (const Case& c : cases)
        EXPECT_EQ(Units(CKolvarString::Mid(source, c.start, c.count)), c.expected) << c.start << "," << c.count;
    EXPECT_EQ(CKolvarString::Mid(CKolvarString(), 0, -1).GetLength(), 0);
}

TEST(KolvarString, Replace)
{
    CKolvarString s("axbx");
    // The return value is the index of the replaced occurrence, so 0 is a success and -1 means
    // that nothing changed.
    EXPECT_EQ(s.ReplaceFirst(Str(u"x"), Str(u"yy")), 1);
    EXPECT_EQ(Units(s), u"ayybx");
    EXPECT_EQ(s.ReplaceFirst(Str(u""), Str(u"q")), -1);
    EXPECT_EQ(s.ReplaceFirst(Str(u"zz"), Str(u"q")), -1);
    // The search text has 6 units against 5 in s, so the length must be compared before any units
    // are.
    EXPECT_EQ(s.ReplaceFirst(Str(u"ayybxx"), Str(u"q")), -1);
    EXPECT_EQ(Units(s), u"ayybx");

    // The escapes in the source stand for a backslash followed by the letter n, two units, which
    // become one line feed.
    CKolvarString lines(u"a\\nb\\nc");
    EXPECT_EQ(lines.ReplaceAll(Str(u"\\n"), Str(u"\n")), 2);
    EXPECT_EQ(Units(lines), u"a\nb\nc");

    CKolvarString amp("x &amp;amp; y");
    // The first replacement turns "&amp;amp;" into "&amp;", which matches once more. Only a
    // replacement shorter than the search text is searched again like this; each step shortens the
    // text, so it ends.
    EXPECT_EQ(amp.ReplaceAll(Str(u"&amp;"), Str(u"&")), 2);  // searching from the start again
    EXPECT_EQ(Units(amp), u"x & y");

    CKolvarString same("aaa");
    // Equal search and replacement text counts as no work and gives 0, although "a" occurs three
    // times.
    EXPECT_EQ(same.ReplaceAll(Str(u"a"), Str(u"a")), 0);
    EXPECT_EQ(same.ReplaceAll(Str(u""), Str(u"")), 0);
    EXPECT_EQ(same.ReplaceAll(Str(u"a"), Str(u"")), 3);
    // Removing the last unit also gives up the storage, so the result is the same as for a string
    // built empty.
    EXPECT_EQ(same.GetBuffer(), nullptr);

    // A replacement that contains the text searched for: each original occurrence once, and it ends.
    CKolvarString grow("a-a");
    EXPECT_EQ(grow.ReplaceAll(Str(u"a"), Str(u"aa")), 2);
    EXPECT_EQ(Units(grow), u"aa-aa");
    CKolvarString wrap("xx");
    EXPECT_EQ(wrap.ReplaceAll(Str(u"x"), Str(u"<x>")), 2);
    EXPECT_EQ(Units(wrap), u"<x><x>");
}

// A longer replacement that does not contain find can still make a new occurrence at its own edge;
// searching again from the start would then grow the text without end.
TEST(KolvarString, ReplaceAllEdgeGrowthEnds)
{
    struct Case {
        const char16_t *text, *find, *replacement, *result;
        int count;
    };
    // In the first case "aab" becomes "a" + "bbaa", and the new text has "ab" again at index 0,
    // across the edge of the insertion. Searching goes on after the inserted units, so the count
    // stays 1. In the last case the inserted "baa" and the old "a" hold "aa" twice more, and both
    // are left alone.
    const Case cases[] = {
        {u"aab", u"ab", u"bbaa", u"abbaa", 1},
        {u"abab", u"ab", u"bbaa", u"bbaabbaa", 2},
        {u"aabb", u"ab", u"ba", u"abab", 1},  // equal length: one pass, left to right
        {u"ba", u"a", u"ab", u"bab", 1},
        {u"aaa", u"aa", u"baa", u"baaa", 1},
    };
    for (const Case& c : cases) {
        CKolvarString s(c.text);
        EXPECT_EQ(s.ReplaceAll(Str(c.find), Str(c.replacement)), c.count);
        EXPECT_EQ(Units(s), c.result);
    }

    // Every text of up to 6 units on {a, b} with every find of 1 to 2 units and replacement of up to
    // 4 units ends, with at most one replacement per unit of the original text.
    const char16_t letters[2] = {u'a', u'b'};
    // Bit i of bits selects letter i, lowest bit first: bits 5 with length 3 gives "bab". Counting
    // bits from 0 to 2^length - 1 therefore produces each word of that length once.
    auto word = [&](int bits, int length) {
        std::u16string w;
        for (int i = 0; i < length; i++)
            w += letters[bits >> i & 1];
        return w;
    };
    // This makes 126 texts, 6 search texts and 31 replacements, the empty one included: 23436
    // combinations.
    for (int tl = 1; tl <= 6; tl++)
        for (int tb = 0; tb < 1 << tl; tb++)
            for (int fl = 1; fl <= 2; fl++)
                for (int fb = 0; fb < 1 << fl; fb++)
                    for (int rl = 0; rl <= 4; rl++)
                        for (int rb = 0; rb < 1 << rl; rb++) {
                            const std::u16string t = word(tb, tl), f = word(fb, fl), r = word(rb, rl);
                            CKolvarString s(t.c_str());
                            const int n = s.ReplaceAll(Str(f.c_str()), Str(r.c_str()));
                            ASSERT_LE(n, tl);
                            // Only when the replacement is shorter must no occurrence be left.
                            // With equal or greater length one may remain, as "abab" does in the
                            // table above.
                            ASSERT_EQ(s.Find(Str(f.c_str()), 0) >= 0 && rl < fl, false);
                        }
}

TEST(KolvarString, ToUtf8AndToAscii)
{
    CKolvarString s(u"\u0041\u00e9\u20ac");
    char out[16];
    // A null target only measures. The sizes 1, 2 and 3 for the three units plus the terminating
    // zero make 7.
    EXPECT_EQ(s.ToUtf8(nullptr), 7);
    EXPECT_EQ(s.ToUtf8(out), 7);
    // The explicit length 7 brings the terminating zero into the comparison; without it the
    // literal would end before that byte.
    EXPECT_EQ(std::string(out, 7), std::string("\x41\xC3\xA9\xE2\x82\xAC\0", 7));
    out[0] = 'z';
    EXPECT_EQ(CKolvarString().ToUtf8(out), 1);
    EXPECT_EQ(out[0], 0);

    CKolvarString euro(u"\u20ac");
    // Each unit keeps its low byte, so 0x20AC becomes 0xAC. The result 2 counts the terminating
    // zero.
    EXPECT_EQ(euro.ToAscii(out), 2);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xAC);
    EXPECT_EQ(out[1], 0);
    out[0] = 'z';
    // An empty string reports 0 here, where ToUtf8 reports 1, yet the terminating zero is written
    // in both cases.
    EXPECT_EQ(CKolvarString().ToAscii(out), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(euro.ToAscii(nullptr), 2);
}

TEST(KolvarString, AssignUtf8)
{
    // The limit counts bytes, and only -1 means "up to the terminating zero"; -2 reads nothing. A
    // zero byte ends the text even before the limit is reached. The literals are split before a
    // letter because "\xA9A" would be taken as a single hex escape.
    struct Case {
        std::string bytes;
        int limit;
        std::u16string expected;
    } cases[] = {
        {"\xC3\xA9" "A", -1, u"\u00e9A"},
        {"\xC3\xA9" "A", 2, u"\u00e9"},
        // A sequence cut short by the limit is dropped rather than read beyond the limit.
        {"\xC3\xA9" "A", 1, u""},
        {"\xE2\x82\xAC", 2, u""},
        {"a\xE2\x82\xAC", 3, u"a"},
        {"\xE2\x82\xAC" "b", 4, u"\u20acb"},
        {"abc", 0, u""},
        {"abc", -2, u""},
        {"ab\0cd", 5, u"ab"},
        // Cut short by the terminating zero.
        {"x\xE2\x82", -1, u"x"},
        {"x\xC3", -1, u"x"},
        // Unvalidated: a lone continuation byte keeps its low seven bits.
        {"\x80", -1, std::u16string(1, char16_t(0))},
    };
    for (const Case& c : cases) {
        // Starting from "old" shows that the previous text goes even when decoding yields nothing.
        CKolvarString s("old");
        s.AssignUtf8(c.bytes.c_str(), c.limit);
        EXPECT_EQ(Units(s), c.expected) << c.bytes << " limit " << c.limit;
    }
    CKolvarString s("old");
    s.AssignUtf8(nullptr, -1);
    EXPECT_EQ(s.GetBuffer(), nullptr);
}

namespace {

// Runs the Python reference for one data set into a scratch file of this process and returns its bytes.
std::string Oracle(const char* what)
{
    const std::string path = std::string("string_oracle_") + what + "_" + std::to_string(::getpid()) + ".out";
    const std::string command =
        std::string(KOLVAR_PYTHON) + " " + KOLVAR_TEST_DIR + "/string_oracle.py " + what + " " + path;
    // ASSERT_EQ returns without a value, which a function returning std::string cannot do. After a
    // failure the function goes on and may return empty data, so callers have to check what they
    // get.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string data;
    // Binary mode and counted blocks keep zero bytes and line ends as the script wrote them.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char block[65536];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0)
            data.append(block, n);
        std::fclose(f);
    }
    std::remove(path.c_str());
    return data;
}

// Takes two digits per byte, so "c3a9" gives C3 A9. A single character left at the end is ignored,
// which makes a field of one character an empty input.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

} // namespace

TEST(KolvarString, ToUtf8MatchesPythonForEveryUnit)
{
    const std::string expected = Oracle("utf8-encode");
    ASSERT_FALSE(expected.empty());
    CKolvarString all;
    // 65536 units plus the terminator. Unit 0 comes first, so the conversion has to follow the
    // length; stopping at a zero would give no text at all.
    char16_t* units = all.Allocate(0x10001);
    ASSERT_NE(units, nullptr);
    for (int u = 0; u < 0x10000; u++)
        units[u] = static_cast<char16_t>(u);
    // The measuring call sets the size of the buffer for the second call, so both must report the
    // same size.
    std::vector<char> out(all.ToUtf8(nullptr));
    // The reference data has no terminating zero, hence the extra byte.
    ASSERT_EQ(out.size(), expected.size() + 1);
    EXPECT_EQ(all.ToUtf8(out.data()), static_cast<int>(out.size()));
    EXPECT_EQ(out.back(), 0);
    // Stops at the first difference, since one missing byte would shift all that follow and report
    // each of them.
    for (size_t i = 0; i < expected.size(); i++)
        ASSERT_EQ(out[i], expected[i]) << "byte " << i;
}

TEST(KolvarString, AssignUtf8MatchesPythonOnValidAndCutInput)
{
    std::istringstream lines(Oracle("utf8-decode"));
    std::string hex, expectedHex;
    int limit, checked = 0;
    // Fields are split at white space, so an empty result needs the mark "-"; a blank field would
    // be skipped and the rows would go out of step.
    while (lines >> hex >> limit >> expectedHex) {
        const std::string bytes = FromHex(hex);
        std::u16string expected;
        if (expectedHex != "-") {
            // Four hex digits make one unit, so "20ac" becomes 0x20AC.
            for (size_t i = 0; i + 3 < expectedHex.size(); i += 4)
                expected.push_back(static_cast<char16_t>(std::stoi(expectedHex.substr(i, 4), nullptr, 16)));
        }
        // Exactly the input's bytes on the heap, so reading beyond them shows under AddressSanitizer.
        std::vector<char> input(bytes.begin(), bytes.end());
        // Only the unlimited case gets a terminating zero. With a limit the buffer ends right at
        // that byte, so the decoder has no zero to rely on.
        if (limit == -1)
            input.push_back(0);
        else
            input.resize(limit);
        CKolvarString s;
        s.AssignUtf8(input.data(), limit == -1 ? -1 : limit);
        ASSERT_EQ(Units(s), expected) << hex << " limit " << limit;
        checked++;
    }
    // An exact number is needed because missing or short oracle output would end the loop early
    // without any other failure.
    EXPECT_EQ(checked, 3000);
}

TEST(KolvarString, WriteAndReadThroughAMemoryStream)
{
    uint8_t block[16];
    // The filler differs from zero, so the zero bytes checked below must have been written by
    // Write.
    std::memset(block, 0xEE, sizeof block);
    CKolvarFile out;
    ASSERT_EQ(out.OpenMemory(block, sizeof block, KE_FILE_WRITE), KE_OK);
    // The format is a 4-byte little-endian count of units, then 2 bytes for each unit: 4 + 2 * 2 =
    // 8. Empty text consists of the count alone.
    EXPECT_EQ(CKolvarString("ab").Write(&out), 8);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 8), (std::vector<uint8_t>{2, 0, 0, 0, 0x61, 0, 0x62, 0}));
    EXPECT_EQ(CKolvarString().Write(&out), 4);
    EXPECT_EQ(std::vector<uint8_t>(block + 8, block + 12), (std::vector<uint8_t>{0, 0, 0, 0}));
    // 8 + 4 of the 16 bytes are used, so the count fits but the unit does not. The return value
    // tells the bytes really written, and a caller has to compare it with the expected size.
    EXPECT_EQ(CKolvarString(u"\u20ac").Write(&out), 4);  // the stream is full after the count
    EXPECT_EQ(CKolvarString("x").Write(nullptr), 0);

    CKolvarFile in;
    // Only the first 12 bytes are opened, the two complete records, so the third Read meets the
    // end and returns 0.
    ASSERT_EQ(in.OpenMemory(block, 12, KE_FILE_READ), KE_OK);
    CKolvarString s("old");
    EXPECT_EQ(s.Read(&in), 8);
    EXPECT_EQ(Units(s), u"ab");
    EXPECT_EQ(s.Read(&in), 4);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_EQ(s.Read(&in), 0);
    EXPECT_EQ(s.Read(nullptr), 0);

    uint8_t wide[] = {1, 0, 0, 0, 0xAC, 0x20};
    ASSERT_EQ(in.OpenMemory(wide, sizeof wide, KE_FILE_READ), KE_OK);
    EXPECT_EQ(s.Read(&in), 6);
    EXPECT_EQ(Units(s), u"\u20ac");
}

TEST(KolvarString, ReadRefusesCountsThatCannotBeThere)
{
    // Read returns the bytes it consumed. A refused count costs its own 4 bytes and the units
    // after it stay unread; a count cut short returns the 3 bytes that were there. Checking the
    // count before allocating matters because a negative or huge value would otherwise become a
    // size.
    struct Case {
        std::vector<uint8_t> bytes;
        int returned;
    } cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x61, 0}, 4},   // negative
        {{0x00, 0xD0, 0x07, 0x00, 0x61, 0}, 4},   // 512000, above the input limit
        {{0x00, 0x00, 0x00, 0x80}, 4},            // most negative
        {{0x03, 0x00, 0x00, 0x00, 0x61, 0, 0x62, 0}, 4},  // three units, two present
        {{0x02, 0x00, 0x00}, 3},                  // the count itself cut short
    };
    for (const Case& c : cases) {
        // The table is const, while the stream works on a writable buffer, so each case gets its
        // own copy, which has to outlive the stream's use of it.
        std::vector<uint8_t> bytes = c.bytes;
        CKolvarFile in;
        ASSERT_EQ(in.OpenMemory(bytes.data(), static_cast<int>(bytes.size()), KE_FILE_READ), KE_OK);
        CKolvarString s("old");
        EXPECT_EQ(s.Read(&in), c.returned);
        EXPECT_EQ(s.GetBuffer(), nullptr);
        EXPECT_EQ(s.GetLength(), 0);
    }
    // The largest count allowed still reads.
    std::vector<uint8_t> big(4 + 2 * 511999, 0x41);
    // 511999 is 0x07CFFF, stored as FF CF 07 00. One more would be 0x07D000, the value refused in
    // the table above.
    big[0] = 0xFF;
    big[1] = 0xCF;
    big[2] = 0x07;
    big[3] = 0x00;
    CKolvarFile in;
    ASSERT_EQ(in.OpenMemory(big.data(), static_cast<int>(big.size()), KE_FILE_READ), KE_OK);
    CKolvarString s;
    // The whole record is 4 + 2 * 511999 = 1024002 bytes, and each pair of 0x41 bytes reads back
    // as the unit 0x4141.
    EXPECT_EQ(s.Read(&in), static_cast<int>(big.size()));
    EXPECT_EQ(s.GetLength(), 511999);
    EXPECT_EQ(s.GetBuffer()[0], 0x4141);
}
