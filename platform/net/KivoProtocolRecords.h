// Records carried in the lists of received messages, and the decoders that read one record each
// (positionally, identifiers checked for their class) inside a CASN1_SequenceOf.
#pragma once

#include "ASN1Field.h"
#include "KolvarArray.h"
#include "KolvarString.h"

// A player of a query's result list.
struct PlayerListItem {
    int playerId = 0;
    CKolvarString name;
    CKolvarString text2;
    CKolvarString text3;
    CKolvarString location;
    int flags = 0;          // 0x01 status and challenge, 0x10 followed, 0x100 blocked
    CKolvarString comment;
    int groupValue = 0;     // the group's [0]
    int rank = 0;
    int score = 0;
    int wins = 0;
    int losses = 0;
    int ties = 0;
    int followers = 0;
    int followers2 = 0;
};

struct GroupListItem {
    CKolvarString name;
    int value = 0;
};

struct LanguageInfo {
    CKolvarString code;
    CKolvarString scope;    // "game" for the game's own texts, otherwise the platform's
    CKolvarString digest;   // lower-case hexadecimal MD5 of the pack
    int value = 0;
};

struct AchievementInfo {
    int value0 = 0;
    int value1 = 0;
    CKolvarString name;
    CKolvarString text3;
    CKolvarString text4;
    CKolvarString text5;
};

struct BuyItemPlayerInfo {
    int playerId = 0;
    CKolvarString name;
    CKolvarString text2;
};

struct ShopItemData {
    int itemId = 0;
    CKolvarString name;
    CKolvarString shortDescription;
    CKolvarString fullDescription;
    int price = 0;
    int giftPrice = 0;
    int refillPrice = 0;
    int groupId = 0;
    int value8 = 0;
    int count = 0;          // pieces or seconds left
    int value10 = 0;
    int enabled = 0;
    int dataFileId = 0;
    CKolvarString displayName;
    int value14 = 0;
};

struct ShopGroupData {
    int groupId = 0;
    CKolvarString name;
    int groupType = 0;
    int value3 = 0;
    int value4 = 0;
    int itemCount = 0;
};

// A downloadable data file; the digest stays zero unless the server sent exactly 16 octets or less.
struct ItemData {
    int fileId = 0;
    int version = 0;
    unsigned char digest[16] = {};
    int size = 0;
};

// One user's scores, one per tournament in the order of the message's names. The score array is
// allocated by the decoder and belongs to the record's holder: ASN1_FreeTournamentScores.
struct UserTournamentScores {
    int userId = 0;
    CKolvarArray<int>* scores = nullptr;
};

// Deletes every record's score array and empties the list.
void ASN1_FreeTournamentScores(CKolvarArray<UserTournamentScores>* list);

// Decoders: bound to one record; Decode reads the record's content (after its 0x30 and length),
// Encode writes nothing (records are only received).
#define KIVO_RECORD_DECODER(Decoder, Record)                      \
    class Decoder : public CASN1_Field {                          \
    public:                                                       \
        typedef Record Value;                                     \
        enum { kEntryTag = 0x30 };                                \
        explicit Decoder(Record* record) : m_record(record) {}    \
        int Encode(char*, int) override { return 0; }             \
        int Decode(const char* data, int available) override;     \
        static void ReleaseValue(Value* value);                   \
                                                                  \
    private:                                                      \
        Record* m_record;                                         \
    }

KIVO_RECORD_DECODER(CPlayerListItemDecoder, PlayerListItem);
KIVO_RECORD_DECODER(CGroupListItemDecoder, GroupListItem);
KIVO_RECORD_DECODER(CLanguageInfoDecoder, LanguageInfo);
KIVO_RECORD_DECODER(CAchievementInfoDecoder, AchievementInfo);
KIVO_RECORD_DECODER(CBuyItemPlayerInfoDecoder, BuyItemPlayerInfo);
KIVO_RECORD_DECODER(CShopItemDataDecoder, ShopItemData);
KIVO_RECORD_DECODER(CShopGroupDataDecoder, ShopGroupData);
KIVO_RECORD_DECODER(CItemDataDecoder, ItemData);
KIVO_RECORD_DECODER(CASN1UserTournamentScores, UserTournamentScores);

#undef KIVO_RECORD_DECODER
