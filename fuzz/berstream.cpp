// Message framing over a byte stream that arrives in pieces: the first input octet seeds where the
// stream is cut, the rest is the stream. Cutting messages out with ASN1_MessageLength must give the
// same messages (and the same refusal) however the stream is split, each message must lie inside
// what arrived, and each one goes through the decoder its type selects.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ASN1GenericCodecs.h"
#include "ASN1ListDecoders.h"
#include "ASN1Primitives.h"
#include "KivoHandDecoders.h"
#include "KivoLobbyRecords.h"

namespace {

typedef std::vector<char> Message;

struct Framed {
    std::vector<Message> messages;
    bool refused = false;
};

// Appends each piece to what is pending and cuts every whole message off its front, as the
// session's reader does.
Framed Frame(const char* data, size_t size, const std::vector<size_t>& pieces)
{
    Framed out;
    std::vector<char> pending;
    size_t at = 0;
    for (size_t piece : pieces) {
        pending.insert(pending.end(), data + at, data + at + piece);
        at += piece;
        for (;;) {
            const int length = ASN1_MessageLength(pending.data(), int(pending.size()));
            if (length == ASN1_LENGTH_REFUSED) {
                out.refused = true;
                return out;
            }
            if (length == ASN1_LENGTH_WAIT || size_t(length) > pending.size())
                break;
            if (length < 2 || length > ASN1_MAX_MESSAGE_LENGTH)
                abort();
            out.messages.push_back(Message(pending.begin(), pending.begin() + length));
            pending.erase(pending.begin(), pending.begin() + length);
        }
    }
    return out;
}

// A few decoders by type, each on an exact copy of the message.
void Decode(const Message& m)
{
    const char* data = m.data();
    const int size = int(m.size());
    int a = 0, b = 0, c = 0;
    switch (ASN1_TagNumber(data)) {
    case 8: {
        CKolvarPtrArray players;
        ASN1_DecodeLobbyPlayers(data, size, &players, &a, &b, &c);
        ASN1_FreeLobbyPlayerList(&players);
        break;
    }
    case 12: {
        GameStartInfo info;
        ASN1_DecodeGameStart(data, size, &info);
        ASN1_FreeLobbyPlayerList(&info.players);
        break;
    }
    case 44:
        ASN1_DecodeKeepAlive(data, size, &a);
        break;
    case 75: {
        CKolvarPtrArray results;
        ASN1_DecodeRecentResults(data, size, &results);
        ASN1_FreeRecentResults(&results);
        break;
    }
    case 93: {
        CKolvarArray<ShopGroupData> groups;
        ASN1_BindItemList bind;
        bind.kind = &a;
        bind.groups = &groups;
        ASN1_DecodeItemList(&bind, data, size);
        break;
    }
    default: {
        ASN1_BindFields bind;
        bind.type = &a;
        bind.ints[0] = &b;
        ASN1_DecodeIntMessage(&bind, data, size);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    // An exact copy on the heap, so a read past the end is caught.
    std::vector<char> stream(input + 1, input + size);
    const size_t length = stream.size();
    const char* data = length ? stream.data() : nullptr;

    const Framed whole = Frame(data, length, {length});
    // Pieces of 1 to 16 octets, from a small generator seeded by the first octet.
    uint32_t state = 0x9E3779B9u ^ input[0];
    std::vector<size_t> pieces;
    for (size_t left = length; left > 0;) {
        state = state * 1664525u + 1013904223u;
        size_t piece = 1 + (state >> 28);
        if (piece > left)
            piece = left;
        pieces.push_back(piece);
        left -= piece;
    }
    const Framed split = Frame(data, length, pieces);
    if (split.refused != whole.refused || split.messages != whole.messages)
        abort();
    size_t total = 0;
    for (const Message& m : whole.messages) {
        total += m.size();
        Decode(m);
    }
    if (total > length)
        abort();
    return 0;
}
