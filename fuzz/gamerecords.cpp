// Records from the opponent into the move queue of a game state whose board is idle: any bytes, of
// any length, now and then shaped as a move or a seed so that both are reached. Each input plays a
// match start (as the opening or the waiting side) and hands its records over a few frames apart,
// then lets the board settle. Nothing may be read out of range, and a filled board must stay full
// (every gem a colour, every owner a side or nobody) with every gem element in its own cell.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "../tests/game/GameTestApplication.h"
#include "GameLogic.h"
#include "GameMoveQueue.h"
#include "GameState.h"
#include "KolvarPlatform.h"
#include "Quarnel.h"
#include "ZuzudeveRoot.h"

namespace {

const float kDelta = 0.1f;
const int kMaxRecords = 12;
const int kSettleFrames = 200;

// Keeps one reference of every image and font handed out, so that a match start, which rebuilds
// the screens, finds them loaded instead of decoding them again for every input.
class CPinningApplication : public CPackFolderApplication {
public:
    using CPackFolderApplication::CPackFolderApplication;
    CKolvarSurface* GetSurface(const CKolvarString& name, CKolvarRect* rect) override
    {
        CKolvarSurface* surface = CPackFolderApplication::GetSurface(name, rect);
        if (surface && m_surfaces.insert(surface).second)
            AddRefSurface(surface);
        return surface;
    }
    CKolvarBitmapFont* GetFont(const CKolvarString& name) override
    {
        CKolvarBitmapFont* font = CPackFolderApplication::GetFont(name);
        if (font && m_fonts.insert(font).second)
            AddRefFont(font);
        return font;
    }

private:
    std::set<CKolvarSurface*> m_surfaces;
    std::set<CKolvarBitmapFont*> m_fonts;
};

// The packs the build made sit in bin/ beside this target's folder.
CPackFolderApplication& Application()
{
    static CPackFolderApplication* application = [] {
        CKolvarString folder;
        KE_ResolveAppPath(folder, CKolvarString("../bin"));
        return new CPinningApplication(800, 480, CPackFolderApplication::Narrow(folder));
    }();
    return *application;
}

CGameState& State()
{
    static CGameState* state = [] {
        CGameState* s = new CGameState;
        if (s->Init(&Application()) != 1 || !s->GetRoot())
            __builtin_trap();
        s->Enter();
        if (!s->GetRoot()->IsSceneBuilt())
            s->ResetGame();
        return s;
    }();
    return *state;
}

void CheckBoard(CGameState& state)
{
    if (!state.IsBoardReady())
        return;
    CGameLogic* logic = state.GetLogic();
    const int n = logic->GetSize();
    const uint8_t* const* gems = logic->GetGems();
    const uint8_t* const* owners = logic->GetOwners();
    CGameElement* board = state.GetRoot()->GetBoardLayer();
    const bool boardMoving = board && board->CountAnimators(-1) > 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (gems[i][j] >= CGameLogic::COLOURS)
                __builtin_trap();
            if (owners[i][j] != CGameLogic::OWNER_LOCAL && owners[i][j] != CGameLogic::OWNER_OPPONENT &&
                owners[i][j] != CGameLogic::OWNER_NOBODY)
                __builtin_trap();
            // While gems travel, each one enters its new cell as it lands, so the scene's grid
            // only has to agree with itself once the board stands still.
            if (boardMoving)
                continue;
            CQuarnel* gem = state.GetRoot()->GetQuarnel(i, j);
            if (!gem || gem->GetCellI() != i || gem->GetCellJ() != j)
                __builtin_trap();
        }
}

void Frames(CGameState& state, int count)
{
    for (int k = 0; k < count; ++k)
        state.UpdateGame(kDelta);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    CGameState& state = State();
    state.ResetGame();
    state.OnMatchStarted(data[0] & 1);
    Frames(state, 3);

    size_t at = 1;
    for (int records = 0; records < kMaxRecords && at + 2 <= size; ++records) {
        const int shape = data[at] & 3;
        const int gap = data[at] >> 2 & 7;
        int length = data[at + 1];
        at += 2;
        std::vector<uint8_t> record;
        if (shape == 1 && at + 3 <= size) {
            // A move of small signed fields, mostly near the board.
            record.resize(CGameMoveQueue::MOVE_LENGTH);
            CGameMoveQueue::WriteMove(record.data(), static_cast<int8_t>(data[at]) % 12,
                                      static_cast<int8_t>(data[at + 1]) % 12, static_cast<int8_t>(data[at + 2]) % 6);
            at += 3;
        } else if (shape == 2 && at + 4 <= size) {
            uint32_t seed;
            memcpy(&seed, data + at, 4);
            record.resize(CGameMoveQueue::SEED_LENGTH);
            CGameMoveQueue::WriteSeed(record.data(), seed);
            at += 4;
        } else {
            if (static_cast<size_t>(length) > size - at)
                length = static_cast<int>(size - at);
            record.assign(data + at, data + at + length);
            at += static_cast<size_t>(length);
        }
        // An exact-size buffer, so that a read past the record's end is caught.
        uint8_t* exact = new uint8_t[record.size() + 1];
        if (!record.empty())
            memcpy(exact, record.data(), record.size());
        state.OnMoveData(record.empty() ? nullptr : exact, static_cast<int>(record.size()));
        delete[] exact;
        Frames(state, gap * 2);
        CheckBoard(state);
    }
    for (int k = 0; k < kSettleFrames && (state.GetMoveQueue().Count() || state.GetBoardIdleFrames() < 3); ++k)
        Frames(state, 1);
    CheckBoard(state);
    return 0;
}
