// CKivoMiniGameState: the frame every turn-based mini-game of the platform runs inside. A game
// derives its state from it and supplies the board, its drawing and its rules through the game
// operations below; the shell mounts the mini-game packs, loads the six match sounds, builds the
// screens from their layout files (background, start screen, notice box, match screen with the two
// player bars, tutorial, and the result screen on demand), switches between the start screen and
// the match view, routes input, plays the platform music and shows the turn logic's notices, bars
// and result. It is the turn logic's host (IKivoTurnLogicHost).
#pragma once
#include "KivoGameState.h"
#include "KivoTurnLogicHost.h"
#include "KolvarArray.h"
#include "KolvarString.h"

class CImageWidget;
class CKivoMiniGameTurnLogic;
class CKivoPlayer;
class CKivoplayApplication;
class CKolvarSurface;
class CProgressBar;
class CTextWidget;
class CToggleButton;
class CUIActionMap;
class CUIActionSequenceList;
class CWidget;
class IEasingCurve;
class IKolvarSoundSource;

class CKivoMiniGameState : public IKivoGameState, public IKivoTurnLogicHost {
public:
    // The six match sounds, by index.
    enum : int {
        SOUND_WON = 3,
        SOUND_LOST = 4,
        SOUND_TIE = 5,
        SOUND_COUNT = 6,
    };
    // The number of notice texts (ids 0 .. 13).
    enum : int { NOTICE_TEXT_COUNT = 14 };
    // The engine's key code of the back key.
    enum : int { KEY_BACK = 77 };
    // The two boxes in use: waiting for an opponent and the opponent left.
    enum : int {
        BOX_WAITING_TITLE = 167,
        BOX_WAITING_TEXT = 168,
        BOX_WAITING_BUTTON = 203,
        BOX_LEFT_TITLE = 165,
        BOX_LEFT_TEXT = 166,
        BOX_LEFT_BUTTON = 202,
    };

    CKivoMiniGameState();
    // Deletes what Deinit or SaveAndReleaseUI did not (trees, lists, the curve, queued texts).
    ~CKivoMiniGameState() override;

    // ---- IKivoState ----
    // Hints flag, LoadGame (any result but 1 is returned before a pack is mounted), the packs. 1.
    int Init(CKivoplayApplication* application) override;
    // UnloadGame, the sounds, the trees, the packs Init mounted, the queue and the curve.
    void Deinit() override;
    // The six sounds, BuildUI at the screen size, then ResetGame; the notice box closed. BuildUI's
    // status when it fails, else ResetGame's.
    int Enter() override;
    // ReleaseGame, SaveAndReleaseUI, the sounds released and the music stopped.
    void Leave() override;
    // The frame: waiting time, trees, results, game, notice line, box time. UpdateGame's result in
    // the match view, else 1.
    int Update(float seconds) override;
    // The platform music at the first call; background, the view's trees, results, notice box.
    void Render() override;
    // Rebuilds every tree at the new size: OnGameResize's result, or 0 when the rebuild failed.
    int OnResize(int width, int height) override;
    int OnPointerDown(int button, int x, int y) override;
    int OnPointerMove(int button, int x, int y) override;
    int OnPointerUp(int button, int x, int y) override;
    int OnKeyDown(int keysym) override;
    // The game's own language first; on 1 the notice texts and the trees' texts, then
    // OnGameLanguageChanged's result. Any other result of the base is returned at once.
    int OnLanguageChanged(const CKolvarString& code) override;

    // ---- IKivoGameState ----
    void OnMenuOpened() override;
    // Both sound toggles refreshed.
    void OnMenuClosed() override;
    // Closes the waiting box while quick play waits.
    void StopWaiting() override;
    void OnMatchStarted(int first) override;
    // The shell's part of a match that is not the game's: nothing here.
    void OnMatchClosed() override;
    void OnPlayerLeft(int playerId) override;
    float GetTurnTimerFraction() override;
    int IsMatchActive() override;
    // The notice box (waiting, opponent left), the tutorial or the result screen shows.
    int IsModalShown() override;
    void OnGameData(const void* data, int length) override;
    void OnGameConnectionClosed(int expected) override;
    void OnConnectionClosed(int expected) override;
    // SaveAndReleaseUI and BuildUI at the screen size: 1 on success, else 0.
    int RebuildUI() override;

