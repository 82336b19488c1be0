// CKolvarString storage, conversions, comparison, search, editing and its file form.
#include "KolvarString.h"

#include "KolvarFile.h"

#include <cstdlib>
#include <cstring>

namespace {

// The count includes the terminator, and the units come back uninitialised. The block must come
// from malloc because the string releases it with free and AssignUtf8 may realloc it. Null when
// there is no memory.
char16_t* AllocUnits(int count)
{
    return static_cast<char16_t*>(std::malloc(static_cast<size_t>(count) * sizeof(char16_t)));
}

// Covers A to Z and U+00C0 to U+00D6, where the lower case form lies 0x20 higher: 0xC9 becomes
// 0xE9. Any other unit is returned unchanged.
char16_t LowerUnit(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0x00C0 && c <= 0x00D6))
        return static_cast<char16_t>(c + 0x20);
    return c;
}

// The mirror of LowerUnit, for a to z and U+00E0 to U+00F6.
char16_t UpperUnit(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= 0x00E0 && c <= 0x00F6))
        return static_cast<char16_t>(c - 0x20);
    return c;
}

// Unsigned unit order; a memcmp would compare the low bytes first on this machine.
int CompareUnits(const char16_t* a, const char16_t* b, int n)
{
    // The first difference decides. Callers pass a count that includes the shorter string's
    // terminator when a prefix has to sort first.
    for (int i = 0; i < n; i++) {
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

} // namespace

namespace {

// Zero-terminated input of any unit width, measured up to the input limit.
template <class Unit>
int MeasureZeroTerminated(const Unit* text)
{
    if (!text)
        return 0;
    int n = 0;
    // The limit is tested before the unit is read, so longer input is cut at KE_STRING_MAX_INPUT
    // and nothing past it is touched.
    while (n < KE_STRING_MAX_INPUT && text[n])
        n++;
    return n;
}

} // namespace

int KE_StrLen8(const char* text)
{
    return MeasureZeroTerminated(text);
}

int KE_StrLen16(const char16_t* text)
{
    return MeasureZeroTerminated(text);
}

int KE_StrLen32(const wchar_t* text)
{
    return MeasureZeroTerminated(text);
}

CKolvarString::CKolvarString() : m_units(nullptr), m_count(0) {}

// The fields must be set before Assign runs, because it starts by freeing m_units.
CKolvarString::CKolvarString(const CKolvarString& other) : m_units(nullptr), m_count(0)
{
    Assign(other);
}

CKolvarString::CKolvarString(CKolvarString&& other) noexcept : m_units(other.m_units), m_count(other.m_count)
{
    // Emptying the source leaves one owner of the block; otherwise both destructors would free it.
    other.m_units = nullptr;
    other.m_count = 0;
}

CKolvarString::CKolvarString(const CKolvarString* other) : m_units(nullptr), m_count(0)
{
    if (other)
        Assign(*other);
}

CKolvarString::CKolvarString(const char* text) : m_units(nullptr), m_count(0)
{
    AssignAscii(text);
}

CKolvarString::CKolvarString(const wchar_t* text) : m_units(nullptr), m_count(0)
{
    AssignWide(text);
}

CKolvarString::CKolvarString(const char16_t* text) : m_units(nullptr), m_count(0)
{
    AssignUtf16(text);
}

CKolvarString::~CKolvarString()
{
    std::free(m_units);
}

CKolvarString* CKolvarString::New()
{
    return new CKolvarString();
}

CKolvarString& CKolvarString::operator=(const CKolvarString& other)
{
    Assign(other);
    return *this;
}

CKolvarString& CKolvarString::operator=(CKolvarString&& other) noexcept
{
    // Moving a string onto itself would free the block and then keep pointing at it.
    if (this != &other) {
        std::free(m_units);
        m_units = other.m_units;
        m_count = other.m_count;
        other.m_units = nullptr;
        other.m_count = 0;
    }
    return *this;
}

void CKolvarString::Clear()
{
    std::free(m_units);
    m_units = nullptr;
    m_count = 0;
}

// Stores length units plus a terminator. A length of 0 or less, or a failed allocation, leaves the
// string empty, which is held as a null pointer with m_count 0. For three characters m_count is 4.
void CKolvarString::AssignUnits(const char16_t* units, int length)
{
    // The source may lie inside this string's own storage: copy before freeing.
    char16_t* fresh = nullptr;
    if (length > 0) {
        fresh = AllocUnits(length + 1);
        if (fresh) {
            std::memcpy(fresh, units, static_cast<size_t>(length) * sizeof(char16_t));
            fresh[length] = 0;
        }
    }
    std::free(m_units);
    m_units = fresh;
    m_count = fresh ? length + 1 : 0;
}

void CKolvarString::Assign(const CKolvarString& other)
{
    // Clear below would free the very text that is to be copied.
    if (&other == this)
        return;
    Clear();
    if (other.m_count <= 1)
        return;
    m_units = AllocUnits(other.m_count);
    if (!m_units)
        return;
    // m_count includes the terminator, so it is copied along with the text.
    std::memcpy(m_units, other.m_units, static_cast<size_t>(other.m_count) * sizeof(char16_t));
    m_count = other.m_count;
}

void CKolvarString::AssignAscii(const char* text)
{
    const int length = KE_StrLen8(text);
    Clear();
    if (length == 0 || !(m_units = AllocUnits(length + 1)))
        return;
    // The cast to unsigned char keeps bytes from 0x80 up as U+0080 to U+00FF; a signed char would
    // be extended to 0xFFxx.
    for (int i = 0; i < length; i++)
        m_units[i] = static_cast<unsigned char>(text[i]);
    m_units[length] = 0;
    m_count = length + 1;
}

void CKolvarString::AssignWide(const wchar_t* text)
{
    const int length = KE_StrLen32(text);
    Clear();
    if (length == 0 || !(m_units = AllocUnits(length + 1)))
        return;
    // Each wide character yields exactly one unit, its low 16 bits, so the measured length is also
    // the stored length.
    for (int i = 0; i < length; i++)
        m_units[i] = static_cast<char16_t>(static_cast<uint32_t>(text[i]) & 0xFFFF);
    m_units[length] = 0;
    m_count = length + 1;
}

void CKolvarString::AssignUtf16(const char16_t* text)
{
    // AssignUnits copies before it frees, so text may point into this string.
    AssignUnits(text, KE_StrLen16(text));
}

// Decodes up to the first zero byte, or at most limit bytes when limit is not -1. Null bytes, or a
// limit of 0 or below other than -1, leave the string empty.
void CKolvarString::AssignUtf8(const char* bytes, int limit)
{
    Clear();
    if ((limit != -1 && limit <= 0) || !bytes)
        return;
    // Measure first so the text is decoded into one scratch block and stored once.
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes);
    size_t available = 0;
    if (limit == -1) {
        available = std::strlen(bytes);
        // The cap keeps available + 1 within an int for the allocation below.
        if (available > 0x7FFFFFF0u)
            available = 0x7FFFFFF0u;
    } else {
        while (available < static_cast<size_t>(limit) && in[available])
            available++;
    }
    if (available == 0)
        return;
    // No sequence yields more units than it has bytes, so one unit per input byte plus the
    // terminator is enough.
    char16_t* scratch = AllocUnits(static_cast<int>(available) + 1);
    if (!scratch)
        return;
    size_t i = 0;
    int n = 0;
    while (i < available) {
        const uint32_t b = in[i];
        uint32_t unit;
        if ((b & 0xE0) == 0xE0) {
            // A sequence cut short by the end of the input is dropped, never read beyond.
            if (i + 2 >= available)
                break;
            // The 8320 is 0x80 * 64 + 0x80, the marker bits of the two following bytes; the lead
            // byte's marker falls outside the 16-bit mask. E2 82 AC gives 925696 + 8320 + 172 -
            // 8320 = 925868, which masks to 0x20AC.
            unit = (b * 4096 + in[i + 1] * 64u + in[i + 2] - 8320u) & 0xFFFF;
            i += 3;
        } else if ((b & 0xC0) == 0xC0) {
            if (i + 1 >= available)
                break;
            // Here 12416 is 0xC0 * 64 + 0x80, removing both markers at once: C3 A9 gives 12480 +
            // 169 - 12416 = 233, or 0xE9.
            unit = (b * 64 + in[i + 1] - 12416u) & 0xFFFF;
            i += 2;
        } else {
            unit = b & 0x7F;
            i += 1;
        }
        scratch[n++] = static_cast<char16_t>(unit);
    }
    // Reached when the input holds nothing but a sequence cut short, such as a lone C3.
    if (n == 0) {
        std::free(scratch);
        return;
    }
    scratch[n] = 0;
    // Multi-byte sequences leave unused room at the end. If realloc fails the old block is still
    // valid, so the larger one is kept.
    if (static_cast<size_t>(n) < available) {
        char16_t* exact = static_cast<char16_t*>(std::realloc(scratch, static_cast<size_t>(n + 1) * sizeof(char16_t)));
        if (exact)
            scratch = exact;
    }
    m_units = scratch;
    m_count = n + 1;
}

