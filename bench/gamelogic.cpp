// Moves resolved per second by the gem game's board logic: a swap and the capture, gravity and
// refill steps that settle it, on boards filled from random seeds; beside it the same games
// replayed by the independent Python model of the rules (tools/devserver/board.py), alternating.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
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

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One timed replay of every game by the board logic, the fills outside the clock: moves per second.
double OurMovesPerSecond(const std::vector<Game>& games, CGameLogic& logic) {
    double seconds = 0;
    int64_t moves = 0;
    for (const Game& game : games) {
        logic.SetSeed(game.seed);
        logic.FillBoard();
        const auto start = std::chrono::steady_clock::now();
        for (const Move& move : game.moves) {
            benchmark::DoNotOptimize(logic.DoSwap(move.mover, move.i, move.j, move.direction));
            while (logic.ResolveStep()) {
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        moves += static_cast<int64_t>(game.moves.size());
    }
    return seconds > 0 ? moves / seconds : 0;
}

// The model's replay of the same games, timed by the model the same way; 0 when it cannot run.
double ModelMovesPerSecond(const std::string& path) {
    const std::string command =
        "python3 '" KOLVAR_SOURCE_DIR "/tools/devserver/board.py' replay '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    long moves = 0;
    double seconds = 0;
    const int got = fscanf(pipe, "%ld %lf", &moves, &seconds);
    const int status = pclose(pipe);
    return got == 2 && status == 0 && seconds > 0 ? moves / seconds : 0;
}

// Medians of alternating runs of the board logic and the model on the same recorded games.
void BM_ResolveMovesBesideTheModel(benchmark::State& state) {
    static const std::vector<Game> games = RecordGames(64);
    char path[] = "/tmp/bench_gamelogic.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    std::string text;
    for (const Game& game : games) {
        text += "G " + std::to_string(game.seed) + "\n";
        for (const Move& m : game.moves)
            text += "M " + std::to_string(m.mover) + " " + std::to_string(m.i) + " " + std::to_string(m.j) +
                    " " + std::to_string(m.direction) + "\n";
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    CGameLogic logic;
    logic.Init(nullptr, 10);
    std::vector<double> ours, model;
    for (auto _ : state) {
        for (int round = 0; round < 7 && written; ++round) {
            // Enough replays of ours to outlast a scheduling hiccup.
            std::vector<double> runs;
            for (int k = 0; k < 20; ++k) runs.push_back(OurMovesPerSecond(games, logic));
            ours.push_back(Median(runs));
            model.push_back(ModelMovesPerSecond(path));
        }
    }
    unlink(path);
    if (ours.empty() || Median(model) <= 0) {
        state.SkipWithError("the model did not run");
        return;
    }
    state.counters["ours_moves_per_s"] = Median(ours);
    state.counters["model_moves_per_s"] = Median(model);
    state.counters["ours_vs_model"] = Median(ours) / Median(model);
}
BENCHMARK(BM_ResolveMovesBesideTheModel)->Iterations(1)->Unit(benchmark::kMillisecond);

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
