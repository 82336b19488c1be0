/*
 * Runs one gem: pointer input picks a direction, StartSwap animates the exchange and puts the move
 * to the logic, and OnUpdate then takes the move through its phases. The flags m_swapping,
 * m_swapBack, m_fall, m_check and m_turnEnd live in the gem that started the move, and that gem
 * drives captures, falls and the turn change for the whole board. An accepted move goes from swap
 * to check, alternates fall and check until HasMatch finds nothing, then ends the turn; a rejected
 * one plays the swap in reverse. Colours and owners come from the logic, and the scene follows
 * them.
 */
#include "Quarnel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "GameLogic.h"
#include "GameMoveQueue.h"
#include "KolvarRandom.h"
#include "QuarnelBg.h"
#include "ZuzudeveGameHost.h"
#include "ZuzudeveRoot.h"

// Opposite directions lie two entries apart, so (d + 2) % 4 turns one round: 0 (right) gives 2
// (left), 3 (up) gives 1 (down). The arrow's frames use the same order.
const int CQuarnel::kStep[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};

namespace {
// Falls and refills move at this speed too, not just swaps.
const float kSwapSpeed = 350.0f;
}  // namespace

int CQuarnel::Init(CGameElement* parent, const CKolvarString& name, CKolvarSurface* image,
                   int colour, int size, int i, int j)
{
    // The order matters: GetRoot is asked once Create has attached the gem, the frame grid
    // precedes SetColour, which picks a frame in it, and m_cellSize must be set before SnapToCell
    // uses it.
    Create(parent, name, image, 0, 0, 0, 0);
    m_board = static_cast<CZuzudeveRoot*>(GetRoot());
    m_logic = m_board ? m_board->GetLogic() : nullptr;
    m_size = size;
    m_i = i;
    m_j = j;
    SetFrameGrid(5, 1);
    SetColour(colour);
    m_cellSize = (parent && size > 0) ? static_cast<float>(parent->GetWidth()) / size : 0.0f;
    SnapToCell();
    // BuildScene makes this layer before the gems, so the lookup can succeed. When it is null,
    // captures throw no splurts and no combo picture appears.
    m_effects = m_board ? m_board->FindChild(CKolvarString("Effects1")) : nullptr;
    return 1;
}

// The colour doubles as the frame index in the 5 x 1 grid, so it should stay within 0..4.
void CQuarnel::SetColour(int colour)
{
    m_colour = colour;
    SetFrame(colour);
}

// Row 0 is at the bottom while y grows downwards, hence the flip of j. With 60-unit cells and size
// 9, cell (2, 0) gives x = 30 + 120 = 150 and y = 30 + 480 = 510.
void CQuarnel::GetCellCentre(int i, int j, int* x, int* y)
{
    *x = static_cast<int>(m_cellSize * 0.5f + i * m_cellSize);
    *y = static_cast<int>(m_cellSize * 0.5f + (m_size - 1 - j) * m_cellSize);
}

void CQuarnel::SetCell(int i, int j)
{
    m_i = i;
    m_j = j;
    SnapToCell();
}

void CQuarnel::SnapToCell()
{
    int x = 0, y = 0;
    GetCellCentre(m_i, m_j, &x, &y);
    SetPosition(x, y);
}

// Writes the new cell only. The old entry is not cleared; it stays until the gem that moves in
// there overwrites it.
void CQuarnel::EnterBoardGrid(int i, int j)
{
    if (m_board)
        m_board->SetQuarnel(i, j, this);
}

// Null, diagonal neighbours and the gem itself all give DIR_NONE.
int CQuarnel::DirectionTo(const CQuarnel* other) const
{
    if (!other)
        return DIR_NONE;
    for (int d = 0; d < 4; ++d)
        if (other->m_i == m_i + kStep[d][0] && other->m_j == m_j + kStep[d][1])
            return d;
    return DIR_NONE;
}

