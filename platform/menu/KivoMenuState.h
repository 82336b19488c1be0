// CKivoMenuState: the platform's menu, the one screen state that stays on the application's list
// after the title. It shows the platform's pages as one widget tree over the hosted game, which it
// initialises, updates, draws under the pages, feeds the input the pages leave and deletes. As its
// second base it is the login controller, whose user-interface operations it implements.
#pragma once

#include <cstdint>

#include "KivoChatRecord.h"
#include "KivoMenu.h"
#include "KivoProtocolRecords.h"
#include "KivoState.h"
#include "KolvarArray.h"
#include "KolvarMap.h"
#include "KolvarRect.h"
#include "KolvarString.h"
#include "LoginController.h"

class CBubble;
class CButton;
class CImageWidget;
class CInfiniteList;
class CKivoLanguage;
class CKivoplayApplication;
class CPageView;
class CUIActionMap;
class CUIActionSequenceList;
class CWidget;
class IEasingCurve;
class IKivoGameState;

// One line of the match chat as the backlog shows it.
struct CKivoChatLine {
    CKolvarString text;
    uint32_t color = 0xFFFFFFFF;
};

class CKivoMenuState : public IKivoState, public CLoginController, public IKivoMenu {
public:
    // One named action of the menu's screens and the handler it runs.
    struct CAction {
        const char* name;
        int (*handler)(CWidget* sender, void* menu);
    };
    // The screens' actions in their registration order.
    static const CAction kActions[];
    static const int kActionCount;
    // The engine key that closes pages.
    static const unsigned kBackKey = 77;

    CKivoMenuState();
    ~CKivoMenuState() override;

    // ---- The state ----
    // The controller's or the game's failure unchanged, else 1.
    int Init(CKivoplayApplication* application) override;
    void Deinit() override;
    // The screen built, the game entered, the loading dialog shown, the login started. 1, or the
    // build's failure (the application is then told to quit).
    int Enter() override;
    void Leave() override;
    int Update(float seconds) override;
    void Render() override;
    int OnPointerDown(int button, int x, int y) override;
    int OnPointerMove(int button, int x, int y) override;
    int OnPointerUp(int button, int x, int y) override;
    int OnKeyDown(int keysym) override;
    int OnChar(int character) override;
    // Builds the screen again for the new size: 1 when the build and the game's resize succeeded.
    int OnResize(int width, int height) override;
    // 3 without a screen; else the texts of the tree and of the game, and 1.
    int OnLanguageChanged(const CKolvarString& code) override;

    // ---- The screen ----
    // Registers every action of kActions, each also under "app:" and its name, with the menu as
    // their user. The first failing registration's status, else 1.
    int RegisterActions(CUIActionMap& map);
    // Builds the tree from "menu_root.xml" for the screen's size when there is none; oldRoot, when
    // given, is the tree being replaced (its kept widgets move into the new one). 1, or 8 when the
    // description does not load, no area fits or a required widget is missing. A load that fails
    // before any new tree exists gives oldRoot back as the menu's tree.
    int BuildMenuUI(CWidget* oldRoot);
    // Builds the screen again over the current one: 1, or 0 when the build failed.
    int RebuildMenu();

    // ---- Overlay, pages and dialogs ----
    // The page view shows, or "dialog_box" or "confirm_box" does.
    bool IsMenuShown();
    void ShowMenu(bool open);
    void ShowPage(const CKolvarString& name, bool open);
    void ShowRootPage();
    void RefreshStartScreen();
    void ShowToast(const CKolvarString& text);
    void RequestServerValue(const CKolvarString& key);
    void ShowConfirmBox(const CKolvarString& head, const CKolvarString& text);
    // A negative code shows the page that offers more coins and asks for the coin balance.
    void ShowErrorDialog(int code, const CKolvarString& text);
    virtual void ShowLoadingDialog(const CKolvarString& title, const CKolvarString& description);
    virtual void HideLoadingDialog();
    // The session's answer to RequestServerValue (user: the menu).
    static int OnGuestLoginValue(const CKolvarString& key, const CKolvarString& value, void* menu);
    // The tap on the platform button (also the back key during a match): opens, closes or, for a
    // guest in a match, opens the chat.
    void ActivateKivoButton(CButton* button);
    // Opens the first-launch language chooser, once in the menu state's life.
    void ShowStartupLanguageChooser();
    // The guest's attention shake of the platform button, one frame of it.
    void ShakeKivoButton(float seconds);
    // The platform button's turn clock and the chat notifier's dots, one frame of them.
    void UpdatePlatformButton(float seconds);

    // ---- The login controller's screens ----
    void OnLoginSucceeded(const CKolvarString& name, const CKolvarString& token, int newAccount) override;
    void ShowLoginError(const CKolvarString& title, const CKolvarString& message, int flags,
                        const CKolvarString& url) override;
    void ShowLoginScreen() override;
    void ShowUpdateRequired(const CKolvarString& url) override;
    void ResetLoginScreen() override;
    void OnUserNameChecked(int ok, const CKolvarString& text) override;
    void OnLoggedOut() override;
    void ShowExternalLoginPage() override;
    // The server wants a player name for the external account: the name page opens.
    void OnUserNameRequired();
    void OnUserNameRequired(IKivoNetworkSession* session) override;

