// Pack directory lookups: 2000 lookups by name over a pack of 2000 entries, and opening that pack.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "KolvarMediaPack.h"
#include "KolvarString.h"

namespace {

// Times name lookups in an open pack and, separately, opening the pack. Both benchmarks get the
// file from PackPath() before their loops, so whichever runs first builds it outside the measured
// time and the other reuses it.
const int kEntries = 2000;

// Built once per run with the pack tool, from a folder of 2000 small files.
const std::string& PackPath()
{
    static std::string path;
    if (path.empty()) {
        char dir[] = "/tmp/bench_mediapack.XXXXXX";
        if (!mkdtemp(dir))
            abort();
        const std::string src = std::string(dir) + "/src";
        system(("mkdir -p '" + src + "/data'").c_str());
        for (int i = 0; i < kEntries; i++) {
            char name[64];
            snprintf(name, sizeof name, "/data/entry_%04d.dat", i);
            FILE* f = fopen((src + name).c_str(), "wb");
            if (!f)
                abort();
            fprintf(f, "entry %d", i);
            fclose(f);
        }
        path = std::string(dir) + "/bench.kmp";
        const std::string command = "/usr/bin/python3 " KOLVAR_SOURCE_DIR "/tools/assets/mkkmp build '" + path +
                                    "' '" + src + "'";
        if (system(command.c_str()) != 0)
            abort();
        // The small source files are no longer needed once the pack exists; the pack itself stays
        // until exit, since both benchmarks open it.
        system(("rm -rf '" + src + "'").c_str());
        // Cutting the path at its last slash turns /tmp/bench_mediapack.abc123/bench.kmp back into
        // its temporary folder, which is removed whole.
        atexit([] { system(("rm -rf '" + path.substr(0, path.rfind('/')) + "'").c_str()); });
    }
    return path;
}

void BM_Lookup2000(benchmark::State& state)
{
    CKolvarMediaPack pack;
    if (pack.Open(CKolvarString(PackPath().c_str()), CKolvarString("")) != 1 || pack.GetEntryCount() != kEntries) {
        state.SkipWithError("pack did not open");
        return;
    }
    std::vector<CKolvarString> names;
    // The fixed seed repeats the same sequence of names in every run. Names are drawn with
    // replacement, so some occur more than once and others not at all.
    std::mt19937 rng(1);
    for (int i = 0; i < kEntries; i++) {
        char name[32];
        snprintf(name, sizeof name, "/entry_%04d.dat", int(rng() % kEntries));
        names.emplace_back(name);
    }
    for (auto _ : state) {
        // The sizes are summed and handed to DoNotOptimize so the compiler cannot drop the lookups
        // as unused.
        int total = 0;
        for (const CKolvarString& name : names)
            total += pack.GetEntrySize(name, 0);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_Lookup2000)->Unit(benchmark::kMillisecond);

void BM_Open2000(benchmark::State& state)
{
    const CKolvarString path(PackPath().c_str());
    for (auto _ : state) {
        // The pack is constructed and destroyed inside the loop, so its teardown is measured along
        // with the opening.
        CKolvarMediaPack pack;
        if (pack.Open(path, CKolvarString("")) != 1) {
            state.SkipWithError("pack did not open");
            return;
        }
        benchmark::DoNotOptimize(pack.GetEntryCount());
    }
}
BENCHMARK(BM_Open2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
