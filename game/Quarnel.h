// CQuarnel: one gem of the board: its colour and cell, the player's press, drag and release on
// it, and the swap it starts. The slot animator moves it into its cell through ISlotTarget.
#pragma once

#include "GameAnimators.h"
#include "GameElement.h"

class CGameLogic;
class CZuzudeveRoot;

class CQuarnel : public CGameElement, public ISlotTarget {
public:
    enum : int { DIR_NONE = -1, DIR_RIGHT = 0, DIR_DOWN = 1, DIR_LEFT = 2, DIR_UP = 3 };

    // 1. Natural size, a 5 x 1 frame grid showing the colour, placed at its cell's centre (the
    // cell is the parent's width / size). The parent's root must be a CZuzudeveRoot.
    virtual int Init(CGameElement* parent, const CKolvarString& name, CKolvarSurface* image,
                     int colour, int size, int i, int j);

    // Press: a tap on the selected gem's neighbour swaps them, any other tap selects. Always 1.
    int OnPointerDown(int x, int y) override;
    // Drag while holding the capture: the direction away from the press, shown by the arrow
    // (only when it makes a run) and the second cursor.
    void OnPointerMove(int x, int y) override;
    // Release: the chosen direction, if any, starts the swap.
    void OnPointerUp(int x, int y) override;

    // Starts the swap with the neighbour in that direction; mover 1 local, 0 opponent, -1 an
    // animation only. Nothing towards -1 or off the board.
    void StartSwap(int direction, int mover);

    // The turn machine: one phase of the move this gem started, in a frame in which nothing on
    // the "Board" layer moves.
    void OnUpdate(float seconds) override;

    void SetColour(int colour);
    void SnapToCell();
    // The direction from this gem towards a 4-neighbour gem; -1 when not adjacent.
    int DirectionTo(const CQuarnel* other) const;

    // ISlotTarget
    CGameElement* GetSlotElement() override { return this; }
    void GetCellCentre(int i, int j, int* x, int* y) override;
    void SetCell(int i, int j) override;
    void EnterBoardGrid(int i, int j) override;

    int GetColour() const { return m_colour; }
    int GetCellI() const { return m_i; }
    int GetCellJ() const { return m_j; }
    float GetCellSize() const { return m_cellSize; }
    int GetChosenDirection() const { return m_direction; }
    int IsSwapping() const { return m_swapping; }
    int IsSwapBack() const { return m_swapBack; }
    int IsChecking() const { return m_check; }
    int IsTurnEnd() const { return m_turnEnd; }
    int IsFalling() const { return m_fall; }
    int GetCombo() const { return m_combo; }

    enum : int { NOTICE_CAPTURE_STEPS = 14, TEXT_CAPTURE_STEPS = 217 };

    // Cell steps of the four directions: right, down, left, up (row 0 at the bottom).
    static const int kStep[4][2];

private:
    // Places an overlay of the "Board" layer d cells (cut to int) from this gem towards the
    // direction.
    void PlaceTowards(CGameElement* element, int direction, float cells);
    void ResetCursor(CGameElement* cursor);
    // A self-removing 20-frame flash of the image in the cursor layer.
    void MakeFlash(CKolvarSurface* image, int x, int y);
    void FallAndRefill();
    void Check();
    void TurnEnd();

    CZuzudeveRoot* m_board = nullptr;
    CGameLogic* m_logic = nullptr;
    CGameElement* m_effects = nullptr;
    int m_colour = 0;
    int m_size = 0;
    float m_cellSize = 0.0f;
    int m_i = 0, m_j = 0;
    int m_direction = DIR_NONE;
    int m_pressX = 0, m_pressY = 0;
    int m_swapping = 0, m_swapBack = 0, m_fall = 0, m_check = 0, m_turnEnd = 0;
    int m_combo = -1;  // the remove sound's index: 0..8, then 7, 8, 7, ...
    int m_steps = 0;   // capture steps of this move, for the notice
};