    // ---- The login pages' input ----
    // A player name of 4 to 15 letters, digits, "-" and "_", not "guest"; else the error page
    // shows why and the result is false.
    bool ValidatePlayerName(const CKolvarString& name);
    // An e-mail address of 6 to 256 letters, digits, "-", "_", "@" and "."; else the error page.
    bool ValidateEmail(const CKolvarString& email);
    // The login page's fields from the saved credentials: shown text only, so the login button
    // tells them from typed ones.
    void PrefillLoginFields();
    // "https://" + the platform web host + "/ext_auth/google", built at the first call.
    const CKolvarString& GetExternalLoginUrl();
    const CKolvarString& GetExternalLoginStatus() const { return m_externalLoginStatus; }
    const CKolvarString& GetExternalId() const { return m_externalId; }
    const CKolvarString& GetExternalToken() const { return m_externalToken; }

    // ---- IKivoMenu ----
    void ShowPage(const CKolvarString& name, int open) override { ShowPage(name, open != 0); }
    int HasMatchInProgress() override { return m_inMatch; }
    void RebuildUI() override { RebuildMenu(); }
    void OnMatchStarted() override;
    void OnMatchEnded() override;
    void UpdateChatButtons(int afterMatch) override;
    void LeaveMatch() override;
    void OpenMatchChat(int value) override;
    void GetMenuButtonRect(CKolvarRect& out) override;
    void ShowChatMessage(const CKivoChatRecord& record, int incoming) override;
    void AddChatMessage(const CKivoChatRecord& record) override;
    const CKolvarArray<CKivoOwnedGame>* GetOwnedGames() override { return &m_ownedGames; }
    void GetGameDataPath(int itemId, CKolvarString& out) override;
    int SendValuePair(int value0, int value1) override;
    int IsLoggedIn() override;
    int IsGuest() override { return CLoginController::IsGuest(); }
    CKolvarString GetPlayerName() override { return CLoginController::GetPlayerName(); }
    void Login() override { CLoginController::Login(); }
    void Logout() override { CLoginController::Logout(); }
    void Redirect(const CKolvarString& host, int port) override { CLoginController::Redirect(host, port); }
    void OnLobbyConnectionChanged(int state) override;
    void OnGameConnectionChanged(int state) override;
    void OnLobbyPlayers(IKivoNetworkSession* session, int value1, int gameId, int status) override;
    void UpdateFollowState(IKivoNetworkSession* session, int playerId, int kind, int value,
                           const CKolvarString& text, const CKolvarString& secondText) override;
    void ShowRecentResult(IKivoNetworkSession* session, int index, const RecentResultRecord& record) override;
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
    void OnTournamentScores(const CKolvarArray<CKolvarString>& names,
                            const CKolvarArray<UserTournamentScores>& scores, int value2) override;
    void OnImageAndLink(const CKolvarString& key, int imageLength, const char* image, const CKolvarString& link,
                        const CKolvarString& label, const CKolvarString& text4) override;

    // ---- Other parts of the menu ----
    bool IsChatBlocked(int playerId) const;

    // ---- Challenges and the match's life ----
    // The player of the sender's list item joins the players of the next challenge (once).
    void CollectSelectedPlayers(CWidget* sender);
    // Challenges the selected players and waits for them, or asks the lobby for a room when none
    // is selected.
    void SendChallengeToSelected();
    // Each challenge page that is current is left with one step back.
    void CloseChallengePages();
    void LeaveChallengeWaiting();
    void LeaveChallengeReceived();
    // The match chat starts over: no lines, no rematch offer, not opened.
    void ClearMatchChat();
    // Image bytes the server sent, shown in image: decoded once per cache name and kept by the
    // resource manager, reused by every later widget of that name. 1, 2 without a resource
    // manager or image, 8 when the bytes do not decode or get no texture (nothing is kept then).
    int ShowReceivedImage(CWidget* image, const CKolvarString& cacheName, const char* bytes, int length);

