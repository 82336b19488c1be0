// Field-class decoders of the single list and image messages: positional, scalars with the class
// bits 0x80 and lists with 0xA0 (numbers not looked at), each bound through a record of pointers to
// the caller's outputs. They return the octets consumed, 0 for another type or a malformed message
// (what was read before stays). Byte arrays are bound with a null buffer, so they are allocated
// (new[]) for the caller, who frees them.
#pragma once

#include "KivoProtocolRecords.h"
#include "KolvarArray.h"
#include "KolvarString.h"

struct ASN1_BindGameDataFileList {      // GameDataFileList [87]
    CKolvarArray<ItemData>* files = nullptr;
};
struct ASN1_BindGameDataChunk {         // GameDataChunk [89]
    int* fileId = nullptr;
    int* offset = nullptr;
    char** data = nullptr;
    int* size = nullptr;
    int* remaining = nullptr;
};
struct ASN1_BindItemList {              // ItemList [93]
    int* kind = nullptr;
    CKolvarArray<ShopGroupData>* groups = nullptr;
};
struct ASN1_BindShopItems {             // ShopItems [97]
    int* kind = nullptr;
    int* first = nullptr;
    CKolvarArray<ShopItemData>* items = nullptr;
};
struct ASN1_BindShopItemImage {         // ShopItemImage [100]
    int* itemId = nullptr;
    int* imageSize = nullptr;
    char** image = nullptr;
    int* length = nullptr;
};
struct ASN1_BindBuyItemResponse {       // BuyItemResponse [103]; the decoder empties players first
    int* itemId = nullptr;
    int* code = nullptr;
    CKolvarString* error = nullptr;
    CKolvarArray<BuyItemPlayerInfo>* players = nullptr;
};

int ASN1_DecodeGameDataFileList(const ASN1_BindGameDataFileList* bind, const char* data, int length);
int ASN1_DecodeGameDataChunk(const ASN1_BindGameDataChunk* bind, const char* data, int length);
int ASN1_DecodeItemList(const ASN1_BindItemList* bind, const char* data, int length);
int ASN1_DecodeShopItems(const ASN1_BindShopItems* bind, const char* data, int length);
int ASN1_DecodeShopItemImage(const ASN1_BindShopItemImage* bind, const char* data, int length);
int ASN1_DecodeBuyItemResponse(const ASN1_BindBuyItemResponse* bind, const char* data, int length);
