/*
 * Turns the BER content of lobby players and recent results into records, and frees the lists that
 * hold them. Each decoder opens a value to get its content range, reports the consumed octets at
 * once and then walks the numbered elements, moving past each by the octets its reader used. The
 * list decoder makes room, appends an empty record and lets the record decoder fill it in place.
 * After a failure the records appended so far stay in the list, so the caller still has to free
 * them.
 */
#include "KivoLobbyRecords.h"

#include <new>

#include "ASN1Primitives.h"
#include "KivoHandCodec.h"

void ASN1_FreeLobbyPlayerList(CKolvarPtrArray* list)
{
    if (!list)
        return;
    // The array holds untyped pointers; the cast gives delete the real type, without which the
    // strings' destructors would not run.
    for (int i = 0; i < list->count; ++i)
        delete static_cast<LobbyPlayerRecord*>(list->data[i]);
    list->RemoveAll();
}

void ASN1_FreeRecentResults(CKolvarPtrArray* list)
{
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        delete static_cast<RecentResultRecord*>(list->data[i]);
    list->RemoveAll();
}

int ASN1_MakeRoomForRecord(CKolvarPtrArray* list)
{
    if (list->spare > 0)
        return 1;
    // An empty list asks for 8 and a list of 8 asks for 16; above 0x3FFFFFFF doubling would
    // overflow an int, so the largest int is requested.
    return list->Reserve(list->count < 8 ? 8 : (list->count > 0x3FFFFFFF ? 0x7FFFFFFF : list->count * 2));
}

namespace {

// Skips an element value of any kind: all of them are a BER length and content.
int SkipValue(const char* data, const char* limit)
{
    const char* content;
    const char* end;
    return ASN1_OpenValue(data, limit, &content, &end) ? int(end - data) : 0;
}

int ReadIntValue(const char* at, const char* end, int* value)
{
    return ASN1_DecodeInteger(at, end, value);
}

} // namespace

int ASN1_DecodeLobbyPlayerRecord(const char* data, const char* limit, LobbyPlayerRecord* record, int* consumed)
{
    const char* at;
    const char* end;
    if (!ASN1_OpenValue(data, limit, &at, &end))
        return 4;
    // Set before the elements are read, so the list decoder can step over the whole record even
    // when element [7] ends it early.
    if (consumed)
        *consumed = int(end - data);
    while (at < end) {
        // The low five bits are the number: content 80 01 05 87 00 gives element 0, whose value 01
        // 05 sets playerId to 5, then element 7, which sets flag.
        const int number = (unsigned char)*at & 0x1F;
        if (number >= 7) {
            if (number == 7)
                record->flag = 1;
            break;
        }
        ++at;
        int used = 0;
        int status = 1;
        // Integers and date texts return the octets used, strings and date-times return a status
        // and set used; both conventions are checked after the switch.
        switch (number) {
        case 0: used = ReadIntValue(at, end, &record->playerId); break;
        case 1: status = ASN1_DecodeString(at, end, &record->name, &used); break;
        case 2: status = ASN1_DecodeString(at, end, &record->text2, &used); break;
        case 3: used = ASN1_DecodeDateText(at, end, &record->date); break;
        case 4: used = ReadIntValue(at, end, &record->value4); break;
        case 5: status = ASN1_DecodeString(at, end, &record->text3, &used); break;
        case 6: status = ASN1_DecodeDateTime(at, end, &record->dateTime, &used); break;
        default: break;
        }
        if (status != 1)
            return status;
        if (used <= 0)
            return 4;
        at += used;
    }
    return 1;
}

int ASN1_DecodeLobbyPlayerList(const char* data, const char* limit, CKolvarPtrArray* list, int* consumed)
{
    const char* at;
    const char* end;
    if (!ASN1_OpenValue(data, limit, &at, &end))
        return 4;
    if (consumed)
        *consumed = int(end - data);
    while (at < end) {
        if (list->count >= ASN1_MAX_LIST_ENTRIES)
            return 4;
        if ((unsigned char)*at == 0x30)
            ++at;
        LobbyPlayerRecord* record = new (std::nothrow) LobbyPlayerRecord();
        if (!record || !ASN1_MakeRoomForRecord(list)) {
            delete record;
            return 7;
        }
        const int before = list->count;
        // A result equal to the old count is taken as a failed append; the list does not hold the
        // record then, so it is deleted here.
        if (list->Append(record) == before) {
            delete record;
            return 7;
        }
        int used = 0;
        const int status = ASN1_DecodeLobbyPlayerRecord(at, end, record, &used);
        if (status != 1)
            return status;
        at += used;
    }
    return 1;
}

int ASN1_DecodeRecentResultRecord(const char* data, const char* limit, RecentResultRecord* record, int* consumed)
{
    const char* at;
    const char* end;
    if (!ASN1_OpenValue(data, limit, &at, &end))
        return 4;
    if (consumed)
        *consumed = int(end - data);
    while (at < end) {
        const int number = (unsigned char)*at & 0x1F;
        ++at;
        int used = 0;
        int status = 1;
        switch (number) {
        case 0: used = ReadIntValue(at, end, &record->value0); break;
        case 1: used = ReadIntValue(at, end, &record->result); break;
        case 2: used = ReadIntValue(at, end, &record->points); break;
        case 3: used = ReadIntValue(at, end, &record->value3); break;
        case 4: status = ASN1_DecodeString(at, end, &record->opponentName, &used); break;
        case 5: used = ASN1_DecodeDateText(at, end, &record->date); break;
        // Unlike in a player record, an unknown number is stepped over, so the elements after it
        // are still read.
        default: used = SkipValue(at, end); break;
        }
        if (status != 1)
            return status;
        if (used <= 0)
            return 4;
        at += used;
    }
    return 1;
}
