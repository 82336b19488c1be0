/*
 * Builds the outgoing requests as a message identifier, a BER length and numbered elements. Each
 * encoder hands ASN1_EncodeHandMessage a type and a lambda that lists the elements; the helper
 * runs that lambda once to count the content, because the length comes before it, and again to
 * write. The lambdas capture by reference and run before the call returns, so the arguments need
 * to live no longer than that. A lambda must produce the same elements in both passes, so its
 * conditions may depend only on values that do not change in between.
 */
#include "KivoHandEncoders.h"

#include "KivoHandCodec.h"

int ASN1_EncodeConnect(char* buffer, int capacity, const ASN1_ConnectValues& v)
{
    return ASN1_EncodeHandMessage(0, buffer, capacity, [&](CKivoHandWriter& w) {
        w.Int(0, v.value0);
        w.Int(1, v.screenWidth);
        w.Int(2, v.screenHeight);
        w.String(3, v.deviceModel);
        w.String(4, v.systemVersion);
        w.Int(5, v.value5);
        w.Int(6, v.value6);
        w.String(7, v.address7);
        w.String(8, v.address8);
        w.Int(9, v.value9);
        w.String(10, v.clientDescription);
        w.String(11, v.resellerId);
        w.String(12, v.deviceId);
        w.Int(13, v.value13);
        w.String(14, v.systemName);
        w.Int(15, v.value15);
        // Leaving the element out shortens the content, and both passes take the same branch
        // because v is const. A value of 0 is not sent as 0 but is absent.
        if (v.value16 > 0)
            w.Int(16, v.value16);
    });
}

int ASN1_EncodeMessage3(char* buffer, int capacity, const CKolvarString& first, const CKolvarString& second,
                        const CKolvarString& third, const CKolvarString& fourth, const CKolvarString& fifth, int value5)
{
    return ASN1_EncodeHandMessage(3, buffer, capacity, [&](CKivoHandWriter& w) {
        w.String(0, first);
        // The third argument goes before the second. All five have the same type, so putting them
        // in argument order would compile and silently exchange two texts on the wire.
        w.String(1, third);
        w.String(2, second);
        w.String(3, fourth);
        w.String(4, fifth);
        w.Int(5, value5);
    });
}

int ASN1_EncodeLogin(char* buffer, int capacity, const CKolvarString& userName, const CKolvarString& passwordDigest,
                     int value2, const CKolvarString& text3)
{
    return ASN1_EncodeHandMessage(5, buffer, capacity, [&](CKivoHandWriter& w) {
        w.String(0, userName);
        // The digest is sent as given; nothing is hashed here, so the caller must pass the
        // finished text.
        w.String(1, passwordDigest);
        w.Int(2, value2);
        w.String(3, text3);
    });
}

int ASN1_EncodeEnterRoom(char* buffer, int capacity, int gameId, int roomRequest, int maxPlayers)
{
    return ASN1_EncodeHandMessage(7, buffer, capacity, [&](CKivoHandWriter& w) {
        w.Int(0, gameId);
        w.Int(1, roomRequest);
        w.Int(2, maxPlayers);
    });
}

int ASN1_EncodeLeaveRoom(char* buffer, int capacity, int gameId)
{
    return ASN1_EncodeHandMessage(9, buffer, capacity, [&](CKivoHandWriter& w) { w.Int(0, gameId); });
}

// The packet travels as one element of raw octets, which ASN1_DecodeGameData copies out again.
// Type 13 fits in one identifier octet, 0xA0 | 13 = 0xAD.
int ASN1_EncodeGameData(char* buffer, int capacity, const char* packet, int packetLength)
{
    return ASN1_EncodeHandMessage(13, buffer, capacity,
                                  [&](CKivoHandWriter& w) { w.Bytes(0, packet, packetLength); });
}

int ASN1_EncodeGameResult(char* buffer, int capacity, int64_t sessionId, int gameId, int value2,
                          const CKolvarArray<int>& playerIds, const CKolvarArray<int>& results, int flag)
{
    return ASN1_EncodeHandMessage(15, buffer, capacity, [&](CKivoHandWriter& w) {
        // The cast keeps the bit pattern, and Cursor::Long casts back, so a negative id survives
        // the round trip.
        w.UInt64(0, uint64_t(sessionId));
        w.Int(1, gameId);
        w.Int(2, value2);
        // The writer takes a pointer to the first element and a count, so the array must hold its
        // elements contiguously. Each list is written with its own count.
        w.IntList(3, playerIds.GetAt(0), playerIds.GetCount());
        w.IntList(4, results.GetAt(0), results.GetCount());
        w.Int(5, flag);
    });
}

int ASN1_EncodeQueryPlayers(char* buffer, int capacity, int kind, int offset, int count, const CKolvarString& search,
                            int value4, int value5)
{
    return ASN1_EncodeHandMessage(19, buffer, capacity, [&](CKivoHandWriter& w) {
        w.Int(0, kind);
        w.Int(1, offset);
        w.Int(2, count);
        w.String(3, search);
        w.Int(4, value4);
        w.Int(5, value5);
    });
}