void CQuarnel::ResetCursor(CGameElement* cursor)
{
    cursor->RemoveAllAnimators();
    cursor->SetFrame(0);
    cursor->SetPosition(GetX(), GetY());
    cursor->SetVisible(1);
}

// The step is cut to int: with cells of 65.5 units, 0.5 gives 32, about the border between two
// gems, and 1.0 gives 65, about the neighbour's centre.
void CQuarnel::PlaceTowards(CGameElement* element, int direction, float cells)
{
    // Scene y grows downwards while rows count upwards.
    const int step = static_cast<int>(m_cellSize * cells);
    element->SetPosition(GetX() + kStep[direction][0] * step, GetY() - kStep[direction][1] * step);
}

int CQuarnel::OnPointerDown(int x, int y)
{
    m_pressX = x;
    m_pressY = y;
    if (!m_board)
        return 1;
    CQuarnel* selected = m_board->GetSelected();
    // The direction runs from the pressed gem to the selected one, so the pressed gem starts the
    // swap and carries the move's flags.
    const int toSelected = selected && selected != this ? DirectionTo(selected) : DIR_NONE;
    if (toSelected != DIR_NONE) {
        m_direction = toSelected;
        if (CGameElement* cursor2 = m_board->GetCursor(2))
            ResetCursor(cursor2);
        // This sets m_swapping, which makes OnPointerUp of the same tap return without starting a
        // second swap.
        StartSwap(toSelected, m_board->GetCurrentPlayer());
        m_board->SetSelected(nullptr);
    } else {
        if (CGameElement* cursor1 = m_board->GetCursor(1))
            ResetCursor(cursor1);
        m_board->SetSelected(this);
    }
    if (CGameElement* arrow = m_board->GetArrow())
        arrow->SetVisible(0);
    return 1;
}

void CQuarnel::OnPointerMove(int x, int y)
{
    if (!m_board || m_board->GetCaptured() != this || m_swapping)
        return;
    CGameElement* arrow = m_board->GetArrow();
    CGameElement* cursor2 = m_board->GetCursor(2);
    // Back over the gem itself the drag is withdrawn: a release here starts nothing.
    if (HitTest(x, y)) {
        m_direction = DIR_NONE;
        if (arrow)
            arrow->SetVisible(0);
        if (cursor2)
            cursor2->SetVisible(0);
        return;
    }
    const int dx = x - m_pressX;
    const int dy = y - m_pressY;
    int chosen = DIR_NONE;
    // The longer axis wins and a tie counts as vertical: dx = 30, dy = -20 is right, dx = 20, dy =
    // -20 is up. A direction that would leave the board is not chosen.
    if (std::abs(dx) > std::abs(dy)) {
        if (dx > 0 && m_i < m_size - 1)
            chosen = DIR_RIGHT;
        else if (dx <= 0 && m_i > 0)
            chosen = DIR_LEFT;
    } else {
        if (dy <= 0 && m_j < m_size - 1)
            chosen = DIR_UP;
        else if (dy > 0 && m_j > 0)
            chosen = DIR_DOWN;
    }
    // When the drag points off the board, the last valid direction stays in force.
    if (chosen != DIR_NONE)
        m_direction = chosen;
    if (m_direction == DIR_NONE)
        return;
    if (arrow) {
        arrow->SetFrame(m_direction);
        // Only the arrow's visibility depends on the logic's verdict. The direction is kept either
        // way, so a release still starts the swap and lets it return.
        arrow->SetVisible(m_logic && m_logic->IsValidSwap(m_i, m_j, m_direction) == 1 ? 1 : 0);
        PlaceTowards(arrow, m_direction, 0.5f);
    }
    if (cursor2) {
        cursor2->SetVisible(1);
        PlaceTowards(cursor2, m_direction, 1.0f);
    }
}

void CQuarnel::OnPointerUp(int x, int y)
{
    (void)x;
    (void)y;
    if (!m_board || m_swapping)
        return;
    if (CGameElement* arrow = m_board->GetArrow())
        arrow->SetVisible(0);
    if (m_direction != DIR_NONE) {
        m_board->SetSelected(nullptr);
        StartSwap(m_direction, m_board->GetCurrentPlayer());
    }
}