    // ---- Handlers of the screens' actions (sender: the widget whose event ran; menu: the menu
    // state). 1 when the work was done, 0 when refused. ----
    static int OnLoginKivoplay(CWidget* sender, void* menu);
    static int OnValidateUser(CWidget* sender, void* menu);
    static int OnValidateEmail(CWidget* sender, void* menu);
    static int OnUsernameChanged(CWidget* sender, void* menu);
    static int OnLoginShow(CWidget* sender, void* menu);
    static int OnPlayernameShow(CWidget* sender, void* menu);
    static int OnConfirmShow(CWidget* sender, void* menu);
    static int OnAutologinToggled(CWidget* sender, void* menu);
    static int OnAboutGameinfoonshow(CWidget* sender, void* menu);
    static int OnCancelAutorelogin(CWidget* sender, void* menu);
    static int OnGoogleShow(CWidget* sender, void* menu);
    static int OnGoogleCookie(CWidget* sender, void* menu);
    static int OnGoogleLoaded(CWidget* sender, void* menu);
    static int OnCheckTos(CWidget* sender, void* menu);
    static int OnTosShow(CWidget* sender, void* menu);
    static int OnInitRegistername(CWidget* sender, void* menu);
    static int OnInitLoginname(CWidget* sender, void* menu);
    static int OnThankYouClose(CWidget* sender, void* menu);
    static int OnStartChangePageChat(CWidget* sender, void* menu);
    static int OnLoadPlayerlistItem(CWidget* sender, void* menu);
    static int OnLoadPlayerlistItemBatch(CWidget* sender, void* menu);
    static int OnUnloadPlayerlistItem(CWidget* sender, void* menu);
    static int OnLoadPlayerlistGroup(CWidget* sender, void* menu);
    static int OnLoadFollowItem(CWidget* sender, void* menu);
    static int OnLoadFollowItemBatch(CWidget* sender, void* menu);
    static int OnUnloadFollowItem(CWidget* sender, void* menu);
    static int OnLoadFollowGroup(CWidget* sender, void* menu);
    static int OnLoadSelf(CWidget* sender, void* menu);
    static int OnUnloadSelf(CWidget* sender, void* menu);
    static int OnRefreshSelf(CWidget* sender, void* menu);
    static int OnFilterPlayers(CWidget* sender, void* menu);
    static int OnShowPlayersRoot(CWidget* sender, void* menu);
    static int OnShowPlayerlistItems(CWidget* sender, void* menu);
    static int OnShowFollowItems(CWidget* sender, void* menu);
    static int OnExpandListItem(CWidget* sender, void* menu);
    static int OnEndExpandListItem(CWidget* sender, void* menu);
    static int OnExpandNastybuttons(CWidget* sender, void* menu);
    static int OnExpandChatNastybuttons(CWidget* sender, void* menu);
    static int OnPlayerDetails(CWidget* sender, void* menu);
    static int OnSendChallenge(CWidget* sender, void* menu);
    static int OnActionPlayerBuddy(CWidget* sender, void* menu);
    static int OnActionPlayerRival(CWidget* sender, void* menu);
    static int OnFollow(CWidget* sender, void* menu);
    static int OnUnfollow(CWidget* sender, void* menu);
    static int OnBlock(CWidget* sender, void* menu);
    static int OnBlockChat(CWidget* sender, void* menu);
    static int OnActionAcceptBuddy(CWidget* sender, void* menu);
    static int OnActionRejectBuddy(CWidget* sender, void* menu);
    static int OnToggleKivoMenu(CWidget* sender, void* menu);
    static int OnAcceptChallenge(CWidget* sender, void* menu);
    static int OnRejectChallenge(CWidget* sender, void* menu);
    static int OnToggleSounds(CWidget* sender, void* menu);
    static int OnToggleVibration(CWidget* sender, void* menu);
    static int OnInitSounds(CWidget* sender, void* menu);
    static int OnInitVibration(CWidget* sender, void* menu);
    static int OnDialogButton(CWidget* sender, void* menu);
    static int OnDialogClose(CWidget* sender, void* menu);
    static int OnInitSoundsSlider(CWidget* sender, void* menu);
    static int OnSoundsSliderChanged(CWidget* sender, void* menu);
    static int OnInitMusicSlider(CWidget* sender, void* menu);
    static int OnMusicSliderChanged(CWidget* sender, void* menu);
    static int OnInitSoundEffects(CWidget* sender, void* menu);
    static int OnToggleSoundEffects(CWidget* sender, void* menu);
    static int OnInitMusic(CWidget* sender, void* menu);
    static int OnToggleMusic(CWidget* sender, void* menu);
    static int OnToggleNotificationsAll(CWidget* sender, void* menu);
    static int OnInitNotificationFilterAll(CWidget* sender, void* menu);
    static int OnChatTextfieldChanged(CWidget* sender, void* menu);
    static int OnChatSend(CWidget* sender, void* menu);
    static int OnChatExit(CWidget* sender, void* menu);
    static int OnChatRematch(CWidget* sender, void* menu);
    static int OnExpandChatItem(CWidget* sender, void* menu);
    static int OnChatEndExpand(CWidget* sender, void* menu);
    static int OnLoadChatItem(CWidget* sender, void* menu);
    static int OnUnloadChatItem(CWidget* sender, void* menu);
    static int OnShowChatAvatars(CWidget* sender, void* menu);
    static int OnShowShop(CWidget* sender, void* menu);
    static int OnShowShopItems(CWidget* sender, void* menu);
    static int OnShowMyItems(CWidget* sender, void* menu);
    static int OnLoadShopItem(CWidget* sender, void* menu);
    static int OnLoadShopItemBatch(CWidget* sender, void* menu);
    static int OnUnloadShopItem(CWidget* sender, void* menu);
    static int OnLoadMyItem(CWidget* sender, void* menu);
    static int OnLoadMyItemBatch(CWidget* sender, void* menu);
    static int OnUnloadMyItem(CWidget* sender, void* menu);
    static int OnLoadShopGroup(CWidget* sender, void* menu);
    static int OnBuyItem(CWidget* sender, void* menu);
    static int OnRefillItem(CWidget* sender, void* menu);
    static int OnBuyGift(CWidget* sender, void* menu);
    static int OnShowConfirmBuyDialog(CWidget* sender, void* menu);
    static int OnOkBuyConfirm(CWidget* sender, void* menu);
    static int OnCancelBuyConfirm(CWidget* sender, void* menu);
    static int OnEnableItem(CWidget* sender, void* menu);
    static int OnShopItemEndExpand(CWidget* sender, void* menu);
    static int OnShopItemHideLargeIcon(CWidget* sender, void* menu);
    static int OnShopItemShowLargeIcon(CWidget* sender, void* menu);
    static int OnBuyCoins(CWidget* sender, void* menu);
    static int OnBuyPlayerGift(CWidget* sender, void* menu);
    static int OnShowSelectionList(CWidget* sender, void* menu);
    static int OnLoadSelectionListItem(CWidget* sender, void* menu);
    static int OnUnloadSelectionListItem(CWidget* sender, void* menu);
    static int OnOkListSelection(CWidget* sender, void* menu);
    static int OnCancelListSelection(CWidget* sender, void* menu);
    static int OnSelectListItem(CWidget* sender, void* menu);
    static int OnShowSelectionGiftList(CWidget* sender, void* menu);
    static int OnLoadSelectionGiftListItem(CWidget* sender, void* menu);
    static int OnUnloadSelectionGiftListItem(CWidget* sender, void* menu);
    static int OnOkGiftListSelection(CWidget* sender, void* menu);
    static int OnCancelGiftListSelection(CWidget* sender, void* menu);
    static int OnSelectGiftListItem(CWidget* sender, void* menu);
    static int OnShowConfirmBuyPlayerGiftDialog(CWidget* sender, void* menu);
    static int OnOkBuyPlayerGiftConfirm(CWidget* sender, void* menu);
    static int OnCancelBuyPlayerGiftConfirm(CWidget* sender, void* menu);
    static int OnUpdateSettingsLanguageLabel(CWidget* sender, void* menu);
    static int OnShowLanguageChooser(CWidget* sender, void* menu);
    static int OnSelectLanguageItem(CWidget* sender, void* menu);
    static int OnChooseLanguage(CWidget* sender, void* menu);
    static int OnLoadLanguageItem(CWidget* sender, void* menu);
    static int OnUnloadLanguageItem(CWidget* sender, void* menu);
    static int OnGetLanguages(CWidget* sender, void* menu);
    static int OnGuestLogin(CWidget* sender, void* menu);
    static int OnShowMe(CWidget* sender, void* menu);
    static int OnExitApp(CWidget* sender, void* menu);
    // ---- The match chat (KivoMenuStateChat.cpp) ----
    // The record as a coloured line appended and queued for the backlog (incoming 0: the own
    // player's). 1 when the line is news worth signalling, 0 when it is not or nothing was added.
    int AddChatMessage(const CKivoChatRecord& record, int incoming);
    // One queued line into the backlog, while a match runs and the pages show (a frame's step).
    void ShowQueuedChatLine();
    // Every line of the match queued again, for a new backlog after a rebuild.
    void RequeueChatLines();
    // The players' details of the chat closed at once, their record freed.
    void ResetChatExpand();
    // The details' texts and buttons from the record the item carries.
    void FillPlayerDetails(CWidget* item);
    // The player query of the match's players (user: the menu).
    static void OnChatAvatarsQuery(void* menu, int kind, int index, int total,
                                   const CKolvarArray<GroupListItem>* groups, const PlayerListItem* player,
                                   const char* image, int imageLength);
    const CKolvarArray<CKivoChatLine>& GetChatLines() const { return m_chatLines; }
    const CKolvarArray<int>& GetChatLineQueue() const { return m_chatLineQueue; }
    const CKolvarArray<int>& GetDepartedPlayers() const { return m_departedPlayers; }
    const CKolvarMap<int, CWidget*>& GetChatAvatarItems() const { return m_chatAvatarItems; }
    const PlayerListItem* GetChatDetailsRecord() const { return m_chatDetailsRecord; }

private:
    // The chat's item records freed and its widget pointers dropped, before the tree goes.
    void ForgetChatTree();
    // The details' record freed and taken off the details item.
    void FreeChatDetailsRecord();
    CKolvarArray<int> m_departedPlayers;           // ids whose "left" line was shown
    CKolvarMap<int, CWidget*> m_chatAvatarItems;   // list index -> loaded avatar item
    // The details' own copy of the avatar's record: an avatar item frees its copy when it unloads.
    PlayerListItem* m_chatDetailsRecord = nullptr;
    CWidget* m_chatDetailsItem = nullptr;          // the details item that carries it

public:
    // ---- Player lists and the own page ----
    // The session's answers to the list queries and to the own entry's (user: the menu).
    static void OnPlayerListQuery(void* menu, int kind, int index, int total, const CKolvarArray<GroupListItem>* groups,
                                  const PlayerListItem* player, const char* image, int imageLength);
    static void OnSelfPlayerQuery(void* menu, int kind, int index, int total, const CKolvarArray<GroupListItem>* groups,
                                  const PlayerListItem* player, const char* image, int imageLength);
    // The item's texts, buttons and toggles from the record copy it carries.
    void FillPlayerListItem(CWidget* item);
    // Follows (value 0) or unfollows (1) the player of the sender's item, never the own player.
    void SendFollowRequest(CWidget* sender, int kind, int value);
    // The server's follow state: only kind 3 reaches the global list's item of that player.
    void UpdateFollowState(int playerId, int kind, int value);
    // The lists emptied for a reload; their item maps and group labels; the search field emptied.
    void UnloadPlayerLists();
    void ClearPlayerListCaches();
    void ClearPlayerSearch();
    int GetPlayerQueryKind() const { return m_playerQueryMode; }
    void SetPlayerQueryKind(int kind) { m_playerQueryMode = kind; }
    CWidget* GetExpandedListItem() const { return m_expandedListItem; }
    CWidget* GetOwnEntry() const { return m_ownEntry; }
    const CKolvarMap<int, CWidget*>& GetGlobalItems() const { return m_globalItems; }
    const CKolvarMap<int, CWidget*>& GetFollowItems() const { return m_followItems; }
    // The record copies the items of every menu state carry right now.
    static int GetPlayerRecordCopies();