// The terminator's index is refused, so the text stays terminated.
void CKolvarString::SetAt(int index, char16_t unit)
{
    if (index >= 0 && index < GetLength())
        m_units[index] = unit;
}

// Here n counts the terminator, unlike in Resize. The caller gets n - 1 units to fill,
// uninitialised, in a block the string still owns; any later call that replaces the storage makes
// the pointer stale. Null, with the string empty, for n of 1 or less or when there is no memory.
char16_t* CKolvarString::Allocate(int n)
{
    Clear();
    if (n <= 1 || !(m_units = AllocUnits(n)))
        return nullptr;
    m_units[n - 1] = 0;
    m_count = n;
    return m_units;
}

// Cuts the text or pads it with spaces to n characters. When no memory can be had the old text is
// dropped as well.
void CKolvarString::Resize(int n)
{
    if (n <= 0) {
        Clear();
        return;
    }
    const int old = GetLength();
    if (n == old)
        return;
    char16_t* fresh = AllocUnits(n + 1);
    if (!fresh) {
        Clear();
        return;
    }
    const int kept = n < old ? n : old;
    if (kept > 0)
        std::memcpy(fresh, m_units, static_cast<size_t>(kept) * sizeof(char16_t));
    for (int i = kept; i < n; i++)
        fresh[i] = u' ';
    fresh[n] = 0;
    std::free(m_units);
    m_units = fresh;
    m_count = n + 1;
}