void CQuarnel::StartSwap(int direction, int mover)
{
    if (direction < 0 || direction > 3 || !m_board)
        return;
    const int ni = m_i + kStep[direction][0];
    const int nj = m_j + kStep[direction][1];
    // A neighbour off the board has no gem to trade places with.
    if (ni < 0 || nj < 0 || ni >= m_size || nj >= m_size)
        return;
    CQuarnel* neighbour = m_board->GetQuarnel(ni, nj);
    if (!neighbour)
        return;
    // The cell from before the swap. SetCell rewrites m_i and m_j when a gem arrives, while the
    // logic and the message need the starting cell.
    const int i = m_i, j = m_j;
    CSlotAnimator* mine = new (std::nothrow) CSlotAnimator;
    if (mine)
        mine->Start(this, static_cast<float>(GetX()), static_cast<float>(GetY()), ni, nj,
                    kSwapSpeed, nullptr);
    CSlotAnimator* theirs = new (std::nothrow) CSlotAnimator;
    if (theirs)
        theirs->Start(neighbour, static_cast<float>(neighbour->GetX()),
                      static_cast<float>(neighbour->GetY()), i, j, kSwapSpeed, nullptr);
    m_board->PlaySound(m_board->GetSwapSound());
    m_swapping = 1;
    // Every phase of the move starts here; OnUpdate lets go once they are all over.
    SetUpdateWanted(1);
    // An animation only, as in the swap back: the logic is not asked, and the move gets neither a
    // check nor a turn end.
    if (mover == -1 || !m_logic)
        return;
    // The swap back returns along this swap's own direction, also for a received move that no
    // drag on this device chose.
    m_direction = direction;
    // The logic rules on the move at once, while the gems are still travelling. On 0 the turn
    // timer keeps running and nothing is sent, so the player still has the turn.
    if (m_logic->DoSwap(mover == 1 ? 1 : 0, i, j, direction) == 0) {
        m_swapBack = 1;
        return;
    }
    IZuzudeveGameHost* host = m_board->GetHost();
    if (host) {
        host->StopTurnTimer();
        if (mover == 1) {
            uint8_t message[CGameMoveQueue::MOVE_LENGTH];
            CGameMoveQueue::WriteMove(message, i, j, direction);
            host->SendMoveData(message, sizeof message);
            host->ClearLocalTimeOuts();
        }
    }
    // Both are set together; OnUpdate tests m_check before m_turnEnd, so the turn passes only
    // after the last capture.
    m_check = 1;
    m_turnEnd = 1;
    m_direction = DIR_NONE;
}

// The coordinates come from elements of the Board layer. They fit the cursor layer because both
// are created with the same size and Layout gives them the same position.
void CQuarnel::MakeFlash(CKolvarSurface* image, int x, int y)
{
    CGameElement* layer = m_board ? m_board->GetCursorLayer() : nullptr;
    if (!layer)
        return;
    CGameElement* flash = new (std::nothrow) CGameElement;
    if (!flash)
        return;
    flash->Create(layer, CKolvarString(""), image, x, y, 0, 0);
    flash->SetFrameGrid(5, 4);
    CFrameAnimator* frames = new (std::nothrow) CFrameAnimator;
    if (!frames)
        return;
    // Frames 0 to 19 cover the whole 5 x 4 grid; the callback then takes the element away.
    frames->Start(flash, 0, 19, 25.0f, 0);
    frames->SetCompletionCallback(RemoveFinishedElement, flash);
}

