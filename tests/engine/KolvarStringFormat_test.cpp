// CKolvarString number text, formatter and reader.
#include "KolvarString.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An empty string has a null buffer, so the length is tested first and the null pointer stays away
// from the std::u16string constructor. The length is passed on, so a zero unit inside the text
// does not end the copy.
std::u16string Units(const CKolvarString& s)
{
    return s.GetLength() ? std::u16string(s.GetBuffer(), s.GetLength()) : std::u16string();
}

// Keeps the low 8 bits of each unit. That is enough for number text, but it hides differences in
// the high byte: 0x0141 and 0x0041 both come out as 'A'.
std::string Narrow(const CKolvarString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++)
        out.push_back(static_cast<char>(s.GetBuffer()[i]));
    return out;
}

// The C-varargs cores, called the way a variadic caller would.
void FormatVia(CKolvarString& s, const char16_t* format, ...)
{
    // Arguments arrive here after the default C promotions, so a float is passed as a double and
    // FormatV has to fetch it as one.
    va_list args;
    va_start(args, format);
    s.FormatV(format, args);
    va_end(args);
}

// The count is held in a local so that va_end still runs before the function returns.
int ScanVia(const CKolvarString& s, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int stored = s.ScanV(format, args);
    va_end(args);
    return stored;
}

} // namespace

// The front ends refuse at compile time what C varargs would turn into garbage.
static_assert(KE_FormatArgTraits<int>::value && KE_FormatArgTraits<unsigned>::value, "");
// Varargs turn a float into a double, so both types can serve the same %f.
static_assert(KE_FormatArgTraits<double>::value && KE_FormatArgTraits<float>::value, "");
static_assert(KE_FormatArgTraits<const char16_t*>::value && KE_FormatArgTraits<char16_t*>::value, "");
static_assert(!KE_FormatArgTraits<CKolvarString>::value, "a string object must not reach the formatter");
// %s reads char16_t units; wchar_t or char text has units of another size and would be read with
// the wrong stride.
static_assert(!KE_FormatArgTraits<const wchar_t*>::value && !KE_FormatArgTraits<const char*>::value, "");
// A long long is wider than the int that an integer conversion fetches, and a pointer to int is a
// scan destination, not a value to print.
static_assert(!KE_FormatArgTraits<long long>::value && !KE_FormatArgTraits<int*>::value, "");
static_assert(KE_ScanArgTraits<int*>::value && KE_ScanArgTraits<float*>::value, "");
// This type carries a buffer together with its capacity, which lets %s stop in time.
static_assert(KE_ScanArgTraits<CKolvarScanText>::value, "");
static_assert(!KE_ScanArgTraits<char16_t*>::value, "a bare buffer has no size");
// %f stores a float, so a double destination would be filled only in part. An int passed by value
// gives no place to store to.
static_assert(!KE_ScanArgTraits<double*>::value && !KE_ScanArgTraits<int>::value, "");
static_assert(!KE_ScanArgTraits<CKolvarString*>::value, "");

TEST(KolvarStringFormat, FromIntAndFromUInt)
{
    // A negative number is written as a sign and a magnitude, not as two's complement: -255 in
    // base 16 is "-ff". INT_MIN is the edge case, because its magnitude 2147483648 does not fit an
    // int. A base below 2 falls back to decimal.
    struct Case {
        int value, base;
        const char* expected;
    } cases[] = {
        {0, 10, "0"},       {123, 10, "123"},         {-255, 16, "-ff"},   {255, 16, "ff"},
        {INT_MIN, 10, "-2147483648"}, {INT_MIN, 16, "-80000000"}, {5, 2, "101"}, {-8, 8, "-10"},
        {42, 0, "42"},      {42, 1, "42"},            {42, -3, "42"},  // no division by zero, no endless loop
    };
    for (const Case& c : cases) {
        CKolvarString s;
        s.FromInt(c.value, c.base);
        EXPECT_EQ(Narrow(s), c.expected) << c.value << " base " << c.base;
    }
    CKolvarString s;
    // All 32 bits count as magnitude here, so the pattern that would be -1 as an int gives
    // 4294967295.
    s.FromUInt(0xFFFFFFFFu, 16);
    EXPECT_EQ(Narrow(s), "ffffffff");
    s.FromUInt(0xFFFFFFFFu, 10);
    EXPECT_EQ(Narrow(s), "4294967295");
    // Zero still needs one digit; a loop that runs only while the value is nonzero would give
    // empty text.
    s.FromUInt(0, 16);
    EXPECT_EQ(Narrow(s), "0");
}

