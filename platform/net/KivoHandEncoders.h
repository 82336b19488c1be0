// Hand encoders of the requests written directly with the hand codec: texts in the two-octet form,
// lists with the identifier 0xA0 | number. Each takes the output buffer and its capacity, then the
// element values in element order, and returns the octets written: with capacity 0 the size the
// message takes, 0 (nothing written) when capacity is smaller. A size pass comes first, so no
// scratch area is needed and the size holds for any value, 64-bit ones included.
#pragma once

#include <cstdint>

#include "KolvarArray.h"
#include "KolvarString.h"

// Connect [0], element values in element order.
struct ASN1_ConnectValues {
    int value0 = 1;
    int screenWidth = 0;
    int screenHeight = 0;
    CKolvarString deviceModel;
    CKolvarString systemVersion;
    int value5 = 1;
    int value6 = 1;
    CKolvarString address7 = CKolvarString("0.0.0.0");
    CKolvarString address8 = CKolvarString("0.0.0.0");
    int value9 = 25;
    CKolvarString clientDescription;
    CKolvarString resellerId;
    CKolvarString deviceId;
    int value13 = 1;
    CKolvarString systemName;
    int value15 = 0;
    int value16 = 3;       // written only when above 0
};

int ASN1_EncodeConnect(char* buffer, int capacity, const ASN1_ConnectValues& values);
// Message [3]: the five texts are taken in the order first to fifth and written as [0] first,
// [1] third, [2] second, [3] fourth, [4] fifth; [5] INT.
int ASN1_EncodeMessage3(char* buffer, int capacity, const CKolvarString& first, const CKolvarString& second,
                        const CKolvarString& third, const CKolvarString& fourth, const CKolvarString& fifth, int value5);
int ASN1_EncodeLogin(char* buffer, int capacity, const CKolvarString& userName, const CKolvarString& passwordDigest,
                     int value2, const CKolvarString& text3);
int ASN1_EncodeEnterRoom(char* buffer, int capacity, int gameId, int roomRequest, int maxPlayers);
int ASN1_EncodeLeaveRoom(char* buffer, int capacity, int gameId);
int ASN1_EncodeGameData(char* buffer, int capacity, const char* packet, int packetLength);
int ASN1_EncodeGameResult(char* buffer, int capacity, int64_t sessionId, int gameId, int value2,
                          const CKolvarArray<int>& playerIds, const CKolvarArray<int>& results, int flag);
int ASN1_EncodeQueryPlayers(char* buffer, int capacity, int kind, int offset, int count, const CKolvarString& search,
                            int value4, int value5);
int ASN1_EncodeFollow(char* buffer, int capacity, int playerId, int ownId, int value2, int value3,
                      const CKolvarString& text);
int ASN1_EncodeFollowStatus(char* buffer, int capacity, int ownId, int playerId, int value2, int value3,
                            const CKolvarString& text);
int ASN1_EncodeMessage36(char* buffer, int capacity, int value0, const CKolvarString& text1, const CKolvarString& text2,
                         const CKolvarString& text3, const CKolvarString& text4, int value5);
int ASN1_EncodeChallenge(char* buffer, int capacity, int gameId, const CKolvarArray<int>& playerIds,
                         const CKolvarString& text);
int ASN1_EncodeChallengeAnswer(char* buffer, int capacity, int answer, int gameId, int ownId, int challengerId,
                               const CKolvarString& text4, const CKolvarString& text5);
int ASN1_EncodeKeepAlive(char* buffer, int capacity, int value);
int ASN1_EncodeLoginNonceRequest(char* buffer, int capacity, const CKolvarString& userName);
int ASN1_EncodeLogout(char* buffer, int capacity); // always 0xBF 0x3B 0x00
// [2] is written only when it is 0 or more.
int ASN1_EncodeGetRecentResults(char* buffer, int capacity, int gameId, int count, int value2);
int ASN1_EncodeMessage82(char* buffer, int capacity, const CKolvarString& text0, const CKolvarString& text1);
int ASN1_EncodeGetPlayerImage(char* buffer, int capacity, int value0, int value1);
