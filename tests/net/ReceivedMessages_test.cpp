// Every message the client receives, built with pyasn1 (or given as octets), through its own
// decoder in its own manner; every proper prefix of each is refused without a read past its end.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ASN1GenericCodecs.h"
#include "ASN1ListDecoders.h"
#include "ASN1MessagesReceived.h"
#include "KivoHandDecoders.h"
#include "KivoLobbyRecords.h"
#include "KivoProtocolRecords.h"
#include "NetTestSupport.h"

namespace {

std::string Text(const CKolvarString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) {
        const unsigned u = s.GetBuffer()[i];
        if (u < 0x80) {
            out += char(u);
        } else {
            // The longest possible result is a backslash, u, eight hex digits and the terminating
            // zero, 11 characters, so 16 always hold it.
            char buffer[16];
            snprintf(buffer, sizeof buffer, "\\u%04x", u);
            out += buffer;
        }
    }
    return out;
}

// Decodes the message; with verify set it also checks the values. Returns whether the decoder
// reported success.
typedef std::function<bool(const ExactCopy&, bool verify)> Run;

// One message with the code that decodes it. The run function keeps its outputs in locals, so each
// call starts from fresh values, and it frees what the decoder allocated whether or not the
// decoding succeeded. The tests pass verify as true only for the whole message: after a refused
// prefix the outputs may be half filled, so just the returned bool counts there.
struct ReceivedVector {
    const char* name;
    std::string reference;  // ber_reference.py expression, or "hex:" and the octets
    Run run;
};

