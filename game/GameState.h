// CGameState: the gem game as the platform hosts it: its name and limits, its packs, the board
// logic, the board scene and the turn logic of the current match; it exchanges the seed and the
// moves with the opponent, drives the board once per frame, counts time-outs in a row and ends the
// match (with the end show when the board was won by captures).
//
// Both devices of a match fill the board from one seed: the device that opens the match draws it
// and sends {0, seed}; the other waits for it before anything is shown. Moves are queued as they
// arrive and played one at a time, each only after the board has been still for two frames.
#pragma once

#include "GameMoveQueue.h"
#include "KivoMiniGameLogicObserver.h"
#include "KivoMiniGameState.h"
#include "ZuzudeveGameHost.h"

class CGameLogic;
class CZuzudeveRoot;

class CGameState : public CKivoMiniGameState, public CKivoMiniGameLogicObserver, public IZuzudeveGameHost {
public:
    enum : int { BOARD_SIZE = 10, TIME_OUTS_TO_LOSE = 3 };

    CGameState();
    ~CGameState() override;

    // Where the application key comes from before Init (the factory sets it; Init replaces it).
    void SetKeySource(CKivoplayApplication* application) { m_keySource = application; }

    // ---- IKivoState ----
    int OnGraphicsRestored() override;

    // ---- Identity ----
    int GetGameId() override { return 28; }
    CKolvarString GetGameVersion() override { return CKolvarString("2.15"); }
    CKolvarString GetGameTitle() override { return CKolvarString("Zuzudeve Capture"); }
    int GetMinPlayers() override { return 2; }
    int GetMaxPlayers() override { return 2; }
    int IsFullVersion() override { return 0; }
    // The installation's key (kivoplay.xml); empty while no application is known.
    CKolvarString GetApplicationKey() override;

    // ---- Match events ----
    void OnMatchClosed() override {}
    // The tutorial's confirm button closes it, as its close button does (and goes on to the match
    // when quick play opened it).
    void OnTutorialOk() override { CloseTutorial(); }
    // The relayed packet to the match's turn logic; ignored while no match has started.
    void OnGameData(const void* data, int length) override;
    int RebuildUI() override;

    // ---- The game's operations ----
    // 1; 8 when the screen-size game pack or the scene's sound pack cannot be mounted (what this
    // call made or mounted is undone then).
    int LoadGame() override;
    void UnloadGame() override;
    int ResetGame() override;
    void ReleaseGame() override;
    int UpdateGame(float seconds) override;
    void RenderGame() override;
    void StartMatch(int first) override;
    // Pointer button 0 only; always 1.
    int OnGamePointerDown(int button, int x, int y) override;
    int OnGamePointerMove(int button, int x, int y) override;
    int OnGamePointerUp(int button, int x, int y) override;
    // Keys are taken and ignored: 1.
    int OnGameKeyDown(int keysym) override { return 1; }
    int OnGameResize(int width, int height) override;
    // 1 while the board moved in this or the previous frame; 0 before the first match, when no
    // board is in play (the start screen shows).
    int IsGameAnimating() override { return m_match && m_boardIdleFrames <= 1 ? 1 : 0; }
    void ReservedNotify2() override {}
    // Nothing asks it; 1.
    virtual int ReservedQuery2() { return 1; }

    // ---- CKivoMiniGameLogicObserver ----
    // A copy of the payload joins the move queue; it is played from UpdateGame.
    void OnMoveData(const void* data, int length) override;
    // The player whose turn it was timed out (the id is not needed): the turn passes; the third
    // time-out in a row of one side ends the match at once against that side.
    void OnPlayerTimedOut(int playerId) override;
    // The turn logic and the shell end the match: nothing.
    void OnTurnPlayerLeft(int playerId) override {}

