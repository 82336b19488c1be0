// Name-keyed map: 10 000 hash-key inserts, then 10 000 finds.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KolvarHashKey.h"
#include "KolvarMap.h"

// Measures how long it takes to insert, find and construct string-built map keys. MakeKeys builds
// every key before the timed loops of the insert and find benchmarks, so their figures leave out
// formatting the names. The index is multiplied by 7919, which keeps the names distinct: index 2
// gives resource/image_15838.png.
static std::vector<CKolvarHashKey> MakeKeys(int n)
{
    std::vector<CKolvarHashKey> keys;
    keys.reserve(n);
    for (int i = 0; i < n; ++i)
        keys.emplace_back(CKolvarString(("resource/image_" + std::to_string(i * 7919) + ".png").c_str()));
    return keys;
}

static void HashKeyInsert(benchmark::State& state)
{
    std::vector<CKolvarHashKey> keys = MakeKeys(10000);
    for (auto _ : state) {
        // A fresh map in each iteration means no Add meets a key that is already present; building
        // and destroying the map therefore count towards the measured time.
        CKolvarMap<CKolvarHashKey, int> map;
        for (int i = 0; i < 10000; ++i)
            map.Add(keys[i], i);
        benchmark::DoNotOptimize(map.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(HashKeyInsert);

static void HashKeyFind(benchmark::State& state)
{
    std::vector<CKolvarHashKey> keys = MakeKeys(10000);
    CKolvarMap<CKolvarHashKey, int> map;
    for (int i = 0; i < 10000; ++i)
        map.Add(keys[i], i);
    for (auto _ : state) {
        long sum = 0;
        for (int i = 0; i < 10000; ++i)
            sum += map.Find(keys[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(HashKeyFind);

static void HashKeyMake(benchmark::State& state)
{
    CKolvarString text("resource/image_12345.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(CKolvarHashKey(text).GetHash());
}
BENCHMARK(HashKeyMake);

BENCHMARK_MAIN();