    // ---- Read by tests and by the other parts of the menu ----
    CKivoplayApplication* GetApplication() const { return m_application; }
    IKivoGameState* GetGameState() const { return m_gameState; }
    CWidget* GetUIRoot() const { return m_uiRoot; }
    CPageView* GetPageView() const { return m_pageView; }
    CWidget* GetPlatformButtonRoot() const { return m_platformButtonRoot; }
    CButton* GetPlatformButton() const { return m_platformButton; }
    CInfiniteList* GetShopPageList() const { return m_shopPageList; }
    CInfiniteList* GetMyItemsPageList() const { return m_myItemsPageList; }
    CBubble* GetJoinBubble() const { return m_joinBubble; }
    CUIActionSequenceList* GetActionSequences() const { return m_actionSequences; }
    int IsActive() const { return m_active; }
    int IsInMatch() const { return m_inMatch; }
    void SetInMatch(int inMatch) { m_inMatch = inMatch; }
    int GetReopenMenu() const { return m_reopenMenu; }
    float GetLoadingTimeout() const { return m_loadingTimeout; }
    int IsLoadingDialogShown() const { return m_loadingDialogShown; }
    int IsJoinHintDone() const { return m_joinHintDone; }
    int GetSelectedLanguage() const { return m_selectedLanguage; }
    int GetShakeState() const { return m_shakeState; }
    const CKolvarRect& GetButtonHomeRect() const { return m_buttonHomeRect; }
    float GetChatDotsTime() const { return m_chatDotsTime; }
    void SetChatDotsTime(float seconds) { m_chatDotsTime = seconds; }
    void SetRematchRequested(int requested) { m_rematchRequested = requested; }
    int IsJoinHintPending() const { return m_joinHintPending; }
    int IsGuestValueNotAsked() const { return m_guestValueNotAsked; }
    // A rebuilt tree shows the guest button as the server's answer left it.
    void RestoreGuestButton();
    int IsGameDataReadyPending() const { return m_gameDataReadyPending; }
    void SetGameDataReadyPending(int pending) { m_gameDataReadyPending = pending; }
    int GetPendingChallengeId() const { return m_pendingChallengeId; }
    float GetChallengeTimeout() const { return m_challengeTimeout; }
    const CKolvarMap<int, int>& GetSelectedPlayers() const { return m_selectedPlayers; }
    int IsLeftMatch() const { return m_leftMatch; }
    int IsRematchRequested() const { return m_rematchRequested; }
    int IsRematchPossible() const { return m_rematchOffered; }
    void SetRematchPossible(int possible) { m_rematchOffered = possible; }
    int IsMatchChatOpen() const { return m_chatOpened; }
    int GetOwnedItemsExpected() const { return m_ownedItemsExpected; }
    int IsItemsLoaded() const { return m_itemsLoaded; }
    void SetItemsLoaded(int loaded) { m_itemsLoaded = loaded; }
    void SetPendingChallengeId(int id) { m_pendingChallengeId = id; }
    CWidget* GetLargeIconItem() const { return m_largeIconItem; }
    float GetLargeIconDelay() const { return m_largeIconDelay; }
    const CKolvarString& GetPlayerSearchText() const { return m_playerSearchText; }
    void SetPlayerSearchText(const CKolvarString& text) { m_playerSearchText = text; }
    const CKolvarString& GetPlayerIdPlaceholder() const { return m_playerIdPlaceholder; }
    void SetPlayerIdPlaceholder(const CKolvarString& text) { m_playerIdPlaceholder = text; }
    const unsigned char* GetTransferBuffer() const { return m_transferBuffer; }
    enum { kTransferBufferSize = 16384 };

