// Record and message edge cases: the class and number checks of each manner, optional elements,
// the fixed buffers, and record lists that are freed exactly once (LeakSanitizer watches).
#include <gtest/gtest.h>

#include <cstring>

#include "ASN1ListDecoders.h"
#include "ASN1MessagesReceived.h"
#include "KivoHandDecoders.h"
#include "KivoLobbyRecords.h"
#include "KivoProtocolRecords.h"
#include "NetTestSupport.h"

namespace {

ByteVector Py(const std::string& expression)
{
    const std::vector<std::string> hex = PyReference({expression});
    EXPECT_EQ(hex.size(), 1u) << expression;
    return hex.empty() ? ByteVector() : FromHex(hex[0]);
}

std::string PlayerRecord(const char* groupIdentifierExpr)
{
    return std::string("R([I(0,1001),S(1,'Ann'),S(2,''),S(3,''),S(4,'Oslo'),I(5,1),S(6,''),") + groupIdentifierExpr +
           ",I(8,1),I(9,2),I(10,3),I(11,4),I(12,5)])";
}

} // namespace

TEST(ProtocolRecords, PlayerListItemGroupMustBeConstructed)
{
    // The group [7] arrives as 0x87 (primitive) instead of 0xA7: the record, and with it the list,
    // is not read; the record before it stays.
    ByteVector good = Py("M(20,[I(0,2),I(1,0),I(2,0),RL(3,[" + PlayerRecord("G(7,[I(0,0),I(1,3),I(2,9)])") + "," +
                         PlayerRecord("G(7,[I(0,0),I(1,3),I(2,9)])") + "])])");
    // Find the second record's group identifier and clear its constructed bit.
    size_t second = 0;
    int seen = 0;
    for (size_t i = 0; i + 1 < good.size(); ++i) {
        if (good[i] == 0xA7 && good[i + 1] == 0x09 && ++seen == 2) {
            second = i;
            break;
        }
    }
    ASSERT_NE(second, 0u);
    good[second] = 0x87;
    int total = 0, offset = 0, kind = 0;
    CKolvarArray<PlayerListItem> players;
    CKolvarArray<GroupListItem> groups;
    CASN1PlayerList msg(&total, &offset, &kind, &players, &groups);
    const ExactCopy copy(good);
    EXPECT_EQ(msg.Decode(copy.data(), copy.length()), 0);
    ASSERT_EQ(players.GetCount(), 1);
    EXPECT_EQ(players.GetAt(0)->score, 9);
    EXPECT_EQ(total, 2);
}

TEST(ProtocolRecords, RecordListEntryMustStartWith0x30)
{
    ByteVector bytes = Py("M(29,[RL(0,[R([S(0,'fr'),S(1,'game'),S(2,'d'),I(3,1)]),R([S(0,'de'),S(1,'game'),S(2,'d'),I(3,1)])])])");
    // The second record's 0x30 becomes 0x31.
    size_t last = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == 0x30)
            last = i;
    bytes[last] = 0x31;
    CKolvarArray<LanguageInfo> languages;
    CASN1AvailableLanguagesList msg(&languages);
    const ExactCopy copy(bytes);
    EXPECT_EQ(msg.Decode(copy.data(), copy.length()), 0);
    ASSERT_EQ(languages.GetCount(), 1);
    EXPECT_EQ(languages.GetAt(0)->code.GetLength(), 2);
}

