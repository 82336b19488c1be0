// Fuzz target of the engine string's readers of outside input: the UTF-8 decoder (with and without a
// limit), the file form read from a memory stream, and the formatter and reader driven by a format
// taken from the input (as a language pack's text would be), and the replace loop with a text, a find
// and a replacement cut from the input. The first byte chooses the reader.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "KolvarFile.h"
#include "KolvarString.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        abort();
}

CKolvarString Utf16(const uint8_t* data, size_t size)
{
    CKolvarString s;
    const int n = static_cast<int>(size / 2);
    if (n == 0)
        return s;
    char16_t* units = static_cast<char16_t*>(malloc((n + 1) * sizeof(char16_t)));
    for (int i = 0; i < n; i++)
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    units[n] = 0;
    s.AssignUtf16(units);
    free(units);
    return s;
}

void Utf8(const uint8_t* data, size_t size)
{
    // Exactly the input's bytes, no terminator: the limit is all that keeps the decoder inside.
    char* bytes = static_cast<char*>(malloc(size ? size : 1));
    memcpy(bytes, data, size);
    CKolvarString s;
    s.AssignUtf8(bytes, static_cast<int>(size));
    Check(s.GetLength() <= static_cast<int>(size));
    bool zero = false;
    for (int i = 0; i < s.GetLength(); i++)
        zero |= s.GetBuffer()[i] == 0;
    // Whatever was decoded encodes and decodes back to itself.
    const int n = s.ToUtf8(nullptr);
    char* again = static_cast<char*>(malloc(n));
    Check(s.ToUtf8(again) == n && again[n - 1] == 0);
    if (!zero) {
        CKolvarString back;
        back.AssignUtf8(again, -1);
        Check(back.Compare(s) == 0);
    }
    free(again);
    free(bytes);

    char* terminated = static_cast<char*>(malloc(size + 1));
    memcpy(terminated, data, size);
    terminated[size] = 0;
    s.AssignUtf8(terminated, -1);
    free(terminated);
}

void Read(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    uint8_t* block = static_cast<uint8_t*>(malloc(size));
    memcpy(block, data, size);
    CKolvarFile in;
    if (in.OpenMemory(block, static_cast<int>(size), KE_FILE_READ) == 1) {
        CKolvarString s;
        const int got = s.Read(&in);
        Check(got >= 0 && got <= static_cast<int>(size));
        if (s.GetLength() > 0) {
            // What was read writes back to the same bytes.
            Check(got == 4 + 2 * s.GetLength());
            uint8_t* copy = static_cast<uint8_t*>(malloc(got));
            CKolvarFile out;
            out.OpenMemory(copy, got, KE_FILE_WRITE);
            Check(s.Write(&out) == got && memcmp(copy, block, got) == 0);
            free(copy);
        }
    }
    free(block);
}

void FormatAndScan(const uint8_t* data, size_t size)
{
    const size_t half = size / 2 & ~size_t(1);
    const CKolvarString format = Utf16(data, half);
    const CKolvarString text = Utf16(data + half, size - half);
    static const char16_t kEmpty[1] = {0};
    const char16_t* f = format.GetLength() ? format.GetBuffer() : kEmpty;

    int a = 0, b = 0;
    float x = 0;
    char16_t small[4], large[64];
    const int stored = text.ScanUtf16(f, &a, KE_ScanText(small), &x, &b, KE_ScanText(large));
    Check(stored >= 0 && stored <= 5);
    text.ScanUtf16(f);
    text.ScanUtf16(f, nullptr, nullptr, &x);

    // A language text with more conversions than arguments, or of other kinds.
    CKolvarString out;
    out.FormatUtf16(f, text.GetBuffer(), 7);
    Check(out.GetLength() <= KE_STRING_MAX_INPUT);
    out.FormatUtf16(f, 1.5, -3, 0u, u"x");
    out.FormatUtf16(f);
}

void Replace(const uint8_t* data, size_t size)
{
    // Two length bytes cut the rest into find, replacement and text.
    if (size < 2)
        return;
    const size_t findBytes = 2 * (data[0] % 8 + 1), replBytes = 2 * (data[1] % 16);
    data += 2;
    size -= 2;
    if (size < findBytes + replBytes)
        return;
    const CKolvarString find = Utf16(data, findBytes), replacement = Utf16(data + findBytes, replBytes);
    CKolvarString text = Utf16(data + findBytes + replBytes, size - findBytes - replBytes);
    const int length = text.GetLength();
    // Every call ends, having replaced at most once per unit of the original text; a shorter
    // replacement leaves no occurrence behind.
    const int n = text.ReplaceAll(find, replacement);
    Check(n >= 0 && n <= length);
    Check(text.GetLength() == length + n * (replacement.GetLength() - find.GetLength()));
    if (replacement.GetLength() < find.GetLength())
        Check(text.Find(find, 0) < 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 4) {
    case 0:
        Utf8(data + 1, size - 1);
        break;
    case 1:
        Read(data + 1, size - 1);
        break;
    case 3:
        Replace(data + 1, size - 1);
        break;
    default:
        FormatAndScan(data + 1, size - 1);
        break;
    }
    return 0;
}