void CQuarnel::OnUpdate(float seconds)
{
    (void)seconds;
    // No phase is left, so the gem stops asking for updates until StartSwap asks again.
    if (!m_swapping && !m_swapBack && !m_fall && !m_check && !m_turnEnd) {
        SetUpdateWanted(0);
        return;
    }
    // Each phase waits until the Board layer is at rest. Flashes and splurts live in other layers
    // and do not hold up the move.
    CGameElement* layer = GetParent();
    if (!m_board || !layer || layer->CountAnimators(-1) > 0)
        return;
    // The gem now sits in the neighbour's cell, so the opposite direction leads home: a swap right
    // from (2, 3) left it at (3, 3), and left brings it back. StartSwap sets m_swapping again, and
    // with m_swapBack cleared the next idle frame finishes normally.
    if (m_swapping && m_swapBack) {
        StartSwap((m_direction + 2) % 4, -1);
        m_direction = DIR_NONE;
        m_swapBack = 0;
        return;
    }
    if (m_swapping) {
        for (int n = 1; n <= 2; ++n) {
            CGameElement* cursor = m_board->GetCursor(n);
            if (cursor && cursor->IsVisible()) {
                MakeFlash(cursor->GetImage(), cursor->GetX(), cursor->GetY());
                cursor->SetVisible(0);
            }
        }
        m_swapping = 0;
    }
    // A fall comes before the check because Check sets m_fall and leaves m_check on: the board has
    // to be refilled before runs are looked for again.
    if (m_fall)
        FallAndRefill();
    else if (m_check)
        Check();
    else if (m_turnEnd)
        TurnEnd();
}

// Treats each column alone: survivors drop into the gaps, then the captured gems are reused as the
// new ones on top. It reads the matched grid that ResolveStep left in an earlier frame, so nothing
// may change that grid in between.
void CQuarnel::FallAndRefill()
{
    m_fall = 0;
    const uint8_t* const* matched = m_logic ? m_logic->GetMatched() : nullptr;
    const uint8_t* const* gems = m_logic ? m_logic->GetGems() : nullptr;
    if (!matched || !gems)
        return;
    void* context = m_logic->GetContext();
    const int n = m_size;
    // One column's captured gems, so the board size must not exceed MAX_SIZE.
    CQuarnel* captured[CGameLogic::MAX_SIZE];
    for (int i = 0; i < n; ++i) {
        int d = -1, emptied = 0, soundGiven = 0;
        for (int j = 0; j < n; ++j) {
            CQuarnel* gem = m_board->GetQuarnel(i, j);
            if (matched[i][j] != 255) {
                if (d < 0)
                    d = j;
                captured[emptied++] = gem;
                continue;
            }
            // d is the lowest free row. With rows 2 to 4 captured, the gem of row 5 goes to 2 and
            // that of row 6 to 3; gems below the first gap stay put.
            if (d < 0 || !gem)
                continue;
            IKolvarSoundSource* sound = nullptr;
            if (!soundGiven) {
                sound = m_board->GetHitSound(KE_RandomInt(context, 0, 11));
                soundGiven = 1;
            }
            CSlotAnimator* slot = new (std::nothrow) CSlotAnimator;
            if (slot)
                slot->Start(gem, static_cast<float>(gem->GetX()), static_cast<float>(gem->GetY()),
                            i, d, kSwapSpeed, sound);
            ++d;
        }
        // The captured gems come back as the new ones, stacked above the board in order.
        for (int c = 0; c < emptied; ++c) {
            CQuarnel* gem = captured[c];
            if (!gem)
                continue;
            // With size 9 and three captured, the new gems take rows 6, 7 and 8. At 60 units a
            // cell they start at y = -30, -90 and -150 and end at 150, 90 and 30, so each falls
            // 180 units, as far as the survivors above the gap.
            const int k = n - emptied + c;
            gem->SetColour(gems[i][k]);
            gem->SetVisible(1);
            const float fromY = -static_cast<float>(
                static_cast<int>(m_cellSize * 0.5f + m_cellSize * (k - (n - emptied))));
            IKolvarSoundSource* sound =
                c == 0 ? m_board->GetHitSound(KE_RandomInt(context, 0, 11)) : nullptr;
            CSlotAnimator* slot = new (std::nothrow) CSlotAnimator;
            if (slot)
                slot->Start(gem, static_cast<float>(gem->GetX()), fromY, i, k, kSwapSpeed, sound);
        }
    }
}

