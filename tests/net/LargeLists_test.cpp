// Lists from the server of any length a message can carry. Grown by a fixed step, their storage was
// copied again for every few entries, so a list of a megabyte or two kept the client busy for minutes.
#include <gtest/gtest.h>

#include <vector>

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

// An INT entry whose copies are counted: the work a list decode does on its array.
struct CountedInt {
    static long long copies;
    int value = 0;
    CountedInt() = default;
    CountedInt(const CountedInt& other) : value(other.value) { ++copies; }
    CountedInt& operator=(const CountedInt& other)
    {
        value = other.value;
        ++copies;
        return *this;
    }
};
long long CountedInt::copies = 0;

class CCountedIntCodec {
public:
    typedef CountedInt Value;
    enum { kEntryTag = 0x02 };
    explicit CCountedIntCodec(Value* value) : m_field(&value->value) {}
    int Encode(char* buffer, int capacity) { return m_field.Encode(buffer, capacity); }
    int Decode(const char* data, int available) { return m_field.Decode(data, available); }
    static void ReleaseValue(Value*) {}

private:
    CASN1_IntField m_field;
};

// A LIST OF INT (or STR) of count entries, each the given entry octets.
ByteVector List(int count, const ByteVector& entry)
{
    ByteVector out;
    PutLength(out, size_t(count) * entry.size());
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), entry.begin(), entry.end());
    return out;
}

} // namespace

// The array's step of at most 1024 slots copied a list of n entries about n * n / 2048 times over.
TEST(LargeLists, ListDecodeCopiesEachEntryAFewTimes)
{
    const int count = 200000;
    const ExactCopy m(List(count, FromHex("02 01 07")));
    CKolvarArray<CountedInt> values;
    CASN1_SequenceOf<CCountedIntCodec> list(&values);
    CountedInt::copies = 0;
    ASSERT_EQ(list.Decode(m.data(), m.length()), m.length());
    ASSERT_EQ(values.GetCount(), count);
    EXPECT_EQ(values.GetAt(count - 1)->value, 7);
    EXPECT_LT(CountedInt::copies, 4LL * count);
}

TEST(LargeLists, StringListOfHalfAMillionEntries)
{
    const int count = 500000;
    const ExactCopy m(List(count, FromHex("0c 01 61")));
    CKolvarArray<CKolvarString> names;
    CASN1_SequenceOf<CASN1_StringField> list(&names);
    ASSERT_EQ(list.Decode(m.data(), m.length()), m.length());
    ASSERT_EQ(names.GetCount(), count);
    EXPECT_EQ(names.GetAt(count - 1)->GetLength(), 1);
}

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
