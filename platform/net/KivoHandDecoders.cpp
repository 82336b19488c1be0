/*
 * Turns the octets of a received message into plain values, texts, record lists and buffers. Each
 * decoder first opens the message, which checks the type where one is given and narrows a bounded
 * cursor to the content, then takes elements one by one as an identifier octet followed by a value
 * with its own length. Some decoders dispatch on the element number and step over unknown ones,
 * others go by position alone. A failed read sets a lasting flag in the cursor that makes later
 * reads fail too, so several steps can share one check at the end.
 */
#include "KivoHandDecoders.h"

#include <cstring>
#include <new>

#include "ASN1Primitives.h"
#include "KivoHandCodec.h"

namespace {

// Reads a hand-coded message's content, every step bounded by the content's end.
struct Cursor {
    const char* at = nullptr;
    const char* end = nullptr;
    // Stays false once a step fails; the readers test it first, so nothing is consumed after a
    // failure.
    bool ok = true;

    bool Fail()
    {
        ok = false;
        return false;
    }
    bool More() const { return ok && at < end; }
    // Peeks without moving. The low 5 bits leave out the class and constructed bits, so 0x83 and
    // 0xA3 both give 3. At the end or after a failure the result is -1, which matches no element
    // number.
    int Number() const { return More() ? ((unsigned char)*at & 0x1F) : -1; }
    bool SkipIdentifier()
    {
        if (!More())
            return Fail();
        ++at;
        return true;
    }
    bool Advance(int used)
    {
        // A count of 0 or less from a decoder counts as failure. The count is compared with the
        // octets left, so no pointer beyond end is formed.
        if (used <= 0 || used > end - at)
            return Fail();
        at += used;
        return true;
    }
    bool Int(int* value) { return ok && Advance(ASN1_DecodeInteger(at, end, value)); }
    bool Long(int64_t* value)
    {
        uint64_t v = 0;
        if (!ok || !Advance(ASN1_DecodeUInt64(at, end, &v)))
            return false;
        *value = int64_t(v);
        // The caller's value is assigned only on success. The cast keeps all 64 bits, the reverse
        // of the one in ASN1_EncodeGameResult.
        return true;
    }
    bool String(CKolvarString* value)
    {
        int used = 0;
        if (!ok || ASN1_DecodeString(at, end, value, &used) != 1)
            return Fail();
        // The count covers the length octets and the content, so the cursor lands on the next
        // identifier.
        return Advance(used);
    }
    // Any value: a BER length and its content.
    bool Skip()
    {
        const char* content;
        const char* stop;
        if (!ok || !ASN1_OpenValue(at, end, &content, &stop))
            return Fail();
        // Jumping to the end of the value passes over nested content without looking into it.
        at = stop;
        return true;
    }
    // A BER length whose content must fit; leaves the cursor at the content.
    bool Length(int* length)
    {
        const char* content;
        const char* stop;
        if (!ok || !ASN1_OpenValue(at, end, &content, &stop))
            return Fail();
        *length = int(stop - content);
        at = content;
        return true;
    }
};

// The content of the message at data; checks the type unless type is -1.
bool Open(const char* data, int length, int type, Cursor* c)
{
    // ASN1_TagSize gets no length, so two octets must be present before it looks at the data.
    if (!data || length < 2)
        return false;
    const int tagSize = ASN1_TagSize(data);
    // At least one length octet must follow the identifier.
    if (length < tagSize + 1)
        return false;
    if (type >= 0 && ASN1_TagNumber(data) != type)
        return false;
    c->at = data + tagSize;
    c->end = data + length;
    int content = 0;
    if (!c->Length(&content))
        return false;
    // From here the declared content is the limit, not the received length, so octets after the
    // message are ignored. With 0xBF 0x2C 0x03 at the start, the content begins at data + 3 and
    // ends at data + 6.
    c->end = c->at + content;
    return true;
}

} // namespace

