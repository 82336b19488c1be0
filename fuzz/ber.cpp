// Every protocol decoder over arbitrary octets: each must answer with a status, never read outside
// its input, and free what it allocates. What the field classes decode must encode and decode
// again to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ASN1Field.h"
#include "ASN1GenericCodecs.h"
#include "ASN1ListDecoders.h"
#include "ASN1MessagesReceived.h"
#include "ASN1Primitives.h"
#include "ASN1Sequence.h"
#include "KivoHandCodec.h"
#include "KivoHandDecoders.h"
#include "KivoLobbyRecords.h"
#include "KivoProtocolRecords.h"

namespace {

// Decodes one input through a message holding every field class. The status is ignored, since
// refusing the input is as good as accepting it here, and only memory errors or a crash count.
// RoundTrip checks the values.
void FieldClasses(const char* data, int size)
{
    int a = 0, b = 0;
    int64_t session = 0;
    CKolvarString text;
    CKolvarArray<int> ints;
    CKolvarArray<CKolvarString> texts;
    char* bytes = nullptr;
    int byteSize = 0;
    char fixed[16];
    // The byte array field is tried from two starting states: bytes is null with size 0, while
    // fixedBuffer already points at 16 octets on the stack with that size set. Only bytes is
    // deleted at the end, because fixedBuffer never owns heap memory.
    char* fixedBuffer = fixed;
    int fixedSize = sizeof fixed;
    {
        // Types 0 to 31 all reach the decoder: the low five bits of the first octet pick it.
        CASN1_Message m(size > 0 ? ((unsigned char)data[0] & 0x1F) : 0);
        m.AddField(new CASN1_IntField(&a));
        m.AddField(new CASN1_LongIntField(&session));
        m.AddField(new CASN1_StringField(&text));
        m.AddField(new CASN1_SequenceOf<CASN1_IntField>(&ints));
        m.AddField(new CASN1_SequenceOf<CASN1_StringField>(&texts));
        m.AddField(new CASN1_ByteArrayField(&bytes, &byteSize));
        m.AddField(new CASN1_ByteArrayField(&fixedBuffer, &fixedSize));
        m.AddField(new CASN1_IntField(&b));
        m.Decode(data, size);
    }
    delete[] bytes;
}

// The values a message of every field class holds, compared after a round trip.
struct Values {
    int a = 0;
    int64_t session = 0;
    CKolvarString text;
    CKolvarArray<int> ints;
    CKolvarArray<CKolvarString> texts;
    char* bytes = nullptr;
    int byteSize = 0;

    // The array left in bytes by a decode belongs to this object. Pass Values by reference, as
    // Same does: a plain copy would share the pointer and both destructors would delete it.
    ~Values() { delete[] bytes; }

