// The BER building blocks every protocol codec shares: integer and length forms, and the framing
// helpers the session uses to cut the byte stream into messages.
#pragma once

#include <cstdint>

enum : int {
    ASN1_MAX_MESSAGE_LENGTH = 32 * 1024 * 1024, // a longer message closes the link
    ASN1_LENGTH_WAIT = -1,                      // ASN1_MessageLength: the header is not complete yet
    ASN1_LENGTH_REFUSED = -2,                   // ASN1_MessageLength: malformed or too long a header
    // Entries one received list may hold. A record can be a single octet, so without a bound a
    // message of 32 MiB could ask for gigabytes of records; a longer list is malformed.
    ASN1_MAX_LIST_ENTRIES = 1024 * 1024
};

// Writers accept a null buffer and then only return the size they would write.

// INT form: one octet n, then the value in n octets of big-endian two's complement (n minimal).
int ASN1_EncodeInteger(char* buffer, int value);
// The same minimal signed form for a 64-bit value (1 to 8 content octets).
int ASN1_EncodeSigned64(char* buffer, int64_t value);
// LONG form: the fewest octets that hold the value, with a leading 0x00 when the top bit is set.
int ASN1_EncodeUInt64(char* buffer, uint64_t value);
// Definite BER length: 1 octet up to 127, else 0x80 | n and n big-endian octets.
int ASN1_WriteLength(char* buffer, int length);
// Identifier octets for a class (0x80, 0xA0, 0x00 or 0x20) and a number 0..16383; 0 for others.
int ASN1_WriteIdentifier(char* buffer, unsigned char classBits, int number);

// Readers never look at or beyond end. They return the octets consumed, or 0 when the value is
// malformed or does not fit before end (the outputs are then unchanged).

// INT form into a 32-bit int, sign-extended; more than 4 content octets are refused.
int ASN1_DecodeInteger(const char* data, const char* end, int* value);
// LONG form, up to 8 content octets, zero-extended. Values of 2^63 and above (8 octets with the top
// bit set) are refused: peers send 0 .. 2^63 - 1, and every caller keeps the value signed.
int ASN1_DecodeUInt64(const char* data, const char* end, uint64_t* value);
// BER length within limit octets: returns the octets it takes (1 to 5) or -1 when they are not all
// within limit, there are more than 4 length octets or the value does not fit in 31 bits. The
// octet 0x80 alone reads as 0. The content itself is not checked against limit.
int ASN1_ReadLength(const char* data, int* length, int limit);
// The value whose BER length starts at data, with its content before limit: content and end get
// the content's bounds. Returns the length octets (1 to 5), or 0 when the length is malformed or
// the content runs past limit (content and end are then unchanged).
int ASN1_OpenValue(const char* data, const char* limit, const char** content, const char** end);
// Identifier octets: class bits (top three bits) and number, the high-tag form included (up to
// three number octets). Returns the octets taken, 0 when cut short or too long.
int ASN1_ReadIdentifier(const char* data, const char* end, unsigned char* classBits, int* number);

// Framing and dispatch.
int ASN1_TagSize(const char* data);   // 2 when the first octet is 0xBF, else 1
int ASN1_TagNumber(const char* data); // the second octet after 0xBF, else the low 5 bits
// Total size of the message starting at data (identifier, length octets and content), as soon as
// its header is at hand: ASN1_LENGTH_WAIT while it is not, ASN1_LENGTH_REFUSED for a malformed
// length or a message longer than ASN1_MAX_MESSAGE_LENGTH.
int ASN1_MessageLength(const char* data, int length);
