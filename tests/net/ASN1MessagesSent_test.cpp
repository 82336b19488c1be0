// Every message the client sends: its octets against the expected ones (where the protocol's own
// examples give them) and against pyasn1's encoding of the same values, and openssl accepts each.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "ASN1GenericCodecs.h"
#include "ASN1MessagesSent.h"
#include "KivoHandEncoders.h"
#include "NetTestSupport.h"

namespace {

// Builds a table of client messages, each held as a function that encodes fixed values, and checks
// the octets in three ways: against a hex example where the row has one, against reference
// encodings made in Python, and by having openssl parse them. Separate helpers run the message
// classes, the hand encoders and the codecs that work on bound pointers; each compares the size
// reported for a null buffer with the size returned when writing. The first three tests walk the
// table, and the later ones look closely at length octets, text octets and buffer sizes.
ByteVector Encoded(CASN1_Message& m)
{
    const int size = m.Encode(nullptr, 0);
    ByteVector out(size_t(size > 0 ? size : 0));
    // The buffer has exactly the measured size, so an encoder that needs spare room fails here.
    EXPECT_EQ(m.Encode(reinterpret_cast<char*>(out.data()), size), size);
    return out;
}

// Takes a callable with only buffer and capacity as parameters, so a lambda can bind the differing
// arguments of each hand encoder. The same callable runs three times and must give the same
// message each time.
template <class F>
ByteVector Hand(F encode)
{
    const int size = encode(nullptr, 0);
    ByteVector out(size_t(size > 0 ? size : 0));
    EXPECT_EQ(encode(reinterpret_cast<char*>(out.data()), size), size);
    // One octet too few must be refused with 0. The call reuses the filled buffer, so a refusal
    // that left other octets behind would spoil the comparisons made on the result.
    EXPECT_EQ(encode(reinterpret_cast<char*>(out.data()), size - 1), 0);
    return out;
}

// Runs a codec that reads its values through pointers. The list is taken by value, which keeps the
// bound addresses valid for both calls. Which tag a value gets is up to the codec:
// ASN1_EncodeLeaveGame puts the two ints at [1] and [4], after the long at [0].
ByteVector Generic(int (*encode)(const ASN1_BindFields*, char*, int), int type, std::vector<int> ints,
                   int64_t* longValue = nullptr, int bufferSize = ASN1_INT_MESSAGE_BUFFER)
{
    ASN1_BindFields bind;
    bind.type = &type;
    // There is no bound check on the bound array; the lists passed here hold three values at most.
    for (size_t i = 0; i < ints.size(); ++i)
        bind.ints[i] = &ints[i];
    bind.longValue = longValue;
    ByteVector out(static_cast<size_t>(bufferSize));
    // The first call gets the fixed buffer size under test instead of a measured one. If that size
    // were too small and the codec returned 0, the next line would see it differ from the measured
    // size.
    const int n = encode(&bind, reinterpret_cast<char*>(out.data()), bufferSize);
    EXPECT_EQ(n, encode(&bind, nullptr, 0));
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}

CKolvarArray<int> Ints(std::vector<int> values)
{
    CKolvarArray<int> out;
    for (size_t i = 0; i < values.size(); ++i)
        out.SetAtGrow(int(i), values[i]);
    return out;
}

CKolvarString S(const char16_t* text)
{
    return CKolvarString(text);
}

// One row of the table. In a reference such as M(14,[FL(0,[1001,7]),I(1,1),I(2,0)]) the first
// number is the message number, and the first number of each element is its tag inside the
// message.
struct SentVector {
    const char* name;
    // Runs again on each call, so every test encodes afresh and keeps no octets from another test.
    std::function<ByteVector()> encode;
    const char* expected;   // the protocol's own example, or empty
    const char* reference;  // ber_reference.py expression
};

// 140 characters push both the string and the message around it past 127 octets, the most that a
// single length octet can state.
std::string LongFilter()
{
    return std::string(140, 'q');
}

// The table is built once, on the first call, and its order then stays fixed. EqualPyasn1Encodings
// relies on that, because it pairs rows and references by index.
const std::vector<SentVector>& Sent()
{
    static const std::vector<SentVector> vectors = {
        // Message classes.
        {"[10] GetAchievementList", [] { int a = 0, b = 5, c = 0, g = 28; CASN1GetAchievementList m(&a, &b, &c, &g); return Encoded(m); },
         "", "M(10,[I(0,0),I(1,5),I(2,0),I(3,28)])"},
        {"[14] GetTournamentScores", [] { CKolvarArray<int> ids = Ints({1001, 7}); int k = 1, f = 0; CASN1GetTournamentScores m(&ids, &k, &f); return Encoded(m); },
         "ae0f8007020203e9020107810101820100", "M(14,[FL(0,[1001,7]),I(1,1),I(2,0)])"},
        {"[25] GetKeyValue", [] { CKolvarString k("moregames"); CASN1GetKeyValue m(&k); return Encoded(m); },
         "", "M(25,[S(0,'moregames')])"},
        {"[28] GetAvailableLanguages", [] { CASN1_Message m(28); return Encoded(m); }, "bc00", "M(28,[])"},
        {"[30] GetLanguagePack", [] { CKolvarString c("fr"), s("game"); CASN1GetLanguagePack m(&c, &s); return Encoded(m); },
         "", "M(30,[S(0,'fr'),S(1,'game')])"},
        {"[32] GetThemePack", [] { CKolvarString t("ab"); CASN1GetThemePack m(&t); return Encoded(m); },
         "bf200480026162", "M(32,[S(0,'ab')])"},
        {"[37] ChangeLanguage", [] { CKolvarString c(u"\u00e9s"); CASN1ChangeLanguageMessage m(&c); return Encoded(m); },
         "", "M(37,[S(0,'\\u00e9s')])"},
        {"[46] GameReady", [] {
             int one = 1, n = 2, first = 1, own = 100234, game = 28;
             // Three times 2^32 has 32 zero low bits, so a session cut down to an int would arrive
             // as 0 and fail the comparison.
             int64_t session = 4294967296LL * 3;
             CKolvarString v("2.05");
             CASN1GameReady m(&one, &session, &n, &first, &own, &game, &v);
             return Encoded(m);
         },
         "", "M(46,[I(0,1),L(1,12884901888),I(2,2),I(3,1),I(4,100234),I(5,28),S(6,'2.05')])"},
        {"[51] String2Message", [] { CKolvarString k("tournaments"), e; CASN1String2Message m(51, &k, &e); return Encoded(m); },
         "", "M(51,[S(0,'tournaments'),S(1,'')])"},
        {"[64] ChatMessage", [] { int k = 2, id = 7; CKolvarString t(u"gg \u20ac"); CASN1ChatMessage m(&k, &t, &id); return Encoded(m); },
         "", "M(64,[I(0,2),S(1,'gg \\u20ac'),I(2,7)])"},
        {"[76] BlockUser", [] { int id = 1001, f = 1; CASN1BlockUser m(&id, &f); return Encoded(m); },
         "", "M(76,[I(0,1001),I(1,1)])"},
        {"[99] GetShopItemImage", [] {
             CKolvarArray<int> ids = Ints({3, 4, 500});
             int size = 1;
             CASN1GetShopItemImage m(&ids, &size);
             // This row uses the fixed buffer size directly instead of going through Encoded, so
             // it also shows that a short id list fits in it.
             ByteVector out(ASN1_SHOP_ITEM_IMAGE_BUFFER);
             const int n = m.Encode(reinterpret_cast<char*>(out.data()), ASN1_SHOP_ITEM_IMAGE_BUFFER);
             out.resize(size_t(n));
             return out;
         },
         "", "M(99,[FL(0,[3,4,500]),I(1,1)])"},
        {"[104] ConfirmBuyItem with recipients", [] { CKolvarArray<int> r = Ints({9}); int i = 12, k = 1; CASN1ConfirmBuyItem m(&i, &k, &r); return Encoded(m); },
         "", "M(104,[I(0,12),I(1,1),FL(2,[9])])"},
        {"[104] ConfirmBuyItem without recipients", [] { CKolvarArray<int> r; int i = 12, k = 0; CASN1ConfirmBuyItem m(&i, &k, &r); return Encoded(m); },
         "", "M(104,[I(0,12),I(1,0)])"},
        {"[104] two-INT form", [] { return Generic(ASN1_EncodeTwoIntMessage, 104, {12, 0}); }, "", "M(104,[I(0,12),I(1,0)])"},
        {"[107] ConfirmUserName", [] { CKolvarString n("zuzu"); CASN1ConfirmUserName m(&n); return Encoded(m); },
         "", "M(107,[S(0,'zuzu')])"},
        {"[109] ConfirmEmail", [] {
             CKolvarString a("zuzu"), e("z@example.org"), d("0123456789abcdef0123456789abcdef"), t, x;
             int type = 0;
             CASN1ConfirmEmail m(&a, &e, &d, &type, &t, &x);
             return Encoded(m);
         },
         "", "M(109,[S(0,'zuzu'),S(1,'z@example.org'),S(2,'0123456789abcdef0123456789abcdef'),I(3,0),S(4,''),S(5,'')])"},
        {"[111] ExternalLogin", [] {
             int type = 2;
             CKolvarString id("1234"), token("tok"), empty, mail("m@example.org");
             CASN1ExternalLogin m(&type, &id, &token, &empty, &mail);
             return Encoded(m);
         },
         "", "M(111,[I(0,2),S(1,'1234'),S(2,'tok'),S(3,''),S(4,'m@example.org')])"},
        {"[115] ConfirmBuyPlayerItems", [] { CKolvarArray<int> ids = Ints({5, 6}); int p = 77, z = 0; CASN1ConfirmBuyPlayerItems m(&p, &z, &ids); return Encoded(m); },
         "", "M(115,[I(0,77),I(1,0),FL(2,[5,6])])"},
        // Generic short-message codecs.
        {"[18] GetGamePlayers", [] { int64_t s = 912345678901LL; return Generic(ASN1_EncodeLongMessage, 18, {}, &s, ASN1_LONG_MESSAGE_BUFFER); },
         "", "M(18,[L(0,912345678901)])"},
        {"[70] LeaveGame", [] { int64_t s = 5; return Generic(ASN1_EncodeLeaveGame, 70, {1, 1}, &s); },
         "bf4609800105810101840101", "M(70,[L(0,5),I(1,1),I(4,1)])"},
        {"[88] GetGameDataChunk", [] { return Generic(ASN1_EncodeThreeIntMessage, 88, {3, 16384, 16384}); }, "",
         "M(88,[I(0,3),I(1,16384),I(2,16384)])"},
        {"[90] GetCoinBalance", [] { return Generic(ASN1_EncodeEmptyMessage, 90, {}, nullptr, ASN1_EMPTY_MESSAGE_BUFFER); }, "bf5a00", "M(90,[])"},
        {"[92] GetItemList", [] { return Generic(ASN1_EncodeIntMessage, 92, {1025}, nullptr, ASN1_EMPTY_MESSAGE_BUFFER); },
         "bf5c0480020401", "M(92,[I(0,1025)])"},
        {"[94] ItemsLoaded", [] { return Generic(ASN1_EncodeEmptyMessage, 94, {}, nullptr, ASN1_EMPTY_MESSAGE_BUFFER); }, "bf5e00", "M(94,[])"},
        {"[96] GetShopItems", [] { return Generic(ASN1_EncodeThreeIntMessage, 96, {0, 20, 40}); }, "", "M(96,[I(0,0),I(1,20),I(2,40)])"},
        {"[98] SetItemEnabled", [] { return Generic(ASN1_EncodeTwoIntMessage, 98, {44, 1}); }, "", "M(98,[I(0,44),I(1,1)])"},
        {"[101] ValuePair", [] { return Generic(ASN1_EncodeTwoIntMessage, 101, {-5, 600}); }, "", "M(101,[I(0,-5),I(1,600)])"},
        {"[102] BuyItem", [] { return Generic(ASN1_EncodeTwoIntMessage, 102, {44, 258}); }, "", "M(102,[I(0,44),I(1,258)])"},
        {"[112] AdvertisementClosed", [] { return Generic(ASN1_EncodeEmptyMessage, 112, {}, nullptr, ASN1_EMPTY_MESSAGE_BUFFER); }, "bf7000", "M(112,[])"},
        {"[113] GetPlayerGiftItems", [] { return Generic(ASN1_EncodeIntMessage, 113, {100234}); }, "", "M(113,[I(0,100234)])"},
        // Hand encoders.
        {"[0] Connect", [] {
             ASN1_ConnectValues v;
             v.screenWidth = 800;
             v.screenHeight = 480;
             v.deviceModel = CKolvarString("RX-51");
             v.systemVersion = CKolvarString("21.2011");
             v.clientDescription = CKolvarString("standalone-id:28;full-version:1");
             v.resellerId = CKolvarString("kivo");
             v.deviceId = CKolvarString("35");
             v.systemName = CKolvarString("Maemo");
             return Hand([&](char* b, int c) { return ASN1_EncodeConnect(b, c, v); });
         },
         "", "M(0,[I(0,1),I(1,800),I(2,480),S2(3,'RX-51'),S2(4,'21.2011'),I(5,1),I(6,1),S2(7,'0.0.0.0'),S2(8,'0.0.0.0'),"
             "I(9,25),S2(10,'standalone-id:28;full-version:1'),S2(11,'kivo'),S2(12,'35'),I(13,1),S2(14,'Maemo'),I(15,0),I(16,3)])"},
        {"[0] Connect without [16]", [] {
             ASN1_ConnectValues v;
             // Zero means that element [16] is not sent at all, so the reference ends at [15]. The
             // strings left unset still appear, with length 0.
             v.value16 = 0;
             return Hand([&](char* b, int c) { return ASN1_EncodeConnect(b, c, v); });
         },
         "", "M(0,[I(0,1),I(1,0),I(2,0),S2(3,''),S2(4,''),I(5,1),I(6,1),S2(7,'0.0.0.0'),S2(8,'0.0.0.0'),"
             "I(9,25),S2(10,''),S2(11,''),S2(12,''),I(13,1),S2(14,''),I(15,0)])"},
        {"[3] message 3", [] { return Hand([](char* b, int c) { return ASN1_EncodeMessage3(b, c, S(u"one"), S(u"two"), S(u"three"), S(u"four"), S(u"five"), 6); }); },
         "", "M(3,[S2(0,'one'),S2(1,'three'),S2(2,'two'),S2(3,'four'),S2(4,'five'),I(5,6)])"},
        {"[5] Login", [] { return Hand([](char* b, int c) { return ASN1_EncodeLogin(b, c, S(u"ren\u00e9"), S(u"c0ffee"), 1, CKolvarString()); }); },
         "", "M(5,[S2(0,'ren\\u00e9'),S2(1,'c0ffee'),I(2,1),S2(3,'')])"},
        {"[5] Login above U+00FF", [] { return Hand([](char* b, int c) { return ASN1_EncodeLogin(b, c, S(u"\u0141\u0119k"), S(u"d"), 1, CKolvarString()); }); },
         "a50f8005c181c0996b 8101648201018300", "M(5,[S2(0,'\\u0141\\u0119k'),S2(1,'d'),I(2,1),S2(3,'')])"},
        {"[7] EnterRoom", [] { return Hand([](char* b, int c) { return ASN1_EncodeEnterRoom(b, c, 28, 1, 2); }); }, "", "M(7,[I(0,28),I(1,1),I(2,2)])"},
        {"[9] LeaveRoom", [] { return Hand([](char* b, int c) { return ASN1_EncodeLeaveRoom(b, c, 28); }); }, "a90380011c", "M(9,[I(0,28)])"},
        {"[13] GameData", [] { const char p[12] = {1, 0, 0, 0, 7, 0, 0, 0, 2, 0, 1, 0}; return Hand([&](char* b, int c) { return ASN1_EncodeGameData(b, c, p, 12); }); },
         "", "M(13,[B(0,[1,0,0,0,7,0,0,0,2,0,1,0])])"},
        {"[15] GameResult", [] {
             // The two lists run in parallel: player 1001 has result 1 and player 7 has -1. The
             // session passed below is the largest int64_t, which fills all eight content octets.
             CKolvarArray<int> ids = Ints({1001, 7}), results = Ints({1, -1});
             return Hand([&](char* b, int c) { return ASN1_EncodeGameResult(b, c, 0x7FFFFFFFFFFFFFFFLL, 28, 0, ids, results, 1); });
         },
         "", "M(15,[L(0,9223372036854775807),I(1,28),I(2,0),HL(3,[1001,7]),HL(4,[1,-1]),I(5,1)])"},
        {"[19] QueryPlayers", [] { return Hand([](char* b, int c) { return ASN1_EncodeQueryPlayers(b, c, 2, 20, 10, S(u"zu"), 0, 0); }); },
         "", "M(19,[I(0,2),I(1,20),I(2,10),S2(3,'zu'),I(4,0),I(5,0)])"},
        {"[19] QueryPlayers over 127 octets", [] {
             const CKolvarString filter(LongFilter().c_str());
             return Hand([&](char* b, int c) { return ASN1_EncodeQueryPlayers(b, c, 0, 0, 10, filter, 0, 0); });
         },
         "", "M(19,[I(0,0),I(1,0),I(2,10),S2(3,'q'*140),I(4,0),I(5,0)])"},
        {"[21] Follow", [] { return Hand([](char* b, int c) { return ASN1_EncodeFollow(b, c, 1001, 7, 1, 0, CKolvarString()); }); },
         "", "M(21,[I(0,1001),I(1,7),I(2,1),I(3,0),S2(4,'')])"},
        {"[22] FollowStatus", [] { return Hand([](char* b, int c) { return ASN1_EncodeFollowStatus(b, c, 7, 1001, 1, 1, CKolvarString()); }); },
         "", "M(22,[I(0,7),I(1,1001),I(2,1),I(3,1),S2(4,'')])"},
        {"[36] message 36", [] { return Hand([](char* b, int c) { return ASN1_EncodeMessage36(b, c, 1, S(u"a"), S(u"b"), S(u"c"), S(u"d"), 2); }); },
         "", "M(36,[I(0,1),S2(1,'a'),S2(2,'b'),S2(3,'c'),S2(4,'d'),I(5,2)])"},
        {"[38] Challenge", [] {
             // Here the list element has the identifier A1, the constructed form, whereas the list
             // in message 14 has 80. The reference therefore uses HL in place of FL.
             CKolvarArray<int> ids = Ints({1001, 7});
             return Hand([&](char* b, int c) { return ASN1_EncodeChallenge(b, c, 28, ids, CKolvarString()); });
         },
         "bf260e80011ca107020203e90201078200", "M(38,[I(0,28),HL(1,[1001,7]),S2(2,'')])"},
        {"[40] ChallengeAnswer", [] { return Hand([](char* b, int c) { return ASN1_EncodeChallengeAnswer(b, c, 1, 28, 7, 1001, CKolvarString(), S(u"ok")); }); },
         "", "M(40,[I(0,1),I(1,28),I(2,7),I(3,1001),S2(4,''),S2(5,'ok')])"},
        {"[44] KeepAlive -1", [] { return Hand([](char* b, int c) { return ASN1_EncodeKeepAlive(b, c, -1); }); }, "bf2c038001ff", "M(44,[I(0,-1)])"},
        {"[44] KeepAlive 300", [] { return Hand([](char* b, int c) { return ASN1_EncodeKeepAlive(b, c, 300); }); }, "bf2c048002012c", "M(44,[I(0,300)])"},
        {"[57] LoginNonceRequest", [] { return Hand([](char* b, int c) { return ASN1_EncodeLoginNonceRequest(b, c, S(u"ren\u00e9")); }); },
         "", "M(57,[S2(0,'ren\\u00e9')])"},
        {"[59] Logout", [] { return Hand([](char* b, int c) { return ASN1_EncodeLogout(b, c); }); }, "bf3b00", "M(59,[])"},
        {"[74] GetRecentResults", [] { return Hand([](char* b, int c) { return ASN1_EncodeGetRecentResults(b, c, 28, 6, -1); }); },
         "bf4a0680011c810106", "M(74,[I(0,28),I(1,6)])"},
        {"[74] GetRecentResults with [2]", [] { return Hand([](char* b, int c) { return ASN1_EncodeGetRecentResults(b, c, 28, 6, 0); }); },
         "", "M(74,[I(0,28),I(1,6),I(2,0)])"},
        {"[82] message 82", [] { return Hand([](char* b, int c) { return ASN1_EncodeMessage82(b, c, S(u"x"), S(u"\u00ff")); }); },
         "", "M(82,[S2(0,'x'),S2(1,'\\u00ff')])"},
        {"[84] GetPlayerImage", [] { return Hand([](char* b, int c) { return ASN1_EncodeGetPlayerImage(b, c, 1001, 1); }); },
         "", "M(84,[I(0,1001),I(1,1)])"},
    };
    return vectors;
}

} // namespace