    // ---- IZuzudeveGameHost ----
    CKolvarSurface* GetSurface(const CKolvarString& name) override;
    int AddRefSurface(CKolvarSurface* surface) override;
    int ReleaseSurface(CKolvarSurface*& surface) override;
    int HasSoundEngine() override;
    IKolvarSoundSource* GetSound(const CKolvarString& name, int flags) override;
    int ReleaseSound(IKolvarSoundSource*& sound) override;
    void StopTurnTimer() override;
    void SendMoveData(const void* data, int length) override;
    void ClearLocalTimeOuts() override { m_localTimeOuts = 0; }
    void NextTurn(int index) override;
    void SetScoreBars(float local, float opponent) override;
    // The language text of that number formatted with the number, on the notice line.
    void ShowNotice(int kind, int textId, int number) override;
    using CKivoMiniGameState::ShowNotice;

    // ---- The end show's timing ----
    // The shortest rumble of a gem on a board of n x n cells: sqrt(162) / (2.5 n) + 0.15 s.
    static float EndShowBase(int n);
    // How long an unowned cell at (i, j) waits before it twists in: its distance from the
    // top-left corner over 2.5 n.
    static float EndShowTwistDelay(int i, int j, int n);

    // ---- For tests and tools ----
    CGameLogic* GetLogic() const { return m_logic; }
    CZuzudeveRoot* GetRoot() const { return m_root; }
    CKivoMiniGameTurnLogic* GetMatchTurnLogic() const { return m_match; }
    const CGameMoveQueue& GetMoveQueue() const { return m_queue; }
    int GetLocalIdleFrames() const { return m_localIdleFrames; }
    int GetOpponentIdleFrames() const { return m_opponentIdleFrames; }
    int GetBoardIdleFrames() const { return m_boardIdleFrames; }
    int IsFirst() const { return m_first; }
    int IsEndShowDone() const { return m_endShowDone; }
    int IsResultSent() const { return m_resultSent; }
    int IsBoardReady() const { return m_boardReady; }
    int IsIntroPlayed() const { return m_introPlayed; }
    int IsLoadingSounds() const { return m_soundsLoading; }
    int GetLocalTimeOuts() const { return m_localTimeOuts; }
    int GetOpponentTimeOuts() const { return m_opponentTimeOuts; }

private:
    // Frees the turn logic of the last match, if any, and tells the shell.
    void DeleteMatch();
    // "Mask" and a turning "Loading" over the scene while sounds load; both removed after.
    void ShowLoading(float seconds);
    void HideLoading();
    // 1 while the next queued record is a move that may not start yet (see UpdateGame).
    int OpponentMoveMustWait() const;
    // One record taken from the queue: a move of the opponent, the seed, or nothing.
    void PlayRecord(const CGameMoveQueue::CRecord& record);
    // Every gem and cell shakes, screws away and throws particles; unowned cells first take the
    // winner's colour and twist in.
    void RunEndShow();
    // The match ends now with that result for the local player, without the end show.
    void ForceResult(int result);
    // Removes the packs LoadGame mounted (only on its failure) and frees the scene and logic.
    void UndoLoad();
    void FreeSceneAndLogic();

    CKivoplayApplication* m_keySource = nullptr;  // not owned
    CKivoMiniGameTurnLogic* m_match = nullptr;    // owned; the current or last match
    CGameLogic* m_logic = nullptr;                // owned
    CZuzudeveRoot* m_root = nullptr;              // owned
    CGameMoveQueue m_queue;
    CKolvarArray<CKolvarString> m_loadedPacks;    // mounted by the LoadGame under way
    int m_localIdleFrames = 0;
    int m_opponentIdleFrames = 0;
    int m_boardIdleFrames = 0;
    int m_first = 0;
    int m_endShowDone = 0;
    int m_resultSent = 0;
    int m_boardReady = 0;
    int m_introPlayed = 0;
    int m_soundsLoading = 0;
    int m_localTimeOuts = 0;
    int m_opponentTimeOuts = 0;
};
