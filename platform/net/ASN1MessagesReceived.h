// Message classes of the answers the client reads with the field classes: elements by number in
// any order into the caller's variables, which the caller presets to their defaults. Byte arrays
// are bound with a null buffer pointer and allocated by the decoder (new[]; the caller frees them).
// CASN1ChatMessage [64] is shared with the sent messages (ASN1MessagesSent.h).
#pragma once

#include <cstdint>

#include "ASN1MessagesSent.h"
#include "ASN1Sequence.h"
#include "KivoProtocolRecords.h"
#include "KolvarArray.h"
#include "KolvarString.h"

// The constructor only binds the pointers; the values arrive when the message is decoded. The
// variables must therefore outlive that call, and reading them earlier gives just the presets.
class CASN1ConnectACK : public CASN1_Message { // [2]
public:
    CASN1ConnectACK(CKolvarString* serverText, int* result, CKolvarString* address, int* release);
};

class CASN1AchievementList : public CASN1_Message { // [11]
public:
    CASN1AchievementList(int* value0, int* value1, int* value2, CKolvarArray<AchievementInfo>* achievements,
                         int* value4);
};

// [16]. The records' score arrays belong to the caller afterwards: ASN1_FreeTournamentScores.
class CASN1TournamentScores : public CASN1_Message {
public:
    // The two lists are separate elements and nothing in this class makes their lengths equal, so
    // compare the counts before pairing entries by index.
    CASN1TournamentScores(CKolvarArray<CKolvarString>* names, CKolvarArray<UserTournamentScores>* scores,
                          int* requesterFlags);
};

class CASN1KeyValue : public CASN1_Message { // [17]
public:
    CASN1KeyValue(CKolvarString* key, CKolvarString* value);
};

class CASN1PlayerList : public CASN1_Message { // [20]
public:
    CASN1PlayerList(int* total, int* offset, int* kind, CKolvarArray<PlayerListItem>* players,
                    CKolvarArray<GroupListItem>* groups);
};

class CASN1AvailableLanguagesList : public CASN1_Message { // [29]
public:
    // explicit keeps a bare array pointer from turning into a message by implicit conversion.
    explicit CASN1AvailableLanguagesList(CKolvarArray<LanguageInfo>* languages);
};

class CASN1LanguagePack : public CASN1_Message { // [31]
public:
    // The first three parameters have the same type, so the compiler does not notice when two are
    // swapped; the texts would then land in each other's variables.
    CASN1LanguagePack(CKolvarString* languageCode, CKolvarString* scope, CKolvarString* text2, int* value3,
                      char** pack, int* packSize);
};

class CASN1ThemePack : public CASN1_Message { // [33]
public:
    CASN1ThemePack(CKolvarString* themeName, CKolvarString* text1, char** pack, int* packSize);
};

class CASN1ChallengeReceived : public CASN1_Message { // [39]
public:
    // value0 is the only 64-bit value here and needs an int64_t variable; the other numbers are
    // plain int.
    CASN1ChallengeReceived(int64_t* value0, int* challengerId, CKolvarString* challengerName,
                           CKolvarString* secondText, int* rank, int* score);
};

class CASN1Notification : public CASN1_Message { // [45]
public:
    CASN1Notification(int* value0, CKolvarString* text, int* toastKind);
};

class CASN1ImageAndLink : public CASN1_Message { // [52]
public:
    // image and imageSize belong together: the size is the only record of how many octets the
    // buffer holds.
    CASN1ImageAndLink(CKolvarString* key, char** image, int* imageSize, CKolvarString* link, CKolvarString* label,
                      CKolvarString* text4);
};

class CASN1AdvertisementInfo : public CASN1_Message { // [80]
public:
    // imageSize, validity and closingDelay are three int pointers in a row, and title and
    // titleLink two strings, so check the argument order by hand at each call.
    CASN1AdvertisementInfo(CKolvarString* text, CKolvarString* clickLink, char** image, int* imageSize,
                           int* validity, int* closingDelay, CKolvarArray<int>* frameDurations, CKolvarString* okLink,
                           int* flags, CKolvarString* title, CKolvarString* titleLink);
};

class CASN1ConfirmBuyItemResponse : public CASN1_Message { // [105]
public:
    CASN1ConfirmBuyItemResponse(int* value0, int* code, CKolvarString* error);
};

class CASN1UpdateItemStateResponse : public CASN1_Message { // [106]
public:
    // Both ids are plain int pointers, one first and one last, with state and error between them.
    CASN1UpdateItemStateResponse(int* itemId, int* state, CKolvarString* error, int* switchedOffId);
};

class CASN1ConfirmUserNameACK : public CASN1_Message { // [108]
public:
    // Same signature as CASN1ConfirmEmailACK, but the classes are not interchangeable, since the
    // constructor fixes the type number.
    CASN1ConfirmUserNameACK(int* result, CKolvarString* serverText);
};

class CASN1ConfirmEmailACK : public CASN1_Message { // [110]
public:
    CASN1ConfirmEmailACK(int* result, CKolvarString* serverText);
};

class CASN1PlayerGiftItems : public CASN1_Message { // [114]
public:
    // The records are appended to an array the caller owns, which is bound by pointer and not held
    // by the message.
    CASN1PlayerGiftItems(int* playerId, CKolvarString* error, CKolvarArray<ShopItemData>* gifts);
};

class CASN1ConfirmBuyPlayerItemsResponse : public CASN1_Message { // [116]
public:
    CASN1ConfirmBuyPlayerItemsResponse(int* value0, int* code, CKolvarString* error);
};
