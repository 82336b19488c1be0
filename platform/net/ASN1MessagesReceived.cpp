/*
 * Builds the field lists that describe incoming messages. A constructor passes its type number to
 * CASN1_Message and adds one field per element, bound to the caller's variable; the base class
 * does the rest, so there is no parsing code here. The order of the AddField calls sets the
 * element numbers, counted from 0, so inserting or moving a line changes which element lands in
 * which variable. A new element belongs at the end.
 */
#include "ASN1MessagesReceived.h"

#include <new>

// The text is element 0 and the result element 1, the reverse of the two ACK messages of types 108
// and 110.
CASN1ConnectACK::CASN1ConnectACK(CKolvarString* serverText, int* result, CKolvarString* address, int* release)
    : CASN1_Message(2)
{
    AddField(KIVO_STR(serverText));
    AddField(KIVO_INT(result));
    AddField(KIVO_STR(address));
    AddField(KIVO_INT(release));
}

CASN1AchievementList::CASN1AchievementList(int* value0, int* value1, int* value2,
                                           CKolvarArray<AchievementInfo>* achievements, int* value4)
    : CASN1_Message(11)
{
    AddField(KIVO_INT(value0));
    AddField(KIVO_INT(value1));
    AddField(KIVO_INT(value2));
    // The whole list takes one number, 3, however many records it holds, so value4 is element 4.
    AddField(KIVO_LIST(CAchievementInfoDecoder, achievements));
    AddField(KIVO_INT(value4));
}

CASN1TournamentScores::CASN1TournamentScores(CKolvarArray<CKolvarString>* names,
                                             CKolvarArray<UserTournamentScores>* scores, int* requesterFlags)
    : CASN1_Message(16)
{
    // A field class can serve as the item codec too: the items here are plain strings, while the
    // next list uses a record codec.
    AddField(KIVO_LIST(CASN1_StringField, names));
    AddField(KIVO_LIST(CASN1UserTournamentScores, scores));
    AddField(KIVO_INT(requesterFlags));
}

CASN1KeyValue::CASN1KeyValue(CKolvarString* key, CKolvarString* value) : CASN1_Message(17)
{
    AddField(KIVO_STR(key));
    AddField(KIVO_STR(value));
}

CASN1PlayerList::CASN1PlayerList(int* total, int* offset, int* kind, CKolvarArray<PlayerListItem>* players,
                                 CKolvarArray<GroupListItem>* groups)
    : CASN1_Message(20)
{
    AddField(KIVO_INT(total));
    AddField(KIVO_INT(offset));
    AddField(KIVO_INT(kind));
    // Both lists are bound whatever kind says; nothing here chooses between players and groups.
    AddField(KIVO_LIST(CPlayerListItemDecoder, players));
    AddField(KIVO_LIST(CGroupListItemDecoder, groups));
}

CASN1AvailableLanguagesList::CASN1AvailableLanguagesList(CKolvarArray<LanguageInfo>* languages) : CASN1_Message(29)
{
    AddField(KIVO_LIST(CLanguageInfoDecoder, languages));
}

CASN1LanguagePack::CASN1LanguagePack(CKolvarString* languageCode, CKolvarString* scope, CKolvarString* text2,
                                     int* value3, char** pack, int* packSize)
    : CASN1_Message(31)
{
    AddField(KIVO_STR(languageCode));
    AddField(KIVO_STR(scope));
    AddField(KIVO_STR(text2));
    AddField(KIVO_INT(value3));
    // Two pointers but one element: pack and packSize are both filled from element 4.
    AddField(KIVO_BYTES(pack, packSize));
}

CASN1ThemePack::CASN1ThemePack(CKolvarString* themeName, CKolvarString* text1, char** pack, int* packSize)
    : CASN1_Message(33)
{
    AddField(KIVO_STR(themeName));
    AddField(KIVO_STR(text1));
    AddField(KIVO_BYTES(pack, packSize));
}

CASN1ChallengeReceived::CASN1ChallengeReceived(int64_t* value0, int* challengerId, CKolvarString* challengerName,
                                               CKolvarString* secondText, int* rank, int* score)
    : CASN1_Message(39)
{
    // The nothrow form gives null when memory runs out instead of throwing from the constructor,
    // so AddField can be handed a null pointer.
    AddField(new (std::nothrow) CASN1_LongIntField(value0));
    AddField(KIVO_INT(challengerId));
    AddField(KIVO_STR(challengerName));
    AddField(KIVO_STR(secondText));
    AddField(KIVO_INT(rank));
    AddField(KIVO_INT(score));
}

