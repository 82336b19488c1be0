// The network session's reassembly over chunk borders chosen by the input: a stream of whole
// messages (sizes from the input, some beyond the 65536-byte buffer) cut at the input's split
// points, some chunks handed over from inside a handler as a Disconnect would, must reach the
// dispatcher once each, whole and in order. The raw input is also fed to the game link as a
// stream of arbitrary octets, which must end in a status, never in a crash or an overread.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KivoNetworkSession.h"
#include "SessionFuzzHost.h"

namespace {

// A message of exactly total octets (2 or more): identifier, definite length in its shortest form,
// content from seed. Where no one-octet identifier gives that total (259 octets: a content of 256
// takes three length octets, one of 255 two), the two-octet identifier 0xBF, n is used.
std::string Message(int total, int seed)
{
    auto lengthSize = [](int content) {
        return content < 128 ? 1 : content < 256 ? 2 : content < 65536 ? 3 : content < (1 << 24) ? 4 : 5;
    };
    int tagSize = 1, lengthOctets = 1;
    for (tagSize = 1; tagSize <= 2; ++tagSize) {
        for (lengthOctets = 1; lengthOctets <= 5; ++lengthOctets)
            if (lengthSize(total - tagSize - lengthOctets) == lengthOctets)
                break;
        if (lengthOctets <= 5)
            break;
    }
    const int content = total - tagSize - lengthOctets;
    std::string out;
    if (tagSize == 1) {
        out += char(0xA0 | (seed % 31));
    } else {
        out += char(0xBF);
        out += char(32 + seed % 90);
    }
    if (lengthOctets == 1) {
        out += char(content);
    } else {
        out += char(0x80 | (lengthOctets - 1));
        for (int i = lengthOctets - 2; i >= 0; --i)
            out += char((content >> (8 * i)) & 0xFF);
    }
    out.reserve(size_t(total));
    for (int i = 0; i < content; ++i)
        out += char((seed * 31 + i) & 0xFF);
    return out;
}

struct SRun {
    CKivoNetworkSession* session = nullptr;
    std::vector<std::string> chunks;
    size_t nextChunk = 0;
    std::vector<std::string> received;
    int nestEvery = 0;
};

void FeedNext(SRun& run)
{
    const std::string& chunk = run.chunks[run.nextChunk++];
    run.session->OnSocketData(chunk.data(), int(chunk.size()));
}

void Record(void* user, int index, const char* data, int length)
{
    SRun& run = *static_cast<SRun*>(user);
    if (index != 0)
        return;
    run.received.push_back(std::string(data, size_t(length)));
    // Every so often the handler "disconnects": the engine hands over the next chunk at once.
    if (run.nestEvery && run.received.size() % size_t(run.nestEvery) == 0 && run.nextChunk < run.chunks.size())
        FeedNext(run);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static CFuzzHost host;
    CKivoNetworkSession session;
    if (session.Init(&host, nullptr) != 1)
        return 0;

    // Message sizes from the first half, split points from the second.
    const size_t half = size / 2;
    std::string stream;
    std::vector<std::string> messages;
    for (size_t at = 0; at + 1 < half && stream.size() < (1u << 21); at += 2) {
        int total = 2 + ((data[at] | (data[at + 1] << 8)) % 2000);
        if (data[at] & 0x80)
            total += 60000 + (data[at + 1] << 8);  // beyond the buffer now and then
        messages.push_back(Message(total, int(messages.size())));
        stream += messages.back();
    }
    SRun run;
    run.session = &session;
    run.nestEvery = 1 + data[0] % 4;
    size_t at = 0;
    for (size_t k = half; at < stream.size(); k = k + 1 < size ? k + 1 : half) {
        const size_t step = 1 + size_t(data[k]) * (data[k] & 1 ? 257 : 3);
        run.chunks.push_back(stream.substr(at, step));
        at += step;
    }
    session.SetDispatchHookForTesting(&Record, &run);
    while (run.nextChunk < run.chunks.size())
        FeedNext(run);
    if (run.received != messages)
        abort();
    if (session.IsReassemblyPending(0))
        abort();

    // Arbitrary octets on the game link, cut at the same points.
    for (size_t from = 0, k = half; from < size; k = k + 1 < size ? k + 1 : half) {
        const size_t step = 1 + data[k] % 64;
        const size_t n = step < size - from ? step : size - from;
        session.OnGameSocketData(reinterpret_cast<const char*>(data + from), int(n));
        from += n;
    }
    session.SetDispatchHookForTesting(nullptr, nullptr);
    // The session's own dispatchers over the same octets on the lobby link.
    session.OnSocketData(reinterpret_cast<const char*>(data), int(size));
    return 0;
}