    // ---- Purchases, refills and gifts ----
    // The purchase awaiting its confirmation: the item, the kind sent with BuyItem and echoed by
    // the server (0 shop, 256 my items, 1 and 257 their gifts, 258 refill; the low byte names the
    // price), and the chosen recipients of a gift.
    struct PendingPurchase {
        int itemId = 0;
        int kind = 0;
        CKolvarArray<int> recipientIds;
    };
    // A player offered as a gift's recipient.
    struct PurchaseRecipient {
        int playerId = 0;
        CKolvarString name;
        int selected = 0;
    };
    // The gifts to one player awaiting their confirmation.
    struct PendingPlayerGift {
        int playerId = 0;
        CKolvarArray<int> itemIds;
        int total = 0;
    };
    // An item offered as a gift to one player.
    struct GiftItemEntry {
        int itemId = 0;
        int giftPrice = 0;
        CKolvarString name;
        int selected = 0;
    };
    const PendingPurchase* GetPendingPurchase() const { return m_pendingPurchase; }
    const CKolvarArray<PurchaseRecipient>& GetRecipients() const { return m_recipients; }
    const PendingPlayerGift* GetPendingPlayerGift() const { return m_pendingGift; }
    const CKolvarArray<GiftItemEntry>& GetGiftItems() const { return m_giftItems; }
    const CKolvarString& GetGiftPlayerName() const { return m_giftPlayerName; }
    void SetGiftPlayerName(const CKolvarString& name) { m_giftPlayerName = name; }
    // The price the confirmation shows for that purchase of that item.
    static int PurchasePrice(const PendingPurchase& purchase, const ShopItemData& item);

private:
    // The language text of that number, empty without an application.
    const CKolvarString& Text(int number);
    // The widget at the path from the page view, or null.
    CWidget* FindInPages(const char* path);
    // Every pointer into the tree and every cache of its items dropped, before the tree goes.
    void ForgetTree();
    // The widgets the menu keeps, found in its tree: false when a required one is missing.
    bool LookUpWidgets();
    // Shuts the tree down and deletes it, after ForgetTree.
    void DeleteTree();
    // What "dialog_button" and "dialog_close" share.
    int CloseDialogBox();
    // The page view's current page is called name (the page view exists).
    bool IsCurrentPage(const char* name);
    // What a resize and a theme's rebuild share; resize also hands the game the new size.
    int RebuildTree(bool resize, int width, int height);
    // The application's language object sorted by name, or null.
    CKivoLanguage* SortedLanguages();
    // The three values of the external login page emptied.
    void ClearExternalLogin();
    // The login error page with title text 12 and the given text, flags 2 and no address.
    void ShowInputError(int text);

