// Reads the elements of a value in their listed order, checking each identifier's class bits and
// ignoring its number: the manner of the record decoders and of the list and image messages.
#pragma once

#include <cstdint>

#include "ASN1Field.h"
#include "ASN1Primitives.h"
#include "ASN1Sequence.h"
#include "KolvarArray.h"

class CASN1_PositionalReader {
public:
    CASN1_PositionalReader(const char* data, int length) : m_start(data), m_at(data), m_end(data + (length > 0 ? length : 0)) {}

    // The next identifier must carry classBits (0x80 scalar, 0xA0 list or group); then the field
    // reads its value within what is left. After the first failure every read fails.
    bool Read(CASN1_Field& field, unsigned char classBits = 0x80)
    {
        if (!Identifier(classBits))
            return false;
        const int used = field.Decode(m_at, int(m_end - m_at));
        if (used <= 0 || used > m_end - m_at)
            return Fail();
        m_at += used;
        return true;
    }

    bool Int(int* value)
    {
        CASN1_IntField field(value);
        return Read(field);
    }
    bool Long(int64_t* value)
    {
        CASN1_LongIntField field(value);
        return Read(field);
    }
    bool String(CKolvarString* value)
    {
        CASN1_StringField field(value);
        return Read(field);
    }
    bool Bytes(char** buffer, int* size)
    {
        CASN1_ByteArrayField field(buffer, size);
        return Read(field);
    }
    template <class TCodec>
    bool List(CKolvarArray<typename TCodec::Value>* array, unsigned char classBits)
    {
        CASN1_SequenceOf<TCodec> field(array);
        return Read(field, classBits);
    }

    // A constructed group: identifier with classBits and its BER length; group reads its content.
    bool Group(unsigned char classBits, CASN1_PositionalReader* group)
    {
        if (!Identifier(classBits))
            return false;
        const char* content;
        const char* end;
        if (!ASN1_OpenValue(m_at, m_end, &content, &end))
            return Fail();
        *group = CASN1_PositionalReader(content, int(end - content));
        m_at = end;
        return true;
    }

    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_at >= m_end; }
    int Consumed() const { return m_ok ? int(m_at - m_start) : 0; }

private:
    bool Identifier(unsigned char classBits)
    {
        if (!m_ok)
            return false;
        unsigned char found = 0;
        const int used = ASN1_ReadIdentifier(m_at, m_end, &found, nullptr);
        if (!used || found != classBits)
            return Fail();
        m_at += used;
        return true;
    }
    bool Fail()
    {
        m_ok = false;
        return false;
    }

    const char* m_start;
    const char* m_at;
    const char* m_end;
    bool m_ok = true;
};