// Elements may come in any order, and a repeated one overwrites the earlier value. A missing one
// leaves its output as the caller set it, except value4. Outputs are untouched when the message
// cannot be opened.
int ASN1_DecodeLoginAnswer(const char* data, int length, int* ownId, CKolvarString* text1, CKolvarString* text2,
                           CKolvarString* text3, int* value4, CKolvarString* text5)
{
    Cursor c;
    if (!Open(data, length, 6, &c))
        return 4;
    *value4 = 0;
    while (c.More()) {
        const int number = c.Number();
        // Cannot fail here, because More() has just held; the number is read before the identifier
        // is passed.
        c.SkipIdentifier();
        switch (number) {
        case 0: c.Int(ownId); break;
        case 1: c.String(text1); break;
        case 2: c.String(text2); break;
        case 3: c.String(text3); break;
        case 4: c.Int(value4); break;
        case 5: c.String(text5); break;
        default: c.Skip(); break;
        }
    }
    return c.ok ? 1 : 4;
}

int ASN1_DecodeLobbyPlayers(const char* data, int length, CKolvarPtrArray* players, int* value1, int* gameId,
                            int* status)
{
    Cursor c;
    if (!Open(data, length, 8, &c))
        return 4;
    *value1 = *gameId = *status = -1;
    while (c.More()) {
        const int number = c.Number();
        c.SkipIdentifier();
        switch (number) {
        case 0: {
            int used = 0;
            // The list decoder is called only with octets left after the identifier; an identifier
            // that ends the content gives 4.
            const int result = c.More() ? ASN1_DecodeLobbyPlayerList(c.at, c.end, players, &used) : 4;
            if (result != 1)
                return result;
            c.Advance(used);
            break;
        }
        case 1: c.Int(value1); break;
        case 2: c.Int(gameId); break;
        case 3: c.Int(status); break;
        default: c.Skip(); break;
        }
    }
    return c.ok ? 1 : 4;
}

int ASN1_DecodeGameStart(const char* data, int length, GameStartInfo* info)
{
    Cursor c;
    if (!Open(data, length, 12, &c))
        return 4;
    // The result is not tested here: a failure stays in the cursor and makes the next
    // SkipIdentifier return 4.
    c.SkipIdentifier() && c.Long(&info->sessionId);
    if (!c.SkipIdentifier())
        return 4;
    int used = 0;
    const int listResult = ASN1_DecodeLobbyPlayerList(c.at, c.end, &info->players, &used);
    if (listResult != 1)
        return listResult;
    c.Advance(used);
    int flag = 0;
    // A flag that cannot be read keeps its old value in info, and the failure surfaces at the host
    // text below.
    if (c.SkipIdentifier() && c.Int(&flag))
        info->firstFlag = flag != 0 ? 1 : 0;
    if (c.SkipIdentifier() && c.Int(&flag))
        info->secondFlag = flag != 0 ? 1 : 0;
    if (!(c.SkipIdentifier() && c.String(&info->hostAndPort)))
        return 4;
    if (c.More())
        c.SkipIdentifier() && c.Int(&info->value5);
    return 1;
}

// 0 means a well-formed packet that does not fit, 4 a malformed message; packetLength is set only
// on success.
int ASN1_DecodeGameData(const char* data, int length, char* buffer, int capacity, int* packetLength)
{
    Cursor c;
    if (!Open(data, length, 13, &c))
        return 4;
    int size = 0;
    if (!c.SkipIdentifier() || !c.Length(&size))
        return 4;
    if (!buffer || size > capacity)
        return 0;
    std::memcpy(buffer, c.at, size_t(size));
    *packetLength = size;
    return 1;
}

// The type is not checked because types 21 and 22 share this layout. The parameters start with
// value1, but element [0] goes to value0, so callers must mind the order.
int ASN1_DecodeFollow(const char* data, int length, int* value1, int* value0, int* kind, int* value3,
                      CKolvarString* text4, CKolvarString* text5)
{
    Cursor c;
    if (!Open(data, length, -1, &c))
        return 0;
    int* const ints[4] = {value0, value1, kind, value3};
    for (int number = 0; number < 4; ++number) {
        // A number out of place and the end of the content both fail here, since Number() gives -1
        // at the end.
        if (c.Number() != number || !c.SkipIdentifier() || !c.Int(ints[number]))
            return 0;
    }
    if (c.Number() != 4 || !c.SkipIdentifier() || !c.String(text4))
        return 0;
    text5->Clear();
    if (c.Number() == 5 && !(c.SkipIdentifier() && c.String(text5)))
        return 0;
    return 1;
}