TEST(SentMessages, EncodeToTheProtocolExamples)
{
    for (const SentVector& v : Sent()) {
        // Rows without an example are skipped here; the tests below still cover them.
        if (*v.expected) {
            // Turning the example into octets and back gives both sides the same hex format,
            // whatever spacing the table uses.
            EXPECT_EQ(ToHex(v.encode()), ToHex(FromHex(v.expected))) << v.name;
        }
    }
}

TEST(SentMessages, EqualPyasn1Encodings)
{
    // The expressions are collected first so that a single call to PyReference handles the whole
    // table.
    std::vector<std::string> expressions;
    for (const SentVector& v : Sent())
        expressions.push_back(v.reference);
    const std::vector<std::string> reference = PyReference(expressions);
    // Stops the test on a differing count, since the loop below would then index past the table or
    // leave rows unchecked.
    ASSERT_EQ(reference.size(), Sent().size());
    for (size_t i = 0; i < reference.size(); ++i)
        EXPECT_EQ(ToHex(Sent()[i].encode()), reference[i]) << Sent()[i].name;
}

TEST(SentMessages, OpensslAcceptsEveryMessage)
{
    for (const SentVector& v : Sent()) {
        const ByteVector bytes = v.encode();
        std::string structure;
        // An assertion, because the structure text is of no use once openssl has refused the
        // octets.
        ASSERT_EQ(OpensslStructure(bytes, &structure), 0) << v.name;
        // Recovers the message number from the identifier: BF 5C gives 92, and AE gives 14 from
        // its low five bits. One octet after BF is enough for numbers up to 127.
        const int type = bytes[0] == 0xBF ? bytes[1] : (bytes[0] & 0x1F);
        // The closing colon matters: without it, the prefix for message 9 would also match message
        // 92.
        const std::string top = "0:c" + std::to_string(type) + ":";
        EXPECT_EQ(structure.compare(0, top.size(), top), 0) << v.name << ": " << structure;
    }
}

