// BER fields bound to the caller's variables: each one writes or reads one element value of a
// message. Sequences, messages and lists build on them (ASN1Sequence.h).
#pragma once

#include <cstdint>

#include "KolvarString.h"

// Every field: Encode with capacity 0 (buffer may then be null) returns the size the encoding
// takes; otherwise it writes the encoding and returns the octets written, or 0 without writing
// anything when capacity is too small. Decode reads one value within available octets, stores it
// through the bound pointers and returns the octets consumed, 0 when the value is malformed or
// does not fit. Identifier octets are not part of a field's value.
class CASN1_Field {
public:
    virtual ~CASN1_Field();
    virtual int Encode(char* buffer, int capacity) = 0;
    virtual int Decode(const char* data, int available) = 0;
};

// INT: a 32-bit signed int.
class CASN1_IntField : public CASN1_Field {
public:
    typedef int Value;
    enum { kEntryTag = 0x02 };
    explicit CASN1_IntField(int* value);
    int Encode(char* buffer, int capacity) override;
    int Decode(const char* data, int available) override;
    static void ReleaseValue(Value*) {}

private:
    int* m_value;
};

// LONG: a 64-bit int; values from 0 up are written as the protocol's LONG, negative ones in the
// minimal signed form. Reading zero-extends up to 8 octets.
class CASN1_LongIntField : public CASN1_Field {
public:
    explicit CASN1_LongIntField(int64_t* value);
    int Encode(char* buffer, int capacity) override;
    int Decode(const char* data, int available) override;

private:
    int64_t* m_value;
};

// STR in the UTF-8 form: each 16-bit unit encoded on its own in one to three octets.
class CASN1_StringField : public CASN1_Field {
public:
    typedef CKolvarString Value;
    enum { kEntryTag = 0x0C };
    explicit CASN1_StringField(CKolvarString* value);
    int Encode(char* buffer, int capacity) override;
    int Decode(const char* data, int available) override;
    static void ReleaseValue(Value*) {}

    // Octets of the UTF-8 form of a text, without the length.
    static int Utf8Size(const CKolvarString& text);

private:
    CKolvarString* m_value;
};

// BYTES bound to the caller's buffer pointer and a size that holds the buffer's capacity on the
// way in and the value's length on the way out. With a null buffer pointer the decoder allocates
// an array of exactly the value's length (new[]) and hands it to the caller; a value that does not
// fit the caller's buffer sets the size to -1 and copies nothing. With no buffer pointer bound at
// all only the length is stored.
class CASN1_ByteArrayField : public CASN1_Field {
public:
    CASN1_ByteArrayField(char** buffer, int* size);
    int Encode(char* buffer, int capacity) override;
    int Decode(const char* data, int available) override;

private:
    char** m_buffer;
    int* m_size;
};

// Identifier octets: the tag number and class bits 0x80 (context primitive), 0xA0 (context
// constructed) or 0xFF (any class, decode only).
class CASN1_TagField : public CASN1_Field {
public:
    CASN1_TagField(int* number, unsigned char classBits);
    int Encode(char* buffer, int capacity) override;
    int Decode(const char* data, int available) override;

private:
    int* m_number;
    unsigned char m_class;
};
