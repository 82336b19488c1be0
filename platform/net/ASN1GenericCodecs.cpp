/*
 * Encodes small messages from a record of pointers and decodes the one holding a single INT. The
 * encoders check the pointers they need, wrap the bound variables in field objects on the stack
 * and hand them, numbered, to EncodeElements, which writes identifier, length and elements. The
 * empty and INT shapes differ only in the count given to EncodeInts. No state is kept between
 * calls.
 */
#include "ASN1GenericCodecs.h"

#include "ASN1Field.h"
#include "ASN1Primitives.h"

namespace {

// kMaxElements must agree with ints[3] in the record and with f0 to f2 in EncodeInts; a larger
// count would run past them.
enum { kLeaveGameType = 70, kMaxElements = 3 };

// field is borrowed from the calling encoder's locals and must live until EncodeElements returns.
struct Element {
    int number;
    CASN1_Field* field;
};

// Size pass over every element first, so a short buffer is refused before anything is written.
int EncodeElements(int type, const Element* elements, int count, char* buffer, int capacity)
{
    CASN1_TagField identifier(&type, 0xA0);
    const int idSize = identifier.Encode(nullptr, 0);
    if (idSize == 0)
        return 0;
    int content = 0;
    for (int i = 0; i < count; ++i) {
        int number = elements[i].number;
        CASN1_TagField elementId(&number, 0x80);
        content += elementId.Encode(nullptr, 0) + elements[i].field->Encode(nullptr, 0);
    }
    // The length octets depend on content, so content is totalled first. With 2 identifier octets,
    // 1 length octet and 3 of content, size is 6: capacity 5 gives 0, capacity 6 is filled
    // exactly.
    const int size = idSize + ASN1_WriteLength(nullptr, content) + content;
    if (capacity == 0)
        return size;
    if (!buffer || capacity < size)
        return 0;
    int at = identifier.Encode(buffer, capacity);
    at += ASN1_WriteLength(buffer + at, content);
    for (int i = 0; i < count; ++i) {
        int number = elements[i].number;
        CASN1_TagField elementId(&number, 0x80);
        at += elementId.Encode(buffer + at, capacity - at);
        at += elements[i].field->Encode(buffer + at, capacity - at);
    }
    return at;
}

int EncodeInts(const ASN1_BindFields* bind, int count, char* buffer, int capacity)
{
    if (!bind || !bind->type)
        return 0;
    CASN1_IntField* fields[kMaxElements] = {};
    Element elements[kMaxElements];
    for (int i = 0; i < count; ++i)
        if (!bind->ints[i])
            return 0;
    // All three fields are built whatever the count; those past it may be bound to null and never
    // reach elements.
    CASN1_IntField f0(bind->ints[0]), f1(bind->ints[1]), f2(bind->ints[2]);
    fields[0] = &f0;
    fields[1] = &f1;
    fields[2] = &f2;
    for (int i = 0; i < count; ++i)
        elements[i] = Element{i, fields[i]};
    return EncodeElements(*bind->type, elements, count, buffer, capacity);
}

} // namespace

int ASN1_EncodeEmptyMessage(const ASN1_BindFields* bind, char* buffer, int capacity)
{
    return EncodeInts(bind, 0, buffer, capacity);
}

int ASN1_EncodeIntMessage(const ASN1_BindFields* bind, char* buffer, int capacity)
{
    return EncodeInts(bind, 1, buffer, capacity);
}

int ASN1_EncodeTwoIntMessage(const ASN1_BindFields* bind, char* buffer, int capacity)
{
    return EncodeInts(bind, 2, buffer, capacity);
}

int ASN1_EncodeThreeIntMessage(const ASN1_BindFields* bind, char* buffer, int capacity)
{
    return EncodeInts(bind, 3, buffer, capacity);
}

int ASN1_EncodeLongMessage(const ASN1_BindFields* bind, char* buffer, int capacity)
{
    if (!bind || !bind->type || !bind->longValue)
        return 0;
    CASN1_LongIntField value(bind->longValue);
    const Element elements[1] = {{0, &value}};
    return EncodeElements(*bind->type, elements, 1, buffer, capacity);
}

// EncodeInts cannot serve here: it takes INTs only and numbers them by index, while this shape
// starts with a LONG and jumps from 1 to 4.
int ASN1_EncodeLeaveGame(const ASN1_BindFields* bind, char* buffer, int capacity)
{
    if (!bind || !bind->longValue || !bind->ints[0] || !bind->ints[1])
        return 0;
    CASN1_LongIntField session(bind->longValue);
    CASN1_IntField stay(bind->ints[0]);
    CASN1_IntField last(bind->ints[1]);
    const Element elements[3] = {{0, &session}, {1, &stay}, {4, &last}};
    return EncodeElements(kLeaveGameType, elements, 3, buffer, capacity);
}

int ASN1_DecodeIntMessage(const ASN1_BindFields* bind, const char* data, int length)
{
    if (!bind || !data || length < 1)
        return 0;
    int type = 0;
    CASN1_TagField identifier(&type, 0xA0);
    const int idSize = identifier.Decode(data, length);
    if (!idSize)
        return 0;
    // Stored before the rest is parsed, so a message that fails later has already changed the
    // caller's type.
    if (bind->type)
        *bind->type = type;
    const char* at;
    const char* contentEnd;
    const int lengthOctets = ASN1_OpenValue(data + idSize, data + length, &at, &contentEnd);
    if (!lengthOctets)
        return 0;
    const int available = int(contentEnd - at);
    int number = 0;
    CASN1_TagField elementId(&number, 0x80);
    const int elementIdSize = elementId.Decode(at, available);
    if (!elementIdSize)
        return 0;
    CASN1_IntField value(bind->ints[0]);
    const int used = value.Decode(at + elementIdSize, available - elementIdSize);
    if (!used)
        return 0;
    // Counts only up to the end of the first element, even if the content goes on after it.
    return idSize + lengthOctets + elementIdSize + used;
}