void CQuarnel::Check()
{
    const int n = m_size;
    IZuzudeveGameHost* host = m_board->GetHost();
    // m_check stays set, so after the fall this runs again and catches runs made by the refill.
    if (m_logic && m_logic->HasMatch() == 1) {
        m_logic->ResolveStep();
        m_fall = 1;
        const uint8_t* const* owners = m_logic->GetOwners();
        const uint8_t* const* matched = m_logic->GetMatched();
        // The cast turns a stored 255 into -1, which hides the cell.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (CQuarnelBg* cell = m_board->GetQuarnelBg(i, j))
                    cell->SetOwner(static_cast<int8_t>(owners[i][j]));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                CQuarnel* gem = m_board->GetQuarnel(i, j);
                if (matched[i][j] == 255 || !gem)
                    continue;
                CScrewAnimator* screw = new (std::nothrow) CScrewAnimator;
                if (screw)
                    screw->Start(gem, 6.0f);
                MakeFlash(m_board->GetFlashImage(), gem->GetX(), gem->GetY());
                for (int p = 0; p < 4 && m_effects; ++p)
                    if (CSplurtAnimator::Throw(m_effects, gem, 5, gem->GetColour(), 1.0f,
                                               -0.66f) != 1)
                        break;
            }
        // The combo starts at -1, so the first capture plays sound 0. After 8 it goes back to 7
        // and alternates, while m_steps keeps the true count for the notice.
        m_combo += 1;
        ++m_steps;
        if (m_combo > 8)
            m_combo = 7;
        m_board->PlaySound(m_board->GetRemoveSound(m_combo));
        if (host)
            host->SetScoreBars(m_logic->CountOwnedLocal() / 45.0f,
                               m_logic->CountOwnedOpponent() / 45.0f);
        return;
    }
    m_check = 0;
    // Once the board is still, every gem takes the logic's colour for the cell it reports, so the
    // picture matches the logic before the next move.
    const uint8_t* const* gems = m_logic ? m_logic->GetGems() : nullptr;
    for (int i = 0; i < n && gems; ++i)
        for (int j = 0; j < n; ++j)
            if (CQuarnel* gem = m_board->GetQuarnel(i, j))
                gem->SetColour(gems[gem->GetCellI()][gem->GetCellJ()]);
    // Above 1 means at least three capture steps in this move.
    if (m_combo > 1) {
        if (host)
            host->ShowNotice(NOTICE_CAPTURE_STEPS, TEXT_CAPTURE_STEPS, m_steps);
        // The turn has not passed yet, so this is still the player who moved; only the local
        // player gets the picture and sound.
        if (m_board->GetCurrentPlayer() == 1 && m_effects) {
            CGameElement* combo = new (std::nothrow) CGameElement;
            CGameElement* layer = m_board->GetBoardLayer();
            if (combo && layer) {
                combo->Create(m_effects, CKolvarString("Combo"), m_board->GetComboImage(),
                              layer->GetWidth() / 2, layer->GetHeight() / 2, 0, 0);
                CComboAnimator* grow = new (std::nothrow) CComboAnimator;
                if (grow)
                    grow->Start(combo, 0.8f, 1);
            } else {
                delete combo;
            }
            m_board->PlaySound(m_board->GetComboSound());
        }
    }
    m_combo = -1;
    m_steps = 0;
}

// A finished game keeps its current player. Otherwise the host is told only when the turn comes to
// the local player, after an opponent's move.
void CQuarnel::TurnEnd()
{
    m_turnEnd = 0;
    if (!m_logic || m_logic->IsGameOver() == 1)
        return;
    const int player = 1 - m_board->GetCurrentPlayer();
    m_board->SetCurrentPlayer(player);
    if (player == 1)
        if (IZuzudeveGameHost* host = m_board->GetHost())
            host->NextTurn(-1);
}
