// Headless matches of the gem game: two game states on one never-shown application over the
// loop-back relay, each side moving from its own board logic, at fixed frame deltas (the driver of
// the match tests, tests/game/GameMatchDriver.h). Items are whole matches, so items_per_second is
// the rate behind a manual run of 10^4 matches; "frames" and "moves" are per match, and
// "peak_rss_mb" is the process's high-water mark after the matches (setup included).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../tests/game/GameMatchDriver.h"

namespace {

double PeakRssMegabytes()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0.0;
    char line[256];
    long kilobytes = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kilobytes = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return kilobytes / 1024.0;
}

void BM_HeadlessMatch(benchmark::State& state)
{
    CPackFolderApplication application(800, 480, std::string(KOLVAR_BINARY_DIR) + "/bin");
    gamestatetest::CGameMatchDriver driver(application);
    if (!driver.IsReady()) {
        state.SkipWithError("the game's packs are missing");
        return;
    }
    gamestatetest::CMatchOptions options;
    options.delta = static_cast<float>(state.range(0)) / 1000.0f;
    unsigned seed = 0;
    long frames = 0, moves = 0, unfinished = 0;
    for (auto _ : state) {
        options.seedSender = seed % 2;
        options.seatOfFirstState = seed / 2 % 2;
        const gamestatetest::CMatchReport report = driver.Play(seed++, options);
        frames += report.frames;
        moves += report.moves;
        unfinished += report.ended ? 0 : 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["moves"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kAvgIterations);
    state.counters["unfinished"] = static_cast<double>(unfinished);
    state.counters["peak_rss_mb"] = PeakRssMegabytes();
}
// Frame deltas of 50 ms (the tests') and 33 ms (a 30 Hz device).
BENCHMARK(BM_HeadlessMatch)->Arg(50)->Arg(33)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
