/*
 * Runs the gem game's life on the platform, from loading packs and building the scene to playing a
 * match between two devices and reporting its result. LoadGame creates the board logic and the
 * scene, StartMatch adds the turn logic and exchanges the seed, and UpdateGame then drives
 * everything once per frame. Arriving records are only queued; UpdateGame later takes them one at
 * a time and plays them. Counters of consecutive still frames decide when input opens, when a
 * queued record may start and when the end show and the result follow. The scene reaches sounds,
 * surfaces and the turn logic through the host methods at the end.
 */
#include "GameState.h"

#include <cmath>
#include <new>

#include "GameAnimators.h"
#include "GameLogic.h"
#include "GameRenderer.h"
#include "KivoLanguage.h"
#include "KivoMiniGameTurnLogic.h"
#include "KivoplayApplication.h"
#include "KolvarRandom.h"
#include "Quarnel.h"
#include "QuarnelBg.h"
#include "ZuzudeveRoot.h"

namespace {

// The side of the screen the scene is laid out for, and the game's turn length.
const float kDesignSide = 640.0f;
const float kTurnSeconds = 30.0f;
// Cells a side needs to win; the score bars show the share of it.
const float kWinningCells = 45.0f;
// Degrees, so the loading picture needs four seconds for a full turn.
const float kLoadingTurnPerSecond = 90.0f;
const int kMaskHeight = 270;

const char kScreenPack[] = "rodevividizi";
const char kScenePack[] = "zizezadoruvodiz.kmp";
// Their absence costs only the pictures or sounds they hold.
const char* const kOptionalPacks[] = {"zazazovodoziri.kmp", "rodadazozivaraz-1-1000.kmp",
                                      "rodadazozivaraz-1-1001.kmp", "rodadazozivaraz-1-1002.kmp"};

}  // namespace

CGameState::CGameState() {}

CGameState::~CGameState()
{
    // Normally UnloadGame ran from Deinit; a state deleted without it still frees its own.
    DeleteMatch();
    // After UnloadGame both calls find null pointers and do nothing.
    FreeSceneAndLogic();
}

int CGameState::OnGraphicsRestored()
{
    // A restored graphics context no longer has the old GL programs, so the renderer is made anew.
    // Before LoadGame there is no scene and nothing to restore.
    if (m_root)
        m_root->RecreateRenderer();
    return 1;
}

CKolvarString CGameState::GetApplicationKey()
{
    // The owner wins once it is set; the key source serves only until then.
    CKivoplayApplication* application = GetOwner() ? GetOwner() : m_keySource;
    return application ? application->GetConfig().GetApplicationKey() : CKolvarString();
}

void CGameState::OnGameData(const void* data, int length)
{
    if (m_match)
        m_match->OnPeerPacket(data, length);
}

int CGameState::RebuildUI()
{
    CKivoMiniGameState::RebuildUI();
    return 1;
}

// ---- Loading ----

int CGameState::LoadGame()
{
    CKivoplayApplication* application = GetOwner();
    // Loading again starts from nothing: an earlier scene and logic are freed. Packs of an earlier
    // successful load stay mounted, because that load emptied m_loadedPacks.
    UndoLoad();
    if (!application)
        return 8;
    m_logic = new (std::nothrow) CGameLogic;
    m_root = new (std::nothrow) CZuzudeveRoot;
    // The order of the tests matters: Init is reached only when both allocations succeeded.
    if (!m_logic || !m_root || m_logic->Init(application, BOARD_SIZE) != 1) {
        UndoLoad();
        return 8;
    }
    m_logic->Reset();
    m_logic->FillBoard();

    m_root->Init(application, this, m_logic);
    int width = 0, height = 0;
    GetScreenSize(width, height);
    // The shorter side sets the scale, so the square layout fits either orientation: 1280 x 720
    // gives 720 / 640 = 1.125.
    m_root->SetScale(static_cast<float>(width < height ? width : height) / kDesignSide);

    CKolvarString chosen;
    int size = 0;
    // The call reports which pack it chose and that pack's size. A size of zero or less counts as
    // failure, since the image scale below divides by it.
    if (application->AddMediaPackForScreen(CKolvarString(kScreenPack), &chosen, &size) != 1 ||
        size <= 0) {
        UndoLoad();
        return 8;
    }
    // The chosen name is recorded, not the requested one, so that a later failure unmounts the
    // right pack.
    m_loadedPacks.SetAtGrow(m_loadedPacks.count, chosen);
    // Brings pictures of any pack size to the design size: a pack of size 320 gives 640 / 320 = 2.
    m_root->SetImageScale(kDesignSide / static_cast<float>(size));
    m_root->SetScreenSize(size);

    for (const char* pack : kOptionalPacks)
        if (application->AddMediaPack(CKolvarString(pack), 0, 0) == 1)
            m_loadedPacks.SetAtGrow(m_loadedPacks.count, CKolvarString(pack));
    if (application->AddMediaPack(CKolvarString(kScenePack), 0, 0) != 1) {
        UndoLoad();
        return 8;
    }
    // From here the packs stay for the program's life, as the resource manager's.
    m_loadedPacks.RemoveAll();
    return 1;
}

