// Codecs of the short fixed-shape messages ([tag] with nothing, one to three INTs, one LONG, and
// LeaveGame), written and read with the field classes through a record of pointers.
#pragma once

#include <cstdint>

// Buffers the senders use: room for the largest encoding of each shape.
enum : int {
    ASN1_EMPTY_MESSAGE_BUFFER = 16, // the empty messages and [tag] {INT} of GetItemList
    ASN1_INT_MESSAGE_BUFFER = 32,   // GetPlayerGiftItems, the two- and three-INT messages, LeaveGame
    ASN1_LONG_MESSAGE_BUFFER = 64   // GetGamePlayers
};

// Filled just before the call: the type number and the element values, each a pointer to the
// caller's variable. ints[] are the INT elements in element order; longValue is the LONG one.
struct ASN1_BindFields {
    int* type = nullptr;
    int* ints[3] = {nullptr, nullptr, nullptr};
    int64_t* longValue = nullptr;
};

// Encoders return the octets written; with capacity 0 the size the message takes; 0 (nothing
// written) when capacity is smaller than that or a bound pointer is missing.
int ASN1_EncodeEmptyMessage(const ASN1_BindFields* bind, char* buffer, int capacity);
int ASN1_EncodeIntMessage(const ASN1_BindFields* bind, char* buffer, int capacity);
int ASN1_EncodeTwoIntMessage(const ASN1_BindFields* bind, char* buffer, int capacity);
int ASN1_EncodeThreeIntMessage(const ASN1_BindFields* bind, char* buffer, int capacity);
int ASN1_EncodeLongMessage(const ASN1_BindFields* bind, char* buffer, int capacity);
// [70] {[0] LONG longValue, [1] INT ints[0], [4] INT ints[1]}; the type pointer is not used.
int ASN1_EncodeLeaveGame(const ASN1_BindFields* bind, char* buffer, int capacity);

// [tag] {[0] INT}: stores the type it finds through bind->type and the value through ints[0].
// The identifiers must carry the class bits 0xA0 and 0x80. Returns the octets consumed, 0 when
// the message is malformed or cut short.
int ASN1_DecodeIntMessage(const ASN1_BindFields* bind, const char* data, int length);
