/*
 * Turns variables into BER values and back, a value being a length with its content, while the tag
 * field handles identifier octets alone. The fields keep only pointers, so the bound variables
 * must outlive them and are read afresh at each Encode. Encoding runs in two passes over the same
 * primitives: a null buffer yields the size, then the real buffer is filled once the room is known
 * to suffice. Decoding checks the octets available and reports how many it used, which lets a
 * caller step to the next value.
 */
#include "ASN1Field.h"

#include <cstring>
#include <new>

#include "ASN1Primitives.h"

CASN1_Field::~CASN1_Field() = default;

namespace {

// Capacity rule shared by every field: 0 asks for the size; too little room writes nothing.
bool CanWrite(char* buffer, int capacity, int size)
{
    return buffer && capacity >= size;
}

} // namespace

CASN1_IntField::CASN1_IntField(int* value) : m_value(value) {}

int CASN1_IntField::Encode(char* buffer, int capacity)
{
    // With no variable bound a zero is encoded, so the element still has a valid value.
    const int value = m_value ? *m_value : 0;
    const int size = ASN1_EncodeInteger(nullptr, value);
    if (capacity == 0)
        return size;
    if (!CanWrite(buffer, capacity, size))
        return 0;
    return ASN1_EncodeInteger(buffer, value);
}

int CASN1_IntField::Decode(const char* data, int available)
{
    // The shortest integer takes two octets, one for the length and one of content.
    if (!data || available < 2)
        return 0;
    return ASN1_DecodeInteger(data, data + available, m_value);
}

CASN1_LongIntField::CASN1_LongIntField(int64_t* value) : m_value(value) {}

int CASN1_LongIntField::Encode(char* buffer, int capacity)
{
    const int64_t value = m_value ? *m_value : 0;
    // The sign picks the primitive, and the writing call below must pick the same one or the size
    // checked here would not match the octets written.
    const int size = value >= 0 ? ASN1_EncodeUInt64(nullptr, uint64_t(value)) : ASN1_EncodeSigned64(nullptr, value);
    if (capacity == 0)
        return size;
    if (!CanWrite(buffer, capacity, size))
        return 0;
    return value >= 0 ? ASN1_EncodeUInt64(buffer, uint64_t(value)) : ASN1_EncodeSigned64(buffer, value);
}

int CASN1_LongIntField::Decode(const char* data, int available)
{
    if (!data || available < 2)
        return 0;
    uint64_t value = 0;
    const int used = ASN1_DecodeUInt64(data, data + available, &value);
    // The octets count as consumed even with no variable bound, so a caller can skip the value.
    if (used && m_value)
        *m_value = int64_t(value);
    return used;
}

CASN1_StringField::CASN1_StringField(CKolvarString* value) : m_value(value) {}

int CASN1_StringField::Utf8Size(const CKolvarString& text)
{
    const char16_t* units = text.GetBuffer();
    const int length = text.GetLength();
    int size = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned u = units[i];
        // The limits must match the branches in Encode, which writes as many octets as are counted
        // here. A surrogate pair is two units of three octets each, so it counts as six.
        size += u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
    }
    return size;
}

int CASN1_StringField::Encode(char* buffer, int capacity)
{
    static const CKolvarString empty;
    const CKolvarString& text = m_value ? *m_value : empty;
    const int content = Utf8Size(text);
    const int lengthOctets = ASN1_WriteLength(nullptr, content);
    const int size = lengthOctets + content;
    if (capacity == 0)
        return size;
    if (!CanWrite(buffer, capacity, size))
        return 0;
    // Written straight into the caller's buffer: the size pass already knows the length, so no
    // scratch area is needed whatever the text's length.
    unsigned char* out = reinterpret_cast<unsigned char*>(buffer + ASN1_WriteLength(buffer, content));
    const char16_t* units = text.GetBuffer();
    const int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        const unsigned u = units[i];
        // For example, the unit 0x20AC takes the last branch and becomes E2 82 AC.
        if (u < 0x80) {
            *out++ = (unsigned char)u;
        } else if (u < 0x800) {
            *out++ = (unsigned char)(0xC0 | (u >> 6));
            *out++ = (unsigned char)(0x80 | (u & 0x3F));
        } else {
            *out++ = (unsigned char)(0xE0 | (u >> 12));
            *out++ = (unsigned char)(0x80 | ((u >> 6) & 0x3F));
            *out++ = (unsigned char)(0x80 | (u & 0x3F));
        }
    }
    return size;
}

namespace {

// One pass to count, one to fill: the string gets exactly one allocation. A lead octet whose
// continuation octets lie beyond the value ends the text there; a zero unit is not stored, since
// the engine string holds none.
template <bool kFill>
int ConvertUtf8(const unsigned char* p, int length, char16_t* out)
{
    int units = 0;
    int i = 0;
    while (i < length) {
        const unsigned b = p[i];
        unsigned u;
        // The three-octet test has to come first, because a lead such as 0xE2 would also pass the
        // two-octet test below.
        if ((b & 0xE0) == 0xE0) {
            if (length - i < 3)
                break;
            u = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            i += 3;
        } else if ((b & 0xC0) == 0xC0) {
            if (length - i < 2)
                break;
            u = ((b & 0x1F) << 6) | (p[i + 1] & 0x3F);
            i += 2;
        } else {
            u = b & 0x7F;
            i += 1;
        }
        // The index has already moved on, so skipping cannot stall the loop. Both passes skip
        // alike, which keeps the count equal to the units filled in.
        if (u == 0)
            continue;
        if (kFill)
            out[units] = char16_t(u);
        ++units;
    }
    return units;
}

} // namespace