void CGameState::UndoLoad()
{
    // Without an owner nothing can be unmounted, and the list is merely emptied.
    if (CKivoplayApplication* application = GetOwner())
        for (int k = 0; k < m_loadedPacks.count; ++k)
            application->RemoveMediaPack(m_loadedPacks.data[k], 0);
    m_loadedPacks.RemoveAll();
    FreeSceneAndLogic();
}

void CGameState::FreeSceneAndLogic()
{
    // The scene was given the logic in LoadGame, so it is released while the logic still exists.
    if (m_root) {
        m_root->Release();
        delete m_root;
        m_root = nullptr;
    }
    if (m_logic) {
        m_logic->Free();
        delete m_logic;
        m_logic = nullptr;
    }
}

void CGameState::DeleteMatch()
{
    if (!m_match)
        return;
    m_match->Deinit();
    delete m_match;
    m_match = nullptr;
    // The shell must not keep a turn logic once the match is deleted.
    if (GetTurnLogic())
        SetTurnLogic(nullptr);
}

void CGameState::UnloadGame()
{
    DeleteMatch();
    FreeSceneAndLogic();
    m_queue.Clear();
}

int CGameState::ResetGame()
{
    // Clears the per-scene state only. The time-out counts, m_resultSent and m_boardReady are
    // reset by StartMatch.
    m_localIdleFrames = m_opponentIdleFrames = m_boardIdleFrames = 0;
    m_first = m_endShowDone = m_introPlayed = m_soundsLoading = 0;
    m_queue.Clear();
    return m_root ? m_root->BuildScene() : 1;
}

void CGameState::ReleaseGame()
{
    // Gives up the scene's resources but keeps the scene and logic objects, which UnloadGame
    // frees.
    if (m_root)
        m_root->ReleaseResources();
    m_queue.Clear();
}

// ---- The match ----

void CGameState::StartMatch(int first)
{
    DeleteMatch();
    m_match = new (std::nothrow) CKivoMiniGameTurnLogic;
    if (m_match) {
        m_match->Init(this, this, first);
        m_match->SetTurnTime(kTurnSeconds);
    }

    SetScoreBar(GetBarOrder(), 0.0f);
    SetScoreBar(1 - GetBarOrder(), 0.0f);

    m_first = first;
    m_endShowDone = m_resultSent = m_boardReady = m_introPlayed = 0;
    m_localIdleFrames = m_opponentIdleFrames = m_boardIdleFrames = 0;
    m_localTimeOuts = m_opponentTimeOuts = 0;

    SaveAndReleaseUI();
    int width = 0, height = 0;
    GetScreenSize(width, height);
    BuildUI(width, height);

    if (!m_root || !m_logic)
        return;
    m_root->LoadGemTextures();
    m_logic->Reset();
    // The device that did not open the match stops here with m_boardReady still 0. PlayRecord
    // fills its board when the seed arrives, and until then UpdateGame holds back the intro.
    if (!first) {
        m_root->ResetCells();
        return;
    }
    uint8_t seed[CGameMoveQueue::SEED_LENGTH];
    // The seed is read after Reset and before FillBoard, the same point at which the other device
    // sets it, so both boards are filled from the same value.
    CGameMoveQueue::WriteSeed(seed, m_logic->GetSeed());
    SendMoveData(seed, sizeof seed);
    m_logic->FillBoard();
    m_root->ResetCells();
    m_boardReady = 1;
}