    unsigned char m_reopenMenu : 1;  // the overlay opens again when the loading dialog closes
    CKivoplayApplication* m_application = nullptr;
    IKivoGameState* m_gameState = nullptr;  // owned from Init on
    int m_inMatch = 0;
    int m_selectedLanguage = 0;
    CKolvarArray<int> m_chatLineQueue;  // indices into m_chatLines not yet in the backlog, oldest first
    CKolvarArray<CKivoChatLine> m_chatLines;
    CKolvarArray<int> m_chatBlockedIds;
    int m_rematchOffered = 0;
    int m_chatOpened = 0;
    int m_chatUnread = 0;
    CWidget* m_uiRoot = nullptr;  // owned; every widget pointer below points into it
    CPageView* m_pageView = nullptr;
    CWidget* m_platformButtonRoot = nullptr;
    CWidget* m_chatNotifier = nullptr;
    CWidget* m_ownEntry = nullptr;
    CUIActionSequenceList* m_actionSequences = nullptr;  // owned; the screens' timed sequences
    CKolvarString m_playerSearchText;
    int m_playerQueryMode = 0;
    CWidget* m_expandedListItem = nullptr;
    int m_pendingChallengeId = 0;
    float m_challengeTimeout = 0.0f;
    float m_filterDelay = 0.0f;
    CButton* m_platformButton = nullptr;
    float m_shakeAccumulator = 0.0f;
    int m_shakeState = 0;
    float m_shakeTime = 0.0f;
    CKolvarRect m_buttonHomeRect;
    // The hosted game's data files as the server listed them, and where each one stands.
    struct GameDataEntry {
        int fileId = 0;
        int version = 0;
        unsigned char digest[16] = {};
        int size = 0;
        int verified = 0;  // found complete by its digest, or fully downloaded
        int state = -1;    // -1 to be verified, 0 downloading, 1 done, 2 failed
        int written = 0;   // bytes of the partial file so far, while downloading
        int retries = 0;   // faults of this download so far (a bad digest, a dropped chunk)
    };
    CKolvarArray<GameDataEntry> m_gameDataList;
    CKolvarArray<CKivoOwnedGame> m_ownedGames;
    unsigned char* m_transferBuffer = nullptr;  // owned, kTransferBufferSize bytes
    int m_dataListReceived = 0;
    int m_downloading = 0;
    CWidget* m_largeIconItem = nullptr;
    float m_largeIconDelay = 0.0f;
    float m_largeIconFade = 0.0f;
    IEasingCurve* m_fadeCurve = nullptr;  // owned: 1 - t^4
    CInfiniteList* m_shopPageList = nullptr;
    CInfiniteList* m_myItemsPageList = nullptr;
    CKolvarString m_playerIdPlaceholder;
    int m_active = 0;
    CKolvarString m_externalLoginStatus;
    CKolvarString m_externalId;
    CKolvarString m_externalToken;
    CKolvarString m_externalLoginUrl;
    float m_loadingTimeout = 0.0f;  // seconds left while the loading dialog shows
    int m_joinHintDone = 1;  // the join bubble is no longer armed
    int m_loadingDialogShown = 0;
    CBubble* m_joinBubble = nullptr;
    CBubble* m_returnGameBubble = nullptr;
    CBubble* m_chatSubmitBubble = nullptr;
    int m_joinHintPending = 0;
    int m_rematchRequested = 0;
    int m_leftMatch = 0;
    int m_guestValueNotAsked = 1;  // "guestLogin" not yet asked of the server
    int m_guestButtonShown = -1;   // the server's "guestLogin" answer (-1 until it came), kept over rebuilds
    int m_languageChooserShown = 0;
    int m_gameDataReadyPending = 0;
    float m_chatDotsTime = 0.0f;
    // The challenge's and the match's state.
    CKolvarMap<int, int> m_selectedPlayers;  // player id -> player id, the next challenge's
    int m_playersLineShown = 0;
    // The players' look (avatars, player card, own page, chat names): the names of the match's
    // players by their place in the answer, kept until the last has come and the players line
    // names them all.
    CKolvarMap<int, CKolvarString> m_chatPlayerNames;
    // The owned items of the hosted game while they are fetched page by page.
    CKolvarMap<int, ShopGroupData> m_ownedGroups;
    int m_ownedItemsExpected = 0;
    int m_itemsLoaded = 0;  // ItemsLoaded was sent; the game-data download reads and clears it

