// Moves resolved per second by the gem game's board logic: a swap and the capture, gravity and
// refill steps that settle it, on boards filled from random seeds.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <vector>

#include "GameLogic.h"

namespace {

struct Move { int mover, i, j, direction; };
struct Game { uint32_t seed; std::vector<Move> moves; };

// Plays whole games once, picking the first valid swap from a pseudo-random start, and records
// them so the timed loop only replays the moves.
std::vector<Game> RecordGames(int count) {
    std::vector<Game> games;
    CGameLogic logic;
    logic.Init(nullptr, 10);
    uint32_t pick = 12345;
    for (int g = 0; g < count; ++g) {
        Game game;
        game.seed = pick = pick * 1103515245u + 12345u;
        logic.SetSeed(game.seed);
        logic.FillBoard();
        int mover = 1;
        while (!logic.IsGameOver() && game.moves.size() < 500) {
            pick = pick * 1103515245u + 12345u;
            bool found = false;
            for (int k = 0; k < 400 && !found; ++k) {
                const int cell = (static_cast<int>(pick >> 8) + k * 7) % 400;
                const Move move = {mover, cell / 40, cell / 4 % 10, cell % 4};
                if (logic.DoSwap(move.mover, move.i, move.j, move.direction)) {
                    while (logic.ResolveStep()) {
                    }
                    game.moves.push_back(move);
                    found = true;
                }
            }
            if (!found) break;
            mover = 1 - mover;
        }
        games.push_back(game);
    }
    return games;
}

void BM_ResolveMoves(benchmark::State& state) {
    static const std::vector<Game> games = RecordGames(64);
    CGameLogic logic;
    logic.Init(nullptr, 10);
    int64_t moves = 0;
    size_t g = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Game& game = games[g++ % games.size()];
        logic.SetSeed(game.seed);
        logic.FillBoard();
        state.ResumeTiming();
        for (const Move& move : game.moves) {
            benchmark::DoNotOptimize(logic.DoSwap(move.mover, move.i, move.j, move.direction));
            while (logic.ResolveStep()) {
            }
        }
        moves += static_cast<int64_t>(game.moves.size());
    }
    state.counters["moves"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResolveMoves);

// The search the scene and a bot make: every possible swap of a settled board tested once.
void BM_ScanValidSwaps(benchmark::State& state) {
    CGameLogic logic;
    logic.Init(nullptr, 10);
    logic.SetSeed(99);
    logic.FillBoard();
    for (auto _ : state) {
        int valid = 0;
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
                for (int d = 0; d < 4; ++d) valid += logic.IsValidSwap(i, j, d);
        benchmark::DoNotOptimize(valid);
    }
    state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_ScanValidSwaps);

// A hostile seed from the peer costs no more than any other.
void BM_FillFromHostileSeed(benchmark::State& state) {
    CGameLogic logic;
    logic.Init(nullptr, 10);
    for (auto _ : state) {
        logic.SetSeed(0xFFFFFFFFu);
        logic.FillBoard();
    }
}
BENCHMARK(BM_FillFromHostileSeed);

}  // namespace

BENCHMARK_MAIN();