int CGameState::UpdateGame(float seconds)
{
    if (!m_match || !m_root || !m_logic)
        return 1;
    if (m_root->CountAnimators(-1) > 0)
        ResetIdle();
    m_match->Update(seconds);
    m_root->Update(seconds);

    // Called once per frame; while it returns nonzero, the intro, input and queued records all
    // wait behind the loading mask.
    m_soundsLoading = m_root->LoadNextSound();
    if (m_soundsLoading) {
        ResetIdle();
        ShowLoading(seconds);
    } else {
        HideLoading();
    }

    // Runs once per match, when sounds and board are both ready. NextTurn comes before IsTurnOf,
    // so the scene is told about the turn that has just begun.
    if (!m_soundsLoading && m_boardReady && !m_introPlayed) {
        m_root->PlayIntro();
        m_introPlayed = 1;
        m_match->NextTurn(0);
        m_root->SetCurrentPlayer(m_match->IsTurnOf(GetOwnPlayerId()) ? 1 : 0);
    }

    CGameElement* board = m_root->GetBoardLayer();
    const int boardMoving = board && board->CountAnimators(-1) > 0;
    // IsGameAnimating reads this count: 0 and 1 still mean moving, and 2 is the first value that
    // means still.
    m_boardIdleFrames = boardMoving ? 0 : m_boardIdleFrames + 1;

    const int over = m_logic->IsGameOver() == 1;
    // Counts still frames in which this side may act. A finished game counts in either side's
    // turn, because the end show and the result below wait for this counter too.
    if (!boardMoving && !m_soundsLoading && (m_root->GetCurrentPlayer() == 1 || over) && (m_first || m_boardReady))
        ++m_localIdleFrames;
    else
        m_localIdleFrames = 0;

    if (over) {
        m_root->SetInputEnabled(0);
        // Show and result fall in different frames. RunEndShow sets m_endShowDone, and while its
        // animators move the board the counter stays at 0, so the result waits for two still
        // frames after the show.
        if (m_localIdleFrames > 1) {
            if (!m_endShowDone) {
                RunEndShow();
            } else if (!m_resultSent) {
                // Winner 0 is the opponent, which makes the result -1 for the local player;
                // another winner gives 1.
                m_match->EndGame(m_logic->GetWinner() == 0 ? -1 : 1, 0);
                m_resultSent = 1;
            }
        }
    } else {
        m_root->SetInputEnabled(m_localIdleFrames > 1 ? 1 : 0);
    }

    if (boardMoving || m_soundsLoading || over) {
        m_opponentIdleFrames = 0;
    } else {
        ++m_opponentIdleFrames;
        // At most one record is played per frame. A waiting move stays at the head of the queue
        // and holds back those behind it, which keeps their order.
        if (m_opponentIdleFrames > 1 && !OpponentMoveMustWait()) {
            if (CGameMoveQueue::CRecord* record = m_queue.TakeFirst()) {
                PlayRecord(*record);
                // TakeFirst passes the record to the caller, who must free it.
                CGameMoveQueue::Free(record);
            }
        }
    }
    return 1;
}

int CGameState::OpponentMoveMustWait() const
{
    // Only looks at the head; the record stays queued until UpdateGame takes it.
    const CGameMoveQueue::CRecord* next = m_queue.At(0);
    if (!next)
        return 0;
    CGameMoveQueue::CDecoded decoded;
    if (CGameMoveQueue::Decode(next->bytes, next->length, m_logic->GetSize(), decoded) !=
        CGameMoveQueue::RECORD_MOVE)
        return 0;
    // A move is played in the opponent's turn only: while this side's own move still has to hand
    // the turn over, or a second move of one turn comes, it waits; started in this side's turn it
    // would hand the turn back and stop both sides.
    return !m_introPlayed || m_root->GetCurrentPlayer() != 0;
}

void CGameState::PlayRecord(const CGameMoveQueue::CRecord& record)
{
    CGameMoveQueue::CDecoded decoded;
    switch (CGameMoveQueue::Decode(record.bytes, record.length, m_logic->GetSize(), decoded)) {
    case CGameMoveQueue::RECORD_MOVE:
        ResetIdle();
        if (CQuarnel* gem = m_root->GetQuarnel(decoded.i, decoded.j))
            gem->StartSwap(decoded.direction, 0);
        m_opponentTimeOuts = 0;
        break;
    case CGameMoveQueue::RECORD_MOVE_REJECTED:
        // The opponent did move, if wrongly: its time-outs are no longer in a row.
        m_opponentTimeOuts = 0;
        break;
    case CGameMoveQueue::RECORD_SEED:
        // Only the board that still waits for its seed takes one: a late or repeated seed would
        // refill a board in play and the two devices would part without a sign.
        if (!m_first && !m_boardReady) {
            // The seed must be set before the fill. m_boardReady then lets the next UpdateGame
            // play the intro.
            m_logic->SetSeed(decoded.seed);
            m_logic->FillBoard();
            m_boardReady = 1;
        }
        break;
    default:
        break;
    }
}

void CGameState::OnMoveData(const void* data, int length)
{
    m_queue.Append(data, length);
}