namespace {

// Shared body of the two follow messages, which differ only in type and in whose id comes first.
// It writes [0] to [4] in ascending order, as ASN1_DecodeFollow demands, and no [5], which that
// decoder reports as an empty text.
int EncodeFollowForm(int type, char* buffer, int capacity, int first, int second, int value2, int value3,
                     const CKolvarString& text)
{
    return ASN1_EncodeHandMessage(type, buffer, capacity, [&](CKivoHandWriter& w) {
        w.Int(0, first);
        w.Int(1, second);
        w.Int(2, value2);
        w.Int(3, value3);
        w.String(4, text);
    });
}

} // namespace

int ASN1_EncodeFollow(char* buffer, int capacity, int playerId, int ownId, int value2, int value3,
                      const CKolvarString& text)
{
    // The other player's id is [0] and the own id [1]; ASN1_EncodeFollowStatus has them the other
    // way round. All are plain ints, so the compiler cannot catch an exchange.
    return EncodeFollowForm(21, buffer, capacity, playerId, ownId, value2, value3, text);
}

int ASN1_EncodeFollowStatus(char* buffer, int capacity, int ownId, int playerId, int value2, int value3,
                            const CKolvarString& text)
{
    return EncodeFollowForm(22, buffer, capacity, ownId, playerId, value2, value3, text);
}

int ASN1_EncodeMessage36(char* buffer, int capacity, int value0, const CKolvarString& text1, const CKolvarString& text2,
                         const CKolvarString& text3, const CKolvarString& text4, int value5)
{
    // Types above 30 do not fit in the low 5 bits of the identifier, so this one takes two octets,
    // 0xBF 0x24.
    return ASN1_EncodeHandMessage(36, buffer, capacity, [&](CKivoHandWriter& w) {
        w.Int(0, value0);
        w.String(1, text1);
        w.String(2, text2);
        w.String(3, text3);
        w.String(4, text4);
        w.Int(5, value5);
    });
}

int ASN1_EncodeChallenge(char* buffer, int capacity, int gameId, const CKolvarArray<int>& playerIds,
                         const CKolvarString& text)
{
    return ASN1_EncodeHandMessage(38, buffer, capacity, [&](CKivoHandWriter& w) {
        w.Int(0, gameId);
        w.IntList(1, playerIds.GetAt(0), playerIds.GetCount());
        w.String(2, text);
    });
}

// The own id goes to [2] and the challenger's to [3], the places where ASN1_DecodeChallengeAnswer
// reads playerId and challengerId. That decoder drops text5 at [5] and, as no [6] is written,
// returns an empty second text.
int ASN1_EncodeChallengeAnswer(char* buffer, int capacity, int answer, int gameId, int ownId, int challengerId,
                               const CKolvarString& text4, const CKolvarString& text5)
{
    return ASN1_EncodeHandMessage(40, buffer, capacity, [&](CKivoHandWriter& w) {
        w.Int(0, answer);
        w.Int(1, gameId);
        w.Int(2, ownId);
        w.Int(3, challengerId);
        w.String(4, text4);
        w.String(5, text5);
    });
}

int ASN1_EncodeKeepAlive(char* buffer, int capacity, int value)
{
    // The two-octet identifier 0xBF 0x2C comes first; ASN1_DecodeKeepAlive reads the same form
    // back.
    return ASN1_EncodeHandMessage(44, buffer, capacity, [&](CKivoHandWriter& w) { w.Int(0, value); });
}

int ASN1_EncodeLoginNonceRequest(char* buffer, int capacity, const CKolvarString& userName)
{
    return ASN1_EncodeHandMessage(57, buffer, capacity, [&](CKivoHandWriter& w) { w.String(0, userName); });
}

int ASN1_EncodeLogout(char* buffer, int capacity)
{
    // With no elements the content counts 0 octets, so the size is 2 for the identifier plus 1 for
    // the length, 3 in all. Capacity 1 or 2 gives 0.
    return ASN1_EncodeHandMessage(59, buffer, capacity, [](CKivoHandWriter&) {});
}

int ASN1_EncodeGetRecentResults(char* buffer, int capacity, int gameId, int count, int value2)
{
    return ASN1_EncodeHandMessage(74, buffer, capacity, [&](CKivoHandWriter& w) {
        w.Int(0, gameId);
        w.Int(1, count);
        // A negative value2 leaves the element out, while 0 is still written, unlike value16 in
        // ASN1_EncodeConnect, where 0 is left out too.
        if (value2 >= 0)
            w.Int(2, value2);
    });
}

int ASN1_EncodeMessage82(char* buffer, int capacity, const CKolvarString& text0, const CKolvarString& text1)
{
    return ASN1_EncodeHandMessage(82, buffer, capacity, [&](CKivoHandWriter& w) {
        w.String(0, text0);
        w.String(1, text1);
    });
}

int ASN1_EncodeGetPlayerImage(char* buffer, int capacity, int value0, int value1)
{
    return ASN1_EncodeHandMessage(84, buffer, capacity, [&](CKivoHandWriter& w) {
        w.Int(0, value0);
        w.Int(1, value1);
    });
}
