// Constructed BER values built from fields: a sequence of numbered elements, a message (a
// sequence behind its type identifier) and a list of entries of one codec.
#pragma once

#include <new>

#include "ASN1Field.h"
#include "ASN1Primitives.h"
#include "ASN1SendSink.h"
#include "KolvarArray.h"
#include "KolvarPtrArray.h"
#include "KolvarStatus.h"

// Field k is element [k]. Encoding writes the BER length and then, per field, the identifier
// 0x80 | k and the field's value. Decoding takes the elements by number in any order (class bits
// ignored) until the content ends; a number without a field, a value that cannot be read or one
// that runs past the content fails the whole decode (0), keeping what earlier elements stored.
class CASN1_Sequence : public CASN1_Field {
public:
    CASN1_Sequence();
    ~CASN1_Sequence() override;
    int Encode(char* buffer, int capacity) override;
    int Decode(const char* data, int available) override;
    // Takes ownership; the field's index becomes its element number. A null field (an allocation
    // that failed) makes every later encode and decode fail.
    virtual void AddField(CASN1_Field* field);

    int GetFieldCount() const { return m_fields.count; }

protected:
    int ContentSize();
    CASN1_Field* FieldAt(int index) const { return static_cast<CASN1_Field*>(m_fields.data[index]); }

private:
    CKolvarPtrArray m_fields;
    bool m_broken = false;

    CASN1_Sequence(const CASN1_Sequence&) = delete;
    CASN1_Sequence& operator=(const CASN1_Sequence&) = delete;
};

// A message of one type: identifier 0xA0 | type (or 0xBF, type), then the sequence. Used once, on
// the caller's stack, bound to the caller's variables.
class CASN1_Message : public CASN1_Sequence {
public:
    explicit CASN1_Message(int type);
    int Encode(char* buffer, int capacity) override;
    // 0 unless the identifier carries the class bits 0xA0 and this message's type.
    int Decode(const char* data, int available) override;
    // Encodes into one buffer of exactly the message's size and hands it to the sink: 1, or 7 when
    // the buffer cannot be had (nothing is sent), 2 without a sink.
    int SendTo(IASN1_SendSink* sink);

    int GetType() const { return m_type; }

private:
    int m_type;
};

// LIST OF entries coded by TCodec (CASN1_IntField, CASN1_StringField or a record decoder): the
// BER length, then per entry its universal identifier (TCodec::kEntryTag: 0x02, 0x0C, or 0x30
// for records, which carry their own BER length) and the entry. Decoding empties the array and
// appends a copy of each entry; an entry with another identifier, one that cannot be read or one
// beyond ASN1_MAX_LIST_ENTRIES fails the list (0) and keeps the entries read before it. Record lists are only received: they encode
// as an empty list.
template <class TCodec>
class CASN1_SequenceOf : public CASN1_Field {
public:
    typedef typename TCodec::Value Value;

    explicit CASN1_SequenceOf(CKolvarArray<Value>* array) : m_array(array) {}

    int Encode(char* buffer, int capacity) override
    {
        const int content = ContentSize();
        const int size = ASN1_WriteLength(nullptr, content) + content;
        if (capacity == 0)
            return size;
        if (!buffer || capacity < size)
            return 0;
        int at = ASN1_WriteLength(buffer, content);
        if (!kIsRecord && m_array) {
            for (int i = 0; i < m_array->GetCount(); ++i) {
                buffer[at++] = char(TCodec::kEntryTag);
                TCodec codec(m_array->GetAt(i));
                at += codec.Encode(buffer + at, size - at);
            }
        }
        return at;
    }

    int Decode(const char* data, int available) override
    {
        if (m_array) {
            for (int i = 0; i < m_array->GetCount(); ++i)
                TCodec::ReleaseValue(m_array->GetAt(i));
            m_array->SetSize(0, -1);
        }
        if (!data || available < 1)
            return 0;
        const char* at;
        const char* end;
        if (!ASN1_OpenValue(data, data + available, &at, &end))
            return 0;
        int entries = 0;
        while (at < end) {
            if ((unsigned char)*at != TCodec::kEntryTag || ++entries > ASN1_MAX_LIST_ENTRIES)
                return 0;
            ++at;
            Value entry = Value();
            int used;
            if (kIsRecord) {
                // The record's decoder sees its content only; the next entry starts after the
                // record's announced length, whatever the decoder made of it.
                const char* record;
                const char* recordEnd;
                if (!ASN1_OpenValue(at, end, &record, &recordEnd))
                    return 0;
                TCodec codec(&entry);
                if (!codec.Decode(record, int(recordEnd - record))) {
                    TCodec::ReleaseValue(&entry);
                    return 0;
                }
                used = int(recordEnd - at);
            } else {
                TCodec codec(&entry);
                used = codec.Decode(at, int(end - at));
                if (used <= 0 || used > end - at)
                    return 0;
            }
            if (!m_array || !MakeRoom() || m_array->SetAtGrow(m_array->GetCount(), entry) != KE_OK) {
                TCodec::ReleaseValue(&entry);
                if (m_array)
                    return 0;
            }
            at += used;
        }
        return int(at - data);
    }

private:
    enum { kIsRecord = TCodec::kEntryTag == 0x30 };

    // Room for one more entry, doubling: the array's own step of at most 1024 slots would copy a
    // long list over and over.
    bool MakeRoom()
    {
        const int count = m_array->GetCount();
        if (count < m_array->capacity)
            return true;
        return m_array->Reserve(count < 8 ? 8 : (count > 0x3FFFFFFF ? 0x7FFFFFFF : 2 * count)) == KE_OK;
    }

    int ContentSize()
    {
        if (kIsRecord || !m_array)
            return 0;
        int content = 0;
        for (int i = 0; i < m_array->GetCount(); ++i) {
            TCodec codec(m_array->GetAt(i));
            content += 1 + codec.Encode(nullptr, 0);
        }
        return content;
    }

    CKolvarArray<Value>* m_array;
};

// The fields a message adds, made without throwing: a null one (no memory) makes the message
// refuse every encode and decode.
#define KIVO_INT(p) new (std::nothrow) CASN1_IntField(p)
#define KIVO_STR(p) new (std::nothrow) CASN1_StringField(p)
#define KIVO_BYTES(p, n) new (std::nothrow) CASN1_ByteArrayField(p, n)
#define KIVO_LIST(Codec, p) new (std::nothrow) CASN1_SequenceOf<Codec>(p)
