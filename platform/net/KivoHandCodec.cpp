/*
 * Codes strings, dates and whole elements directly on the BER primitives, without field objects. A
 * string unit travels as one or two octets, and decoding counts the units before it fills them in.
 * Dates arrive as text or as numbered integers, and both ways store through ASN1_SetDateField.
 * CKivoHandWriter appends at m_size and advances it even without a buffer, so the same run of
 * calls can first measure a message and then write it.
 */
#include "KivoHandCodec.h"

#include <cstring>

// Must split at 0x80 exactly as ASN1_EncodeString does, since this sum becomes the length written
// in front of the text.
int ASN1_TwoOctetSize(const CKolvarString& text)
{
    const char16_t* units = text.GetBuffer();
    const int length = text.GetLength();
    int size = 0;
    for (int i = 0; i < length; ++i)
        size += units[i] < 0x80 ? 1 : 2;
    return size;
}

int ASN1_EncodeString(char* buffer, const CKolvarString& text)
{
    const int content = ASN1_TwoOctetSize(text);
    const int lengthOctets = ASN1_WriteLength(buffer, content);
    if (!buffer)
        return lengthOctets + content;
    unsigned char* out = reinterpret_cast<unsigned char*>(buffer + lengthOctets);
    const char16_t* units = text.GetBuffer();
    const int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        const unsigned u = units[i];
        // Two octets carry the low eight bits of a unit: 0xE9 becomes C3 A9.
        if (u < 0x80) {
            *out++ = (unsigned char)u;
        } else {
            *out++ = (unsigned char)(0xC0 | ((u & 0xFF) >> 6));
            *out++ = (unsigned char)(0x80 | (u & 0x3F));
        }
    }
    return lengthOctets + content;
}

namespace {

// Count first, then fill one allocation. A lead octet in the last place has no partner and ends
// the text; zero units are not stored (the engine string holds none).
template <bool kFill>
int ConvertTwoOctet(const unsigned char* p, int length, char16_t* out)
{
    // The counting and the filling pass share this body, so they take the same branches and the
    // count matches what is stored.
    int units = 0;
    int i = 0;
    while (i < length) {
        const unsigned b = p[i];
        unsigned u;
        // Octets from 0xC0 up start a pair: C3 A9 gives (3 << 6) | 0x29, which is 0xE9. Octets
        // 0x80 to 0xBF met here stand for themselves.
        if ((b & 0xC0) == 0xC0) {
            if (length - i < 2)
                break;
            u = ((b & 0x03) << 6) | (p[i + 1] & 0x7F);
            i += 2;
        } else {
            u = b;
            i += 1;
        }
        // Reached by a 00 octet and also by the pair C0 80.
        if (u == 0)
            continue;
        if (kFill)
            out[units] = char16_t(u);
        ++units;
    }
    return units;
}

} // namespace

int ASN1_DecodeString(const char* data, const char* end, CKolvarString* out, int* consumed)
{
    // Cleared before the length is checked, so a malformed value does not leave the old text
    // behind.
    if (out)
        out->Clear();
    const char* content;
    const char* stop;
    if (!ASN1_OpenValue(data, end, &content, &stop))
        return 4;
    const int length = int(stop - content);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(content);
    if (out) {
        const int units = ConvertTwoOctet<false>(p, length, nullptr);
        if (units > 0) {
            char16_t* fill = out->Allocate(units + 1);
            if (fill)
                ConvertTwoOctet<true>(p, length, fill);
        }
    }
    // Taken from the BER length and not from the units stored, so the caller lands on the next
    // element even when octets were skipped.
    if (consumed)
        *consumed = int(stop - data);
    return 1;
}

int ASN1_ReadString(const char* data, const char* end, CKolvarString* out)
{
    int consumed = 0;
    // 0 can only mean failure, as an empty string still consumes its length octet.
    return ASN1_DecodeString(data, end, out, &consumed) == 1 ? consumed : 0;
}

void ASN1_ParseDateText(const CKolvarString& text, CKolvarDateTime* dateTime)
{
    if (!dateTime)
        return;
    // Starting from the present values means a part that Scan does not store is written back
    // unchanged.
    int day = ASN1_GetDateField(*dateTime, 2);
    int month = ASN1_GetDateField(*dateTime, 1);
    int year = ASN1_GetDateField(*dateTime, 0);
    int hour = ASN1_GetDateField(*dateTime, 3);
    int minute = ASN1_GetDateField(*dateTime, 4);
    int second = ASN1_GetDateField(*dateTime, 5);
    text.Scan(L"%d.%d.%d %d:%d:%d", &day, &month, &year, &hour, &minute, &second);
    ASN1_SetDateField(dateTime, 0, year);
    ASN1_SetDateField(dateTime, 1, month);
    ASN1_SetDateField(dateTime, 2, day);
    ASN1_SetDateField(dateTime, 3, hour);
    ASN1_SetDateField(dateTime, 4, minute);
    ASN1_SetDateField(dateTime, 5, second);
}

