/*
 * Turns the content octets of received records into structs, one field after another in message
 * order. Each decoder wraps the octets in a positional reader, reads straight into the record it
 * was bound to and returns the reader's consumed count, or 0 where the decoder itself gives up.
 * Most of the records own nothing beyond their members, so their release hooks are empty; the
 * tournament scores hold a heap array that decoding allocates and releasing deletes. Swapping two
 * reads of the same kind still compiles and silently fills the wrong fields.
 */
#include "KivoProtocolRecords.h"

#include <cstring>
#include <new>

#include "ASN1PositionalReader.h"
#include "ASN1Sequence.h"

// The record has only a plain pointer to its scores and no destructor, so each array is released
// before RemoveAll drops the pointers. A null list is ignored, and the emptied list can be filled
// again.
void ASN1_FreeTournamentScores(CKolvarArray<UserTournamentScores>* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->GetCount(); ++i)
        CASN1UserTournamentScores::ReleaseValue(list->GetAt(i));
    list->RemoveAll();
}

// Integers, strings and the fixed digest array go away with these records, so there is nothing to
// free. A record that gains an owning pointer has to leave this list and get a ReleaseValue of its
// own.
#define KIVO_PLAIN_RELEASE(Decoder) \
    void Decoder::ReleaseValue(Value*) {}
KIVO_PLAIN_RELEASE(CPlayerListItemDecoder)
KIVO_PLAIN_RELEASE(CGroupListItemDecoder)
KIVO_PLAIN_RELEASE(CLanguageInfoDecoder)
KIVO_PLAIN_RELEASE(CAchievementInfoDecoder)
KIVO_PLAIN_RELEASE(CBuyItemPlayerInfoDecoder)
KIVO_PLAIN_RELEASE(CShopItemDataDecoder)
KIVO_PLAIN_RELEASE(CShopGroupDataDecoder)
KIVO_PLAIN_RELEASE(CItemDataDecoder)
#undef KIVO_PLAIN_RELEASE

void CASN1UserTournamentScores::ReleaseValue(Value* value)
{
    // The pointer is null when decoding stopped before the allocation, which delete accepts.
    // Clearing it afterwards makes a second release of the same record harmless.
    delete value->scores;
    value->scores = nullptr;
}

int CPlayerListItemDecoder::Decode(const char* data, int available)
{
    PlayerListItem* r = m_record;
    CASN1_PositionalReader in(data, available);
    in.Int(&r->playerId);
    in.String(&r->name);
    in.String(&r->text2);
    in.String(&r->text3);
    in.String(&r->location);
    in.Int(&r->flags);
    in.String(&r->comment);
    CASN1_PositionalReader group(nullptr, 0);
    // When there is no group, the three fields keep what they held and reading goes on with the
    // wins.
    if (in.Group(0xA0, &group)) {
        group.Int(&r->groupValue);
        group.Int(&r->rank);
        group.Int(&r->score);
        // The group's reader has its own state, which the final in.Consumed() does not ask about,
        // so a bad group is turned into 0 here. The fields read before it stay filled in.
        if (!group.Ok())
            return 0;
    }
    in.Int(&r->wins);
    in.Int(&r->losses);
    in.Int(&r->ties);
    in.Int(&r->followers);
    in.Int(&r->followers2);
    return in.Consumed();
}

int CGroupListItemDecoder::Decode(const char* data, int available)
{
    CASN1_PositionalReader in(data, available);
    in.String(&m_record->name);
    in.Int(&m_record->value);
    return in.Consumed();
}

int CLanguageInfoDecoder::Decode(const char* data, int available)
{
    CASN1_PositionalReader in(data, available);
    in.String(&m_record->code);
    in.String(&m_record->scope);
    in.String(&m_record->digest);
    in.Int(&m_record->value);
    return in.Consumed();
}

int CAchievementInfoDecoder::Decode(const char* data, int available)
{
    CASN1_PositionalReader in(data, available);
    in.Int(&m_record->value0);
    in.Int(&m_record->value1);
    in.String(&m_record->name);
    in.String(&m_record->text3);
    in.String(&m_record->text4);
    in.String(&m_record->text5);
    return in.Consumed();
}

int CBuyItemPlayerInfoDecoder::Decode(const char* data, int available)
{
    CASN1_PositionalReader in(data, available);
    in.Int(&m_record->playerId);
    in.String(&m_record->name);
    in.String(&m_record->text2);
    return in.Consumed();
}

int CShopItemDataDecoder::Decode(const char* data, int available)
{
    ShopItemData* r = m_record;
    CASN1_PositionalReader in(data, available);
    in.Int(&r->itemId);
    in.String(&r->name);
    in.String(&r->shortDescription);
    in.String(&r->fullDescription);
    in.Int(&r->price);
    in.Int(&r->giftPrice);
    in.Int(&r->refillPrice);
    in.Int(&r->groupId);
    in.Int(&r->value8);
    in.Int(&r->count);
    in.Int(&r->value10);
    in.Int(&r->enabled);
    in.Int(&r->dataFileId);
    in.String(&r->displayName);
    in.Int(&r->value14);
    return in.Consumed();
}

int CShopGroupDataDecoder::Decode(const char* data, int available)
{
    ShopGroupData* r = m_record;
    CASN1_PositionalReader in(data, available);
    in.Int(&r->groupId);
    in.String(&r->name);
    in.Int(&r->groupType);
    in.Int(&r->value3);
    in.Int(&r->value4);
    in.Int(&r->itemCount);
    return in.Consumed();
}

int CItemDataDecoder::Decode(const char* data, int available)
{
    ItemData* r = m_record;
    // Without this, a record decoded a second time would keep its old digest whenever the new
    // value copies nothing.
    std::memset(r->digest, 0, sizeof r->digest);
    CASN1_PositionalReader in(data, available);
    in.Int(&r->fileId);
    in.Int(&r->version);
    // The digest array is the caller buffer of capacity 16: a longer value copies nothing.
    char* digest = reinterpret_cast<char*>(r->digest);
    int capacity = int(sizeof r->digest);
    in.Bytes(&digest, &capacity);
    in.Int(&r->size);
    return in.Consumed();
}

int CASN1UserTournamentScores::Decode(const char* data, int available)
{
    UserTournamentScores* r = m_record;
    CASN1_PositionalReader in(data, available);
    in.Int(&r->userId);
    // Stopping before the allocation means an unreadable user id adds no array to the record.
    if (!in.Ok())
        return 0;
    // An array already in the record is reused, because overwriting the pointer would leak it. A
    // new one stays in the record even if the list then fails to decode, so records of failed
    // decodes need releasing too.
    if (!r->scores) {
        r->scores = new (std::nothrow) CKolvarArray<int>();
        if (!r->scores)
            return 0;
    }
    in.List<CASN1_IntField>(r->scores, 0x80);
    return in.Consumed();
}
