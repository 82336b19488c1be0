// Every protocol decoder over arbitrary octets: each must answer with a status, never read outside
// its input, and free what it allocates.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ASN1Field.h"
#include "ASN1GenericCodecs.h"
#include "ASN1Primitives.h"
#include "ASN1Sequence.h"
#include "KivoHandCodec.h"

namespace {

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
    ASN1_BindFields bind;
    bind.type = &type;
    bind.ints[0] = &value;
    ASN1_DecodeIntMessage(&bind, data, size);
    ASN1_MessageLength(data, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size > 1 << 20)
        return 0;
    // An exact copy on the heap, so a read past the end is caught.
    std::vector<char> copy(input, input + size);
    const char* data = copy.empty() ? nullptr : copy.data();
    const int length = int(size);
    FieldClasses(data, length);
    HandCodec(data, length);
    return 0;
}