    // ---- Purchases, refills and gifts ----
    PendingPurchase* m_pendingPurchase = nullptr;  // owned
    CKolvarArray<PurchaseRecipient> m_recipients;
    PendingPlayerGift* m_pendingGift = nullptr;  // owned
    CKolvarArray<GiftItemEntry> m_giftItems;
    CKolvarString m_giftPlayerName;
    // The pending records freed, the recipients and gift items emptied.
    void FreePurchases();
    // The item id that a list item's button stands for: its nearest "expandable" ancestor's user
    // data, or 0.
    static int PurchaseItemId(CWidget* sender, CWidget** item);

    // ---- Game data files and the own page's results, achievements and scores ----
    // The per-frame step of the game's data files: verifies, starts downloads, ends when all are
    // done; seconds count the silence of a running download.
    void UpdateGameDataDownload(float seconds);
    // The player lists' loaded items by list index, their group labels, and their helpers.
    CKolvarMap<int, CWidget*> m_globalItems;
    CKolvarMap<int, CWidget*> m_followItems;
    CKolvarArray<CKolvarString> m_globalGroupLabels;
    CKolvarArray<CKolvarString> m_followGroupLabels;
    void RememberListItem(CWidget* sender, CKolvarMap<int, CWidget*>& items);
    void ForgetListItem(CWidget* sender, CKolvarMap<int, CWidget*>& items);
    // The expanded item other than item animated back to its small form; the change of its height
    // when it lies above item, else 0.
    int CollapseExpandedItem(CWidget* item);
    // The item's list glides to show it at that preset's height.
    void ScrollItemIntoView(CWidget* item, int preset, int correction, bool details);
    CWidget* OwnEntryOf(CWidget* sender);

