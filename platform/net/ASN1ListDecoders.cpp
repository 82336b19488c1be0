/*
 * Decodes list and image messages whose elements come in a fixed order. A decoder has OpenMessage
 * check the type and set up a reader over the content, then reads its elements one after another,
 * and Finish turns the outcome into the return value. The order of the read calls is the wire
 * format, so moving one breaks the decoding.
 */
#include "ASN1ListDecoders.h"

#include "ASN1PositionalReader.h"
#include "ASN1Primitives.h"

namespace {

// Checks the identifier (class bits 0xA0, the type) and the length; gives the header's size and a
// reader over the content.
int OpenMessage(const char* data, int length, int type, CASN1_PositionalReader* content)
{
    if (!data || length < 1)
        return 0;
    int found = -1;
    CASN1_TagField identifier(&found, 0xA0);
    const int idSize = identifier.Decode(data, length);
    if (!idSize || found != type)
        return 0;
    const char* begin;
    const char* end;
    const int lengthOctets = ASN1_OpenValue(data + idSize, data + length, &begin, &end);
    if (!lengthOctets)
        return 0;
    *content = CASN1_PositionalReader(begin, int(end - begin));
    return idSize + lengthOctets;
}

// The single reads go unchecked because a failed reader stays failed and Ok tells at the end.
// Consumed is 0 after a failure, so without this test a header of 4 octets would come back as 4, a
// success, instead of 0.
int Finish(int header, const CASN1_PositionalReader& in)
{
    return in.Ok() ? header + in.Consumed() : 0;
}

} // namespace

int ASN1_DecodeGameDataFileList(const ASN1_BindGameDataFileList* bind, const char* data, int length)
{
    // An empty placeholder, replaced by OpenMessage once the header is accepted.
    CASN1_PositionalReader in(nullptr, 0);
    const int header = OpenMessage(data, length, 87, &in);
    if (!header)
        return 0;
    in.List<CItemDataDecoder>(bind->files, 0xA0);
    return Finish(header, in);
}

int ASN1_DecodeGameDataChunk(const ASN1_BindGameDataChunk* bind, const char* data, int length)
{
    CASN1_PositionalReader in(nullptr, 0);
    const int header = OpenMessage(data, length, 89, &in);
    if (!header)
        return 0;
    in.Int(bind->fileId);
    in.Int(bind->offset);
    // One element fills both data and size. If remaining then fails, the result is 0 although
    // these two are already set.
    in.Bytes(bind->data, bind->size);
    in.Int(bind->remaining);
    return Finish(header, in);
}

int ASN1_DecodeItemList(const ASN1_BindItemList* bind, const char* data, int length)
{
    CASN1_PositionalReader in(nullptr, 0);
    const int header = OpenMessage(data, length, 93, &in);
    if (!header)
        return 0;
    in.Int(bind->kind);
    in.List<CShopGroupDataDecoder>(bind->groups, 0xA0);
    return Finish(header, in);
}

int ASN1_DecodeShopItems(const ASN1_BindShopItems* bind, const char* data, int length)
{
    CASN1_PositionalReader in(nullptr, 0);
    const int header = OpenMessage(data, length, 97, &in);
    if (!header)
        return 0;
    in.Int(bind->kind);
    in.Int(bind->first);
    in.List<CShopItemDataDecoder>(bind->items, 0xA0);
    return Finish(header, in);
}

int ASN1_DecodeShopItemImage(const ASN1_BindShopItemImage* bind, const char* data, int length)
{
    CASN1_PositionalReader in(nullptr, 0);
    const int header = OpenMessage(data, length, 100, &in);
    if (!header)
        return 0;
    in.Int(bind->itemId);
    // imageSize is an INT sent by the server; the octet count of the image itself arrives in
    // length.
    in.Int(bind->imageSize);
    in.Bytes(bind->image, bind->length);
    return Finish(header, in);
}

int ASN1_DecodeBuyItemResponse(const ASN1_BindBuyItemResponse* bind, const char* data, int length)
{
    // Done before the header is checked, so players ends up empty even when the message is of
    // another type.
    if (bind->players)
        bind->players->RemoveAll();
    CASN1_PositionalReader in(nullptr, 0);
    const int header = OpenMessage(data, length, 103, &in);
    if (!header)
        return 0;
    in.Int(bind->itemId);
    in.Int(bind->code);
    in.String(bind->error);
    in.List<CBuyItemPlayerInfoDecoder>(bind->players, 0xA0);
    return Finish(header, in);
}