    // ---- IKivoTurnLogicHost (the player list, own id and game data are IKivoGameState's) ----
    void SetTurnLogic(CKivoMiniGameTurnLogic* turnLogic) override;
    void SetTurnIndicator(int seat) override;
    // Index above 5 or a sound not loaded: nothing; else Resume(loop, voice 0, flags 0).
    void PlaySound(int index, int loop) override;
    // Rewind of voice 0: stopped and back to the start.
    void StopSound(int index) override;
    void ShowNotice(int id, CKolvarString* text) override;
    void ClearNotices() override;
    void OnGameOver(int result, const CKolvarArray<int>& playerIds, const CKolvarArray<int>& outcomes,
                    int leaving) override;
    int GetPlayerCount() override { return IKivoGameState::GetPlayerCount(); }
    CKivoPlayer* GetPlayer(int index) override { return IKivoGameState::GetPlayer(index); }
    int GetOwnPlayerId() override { return IKivoGameState::GetOwnPlayerId(); }
    void SendGameData(const void* data, int length) override { IKivoGameState::SendGameData(data, length); }
    void SubmitMatchResult(const CKolvarArray<int>& playerIds, const CKolvarArray<int>& outcomes,
                           int leaving) override
    {
        IKivoGameState::SubmitMatchResult(playerIds, outcomes, leaving);
    }
    void ResetIdle() override;
    void Vibrate() override;

    // ---- The game's operations ----
    // Init, before any pack is mounted; any result but 1 is Init's result.
    virtual int LoadGame() = 0;
    // First step of Deinit.
    virtual void UnloadGame() = 0;
    // Enter, after the trees are built; its result is Enter's. 1.
    virtual int ResetGame();
    // First step of Leave. Nothing.
    virtual void ReleaseGame();
    // Every frame outside the match view, after the start screen's update. Nothing.
    virtual void UpdateStartScreen(float seconds);
    // After the start screen is drawn. Nothing.
    virtual void RenderStartScreen();
    // Every frame in the match view; its result is Update's.
    virtual int UpdateGame(float seconds) = 0;
    // In the match view after the match screen; on the start screen under a visible tutorial.
    virtual void RenderGame() = 0;
    // Last step of OnMatchStarted.
    virtual void StartMatch(int first) = 0;
    // In a match, for pointer input no tree took, with the coordinates as received.
    virtual int OnGamePointerDown(int button, int x, int y) = 0;
    virtual int OnGamePointerMove(int button, int x, int y) = 0;
    virtual int OnGamePointerUp(int button, int x, int y) = 0;
    // In a match, for keys the match screen did not take.
    virtual int OnGameKeyDown(int keysym) = 0;
    // After a successful rebuild in OnResize.
    virtual int OnGameResize(int width, int height) = 0;
    // While non-zero the result screen is neither drawn nor given input.
    virtual int IsGameAnimating() = 0;
    // Last step of a language change. 1.
    virtual int OnGameLanguageChanged(const CKolvarString& code);
    // Never called. Nothing.
    virtual void ReservedNotify();
    // Quick play asks whether the first play opens the tutorial. 0.
    virtual int ShowTutorialOnFirstPlay();
    // Each time the tutorial opens (the game may set its image). Nothing.
    virtual void OnTutorialShown();
    // The "tutorialok" action. Nothing.
    virtual void OnTutorialOk();
    // The "tutorialexit" action, the back key and the match start: hides the tutorial (and asks
    // for a match when quick play opened it and no match runs).
    virtual void CloseTutorial();
    // Never called. Nothing.
    virtual void ReservedNotify2();
    // The match's own music, relative to the program's directory: non-zero plays it looped during
    // the match. 0.
    virtual int GetMatchMusic(CKolvarString& file);