int ASN1_DecodeChallengeAnswer(const char* data, int length, int* answer, int* gameId, int* challengerId,
                               int* playerId, CKolvarString* name, CKolvarString* secondText)
{
    Cursor c;
    if (!Open(data, length, 40, &c))
        return 4;
    // Wire order, which differs from the parameter order: [2] is playerId and [3] is challengerId.
    int* const ints[4] = {answer, gameId, playerId, challengerId};
    for (int* value : ints)
        c.SkipIdentifier() && c.Int(value);
    c.SkipIdentifier() && c.String(name);
    // Element [5] lands in secondText only to move the cursor on; below it is replaced by [6] or
    // cleared.
    c.SkipIdentifier() && c.String(secondText);
    if (!c.ok)
        return 4;
    if (c.More()) {
        if (!(c.SkipIdentifier() && c.String(secondText)))
            return 4;
    } else {
        secondText->Clear();
    }
    return 1;
}

int ASN1_DecodeKeepAlive(const char* data, int length, int* value)
{
    Cursor c;
    if (!Open(data, length, 44, &c))
        return 4;
    return c.SkipIdentifier() && c.Int(value) ? 1 : 4;
}

int ASN1_DecodeLoginNonce(const char* data, int length, CKolvarString* nonce, CKolvarString* secondText)
{
    Cursor c;
    if (!Open(data, length, 58, &c))
        return 4;
    if (!(c.SkipIdentifier() && c.String(nonce)))
        return 4;
    secondText->Clear();
    // At the end of the content Number() is -1, so a missing second text is accepted and stays
    // empty.
    if (c.Number() == 1 && !(c.SkipIdentifier() && c.String(secondText)))
        return 4;
    return 1;
}

int ASN1_DecodePlayerLeft(const char* data, int length, int64_t* sessionId, int* playerId)
{
    Cursor c;
    if (!Open(data, length, 72, &c))
        return 4;
    c.SkipIdentifier() && c.Long(sessionId);
    c.SkipIdentifier() && c.Int(playerId);
    return c.ok ? 1 : 4;
}

int ASN1_DecodeRecentResults(const char* data, int length, CKolvarPtrArray* records)
{
    Cursor c;
    if (!Open(data, length, 75, &c))
        return 4;
    int listLength = 0;
    if (!c.SkipIdentifier() || !c.Length(&listLength))
        return 4;
    // Narrows the limit again, to the list, so the loop stops there even if the message holds more
    // elements.
    c.end = c.at + listLength;
    while (c.More()) {
        if (records->count >= ASN1_MAX_LIST_ENTRIES)
            return 4;
        // The sequence identifier 0x30 before a record is optional; a record may start directly at
        // its length.
        if ((unsigned char)*c.at == 0x30)
            ++c.at;
        RecentResultRecord* record = new (std::nothrow) RecentResultRecord();
        if (!record || !ASN1_MakeRoomForRecord(records)) {
            delete record;
            return 7;
        }
        // An unchanged count in the return value is how a failed append shows; the record is then
        // still owned here and must be deleted.
        const int before = records->count;
        if (records->Append(record) == before) {
            delete record;
            return 7;
        }
        int used = 0;
        // The record is already in the list when it is decoded, so a malformed one is not leaked:
        // it stays there, partly filled, and the caller frees it with the others.
        const int result = ASN1_DecodeRecentResultRecord(c.at, c.end, record, &used);
        if (result != 1)
            return result;
        c.Advance(used);
    }
    return 1;
}

int ASN1_DecodePlayerImage(const char* data, int length, int* playerId, int* value1, char** image, int* imageLength)
{
    Cursor c;
    if (!Open(data, length, 85, &c))
        return 4;
    // Failures of the two integers are caught by the SkipIdentifier before the image, so no array
    // is allocated after them.
    c.SkipIdentifier() && c.Int(playerId);
    c.SkipIdentifier() && c.Int(value1);
    int size = 0;
    if (!c.SkipIdentifier() || !c.Length(&size))
        return 4;
    // The length was checked against the octets present before anything is allocated.
    *image = size > 0 ? new (std::nothrow) char[size_t(size)] : nullptr;
    // An empty image and a failed allocation both end here with 1, so callers must test the
    // pointer or the length, not just the result.
    if (!*image) {
        *imageLength = 0;
        return 1;
    }
    std::memcpy(*image, c.at, size_t(size));
    *imageLength = size;
    return 1;
}