int CKolvarString::Compare(const CKolvarString& other) const
{
    // Two empty strings are equal, and an empty one sorts before any other; handling them here
    // keeps null storage away from CompareUnits.
    const bool emptyA = m_count <= 1, emptyB = other.m_count <= 1;
    if (emptyA || emptyB)
        return emptyA == emptyB ? 0 : (emptyA ? -1 : 1);
    // The shorter string's terminator takes part, so "ab" against "abc" is decided by 0 against
    // 'c' and gives -1.
    const int n = m_count < other.m_count ? m_count : other.m_count;
    return CompareUnits(m_units, other.m_units, n);
}

int CKolvarString::CompareNoCase(const CKolvarString& other) const
{
    // Folding is done on copies, so neither operand changes, at the cost of two allocations for
    // non-empty strings.
    CKolvarString a(*this), b(other);
    a.MakeLower();
    b.MakeLower();
    return a.Compare(b);
}

int CKolvarString::FindChar(char16_t unit, int start) const
{
    if (start < 0)
        start = 0;
    if (m_count <= 1 || start >= m_count)
        return -1;
    // The scan runs to m_count and so includes the terminator: looking for unit 0 in "abc" gives
    // 3, not -1.
    for (int i = start; i < m_count; i++) {
        if (m_units[i] == unit)
            return i;
    }
    return -1;
}

