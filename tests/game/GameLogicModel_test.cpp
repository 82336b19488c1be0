// Replays the move traces of the independent Python model of the board rules (devserver/board.py) on
// two boards: one applies every move as the model's mover, the other as the opposite player, as the
// second device of a match would. Both must agree with the model after every move, on the board of a
// match (10 x 10) and on every size from 3 to 12.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/wait.h>

#include "GameLogic.h"
#include "KolvarStatus.h"

namespace {

// Cell (i, j) at i * N + j, as the model writes it.
std::string GemText(const CGameLogic& logic) {
    const int n = logic.GetSize();
    const uint8_t* const* gems = logic.GetGems();
    std::string text(n * n, '.');
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (gems[i][j] != CGameLogic::EMPTY) text[i * n + j] = static_cast<char>('0' + gems[i][j]);
    return text;
}

std::string OwnerText(const CGameLogic& logic, bool mirrored) {
    const int n = logic.GetSize();
    const uint8_t* const* owners = logic.GetOwners();
    const char local = mirrored ? '0' : '1';
    const char opponent = mirrored ? '1' : '0';
    std::string text(n * n, '-');
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (owners[i][j] == CGameLogic::OWNER_LOCAL) text[i * n + j] = local;
            if (owners[i][j] == CGameLogic::OWNER_OPPONENT) text[i * n + j] = opponent;
        }
    return text;
}

// The model's text of a grid as the grid's own bytes, optionally with the two owners exchanged.
std::string Raw(const char* text, bool mirrored = false) {
    std::string raw(text);
    for (char& c : raw) {
        const bool owner = c == '0' || c == '1';
        c = c == '.' || c == '-' ? static_cast<char>(CGameLogic::EMPTY)
            : mirrored && owner  ? static_cast<char>('1' - c)
                                 : static_cast<char>(c - '0');
    }
    return raw;
}

bool Same(const uint8_t* const* grid, int n, const std::string& raw) {
    if (raw.size() != static_cast<size_t>(n * n)) return false;
    for (int i = 0; i < n; ++i)
        if (memcmp(grid[i], raw.data() + i * n, n) != 0) return false;
    return true;
}

std::string Snapshot(const uint8_t* const* grid, int n) {
    std::string raw(n * n, '\0');
    for (int i = 0; i < n; ++i) memcpy(&raw[i * n], grid[i], n);
    return raw;
}

int Settle(CGameLogic& logic) {
    int steps = 0;
    while (logic.ResolveStep()) ++steps;
    return steps;
}

struct Replay {
    CGameLogic local, mirror;
    int n = 0;
    int games = 0, moves = 0, rejected = 0, stuck = 0, won = 0;

    int Init(int size) {
        n = size;
        const int status = local.Init(nullptr, size);
        return status == KE_OK ? mirror.Init(nullptr, size) : status;
    }
    bool Same(const uint8_t* const* grid, const std::string& raw) const { return ::Same(grid, n, raw); }
    std::string Snapshot(const uint8_t* const* grid) const { return ::Snapshot(grid, n); }

