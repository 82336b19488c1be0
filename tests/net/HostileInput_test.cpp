// Messages a hostile or broken server could send: values no peer sends and lists built to make
// the client allocate far more than the message holds. Each is refused as malformed.
#include <gtest/gtest.h>

#include <cstdint>

#include "ASN1Field.h"
#include "ASN1Primitives.h"
#include "ASN1Sequence.h"
#include "KivoHandDecoders.h"
#include "KivoLobbyRecords.h"
#include "NetTestSupport.h"

namespace {

void PutLength(ByteVector& out, size_t length)
{
    out.push_back(0x84);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((unsigned char)(length >> shift));
}

// Element [0] of a hand-coded message: a list of count records of one octet each, the empty
// record 0x00 without its optional 0x30.
ByteVector OneOctetRecords(size_t count)
{
    ByteVector out = {0xA0};
    PutLength(out, count);
    out.insert(out.end(), count, 0x00);
    return out;
}

ByteVector Message(const ByteVector& identifier, const ByteVector& content)
{
    ByteVector out = identifier;
    PutLength(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

} // namespace

// The one check every decoder makes before it reads a value: its length octets and its content
// lie inside the bound.
TEST(HostileInput, OpenValueKeepsTheContentInsideItsBound)
{
    const struct {
        const char* octets;
        int limit;          // octets the value may use
        int lengthOctets;   // 0: refused
        int contentLength;
    } cases[] = {
        {"03 61 62 63", 4, 1, 3},
        {"03 61 62 63", 3, 0, 0},          // content one octet past the bound
        {"81 02 61 62", 4, 2, 2},
        {"81 02 61 62", 1, 0, 0},          // length octets cut by the bound
        {"80", 1, 1, 0},                   // 0x80 alone reads as 0
        {"84 00 00 00 01 61", 6, 5, 1},
        {"84 80 00 00 00", 5, 0, 0},       // beyond 31 bits
        {"85 00 00 00 00 01 61", 7, 0, 0}, // more than four length octets
        {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.octets);
        const ExactCopy value(FromHex(c.octets));
        const char* content = nullptr;
        const char* end = nullptr;
        const char* data = value.length() ? value.data() : nullptr;
        EXPECT_EQ(ASN1_OpenValue(data, data ? data + c.limit : nullptr, &content, &end), c.lengthOctets);
        if (c.lengthOctets) {
            EXPECT_EQ(content, value.data() + c.lengthOctets);
            EXPECT_EQ(end - content, c.contentLength);
        } else {
            EXPECT_EQ(content, nullptr);
        }
    }
}

// 2^63 and above would be kept as a negative session id, sent back as another player's session
// and written by GameResult in 9 octets that every decoder refuses.
TEST(HostileInput, LongValuesWithTheTopBitSetAreRefused)
{
    const struct {
        const char* form;
        bool accepted;
    } cases[] = {
        {"087fffffffffffffff", true},
        {"088000000000000000", false},
        {"08ffffffffffffffff", false},
        {"07ffffffffffffff", true}, // seven octets are always below 2^63
        {"0180", true},             // a short form with the top bit set is zero-extended
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const ExactCopy form(FromHex(c.form));
        uint64_t raw = 7;
        EXPECT_EQ(ASN1_DecodeUInt64(form.data(), form.end(), &raw) != 0, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(raw, 7u) << "refused: output unchanged";
        }

        int64_t field = 7;
        CASN1_LongIntField reader(&field);
        EXPECT_EQ(reader.Decode(form.data(), form.length()) != 0, c.accepted);
        EXPECT_GE(field, 0);

        // PlayerLeft [72]: [0] session LONG, [1] player INT.
        ByteVector content = {0x80};
        const ByteVector value = FromHex(c.form);
        content.insert(content.end(), value.begin(), value.end());
        const ByteVector player = FromHex("81 01 05");
        content.insert(content.end(), player.begin(), player.end());
        const ExactCopy m(Message({0xBF, 0x48}, content));
        int64_t session = 0;
        int id = 0;
        EXPECT_EQ(ASN1_DecodePlayerLeft(m.data(), m.length(), &session, &id), c.accepted ? 1 : 4);
        EXPECT_GE(session, 0);
    }
}

// One octet per record used to become one 128-byte record: this 8 MB LobbyPlayers asked for over
// a gigabyte. The decode now stops at the named limit, so at most that many records are ever
// allocated.
TEST(HostileInput, LobbyPlayersOfOneOctetRecordsStopAtTheListLimit)
{
    const size_t octets = 8u * 1024 * 1024;
    const ExactCopy m(Message({0xA8}, OneOctetRecords(octets)));
    CKolvarPtrArray players;
    int value1 = 0, game = 0, status = 0;
    EXPECT_EQ(ASN1_DecodeLobbyPlayers(m.data(), m.length(), &players, &value1, &game, &status), 4);
    EXPECT_LE(players.count, int(ASN1_MAX_LIST_ENTRIES));
    ASN1_FreeLobbyPlayerList(&players);

    GameStartInfo info;
    ByteVector content = FromHex("80 01 01");
    const ByteVector list = OneOctetRecords(octets);
    content.insert(content.end(), list.begin(), list.end());
    const ExactCopy start(Message({0xAC}, content));
    EXPECT_EQ(ASN1_DecodeGameStart(start.data(), start.length(), &info), 4);
    EXPECT_LE(info.players.count, int(ASN1_MAX_LIST_ENTRIES));
    ASN1_FreeLobbyPlayerList(&info.players);

    // A list of exactly the limit still decodes.
    const ExactCopy full(Message({0xA8}, OneOctetRecords(ASN1_MAX_LIST_ENTRIES)));
    EXPECT_EQ(ASN1_DecodeLobbyPlayers(full.data(), full.length(), &players, &value1, &game, &status), 1);
    EXPECT_EQ(players.count, int(ASN1_MAX_LIST_ENTRIES));
    ASN1_FreeLobbyPlayerList(&players);
}

TEST(HostileInput, RecentResultsAndEntryListsStopAtTheListLimit)
{
    const ExactCopy m(Message({0xBF, 0x4B}, OneOctetRecords(ASN1_MAX_LIST_ENTRIES + 1)));
    CKolvarPtrArray records;
    EXPECT_EQ(ASN1_DecodeRecentResults(m.data(), m.length(), &records), 4);
    EXPECT_LE(records.count, int(ASN1_MAX_LIST_ENTRIES));
    ASN1_FreeRecentResults(&records);

    // A LIST OF INT one entry longer than the limit, then one of exactly the limit.
    for (const int count : {int(ASN1_MAX_LIST_ENTRIES) + 1, int(ASN1_MAX_LIST_ENTRIES)}) {
        ByteVector list;
        PutLength(list, size_t(count) * 3);
        for (int i = 0; i < count; ++i) {
            list.push_back(0x02);
            list.push_back(0x01);
            list.push_back(0x07);
        }
        const ExactCopy copy(list);
        CKolvarArray<int> values;
        CASN1_SequenceOf<CASN1_IntField> reader(&values);
        const bool fits = count <= int(ASN1_MAX_LIST_ENTRIES);
        EXPECT_EQ(reader.Decode(copy.data(), copy.length()), fits ? copy.length() : 0) << count;
        EXPECT_LE(values.GetCount(), int(ASN1_MAX_LIST_ENTRIES));
    }
}
