// The board logic driven by what a peer controls: the seed and a sequence of moves (mover, column,
// row, direction, any values). Every move must settle, leave a full board without runs and keep the
// counts within the board.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "GameLogic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t seed;
    memcpy(&seed, data, 4);
    CGameLogic logic;
    logic.Init(nullptr, 10);
    logic.SetSeed(seed);
    logic.FillBoard();
    for (size_t at = 4; at + 4 <= size; at += 4) {
        const int8_t* move = reinterpret_cast<const int8_t*>(data + at);
        if (!logic.DoSwap(move[0], move[1], move[2], move[3])) continue;
        int steps = 0;
        while (logic.ResolveStep())
            if (++steps > 10000) __builtin_trap();
        if (logic.HasMatch()) __builtin_trap();
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
                if (logic.GetGems()[i][j] > 4) __builtin_trap();
        if (logic.CountOwnedLocal() + logic.CountOwnedOpponent() > 100) __builtin_trap();
        if (logic.IsGameOver()) break;
    }
    return 0;
}