CASN1Notification::CASN1Notification(int* value0, CKolvarString* text, int* toastKind) : CASN1_Message(45)
{
    AddField(KIVO_INT(value0));
    AddField(KIVO_STR(text));
    AddField(KIVO_INT(toastKind));
}

CASN1ImageAndLink::CASN1ImageAndLink(CKolvarString* key, char** image, int* imageSize, CKolvarString* link,
                                     CKolvarString* label, CKolvarString* text4)
    : CASN1_Message(52)
{
    AddField(KIVO_STR(key));
    // The image takes number 1 together with its size, which makes link 2, label 3 and text4 4.
    AddField(KIVO_BYTES(image, imageSize));
    AddField(KIVO_STR(link));
    AddField(KIVO_STR(label));
    AddField(KIVO_STR(text4));
}

// Eleven pointers make ten elements, because image and imageSize share number 2. From there on an
// element's number is one less than its parameter's position counted from 0: validity is parameter
// 4 and element 3, titleLink parameter 10 and element 9.
CASN1AdvertisementInfo::CASN1AdvertisementInfo(CKolvarString* text, CKolvarString* clickLink, char** image,
                                               int* imageSize, int* validity, int* closingDelay,
                                               CKolvarArray<int>* frameDurations, CKolvarString* okLink, int* flags,
                                               CKolvarString* title, CKolvarString* titleLink)
    : CASN1_Message(80)
{
    AddField(KIVO_STR(text));
    AddField(KIVO_STR(clickLink));
    AddField(KIVO_BYTES(image, imageSize));
    AddField(KIVO_INT(validity));
    AddField(KIVO_INT(closingDelay));
    // A list of bare INTs, read with the same field class as the single INT elements.
    AddField(KIVO_LIST(CASN1_IntField, frameDurations));
    AddField(KIVO_STR(okLink));
    AddField(KIVO_INT(flags));
    AddField(KIVO_STR(title));
    AddField(KIVO_STR(titleLink));
}

// Same three elements as type 116 below; only the type number tells the two apart.
CASN1ConfirmBuyItemResponse::CASN1ConfirmBuyItemResponse(int* value0, int* code, CKolvarString* error)
    : CASN1_Message(105)
{
    AddField(KIVO_INT(value0));
    AddField(KIVO_INT(code));
    AddField(KIVO_STR(error));
}

CASN1UpdateItemStateResponse::CASN1UpdateItemStateResponse(int* itemId, int* state, CKolvarString* error,
                                                           int* switchedOffId)
    : CASN1_Message(106)
{
    AddField(KIVO_INT(itemId));
    AddField(KIVO_INT(state));
    AddField(KIVO_STR(error));
    // Comes after the error text, so it is element 3 and not next to the other two INTs.
    AddField(KIVO_INT(switchedOffId));
}

CASN1ConfirmUserNameACK::CASN1ConfirmUserNameACK(int* result, CKolvarString* serverText) : CASN1_Message(108)
{
    AddField(KIVO_INT(result));
    AddField(KIVO_STR(serverText));
}

CASN1ConfirmEmailACK::CASN1ConfirmEmailACK(int* result, CKolvarString* serverText) : CASN1_Message(110)
{
    AddField(KIVO_INT(result));
    AddField(KIVO_STR(serverText));
}

CASN1PlayerGiftItems::CASN1PlayerGiftItems(int* playerId, CKolvarString* error, CKolvarArray<ShopItemData>* gifts)
    : CASN1_Message(114)
{
    AddField(KIVO_INT(playerId));
    AddField(KIVO_STR(error));
    // Uses the same record decoder as ASN1_DecodeShopItems, so a change to that decoder affects
    // both messages.
    AddField(KIVO_LIST(CShopItemDataDecoder, gifts));
}

CASN1ConfirmBuyPlayerItemsResponse::CASN1ConfirmBuyPlayerItemsResponse(int* value0, int* code, CKolvarString* error)
    : CASN1_Message(116)
{
    AddField(KIVO_INT(value0));
    AddField(KIVO_INT(code));
    AddField(KIVO_STR(error));
}
