/*
 * Codes an array of fields as numbered BER elements, and for a message puts the type identifier in
 * front. Fields are added first, and their position in the array is their element number. Encoding
 * goes over the fields once to measure and again to write, so the values they are bound to must
 * not change in between. CASN1_Message::SendTo runs both passes and hands the result to the sink.
 */
#include "ASN1Sequence.h"

#include <new>

CASN1_Sequence::CASN1_Sequence() = default;

CASN1_Sequence::~CASN1_Sequence()
{
    for (int i = 0; i < m_fields.count; ++i)
        delete FieldAt(i);
    m_fields.RemoveAll();
}

void CASN1_Sequence::AddField(CASN1_Field* field)
{
    // Skipping the field alone would shift the numbers of those added after it, so the whole
    // sequence is marked unusable.
    if (!field) {
        m_broken = true;
        return;
    }
    m_fields.Append(field);
}

int CASN1_Sequence::ContentSize()
{
    int content = 0;
    // Element numbers up to 30 cost one identifier octet and 31 to 127 cost two, so a two-octet
    // value in field 5 adds three.
    for (int k = 0; k < m_fields.count; ++k)
        content += ASN1_WriteIdentifier(nullptr, 0x80, k) + FieldAt(k)->Encode(nullptr, 0);
    return content;
}

int CASN1_Sequence::Encode(char* buffer, int capacity)
{
    if (m_broken)
        return 0;
    const int content = ContentSize();
    const int size = ASN1_WriteLength(nullptr, content) + content;
    // Capacity 0 is the size query and is answered before the buffer is looked at.
    if (capacity == 0)
        return size;
    if (!buffer || capacity < size)
        return 0;
    int at = ASN1_WriteLength(buffer, content);
    for (int k = 0; k < m_fields.count; ++k) {
        at += ASN1_WriteIdentifier(buffer + at, 0x80, k);
        at += FieldAt(k)->Encode(buffer + at, size - at);
    }
    return at;
}

int CASN1_Sequence::Decode(const char* data, int available)
{
    if (m_broken || !data || available < 1)
        return 0;
    const char* at;
    const char* end;
    const int lengthOctets = ASN1_OpenValue(data, data + available, &at, &end);
    if (!lengthOctets)
        return 0;
    const int length = int(end - at);
    while (at < end) {
        int number = 0;
        const int idOctets = ASN1_ReadIdentifier(at, end, nullptr, &number);
        if (!idOctets || number >= m_fields.count)
            return 0;
        at += idOctets;
        // An element that comes twice goes to the same field again; a field whose element is
        // absent is not touched.
        const int used = FieldAt(number)->Decode(at, int(end - at));
        // A result of 0 would keep the loop from moving on, and a larger one than the room left
        // would carry it past end.
        if (used <= 0 || used > end - at)
            return 0;
        at += used;
    }
    return lengthOctets + length;
}

CASN1_Message::CASN1_Message(int type) : m_type(type) {}

int CASN1_Message::Encode(char* buffer, int capacity)
{
    int type = m_type;
    CASN1_TagField identifier(&type, 0xA0);
    const int idSize = identifier.Encode(nullptr, 0);
    const int body = CASN1_Sequence::Encode(nullptr, 0);
    // Even a sequence without fields takes one length octet, so a body of 0 means failure.
    if (idSize == 0 || body == 0)
        return 0;
    const int size = idSize + body;
    if (capacity == 0)
        return size;
    if (!buffer || capacity < size)
        return 0;
    identifier.Encode(buffer, capacity);
    return idSize + CASN1_Sequence::Encode(buffer + idSize, capacity - idSize);
}

int CASN1_Message::Decode(const char* data, int available)
{
    if (!data || available < 1)
        return 0;
    int type = -1;
    CASN1_TagField identifier(&type, 0xA0);
    const int idSize = identifier.Decode(data, available);
    // At least one octet must follow the identifier for the sequence's length.
    if (idSize == 0 || type != m_type || idSize >= available)
        return 0;
    const int body = CASN1_Sequence::Decode(data + idSize, available - idSize);
    return body ? idSize + body : 0;
}

int CASN1_Message::SendTo(IASN1_SendSink* sink)
{
    if (!sink)
        return 2;
    const int size = Encode(nullptr, 0);
    if (size <= 0)
        return 7;
    char* buffer = new (std::nothrow) char[size_t(size)];
    if (!buffer)
        return 7;
    const int written = Encode(buffer, size);
    // The sink copies the octets, so the buffer can be freed right after.
    if (written > 0)
        sink->Send(buffer, written);
    delete[] buffer;
    return 1;
}
