// CMD5::HashFile over a 64 MiB file, with the time md5sum takes for the same file as a yardstick
// (counter "vs_md5sum": our time divided by md5sum's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "KolvarFile.h"
#include "KolvarMD5.h"
#include "KolvarString.h"

namespace {

const size_t kSize = 64u << 20;

const std::string& DataPath()
{
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/bench_md5.XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            abort();
        std::mt19937 rng(5);
        std::vector<uint32_t> block(1 << 16);
        for (size_t done = 0; done < kSize; done += block.size() * 4) {
            for (auto& w : block)
                w = rng();
            if (write(fd, block.data(), block.size() * 4) != ssize_t(block.size() * 4))
                abort();
        }
        close(fd);
        path = name;
        atexit([] { unlink(path.c_str()); });
    }
    return path;
}

// Best of three runs of md5sum on the file, in seconds, with its digest.
double Md5sumSeconds(std::string& digest)
{
    double best = 1e9;
    for (int run = 0; run < 3; run++) {
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = popen(("md5sum '" + DataPath() + "'").c_str(), "r");
        char line[128] = {};
        if (!pipe || !fgets(line, sizeof line, pipe))
            return 0;
        pclose(pipe);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        digest.assign(line, 32);
    }
    return best;
}

void BM_HashFile64MiB(benchmark::State& state)
{
    std::string expected;
    const double md5sum = Md5sumSeconds(expected);
    CKolvarFile file;
    if (file.Open(CKolvarString(DataPath().c_str()), KE_FILE_READ) != 1) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    CMD5 md5;
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        md5.HashFile(&file);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(md5.GetDigest());
    }
    CKolvarString hex;
    CMD5::DigestToHex(md5.GetDigest(), hex);
    std::string ours;
    for (int i = 0; i < hex.GetLength(); i++)
        ours += char(hex.GetBuffer()[i]);
    if (ours != expected)
        state.SkipWithError("digest differs from md5sum's");
    state.SetBytesProcessed(state.iterations() * int64_t(kSize));
    state.counters["md5sum_ms"] = md5sum * 1000;
    state.counters["vs_md5sum"] = md5sum > 0 ? best / md5sum : 0;
}
BENCHMARK(BM_HashFile64MiB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