    // ---- Screens ----
    // Builds the trees for a screen size: 1; the loader's status of a failing step, or 8 when a
    // required tree was not made (what was built stays).
    int BuildUI(int width, int height);
    // Remembers what a rebuild restores, then deletes every tree and forgets its widgets.
    void SaveAndReleaseUI();
    // The result screen shows, or a match runs (or the game still animates its end).
    int IsInGameView();
    // The image widget of that name at any depth gets the screen's height (aspect <= 1) or width,
    // keeping its image's aspect, centred on the other axis. Nothing without the widget or image.
    static void FitImage(CWidget* tree, const CKolvarString& name, int width, int height);

    // ---- Notice line, notice box, quick play and tutorial, bars, results ----
    // Shows the notice box: waiting non-zero shows the loading indicator and lasts 30 s, else 10 s.
    void ShowNoticeBox(int waiting, int titleText, int text, int buttonText);
    // Closes the notice box (leaving the room queue while quick play waits).
    void CloseNotice();
    // Quick play: the tutorial on the first play when the game asks for it, else a match is asked
    // for and the waiting box shown.
    void QuickPlay();
    // Opens the tutorial: visible, its image cleared, then OnTutorialShown.
    void ShowTutorial();
    // The first-play setting: 1 when this call set it (and saved the store), 0 when it was set.
    int TakeFirstPlayFlag();
    // The match screen's two bar sets from its widgets, names and icons for the lobby's players.
    void BuildPlayerBars();
    // The score bar of the seat's bar set, the fraction clamped to 0..1.
    void SetScoreBar(int seat, float fraction);
    // 0 when the local player is first in the lobby list, else 1.
    int GetBarOrder() const { return m_barOrder; }
    // show 0 ends the result screen; show 1 starts it for result 1 won, -1 lost, else a tie.
    void ShowResults(int show, int result);
    // The 14 notice texts from the platform language.
    void LoadNoticeTexts();

    // ---- Sound toggles and help ----
    // The toggle's state: on exactly when both sounds and music are muted.
    void RefreshSpeakerToggle();
    void RefreshSettingsToggle();
    // from: the widget that sent the action; a toggle button gives its state, else the opposite of
    // "anything muted".
    void ToggleSounds(CWidget* from);
    // "http://" + the platform web host + "/api/forward.php?link=help" + the web-link suffix.
    CKolvarString GetHelpUrl();
    void OpenHelp();

    // ---- For the game and tests ----
    CKivoplayApplication* GetOwner() const { return m_owner; }
    CKivoMiniGameTurnLogic* GetTurnLogic() const { return m_turnLogic; }
    int GetHintsFlag() const { return m_hints; }
    int IsInMatch() const { return m_inMatch; }
    int IsWaiting() const { return m_waiting; }
    const CKolvarArray<CKolvarString>& GetPackList() const { return m_packs; }
    IKolvarSoundSource* GetSoundSource(int index) const
    {
        return index >= 0 && index < SOUND_COUNT ? m_sounds[index] : nullptr;
    }
    CWidget* GetBackgroundTree() const { return m_backgroundTree; }
    CWidget* GetStartTree() const { return m_startTree; }
    CWidget* GetNoticeTree() const { return m_noticeTree; }
    CWidget* GetMatchTree() const { return m_matchTree; }
    CWidget* GetTutorialTree() const { return m_tutorialTree; }
    CWidget* GetResultTree() const { return m_resultTree; }
    CToggleButton* GetSpeakerToggle() const { return m_speaker; }
    CToggleButton* GetSettingsToggle() const { return m_settingsToggle; }
    CTextWidget* GetInfoText() const { return m_infoText; }
    CImageWidget* GetTutorialImage() const { return m_tutorialImage; }
    float GetNoticeAge() const { return m_noticeAge; }
    float GetNoticeBoxTime() const { return m_noticeBoxTime; }
    float GetResultTime() const { return m_resultTime; }
    int GetResult() const { return m_result; }
    int IsNoticeBoxVisible() const;
    int IsTutorialVisible() const;
    int IsResultVisible() const;
    const CKolvarString& GetNoticeText(int id) const;
    int GetQueuedNoticeCount() const { return m_noticeQueue.count; }
    int IsStartMusicPending() const { return m_startMusicPending; }
    int IsMatchMusicPlaying() const { return m_matchMusicPlaying; }

protected:
    // One bar set: bar set 0 from the names ending in "1", bar set 1 from those ending in "2".
    struct CBarSet {
        CProgressBar* timerBar = nullptr;
        CTextWidget* name = nullptr;
        CProgressBar* scoreBar = nullptr;
        CImageWidget* icon = nullptr;
        CWidget* timerHighlight = nullptr;
        CWidget* scoreHighlight = nullptr;
        uint32_t nameColor = 0xFFFFFFFFu;  // the name's colour in the layout, shown on its turn
    };
    // A queued notice: its id and its own text (owned) or null.
    struct CNoticeEntry {
        int id = 0;
        CKolvarString* text = nullptr;
    };

