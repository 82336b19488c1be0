// Hand decoders of received messages: data at the message's first octet and length the octets of
// the whole message at hand; nothing at or beyond data + length is read. Each checks the type
// first (but ASN1_DecodeFollow, whose caller tests it) and returns 1 on success, 4 for another type
// or a malformed message; the outputs keep what was read before a failure. Texts are in the
// two-octet form.
#pragma once

#include <cstdint>

#include "KivoLobbyRecords.h"
#include "KolvarPtrArray.h"
#include "KolvarString.h"

enum { ASN1_GAME_DATA_CAPACITY = 32768 }; // the session's buffer for one peer packet

// LoginAnswer [6], by number: [0] own id or error, [1] token or server text, [2], [3] user name,
// [4] (0 before reading), [5].
int ASN1_DecodeLoginAnswer(const char* data, int length, int* ownId, CKolvarString* text1, CKolvarString* text2,
                           CKolvarString* text3, int* value4, CKolvarString* text5);
// LobbyPlayers [8], by number: [0] the records (new LobbyPlayerRecord objects appended to players;
// the caller deletes them with ASN1_FreeLobbyPlayerList), [1] to [3] INT, each -1 before reading.
// A record list that fails gives its result.
int ASN1_DecodeLobbyPlayers(const char* data, int length, CKolvarPtrArray* players, int* value1, int* gameId,
                            int* status);
// GameStart [12], positional (identifiers skipped): session id, records, two flags (non-zero
// reads as 1), host and port, and [5] when present. Returns the result of reading [4].
int ASN1_DecodeGameStart(const char* data, int length, GameStartInfo* info);
// GameData [13]: the packet is copied into buffer only when it fits capacity; a longer one copies
// nothing and gives 0.
int ASN1_DecodeGameData(const char* data, int length, char* buffer, int capacity, int* packetLength);
// Follow [21] and FollowStatus [22]: elements numbered 0 to 4 in this order, [5] only when the
// next identifier has the number 5 (else empty). 0 at the first number out of place.
int ASN1_DecodeFollow(const char* data, int length, int* value1, int* value0, int* kind, int* value3,
                      CKolvarString* text4, CKolvarString* text5);
// ChallengeAnswer [40], positional: [0] to [3] INT, [4] the answering player's name, [5] read
// and dropped; the second text is [6] when the content holds more after [5], else empty.
int ASN1_DecodeChallengeAnswer(const char* data, int length, int* answer, int* gameId, int* challengerId,
                               int* playerId, CKolvarString* name, CKolvarString* secondText);
// KeepAlive [44]: [0] INT.
int ASN1_DecodeKeepAlive(const char* data, int length, int* value);
// LoginNonce [58]: [0] whatever its number, [1] only when the next identifier's number is 1.
int ASN1_DecodeLoginNonce(const char* data, int length, CKolvarString* nonce, CKolvarString* secondText);
// PlayerLeft [72]: session id, player id.
int ASN1_DecodePlayerLeft(const char* data, int length, int64_t* sessionId, int* playerId);
// RecentResults [75]: the list of records (new RecentResultRecord objects appended to records;
// ASN1_FreeRecentResults). 7 when a record cannot be allocated, 4 for a malformed message or more
// than ASN1_MAX_LIST_ENTRIES records.
int ASN1_DecodeRecentResults(const char* data, int length, CKolvarPtrArray* records);
// PlayerImage [85]: [0], [1], and the image in a new array of its length (new[]; null and length 0
// when it cannot be allocated).
int ASN1_DecodePlayerImage(const char* data, int length, int* playerId, int* value1, char** image, int* imageLength);
