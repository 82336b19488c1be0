// CKivoplayApplication: the client of the social gaming platform. It starts the sound engine,
// loads the platform's settings, language, packs, device, achievements and theme, runs the screen
// states (through its state stack), makes the session when the title asks for it, offers the
// services the states, the menu, the game and the session call, and releases everything in a
// fixed order at exit.
#pragma once

#include "KivoAdvertHost.h"
#include "KivoApplication.h"
#include "KivoFrameHost.h"
#include "KivoGameHost.h"
#include "KivoNetworkSession.h"
#include "KivoOwnedGame.h"
#include "KivoPlatformConfig.h"
#include "KivoPlatformHost.h"
#include "KivoSessionHost.h"
#include "KivoStateHost.h"
#include "KivoStateStack.h"
#include "KivoToastHost.h"
#include "KivoUIBridge.h"
#include "KolvarArray.h"
#include "KolvarRect.h"

class CKivoAdvertisement;
class CKolvarSoundEngine;
class CKolvarSurface;
class IKivoGameState;
class IKivoMenu;
class IKivoNetConnection;
class IKivoState;

class CKivoplayApplication : public CKivoApplication,
                             public IKivoPlatformHost,
                             public IKivoSessionHost,
                             public IKivoGameHost,
                             public IKivoFrameHost,
                             public IKivoStateHost,
                             public IKivoAdvertHost,
                             public IKivoNetworkSession::StatusObserver,
                             public IKivoNetworkSession::LobbyObserver,
                             public IKivoNetworkSession::GameObserver,
                             public IKivoNetworkSession::AdvertisementObserver {
public:
    CKivoplayApplication();
    // Deletes nothing: OnExit released everything.
    ~CKivoplayApplication() override;

    // ---- Start-up and exit ----
    // Seeds the random generator, keeps the game state, takes its title and creates the window,
    // whose set-up calls OnInit. width and height are not used.
    int Init(void* parent, int width, int height, IKivoGameState* gameState);
    int OnInit() override;
    int LoadPlatform();
    int CreateSession() override;
    int RecreateSession();
    void Quit() override;
    void OnExit() override;

    // ---- Engine callbacks ----
    void Render() override;
    void OnResize(int width, int height) override;
    void OnPointerDown(int button, int x, int y) override;
    void OnPointerMove(int button, int x, int y) override;
    void OnPointerUp(int button, int x, int y) override;
    void OnKeyDown(unsigned keysym) override;
    void OnChar(unsigned char ch) override;
    void SetActive(bool active) override;
    int RecreateGraphics(int arg) override;

    // ---- Platform services ----
    void ReturnToMenu(int logout) override;
    void ReturnToMenuAndLogin() override;
    int DrawLoadingScreen() override;
    int GetSoundsVolume() override;
    void SetSoundsVolume(int volume) override;
    void SetSoundsMute(int muted) override;
    int IsSoundsMuted() override;
    int GetMusicVolume() override;
    void SetMusicVolume(int volume) override;
    void SetMusicMute(int muted) override;
    int IsMusicMuted() override;
    void SetAllMuted(int muted) override;
    int PlayMusic(const CKolvarString& file, int loop) override;
    void StopMusic() override;
    CKolvarSoundMusicPlayer* GetMusicPlayer() override { return m_musicPlayer; }
    void SetVibrations(int on) override;
    int GetVibrations() override;
    CKivoDevice* GetDevice() override { return m_device; }
    CKivoStats* GetStats() override { return m_stats; }
    CKivoAchievementStation* GetAchievementStation() override { return m_achievements; }
    CKivoLanguage* GetLanguage() override { return m_language; }
    CRaviZudaz* GetTheme() override { return m_theme; }
    void OpenMenuPage(int page) override;
    int IsGuest() override;
    // The menu's and its login controller's answers; each is empty, null or not ready (3) while
    // there is no menu state, and GetMenuButtonRect then leaves the rectangle as it is.
    CKolvarString GetPlayerName();
    const CKolvarArray<CKivoOwnedGame>* GetOwnedGames();
    void GetGameDataPath(int itemId, CKolvarString& out);
    int SendValuePair(int value0, int value1);
    void GetMenuButtonRect(CKolvarRect& out);
    void OpenMatchChat(int value) override;

    int GetScreenWidth() override;
    int GetScreenHeight() override;
    void OnThemeChanged();
    void SetNotificationFilter(int bits);
    int GetNotificationFilter() const { return m_notificationFilter; }
    void ShowNotification(const CKolvarString& text, float seconds, int kind);
    void SetLanguage(const CKolvarString& code) override;
    void SetTheme(const CKolvarString& name) override;
    void SubmitMatchResult(const CKolvarArray<int>& playerIds, const CKolvarArray<int>& outcomes,
                           int leaving) override;
    void ChooseAfterMatch(int stay, int flag);
    // The match's result went to the server (the match is over for this player).
    int IsResultSubmitted() const { return m_resultSubmitted; }
    void SendChatMessage(const CKolvarString& text, int kind);
    void SendChatStatus(int kind);
    void LeaveMatch() override;
    void QuitWithExitAdvert(int now);
    int IsAdvertBlocked() override;
    int CreateLoadingSurface();
    void CloseMusicPlayer() override;

    int PushState(IKivoState* state) { return m_stack.PushState(state); }
    int RemoveState(IKivoState* state) { return m_stack.RemoveState(state); }
    int ActivateState(IKivoState* state) { return m_stack.ActivateState(state); }
    int OnGraphicsLost() override { return m_stack.OnGraphicsLost(); }
    int OnGraphicsRestored() override { return m_stack.OnGraphicsRestored(); }
    CKivoStateStack& GetStateStack() { return m_stack; }

    IKivoNetworkSession* GetNetworkSession() override { return m_session; }
    IKivoGameState* GetGameState() const { return m_gameState; }
    // The factory hands the game state over after a successful start: the application deletes it
    // at destruction unless the menu state, which deletes it itself, has taken it (TakeGameState).
    void AdoptGameState() { m_ownsGameState = 1; }
    void TakeGameState() { m_ownsGameState = 0; }
    IKivoNetConnection* GetNetConnection() const { return m_netConnection; }
    IKivoMenu* GetMenu() const { return m_menu; }
    int IsFreeVersion();
    int GetReleaseId();
    CKolvarString GetLinkCheck();
    CKolvarString GetSessionToken();
    const CKivoPlatformConfig& GetConfig() const { return m_config; }
    int IsLobbyConnected() const { return m_lobbyConnected; }
    int IsGameConnected() const { return m_gameConnected; }
    int GetAfterMatchChoice() const { return m_afterMatchChoice; }

    // ---- IKivoPlatformHost and IKivoSessionHost ----
    int GetUserDataPath(CKolvarString& out, const CKolvarString& fileName) override;
    void ResolveAppPath(CKolvarString& out, const CKolvarString& name) override;
    IKolvarPaletteProvider* GetPaletteProvider() override { return this; }
    int GetGameId() override;
    CKolvarString GetGameVersion() override;
    int IsFullVersion() override;
    int GetMinPlayers() override;
    int GetMaxPlayers() override;
    CKolvarString GetApplicationKey() override { return m_config.GetApplicationKey(); }
    CKolvarString GetResellerId() override;
    CKivoLanguage* GetGameLanguage() override { return nullptr; }
    const CKolvarString& GetText(int number) override;
    CKivoDeviceInfo* GetDeviceInfo() override;
    int GetThemeName(CKolvarString& name) override;
    IKolvarRunnableHost* GetRunnableHost() override { return this; }
    void ShowChatMessage(const CKivoChatRecord& record, int incoming) override;
    void RedirectLogin(const CKolvarString& host, int port) override;

    // ---- The session's status observer ----
    void OnConnectionStateChanged(IKivoNetworkSession* session, int state) override;
    void OnGameConnectionStateChanged(IKivoNetworkSession* session, int state) override;
    void OnNotification(IKivoNetworkSession* session, int first, int kind, const CKolvarString& text) override;

    // ---- The session's lobby observer: handed to the menu state unchanged ----
    void OnLobbyPlayers(IKivoNetworkSession* session, int value1, int gameId, int status) override;
    void OnLobbyEvent1(IKivoNetworkSession* session) override;
    void OnRecentResult(IKivoNetworkSession* session, int index, const RecentResultRecord& record) override;
    void OnFollowChanged(IKivoNetworkSession* session, int playerId, int kind, int value, const CKolvarString& text,
                         const CKolvarString& secondText) override;
    void OnChallengeReceived(IKivoNetworkSession* session, int challengerId, const CKolvarString& name,
                             const CKolvarString& secondText, int value4, int value5) override;
    void OnChallengeAnswer(IKivoNetworkSession* session, int playerId, const CKolvarString& name,
                           const CKolvarString& secondText, int answer) override;
    void OnChallengerImage(IKivoNetworkSession* session, int playerId, const char* image, int length) override;
    void OnSessionFlags(int flags) override;
    void OnGameDataFileList(const CKolvarArray<ItemData>& files) override;
    void OnGameDataChunk(int fileId, int offset, const char* data, int length, int value3) override;
    void OnCoinBalance(int amount) override;
    void OnItemList(int listKind, const CKolvarArray<ShopGroupData>& groups) override;
    void OnShopItems(int value0, int value1, const CKolvarArray<ShopItemData>& items) override;
    void OnShopItemImage(int value0, int value1, const char* image, int length) override;
    void OnBuyItemResponse(int value0, int value1, const CKolvarString& text,
                           const CKolvarArray<BuyItemPlayerInfo>& players) override;
    void OnConfirmBuyItemResponse(int value0, int value1, const CKolvarString& text) override;
    void OnUpdateItemStateResponse(int value0, int value1, const CKolvarString& text, int value3) override;
    void OnPlayerGiftItems(int value0, const CKolvarString& text, const CKolvarArray<ShopItemData>& gifts) override;
    void OnConfirmBuyPlayerItemsResponse(int value0, int value1, const CKolvarString& text) override;
    void OnAchievementList(int value0, int value1, int value2, const CKolvarArray<AchievementInfo>& list,
                           int value4) override;
    void OnTournamentScores(const CKolvarArray<CKolvarString>& names, const CKolvarArray<UserTournamentScores>& scores,
                            int value2) override;
    void OnImageAndLink(const CKolvarString& key, int imageLength, const char* image, const CKolvarString& link,
                        const CKolvarString& label, const CKolvarString& text4) override;

    // ---- The session's game observer ----
    void OnGameData(IKivoNetworkSession* session, const char* data, int length) override;
    void OnGameStarted(IKivoNetworkSession* session, int ownPlayerId, int first) override;
    void OnPlayerLeft(IKivoNetworkSession* session, int playerId) override;

    // ---- The session's advertisement observer ----
    // The first message makes the advertisement (dropped when it cannot load its screen); every
    // message replaces its contents.
    void OnAdvertisementInfo(const CKolvarString& text, const CKolvarString& clickLink, int imageLength,
                             const char* image, int validity, int closingDelay,
                             const CKolvarArray<int>& frameDurations, const CKolvarString& okLink, int flags,
                             const CKolvarString& title, const CKolvarString& titleLink) override;
    // The advertisement on the stack, or null.
    CKivoAdvertisement* GetAdvertisement() const;

    // ---- IKivoAdvertHost ----
    void QuitApplication() override { Quit(); }
    void OpenUrl(const CKolvarString& url) override;
    CKolvarString GetForwardPage() override;

    // ---- IKivoStateHost (the screen size, loading screen, session and idle reset above serve it
    // too) ----
    CKivoResourceManager* GetResourceManager() override { return this; }
    IKolvarGraphicsContext* GetGraphicsContext() override { return IKolvarApplication::GetGraphicsContext(); }

    // ---- IKivoToastHost (through IKivoAdvertHost) ----
    IKivoUIOwner* GetOverlayOwner() override;
    IKolvarGraphicsContext* GetOverlayContext() override { return GetGraphicsContext(); }
    void ResetOverlayIdle() override { ResetIdle(); }

    // ---- IKivoFrameHost ----
    float GetFrameDelta() override { return m_frameDelta; }
    void ResetIdle() override { IKolvarApplication::ResetIdle(); }
    void CloseApplication() override;
    void UpdateSession(float seconds) override;
    void UpdateLoaders() override { CKivoResourceManager::UpdateLoaders(); }
    int OnResourcesGraphicsLost() override { return CKivoResourceManager::OnGraphicsLost(); }
    int OnResourcesGraphicsRestored() override { return CKivoResourceManager::OnGraphicsRestored(); }
    void PauseSound(int paused) override;
    void SeekMusic(float seconds) override;
    int GetPlayingMusicPosition(float& seconds) override;

    // The application as the UI toolkit's owner, language and device.
    CKivoUIBridge* GetUIBridge() { return &m_uiBridge; }

    // Makes the user id: "f0", 30 hex digits from the system's random source, "0f". 1, or 9 when
    // the system gives no random bytes (out emptied).
    static int MakeUserId(CKolvarString& out);

    // Test seams: a settings store (owned from here on) and a menu, without a start-up.
    void SetStatsForTesting(CKivoStats* stats) { m_stats = stats; }
    // A device (owned from here on).
    void SetDeviceForTesting(CKivoDevice* device) { m_device = device; }
    // A language object (owned from here on).
    void SetLanguageForTesting(CKivoLanguage* language) { m_language = language; }
    // Test seams: the game state (not owned) and the session (owned from here on).
    void SetGameStateForTesting(IKivoGameState* gameState) { m_gameState = gameState; }
    void SetSessionForTesting(IKivoNetworkSession* session) { m_session = session; }
    void SetReturningForTesting(int returning) { m_returningToMenu = returning; }
    void SetMenuForTesting(IKivoMenu* menu)
    {
        m_menu = menu;
        m_stack.SetMenu(menu);
    }

protected:
    // The first states: the intro and then the title. 1 or the failing PushState's status.
    virtual int PushStartStates();
    // Makes the toast overlay and hands it to the state stack; without it no toasts are shown.
    void CreateToasts();
    // The settings applied at start-up, or written with their defaults (the setters store them).
    void ApplyStoredSettings();
    void ReleaseSession();
    // The application as the session's lobby, game and advertisement observer.
    void RegisterObservers();
    // Non-zero while the menu state is the first state on the list.
    int IsMenuFirst() const;

private:
    // The resource manager's own Init (application, sound engine) is called by OnInit only; the
    // public Init above is the program's start.
    using CKivoResourceManager::Init;
    int Closing() const { return m_closing; }
    static int ReadVolume(int stored);

    int m_quit = 0;
    int m_lobbyConnected = 0;
    int m_gameConnected = 0;
    int m_returningToMenu = 0;
    CKivoStateStack m_stack;  // the states, popups, activation queue, overlays and music memory
    CKolvarSoundEngine* m_soundEngine = nullptr;
    CKolvarSoundMusicPlayer* m_musicPlayer = nullptr;
    IKivoNetworkSession* m_session = nullptr;
    IKivoGameState* m_gameState = nullptr;  // owned only after AdoptGameState
    int m_ownsGameState = 0;
    IKivoMenu* m_menu = nullptr;            // owned through the state list
    CKivoDevice* m_device = nullptr;
    CKivoStats* m_stats = nullptr;
    CKivoAchievementStation* m_achievements = nullptr;
    CRaviZudaz* m_theme = nullptr;
    CKolvarSurface* m_loadingSurface = nullptr;
    IKivoNetConnection* m_netConnection = nullptr;
    CKivoLanguage* m_language = nullptr;
    int m_afterMatchChoice = -1;
    int m_resultSubmitted = 0;
    int m_notificationFilter = 0;
    int m_closing = 0;
    CKivoUIBridge m_uiBridge;
    CKivoPlatformConfig m_config;
};