TEST(SentMessages, LongQueryUsesTheTwoOctetLengthForm)
{
    const CKolvarString filter(LongFilter().c_str());
    const ByteVector bytes = Hand([&](char* b, int c) { return ASN1_EncodeQueryPlayers(b, c, 0, 0, 10, filter, 0, 0); });
    // The smallest message with this length form has 3 header octets and 128 of content, 131 in
    // all. The check also guards the indexing below.
    ASSERT_GT(bytes.size(), 130u);
    // A0 plus message number 19.
    EXPECT_EQ(bytes[0], 0xB3);
    // 81 says that one more octet holds the length. Here the content is 143 octets for the filter
    // and five INTs of three octets, so that octet is 158 and the whole message has 161.
    EXPECT_EQ(bytes[1], 0x81);
    EXPECT_EQ(int(bytes[2]), int(bytes.size()) - 3);
}

TEST(SentMessages, LoginTextForms)
{
    // U+00E9 is 0xC3 0xA9; U+0141 keeps its low 8 bits 0x41 as the two octets 0xC1 0x81.
    const ByteVector e = Hand([](char* b, int c) { return ASN1_EncodeLogin(b, c, S(u"\u00e9"), S(u"d"), 1, CKolvarString()); });
    // Skips the message identifier and its single length octet, leaving the name element: its tag,
    // its length and two text octets.
    EXPECT_EQ(ToHex(ByteVector(e.begin() + 2, e.begin() + 6)), "8002c3a9");
    const ByteVector l = Hand([](char* b, int c) { return ASN1_EncodeLogin(b, c, S(u"\u0141"), S(u"d"), 1, CKolvarString()); });
    EXPECT_EQ(ToHex(ByteVector(l.begin() + 2, l.begin() + 6)), "8002c181");
}

