// The hand codec's text and date primitives: strings in the two-octet form (UTF-8 for U+0000 to
// U+00FF; a unit above keeps only its low 8 bits), date texts and date-time values. Integers and
// lengths are shared with the field classes (ASN1Primitives.h).
#pragma once

#include <cstdint>

#include "ASN1Primitives.h"
#include "KolvarDateTime.h"
#include "KolvarString.h"

// Octets of the two-octet form of a text, without the length.
int ASN1_TwoOctetSize(const CKolvarString& text);
// BER length and the two-octet form; returns the size. A null buffer only measures.
int ASN1_EncodeString(char* buffer, const CKolvarString& text);
// Empties out, then reads the BER length and the two-octet form, never beyond end; sets consumed to
// length octets + content. Returns 1, or 4 when the length is malformed or runs past end.
int ASN1_DecodeString(const char* data, const char* end, CKolvarString* out, int* consumed);
// ASN1_DecodeString returning the octets consumed, 0 on failure.
int ASN1_ReadString(const char* data, const char* end, CKolvarString* out);

// Date-time records hold the six numbers as the server sends them (the month counts from 1).
// "%d.%d.%d %d:%d:%d" gives day, month, year, hour, minute and second; numbers the text does not
// hold keep the record's values.
void ASN1_ParseDateText(const CKolvarString& text, CKolvarDateTime* dateTime);
// A STR holding a date text; returns the octets consumed, 0 on failure.
int ASN1_DecodeDateText(const char* data, const char* end, CKolvarDateTime* dateTime);
// A date-time value, data at its length octets: elements [0] to [5] (year, month, day, hour,
// minute, second) by the low 5 bits of their identifiers in any order; another number ends it.
// Sets consumed to length octets + content. Returns 1, or 4 when the length runs past end or an
// element's INT is malformed.
int ASN1_DecodeDateTime(const char* data, const char* end, CKolvarDateTime* dateTime, int* consumed);

// Date-time record fields by element number 0 to 5.
void ASN1_SetDateField(CKolvarDateTime* dateTime, int index, int value);
int ASN1_GetDateField(const CKolvarDateTime& dateTime, int index);

// Writes the elements of one hand-coded message. A writer over a null buffer only counts, so every
// encoder runs its elements twice: a size pass, then the write pass into a buffer known to hold them.
class CKivoHandWriter {
public:
    explicit CKivoHandWriter(char* buffer) : m_buffer(buffer) {}

    void Int(int number, int value);
    void UInt64(int number, uint64_t value);
    void String(int number, const CKolvarString& text);      // two-octet form
    void IntList(int number, const int* values, int count);  // identifier 0xA0 | number
    void Bytes(int number, const char* data, int length);

    int GetSize() const { return m_size; }

private:
    char* Cursor() { return m_buffer ? m_buffer + m_size : nullptr; }
    void Identifier(unsigned char classBits, int number);

    char* m_buffer;
    int m_size = 0;
};

// Identifier of a message type, 0xA0 | type or 0xBF and the type (types 0 to 127).
int ASN1_WriteMessageIdentifier(char* buffer, int type);

// A hand-coded message: identifier, BER length and the elements that writeElements(CKivoHandWriter&)
// writes. Returns the octets written; with capacity 0 the size; 0 when capacity is too small.
template <class TElements>
int ASN1_EncodeHandMessage(int type, char* buffer, int capacity, TElements writeElements)
{
    CKivoHandWriter counter(nullptr);
    writeElements(counter);
    const int content = counter.GetSize();
    const int idSize = ASN1_WriteMessageIdentifier(nullptr, type);
    if (idSize == 0)
        return 0;
    const int size = idSize + ASN1_WriteLength(nullptr, content) + content;
    if (capacity == 0)
        return size;
    if (!buffer || capacity < size)
        return 0;
    int at = ASN1_WriteMessageIdentifier(buffer, type);
    at += ASN1_WriteLength(buffer + at, content);
    CKivoHandWriter writer(buffer + at);
    writeElements(writer);
    return at + writer.GetSize();
}
