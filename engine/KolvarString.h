// The engine's one text type: a value of 16-bit code units in exact-size heap storage, deep-copied,
// with its own number text, printf-like formatter and scanf-like reader.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <type_traits>

class CKolvarFile;

// Longest zero-terminated input the string takes: longer input is cut to this many units.
enum : int { KE_STRING_MAX_INPUT = 511999 };

// Lengths of zero-terminated text, at most KE_STRING_MAX_INPUT; 0 for null or empty text.
int KE_StrLen8(const char* text);
int KE_StrLen16(const char16_t* text);
int KE_StrLen32(const wchar_t* text);

// Destination of a "%s" conversion of Scan: room for `size` units, the terminating zero included.
// A longer text is cut to size - 1 units; a null buffer or a size below 1 stores nothing.
struct CKolvarScanText {
    char16_t* units;
    int size;
};

// A destination of Scan's "%s" made from a fixed array: Scan(L"%s:%d", KE_ScanText(host), &port).
template <int N>
inline CKolvarScanText KE_ScanText(char16_t (&units)[N])
{
    return CKolvarScanText{units, N};
}

class CKolvarString {
public:
    CKolvarString();
    CKolvarString(const CKolvarString& other);
    // Moves hand the storage over (containers shift their elements this way); the source is empty.
    CKolvarString(CKolvarString&& other) noexcept;
    explicit CKolvarString(const CKolvarString* other);
    CKolvarString(const char* text);
    CKolvarString(const wchar_t* text);
    CKolvarString(const char16_t* text);
    ~CKolvarString();

    CKolvarString& operator=(const CKolvarString& other);
    CKolvarString& operator=(CKolvarString&& other) noexcept;
    void Assign(const CKolvarString& other);
    void AssignAscii(const char* text);
    void AssignWide(const wchar_t* text);
    void AssignUtf16(const char16_t* text);
    // Decodes UTF-8 of at most three bytes a character; limit is a byte count, -1 for none. Never reads
    // past the limit nor past a zero byte, also inside a sequence cut short.
    void AssignUtf8(const char* bytes, int limit = -1);
    static CKolvarString* New();

    char16_t* GetBuffer() { return m_units; }
    const char16_t* GetBuffer() const { return m_units; }
    int GetLength() const { return m_count > 1 ? m_count - 1 : 0; }
    void SetAt(int index, char16_t unit);
    void Clear();
    // n units, the last one 0, for the caller to fill; null (and empty) when n is 1 or less.
    char16_t* Allocate(int n);
    void Resize(int n);

    int Compare(const CKolvarString& other) const;
    int CompareNoCase(const CKolvarString& other) const;
    int FindChar(char16_t unit, int start = 0) const;
    int ReverseFindChar(char16_t unit, int start = -1) const;
    int Find(const CKolvarString& sub, int start = 0) const;
    int StartsWith(const CKolvarString& other) const;
    int EndsWith(const CKolvarString& other) const;

    void Append(const CKolvarString& other);
    void AppendChar(char16_t unit);
    // count units of source from start, -1 for the rest; the range is clamped to the source's text.
    static CKolvarString Mid(const CKolvarString& source, int start, int count);
    int ReplaceFirst(const CKolvarString& find, const CKolvarString& replacement);
    // Replaces every occurrence. A replacement shorter than find searches again from the start after
    // each replacement (so "&amp;amp;" becomes "&"); a longer or equal one could make new occurrences
    // at its own edges without end, so each search continues after the text just inserted instead.
    int ReplaceAll(const CKolvarString& find, const CKolvarString& replacement);
    void MakeLower();
    void MakeUpper();

    // Both write a terminating zero byte and return the bytes including it (ToAscii: 0 for an empty
    // string); a null buffer only counts.
    int ToUtf8(char* buffer) const;
    int ToAscii(char* buffer) const;
    // A 32-bit unit count, then the units low byte first; each returns the bytes moved.
    int Write(CKolvarFile* file) const;
    // Refuses (string empty) a count below 0, above KE_STRING_MAX_INPUT or beyond the bytes left.
    int Read(CKolvarFile* file);
    // Defined beside KE_Hash (KolvarHashKey.cpp) and CMD5 (KolvarMD5.cpp).
    uint32_t Hash() const;
    void MD5HexInPlace();

    void FromInt(int value, int base = 10);
    void FromUInt(unsigned int value, int base = 10);
    // Cut, never rounded, from the float's own bits.
    void FromFloat(float value, int decimals);

    // Formatting. Conversions: %d %u %x %X take an integer of at most 32 bits, %f a double or float,
    // %s %S a 16-bit text (a string's GetBuffer), %% a '%'; "%.N" sets the precision of the next %f,
    // "%FW" fill unit F and width W of the next integer. The argument types are checked at compile time;
    // a conversion with no argument left, or with an argument of the wrong kind, prints nothing, so a
    // language text with more conversions than arguments is safe.
    template <typename... Args>
    void Format(const wchar_t* format, Args... args);
    template <typename... Args>
    void FormatUtf16(const char16_t* format, Args... args);
    // The formatter over C varargs: the caller passes exactly what the format asks for.
    void FormatV(const char16_t* format, va_list args);

    // Scanning; returns the number of values stored. %d and %x take an int*, %f a float*, %s a
    // CKolvarScanText (see above). A conversion with no argument left, with a null pointer or a
    // destination of the wrong kind reads its text but stores nothing.
    template <typename... Args>
    int Scan(const wchar_t* format, Args... args) const;
    template <typename... Args>
    int ScanUtf16(const char16_t* format, Args... args) const;
    // The reader over C varargs: %d %x int*, %f float*, %s CKolvarScanText* (never a bare buffer).
    int ScanV(const char16_t* format, va_list args) const;

