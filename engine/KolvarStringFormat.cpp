// CKolvarString number text, the formatter and the reader. Written by hand: the engine's formats are
// not the C library's (persistent precision, width and fill; forward literal search when reading).
#include "KolvarString.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Digits of a magnitude, most significant first, into out (room for 33 units); returns the count.
int UnsignedDigits(char16_t* out, uint32_t value, int base)
{
    if (base < 2)
        base = 10;  // base 0 would divide by zero and base 1 never end
    char16_t reversed[33];
    int n = 0;
    // The test comes last so that 0 still yields one digit. Remainders arrive lowest digit first,
    // hence the reversal below: 26 in base 16 gives 10, then 1, and comes out as "1a".
    do {
        const uint32_t digit = value % static_cast<uint32_t>(base);
        value /= static_cast<uint32_t>(base);
        if (base == 16)
            reversed[n++] = static_cast<char16_t>(digit < 10 ? u'0' + digit : u'a' + digit - 10);
        else
            reversed[n++] = static_cast<char16_t>(u'0' + digit);
    } while (value != 0);
    for (int i = 0; i < n; i++)
        out[i] = reversed[n - 1 - i];
    return n;
}

// Needs one unit more than UnsignedDigits for the sign, so callers pass 34: a minus and the 32
// binary digits of the lowest int fit.
int SignedDigits(char16_t* out, int value, int base)
{
    if (value < 0) {
        // Negating in unsigned arithmetic is defined for the lowest int too: -2147483648 becomes
        // the magnitude 2147483648, which an int could not hold.
        out[0] = u'-';
        return 1 + UnsignedDigits(out + 1, 0u - static_cast<uint32_t>(value), base);
    }
    return UnsignedDigits(out, static_cast<uint32_t>(value), base);
}

// The work buffer of the formatter. It stops taking units at the longest text a string is built
// from, so no format can make it grow without bound.
class CFormatBuffer {
public:
    // A failed first allocation sets m_failed at once, so later Puts do nothing and the caller
    // learns of it from Failed() at the end.
    CFormatBuffer() : m_units(static_cast<char16_t*>(std::malloc(512 * sizeof(char16_t)))), m_size(512), m_length(0),
                      m_failed(m_units == nullptr) {}
    ~CFormatBuffer() { std::free(m_units); }

    void Put(char16_t unit)
    {
        // Reaching the limit just drops further units and is not a failure; the text cut there is
        // still used.
        if (m_failed || m_length >= KE_STRING_MAX_INPUT)
            return;
        if (m_length == m_size) {
            // Doubling runs from 512 to 262144; the next step would be 524288 and is held to the
            // limit, 511999.
            int size = m_size * 2;
            if (size > KE_STRING_MAX_INPUT)
                size = KE_STRING_MAX_INPUT;
            char16_t* grown = static_cast<char16_t*>(std::realloc(m_units, static_cast<size_t>(size) * sizeof(char16_t)));
            // The old block stays valid when realloc fails, so m_units is kept for the destructor
            // to free. The failure is permanent: no later Put can succeed and leave a gap in the
            // text.
            if (!grown) {
                m_failed = true;
                return;
            }
            m_units = grown;
            m_size = size;
        }
        m_units[m_length++] = unit;
    }
    void Put(const char16_t* units, int n)
    {
        for (int i = 0; i < n; i++)
            Put(units[i]);
    }
    void PutText(const char16_t* text)
    {
        if (!text)
            return;
        // The limit and failure tests stop the walk early; Put alone would refuse the units but
        // the loop would still run to the end of a long text.
        for (; *text && m_length < KE_STRING_MAX_INPUT && !m_failed; text++)
            Put(*text);
    }

    // The units carry no terminating zero, so they are to be read together with Length().
    const char16_t* Units() const { return m_units; }
    int Length() const { return m_length; }
    bool Failed() const { return m_failed; }

private:
    char16_t* m_units;
    int m_size;
    int m_length;
    bool m_failed;
};

