// Records of the lobby's hand-coded messages (texts in the two-octet form): the players of a room
// or match, recent results and the match start, with their decoders. Elements come by number.
#pragma once

#include <cstdint>

#include "KolvarDateTime.h"
#include "KolvarPtrArray.h"
#include "KolvarString.h"

// A player of LobbyPlayers [8] and GameStart [12]; allocated by the list decoder.
class LobbyPlayerRecord {
public:
    CKolvarString name;
    CKolvarString text2;
    CKolvarDateTime date;      // [3], from a date text
    int playerId = 0;
    int flag = 0;              // 1 when an element [7] was present
    int value4 = 0;
    CKolvarString text3;
    CKolvarDateTime dateTime;  // [6]
};

// A match of RecentResults [75]; allocated by the decoder.
class RecentResultRecord {
public:
    int value0 = 0;
    int result = 0;            // for the own player: -1, 0 or 1
    int points = 0;
    int value3 = 0;
    CKolvarString opponentName;
    CKolvarDateTime date;      // [5], from a date text
};

// The whole of GameStart [12]. players holds LobbyPlayerRecord objects owned by whoever holds the
// info: ASN1_FreeLobbyPlayerList.
struct GameStartInfo {
    int64_t sessionId = 0;
    CKolvarPtrArray players;
    int firstFlag = 0;
    int secondFlag = 0;
    CKolvarString hostAndPort; // "%s:%d"
    int value5 = 0;
};

// Room for one more record pointer in a list being decoded: 1, or 0 without memory. The room
// doubles, since the list's own step of five would make n records cost n * n / 10 copies.
int ASN1_MakeRoomForRecord(CKolvarPtrArray* list);

// Deletes every LobbyPlayerRecord (or RecentResultRecord) in the list and empties it.
void ASN1_FreeLobbyPlayerList(CKolvarPtrArray* list);
void ASN1_FreeRecentResults(CKolvarPtrArray* list);

// data at the record's length octets, nothing read at or beyond limit. Elements by number until
// the record's content ends; [7] (any value) sets the flag and ends the record, and so does a
// number above 7. Sets consumed to the record's length octets + content. Returns 1, or 4 when the
// record or one of its values is malformed.
int ASN1_DecodeLobbyPlayerRecord(const char* data, const char* limit, LobbyPlayerRecord* record, int* consumed);
// data at the list's length octets: per record an optional 0x30, then the record; each new record
// is appended to list before it is read. Sets consumed to the list's length octets + content.
// Returns 1, the record decoder's result when that is not 1, 4 for a malformed list (among them
// one of more than ASN1_MAX_LIST_ENTRIES records), 7 when a record cannot be allocated.
int ASN1_DecodeLobbyPlayerList(const char* data, const char* limit, CKolvarPtrArray* list, int* consumed);
// data at the record's length octets: [0] to [3] INT, [4] STR, [5] date text, by number; other
// numbers are skipped. Returns 1 or 4 as above.
int ASN1_DecodeRecentResultRecord(const char* data, const char* limit, RecentResultRecord* record, int* consumed);
