// CGameLogic: the capture game's rule engine: board, colour generator, swaps, captures, gravity,
// refill and the end rule. Both devices of a match run one and stay in step from seed and moves alone.
#pragma once

#include <stdint.h>

class CGameLogic {
public:
    enum : uint8_t { EMPTY = 255 };
    enum : uint8_t { OWNER_OPPONENT = 0, OWNER_LOCAL = 1, OWNER_NOBODY = 255 };
    enum : int { COLOURS = 5, WIN_ABOVE = 44, MAX_SIZE = 255 };

    CGameLogic();
    CGameLogic(const CGameLogic&) = delete;
    CGameLogic& operator=(const CGameLogic&) = delete;

    // KE_OK; KE_BAD_ARGUMENT for a size outside 1..MAX_SIZE, KE_OUT_OF_MEMORY when a grid cannot be
    // allocated (the object is then left without grids, as after Free).
    virtual int Init(void* context, int size);
    virtual void Free();
    // Clears a forced end, draws a new seed and empties every cell of the three grids.
    virtual void Reset();
    // A seed drawn uniformly from 0..16383, never one of the five values the generator avoids.
    virtual void NewSeed();
    // Any 32-bit value, as received from the peer.
    virtual void SetSeed(uint32_t seed);
    virtual uint32_t GetSeed() const;
    virtual int NextColour();
    // Fills the board, settles every run the fill made and clears all owners.
    virtual void FillBoard();
    virtual int GetSize() const;
    // Row-pointer grids indexed [i][j]: i the column from the left, j the row from the bottom.
    virtual const uint8_t* const* GetGems() const;
    virtual const uint8_t* const* GetMatched() const;
    virtual const uint8_t* const* GetOwners() const;
    virtual int HasMatch() const;
    // One capture, gravity and refill step for the current mover; 1 when something was captured.
    virtual int ResolveStep();
    // Directions: 0 right (i + 1), 1 down (j - 1), 2 left (i - 1), 3 up (j + 1).
    virtual int IsValidSwap(int i, int j, int direction);
    // Mover 1 the local player, 0 the opponent. Keeps the swap and answers 1 when it makes a run;
    // the caller then calls ResolveStep until it answers 0.
    virtual int DoSwap(int mover, int i, int j, int direction);
    virtual int CountOwnedLocal() const;
    virtual int CountOwnedOpponent() const;
    virtual int IsGameOver() const;
    // 1 the local player, 0 the opponent, -1 nobody.
    virtual int GetWinner() const;
    virtual void* GetContext() const;
    virtual void ForceEnd();

    virtual ~CGameLogic();

protected:
    // Exchanges the two cells when both lie on the board; 0 (nothing done) otherwise.
    int SwapCells(int i, int j, int direction);
    int CountOwner(uint8_t owner) const;
    // Whether the gem at (i, j) lies in a run of three or more along its column or row.
    int RunThrough(int i, int j) const;
    // After SwapCells(i, j, direction): whether the board now holds a run (HasMatch's answer).
    int SwappedRun(int i, int j, int direction) const;

    void* m_context;
    uint32_t m_state;
    int m_size;
    uint8_t** m_gems;
    uint8_t** m_matched;
    uint8_t** m_owners;
    int m_mover;
    int m_forcedEnd;
};
