// The network session's reassembly of one 5 MB message from 64 KB chunks (OnSocketData, as the
// lobby link's engine hands them over, the buffer growing from 65536 bytes each time) next to one memcpy of 5 MB: "of_memcpy" is the
// reassembly's speed as a share of memcpy's (the goal is 0.3 or more).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/net/SessionTestSupport.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void CountMessage(void* user, int, const char*, int length) { *static_cast<long long*>(user) += length; }

void BM_Reassemble5MBFrom64KBChunks(benchmark::State& state)
{
    const int total = 5 * 1024 * 1024, chunk = 65536;
    const std::string message = SizedMessage(9, total, 1);
    std::vector<char> target(static_cast<size_t>(total));
    CFakeSessionHost host;
    CKivoNetworkSession session;
    if (session.Init(&host, nullptr) != 1) {
        state.SkipWithError("no session");
        return;
    }
    long long delivered = 0;
    session.SetDispatchHookForTesting(&CountMessage, &delivered);
    // Between rounds a short message split in two shrinks the buffer back to 65536 bytes, so every
    // round pays for the growth too.
    const std::string shrink = SizedMessage(3, 100, 0);
    double reassembly = 0, copy = 0;
    for (auto _ : state) {
        session.OnSocketData(shrink.data(), 50);
        session.OnSocketData(shrink.data() + 50, 50);
        delivered -= 100;
        auto start = std::chrono::steady_clock::now();
        std::memcpy(target.data(), message.data(), size_t(total));
        benchmark::DoNotOptimize(target.data());
        copy += Seconds(std::chrono::steady_clock::now() - start);

        start = std::chrono::steady_clock::now();
        for (int at = 0; at < total; at += chunk)
            session.OnSocketData(message.data() + at, total - at < chunk ? total - at : chunk);
        reassembly += Seconds(std::chrono::steady_clock::now() - start);
    }
    if (delivered != (long long)total * state.iterations())
        state.SkipWithError("messages lost");
    state.SetBytesProcessed((long long)total * state.iterations());
    state.counters["memcpy_MB_per_s"] = double(total) * double(state.iterations()) / copy / 1e6;
    state.counters["reassembly_MB_per_s"] = double(total) * double(state.iterations()) / reassembly / 1e6;
    state.counters["of_memcpy"] = copy / reassembly;
}
BENCHMARK(BM_Reassemble5MBFrom64KBChunks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