TEST(KolvarStringFormat, FromFloat)
{
    // Digits are cut, not rounded: 1.999f with 2 decimals is "1.99". A zero fraction shrinks to
    // ".0" whatever the count, zero decimals drop the point as well, and a negative count leaves
    // the bare point, as in "1.". The sign survives when only zeros are left, as in "-0.0". 0.1f
    // lies just above 0.1 yet gives 0.099999964, so the error of the digit arithmetic is part of
    // the expected text.
    struct Case {
        float value;
        int decimals;
        const char* expected;
    } cases[] = {
        {2.5f, 2, "2.50"},   {2.0f, 2, "2.0"},    {2.9f, 0, "2"},      {-0.5f, 1, "-0.5"},
        {0.1f, 9, "0.099999964"}, {0.0f, 5, "0.0"}, {0.0f, 0, "0"},    {-0.0f, 3, "-0.0"},
        {-0.01f, 1, "-0.0"}, {1.999f, 2, "1.99"}, {1.5f, -2, "1."},    {16777216.0f, 2, "16777216.0"},
        {3e9f, 1, "3000000000.0"}, {INFINITY, 2, "inf"}, {-INFINITY, 2, "-inf"}, {NAN, 2, "nan"},
    };
    for (const Case& c : cases) {
        CKolvarString s;
        s.FromFloat(c.value, c.decimals);
        EXPECT_EQ(Narrow(s), c.expected) << c.value << " with " << c.decimals;
    }
}

TEST(KolvarStringFormat, FromFloatMatchesExactOracle)
{
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's file.
    const std::string path = "string_oracle_float_" + std::to_string(::getpid()) + ".out";
    const std::string command = std::string(KOLVAR_PYTHON) + " " + KOLVAR_TEST_DIR + "/string_oracle.py float " + path;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    unsigned bits;
    int decimals, checked = 0, failed = 0;
    char expected[128];
    // One row holds the float's bits in hex, the decimals and the expected text. The width 127
    // leaves room for the terminating zero in the 128-byte array.
    while (std::fscanf(f, "%x %d %127s", &bits, &decimals, expected) == 3) {
        float value;
        // Copying the bits keeps the exact value, including negative zero and NaN patterns, which
        // a trip through decimal text could change.
        std::memcpy(&value, &bits, sizeof value);
        CKolvarString s;
        s.FromFloat(value, decimals);
        // The right side of && runs only on a mismatch, so failed counts every mismatch while only
        // the first ten are printed.
        if (Narrow(s) != expected && failed++ < 10)
            ADD_FAILURE() << std::hex << bits << std::dec << " with " << decimals << ": " << Narrow(s) << " != "
                          << expected;
        checked++;
    }
    std::fclose(f);
    std::remove(path.c_str());
    EXPECT_EQ(failed, 0);
    // Without a minimum, an empty or cut oracle file would pass with nothing checked.
    EXPECT_GE(checked, 100000);
}

