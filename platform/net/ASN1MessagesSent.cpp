/*
 * Builds the field lists of outgoing messages, from which CASN1_Message does the encoding. The
 * order of the AddField calls gives the element numbers from 0, so it must match what the server
 * expects. Fields hold pointers, not values: the caller's variables have to stay alive until the
 * message is encoded, and what they hold at that moment is what gets sent.
 */
#include "ASN1MessagesSent.h"

#include <new>

CASN1GetAchievementList::CASN1GetAchievementList(int* value0, int* value1, int* value2, int* gameId)
    : CASN1_Message(10)
{
    AddField(KIVO_INT(value0));
    AddField(KIVO_INT(value1));
    AddField(KIVO_INT(value2));
    AddField(KIVO_INT(gameId));
}

CASN1GetTournamentScores::CASN1GetTournamentScores(CKolvarArray<int>* playerIds, int* requesterFlags, int* flag)
    : CASN1_Message(14)
{
    // The list is a single element, number 0, so the flags after it stay at 1 and 2 whatever its
    // length.
    AddField(new (std::nothrow) CASN1_SequenceOf<CASN1_IntField>(playerIds));
    AddField(KIVO_INT(requesterFlags));
    AddField(KIVO_INT(flag));
}

CASN1GetKeyValue::CASN1GetKeyValue(CKolvarString* key) : CASN1_Message(25)
{
    AddField(KIVO_STR(key));
}

CASN1GetLanguagePack::CASN1GetLanguagePack(CKolvarString* languageCode, CKolvarString* scope) : CASN1_Message(30)
{
    AddField(KIVO_STR(languageCode));
    AddField(KIVO_STR(scope));
}

CASN1GetThemePack::CASN1GetThemePack(CKolvarString* themeName) : CASN1_Message(32)
{
    AddField(KIVO_STR(themeName));
}

CASN1ChangeLanguageMessage::CASN1ChangeLanguageMessage(CKolvarString* languageCode) : CASN1_Message(37)
{
    AddField(KIVO_STR(languageCode));
}

CASN1GameReady::CASN1GameReady(int* one, int64_t* sessionId, int* playerCount, int* firstGameStart, int* ownId,
                               int* gameId, CKolvarString* frameworkVersion)
    : CASN1_Message(46)
{
    AddField(KIVO_INT(one));
    // The only 64-bit element of this message; the numbers around it are INTs.
    AddField(new (std::nothrow) CASN1_LongIntField(sessionId));
    AddField(KIVO_INT(playerCount));
    AddField(KIVO_INT(firstGameStart));
    AddField(KIVO_INT(ownId));
    AddField(KIVO_INT(gameId));
    AddField(KIVO_STR(frameworkVersion));
}

// The type comes from the caller, so one class serves any message made of two strings.
CASN1String2Message::CASN1String2Message(int type, CKolvarString* text0, CKolvarString* text1) : CASN1_Message(type)
{
    AddField(KIVO_STR(text0));
    AddField(KIVO_STR(text1));
}

// Used in both directions, so a change to the order here alters sending and receiving alike.
CASN1ChatMessage::CASN1ChatMessage(int* kind, CKolvarString* text, int* senderId) : CASN1_Message(64)
{
    AddField(KIVO_INT(kind));
    AddField(KIVO_STR(text));
    AddField(KIVO_INT(senderId));
}

CASN1BlockUser::CASN1BlockUser(int* playerId, int* flag) : CASN1_Message(76)
{
    AddField(KIVO_INT(playerId));
    AddField(KIVO_INT(flag));
}

CASN1GetShopItemImage::CASN1GetShopItemImage(CKolvarArray<int>* itemIds, int* imageSize) : CASN1_Message(99)
{
    AddField(new (std::nothrow) CASN1_SequenceOf<CASN1_IntField>(itemIds));
    AddField(KIVO_INT(imageSize));
}

CASN1ConfirmBuyItem::CASN1ConfirmBuyItem(int* itemId, int* purchaseKind, CKolvarArray<int>* recipients)
    : CASN1_Message(104)
{
    AddField(KIVO_INT(itemId));
    AddField(KIVO_INT(purchaseKind));
    // With two recipients the message has elements 0, 1 and 2; with none it stops after 1. The
    // test runs in the constructor, so recipients added to an empty list later are not sent.
    if (recipients && recipients->GetCount() > 0)
        AddField(new (std::nothrow) CASN1_SequenceOf<CASN1_IntField>(recipients));
}

CASN1ConfirmUserName::CASN1ConfirmUserName(CKolvarString* accountName) : CASN1_Message(107)
{
    AddField(KIVO_STR(accountName));
}

CASN1ConfirmEmail::CASN1ConfirmEmail(CKolvarString* accountName, CKolvarString* email, CKolvarString* passwordDigest,
                                     int* externalType, CKolvarString* externalToken, CKolvarString* externalId)
    : CASN1_Message(109)
{
    AddField(KIVO_STR(accountName));
    AddField(KIVO_STR(email));
    AddField(KIVO_STR(passwordDigest));
    // The external values are numbered type 3, token 4, id 5 here, while CASN1ExternalLogin puts
    // the id before the token. Both are strings, so a mix-up compiles.
    AddField(KIVO_INT(externalType));
    AddField(KIVO_STR(externalToken));
    AddField(KIVO_STR(externalId));
}

CASN1ExternalLogin::CASN1ExternalLogin(int* externalType, CKolvarString* externalId, CKolvarString* externalToken,
                                       CKolvarString* text3, CKolvarString* email)
    : CASN1_Message(111)
{
    AddField(KIVO_INT(externalType));
    AddField(KIVO_STR(externalId));
    AddField(KIVO_STR(externalToken));
    AddField(KIVO_STR(text3));
    AddField(KIVO_STR(email));
}

CASN1ConfirmBuyPlayerItems::CASN1ConfirmBuyPlayerItems(int* recipientId, int* value1, CKolvarArray<int>* itemIds)
    : CASN1_Message(115)
{
    AddField(KIVO_INT(recipientId));
    AddField(KIVO_INT(value1));
    // Unlike the recipients of CASN1ConfirmBuyItem, this list is added even when it is empty.
    AddField(new (std::nothrow) CASN1_SequenceOf<CASN1_IntField>(itemIds));
}