    // ---- Per-frame steps ----
    // While quick play waits: the idle reset and the "waiting-time" text.
    void UpdateWaitingTime();
    // The result screen's animation and end.
    void UpdateResults(float seconds);
    // The player bars' clocks, highlights and active player.
    void UpdatePlayerBars(float seconds);
    // While only the opponent's timer bar moves, the frames between its visible steps show nothing
    // new: asks the loop to wait until the next step.
    void RequestWaitingFrameWait();
    // The notice line's age, queue and alpha.
    void UpdateNoticeLine(float seconds);
    // The notice box's time; at 0 or below it closes.
    void UpdateNoticeBoxTime(float seconds);

    // ---- Notice line helpers ----
    // Puts the notice on the line now (a given text is deleted after).
    void DisplayNotice(int id, CKolvarString* text);
    // The info text's alpha for a notice age.
    void ApplyNoticeAlpha(float age);
    // 0 at the start and end of a notice's three seconds, 255 in the middle, through the curve.
    static unsigned NoticeAlpha(float age, IEasingCurve* curve);

    // ---- Building ----
    // Loads one tree: the loader's status, 8 when nothing was made; tree set on success.
    int LoadTree(const CKolvarString& file, CUIActionMap* actions, int width, int height, CWidget*& tree);
    // Registers the actions of the start screen, notice box, match screen, tutorial and results.
    void RegisterStartActions();
    void RegisterNoticeActions();
    void RegisterMatchActions();
    void RegisterTutorialActions();
    void RegisterResultActions();
    // Builds the result tree for a result (its layout file); 1, or the failure.
    int BuildResultTree(int result, int width, int height);
    // Deletes the result tree and forgets its widgets.
    void ReleaseResultTree();
    // Restores the result screen, box and tutorial that SaveAndReleaseUI remembered.
    void RestoreSavedUI();
    // Deletes every tree and forgets every widget reference into them.
    void ReleaseTrees();
    // Gives back the reference of the tutorial image kept over a rebuild.
    void DropSavedTutorialImage();
    void ReleaseSounds();
    // Deletes the texts of queued notices and empties the queue.
    void DeleteQueue();
    // The settings store's flag value, created with the default (and saved) when absent.
    int ReadOrCreateFlag(const CKolvarString& name, int defaultValue);
    // The screen size of the graphics context (0, 0 without one).
    void GetScreenSize(int& width, int& height);
    // Plays a file next to the program looped through the application.
    void PlayProgramMusic(const CKolvarString& file);
    // Every tree's routing for a pointer event (kind 0 down, 1 move, 2 up).
    int RoutePointer(int kind, int button, int x, int y);
    static int RouteTree(CWidget* tree, int kind, int button, int x, int y);

    // ---- Action handlers (user = the shell) ----
    static int OnActionQuickPlay(CWidget* widget, void* user);
    static int OnActionMuteSounds(CWidget* widget, void* user);
    static int OnActionHelp(CWidget* widget, void* user);
    static int OnActionLogout(CWidget* widget, void* user);
    static int OnActionNoticeClose(CWidget* widget, void* user);
    static int OnActionTutorial(CWidget* widget, void* user);
    static int OnActionSettingsSounds(CWidget* widget, void* user);
    static int OnActionTutorialExit(CWidget* widget, void* user);
    static int OnActionTutorialOk(CWidget* widget, void* user);
    static int OnActionCloseGameResult(CWidget* widget, void* user);