TEST(ProtocolRecords, ScoreArraysAreFreedExactlyOnce)
{
    const ByteVector good = Py("M(16,[SL(0,['A']),RL(1,[R([I(0,1),FL(1,[5])]),R([I(0,2),FL(1,[6,7])])]),I(2,1)])");
    // The same list twice in one message: the second reading frees the first one's arrays.
    const ByteVector twice = Py("M(16,[RL(1,[R([I(0,1),FL(1,[5])])]),RL(1,[R([I(0,2),FL(1,[6,7])])])])");
    // A record whose score list is cut inside: its fresh array is freed, the first record stays.
    const ByteVector broken = Py("M(16,[RL(1,[R([I(0,1),FL(1,[5])]),R([I(0,2),B(1,[2,2,1])])])])");
    CKolvarArray<CKolvarString> names;
    CKolvarArray<UserTournamentScores> scores;
    int flags = 0;
    {
        CASN1TournamentScores msg(&names, &scores, &flags);
        const ExactCopy copy(good);
        EXPECT_EQ(msg.Decode(copy.data(), copy.length()), copy.length());
        EXPECT_EQ(scores.GetCount(), 2);
    }
    {
        CASN1TournamentScores msg(&names, &scores, &flags);
        const ExactCopy copy(twice);
        EXPECT_EQ(msg.Decode(copy.data(), copy.length()), copy.length());
        ASSERT_EQ(scores.GetCount(), 1);
        EXPECT_EQ(scores.GetAt(0)->userId, 2);
    }
    {
        CASN1TournamentScores msg(&names, &scores, &flags);
        const ExactCopy copy(broken);
        EXPECT_EQ(msg.Decode(copy.data(), copy.length()), 0);
        ASSERT_EQ(scores.GetCount(), 1);
        EXPECT_EQ(scores.GetAt(0)->userId, 1);
    }
    ASN1_FreeTournamentScores(&scores);
    EXPECT_EQ(scores.GetCount(), 0);
    ASN1_FreeTournamentScores(&scores);
}

TEST(ProtocolRecords, LobbyPlayerRecordOrderFlagAndOptional0x30)
{
    // [1], [0], [5]; then a record with [7] before [5]; then one without the 0x30 in front.
    ByteVector bytes = Py("M(8,[RL(0,[R([S2(1,'Ann'),I(0,5),S2(5,'third')]),R([I(0,6),I(7,0),S2(5,'never')]),"
                          "R([I(0,7),S2(1,'Cy')])])])");
    // Drop the last record's 0x30: the list and message lengths shrink by one.
    size_t last = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == 0x30)
            last = i;
    bytes.erase(bytes.begin() + long(last));
    bytes[1] = (unsigned char)(bytes[1] - 1);
    bytes[3] = (unsigned char)(bytes[3] - 1);
    CKolvarPtrArray players;
    int v1 = 0, game = 0, status = 0;
    const ExactCopy copy(bytes);
    EXPECT_EQ(ASN1_DecodeLobbyPlayers(copy.data(), copy.length(), &players, &v1, &game, &status), 1);
    ASSERT_EQ(players.count, 3);
    const LobbyPlayerRecord* a = static_cast<LobbyPlayerRecord*>(players.data[0]);
    const LobbyPlayerRecord* b = static_cast<LobbyPlayerRecord*>(players.data[1]);
    const LobbyPlayerRecord* c = static_cast<LobbyPlayerRecord*>(players.data[2]);
    EXPECT_EQ(a->playerId, 5);
    EXPECT_EQ(a->name.GetLength(), 3);
    EXPECT_EQ(a->text3.GetLength(), 5);
    EXPECT_EQ(a->flag, 0);
    EXPECT_EQ(b->playerId, 6);
    EXPECT_EQ(b->flag, 1);
    EXPECT_EQ(b->text3.GetLength(), 0) << "[7] ends the record before [5]";
    EXPECT_EQ(c->playerId, 7);
    EXPECT_EQ(c->name.GetLength(), 2);
    ASN1_FreeLobbyPlayerList(&players);
}

TEST(ProtocolRecords, LobbyRecordWithABadStringEndsTheList)
{
    // Record content: 0x81, then a string length of 9 with only 2 octets behind it.
    const ByteVector bytes = FromHex("a8 08 a0 06 30 04 81 09 41 42");
    CKolvarPtrArray players;
    int v1 = 0, game = 0, status = 0;
    const ExactCopy copy(bytes);
    EXPECT_EQ(ASN1_DecodeLobbyPlayers(copy.data(), copy.length(), &players, &v1, &game, &status), 4);
    EXPECT_EQ(players.count, 1);
    ASN1_FreeLobbyPlayerList(&players);
}