int CKolvarString::ReverseFindChar(char16_t unit, int start) const
{
    if (m_count <= 1)
        return -1;
    // A start of -1 means the last character. Other negative values are refused rather than
    // clamped as FindChar does.
    if (start == -1)
        start = GetLength() - 1;
    else if (start < 0 || start >= m_count)
        return -1;
    for (int i = start; i >= 0; i--) {
        if (m_units[i] == unit)
            return i;
    }
    return -1;
}

int CKolvarString::Find(const CKolvarString& sub, int start) const
{
    if (start < 0)
        start = 0;
    const int length = GetLength(), subLength = sub.GetLength();
    // Empty text never matches, which spares the loop a read of sub.m_units[0] through null.
    if (subLength == 0 || length == 0 || start >= m_count || subLength > length)
        return -1;
    // With length 5 and subLength 2 the last position tried is 3, so the comparison stays inside
    // the text. The first-unit test avoids a memcmp call at most positions.
    for (int i = start; i + subLength <= length; i++) {
        if (m_units[i] == sub.m_units[0] &&
            std::memcmp(m_units + i, sub.m_units, static_cast<size_t>(subLength) * sizeof(char16_t)) == 0)
            return i;
    }
    return -1;
}

int CKolvarString::StartsWith(const CKolvarString& other) const
{
    const int length = GetLength(), otherLength = other.GetLength();
    // An empty prefix gives 0, not a match; EndsWith follows the same rule.
    if (length == 0 || otherLength == 0 || otherLength > length)
        return 0;
    return std::memcmp(m_units, other.m_units, static_cast<size_t>(otherLength) * sizeof(char16_t)) == 0;
}

int CKolvarString::EndsWith(const CKolvarString& other) const
{
    const int length = GetLength(), otherLength = other.GetLength();
    if (length == 0 || otherLength == 0 || otherLength > length)
        return 0;
    return std::memcmp(m_units + length - otherLength, other.m_units,
                       static_cast<size_t>(otherLength) * sizeof(char16_t)) == 0;
}

void CKolvarString::Append(const CKolvarString& other)
{
    const int otherLength = other.GetLength();
    if (otherLength == 0)
        return;
    const int length = GetLength();
    if (length == 0) {
        Assign(other);
        return;
    }
    // Both parts are copied before the old block is freed, so a string can be appended to itself.
    // A failed allocation empties the string instead of keeping the old text.
    char16_t* fresh = AllocUnits(length + otherLength + 1);
    if (!fresh) {
        Clear();
        return;
    }
    std::memcpy(fresh, m_units, static_cast<size_t>(length) * sizeof(char16_t));
    std::memcpy(fresh + length, other.m_units, static_cast<size_t>(otherLength) * sizeof(char16_t));
    fresh[length + otherLength] = 0;
    std::free(m_units);
    m_units = fresh;
    m_count = length + otherLength + 1;
}

void CKolvarString::AppendChar(char16_t unit)
{
    const int length = GetLength();
    // Each call allocates and copies the whole text, so building a long string this way costs
    // quadratic time; Allocate or Resize with SetAt avoids that.
    char16_t* fresh = AllocUnits(length + 2);
    if (!fresh) {
        Clear();
        return;
    }
    if (length > 0)
        std::memcpy(fresh, m_units, static_cast<size_t>(length) * sizeof(char16_t));
    fresh[length] = unit;
    fresh[length + 1] = 0;
    std::free(m_units);
    m_units = fresh;
    m_count = length + 2;
}

// A count of -1 takes everything from start, and a start below 0 counts as 0. Mid("hello", 3, 10)
// gives "lo"; a start at or past the end gives an empty string.
CKolvarString CKolvarString::Mid(const CKolvarString& source, int start, int count)
{
    CKolvarString result;
    const int length = source.GetLength();
    if (start < 0)
        start = 0;
    if (start >= length || count == 0 || count < -1)
        return result;
    // Comparing with length - start avoids the overflow that start + count could have.
    if (count == -1 || count > length - start)
        count = length - start;
    result.AssignUnits(source.m_units + start, count);
    return result;
}