int CASN1_StringField::Decode(const char* data, int available)
{
    if (!data || available < 1)
        return 0;
    const char* content;
    const char* end;
    const int lengthOctets = ASN1_OpenValue(data, data + available, &content, &end);
    if (!lengthOctets)
        return 0;
    const int length = int(end - content);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(content);
    if (m_value) {
        const int units = ConvertUtf8<false>(p, length, nullptr);
        // No units can also come from content that held just zeros or a cut-off sequence, not only
        // from an empty value.
        if (units == 0) {
            m_value->Clear();
        } else {
            char16_t* out = m_value->Allocate(units + 1);
            if (out)
                ConvertUtf8<true>(p, length, out);
        }
    }
    // The whole announced length is consumed even when the text ended early or no room was
    // allocated, so the next value is read from the right place.
    return lengthOctets + length;
}

CASN1_ByteArrayField::CASN1_ByteArrayField(char** buffer, int* size) : m_buffer(buffer), m_size(size) {}

int CASN1_ByteArrayField::Encode(char* buffer, int capacity)
{
    const char* bytes = m_buffer ? *m_buffer : nullptr;
    // Without bytes to send the value is empty: a length with nothing behind it would not parse.
    const int length = (bytes && m_size && *m_size > 0) ? *m_size : 0;
    const int size = ASN1_WriteLength(nullptr, length) + length;
    if (capacity == 0)
        return size;
    if (!CanWrite(buffer, capacity, size))
        return 0;
    const int lengthOctets = ASN1_WriteLength(buffer, length);
    // A zero length may go with a null pointer, which memcpy must not be given.
    if (length)
        std::memcpy(buffer + lengthOctets, bytes, size_t(length));
    return size;
}

int CASN1_ByteArrayField::Decode(const char* data, int available)
{
    if (!data || available < 1)
        return 0;
    int length = 0;
    const int lengthOctets = ASN1_ReadLength(data, &length, available);
    if (lengthOctets < 0)
        return 0;
    // Checked before anything is allocated or copied: the announced octets must be present.
    if (length > available - lengthOctets) {
        // Octets missing from the message give both a size of -1 and a result of 0. A value that
        // is present but cannot be stored also sets -1, yet returns its full extent so that
        // reading can go on behind it.
        if (m_size)
            *m_size = -1;
        return 0;
    }
    // An empty value leaves the caller's pointer as it was, so a null one stays null with size 0.
    if (!m_buffer || length == 0) {
        if (m_size)
            *m_size = length;
        return lengthOctets + length;
    }
    // The incoming size is not looked at when the pointer is null. After a 10-octet value was
    // allocated, a second Decode finds the pointer set and takes 10 as the capacity, so 12 octets
    // would then be refused.
    if (!*m_buffer) {
        char* array = new (std::nothrow) char[size_t(length)];
        if (!array) {
            if (m_size)
                *m_size = -1;
            return lengthOctets + length;
        }
        *m_buffer = array;
        if (m_size)
            *m_size = length;
    } else if (!m_size || *m_size < length) {
        // Without a bound size the capacity is unknown, so nothing is copied in that case either.
        if (m_size)
            *m_size = -1;
        return lengthOctets + length;
    }
    std::memcpy(*m_buffer, data + lengthOctets, size_t(length));
    if (m_size)
        *m_size = length;
    return lengthOctets + length;
}

CASN1_TagField::CASN1_TagField(int* number, unsigned char classBits) : m_number(number), m_class(classBits) {}

int CASN1_TagField::Encode(char* buffer, int capacity)
{
    // 0xFF matches any class when reading but names none to write, so even the size query gives 0.
    if (m_class == 0xFF)
        return 0;
    const int number = m_number ? *m_number : 0;
    const int size = ASN1_WriteIdentifier(nullptr, m_class, number);
    // A size of 0 leaves here, since the room check below would accept it for any buffer.
    if (capacity == 0 || size == 0)
        return size;
    if (!CanWrite(buffer, capacity, size))
        return 0;
    return ASN1_WriteIdentifier(buffer, m_class, number);
}

int CASN1_TagField::Decode(const char* data, int available)
{
    if (!data || available < 1)
        return 0;
    unsigned char classBits = 0;
    // Read into locals first, so the bound number stays unchanged when the identifier is malformed
    // or of another class.
    int number = 0;
    const int used = ASN1_ReadIdentifier(data, data + available, &classBits, &number);
    if (!used)
        return 0;
    if (m_class != 0xFF && classBits != m_class)
        return 0;
    if (m_number)
        *m_number = number;
    return used;
}
