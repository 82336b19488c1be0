// Lists from the server of any length a message can carry. Grown by a fixed step, their storage was
// copied again for every few entries, so a list of a megabyte or two kept the client busy for minutes.
#include <gtest/gtest.h>

#include <vector>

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

// The identifier octets, then the content with a four-octet BER length.
ByteVector Message(const ByteVector& identifier, const ByteVector& content)
{
    ByteVector out = identifier;
    PutLength(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Element [number] holding a list of count empty records, each 0x30 0x00.
ByteVector EmptyRecords(unsigned char identifier, int count)
{
    ByteVector out = {identifier};
    PutLength(out, size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        out.push_back(0x30);
        out.push_back(0x00);
    }
    return out;
}

const int kRecords = 700000;

} // namespace

TEST(LargeLists, LobbyPlayersOfSevenHundredThousandRecords)
{
    ByteVector content = EmptyRecords(0xA0, kRecords);
    const ByteVector gameId = FromHex("82 01 1c");
    content.insert(content.end(), gameId.begin(), gameId.end());
    const ExactCopy m(Message({0xA8}, content));

    CKolvarPtrArray players;
    int value1 = 0, game = 0, status = 0;
    ASSERT_EQ(ASN1_DecodeLobbyPlayers(m.data(), m.length(), &players, &value1, &game, &status), 1);
    EXPECT_EQ(players.count, kRecords);
    EXPECT_EQ(game, 28);
    EXPECT_EQ(value1, -1);
    ASN1_FreeLobbyPlayerList(&players);
}

TEST(LargeLists, RecentResultsOfSevenHundredThousandRecords)
{
    const ExactCopy m(Message({0xBF, 0x4B}, EmptyRecords(0xA0, kRecords)));

    CKolvarPtrArray records;
    ASSERT_EQ(ASN1_DecodeRecentResults(m.data(), m.length(), &records), 1);
    EXPECT_EQ(records.count, kRecords);
    ASN1_FreeRecentResults(&records);
}