    // ---- Data ----
    CKolvarArray<CKolvarString> m_packs;            // the packs Init mounted
    CKivoplayApplication* m_owner = nullptr;        // not owned
    int m_hints = 0;                                // "__KivoMiniGame_Hints__"
    CUIActionSequenceList* m_sequences = nullptr;   // owned, replaced at every BuildUI

    // Trees (owned) and their action maps (owned, rebuilt with the trees).
    CWidget* m_backgroundTree = nullptr;
    CWidget* m_startTree = nullptr;
    CWidget* m_noticeTree = nullptr;
    CWidget* m_matchTree = nullptr;
    CWidget* m_tutorialTree = nullptr;
    CWidget* m_resultTree = nullptr;
    CUIActionMap* m_startActions = nullptr;
    CUIActionMap* m_noticeActions = nullptr;
    CUIActionMap* m_matchActions = nullptr;
    CUIActionMap* m_tutorialActions = nullptr;
    CUIActionMap* m_resultActions = nullptr;

    // Widgets inside the trees (not owned).
    CToggleButton* m_speaker = nullptr;
    CImageWidget* m_background = nullptr;           // "minigame_background"
    CWidget* m_title = nullptr;                     // "minigame_title"
    CWidget* m_area = nullptr;                      // "minigame_area"
    CWidget* m_uiElements = nullptr;                // "minigame_ui_elements"
    CToggleButton* m_settingsToggle = nullptr;      // "minigame-settingssounds-button"
    CTextWidget* m_infoText = nullptr;              // "minigame-info"
    CBarSet m_bars[2];

    // Notice box.
    CWidget* m_notification = nullptr;
    CTextWidget* m_noticeTitleText = nullptr;
    CTextWidget* m_noticeBodyText = nullptr;
    CTextWidget* m_noticeButtonText = nullptr;
    CWidget* m_noticeLoading = nullptr;
    CTextWidget* m_waitingTimeText = nullptr;
    float m_noticeBoxTime = -1.0f;                  // -1.0 = closed
    int m_boxWaiting = 0;
    int m_boxTitle = 0;
    int m_boxText = 0;
    int m_boxButton = 0;

    // Tutorial.
    CImageWidget* m_tutorialImage = nullptr;
    int m_tutorialByQuickPlay = 0;

    // Results.
    CImageWidget* m_resultChest = nullptr;
    CImageWidget* m_resultFlash = nullptr;
    CImageWidget* m_resultBanner = nullptr;         // "result"
    CTextWidget* m_resultTitle = nullptr;           // "result-title": the result's words by the banner
    float m_resultTime = 0.0f;
    int m_result = 0;

    int m_barOrder = 0;
    int m_waiting = 0;
    int m_inMatch = 0;
    IKolvarSoundSource* m_sounds[SOUND_COUNT] = {};
    CKivoMiniGameTurnLogic* m_turnLogic = nullptr;  // not owned: the game's

    // Notice line.
    float m_noticeAge = 3.0f;
    CKolvarString m_noticeTexts[NOTICE_TEXT_COUNT];
    CKolvarArray<CNoticeEntry> m_noticeQueue;
    IEasingCurve* m_noticeCurve = nullptr;          // owned

    // Music.
    int m_startMusicPending = 1;
    int m_matchMusicPlaying = 0;

    // Saved for a rebuild.
    CKolvarString m_savedInfoText;
    float m_savedScores[2] = {0.0f, 0.0f};
    int m_savedResultVisible = 0;
    int m_savedNoticeBoxVisible = 0;
    int m_savedTutorialVisible = 0;
    float m_savedResultTime = 0.0f;
    float m_savedNoticeBoxTime = 0.0f;
    CKolvarSurface* m_savedTutorialImage = nullptr; // owned reference while saved
};