TEST(KolvarStringFormat, FromFloatAgreesWithPrintfOnExactValues)
{
    // Sixteenths with at least four decimals print exactly, so cutting and rounding agree; a zero
    // fraction is the one place the engine writes ".0" instead.
    for (int whole : {0, 1, 7, 1000, 65535, (1 << 19) + 3}) {
        for (int sixteenth = 1; sixteenth < 16; sixteenth++) {
            for (int decimals = 4; decimals <= 9; decimals++) {
                for (float sign : {1.0f, -1.0f}) {
                    // The largest whole part, 524291, needs 20 bits and the sixteenths need 4
                    // more. That makes 24, just the precision of a float, so the sum is exact; a
                    // larger whole part would break the comparison.
                    const float value = sign * (whole + sixteenth / 16.0f);
                    char expected[64];
                    std::snprintf(expected, sizeof expected, "%.*f", decimals, static_cast<double>(value));
                    CKolvarString s;
                    s.FromFloat(value, decimals);
                    EXPECT_EQ(Narrow(s), expected);
                }
            }
        }
    }
}

TEST(KolvarStringFormat, FormatTable)
{
    CKolvarString s;
    struct Case {
        std::u16string expected;
        std::u16string actual;
    };
    // One string serves all the cases, so text left over from an earlier call would show up in a
    // later one. Units copies the result out before the next call replaces it.
    auto F = [&](auto... args) {
        s.Format(args...);
        return Units(s);
    };
    // After '%', a first digit is the fill and the next character minus '0' is the width, whatever
    // that character is. In "%0zd" the width is 'z' - '0' = 122 - 48 = 74, hence 73 zeros and the
    // "1". In "%5d" the 'd' is used up as the width, so no conversion is left. The width counts
    // the minus sign: -5 at width 3 is "0-5". A finite double beyond the range of float, such as
    // 1e300, prints as inf.
    const Case cases[] = {
        {u"05:07", F(L"%02d:%02d", 5, 7)},
        {u"12345", F(L"%04d", 12345)},
        {u"0-5", F(L"%03d", -5)},
        {u"0x1234abcd", F(L"0x%08x", 0x1234ABCD)},
        {u"FF", F(L"%X", 255)},
        {u"-2147483647", F(L"%d", -2147483647)},
        {u"4294967295", F(L"%u", 0xFFFFFFFFu)},
        {u"1.500000000", F(L"%f", 1.5)},
        {u"1.99", F(L"%.2f", 1.999)},
        {u"3.0", F(L"%.2f", 3.0)},
        {u"", F(L"%5d", 1)},
        {u"100%", F(L"100%%")},
        {u"A", F(L"%cA", 65)},  // %c takes no argument
        {u"7", F(L"%c%d", 7)},
        {u"50", F(L"50%")},
        {u"x", F(L"x%s", nullptr)},
        {u"pack_3.kmp", F(L"%s_%d.kmp", u"pack", 3)},
        {u"2026-12-17, 09:37:05", F(L"%04d-%02d-%02d, %02d:%02d:%02d", 2026, 12, 17, 9, 37, 5)},
        {u"radial_gradient_ff000080_00ff00ff", F(L"radial_gradient_%08x_%08x", 0xFF000080u, 0x00FF00FFu)},
        {u"ff 10", F(L"%lx %ld", 255, 10)},
        // Precision persists until a %f uses it; width and fill persist until an integer uses them.
        {u"1.5 1.500000000", F(L"%.1f %f", 1.5, 1.5)},
        {u"7 1.25", F(L"%.2d %f", 7, 1.25)},
        {u"ab00007", F(L"%05s%d", u"ab", 7)},
        {u"1.2", F(L"%.1s%f", u"", 1.25)},
        // A number longer than the width gets no fill; the minus sign follows the fill.
        {u"-12", F(L"%02d", -12)},
        {u"", F(L"%0", 9)},
        {std::u16string(73, u'0') + u"1", F(L"%0zd", 1)},
        // A conversion without an argument prints nothing and reads nothing.
        {u"a= b= c=", F(L"a=%d b=%s c=%f")},
        {u"n=1 m=", F(L"n=%d m=%d", 1)},
        // An argument of the wrong kind is taken and prints nothing.
        {u"[] [2]", F(L"[%d] [%d]", u"text", 2)},
        {u"[]", F(L"[%s]", 5)},
        {u"[]", F(L"[%.1f]", 2)},
        {u"inf -inf 340282346638528859811704183484516925440.0", F(L"%f %f %.1f", 1e300, -1e300, 3.4028234663852886e38)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(KolvarStringFormat, FormatStringHandling)
{
    CKolvarString s("keep");
    // A null format leaves the old text alone. The cast gives the null pointer the type that the
    // wide overload takes.
    s.Format(static_cast<const wchar_t*>(nullptr), 1);
    EXPECT_EQ(Units(s), u"keep");
    s.FormatUtf16(static_cast<const char16_t*>(nullptr), 1);
    EXPECT_EQ(Units(s), u"keep");
    // An empty format, unlike a null one, is a real result: it replaces the text and leaves no
    // storage behind.
    s.Format(L"");
    EXPECT_EQ(s.GetBuffer(), nullptr);

    // Wide formats keep the low 16 bits of each character.
    const wchar_t wide[] = {L'<', 0x1F600, L'%', L'd', L'>', 0};
    // 0x1F600 loses its top bits and becomes 0xF600. In the expected literal the escape ends after
    // four digits, so the 3 that follows is the formatted number.
    s.Format(wide, 3);
    EXPECT_EQ(Units(s), std::u16string(u"<\uf6003>"));

    // The string's own text may be the format or an argument.
    s.AssignUtf16(u"old");
    // The argument points into the storage that the result will replace, so the old buffer has to
    // live until the new text is complete.
    s.FormatUtf16(u"<%s>", s.GetBuffer());
    EXPECT_EQ(Units(s), u"<old>");
    s.AssignUtf16(u"%d!");
    s.FormatUtf16(s.GetBuffer(), 4);
    EXPECT_EQ(Units(s), u"4!");

    // The result is cut like any zero-terminated input.
    std::u16string big(400000, u'z');
    // The two arguments ask for 800000 units, of which 511999 remain.
    s.FormatUtf16(u"%s%s", big.c_str(), big.c_str());
    EXPECT_EQ(s.GetLength(), 511999);
    s.FormatUtf16(u"%9d", 1);  // fill '9', width 'd' - '0', and no conversion letter left
    EXPECT_EQ(s.GetBuffer(), nullptr);
}

TEST(KolvarStringFormat, FormatVCore)
{
    CKolvarString s;
    FormatVia(s, u"%s:%d %x %.3f %u%%", u"host", 5000, 255, 2.5, 7u);
    EXPECT_EQ(Units(s), u"host:5000 ff 2.500 7%");
    // %c fetches nothing from the va_list. If it took an argument, %d would read past the 3.
    FormatVia(s, u"%c%d", 3);
    EXPECT_EQ(Units(s), u"3");
    // The text of the previous call stays, as with the front ends.
    FormatVia(s, nullptr);
    EXPECT_EQ(Units(s), u"3");
}

TEST(KolvarStringFormat, ScanTable)
{
    // The starting value -1 tells "nothing stored" apart from a stored 0.
    int i = -1;
    float f = -1;
    // A conversion on nonempty text stores a value even when it finds no digit: "abc" gives 0 and
    // counts as 1. Literal text is searched for, and if it is missing the position stays, so "#%d"
    // still reads "12". A minus met anywhere before the first digit counts once: both "a-b-c5" and
    // "--3" come out negative. %x knows no prefix, so "0x1f" stops at the x with 0.
    struct IntCase {
        const char16_t* text;
        const wchar_t* format;
        int stored;
        int value;
    } ints[] = {
        {u"abc", L"%d", 1, 0},        {u"x-12y", L"%d", 1, -12},     {u"  42", L"%d", 1, 42},
        {u"x#12", L"#%d", 1, 12},     {u"12", L"#%d", 1, 12},        {u"xxa5a7", L"a%d", 1, 5},
        {u"7", L"%d %d", 1, 7},       {u"a-b-c5", L"%d", 1, -5},     {u"--3", L"%d", 1, -3},
        {u"ff00ff", L"%x", 1, 0xFF00FF}, {u"0x1f", L"%x", 1, 0},     {u"FfA", L"%x", 1, 0xFFA},
        {u"zz", L"%x", 1, 0},         {u"", L"%d", 0, -1},           {u"5", L"", 0, -1},
        {u"5", L"%c", 0, -1},         {u"5", L"%", 0, -1},
        // Accumulation wraps like a 32-bit int, without signed overflow.
        {u"99999999999", L"%d", 1, static_cast<int>(99999999999ull & 0xFFFFFFFFu)},
        {u"-2147483648", L"%d", 1, INT_MIN},
        {u"123456789", L"%x", 1, 0x23456789},
    };
    for (const IntCase& c : ints) {
        i = -1;
        // The text goes to the message as an address, because a char stream has no text output for
        // char16_t.
        EXPECT_EQ(CKolvarString(c.text).Scan(c.format, &i), c.stored) << static_cast<const void*>(c.text);
        EXPECT_EQ(i, c.value);
    }
    // The expected values repeat the scanner's float steps, since the comparison is exact and
    // 1.25f could differ in the last bit. A comma works as the point. A point before the first
    // digit is skipped, so ".5" is 5, and a second point is ignored, so "1.2.3" reads as 1.23.
    struct FloatCase {
        const char16_t* text;
        float value;
    } floats[] = {
        {u"1,25", 1.0f + 2 * 0.1f + 5 * (0.1f * 0.1f)},
        {u".5", 5.0f},
        {u"-.5", -5.0f},
        {u"x-3.5", -3.5f},
        {u"1.2.3", 1.0f + 2 * 0.1f + 3 * (0.1f * 0.1f)},
        {u"abc", 0.0f},
        {u"12", 12.0f},
    };
    for (const FloatCase& c : floats) {
        f = -1;
        EXPECT_EQ(CKolvarString(c.text).Scan(L"%f", &f), 1);
        EXPECT_EQ(f, c.value);
    }
    f = 1;
    // The sign is applied even without digits. Since -0.0f == 0.0f, only signbit can show it.
    CKolvarString(u"-").Scan(L"%f", &f);
    EXPECT_TRUE(f == 0.0f && std::signbit(f));
}

TEST(KolvarStringFormat, ScanSeveralValues)
{
    int v[6] = {};
    EXPECT_EQ(CKolvarString("17.12.2026 09:37:05").Scan(L"%d.%d.%d %d:%d:%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 6);
    EXPECT_EQ(std::vector<int>(v, v + 6), (std::vector<int>{17, 12, 2026, 9, 37, 5}));

    char16_t host[32];
    int port = 0;
    // %s ends at the literal character that follows it in the format, here the colon.
    EXPECT_EQ(CKolvarString("host:5000").Scan(L"%s:%d", KE_ScanText(host), &port), 2);
    EXPECT_EQ(std::u16string(host), u"host");
    EXPECT_EQ(port, 5000);

    char16_t name[32];
    // The text ends without the '\n' that the format still names; this does not change the count.
    EXPECT_EQ(CKolvarString("NAME=English\r").Scan(L"NAME=%s\r\n", KE_ScanText(name)), 1);
    EXPECT_EQ(std::u16string(name), u"English");
    int special = 0;
    EXPECT_EQ(CKolvarString("SPECIAL_CHARS=12\r\n").Scan(L"SPECIAL_CHARS=%d\r\n", &special), 1);
    EXPECT_EQ(special, 12);

    // "%s" at the end, or before another conversion, takes the rest of the text.
    EXPECT_EQ(CKolvarString("  tail text").Scan(L"%s", KE_ScanText(name)), 1);
    EXPECT_EQ(std::u16string(name), u"tail text");
    int n = 0;
    // With no literal after %s, all of "ab12" goes into name. Nothing is left for %d, so n keeps
    // its 0.
    EXPECT_EQ(CKolvarString("ab12").Scan(L"%s%d", KE_ScanText(name), &n), 1);
    EXPECT_EQ(std::u16string(name), u"ab12");
    EXPECT_EQ(n, 0);
}

TEST(KolvarStringFormat, ScanTextNeverPassesItsDestination)
{
    char16_t small[5];
    // The 0x55 bytes make small[4] a guard unit: with a stated capacity of 4, it must still read
    // 0x5555 after the scan.
    std::memset(small, 0x55, sizeof small);
    // The capacity includes the terminating zero, so 4 units hold "abc".
    EXPECT_EQ(CKolvarString("abcdefgh:9").Scan(L"%s:", CKolvarScanText{small, 4}), 1);
    EXPECT_EQ(std::u16string(small), u"abc");
    EXPECT_EQ(small[4], 0x5555);

    int port = 0;
    // KE_ScanText takes the size from the array, 5 units here, so four letters fit. The rest of
    // the name is skipped up to the colon, otherwise the port would not be found.
    EXPECT_EQ(CKolvarString("longhostname:80").Scan(L"%s:%d", KE_ScanText(small), &port), 2);
    EXPECT_EQ(std::u16string(small), u"long");
    EXPECT_EQ(port, 80);

    // No room, or no buffer, stores nothing; the text is still passed over.
    EXPECT_EQ(CKolvarString("abc:7").Scan(L"%s:%d", CKolvarScanText{small, 0}, &port), 1);
    EXPECT_EQ(port, 7);
    EXPECT_EQ(CKolvarString("abc:8").Scan(L"%s:%d", CKolvarScanText{nullptr, 9}, &port), 1);
    EXPECT_EQ(port, 8);
}

TEST(KolvarStringFormat, ScanMissingNullAndWrongArguments)
{
    int a = -1, b = -1;
    float f = -1;
    EXPECT_EQ(CKolvarString("1 2").Scan(L"%d %d", &a), 1);
    EXPECT_EQ(a, 1);
    // The null destination uses up its argument and its number in the text, but it is not counted.
    EXPECT_EQ(CKolvarString("1:2").Scan(L"%d:%d", nullptr, &b), 1);
    EXPECT_EQ(b, 2);
    a = -1;
    EXPECT_EQ(CKolvarString("1.5 3").Scan(L"%d %d", &f, &a), 1);
    EXPECT_EQ(f, -1);
    EXPECT_EQ(a, 5);  // the first %d read "1" into nothing, the second goes on after it
    EXPECT_EQ(CKolvarString("x").Scan(static_cast<const wchar_t*>(nullptr), &a), 0);
    EXPECT_EQ(CKolvarString().Scan(L"%d", &a), 0);
}

TEST(KolvarStringFormat, ScanVCore)
{
    int port = 0;
    float scale = 0;
    char16_t host[16];
    // Through varargs the destination is passed by address, while the typed front end takes it by
    // value.
    CKolvarScanText text{host, 16};
    EXPECT_EQ(ScanVia(CKolvarString("srv:4242 x1.5"), u"%s:%d x%f", &text, &port, &scale), 3);
    EXPECT_EQ(std::u16string(host), u"srv");
    EXPECT_EQ(port, 4242);
    EXPECT_EQ(scale, 1.5f);
    // The cast makes the variadic argument an int*, the type that %d fetches.
    EXPECT_EQ(ScanVia(CKolvarString("7"), u"%d", static_cast<int*>(nullptr)), 0);
    EXPECT_EQ(CKolvarString("a7").ScanUtf16(u"a%d", &port), 1);
    EXPECT_EQ(port, 7);
}