TEST(SentMessages, FixedBuffersHoldTheLargestValues)
{
    // Encoded in the larger default buffer, then measured against the smaller one that the table
    // uses for message 92. INT_MIN needs four content octets, which makes nine for the whole
    // message.
    EXPECT_LE(Generic(ASN1_EncodeIntMessage, 113, {INT_MIN}).size(), size_t(ASN1_EMPTY_MESSAGE_BUFFER));
    // Three elements of six octets and a header of three give 21.
    EXPECT_LE(Generic(ASN1_EncodeThreeIntMessage, 96, {INT_MIN, INT_MIN, INT_MIN}).size(), size_t(ASN1_INT_MESSAGE_BUFFER));
    int64_t longest = INT64_MAX;
    // Ten octets for the long, six for each INT and three for the header make 25.
    EXPECT_EQ(Generic(ASN1_EncodeLeaveGame, 70, {INT_MIN, INT_MIN}, &longest).size(), 25u);
    // Message 18 has a one-octet identifier, so its header is two octets, followed by ten for the
    // long.
    EXPECT_EQ(Generic(ASN1_EncodeLongMessage, 18, {}, &longest, ASN1_LONG_MESSAGE_BUFFER).size(), 12u);
    // GetShopItemImage does not fit 128 octets with 30 ids of 5 octets: nothing is written.
    std::vector<int> many(30, INT_MAX);
    // Each entry is 02 04 7F FF FF FF, so the 30 ids alone come to 180 octets.
    CKolvarArray<int> ids = Ints(many);
    int size = 0;
    CASN1GetShopItemImage m(&ids, &size);
    char buffer[ASN1_SHOP_ITEM_IMAGE_BUFFER];
    EXPECT_EQ(m.Encode(buffer, sizeof buffer), 0);
}