// Returns where the occurrence was, or -1 when there is none. The position is also returned when
// the allocation fails, and the string is then empty.
int CKolvarString::ReplaceFirst(const CKolvarString& find, const CKolvarString& replacement)
{
    const int at = Find(find, 0);
    if (at < 0)
        return -1;
    const int length = GetLength(), findLength = find.GetLength(), replLength = replacement.GetLength();
    const int fresh = length - findLength + replLength;
    // The occurrence was the whole text and the replacement is empty.
    if (fresh <= 0) {
        Clear();
        return at;
    }
    char16_t* units = AllocUnits(fresh + 1);
    if (!units) {
        Clear();
        return at;
    }
    std::memcpy(units, m_units, static_cast<size_t>(at) * sizeof(char16_t));
    if (replLength > 0)
        std::memcpy(units + at, replacement.m_units, static_cast<size_t>(replLength) * sizeof(char16_t));
    std::memcpy(units + at + replLength, m_units + at + findLength,
                static_cast<size_t>(length - at - findLength) * sizeof(char16_t));
    units[fresh] = 0;
    // Freed only now because find or replacement may be this string.
    std::free(m_units);
    m_units = units;
    m_count = fresh + 1;
    return at;
}

int CKolvarString::ReplaceAll(const CKolvarString& find, const CKolvarString& replacement)
{
    // An empty find has no occurrences, and replacing text by itself would change nothing.
    // Otherwise the result is the number of replacements made.
    if (find.GetLength() == 0 || find.Compare(replacement) == 0)
        return 0;
    // A shorter replacement searches again from the start ("&amp;amp;" becomes "&"): the text
    // shrinks at each step, so this ends, and nothing before the last replacement can match but an
    // occurrence overlapping it, so each search may start findLength - 1 units before it. A
    // replacement as long or longer may make a new occurrence at its own edge at every step
    // ("aab" with "ab" to "bbaa" grows without end), so the search goes on after the inserted text.
    const int findLength = find.GetLength(), replLength = replacement.GetLength();
    const bool restart = replLength < findLength;
    const CKolvarString findCopy(find), replCopy(replacement);  // either may be this string
    int replaced = 0, from = 0;
    for (;;) {
        const int at = Find(findCopy, from);
        if (at < 0)
            break;
        const int length = GetLength();
        const int fresh = length - findLength + replLength;
        // This last replacement removed all the text; it is counted here because the increment
        // below is skipped.
        if (fresh <= 0) {
            Clear();
            return replaced + 1;
        }
        char16_t* units = AllocUnits(fresh + 1);
        if (!units) {
            // The text is lost, and the count covers only the replacements completed before.
            Clear();
            return replaced;
        }
        std::memcpy(units, m_units, static_cast<size_t>(at) * sizeof(char16_t));
        if (replLength > 0)
            std::memcpy(units + at, replCopy.m_units, static_cast<size_t>(replLength) * sizeof(char16_t));
        std::memcpy(units + at + replLength, m_units + at + findLength,
                    static_cast<size_t>(length - at - findLength) * sizeof(char16_t));
        units[fresh] = 0;
        std::free(m_units);
        m_units = units;
        m_count = fresh + 1;
        replaced++;
        // Replacing "a" by "aa" in "aba" first gives "aaba" and continues at 2, past the inserted
        // text, so the next match is at 3 and the result is "aabaa" after two replacements.
        from = restart ? (at - findLength + 1 > 0 ? at - findLength + 1 : 0) : at + replLength;
    }
    return replaced;
}

void CKolvarString::MakeLower()
{
    // Folding maps one unit to one unit, so it works in place and the length stays.
    for (int i = 0; i < GetLength(); i++)
        m_units[i] = LowerUnit(m_units[i]);
}

void CKolvarString::MakeUpper()
{
    for (int i = 0; i < GetLength(); i++)
        m_units[i] = UpperUnit(m_units[i]);
}