void CGameState::OnPlayerTimedOut(int playerId)
{
    (void)playerId;
    if (!m_root || !m_match)
        return;
    // Player 1 is the local side and 0 the opponent. If 1 timed out, now becomes 0, so the branch
    // for 0 below counts a local time-out.
    const int now = 1 - m_root->GetCurrentPlayer();
    m_root->SetCurrentPlayer(now);
    m_match->NextTurn(-1);
    if (CGameElement* arrow = m_root->GetArrow())
        arrow->SetVisible(0);
    if (now == 0) {
        // The count runs over consecutive time-outs because a move clears it: ClearLocalTimeOuts
        // for this side, PlayRecord for the opponent. The third one reaches TIME_OUTS_TO_LOSE.
        if (++m_localTimeOuts >= TIME_OUTS_TO_LOSE)
            ForceResult(-1);
    } else {
        if (++m_opponentTimeOuts >= TIME_OUTS_TO_LOSE)
            ForceResult(1);
    }
}

void CGameState::ForceResult(int result)
{
    if (m_resultSent)
        return;
    // Marking the show as done and the result as sent keeps UpdateGame from running the show or
    // sending a second result once the logic reports the game over.
    m_endShowDone = 1;
    m_match->EndGame(result, 0);
    m_resultSent = 1;
    if (m_logic)
        m_logic->ForceEnd();
}

// ---- The end show ----

float CGameState::EndShowBase(int n)
{
    // For n = 10 this is 12.73 / 25 + 0.15, about 0.66 s. A board size of 0 or less skips the
    // division.
    return n > 0 ? std::sqrt(162.0f) / (2.5f * static_cast<float>(n)) + 0.15f : 0.15f;
}

float CGameState::EndShowTwistDelay(int i, int j, int n)
{
    if (n <= 0)
        return 0.0f;
    // The row counts from the top, where j is n - 1. With n = 10, cell (0, 9) waits 0 s and the
    // opposite corner (9, 0) waits 12.73 / 25, about 0.51 s.
    const float di = static_cast<float>(i), dj = static_cast<float>(n - 1 - j);
    return std::sqrt(di * di + dj * dj) / (2.5f * static_cast<float>(n));
}

void CGameState::RunEndShow()
{
    m_endShowDone = 1;
    if (m_match)
        m_match->StopTimer();
    // Dividing by the winning count gives the bar's share: 36 owned cells show as 0.8, and 45 fill
    // it.
    SetScoreBars(m_logic->CountOwnedLocal() / kWinningCells, m_logic->CountOwnedOpponent() / kWinningCells);
    const int n = m_root->GetBoardSize();
    const int winner = m_logic->GetWinner();
    const float base = EndShowBase(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (CQuarnel* gem = m_root->GetQuarnel(i, j)) {
                CRumbleAnimator* rumble = new (std::nothrow) CRumbleAnimator;
                if (rumble)
                    rumble->Start(gem, KE_RandomFloat(base, base + 0.7f), 1, 1.0f, 5);
            }
            CQuarnelBg* cell = m_root->GetQuarnelBg(i, j);
            if (!cell)
                continue;
            // Cells that already have an owner keep their colour and need no twist. Their time
            // range begins where that of the gems ends, so on a 10 x 10 board they get about 1.36
            // to 1.96 s.
            if (cell->GetOwner() == 0 || cell->GetOwner() == 1) {
                CRumbleAnimator* rumble = new (std::nothrow) CRumbleAnimator;
                if (rumble)
                    rumble->Start(cell, KE_RandomFloat(base + 0.7f, base + 1.3f), 1, 0.75f, 2);
                continue;
            }
            cell->SetOwner(winner);
            const float delay = EndShowTwistDelay(i, j, n);
            CTwistAnimator* twist = new (std::nothrow) CTwistAnimator;
            if (twist)
                twist->Start(cell, 6.0f, delay);
            CRumbleAnimator* rumble = new (std::nothrow) CRumbleAnimator;
            // The twist's delay is taken off, so delay and rumble time together fall in the same
            // range as for the owned cells.
            if (rumble)
                rumble->Start(cell, KE_RandomFloat(base + 0.7f - delay, base + 1.3f - delay), 1, 0.75f, 2);
        }
}

// ---- Loading mask ----