    // One argument of the checked front ends.
    struct FormatArg {
        enum Kind : int { NONE, INTEGER, REAL, TEXT, INT_PTR, FLOAT_PTR, SCAN_TEXT };
        int kind;
        union {
            uint32_t integer;
            double real;
            const char16_t* text;
            int* intPtr;
            float* floatPtr;
            CKolvarScanText scanText;
        };
    };

private:
    template <typename T>
    static FormatArg MakeFormatArg(T value);
    template <typename T>
    static FormatArg MakeScanArg(T value);

    void FormatArgs(const char16_t* format, const FormatArg* args, int count);
    void FormatArgsWide(const wchar_t* format, const FormatArg* args, int count);
    int ScanArgs(const char16_t* format, const FormatArg* args, int count) const;
    int ScanArgsWide(const wchar_t* format, const FormatArg* args, int count) const;

    void AssignUnits(const char16_t* units, int length);

    char16_t* m_units;
    int32_t m_count;
};

// What the checked front ends accept, one argument at a time.
template <typename T>
struct KE_FormatArgTraits {
    using U = std::remove_cv_t<T>;
    static constexpr bool isInteger = (std::is_integral<U>::value || std::is_enum<U>::value) && sizeof(U) <= 4;
    static constexpr bool isReal = std::is_same<U, double>::value || std::is_same<U, float>::value;
    static constexpr bool isText = std::is_same<U, const char16_t*>::value || std::is_same<U, char16_t*>::value ||
                                   std::is_same<U, std::nullptr_t>::value;
    static constexpr bool value = isInteger || isReal || isText;
};

template <typename T>
struct KE_ScanArgTraits {
    using U = std::remove_cv_t<T>;
    static constexpr bool isInt = std::is_same<U, int*>::value;
    static constexpr bool isFloat = std::is_same<U, float*>::value;
    static constexpr bool isText = std::is_same<U, CKolvarScanText>::value;
    static constexpr bool isNull = std::is_same<U, std::nullptr_t>::value;
    static constexpr bool value = isInt || isFloat || isText || isNull;
};

template <typename T>
CKolvarString::FormatArg CKolvarString::MakeFormatArg(T value)
{
    using Traits = KE_FormatArgTraits<T>;
    static_assert(Traits::value,
                  "Format takes integers of at most 32 bits, float or double, and const char16_t* texts "
                  "(pass a string's GetBuffer(), never the string)");
    FormatArg arg;
    if constexpr (Traits::isInteger) {
        arg.kind = FormatArg::INTEGER;
        arg.integer = static_cast<uint32_t>(static_cast<int64_t>(value));
    } else if constexpr (Traits::isReal) {
        arg.kind = FormatArg::REAL;
        arg.real = static_cast<double>(value);
    } else if constexpr (std::is_same<typename Traits::U, std::nullptr_t>::value) {
        arg.kind = FormatArg::TEXT;
        arg.text = nullptr;
    } else {
        arg.kind = FormatArg::TEXT;
        arg.text = value;
    }
    return arg;
}

template <typename T>
CKolvarString::FormatArg CKolvarString::MakeScanArg(T value)
{
    using Traits = KE_ScanArgTraits<T>;
    static_assert(Traits::value, "Scan takes int* (%d %x), float* (%f) and CKolvarScanText (%s, see KE_ScanText)");
    FormatArg arg;
    if constexpr (Traits::isInt) {
        arg.kind = FormatArg::INT_PTR;
        arg.intPtr = value;
    } else if constexpr (Traits::isFloat) {
        arg.kind = FormatArg::FLOAT_PTR;
        arg.floatPtr = value;
    } else if constexpr (Traits::isText) {
        arg.kind = FormatArg::SCAN_TEXT;
        arg.scanText = value;
    } else {
        arg.kind = FormatArg::NONE;
        arg.intPtr = nullptr;
    }
    return arg;
}

template <typename... Args>
void CKolvarString::Format(const wchar_t* format, Args... args)
{
    const FormatArg list[sizeof...(Args) + 1] = {MakeFormatArg(args)..., FormatArg{FormatArg::NONE, {0}}};
    FormatArgsWide(format, list, static_cast<int>(sizeof...(Args)));
}

template <typename... Args>
void CKolvarString::FormatUtf16(const char16_t* format, Args... args)
{
    const FormatArg list[sizeof...(Args) + 1] = {MakeFormatArg(args)..., FormatArg{FormatArg::NONE, {0}}};
    FormatArgs(format, list, static_cast<int>(sizeof...(Args)));
}

template <typename... Args>
int CKolvarString::Scan(const wchar_t* format, Args... args) const
{
    const FormatArg list[sizeof...(Args) + 1] = {MakeScanArg(args)..., FormatArg{FormatArg::NONE, {0}}};
    return ScanArgsWide(format, list, static_cast<int>(sizeof...(Args)));
}

template <typename... Args>
int CKolvarString::ScanUtf16(const char16_t* format, Args... args) const
{
    const FormatArg list[sizeof...(Args) + 1] = {MakeScanArg(args)..., FormatArg{FormatArg::NONE, {0}}};
    return ScanArgs(format, list, static_cast<int>(sizeof...(Args)));
}