// FromFloat's text, from the float's bits (see FromFloat); appended to out.
void FloatText(CFormatBuffer& out, float value, int decimals)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // For a normal float the value is m * 2^(e - 23), m being the 24-bit mantissa with its implied
    // top bit. Zero and denormals get that bit as well, but their e of -127 shifts every bit out
    // below, so they print as 0.0.
    const int e = static_cast<int>((bits >> 23) & 0xFF) - 127;
    const uint32_t m = (bits & 0x7FFFFF) | 0x800000;
    if (bits >> 31)
        out.Put(u'-');
    if (e == 128) {
        // Infinity and NaN have no digits.
        const char* word = (bits & 0x7FFFFF) ? "nan" : "inf";
        for (; *word; word++)
            out.Put(static_cast<char16_t>(*word));
        return;
    }
    // The integer part is wide enough for every finite float, so values of 2^31 and more still give
    // their exact digits.
    unsigned __int128 integer;
    // Fraction in units of 2^-24. For 2.5, e is 1 and m is 0xA00000: the integer is m >> 22 = 2
    // and the fraction is 0x800000, one half.
    uint32_t fraction;
    if (e >= 23) {
        // The largest finite exponent is 127, so the 24-bit mantissa moves up by at most 104 bits
        // and just fits 128.
        integer = static_cast<unsigned __int128>(m) << (e - 23);
        fraction = 0;
    } else if (e >= 0) {
        integer = m >> (23 - e);
        // The shift may push high bits out of the 32-bit word; they belong to the integer part,
        // and the mask keeps the 24 fraction bits.
        fraction = (m << (e + 1)) & 0xFFFFFF;
    } else {
        integer = 0;
        const int shift = -e - 1;
        // Shifting a 32-bit value by 32 or more is undefined, hence the test. Bits below 2^-24 are
        // dropped here, part of the cutting that FromFloat promises.
        fraction = shift >= 32 ? 0 : m >> shift;
    }
    // The largest float has 39 integer digits, so 40 units are enough.
    char16_t reversed[40];
    int n = 0;
    do {
        reversed[n++] = static_cast<char16_t>(u'0' + static_cast<int>(integer % 10));
        integer /= 10;
    } while (integer != 0);
    while (n > 0)
        out.Put(reversed[--n]);
    if (decimals == 0)
        return;
    out.Put(u'.');
    // A whole number gets a single zero whatever the precision: 3 with nine decimals is "3.0",
    // whereas 2.5 with three is "2.500".
    if (fraction == 0) {
        out.Put(u'0');
        return;
    }
    if (decimals > KE_STRING_MAX_INPUT)
        decimals = KE_STRING_MAX_INPUT;
    for (int i = 0; i < decimals; i++) {
        // Each step moves one decimal digit above bit 24: one half, 0x800000, times 10 is
        // 0x5000000, giving 5 and a remainder of 0. The product stays below 10 * 2^24, so it
        // cannot overflow.
        fraction *= 10;
        out.Put(static_cast<char16_t>(u'0' + (fraction >> 24)));
        fraction &= 0xFFFFFF;
    }
}

// A double beyond the float range becomes an infinity of its sign rather than undefined behaviour.
float ToSingle(double value)
{
    if (value > FLT_MAX)
        return INFINITY;
    if (value < -FLT_MAX)
        return -INFINITY;
    // NaN fails both comparisons and arrives here, where the cast keeps it a NaN for FloatText to
    // spell out.
    return static_cast<float>(value);
}

// Where the formatter's arguments come from: C varargs trusted to match the format, or the checked
// list of the template front end, which answers "none" past its end or for a wrong kind.
struct CVarArgs {
    // A pointer, so that each va_arg advances the one list shared by all the calls; a copy would
    // not carry the position on.
    va_list* list;
    bool Integer(uint32_t& value) { value = static_cast<uint32_t>(va_arg(*list, int)); return true; }
    // Varargs promote float to double, so one fetch serves both types.
    bool Real(double& value) { value = va_arg(*list, double); return true; }
    bool Text(const char16_t*& value) { value = va_arg(*list, const char16_t*); return true; }
    int* IntPtr() { return va_arg(*list, int*); }
    float* FloatPtr() { return va_arg(*list, float*); }
    CKolvarScanText ScanText()
    {
        const CKolvarScanText* text = va_arg(*list, const CKolvarScanText*);
        return text ? *text : CKolvarScanText{nullptr, 0};
    }
};