TEST(ProtocolRecords, FollowNumberOutOfPlace)
{
    // The fourth element carries the number 4 where 3 is expected.
    const ExactCopy copy(FromHex("b50f800101810102820103840104840178"));
    int v0 = 0, v1 = 0, kind = 0, v3 = -1;
    CKolvarString t4, t5;
    EXPECT_EQ(ASN1_DecodeFollow(copy.data(), copy.length(), &v1, &v0, &kind, &v3, &t4, &t5), 0);
    EXPECT_EQ(v0, 1);
    EXPECT_EQ(v1, 2);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(v3, -1);
}

TEST(ProtocolRecords, GameDataLongerThanTheBufferIsDropped)
{
    const ByteVector bytes = Py("M(13,[B(0,[9]*32769)])");
    std::vector<char> buffer(ASN1_GAME_DATA_CAPACITY, 0);
    int length = -1;
    const ExactCopy copy(bytes);
    EXPECT_EQ(ASN1_DecodeGameData(copy.data(), copy.length(), buffer.data(), ASN1_GAME_DATA_CAPACITY, &length), 0);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(buffer[0], 0);
}

TEST(ProtocolRecords, ShopItemsListMustBeConstructed)
{
    ByteVector bytes = Py("M(97,[I(0,0),I(1,0),RL(2,[R([I(0,44),S(1,'n'),S(2,''),S(3,''),I(4,1),I(5,1),I(6,1),I(7,1),"
                          "I(8,0),I(9,1),I(10,0),I(11,1),I(12,0),S(13,''),I(14,0)])])])");
    // 0xA2 becomes 0x82: the list is not read.
    for (size_t i = 3; i < bytes.size(); ++i) {
        if (bytes[i] == 0xA2) {
            bytes[i] = 0x82;
            break;
        }
    }
    int kind = -1, first = -1;
    CKolvarArray<ShopItemData> items;
    ASN1_BindShopItems bind;
    bind.kind = &kind;
    bind.first = &first;
    bind.items = &items;
    const ExactCopy copy(bytes);
    EXPECT_EQ(ASN1_DecodeShopItems(&bind, copy.data(), copy.length()), 0);
    EXPECT_EQ(items.GetCount(), 0);
    EXPECT_EQ(first, 0);
}

TEST(ProtocolRecords, HandDecodersRefuseAnotherType)
{
    const ExactCopy other(FromHex("bf2d03800105"));
    int value = 77;
    EXPECT_EQ(ASN1_DecodeKeepAlive(other.data(), other.length(), &value), 4);
    EXPECT_EQ(value, 77);
    CKolvarString nonce("n"), second("s");
    EXPECT_EQ(ASN1_DecodeLoginNonce(other.data(), other.length(), &nonce, &second), 4);
    EXPECT_EQ(nonce.GetLength(), 1);
    int64_t session = 3;
    EXPECT_EQ(ASN1_DecodePlayerLeft(other.data(), other.length(), &session, &value), 4);
    EXPECT_EQ(session, 3);
    CKolvarPtrArray records;
    EXPECT_EQ(ASN1_DecodeRecentResults(other.data(), other.length(), &records), 4);
    EXPECT_EQ(records.count, 0);
}

TEST(ProtocolRecords, PlayerImageLengthCheckedBeforeAllocation)
{
    // The image announces 0x7FFFFFFF octets inside a 12-octet message.
    const ExactCopy copy(FromHex("bf550c8001018101008284 7fffffff00"));
    int player = 0, v1 = 0, size = 5;
    char* image = nullptr;
    EXPECT_EQ(ASN1_DecodePlayerImage(copy.data(), copy.length(), &player, &v1, &image, &size), 4);
    EXPECT_EQ(image, nullptr);
}
