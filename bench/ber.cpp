// Cost of one typical message through the field classes and the hand codec: nanoseconds and heap
// allocations per encode and per decode (the "allocs" counter).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "ASN1Field.h"
#include "ASN1Sequence.h"
#include "KivoHandCodec.h"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    std::abort();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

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
    state.counters["allocs"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}

void BM_FieldEncode(benchmark::State& state)
{
    Typical t;
    char buffer[256];
    const long before = g_allocations.load();
    for (auto _ : state) {
        CASN1_Message m(46);
        t.Bind(m);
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
        CASN1_Message m(46);
        t.Bind(m);
        size = m.Encode(buffer, sizeof buffer);
    }
    const long before = g_allocations.load();
    for (auto _ : state) {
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
    auto elements = [&](CKivoHandWriter& w) {
        w.Int(0, t.a);
        w.UInt64(1, uint64_t(t.session));
        w.Int(2, t.players);
        w.Int(3, t.first);
        w.Int(4, t.own);
        w.Int(5, t.game);
        w.String(6, t.version);
        w.IntList(7, t.ids.GetAt(0), t.ids.GetCount());
    };
    const long before = g_allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(ASN1_EncodeHandMessage(15, buffer, sizeof buffer, elements));
    Report(state, g_allocations.load() - before);
}
BENCHMARK(BM_HandEncode);

void BM_HandStringDecode(benchmark::State& state)
{
    char buffer[64];
    const int size = ASN1_EncodeString(buffer, CKolvarString("a player name \xe9"));
    const long before = g_allocations.load();
    for (auto _ : state) {
        CKolvarString out;
        benchmark::DoNotOptimize(ASN1_ReadString(buffer, buffer + size, &out));
    }
    Report(state, g_allocations.load() - before);
}
BENCHMARK(BM_HandStringDecode);

} // namespace

BENCHMARK_MAIN();