struct CListArgs {
    using Arg = CKolvarString::FormatArg;
    const Arg* args;
    int count;
    int next;
    const Arg* Take(int kind)
    {
        if (next >= count)
            return nullptr;
        // The argument is used up even when its kind is wrong, which keeps later conversions lined
        // up: "%d %s" given 1.5 and a text prints nothing for %d and still prints the text.
        const Arg* arg = &args[next++];
        return arg->kind == kind ? arg : nullptr;
    }
    bool Integer(uint32_t& value)
    {
        const Arg* arg = Take(Arg::INTEGER);
        if (arg)
            value = arg->integer;
        return arg != nullptr;
    }
    bool Real(double& value)
    {
        const Arg* arg = Take(Arg::REAL);
        if (arg)
            value = arg->real;
        return arg != nullptr;
    }
    bool Text(const char16_t*& value)
    {
        const Arg* arg = Take(Arg::TEXT);
        if (arg)
            value = arg->text;
        // True means an argument of the right kind was there; the text itself may be null, which
        // PutText ignores.
        return arg != nullptr;
    }
    int* IntPtr()
    {
        const Arg* arg = Take(Arg::INT_PTR);
        return arg ? arg->intPtr : nullptr;
    }
    float* FloatPtr()
    {
        const Arg* arg = Take(Arg::FLOAT_PTR);
        return arg ? arg->floatPtr : nullptr;
    }
    CKolvarScanText ScanText()
    {
        const Arg* arg = Take(Arg::SCAN_TEXT);
        return arg ? arg->scanText : CKolvarScanText{nullptr, 0};
    }
};