// Returns the bytes needed, terminator included, so 1 for an empty string. Call it with null to
// size the buffer, then again to fill it; the buffer's size is not checked. Units are encoded one
// by one, so a surrogate pair becomes two three-byte sequences, which AssignUtf8 turns back into
// the same pair.
int CKolvarString::ToUtf8(char* buffer) const
{
    int n = 0;
    const int length = GetLength();
    for (int i = 0; i < length; i++) {
        const uint32_t u = m_units[i];
        if (u < 0x80) {
            if (buffer)
                buffer[n] = static_cast<char>(u);
            n += 1;
        } else if (u < 0x800) {
            if (buffer) {
                // 0xE9 gives C3 A9.
                buffer[n] = static_cast<char>(0xC0 + (u >> 6));
                buffer[n + 1] = static_cast<char>(0x80 + (u & 0x3F));
            }
            n += 2;
        } else {
            if (buffer) {
                // 0x20AC gives E2 82 AC.
                buffer[n] = static_cast<char>(0xE0 + (u >> 12));
                buffer[n + 1] = static_cast<char>(0x80 + ((u >> 6) & 0x3F));
                buffer[n + 2] = static_cast<char>(0x80 + (u & 0x3F));
            }
            n += 3;
        }
    }
    if (buffer)
        buffer[n] = 0;
    return n + 1;
}

// Keeps the low byte of each unit. An empty string returns 0, unlike ToUtf8, yet a buffer still
// receives its terminator and so needs room for one byte.
int CKolvarString::ToAscii(char* buffer) const
{
    const int length = GetLength();
    if (buffer) {
        for (int i = 0; i < length; i++)
            buffer[i] = static_cast<char>(m_units[i] & 0xFF);
        buffer[length] = 0;
    }
    return length > 0 ? length + 1 : 0;
}

// The file form is a four-byte character count and then two bytes per unit, both low byte first,
// without a terminator. Returns the sum of what the file's writes returned.
int CKolvarString::Write(CKolvarFile* file) const
{
    if (!file)
        return 0;
    const int length = GetLength();
    const uint32_t n = static_cast<uint32_t>(length);
    const uint8_t head[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 24)};
    int written = file->Write(head, 4);
    if (length == 0)
        return written;
    uint8_t block[512];
    // Units go out in blocks of up to 256, so 300 units take writes of 512 and 88 bytes. The inner
    // loop advances i.
    for (int i = 0; i < length;) {
        int k = 0;
        for (; k < static_cast<int>(sizeof block) / 2 && i < length; k++, i++) {
            block[2 * k] = static_cast<uint8_t>(m_units[i]);
            block[2 * k + 1] = static_cast<uint8_t>(m_units[i] >> 8);
        }
        written += file->Write(block, 2 * k);
    }
    return written;
}

// Reads what Write stores and returns the bytes consumed, not a status: a refused count and a
// stored empty string both return 4 and leave the string empty.
int CKolvarString::Read(CKolvarFile* file)
{
    Clear();
    if (!file)
        return 0;
    uint8_t head[4];
    const int got = file->Read(head, 4);
    if (got != 4)
        return got > 0 ? got : 0;
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(head[0]) | static_cast<uint32_t>(head[1]) << 8 |
                                           static_cast<uint32_t>(head[2]) << 16 | static_cast<uint32_t>(head[3]) << 24);
    if (n == 0)
        return got;
    // A count from a file is outside input: refuse what cannot be there before allocating for it.
    const int64_t left = static_cast<int64_t>(file->GetSize()) - file->GetPosition();
    // The doubling is done in 64 bits so that it cannot overflow. On refusal only the four count
    // bytes have been consumed.
    if (n < 0 || n > KE_STRING_MAX_INPUT || 2 * static_cast<int64_t>(n) > left)
        return got;
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(2 * static_cast<size_t>(n)));
    if (!bytes)
        return got;
    const int body = file->Read(bytes, 2 * n);
    const int total = got + (body > 0 ? body : 0);
    // A short body leaves the string empty, but its bytes still count in the total because the
    // file has moved past them.
    if (body != 2 * n || !(m_units = AllocUnits(n + 1))) {
        std::free(bytes);
        return total;
    }
    // Joining the bytes low first matches Write whatever the machine's own byte order.
    for (int i = 0; i < n; i++)
        m_units[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    m_units[n] = 0;
    m_count = n + 1;
    std::free(bytes);
    return total;
}
