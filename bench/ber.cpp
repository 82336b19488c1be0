// Cost of one typical message through the field classes and the hand codec: nanoseconds and heap
// allocations per encode and per decode (the "allocs" counter).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <vector>
#include <cstdlib>

#include "ASN1Field.h"
#include "ASN1MessagesReceived.h"
#include "ASN1Sequence.h"
#include "KivoHandCodec.h"
#include "KivoHandEncoders.h"

namespace {
// Constant-initialised, so allocations made before this program's static constructors run are
// counted correctly too. It covers every thread of the process.
std::atomic<long> g_allocations{0};
}

// Every heap allocation of the process goes through malloc (the engine string allocates with it,
// operator new ends in it): counted here on the way to glibc's own allocator.
extern "C" {
// glibc's own entry points. Calling malloc from the replacement below would recurse without end.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);

void* malloc(size_t size)
{
    // Relaxed is enough: the counter is a plain tally and no other data is published through it.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
// One call counts as one allocation, even where the block grows in place.
void* realloc(void* pointer, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
void free(void* pointer)
{
    __libc_free(pointer);
}
}

namespace {

// A game-ready style message: INTs, a LONG, a text, a list.
struct Typical {
    int a = 1, players = 2, first = 1, own = 100234, game = 28;
    int64_t session = 912345678901LL;
    CKolvarString version = CKolvarString("2.05 framework version text");
    CKolvarArray<int> ids;
    Typical()
    {
        for (int i = 0; i < 8; ++i)
            ids.SetAtGrow(i, 1000 + i * 977);
    }
    // The fields receive the addresses of the members, so a Typical must outlive the message's use
    // of it. The order here gives the element order, which BM_HandEncode repeats with its indexes
    // 0 to 7.
    void Bind(CASN1_Message& m)
    {
        m.AddField(new CASN1_IntField(&a));
        m.AddField(new CASN1_LongIntField(&session));
        m.AddField(new CASN1_IntField(&players));
        m.AddField(new CASN1_IntField(&first));
        m.AddField(new CASN1_IntField(&own));
        m.AddField(new CASN1_IntField(&game));
        m.AddField(new CASN1_StringField(&version));
        m.AddField(new CASN1_SequenceOf<CASN1_IntField>(&ids));
    }
};

void Report(benchmark::State& state, long allocations)
{
    // Takes the total of the run; kAvgIterations divides it by the iterations, so 8000 allocations
    // over 1000 iterations show as 8.
    state.counters["allocs"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}

void BM_FieldEncode(benchmark::State& state)
{
    Typical t;
    char buffer[256];
    // Read after the Typical is built, so its text and list do not count, while the message and
    // the fields made by Bind in each iteration do.
    const long before = g_allocations.load();
    for (auto _ : state) {
        CASN1_Message m(46);
        t.Bind(m);
        // The first pass only asks for the size, the second writes. Both are part of the measured
        // cost, and the result has to fit the 256 bytes of buffer.
        const int size = m.Encode(nullptr, 0);
        benchmark::DoNotOptimize(m.Encode(buffer, size));
    }
    Report(state, g_allocations.load() - before);
}
BENCHMARK(BM_FieldEncode);

void BM_FieldDecode(benchmark::State& state)
{
    Typical t;
    char buffer[256];
    int size;
    {
        // The input is encoded once, in its own scope, before the counter is read, so none of this
        // is charged to the decode.
        CASN1_Message m(46);
        t.Bind(m);
        size = m.Encode(buffer, sizeof buffer);
    }
    const long before = g_allocations.load();
    for (auto _ : state) {
        // A fresh target each time: building its default text and eight ids counts as well as the
        // decode. It is declared before the message, so it is destroyed after it.
        Typical out;
        CASN1_Message m(46);
        out.Bind(m);
        benchmark::DoNotOptimize(m.Decode(buffer, size));
    }
    Report(state, g_allocations.load() - before);
}
BENCHMARK(BM_FieldDecode);

void BM_HandEncode(benchmark::State& state)
{
    Typical t;
    char buffer[256];
    // Writes the same values as Typical::Bind, but with the indexes spelled out; keep both in step
    // or the two encode figures stop being comparable.
    auto elements = [&](CKivoHandWriter& w) {
        w.Int(0, t.a);
        w.UInt64(1, uint64_t(t.session));
        w.Int(2, t.players);
        w.Int(3, t.first);
        w.Int(4, t.own);
        w.Int(5, t.game);
        w.String(6, t.version);
        // Passes the first element's address and the count, which relies on the list not being
        // empty; Typical fills it with eight.
        w.IntList(7, t.ids.GetAt(0), t.ids.GetCount());
    };
    const long before = g_allocations.load();
    // One call per iteration, with the whole buffer offered and no sizing pass before it, unlike
    // BM_FieldEncode.
    for (auto _ : state)
        benchmark::DoNotOptimize(ASN1_EncodeHandMessage(15, buffer, sizeof buffer, elements));
    Report(state, g_allocations.load() - before);
}
BENCHMARK(BM_HandEncode);

void BM_HandStringDecode(benchmark::State& state)
{
    char buffer[64];
    // The text ends in a byte above 127, so the decode handles more than plain ASCII.
    const int size = ASN1_EncodeString(buffer, CKolvarString("a player name \xe9"));
    const long before = g_allocations.load();
    for (auto _ : state) {
        CKolvarString out;
        benchmark::DoNotOptimize(ASN1_ReadString(buffer, buffer + size, &out));
    }
    Report(state, g_allocations.load() - before);
}
BENCHMARK(BM_HandStringDecode);

// A player list of 20 records as the lobby sends it, built once through the hand writer.
std::vector<char> PlayerListMessage()
{
    // Covers elements 0 to 6 only; the loop below appends the group and elements 8 to 12.
    auto record = [](CKivoHandWriter& w, int id) {
        w.Int(0, id);
        w.String(1, CKolvarString("Player name"));
        w.String(2, CKolvarString(""));
        w.String(3, CKolvarString(""));
        w.String(4, CKolvarString("Somewhere"));
        w.Int(5, 0x11);
        w.String(6, CKolvarString("a comment"));
    };
    std::vector<char> out(4096);
    // Records are lists of elements behind 0x30; written here element by element.
    std::vector<char> records;
    for (int i = 0; i < 20; ++i) {
        char body[256];
        // The writer is given no limit, so a record with longer texts needs a larger body.
        CKivoHandWriter w(body);
        record(w, 1000 + i);
        const char group[] = {'\xa7', 9, '\x80', 1, 0, '\x81', 1, 3, '\x82', 1, 9};
        std::memcpy(body + w.GetSize(), group, sizeof group);
        int size = w.GetSize() + int(sizeof group);
        // The first writer does not know of the group copied in behind its output, so a second one
        // starts after it and the sizes are added up.
        CKivoHandWriter tail(body + size);
        for (int k = 8; k <= 12; ++k)
            tail.Int(k, k);
        size += tail.GetSize();
        // A length stands before its content, so each level is built first and wrapped afterwards:
        // the body into a record, the records into the content, the content into the message.
        records.push_back(0x30);
        char length[5];
        const int n = ASN1_WriteLength(length, size);
        records.insert(records.end(), length, length + n);
        records.insert(records.end(), body, body + size);
    }
    std::vector<char> content;
    // The 20 here repeats the number of records made by the loop above, and BM_PlayerListDecode
    // checks for it; change all three together.
    const char head[] = {'\x80', 1, 20, '\x81', 1, 0, '\x82', 1, 0, '\xa3'};
    content.insert(content.end(), head, head + sizeof head);
    char length[5];
    int n = ASN1_WriteLength(length, int(records.size()));
    content.insert(content.end(), length, length + n);
    content.insert(content.end(), records.begin(), records.end());
    std::vector<char> message = {'\xb4'};
    n = ASN1_WriteLength(length, int(content.size()));
    message.insert(message.end(), length, length + n);
    message.insert(message.end(), content.begin(), content.end());
    return message;
}

void BM_PlayerListDecode(benchmark::State& state)
{
    const std::vector<char> message = PlayerListMessage();
    const long before = g_allocations.load();
    for (auto _ : state) {
        // New arrays in each iteration, so their growth to 20 players is part of the figure. The
        // count check marks the run as failed if a decode stops early, which would otherwise look
        // fast.
        int total = 0, offset = 0, kind = 0;
        CKolvarArray<PlayerListItem> players;
        CKolvarArray<GroupListItem> groups;
        CASN1PlayerList m(&total, &offset, &kind, &players, &groups);
        benchmark::DoNotOptimize(m.Decode(message.data(), int(message.size())));
        if (players.GetCount() != 20)
            state.SkipWithError("the player list did not decode");
    }
    Report(state, g_allocations.load() - before);
}
BENCHMARK(BM_PlayerListDecode);

} // namespace

BENCHMARK_MAIN();
