// IKivoMenu: what the application asks of the platform menu state and of the login controller
// inside it. The menu state comes into being only when the title state asks for the session; until
// then the application has none and skips these.
#pragma once

#include "KivoNetworkSession.h"
#include "KivoOwnedGame.h"
#include "KolvarArray.h"
#include "KolvarString.h"

class CKolvarRect;
struct CKivoChatRecord;

class IKivoMenu {
public:
    virtual ~IKivoMenu() {}

    // ---- Pages and the match ----
    // Shows the named page (open non-zero: opened as the menu's current page); an empty name is
    // ignored.
    virtual void ShowPage(const CKolvarString& name, int open) = 0;
    // Non-zero while the menu runs a match.
    virtual int HasMatchInProgress() = 0;
    // The theme changed: the menu builds its screen again.
    virtual void RebuildUI() = 0;
    // The game server started the match.
    virtual void OnMatchStarted() = 0;
    // Back to the menu's login or start page after a match.
    virtual void OnMatchEnded() = 0;
    virtual void UpdateChatButtons(int afterMatch) = 0;
    // Ends a match that is still running.
    virtual void LeaveMatch() = 0;
    // Opens the match chat (the value as the game passes it).
    virtual void OpenMatchChat(int value) = 0;
    // The platform button's rectangle in its parent's coordinates; {0, 0, 0, 0} without one.
    virtual void GetMenuButtonRect(CKolvarRect& out) = 0;

    // ---- Chat ----
    // A chat line for the menu's chat: incoming 1 for a received record.
    virtual void ShowChatMessage(const CKivoChatRecord& record, int incoming) = 0;
    // The player's own line, added to the chat as sent.
    virtual void AddChatMessage(const CKivoChatRecord& record) = 0;

    // ---- Owned items and game data ----
    // The owned items of the hosted game, in arrival order; never null.
    virtual const CKolvarArray<CKivoOwnedGame>* GetOwnedGames() = 0;
    // The user-data path of the game's data file for the item id.
    virtual void GetGameDataPath(int itemId, CKolvarString& out) = 0;
    // Sends the two numbers through the session as a value pair; 1, or the failure.
    virtual int SendValuePair(int value0, int value1) = 0;

    // ---- The login controller ----
    // Non-zero once the login completed.
    virtual int IsLoggedIn() = 0;
    // The guest flag.
    virtual int IsGuest() = 0;
    // The player's name as the login gave it; empty before.
    virtual CKolvarString GetPlayerName() = 0;
    // Log in again with what it kept, or log out.
    virtual void Login() = 0;
    virtual void Logout() = 0;
    // Follows the lobby's redirect.
    virtual void Redirect(const CKolvarString& host, int port) = 0;

    // ---- The session's links, as the application's status observer sees them ----
    // The lobby link's state (0 lost, 1 up, the other connection states).
    virtual void OnLobbyConnectionChanged(int state) = 0;
    // The game link's state (0 lost, 256 up).
    virtual void OnGameConnectionChanged(int state) = 0;

    // ---- Lobby events, with the session's arguments unchanged ----
    // Only for the hosted game's own id.
    virtual void OnLobbyPlayers(IKivoNetworkSession* session, int value1, int gameId, int status) = 0;
    virtual void UpdateFollowState(IKivoNetworkSession* session, int playerId, int kind, int value,
                                   const CKolvarString& text, const CKolvarString& secondText) = 0;
    virtual void ShowRecentResult(IKivoNetworkSession* session, int index, const RecentResultRecord& record) = 0;
    virtual void OnChallengeReceived(IKivoNetworkSession* session, int challengerId, const CKolvarString& name,
                                     const CKolvarString& secondText, int value4, int value5) = 0;
    virtual void OnChallengeAnswer(IKivoNetworkSession* session, int playerId, const CKolvarString& name,
                                   const CKolvarString& secondText, int answer) = 0;
    virtual void OnChallengerImage(IKivoNetworkSession* session, int playerId, const char* image, int length) = 0;
    virtual void OnSessionFlags(int flags) = 0;
    virtual void OnGameDataFileList(const CKolvarArray<ItemData>& files) = 0;
    virtual void OnGameDataChunk(int fileId, int offset, const char* data, int length, int value3) = 0;
    virtual void OnCoinBalance(int amount) = 0;
    virtual void OnItemList(int listKind, const CKolvarArray<ShopGroupData>& groups) = 0;
    virtual void OnShopItems(int value0, int value1, const CKolvarArray<ShopItemData>& items) = 0;
    virtual void OnShopItemImage(int value0, int value1, const char* image, int length) = 0;
    virtual void OnBuyItemResponse(int value0, int value1, const CKolvarString& text,
                                   const CKolvarArray<BuyItemPlayerInfo>& players) = 0;
    virtual void OnConfirmBuyItemResponse(int value0, int value1, const CKolvarString& text) = 0;
    virtual void OnUpdateItemStateResponse(int value0, int value1, const CKolvarString& text, int value3) = 0;
    virtual void OnPlayerGiftItems(int value0, const CKolvarString& text, const CKolvarArray<ShopItemData>& gifts) = 0;
    virtual void OnConfirmBuyPlayerItemsResponse(int value0, int value1, const CKolvarString& text) = 0;
    virtual void OnAchievementList(int value0, int value1, int value2, const CKolvarArray<AchievementInfo>& list,
                                   int value4) = 0;
    virtual void OnTournamentScores(const CKolvarArray<CKolvarString>& names,
                                    const CKolvarArray<UserTournamentScores>& scores, int value2) = 0;
    virtual void OnImageAndLink(const CKolvarString& key, int imageLength, const char* image,
                                const CKolvarString& link, const CKolvarString& label, const CKolvarString& text4) = 0;
};