int ASN1_DecodeDateText(const char* data, const char* end, CKolvarDateTime* dateTime)
{
    CKolvarString text;
    int consumed = 0;
    if (ASN1_DecodeString(data, end, &text, &consumed) != 1)
        return 0;
    // The text is not judged: the octets count as consumed whether or not it held a date.
    ASN1_ParseDateText(text, dateTime);
    return consumed;
}

int ASN1_DecodeDateTime(const char* data, const char* end, CKolvarDateTime* dateTime, int* consumed)
{
    const char* at;
    const char* stop;
    if (!ASN1_OpenValue(data, end, &at, &stop))
        return 4;
    // Set before the elements are read, so the caller has the full size even when a bad element
    // makes the result 4.
    if (consumed)
        *consumed = int(stop - data);
    while (at < stop) {
        // The class bits are ignored. 82 01 18 has number 2 and sets the day to 24.
        const int number = (unsigned char)*at & 0x1F;
        // An unknown number ends the reading without an error, and consumed already covers the
        // rest.
        if (number > 5)
            break;
        int value = 0;
        const int used = ASN1_DecodeInteger(at + 1, stop, &value);
        if (!used)
            return 4;
        // Stored one by one, so parts read before a malformed element stay changed.
        if (dateTime)
            ASN1_SetDateField(dateTime, number, value);
        at += 1 + used;
    }
    return 1;
}

// dateTime must not be null; the callers here test it first. An index outside 0 to 5 changes
// nothing.
void ASN1_SetDateField(CKolvarDateTime* dateTime, int index, int value)
{
    // Stored as received, without the carrying setters: the server's month counts from 1.
    switch (index) {
    case 0: dateTime->m_year = value; break;
    case 1: dateTime->m_month = value; break;
    case 2: dateTime->m_day = value; break;
    case 3: dateTime->m_hour = value; break;
    case 4: dateTime->m_minute = value; break;
    case 5: dateTime->m_second = value; break;
    default: break;
    }
}

int ASN1_GetDateField(const CKolvarDateTime& dateTime, int index)
{
    switch (index) {
    case 0: return dateTime.m_year;
    case 1: return dateTime.m_month;
    case 2: return dateTime.m_day;
    case 3: return dateTime.m_hour;
    case 4: return dateTime.m_minute;
    case 5: return dateTime.m_second;
    default: return 0;
    }
}

int ASN1_WriteMessageIdentifier(char* buffer, int type)
{
    // Up to 127 the identifier takes one or two octets, the forms ASN1_TagSize and ASN1_TagNumber
    // read back: type 40 is BF 28.
    if (type < 0 || type > 127)
        return 0;
    return ASN1_WriteIdentifier(buffer, 0xA0, type);
}

void CKivoHandWriter::Identifier(unsigned char classBits, int number)
{
    m_size += ASN1_WriteIdentifier(Cursor(), classBits, number);
}

void CKivoHandWriter::Int(int number, int value)
{
    Identifier(0x80, number);
    m_size += ASN1_EncodeInteger(Cursor(), value);
}

void CKivoHandWriter::UInt64(int number, uint64_t value)
{
    Identifier(0x80, number);
    m_size += ASN1_EncodeUInt64(Cursor(), value);
}

void CKivoHandWriter::String(int number, const CKolvarString& text)
{
    Identifier(0x80, number);
    m_size += ASN1_EncodeString(Cursor(), text);
}

void CKivoHandWriter::IntList(int number, const int* values, int count)
{
    // 0xA0 marks the element as constructed, since it holds entries with identifiers of their own.
    Identifier(0xA0, number);
    // The length stands before the entries, so they are measured first: 5 and 300 take 3 and 4
    // octets, identifiers included, which makes 7.
    int content = 0;
    for (int i = 0; i < count; ++i)
        content += 1 + ASN1_EncodeInteger(nullptr, values[i]);
    m_size += ASN1_WriteLength(Cursor(), content);
    for (int i = 0; i < count; ++i) {
        // 0x02 is the universal identifier of an INTEGER.
        if (m_buffer)
            m_buffer[m_size] = 0x02;
        ++m_size;
        m_size += ASN1_EncodeInteger(Cursor(), values[i]);
    }
}

void CKivoHandWriter::Bytes(int number, const char* data, int length)
{
    // Null data or a negative length still writes the element, with empty content.
    if (!data || length < 0)
        length = 0;
    Identifier(0x80, number);
    m_size += ASN1_WriteLength(Cursor(), length);
    if (m_buffer && length)
        std::memcpy(m_buffer + m_size, data, size_t(length));
    // Outside the condition, so that a measuring run counts the content too.
    m_size += length;
}