    // Decodes (whole inputs only) or encodes the message of type over these values.
    int Run(int type, const char* data, int size, char* out, int capacity)
    {
        // Both directions bind the same members in the same order, so an encode writes exactly
        // what an earlier decode on this object stored. A field added here also needs a member
        // above and a comparison in Same.
        CASN1_Message m(type);
        m.AddField(new CASN1_IntField(&a));
        m.AddField(new CASN1_LongIntField(&session));
        m.AddField(new CASN1_StringField(&text));
        m.AddField(new CASN1_SequenceOf<CASN1_IntField>(&ints));
        m.AddField(new CASN1_SequenceOf<CASN1_StringField>(&texts));
        m.AddField(new CASN1_ByteArrayField(&bytes, &byteSize));
        // A null data pointer is what selects encoding, so a decode needs a non-null input;
        // RoundTrip ensures this by turning away empty ones.
        return data ? m.Decode(data, size) : m.Encode(out, capacity);
    }
};

bool SameText(const CKolvarString& x, const CKolvarString& y)
{
    // Lengths count char16_t units, so three characters compare six bytes. Two empty texts are
    // equal without calling memcmp, whose pointers must be valid even for a length of zero.
    return x.GetLength() == y.GetLength() &&
           (x.GetLength() == 0 || memcmp(x.GetBuffer(), y.GetBuffer(), x.GetLength() * sizeof(char16_t)) == 0);
}

// The arguments are not interchangeable: x is the first decode and y the decode of its encoding.
// Only x may have a byteSize of -1, which matches 0 in y; a negative size in y makes the
// comparison fail.
bool Same(const Values& x, const Values& y)
{
    // -1: a repeated element too long for the array its first occurrence made; it encodes empty.
    const int bytes = x.byteSize < 0 ? 0 : x.byteSize;
    if (x.a != y.a || x.session != y.session || !SameText(x.text, y.text) || bytes != y.byteSize)
        return false;
    // The sizes are known to be equal by now, so both arrays hold this many octets. Testing for
    // more than zero also keeps -1 from becoming a huge size_t and skips null arrays.
    if (x.byteSize > 0 && memcmp(x.bytes, y.bytes, size_t(x.byteSize)) != 0)
        return false;
    // Equal counts are established before the loops, which index both arrays by the count of x
    // alone.
    if (x.ints.GetCount() != y.ints.GetCount() || x.texts.GetCount() != y.texts.GetCount())
        return false;
    for (int i = 0; i < x.ints.GetCount(); ++i)
        if (*x.ints.GetAt(i) != *y.ints.GetAt(i))
            return false;
    for (int i = 0; i < x.texts.GetCount(); ++i)
        if (!SameText(*x.texts.GetAt(i), *y.texts.GetAt(i)))
            return false;
    return true;
}

// Decode, encode, decode again: the second decode gives the values of the first.
void RoundTrip(const char* data, int size)
{
    if (size < 1)
        return;
    // The message is built for the type the input itself names, as in FieldClasses: a first octet
    // of 0x65 gives 0x65 & 0x1F = 5.
    const int type = (unsigned char)data[0] & 0x1F;
    Values first;
    // Only an input consumed to its last octet goes on. A refused one, or one with octets left
    // over, has no complete set of values to compare, so it ends here without being a failure.
    if (first.Run(type, data, size, nullptr, 0) != size)
        return;
    // With no buffer and capacity 0 the encoder only reports the length it needs. That length is
    // not compared with size, because the same values may have been written differently in the
    // input. Values that decoded must also encode, so zero or a negative result aborts.
    const int length = first.Run(type, nullptr, 0, nullptr, 0);
    if (length <= 0)
        abort();
    // The buffer has exactly the measured length, so an encoder that writes more than it announced
    // runs off the heap block, and the next check catches a different count.
    std::vector<char> encoded(size_t(length), 0);
    if (first.Run(type, nullptr, 0, encoded.data(), length) != length)
        abort();
    // A fresh object, so that a value the second decode fails to set shows up as a difference
    // instead of being hidden by what the first decode left.
    Values second;
    if (second.Run(type, encoded.data(), length, nullptr, 0) != length || !Same(first, second))
        abort();
}

void HandCodec(const char* data, int size)
{
    const char* end = data + size;
    int value = 0, type = 0, length = 0, consumed = 0;
    uint64_t wide = 0;
    CKolvarString text;
    CKolvarDateTime date;
    ASN1_DecodeInteger(data, end, &value);
    ASN1_DecodeUInt64(data, end, &wide);
    ASN1_ReadLength(data, &length, size);
    ASN1_DecodeString(data, end, &text, &consumed);
    ASN1_DecodeDateText(data, end, &date);
    ASN1_DecodeDateTime(data, end, &date, &consumed);
    // Only the type and the first integer are given a destination, which is what a message of a
    // single integer needs.
    ASN1_BindFields bind;
    bind.type = &type;
    bind.ints[0] = &value;
    ASN1_DecodeIntMessage(&bind, data, size);
    ASN1_MessageLength(data, size);
}

// Every received message class, each given the input whatever its type byte says.
void ReceivedClasses(const char* data, int size)
{
    // The scalars and texts are shared by the blocks below, so later classes decode over values
    // left by earlier ones. Each block ends the life of its message before the next begins.
    CKolvarString s1, s2, s3, s4, s5;
    int i1 = 0, i2 = 0, i3 = 0, i4 = 0, i5 = 0;
    int64_t l1 = 0;
    char* bytes = nullptr;
    int byteSize = 0;
    CKolvarArray<int> ints;
    CKolvarArray<CKolvarString> texts;
    {
        CASN1ConnectACK m(&s1, &i1, &s2, &i2);
        m.Decode(data, size);
    }
    {
        CKolvarArray<AchievementInfo> list;
        CASN1AchievementList m(&i1, &i2, &i3, &list, &i4);
        m.Decode(data, size);
    }
    {
        CKolvarArray<UserTournamentScores> scores;
        CASN1TournamentScores m(&texts, &scores, &i1);
        m.Decode(data, size);
        // The scores need this call as well as the array's own destructor. It runs whatever Decode
        // returned, so a list abandoned halfway is released too.
        ASN1_FreeTournamentScores(&scores);
    }
    {
        CKolvarArray<PlayerListItem> players;
        CKolvarArray<GroupListItem> groups;
        CASN1PlayerList m(&i1, &i2, &i3, &players, &groups);
        m.Decode(data, size);
    }
    {
        CKolvarArray<LanguageInfo> languages;
        CASN1AvailableLanguagesList m(&languages);
        m.Decode(data, size);
    }
    {
        CASN1LanguagePack m(&s1, &s2, &s3, &i1, &bytes, &byteSize);
        m.Decode(data, size);
        // Deleting needs no check of the status, as delete[] accepts null. The pointer must then
        // return to null, because the next class receives the same variable and would otherwise
        // start from freed memory.
        delete[] bytes;
        bytes = nullptr;
    }
    {
        CASN1ThemePack m(&s1, &s2, &bytes, &byteSize);
        m.Decode(data, size);
        delete[] bytes;
        bytes = nullptr;
    }
    {
        CASN1ChallengeReceived m(&l1, &i1, &s1, &s2, &i2, &i3);
        m.Decode(data, size);
    }
    {
        CASN1ImageAndLink m(&s1, &bytes, &byteSize, &s2, &s3, &s4);
        m.Decode(data, size);
        delete[] bytes;
        bytes = nullptr;
    }
    {
        CASN1AdvertisementInfo m(&s1, &s2, &bytes, &byteSize, &i1, &i2, &ints, &s3, &i3, &s4, &s5);
        m.Decode(data, size);
        delete[] bytes;
        bytes = nullptr;
    }
    {
        CKolvarArray<ShopItemData> gifts;
        CASN1PlayerGiftItems m(&i1, &s1, &gifts);
        m.Decode(data, size);
    }
    { CASN1KeyValue m(&s1, &s2); m.Decode(data, size); }
    { CASN1Notification m(&i1, &s1, &i2); m.Decode(data, size); }
    { CASN1ChatMessage m(&i1, &s1, &i2); m.Decode(data, size); }
    { CASN1ConfirmBuyItemResponse m(&i1, &i2, &s1); m.Decode(data, size); }
    { CASN1UpdateItemStateResponse m(&i1, &i2, &s1, &i3); m.Decode(data, size); }
    { CASN1ConfirmUserNameACK m(&i1, &s1); m.Decode(data, size); }
    { CASN1ConfirmEmailACK m(&i1, &s1); m.Decode(data, size); }
    { CASN1ConfirmBuyPlayerItemsResponse m(&i1, &i2, &s1); m.Decode(data, size); }
    (void)i5;
}

void HandDecoders(const char* data, int size)
{
    CKolvarString s1, s2, s3, s4, s5;
    int i1 = 0, i2 = 0, i3 = 0, i4 = 0;
    int64_t l1 = 0;
    ASN1_DecodeLoginAnswer(data, size, &i1, &s1, &s2, &s3, &i2, &s4);
    CKolvarPtrArray players;
    ASN1_DecodeLobbyPlayers(data, size, &players, &i1, &i2, &i3);
    // The array holds bare pointers, so its elements are released by the matching free function,
    // also after a failed decode. The players inside GameStartInfo are released the same way.
    ASN1_FreeLobbyPlayerList(&players);
    GameStartInfo info;
    ASN1_DecodeGameStart(data, size, &info);
    ASN1_FreeLobbyPlayerList(&info.players);
    // Static storage keeps this buffer off the stack. Its contents carry over from one input to
    // the next, so nothing here may rely on it being zero.
    static char game[ASN1_GAME_DATA_CAPACITY];
    ASN1_DecodeGameData(data, size, game, ASN1_GAME_DATA_CAPACITY, &i1);
    ASN1_DecodeFollow(data, size, &i1, &i2, &i3, &i4, &s1, &s2);
    ASN1_DecodeChallengeAnswer(data, size, &i1, &i2, &i3, &i4, &s1, &s2);
    ASN1_DecodeKeepAlive(data, size, &i1);
    ASN1_DecodeLoginNonce(data, size, &s1, &s2);
    ASN1_DecodePlayerLeft(data, size, &l1, &i1);
    CKolvarPtrArray results;
    ASN1_DecodeRecentResults(data, size, &results);
    ASN1_FreeRecentResults(&results);
    char* image = nullptr;
    ASN1_DecodePlayerImage(data, size, &i1, &i2, &image, &i3);
    delete[] image;
    (void)s5;
}

void ListDecoders(const char* data, int size)
{
    int i1 = 0, i2 = 0, i3 = 0, i4 = 0;
    char* bytes = nullptr;
    CKolvarString text;
    CKolvarArray<ItemData> files;
    // The list decoders take a struct of pointers to their outputs. Each pointer is set before the
    // call, and the variables behind them must outlive it.
    ASN1_BindGameDataFileList fileList;
    fileList.files = &files;
    ASN1_DecodeGameDataFileList(&fileList, data, size);
    ASN1_BindGameDataChunk chunk;
    chunk.fileId = &i1;
    chunk.offset = &i2;
    chunk.data = &bytes;
    chunk.size = &i3;
    chunk.remaining = &i4;
    ASN1_DecodeGameDataChunk(&chunk, data, size);
    delete[] bytes;
    // The shop image decoder below is bound to this same pointer, so it must not see the chunk's
    // freed array.
    bytes = nullptr;
    CKolvarArray<ShopGroupData> groups;
    ASN1_BindItemList itemList;
    itemList.kind = &i1;
    itemList.groups = &groups;
    ASN1_DecodeItemList(&itemList, data, size);
    CKolvarArray<ShopItemData> items;
    ASN1_BindShopItems shopItems;
    shopItems.kind = &i1;
    shopItems.first = &i2;
    shopItems.items = &items;
    ASN1_DecodeShopItems(&shopItems, data, size);
    ASN1_BindShopItemImage shopImage;
    shopImage.itemId = &i1;
    shopImage.imageSize = &i2;
    shopImage.image = &bytes;
    shopImage.length = &i3;
    ASN1_DecodeShopItemImage(&shopImage, data, size);
    delete[] bytes;
    CKolvarArray<BuyItemPlayerInfo> buyers;
    ASN1_BindBuyItemResponse buy;
    buy.itemId = &i1;
    buy.code = &i2;
    buy.error = &text;
    buy.players = &buyers;
    ASN1_DecodeBuyItemResponse(&buy, data, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    // The shift binds tighter than the comparison, so inputs above 1048576 octets are skipped and
    // one of exactly that size still runs. The limit also keeps the later conversion to int exact.
    if (size > 1 << 20)
        return 0;
    // An exact copy on the heap, so a read past the end is caught.
    std::vector<char> copy(input, input + size);
    // An empty input reaches the decoders as a null pointer with length 0, so they are exercised
    // on that case too; RoundTrip returns at once for it.
    const char* data = copy.empty() ? nullptr : copy.data();
    const int length = int(size);
    FieldClasses(data, length);
    RoundTrip(data, length);
    HandCodec(data, length);
    ReceivedClasses(data, length);
    HandDecoders(data, length);
    ListDecoders(data, length);
    return 0;
}