// Checks a condition only when the enclosing function's verify parameter is true; the macro picks
// that name up from the scope it is used in. EXPECT_TRUE does not leave the function, so the frees
// that follow a failed check still run. For the same reason a condition that reads a list element
// first tests the count, and && stops before the access if the count is wrong.
#define V(cond) \
    do { if (verify) { EXPECT_TRUE(cond) << #cond; } } while (0)

// One complete shop item with tags 0 to 14, shared by the [97] and [114] vectors. Neighbouring
// numbers differ so that a value stored in the wrong member shows up: [4] is 100 and [5] is 120,
// and the [114] vector expects 120 in giftPrice.
const char* kShopItem =
    "R([I(0,44),S(1,'Hammer'),S(2,'short'),S(3,'full'),I(4,100),I(5,120),I(6,50),I(7,2),I(8,0),I(9,3),"
    "I(10,0),I(11,1),I(12,9),S(13,'Hammer!'),I(14,0)])";

// Puts a ready list expression behind [0] = 0 and [1] = 20 and closes the message. The argument
// must be a whole element such as RL(2,[...]), because it is pasted in as text without a check.
std::string ShopItemsWith(const char* list)
{
    return std::string("M(97,[I(0,0),I(1,20),") + list + "])";
}

// Builds a message whose length no longer fits the short BER length form, which ends at 127. In
// each record the name and the textual date alone take 13 + 19 = 32 characters, so four records
// give at least 128 before any tag or number is counted.
std::string LobbyPlayersOver127()
{
    std::string records;
    // The records get the ids 1000 to 1003 and the names "Player name 0" to "Player name 3". The
    // vector checks the last one, which is reached only if the lengths of the three before it were
    // followed correctly.
    for (int i = 0; i < 4; ++i) {
        if (i)
            records += ",";
        // A record carries two dates in different forms: [3] is text with the day first, and [6]
        // is a group of six integers from year to second. They have different years, 2010 and
        // 2011, so the check can tell which member was filled from which field.
        records += "R([I(0," + std::to_string(1000 + i) + "),S2(1,'Player name " + std::to_string(i) +
                   "'),S2(2,'x'),S2(3,'24.12.2010 18:05:00'),I(4,3),S2(5,'y'),"
                   "G(6,[I(0,2011),I(1,1),I(2,2),I(3,3),I(4,4),I(5,5)]),I(7,1)])";
    }
    return "M(8,[RL(0,[" + records + "]),I(1,1),I(2,28),I(3,2)])";
}

// The table is a function-local static, built at the first call and kept until the program ends.
// Every caller therefore sees the same entries in the same order, which lets the tests pair entry
// i with element i of ReceivedBytes().
const std::vector<ReceivedVector>& Received()
{
    static const std::vector<ReceivedVector> vectors = {
        {"[2] ConnectACK", "M(2,[S(0,'hello'),I(1,-3),S(2,'lobby.example:5000'),I(3,7)])",
         [](const ExactCopy& m, bool verify) {
             CKolvarString text, address;
             int result = 0, release = 0;
             // The decoder object is given the addresses of the locals and Decode writes through
             // them, so the argument order here decides which local receives which field. The
             // locals are declared first and so outlive the object.
             CASN1ConnectACK ack(&text, &result, &address, &release);
             // Decode returns the number of octets it used, and success means that it used the
             // whole message. The second condition matters for the empty prefix: a return value of
             // 0 would equal the length 0 and pass for success. The other decoders that return a
             // count are judged in the same way.
             const bool ok = ack.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             V(Text(text) == "hello" && result == -3 && Text(address) == "lobby.example:5000" && release == 7);
             return ok;
         }},
        {"[2] ConnectACK in the order [3] [1] [0] [2]", "M(2,[I(3,7),I(1,-3),S(0,'hello'),S(2,'lobby.example:5000')])",
         [](const ExactCopy& m, bool verify) {
             CKolvarString text, address;
             int result = 0, release = 0;
             CASN1ConnectACK ack(&text, &result, &address, &release);
             const bool ok = ack.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             // The same four values are expected as in the vector before, although the fields
             // arrive as [3] [1] [0] [2]. They must be matched by tag and not by position.
             V(Text(text) == "hello" && result == -3 && Text(address) == "lobby.example:5000" && release == 7);
             return ok;
         }},
        {"[11] AchievementList",
         "M(11,[I(0,1),I(1,2),I(2,3),RL(3,[R([I(0,1),I(1,2),S(2,'First win'),S(3,'a'),S(4,'b'),S(5,'c')])]),I(4,9)])",
         [](const ExactCopy& m, bool verify) {
             int a = 0, b = 0, c = 0, d = 0;
             CKolvarArray<AchievementInfo> list;
             CASN1AchievementList msg(&a, &b, &c, &list, &d);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             // d comes from [4], which follows the record list, so the 9 also shows that decoding
             // goes on at the right octet after the nested list. text5 is the last field inside
             // the record.
             V(list.GetCount() == 1 && Text(list.GetAt(0)->name) == "First win" && Text(list.GetAt(0)->text5) == "c" && d == 9);
             return ok;
         }},
        {"[16] TournamentScores with an empty score array",
         "M(16,[SL(0,['Weekly','Cup']),RL(1,[R([I(0,1001),FL(1,[10,20])]),R([I(0,7),FL(1,[])])]),I(2,4)])",
         [](const ExactCopy& m, bool verify) {
             CKolvarArray<CKolvarString> names;
             CKolvarArray<UserTournamentScores> scores;
             int flags = 0;
             CASN1TournamentScores msg(&names, &scores, &flags);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             V(names.GetCount() == 2 && Text(*names.GetAt(1)) == "Cup" && flags == 4);
             V(scores.GetCount() == 2 && scores.GetAt(0)->userId == 1001 && scores.GetAt(0)->scores->GetCount() == 2 &&
               *scores.GetAt(0)->scores->GetAt(1) == 20);
             // The second user has an empty score list. That must give an array with no elements
             // and not a null pointer, so code that reads the count needs no null check for such a
             // user.
             V(scores.GetCount() == 2 && scores.GetAt(1)->scores != nullptr && scores.GetAt(1)->scores->GetCount() == 0);
             // Each entry refers to its scores through a pointer, so the score arrays are released
             // by this call. It runs on the refusal path too, where some entries may already have
             // been filled.
             ASN1_FreeTournamentScores(&scores);
             return ok;
         }},
        {"[17] KeyValue", "M(17,[S(0,'moregames'),S(1,'http://example.org/\\u00e9')])",
         [](const ExactCopy& m, bool verify) {
             CKolvarString key, value;
             CASN1KeyValue msg(&key, &value);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             V(Text(key) == "moregames" && Text(value) == "http://example.org/\\u00e9");
             return ok;
         }},
        {"[20] PlayerList",
         "M(20,[I(0,100),I(1,0),I(2,1),RL(3,[R([I(0,1001),S(1,'Ann'),S(2,''),S(3,''),S(4,'Oslo'),I(5,17),S(6,'hi'),"
         "G(7,[I(0,0),I(1,3),I(2,1500)]),I(8,10),I(9,4),I(10,2),I(11,5),I(12,6)])]),RL(4,[R([S(0,'G'),I(1,2)])])])",
         [](const ExactCopy& m, bool verify) {
             int total = 0, offset = 0, kind = 0;
             CKolvarArray<PlayerListItem> players;
             CKolvarArray<GroupListItem> groups;
             CASN1PlayerList msg(&total, &offset, &kind, &players, &groups);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             V(total == 100 && kind == 1 && players.GetCount() == 1 && groups.GetCount() == 1);
             // The count is tested again because a failed V above only records the failure and
             // goes on; reading element 0 of an empty list must still be avoided.
             if (verify && players.GetCount() == 1) {
                 const PlayerListItem& p = *players.GetAt(0);
                 EXPECT_EQ(Text(p.location), "Oslo");
                 EXPECT_EQ(p.flags, 17);
                 // Rank and score come from the nested group [7], where they are the elements [1]
                 // and [2]: 3 and 1500. The wins, losses and ties after them are fields of the
                 // record itself, [8] to [10].
                 EXPECT_EQ(p.rank, 3);
                 EXPECT_EQ(p.score, 1500);
                 EXPECT_EQ(p.wins, 10);
                 EXPECT_EQ(p.losses, 4);
                 EXPECT_EQ(p.ties, 2);
                 EXPECT_EQ(p.followers2, 6);
             }
             return ok;
         }},
        {"[29] AvailableLanguagesList",
         "M(29,[RL(0,[R([S(0,'fr'),S(1,'game'),S(2,'d41d8cd98f00b204e9800998ecf8427e'),I(3,1)])])])",
         [](const ExactCopy& m, bool verify) {
             CKolvarArray<LanguageInfo> languages;
             CASN1AvailableLanguagesList msg(&languages);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             V(languages.GetCount() == 1 && Text(languages.GetAt(0)->scope) == "game" &&
               Text(languages.GetAt(0)->digest) == "d41d8cd98f00b204e9800998ecf8427e");
             return ok;
         }},
        {"[31] LanguagePack", "M(31,[S(0,'fr'),S(1,'game'),S(2,'x'),I(3,2),B(4,[1,2,3,4])])",
         [](const ExactCopy& m, bool verify) {
             CKolvarString code, scope, text;
             int value = 0, size = 0;
             // Starts as null so that the delete[] below does nothing when a prefix is refused
             // before the octets in [4] are reached. After success the array belongs to the
             // caller, who frees it with delete[]; the image and data pointers in the other
             // vectors follow the same rule.
             char* pack = nullptr;
             CASN1LanguagePack msg(&code, &scope, &text, &value, &pack, &size);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             V(Text(code) == "fr" && size == 4 && pack && pack[3] == 4);
             delete[] pack;
             return ok;
         }},
        {"[33] ThemePack", "M(33,[S(0,'dark'),S(1,''),B(2,[9,8])])",
         [](const ExactCopy& m, bool verify) {
             CKolvarString name, text;
             int size = 0;
             char* pack = nullptr;
             CASN1ThemePack msg(&name, &text, &pack, &size);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             V(Text(name) == "dark" && size == 2 && pack && pack[1] == 8);
             delete[] pack;
             return ok;
         }},
        {"[39] ChallengeReceived", "M(39,[L(0,77),I(1,1001),S(2,'Ann'),S(3,'t'),I(4,3),I(5,1500)])",
         [](const ExactCopy& m, bool verify) {
             // [0] is written with L and received in 64 bits, while the ids beside it are plain
             // ints.
             int64_t v0 = 0;
             int id = 0, rank = 0, score = 0;
             CKolvarString name, text;
             CASN1ChallengeReceived msg(&v0, &id, &name, &text, &rank, &score);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             V(v0 == 77 && id == 1001 && Text(name) == "Ann" && rank == 3 && score == 1500);
             return ok;
         }},
        {"[45] Notification", "M(45,[I(0,1),S(1,'toast'),I(2,2)])",
         [](const ExactCopy& m, bool verify) {
             int a = 0, kind = 0;
             CKolvarString text;
             CASN1Notification msg(&a, &text, &kind);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             V(Text(text) == "toast" && kind == 2);
             return ok;
         }},
        {"[52] ImageAndLink", "M(52,[S(0,'moregames'),B(1,[137,80]),S(2,'http://x'),S(3,'More'),S(4,'t')])",
         [](const ExactCopy& m, bool verify) {
             CKolvarString key, link, label, text;
             char* image = nullptr;
             int size = 0;
             CASN1ImageAndLink msg(&key, &image, &size, &link, &label, &text);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             // The cast is needed because plain char may be signed, and the octet 137 would then
             // read as -119 and never equal 137.
             V(size == 2 && image && (unsigned char)image[0] == 137 && Text(label) == "More");
             delete[] image;
             return ok;
         }},
        {"[64] ChatMessage", "M(64,[I(0,2),S(1,'hi \\u20ac'),I(2,7)])",
         [](const ExactCopy& m, bool verify) {
             int kind = 0, sender = 0;
             CKolvarString text;
             CASN1ChatMessage msg(&kind, &text, &sender);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             V(kind == 2 && Text(text) == "hi \\u20ac" && sender == 7);
             return ok;
         }},
        {"[80] AdvertisementInfo",
         "M(80,[S(0,'ad'),S(1,'http://c'),B(2,[1]),I(3,5000),I(4,1000),FL(5,[100,200]),S(6,'http://ok'),I(7,8),S(8,'T'),S(9,'http://t')])",
         [](const ExactCopy& m, bool verify) {
             CKolvarString text, click, ok6, title, titleLink;
             char* image = nullptr;
             int size = 0, validity = 0, delay = 0, flags = 0;
             CKolvarArray<int> frames;
             CASN1AdvertisementInfo msg(&text, &click, &image, &size, &validity, &delay, &frames, &ok6, &flags, &title, &titleLink);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             // The message mixes texts, an octet block, an integer list and numbers. titleLink is
             // the last field, [9], so its value also shows that the block [2] and the list [5]
             // were passed over by their right lengths.
             V(size == 1 && validity == 5000 && frames.GetCount() == 2 && *frames.GetAt(1) == 200 && flags == 8 &&
               Text(titleLink) == "http://t");
             delete[] image;
             return ok;
         }},
        {"[105] ConfirmBuyItemResponse", "M(105,[I(0,1),I(1,-2),S(2,'no coins')])",
         [](const ExactCopy& m, bool verify) {
             int a = 0, code = 0;
             CKolvarString error;
             CASN1ConfirmBuyItemResponse msg(&a, &code, &error);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             // A negative code has to keep its sign through the decoder: -2 must not come back as
             // 254.
             V(code == -2 && Text(error) == "no coins");
             return ok;
         }},
        {"[106] UpdateItemStateResponse", "M(106,[I(0,44),I(1,1),S(2,''),I(3,43)])",
         [](const ExactCopy& m, bool verify) {
             int item = 0, state = 0, off = 0;
             // The preset text makes the empty [2] visible. The decoder has to overwrite the
             // string with an empty one; leaving it alone would fail the length check.
             CKolvarString error("preset");
             CASN1UpdateItemStateResponse msg(&item, &state, &error, &off);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             V(item == 44 && state == 1 && error.GetLength() == 0 && off == 43);
             return ok;
         }},
        {"[108] ConfirmUserNameACK", "M(108,[I(0,1),S(1,'ok')])",
         [](const ExactCopy& m, bool verify) {
             int result = 0;
             CKolvarString text;
             CASN1ConfirmUserNameACK msg(&result, &text);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             V(result == 1 && Text(text) == "ok");
             return ok;
         }},
        {"[110] ConfirmEmailACK", "M(110,[I(0,-2),S(1,'bad')])",
         [](const ExactCopy& m, bool verify) {
             int result = 0;
             CKolvarString text;
             CASN1ConfirmEmailACK msg(&result, &text);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             V(result == -2 && Text(text) == "bad");
             return ok;
         }},
        {"[114] PlayerGiftItems", std::string("M(114,[I(0,7),S(1,''),RL(2,[") + kShopItem + "])])",
         [](const ExactCopy& m, bool verify) {
             int player = 0;
             CKolvarString error;
             CKolvarArray<ShopItemData> gifts;
             CASN1PlayerGiftItems msg(&player, &error, &gifts);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             // Besides one early and one late field, the check covers value14, the last tag of the
             // shared shop item, so the record has to be read to its end.
             V(player == 7 && gifts.GetCount() == 1 && gifts.GetAt(0)->giftPrice == 120 &&
               Text(gifts.GetAt(0)->displayName) == "Hammer!" && gifts.GetAt(0)->value14 == 0);
             return ok;
         }},
        {"[116] ConfirmBuyPlayerItemsResponse", "M(116,[I(0,1),I(1,0),S(2,'')])",
         [](const ExactCopy& m, bool verify) {
             // Starts at -9 because the message carries 0; a local that started at 0 would pass
             // even if the decoder never wrote it.
             int a = 0, code = -9;
             CKolvarString error;
             CASN1ConfirmBuyPlayerItemsResponse msg(&a, &code, &error);
             const bool ok = msg.Decode(m.data(), m.length()) == m.length() && m.length() > 0;
             V(a == 1 && code == 0);
             return ok;
         }},
        // Hand decoders.
        {"[6] LoginAnswer", "M(6,[I(0,1001),S2(1,'token'),S2(2,'a'),S2(3,'ren\\u00e9'),I(4,5),S2(5,'b')])",
         [](const ExactCopy& m, bool verify) {
             int id = 0, v4 = -1;
             CKolvarString t1, t2, t3, t5;
             // The hand decoders return 1 for success and not a count of octets, so no separate
             // test for an empty message is needed: it simply must not give 1.
             const bool ok = ASN1_DecodeLoginAnswer(m.data(), m.length(), &id, &t1, &t2, &t3, &v4, &t5) == 1;
             V(id == 1001 && Text(t1) == "token" && Text(t3) == "ren\\u00e9" && v4 == 5 && Text(t5) == "b");
             return ok;
         }},
        {"[6] LoginAnswer with [4] last", "M(6,[S2(1,'no such user'),I(0,-3),I(4,2)])",
         [](const ExactCopy& m, bool verify) {
             int id = 0, v4 = -1;
             CKolvarString t1, t2, t3, t5;
             const bool ok = ASN1_DecodeLoginAnswer(m.data(), m.length(), &id, &t1, &t2, &t3, &v4, &t5) == 1;
             // Here [1] comes before [0], and [2], [3] and [5] are absent, yet the message is
             // accepted. The id is negative and the text in [1] is a reason for the refusal, where
             // the vector before had a token.
             V(id == -3 && Text(t1) == "no such user" && v4 == 2);
             return ok;
         }},
        {"[8] LobbyPlayers over 127 octets", LobbyPlayersOver127(),
         [](const ExactCopy& m, bool verify) {
             // The list holds untyped pointers, which is why the elements are cast to
             // LobbyPlayerRecord below and why the records are released through
             // ASN1_FreeLobbyPlayerList.
             CKolvarPtrArray players;
             int v1 = 0, game = 0, status = 0;
             const bool ok = ASN1_DecodeLobbyPlayers(m.data(), m.length(), &players, &v1, &game, &status) == 1;
             V(m.length() > 127 && players.count == 4 && v1 == 1 && game == 28 && status == 2);
             if (verify && players.count == 4) {
                 const LobbyPlayerRecord* r = static_cast<LobbyPlayerRecord*>(players.data[3]);
                 EXPECT_EQ(r->playerId, 1003);
                 EXPECT_EQ(Text(r->name), "Player name 3");
                 EXPECT_EQ(r->date.m_year, 2010);
                 // The text was 24.12.2010 18:05:00, so month 12 confirms that the day is read
                 // first. The year 2011 below comes from the group [6] instead.
                 EXPECT_EQ(r->date.m_month, 12);
                 EXPECT_EQ(r->dateTime.m_year, 2011);
                 EXPECT_EQ(r->dateTime.m_second, 5);
                 EXPECT_EQ(r->flag, 1);
                 EXPECT_EQ(r->value4, 3);
                 EXPECT_EQ(Text(r->text3), "y");
             }
             ASN1_FreeLobbyPlayerList(&players);
             return ok;
         }},
        {"[8] LobbyPlayers without [1] to [3]", "M(8,[RL(0,[])])",
         [](const ExactCopy& m, bool verify) {
             CKolvarPtrArray players;
             int v1 = 0, game = 0, status = 0;
             const bool ok = ASN1_DecodeLobbyPlayers(m.data(), m.length(), &players, &v1, &game, &status) == 1;
             // The three numbers start at 0 and must end at -1, so the decoder itself has to
             // supply -1 for an absent field. A caller can thus tell a missing value from a sent
             // 0.
             V(players.count == 0 && v1 == -1 && game == -1 && status == -1);
             ASN1_FreeLobbyPlayerList(&players);
             return ok;
         }},
        {"[12] GameStart",
         "M(12,[L(0,912345678901),RL(1,[R([I(0,1001),S2(1,'Ann')]),R([S2(1,'Bob'),I(0,7)])]),I(2,5),I(3,0),"
         "S2(4,'127.0.0.1:5001'),I(5,1)])",
         [](const ExactCopy& m, bool verify) {
             GameStartInfo info;
             const bool ok = ASN1_DecodeGameStart(m.data(), m.length(), &info) == 1;
             // The session id is larger than 32 bits can hold (4294967295), so a decoder that cut
             // it down would fail here. The flags are reduced to 0 or 1: [2] carries 5 and
             // firstFlag must be 1, while [3] carries 0 and secondFlag stays 0.
             V(info.sessionId == 912345678901LL && info.players.count == 2 && info.firstFlag == 1 && info.secondFlag == 0 &&
               Text(info.hostAndPort) == "127.0.0.1:5001" && info.value5 == 1);
             if (verify && info.players.count == 2) {
                 // The second player's record has its name before its id, so finding 7 here shows
                 // that the record's fields are matched by tag.
                 EXPECT_EQ(static_cast<LobbyPlayerRecord*>(info.players.data[1])->playerId, 7);
             }
             // The players of a game start are the same kind of record as in the lobby list and
             // are released by the same function, also after a refusal.
             ASN1_FreeLobbyPlayerList(&info.players);
             return ok;
         }},
        {"[13] GameData of 32768 octets", "M(13,[B(0,[7]*32768)])",
         [](const ExactCopy& m, bool verify) {
             // Static storage keeps this large buffer off the stack. The decoder fills a buffer
             // that the caller owns, with the capacity passed along, so unlike the other octet
             // blocks there is nothing to free.
             static char buffer[ASN1_GAME_DATA_CAPACITY];
             int length = 0;
             const bool ok = ASN1_DecodeGameData(m.data(), m.length(), buffer, ASN1_GAME_DATA_CAPACITY, &length) == 1;
             // The length 32768 is one more than a signed 16-bit number can hold. Index 32767 is
             // the last octet, so the block must have been copied in full.
             V(length == 32768 && buffer[32767] == 7);
             return ok;
         }},
        {"[21] Follow", "M(21,[I(0,1001),I(1,7),I(2,1),I(3,0),S2(4,'')])",
         [](const ExactCopy& m, bool verify) {
             int v0 = 0, v1 = 0, kind = 0, v3 = -1;
             CKolvarString t4("x"), t5("x");
             // The address of v1 is passed before that of v0: the decoder's first output takes [1]
             // and its second takes [0]. With [0] = 1001 and [1] = 7 in the message, swapping the
             // two arguments would fail the check.
             const bool ok = ASN1_DecodeFollow(m.data(), m.length(), &v1, &v0, &kind, &v3, &t4, &t5) == 1;
             // [4] is sent empty and [5] is not sent at all. Both strings start as "x" and both
             // must end empty, so an absent text clears the caller's string.
             V(v0 == 1001 && v1 == 7 && kind == 1 && v3 == 0 && t4.GetLength() == 0 && t5.GetLength() == 0);
             return ok;
         }},
        {"[22] FollowStatus with [5]", "M(22,[I(0,7),I(1,1001),I(2,1),I(3,1),S2(4,'a'),S2(5,'b')])",
         [](const ExactCopy& m, bool verify) {
             int v0 = 0, v1 = 0, kind = 0, v3 = 0;
             CKolvarString t4, t5;
             // Message 22 goes through the same decoder as message 21, with the same argument
             // order. Here [5] is present and must reach t5.
             const bool ok = ASN1_DecodeFollow(m.data(), m.length(), &v1, &v0, &kind, &v3, &t4, &t5) == 1;
             V(v0 == 7 && v1 == 1001 && v3 == 1 && Text(t4) == "a" && Text(t5) == "b");
             return ok;
         }},
        {"[40] ChallengeAnswer with six elements", "M(40,[I(0,1),I(1,28),I(2,7),I(3,1001),S2(4,'Bob'),S2(5,'dropped')])",
         [](const ExactCopy& m, bool verify) {
             int answer = 0, game = 0, challenger = 0, player = 0;
             CKolvarString name, second("preset");
             const bool ok = ASN1_DecodeChallengeAnswer(m.data(), m.length(), &answer, &game, &challenger, &player, &name, &second) == 1;
             // With six elements the text in [5] is dropped, and the second string is cleared
             // instead of receiving it. The ids cross over as well: [2] = 7 is the player and [3]
             // = 1001 the challenger, although the challenger comes first in the argument list.
             V(answer == 1 && game == 28 && player == 7 && challenger == 1001 && Text(name) == "Bob" && second.GetLength() == 0);
             return ok;
         }},
        {"[40] ChallengeAnswer with seven elements", "M(40,[I(0,0),I(1,28),I(2,7),I(3,1001),S2(4,'Bob'),S2(5,'dropped'),S2(6,'z')])",
         [](const ExactCopy& m, bool verify) {
             int answer = 0, game = 0, challenger = 0, player = 0;
             CKolvarString name, second;
             const bool ok = ASN1_DecodeChallengeAnswer(m.data(), m.length(), &answer, &game, &challenger, &player, &name, &second) == 1;
             // With a seventh element the second string comes from [6], which is "z"; the text in
             // [5] is still ignored.
             V(answer == 0 && Text(second) == "z");
             return ok;
         }},
        {"[44] KeepAlive", "hex:bf2c03800105",
         [](const ExactCopy& m, bool verify) {
             int value = 0;
             const bool ok = ASN1_DecodeKeepAlive(m.data(), m.length(), &value) == 1;
             V(value == 5);
             return ok;
         }},
        {"[58] LoginNonce with [0] only", "M(58,[S2(0,'n0nce')])",
         [](const ExactCopy& m, bool verify) {
             CKolvarString nonce, second("preset");
             const bool ok = ASN1_DecodeLoginNonce(m.data(), m.length(), &nonce, &second) == 1;
             // Only [0] is sent, so the preset second string has to be emptied by the decoder. A
             // caller that reuses the string would otherwise see an old value.
             V(Text(nonce) == "n0nce" && second.GetLength() == 0);
             return ok;
         }},
        {"[58] LoginNonce with [1]", "M(58,[S2(0,'n0nce'),S2(1,'\\u00e9')])",
         [](const ExactCopy& m, bool verify) {
             CKolvarString nonce, second;
             const bool ok = ASN1_DecodeLoginNonce(m.data(), m.length(), &nonce, &second) == 1;
             V(Text(nonce) == "n0nce" && Text(second) == "\\u00e9");
             return ok;
         }},
        {"[72] PlayerLeft", "M(72,[L(0,5),I(1,1001)])",
         [](const ExactCopy& m, bool verify) {
             int64_t session = 0;
             int player = 0;
             const bool ok = ASN1_DecodePlayerLeft(m.data(), m.length(), &session, &player) == 1;
             V(session == 5 && player == 1001);
             return ok;
         }},
        {"[75] RecentResults",
         "M(75,[RL(0,[R([I(0,1),I(1,-1),I(2,15),I(3,0),S2(4,'Bob'),S2(5,'01.02.2011 03:04:05')]),R([S2(4,'Ann'),I(1,1)])])])",
         [](const ExactCopy& m, bool verify) {
             CKolvarPtrArray records;
             const bool ok = ASN1_DecodeRecentResults(m.data(), m.length(), &records) == 1;
             V(records.count == 2);
             if (verify && records.count == 2) {
                 // The first record is sent in full and the second with only [4] and [1], in that
                 // order. Both must be accepted, and the second's result must still be 1.
                 const RecentResultRecord* r = static_cast<RecentResultRecord*>(records.data[0]);
                 EXPECT_EQ(r->result, -1);
                 EXPECT_EQ(r->points, 15);
                 EXPECT_EQ(Text(r->opponentName), "Bob");
                 EXPECT_EQ(r->date.m_day, 1);
                 // The text 01.02.2011 gives day 1 and month 2, so a decoder that took the month
                 // first would be caught.
                 EXPECT_EQ(r->date.m_month, 2);
                 EXPECT_EQ(r->date.m_second, 5);
                 EXPECT_EQ(static_cast<RecentResultRecord*>(records.data[1])->result, 1);
             }
             ASN1_FreeRecentResults(&records);
             return ok;
         }},
        {"[85] PlayerImage", "M(85,[I(0,1001),I(1,0),B(2,[1,2,3])])",
         [](const ExactCopy& m, bool verify) {
             int player = 0, v1 = -1, size = 0;
             char* image = nullptr;
             const bool ok = ASN1_DecodePlayerImage(m.data(), m.length(), &player, &v1, &image, &size) == 1;
             V(player == 1001 && v1 == 0 && size == 3 && image && image[2] == 3);
             delete[] image;
             return ok;
         }},
        // Positional decoders with class checks.
        {"[71] SessionFlags", "M(71,[I(0,1)])",
         [](const ExactCopy& m, bool verify) {
             int type = 0, flags = 0;
             ASN1_BindFields bind;
             // The bind structure plays the part of the constructor arguments above: it holds the
             // addresses that the decoder writes to. Messages 71 and 91 share this decoder, and
             // the type output tells the caller which of them arrived.
             bind.type = &type;
             bind.ints[0] = &flags;
             const bool ok = ASN1_DecodeIntMessage(&bind, m.data(), m.length()) == m.length() && m.length() > 0;
             V(type == 71 && flags == 1);
             return ok;
         }},
        {"[91] CoinBalance", "M(91,[I(0,12345)])",
         [](const ExactCopy& m, bool verify) {
             int type = 0, coins = 0;
             ASN1_BindFields bind;
             bind.type = &type;
             bind.ints[0] = &coins;
             const bool ok = ASN1_DecodeIntMessage(&bind, m.data(), m.length()) == m.length() && m.length() > 0;
             V(type == 91 && coins == 12345);
             return ok;
         }},
        {"[87] GameDataFileList with a 20-octet digest",
         "M(87,[RL(0,[R([I(0,3),I(1,2),B(2,[171]*16),I(3,5000)]),R([I(0,4),I(1,1),B(2,[1]*20),I(3,6000)])])])",
         [](const ExactCopy& m, bool verify) {
             CKolvarArray<ItemData> files;
             ASN1_BindGameDataFileList bind;
             bind.files = &files;
             const bool ok = ASN1_DecodeGameDataFileList(&bind, m.data(), m.length()) == m.length() && m.length() > 0;
             V(files.GetCount() == 2);
             if (verify && files.GetCount() == 2) {
                 EXPECT_EQ(files.GetAt(0)->digest[15], 171);
                 const unsigned char zeros[16] = {};
                 // Only a digest of 16 octets is kept. The second file sends 20, and its digest
                 // must be all zeros, with no part of the 20 octets copied. The record is not
                 // refused for it: the size in [3], after the digest, is still read as 6000.
                 EXPECT_EQ(std::memcmp(files.GetAt(1)->digest, zeros, 16), 0);
                 EXPECT_EQ(files.GetAt(1)->size, 6000);
             }
             return ok;
         }},
        {"[89] GameDataChunk", "M(89,[I(0,3),I(1,16384),B(2,[5,6,7]),I(3,0)])",
         [](const ExactCopy& m, bool verify) {
             // remaining starts at -1 because the message carries 0 there, and the check has to
             // see that the 0 was really written.
             int file = 0, offset = 0, size = 0, remaining = -1;
             char* data = nullptr;
             ASN1_BindGameDataChunk bind;
             bind.fileId = &file;
             bind.offset = &offset;
             bind.data = &data;
             bind.size = &size;
             bind.remaining = &remaining;
             const bool ok = ASN1_DecodeGameDataChunk(&bind, m.data(), m.length()) == m.length() && m.length() > 0;
             V(file == 3 && offset == 16384 && size == 3 && data && data[0] == 5 && remaining == 0);
             delete[] data;
             return ok;
         }},
        {"[93] ItemList", "M(93,[I(0,0),RL(1,[R([I(0,1),S(1,'Boosts'),I(2,0),I(3,0),I(4,0),I(5,3)])])])",
         [](const ExactCopy& m, bool verify) {
             int kind = -1;
             CKolvarArray<ShopGroupData> groups;
             ASN1_BindItemList bind;
             bind.kind = &kind;
             bind.groups = &groups;
             const bool ok = ASN1_DecodeItemList(&bind, m.data(), m.length()) == m.length() && m.length() > 0;
             V(kind == 0 && groups.GetCount() == 1 && Text(groups.GetAt(0)->name) == "Boosts" && groups.GetAt(0)->itemCount == 3);
             return ok;
         }},
        {"[97] ShopItems", ShopItemsWith((std::string("RL(2,[") + kShopItem + "])").c_str()),
         [](const ExactCopy& m, bool verify) {
             int kind = -1, first = -1;
             CKolvarArray<ShopItemData> items;
             ASN1_BindShopItems bind;
             bind.kind = &kind;
             bind.first = &first;
             bind.items = &items;
             const bool ok = ASN1_DecodeShopItems(&bind, m.data(), m.length()) == m.length() && m.length() > 0;
             V(first == 20 && items.GetCount() == 1 && items.GetAt(0)->itemId == 44 && items.GetAt(0)->dataFileId == 9);
             return ok;
         }},
        {"[100] ShopItemImage", "M(100,[I(0,44),I(1,1),B(2,[1,2])])",
         [](const ExactCopy& m, bool verify) {
             int item = 0, imageSize = 0, length = 0;
             char* image = nullptr;
             ASN1_BindShopItemImage bind;
             bind.itemId = &item;
             bind.imageSize = &imageSize;
             bind.image = &image;
             bind.length = &length;
             const bool ok = ASN1_DecodeShopItemImage(&bind, m.data(), m.length()) == m.length() && m.length() > 0;
             // imageSize is the number sent in [1], and length is the count of octets in the block
             // [2]. They differ here, 1 against 2, so the check proves that length comes from the
             // block itself.
             V(item == 44 && imageSize == 1 && length == 2 && image && image[1] == 2);
             delete[] image;
             return ok;
         }},
        {"[103] BuyItemResponse", "M(103,[I(0,44),I(1,1),S(2,''),RL(3,[R([I(0,7),S(1,'Bob'),S(2,'x')])])])",
         [](const ExactCopy& m, bool verify) {
             int item = 0, code = 0;
             CKolvarString error;
             CKolvarArray<BuyItemPlayerInfo> players;
             // The list already holds one blank entry before decoding. Afterwards it must hold
             // exactly one, named Bob, so the decoder has to replace old contents; appending would
             // give a count of 2.
             players.SetAtGrow(0, BuyItemPlayerInfo());
             ASN1_BindBuyItemResponse bind;
             bind.itemId = &item;
             bind.code = &code;
             bind.error = &error;
             bind.players = &players;
             const bool ok = ASN1_DecodeBuyItemResponse(&bind, m.data(), m.length()) == m.length() && m.length() > 0;
             V(item == 44 && code == 1 && players.GetCount() == 1 && Text(players.GetAt(0)->name) == "Bob");
             return ok;
         }},
    };
    return vectors;
}

// Returns the octets of every vector in table order. The expressions are collected first and
// handed to the Python reference in one call, and then the table is walked a second time to put
// the results back in their places.
std::vector<ByteVector> ReceivedBytes()
{
    std::vector<std::string> expressions;
    for (const ReceivedVector& v : Received())
        if (v.reference.compare(0, 4, "hex:") != 0)
            expressions.push_back(v.reference);
    const std::vector<std::string> hex = PyReference(expressions);
    std::vector<ByteVector> out;
    // Counts only the entries that went to Python. For a "hex:" entry it stays where it is, so the
    // next expression still meets its own result.
    size_t next = 0;
    for (const ReceivedVector& v : Received()) {
        // If the reference returned fewer results than expressions, the remaining ones are left
        // out and the returned vector is shorter than the table. The size checks in the first two
        // tests then stop them before an entry is paired with the wrong octets.
        if (v.reference.compare(0, 4, "hex:") == 0)
            out.push_back(FromHex(v.reference.substr(4)));
        else if (next < hex.size())
            out.push_back(FromHex(hex[next++]));
    }
    return out;
}

} // namespace

// Runs each vector on its whole message with the value checks on. Both are required: the decoder
// reports success and the outputs match.
TEST(ReceivedMessages, EveryTypeDecodesInItsManner)
{
    const std::vector<ByteVector> bytes = ReceivedBytes();
    ASSERT_EQ(bytes.size(), Received().size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A failed V prints only its condition, and many vectors have similar ones, so the trace
        // adds the name of the message.
        SCOPED_TRACE(Received()[i].name);
        const ExactCopy copy(bytes[i]);
        EXPECT_TRUE(Received()[i].run(copy, true));
    }
}

// Cuts each message at every length from 0 to one below its size and requires a refusal each time.
// Every prefix gets a copy of its own that holds just the octets up to the cut. Length 0 is
// included, so an empty message must be refused too.
TEST(ReceivedMessages, EveryProperPrefixIsRefused)
{
    const std::vector<ByteVector> bytes = ReceivedBytes();
    ASSERT_EQ(bytes.size(), Received().size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The large GameData block is cut at its header and near its end only.
        const size_t n = bytes[i].size();
        for (size_t cut = 0; cut < n; ++cut) {
            // For a message of more than 4096 octets only the cuts 0 to 8 and the last eight are
            // tried, 17 in all instead of more than 32768. The size is tested first, so n - 8 is
            // computed only for large n and cannot wrap below zero.
            if (n > 4096 && cut > 8 && cut < n - 8)
                continue;
            const ExactCopy copy(bytes[i], cut);
            EXPECT_FALSE(Received()[i].run(copy, false)) << Received()[i].name << " cut at " << cut;
        }
    }
}

// Checks the vectors and not the decoders: OpenSSL has to parse every message, including the one
// given directly as octets. A result of 0 means accepted; the structure text is not compared with
// anything here.
TEST(ReceivedMessages, OpensslAcceptsEveryReceivedForm)
{
    const std::vector<ByteVector> bytes = ReceivedBytes();
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string structure;
        EXPECT_EQ(OpensslStructure(bytes[i], &structure), 0) << Received()[i].name;
    }
}