    // An empty answer when the line agrees with both boards, else what differs.
    std::string Apply(const std::string& line) {
        char kind = 0;
        if (sscanf(line.c_str(), "%c", &kind) != 1) return "empty line";
        if (kind == 'G') {
            unsigned long seed = 0;
            if (sscanf(line.c_str(), "G %lu", &seed) != 1) return "bad game line";
            local.SetSeed(static_cast<uint32_t>(seed));
            mirror.SetSeed(static_cast<uint32_t>(seed));
            ++games;
            return "";
        }
        if (kind == 'F') {
            char gems[256], owners[256];
            if (sscanf(line.c_str(), "F %255s %255s", gems, owners) != 2) return "bad fill line";
            local.FillBoard();
            mirror.FillBoard();
            const std::string raw = Raw(gems);
            if (!Same(local.GetGems(), raw)) return "fill differs: " + GemText(local);
            if (!Same(mirror.GetGems(), raw)) return "mirrored fill differs";
            if (!Same(local.GetOwners(), Raw(owners))) return "fill owners differ";
            return "";
        }
        if (kind == 'X') {
            int i, j, d;
            if (sscanf(line.c_str(), "X %d %d %d", &i, &j, &d) != 3) return "bad rejection line";
            const std::string before = Snapshot(local.GetGems());
            if (local.IsValidSwap(i, j, d) != 0) return "swap the model rejects is valid";
            if (local.DoSwap(1, i, j, d) != 0) return "swap the model rejects is done";
            if (!Same(local.GetGems(), before)) return "rejected swap changed the board";
            ++rejected;
            return "";
        }
        if (kind == 'E') {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    for (int d = 0; d < 4; ++d)
                        if (local.IsValidSwap(i, j, d)) return "the model finds no valid swap, the board does";
            ++stuck;
            return "";
        }
        if (kind != 'M') return "unknown line";
        int mover, i, j, d, steps, countLocal, countOpponent, over, winner;
        char gems[256], owners[256];
        if (sscanf(line.c_str(), "M %d %d %d %d %d %255s %255s %d %d %d %d", &mover, &i, &j, &d, &steps,
                   gems, owners, &countLocal, &countOpponent, &over, &winner) != 11)
            return "bad move line";
        const std::string before = Snapshot(local.GetGems());
        if (local.IsValidSwap(i, j, d) != 1) return "swap the model accepts is not valid";
        if (!Same(local.GetGems(), before)) return "the swap test changed the board";
        if (local.DoSwap(mover, i, j, d) != 1) return "swap the model accepts is not done";
        if (mirror.DoSwap(1 - mover, i, j, d) != 1) return "mirrored swap is not done";
        const int taken = Settle(local);
        if (taken != steps) return "steps " + std::to_string(taken) + ", model " + std::to_string(steps);
        if (Settle(mirror) != steps) return "mirrored steps differ";
        const std::string raw = Raw(gems);
        if (!Same(local.GetGems(), raw)) return "board differs: " + GemText(local);
        if (!Same(local.GetOwners(), Raw(owners))) return "owners differ: " + OwnerText(local, false);
        if (!Same(mirror.GetGems(), raw)) return "mirrored board differs";
        if (!Same(mirror.GetOwners(), Raw(owners, true)))
            return "mirrored owners differ: " + OwnerText(mirror, true);
        if (local.CountOwnedLocal() != countLocal || local.CountOwnedOpponent() != countOpponent)
            return "counts differ";
        if (mirror.CountOwnedLocal() != countOpponent || mirror.CountOwnedOpponent() != countLocal)
            return "mirrored counts differ";
        if (local.IsGameOver() != over || mirror.IsGameOver() != over) return "game over differs";
        if (local.GetWinner() != winner) return "winner differs";
        if (mirror.GetWinner() != (winner < 0 ? -1 : 1 - winner)) return "mirrored winner differs";
        ++moves;
        won += over;
        return "";
    }
};

// Replays the model's trace of games on an n x n board; an empty answer when every line agrees.
std::string ReplayTrace(Replay& replay, int size, int games) {
    if (replay.Init(size) != KE_OK) return "init failed";
    const std::string command = std::string(KOLVAR_PYTHON) + " " + KOLVAR_TEST_DIR +
                                "/../../tools/devserver/board.py trace --games " + std::to_string(games) +
                                " --size " + std::to_string(size);
    FILE* trace = popen(command.c_str(), "r");
    if (!trace) return "cannot run the model";
    char* buffer = nullptr;
    size_t capacity = 0;
    long number = 0;
    std::string game, failure;
    while (getline(&buffer, &capacity, trace) > 0) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        ++number;
        if (!failure.empty()) continue;  // drain the pipe so the model can finish
        if (line[0] == 'G') game = line;
        failure = replay.Apply(line);
        if (!failure.empty()) failure = "line " + std::to_string(number) + " (" + game + "): " + failure;
    }
    free(buffer);
    const int status = pclose(trace);
    if (failure.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) failure = "the model failed";
    return failure;
}

}  // namespace

TEST(GameLogicModel, MatchesTheIndependentModelAndItsMirror) {
    Replay replay;
    EXPECT_EQ("", ReplayTrace(replay, 10, 10000));
    EXPECT_EQ(10000, replay.games);
    EXPECT_GT(replay.moves, 20000);
    EXPECT_GT(replay.rejected, 20000);
    EXPECT_GT(replay.won, 50);
}

// Edges, the end rule and the run search at other sizes: a 3 x 3 board holds few runs, boards of
// 6 x 6 and less can never be won (45 cells), and columns shorter and longer than one eight-cell
// step of the run search.
TEST(GameLogicModel, MatchesTheModelAtEverySizeFrom3To12) {
    for (int size = 3; size <= 12; ++size) {
        if (size == 10) continue;  // above, with ten times the games
        Replay replay;
        EXPECT_EQ("", ReplayTrace(replay, size, 1000)) << size << " x " << size;
        EXPECT_EQ(1000, replay.games) << size;
        EXPECT_GT(replay.moves, size == 3 ? 500 : 2000) << size;
        EXPECT_GT(replay.rejected, 2000) << size;
        if (size >= 8) EXPECT_GT(replay.won, 0) << size;
        if (size <= 6) EXPECT_EQ(0, replay.won) << size;
        if (size <= 6) EXPECT_GT(replay.stuck, 0) << size;
    }
}