template <typename Args>
bool FormatInto(CFormatBuffer& out, const char16_t* format, Args& args)
{
    // These outlive a single conversion: a precision waits for the next %f and a width for the
    // next integer, so "%.2d %f" prints its float with two decimals.
    int precision = 9, width = 0;
    char16_t fill = 0;
    const char16_t* f = format;
    while (*f) {
        if (*f != u'%') {
            out.Put(*f++);
            continue;
        }
        char16_t c = *++f;
        if (c == 0)
            break;
        if (c == u'l') {
            c = *++f;
        } else if (c == u'.') {
            // Checked before f moves by 2, which would otherwise step over the terminating zero. A
            // format that ends inside a conversion ends the loop, and the text built so far is
            // kept.
            if (f[1] == 0)
                break;
            precision = f[1] - u'0';
            f += 2;
            c = *f;
        } else if (c >= u'0' && c <= u'9') {
            // The first digit is the fill unit and the second the width: "%08x" pads with '0' to 8
            // units, turning 255 into "000000ff".
            fill = c;
            if (f[1] == 0)
                break;
            width = f[1] - u'0';
            f += 2;
            c = *f;
        }
        if (c == 0)
            break;
        f++;
        switch (c) {
        case u'd':
        case u'u':
        case u'x':
        case u'X': {
            uint32_t value = 0;
            if (args.Integer(value)) {
                char16_t digits[34];
                int n = c == u'd' ? SignedDigits(digits, static_cast<int>(value), 10)
                                  : UnsignedDigits(digits, value, c == u'u' ? 10 : 16);
                if (c == u'X') {
                    for (int i = 0; i < n; i++) {
                        if (digits[i] >= u'a' && digits[i] <= u'f')
                            digits[i] = static_cast<char16_t>(digits[i] - 0x20);
                    }
                }
                if (width != 0) {
                    // Text longer than the width is not cut, as the count is then not positive and
                    // the loop does not run.
                    for (int i = width - n; i > 0 && out.Length() < KE_STRING_MAX_INPUT; i--)
                        out.Put(fill);
                    fill = 0;
                }
                out.Put(digits, n);
            }
            // Reset even when no argument was taken, so the width does not pass to a later
            // integer; %f does the same with its precision.
            width = 0;
            break;
        }
        case u'f': {
            double value = 0;
            if (args.Real(value))
                FloatText(out, ToSingle(value), precision);
            precision = 9;
            break;
        }
        case u's':
        case u'S': {
            const char16_t* text = nullptr;
            if (args.Text(text))
                out.PutText(text);
            break;
        }
        case u'%':
            out.Put(u'%');
            break;
        default:
            break;
        }
    }
    // False stands for failed memory alone; a missing argument or an unknown conversion just
    // prints nothing.
    return !out.Failed();
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

template <typename Args>
int ScanFrom(const char16_t* text, int length, const char16_t* format, Args& args)
{
    if (length == 0 || !format || !*format)
        return 0;
    // p is the next unit to read in text and moves forward only; stored counts the destinations
    // actually written.
    int p = 0, stored = 0;
    const char16_t* f = format;
    for (;;) {
        // Literals are searched for, not matched: a missing one is passed over.
        for (; *f && *f != u'%'; f++) {
            // Spaces and control units in the format ask for nothing, since those in the text are
            // skipped before each conversion anyway.
            if (*f <= 0x20)
                continue;
            // Each literal unit is searched for on its own. With "port=%d" on "host port=80", 'p'
            // is found at index 5, the others follow, and %d starts at "80". When a unit is
            // missing, p stays where it was.
            for (int j = p; j < length; j++) {
                if (text[j] == *f) {
                    p = j + 1;
                    break;
                }
            }
        }
        while (p < length && text[p] <= 0x20)
            p++;
        if (*f == 0)
            return stored;
        const char16_t c = *++f;
        if (c == 0)
            return stored;
        f++;
        switch (c) {
        case u'd': {
            int* dst = args.IntPtr();
            bool negative = false;
            // Skips anything up to a digit, and a minus anywhere on the way negates the number. So
            // "%d%d" on "3-4" gives 3 and -4, while "%d-%d" consumes the minus as a literal and
            // gives 3 and 4. With no digit left, 0 is stored and counted.
            while (p < length && !IsDigit(text[p])) {
                if (text[p] == u'-')
                    negative = true;
                p++;
            }
            uint32_t value = 0;  // wraps like the int of old, without signed overflow
            while (p < length && IsDigit(text[p]))
                value = value * 10 + static_cast<uint32_t>(text[p++] - u'0');
            if (negative)
                value = 0u - value;
            if (dst) {
                *dst = static_cast<int>(value);
                stored++;
            }
            break;
        }
        case u'f': {
            float* dst = args.FloatPtr();
            bool negative = false;
            while (p < length && !IsDigit(text[p])) {
                if (text[p] == u'-')
                    negative = true;
                p++;
            }
            float value = 0.0f, scale = 0.1f;
            bool point = false;
            while (p < length && (IsDigit(text[p]) || text[p] == u'.' || text[p] == u',')) {
                const char16_t u = text[p++];
                // Point and comma both start the decimals, so "1,5" reads as 1.5; a further one
                // changes nothing. There is no exponent form, and "1e5" stops after the 1.
                if (u == u'.' || u == u',') {
                    point = true;
                } else if (!point) {
                    value = value * 10.0f + static_cast<float>(u - u'0');
                } else {
                    value += static_cast<float>(u - u'0') * scale;
                    scale *= 0.1f;
                }
            }
            if (negative)
                value = -value;
            if (dst) {
                *dst = value;
                stored++;
            }
            break;
        }
        case u'x': {
            int* dst = args.IntPtr();
            uint32_t value = 0;
            int digit;
            // Unlike %d, nothing but leading blanks is skipped: the value starts right at p, and
            // text with no hex digit there stores 0. Beyond eight digits the low 32 bits remain.
            while (p < length && (digit = HexDigit(text[p])) >= 0) {
                value = value * 16 + static_cast<uint32_t>(digit);
                p++;
            }
            if (dst) {
                *dst = static_cast<int>(value);
                stored++;
            }
            break;
        }
        case u's': {
            const CKolvarScanText dst = args.ScanText();
            // The unit after "%s" ends the text; "%" or the end of the format mean the end of the text.
            int end = length;
            const char16_t delimiter = *f;
            // A space counts as a delimiter here, so "%s %d" ends the text at the first space. If
            // the delimiter is not found, the text runs to the end of the string.
            if (delimiter != 0 && delimiter != u'%') {
                f++;
                for (int j = p; j < length; j++) {
                    if (text[j] == delimiter) {
                        end = j;
                        break;
                    }
                }
            }
            if (dst.units && dst.size > 0) {
                // With size 4, "abcdef" is stored as "abc" and a zero. p still moves to end
                // afterwards, so the units cut off are not offered to the next conversion.
                int n = end - p;
                if (n > dst.size - 1)
                    n = dst.size - 1;
                std::memcpy(dst.units, text + p, static_cast<size_t>(n) * sizeof(char16_t));
                dst.units[n] = 0;
                stored++;
            }
            p = end;
            break;
        }
        default:
            break;
        }
        // Once the text is used up, the remaining conversions do not run and their destinations
        // keep their old values; callers can tell by the returned count.
        if (p >= length)
            return stored;
    }
}

} // namespace

