// The board logic driven by what a peer controls: the seed and a sequence of moves (mover, column,
// row, direction, any values). Every move must settle, leave a full board without runs and keep the
// counts within the board. A second board fed the same seed and the same moves as the other device
// of the match (each mover the other way round) must stay equal to the first after every move:
// the same gems and captures, and the owners exchanged.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "GameLogic.h"

namespace {

const int kSize = 10;

bool SameGrid(const uint8_t* const* a, const uint8_t* const* b) {
    for (int i = 0; i < kSize; ++i)
        if (memcmp(a[i], b[i], kSize) != 0) return false;
    return true;
}

bool MirroredOwners(const CGameLogic& a, const CGameLogic& b) {
    for (int i = 0; i < kSize; ++i)
        for (int j = 0; j < kSize; ++j) {
            const uint8_t x = a.GetOwners()[i][j], y = b.GetOwners()[i][j];
            if (x == CGameLogic::OWNER_NOBODY ? y != x : y != 1 - x) return false;
        }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t seed;
    memcpy(&seed, data, 4);
    CGameLogic logic, other;
    logic.Init(nullptr, kSize);
    other.Init(nullptr, kSize);
    logic.SetSeed(seed);
    other.SetSeed(seed);
    logic.FillBoard();
    other.FillBoard();
    if (!SameGrid(logic.GetGems(), other.GetGems()) || logic.GetSeed() != other.GetSeed()) __builtin_trap();
    for (size_t at = 4; at + 4 <= size; at += 4) {
        const int8_t* move = reinterpret_cast<const int8_t*>(data + at);
        const int valid = logic.IsValidSwap(move[1], move[2], move[3]);
        if (other.IsValidSwap(move[1], move[2], move[3]) != valid) __builtin_trap();
        const int done = logic.DoSwap(move[0], move[1], move[2], move[3]);
        if (other.DoSwap(move[0] ? 0 : 1, move[1], move[2], move[3]) != done || done != valid) __builtin_trap();
        if (!done) {
            if (!SameGrid(logic.GetGems(), other.GetGems())) __builtin_trap();
            continue;
        }
        int steps = 0;
        for (;;) {
            const int captured = logic.ResolveStep();
            if (other.ResolveStep() != captured) __builtin_trap();
            if (!SameGrid(logic.GetMatched(), other.GetMatched())) __builtin_trap();
            if (!captured) break;
            if (++steps > 10000) __builtin_trap();
        }
        if (logic.HasMatch() || other.HasMatch()) __builtin_trap();
        for (int i = 0; i < kSize; ++i)
            for (int j = 0; j < kSize; ++j)
                if (logic.GetGems()[i][j] > 4) __builtin_trap();
        if (!SameGrid(logic.GetGems(), other.GetGems()) || !MirroredOwners(logic, other)) __builtin_trap();
        if (logic.GetSeed() != other.GetSeed()) __builtin_trap();
        if (logic.CountOwnedLocal() != other.CountOwnedOpponent() ||
            logic.CountOwnedOpponent() != other.CountOwnedLocal())
            __builtin_trap();
        if (logic.CountOwnedLocal() + logic.CountOwnedOpponent() > kSize * kSize) __builtin_trap();
        if (logic.IsGameOver() != other.IsGameOver()) __builtin_trap();
        if (logic.IsGameOver()) break;
    }
    return 0;
}