void CGameState::ShowLoading(float seconds)
{
    const int w = m_root->GetWidth(), h = m_root->GetHeight();
    // ShowLoading runs every frame, so the lookup by name keeps it from adding a second mask.
    if (!m_root->FindChild(CKolvarString("Mask"))) {
        CGameElement* mask = new (std::nothrow) CGameElement;
        if (mask) {
            mask->Create(m_root, CKolvarString("Mask"), m_root->GetMaskImage(), w / 2, h / 2, 2 * w, kMaskHeight);
            mask->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
        }
    }
    CGameElement* loading = m_root->FindChild(CKolvarString("Loading"));
    if (!loading) {
        loading = new (std::nothrow) CGameElement;
        if (loading)
            loading->Create(m_root, CKolvarString("Loading"), m_root->GetLoadingImage(), w / 2, h / 2, 0, 0);
    }
    // The step follows the elapsed time, not the frame count: 0.1 s adds 9 degrees. The remainder
    // keeps the angle below 360.
    if (loading)
        loading->SetRotation(std::fmod(loading->GetRotation() + kLoadingTurnPerSecond * seconds, 360.0f));
}

void CGameState::HideLoading()
{
    // Also called in frames with nothing to hide; the lookups then return null.
    if (CGameElement* mask = m_root->FindChild(CKolvarString("Mask")))
        m_root->RemoveChild(mask);
    if (CGameElement* loading = m_root->FindChild(CKolvarString("Loading")))
        m_root->RemoveChild(loading);
}

// ---- Drawing and input ----

void CGameState::RenderGame()
{
    if (!m_root)
        return;
    if (CGameRenderer* renderer = m_root->GetRenderer())
        renderer->ResetState();
    m_root->Render();
}

int CGameState::OnGamePointerDown(int button, int x, int y)
{
    if (button == 0 && m_root) {
        // The position is set before the press, since a touch may arrive without any move before
        // it.
        m_root->OnPointerMoveRoot(x, y);
        m_root->HandlePointer(1);
    }
    return 1;
}

int CGameState::OnGamePointerMove(int button, int x, int y)
{
    if (button == 0 && m_root)
        m_root->OnPointerMoveRoot(x, y);
    return 1;
}

int CGameState::OnGamePointerUp(int button, int x, int y)
{
    (void)x, (void)y;
    // The release carries no position of its own; the last one given to the scene stands.
    if (button == 0 && m_root)
        m_root->HandlePointer(0);
    return 1;
}

int CGameState::OnGameResize(int width, int height)
{
    if (m_root)
        m_root->Layout(width, height);
    return 1;
}

// ---- IZuzudeveGameHost ----

CKolvarSurface* CGameState::GetSurface(const CKolvarString& name)
{
    return GetOwner() ? GetOwner()->GetSurface(name, nullptr) : nullptr;
}

int CGameState::AddRefSurface(CKolvarSurface* surface)
{
    // A null surface counts as success, even without an application.
    if (!surface)
        return 1;
    return GetOwner() ? GetOwner()->AddRefSurface(surface) : 0;
}

int CGameState::ReleaseSurface(CKolvarSurface*& surface)
{
    if (!surface)
        return 1;
    return GetOwner() ? GetOwner()->ReleaseSurface(surface) : 0;
}

int CGameState::HasSoundEngine()
{
    return GetOwner() && GetOwner()->GetSoundEngine() ? 1 : 0;
}

IKolvarSoundSource* CGameState::GetSound(const CKolvarString& name, int flags)
{
    return GetOwner() ? GetOwner()->GetSound(name, flags, 0) : nullptr;
}

int CGameState::ReleaseSound(IKolvarSoundSource*& sound)
{
    if (!sound)
        return 1;
    if (GetOwner())
        return GetOwner()->ReleaseSound(sound);
    // With no application to take the sound back, the caller's pointer is just cleared.
    sound = nullptr;
    return 1;
}

void CGameState::StopTurnTimer()
{
    if (m_match)
        m_match->StopTimer();
}

void CGameState::SendMoveData(const void* data, int length)
{
    // Without a match the data is dropped.
    if (m_match)
        m_match->SendMoveData(data, length);
}

void CGameState::NextTurn(int index)
{
    if (m_match)
        m_match->NextTurn(index);
}

void CGameState::SetScoreBars(float local, float opponent)
{
    // GetBarOrder gives the local side's bar, and 1 minus it the opponent's: order 1 puts the
    // local share in bar 1 and the opponent's in bar 0.
    SetScoreBar(GetBarOrder(), local);
    SetScoreBar(1 - GetBarOrder(), opponent);
}

void CGameState::ShowNotice(int kind, int textId, int number)
{
    CKivoLanguage* language = GetOwner() ? GetOwner()->GetLanguage() : nullptr;
    // The string is allocated here and handed to the base class, not deleted here. Without a
    // language object the text is empty.
    CKolvarString* text = new (std::nothrow) CKolvarString(language ? language->Format(textId, number) : CKolvarString());
    CKivoMiniGameState::ShowNotice(kind, text);
}