void CKolvarString::FromInt(int value, int base)
{
    char16_t digits[34];
    AssignUnits(digits, SignedDigits(digits, value, base));
}

void CKolvarString::FromUInt(unsigned int value, int base)
{
    char16_t digits[34];
    AssignUnits(digits, UnsignedDigits(digits, value, base));
}

void CKolvarString::FromFloat(float value, int decimals)
{
    CFormatBuffer out;
    FloatText(out, value, decimals);
    if (out.Failed())
        Clear();
    else
        AssignUnits(out.Units(), out.Length());
}

void CKolvarString::FormatV(const char16_t* format, va_list args)
{
    if (!format)
        return;
    va_list copy;
    // Where va_list is an array type, the parameter is really a pointer and &args would have the
    // wrong type. The local copy has the right one, leaves the caller's list unadvanced, and needs
    // its own va_end.
    va_copy(copy, args);
    CVarArgs source{&copy};
    CFormatBuffer out;
    // Built aside and assigned at the end: the format or a text argument may be this string's own.
    if (FormatInto(out, format, source))
        AssignUnits(out.Units(), out.Length());
    else
        Clear();
    va_end(copy);
}

void CKolvarString::FormatArgs(const char16_t* format, const FormatArg* args, int count)
{
    if (!format)
        return;
    CListArgs source{args, count, 0};
    CFormatBuffer out;
    if (FormatInto(out, format, source))
        AssignUnits(out.Units(), out.Length());
    else
        Clear();
}

void CKolvarString::FormatArgsWide(const wchar_t* format, const FormatArg* args, int count)
{
    if (!format)
        return;
    const CKolvarString narrow(format);
    // An empty string may have no buffer, and FormatArgs takes null as "leave the string alone".
    // The stand-alone zero makes an empty format produce an empty text instead.
    static const char16_t kEmpty[1] = {0};
    FormatArgs(narrow.GetLength() ? narrow.GetBuffer() : kEmpty, args, count);
}

int CKolvarString::ScanV(const char16_t* format, va_list args) const
{
    va_list copy;
    va_copy(copy, args);
    CVarArgs source{&copy};
    // m_units may be null for an empty string; ScanFrom tests the length before it touches the
    // text.
    const int stored = ScanFrom(m_units, GetLength(), format, source);
    va_end(copy);
    return stored;
}

int CKolvarString::ScanArgs(const char16_t* format, const FormatArg* args, int count) const
{
    CListArgs source{args, count, 0};
    return ScanFrom(m_units, GetLength(), format, source);
}

int CKolvarString::ScanArgsWide(const wchar_t* format, const FormatArg* args, int count) const
{
    if (!format)
        return 0;
    const CKolvarString narrow(format);
    // No substitute for an empty format is needed here: ScanFrom returns 0 for a null format and
    // an empty one alike.
    return ScanArgs(narrow.GetBuffer(), args, count);
}
