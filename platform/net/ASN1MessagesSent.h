// Message classes of the requests the client sends with the field classes. Each binds the
// caller's variables, in element order, for one SendTo (or Encode). GetAvailableLanguages [28] is a
// plain CASN1_Message of type 28.
#pragma once

#include <cstdint>

#include "ASN1Sequence.h"
#include "KolvarArray.h"
#include "KolvarString.h"

enum { ASN1_SHOP_ITEM_IMAGE_BUFFER = 128 }; // GetShopItemImage is encoded into this many octets

class CASN1GetAchievementList : public CASN1_Message { // [10]
public:
    CASN1GetAchievementList(int* value0, int* value1, int* value2, int* gameId);
};

class CASN1GetTournamentScores : public CASN1_Message { // [14]
public:
    CASN1GetTournamentScores(CKolvarArray<int>* playerIds, int* requesterFlags, int* flag);
};

class CASN1GetKeyValue : public CASN1_Message { // [25]
public:
    explicit CASN1GetKeyValue(CKolvarString* key);
};

class CASN1GetLanguagePack : public CASN1_Message { // [30]
public:
    CASN1GetLanguagePack(CKolvarString* languageCode, CKolvarString* scope);
};

class CASN1GetThemePack : public CASN1_Message { // [32]
public:
    explicit CASN1GetThemePack(CKolvarString* themeName);
};

class CASN1ChangeLanguageMessage : public CASN1_Message { // [37]
public:
    explicit CASN1ChangeLanguageMessage(CKolvarString* languageCode);
};

class CASN1GameReady : public CASN1_Message { // [46]
public:
    CASN1GameReady(int* one, int64_t* sessionId, int* playerCount, int* firstGameStart, int* ownId, int* gameId,
                   CKolvarString* frameworkVersion);
};

class CASN1String2Message : public CASN1_Message { // the given type, e.g. [51]
public:
    CASN1String2Message(int type, CKolvarString* text0, CKolvarString* text1);
};

class CASN1ChatMessage : public CASN1_Message { // [64], sent and received
public:
    CASN1ChatMessage(int* kind, CKolvarString* text, int* senderId);
};

class CASN1BlockUser : public CASN1_Message { // [76]
public:
    CASN1BlockUser(int* playerId, int* flag);
};

class CASN1GetShopItemImage : public CASN1_Message { // [99]
public:
    CASN1GetShopItemImage(CKolvarArray<int>* itemIds, int* imageSize);
};

// [104]. Without recipients (a null or empty list) the list element is left out, which gives the
// octets of the two-INT form of the same type.
class CASN1ConfirmBuyItem : public CASN1_Message {
public:
    CASN1ConfirmBuyItem(int* itemId, int* purchaseKind, CKolvarArray<int>* recipients);
};

class CASN1ConfirmUserName : public CASN1_Message { // [107]
public:
    explicit CASN1ConfirmUserName(CKolvarString* accountName);
};

class CASN1ConfirmEmail : public CASN1_Message { // [109]
public:
    CASN1ConfirmEmail(CKolvarString* accountName, CKolvarString* email, CKolvarString* passwordDigest,
                      int* externalType, CKolvarString* externalToken, CKolvarString* externalId);
};

class CASN1ExternalLogin : public CASN1_Message { // [111]
public:
    CASN1ExternalLogin(int* externalType, CKolvarString* externalId, CKolvarString* externalToken,
                       CKolvarString* text3, CKolvarString* email);
};

class CASN1ConfirmBuyPlayerItems : public CASN1_Message { // [115]
public:
    CASN1ConfirmBuyPlayerItems(int* recipientId, int* value1, CKolvarArray<int>* itemIds);
};