    // Whether some owned game names this data file.
    bool IsDataFileOwned(int fileId) const;
    // Whether the file at path has the size and the digest given.
    bool IsFileIntact(const CKolvarString& path, int size, const unsigned char* digest);
    // The entry of that file id, or null.
    GameDataEntry* FindGameDataEntry(int fileId);
    // A download of the entry from its first byte: the old file and any partial one deleted.
    void StartGameDataFetch(GameDataEntry& entry);
    // The partial file complete: verified and renamed into place, fetched again or failed.
    void FinishGameDataFetch(GameDataEntry& entry);
    // One more fault of the entry's download: true while it may still go on.
    bool AllowGameDataRetry(GameDataEntry& entry);
    // The entry gives up: its partial file is deleted.
    void FailGameDataFetch(GameDataEntry& entry);
    void RequestNextGameDataChunk(const GameDataEntry& entry, int length);
    // The own tournament scores' list sized for rows and filled with one item per name.
    void ShowOwnTournamentScores(const CKolvarArray<CKolvarString>& names, const UserTournamentScores& own);
    // The first score of every listed user into each loaded item of that player list.
    void ShowListTournamentScores(const char* listPath, const CKolvarArray<UserTournamentScores>& users,
                                  bool chatAvatars);
    // After a rebuild: the server's pictures of the web buttons again, from the cache or asked anew.
    void RestoreImageAndLinkButtons();
    float m_gameDataSilence = 0.0f;  // seconds since the running downloads last moved
    enum { kGameDataRetries = 3 };

public:
    // The own page's entry as the own-page loader remembers it (tests set it directly).
    void SetOwnEntry(CWidget* entry) { m_ownEntry = entry; }
    int GetGameDataState(int fileId);
    // The silence after which a running download fails.
    static constexpr float kGameDataSilenceSeconds = 30.0f;

private:

    // The per-frame step of a running challenge time-out.
    void StepChallengeTimeout(float seconds);
    // The owned items' page (kind, offset, items) went into the owned games: the next page, or
    // the end of the fetch.
    void ContinueOwnedItems(int listKind, int offset, int received);

    // ---- The shop and my-items lists, owned-item switches, large icons and coins ----
public:
    // Remaining seconds as a language text: 184 (none), 185 (under a minute), then minutes,
    // hours, days, weeks, months (186..190 for one, 193..197 with the number) and 191 (a year or
    // more). Divisions truncate.
    void FormatTimeSpan(int seconds, CKolvarString& out);
    // The shop's items into the loaded widgets of "shop_page_list"; every item also into the data.
    void FillShopItemsList(int offset, const CKolvarArray<ShopItemData>& items);
    // The owned items into "my_items_page_list", each shown by its group's type.
    void FillMyItemsList(int offset, const CKolvarArray<ShopItemData>& items);
    // The blend colour of a large icon whose fade has t seconds left: white, alpha (1 - t^4) x 256.
    uint32_t LargeIconBlend(float t);
    const CKolvarMap<int, CWidget*>& GetShopItems() const { return m_shopItems; }
    const CKolvarMap<int, CWidget*>& GetMyItems() const { return m_myItems; }
    const CKolvarMap<int, ShopItemData>& GetItemData() const { return m_itemData; }
    const CKolvarArray<ShopGroupData>& GetShopGroups() const { return m_shopGroups; }
    int GetCoinAmount() const { return m_coinAmount; }
    float GetLargeIconFade() const { return m_largeIconFade; }

private:
    // The groups of a shop or my-items list (kind's low byte 0 or 1) into its infinite list.
    void ShowShopGroups(int listKind, const CKolvarArray<ShopGroupData>& groups);
    // Frame step: the large icon's delay, then its fade.
    void UpdateLargeIcon(float seconds);
    // The list's neighbours "no_results" and "loading" shown or hidden.
    void ShowListStatus(CInfiniteList* list, bool noResults, bool loading);
    // What the loaded-item, batch and unloaded-item handlers of both lists share.
    int LoadListItem(CWidget* sender, CKolvarMap<int, CWidget*>& items);
    int UnloadListItem(CWidget* sender, CKolvarMap<int, CWidget*>& items);
    int RequestItemBatch(CWidget* sender, int listKind);
    // The small icon asked for when the item's "list_item_small//icon-item" shows none yet.
    void RequestSmallIcon(CWidget* item, int itemId);

    CKolvarArray<ShopGroupData> m_shopGroups;     // the groups of the list shown last
    CKolvarMap<int, ShopItemData> m_itemData;     // item id -> the item as received
    CKolvarMap<int, CWidget*> m_shopItems;        // list index -> loaded widget of the shop list
    CKolvarMap<int, CWidget*> m_myItems;          // list index -> loaded widget of my items
    int m_coinAmount = 0;

    // ---- Match-screen looks: the in-match start page and the platform button in a match ----
public:
    // The match's result is in while the room stays open (chat, rematch) until the next match
    // starts or the match ends.
    int IsMatchOver() const { return m_matchOver; }
    // The platform button root where it belongs now: while a match runs and the overlay is
    // hidden, with its button on "kivo_button_match_spot" (a spot in the root's own coordinates
    // that keeps it off the match screen's board); elsewhere where the screen put it.
    void PlacePlatformButton();

private:
    int m_matchOver = 0;
    CKolvarRect m_platformButtonHome;   // the root's rectangle as the screen put it
    CKolvarRect m_platformButtonMatch;  // the root's rectangle in a match; the home one without a spot
};
