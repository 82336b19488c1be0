// A menu that takes every call and does nothing: test menus derive from it and record only what
// their test looks at.
#pragma once

#include "KivoMenu.h"
#include "KolvarRect.h"

// Stands in for a menu with no player, no match and no games. Notifications have empty bodies,
// queries return fixed values and out parameters are overwritten with defaults, so no call changes
// what a later one returns. A derived class that needs state must override both the call that sets
// it and the query that reports it. Because each method is marked override, a signature changed in
// IKivoMenu stops the build here instead of silently leaving a method uncalled.
class CNullMenu : public IKivoMenu {
public:
    void ShowPage(const CKolvarString&, int) override {}
    // Stays 0 even after OnMatchStarted, which records nothing.
    int HasMatchInProgress() override { return 0; }
    void RebuildUI() override {}
    void OnMatchStarted() override {}
    void OnMatchEnded() override {}
    void UpdateChatButtons(int) override {}
    void LeaveMatch() override {}
    void OpenMatchChat(int) override {}
    // Assigns the result, so a rectangle the caller reuses doesn't keep its old coordinates.
    void GetMenuButtonRect(CKolvarRect& out) override { out = CKolvarRect(); }
    void ShowChatMessage(const CKivoChatRecord&, int) override {}
    void AddChatMessage(const CKivoChatRecord&) override {}
    // The pointer is to a member: it is never null, but is valid only while this menu lives.
    const CKolvarArray<CKivoOwnedGame>* GetOwnedGames() override { return &m_owned; }
    void GetGameDataPath(int, CKolvarString& out) override { out = CKolvarString(); }
    // The one query here that answers 1 rather than zero or an empty value.
    int SendValuePair(int, int) override { return 1; }
    // Login and Logout leave this at 0.
    int IsLoggedIn() override { return 0; }
    int IsGuest() override { return 0; }
    CKolvarString GetPlayerName() override { return CKolvarString(); }
    void Login() override {}
    void Logout() override {}
    void Redirect(const CKolvarString&, int) override {}
    void OnLobbyConnectionChanged(int) override {}
    void OnGameConnectionChanged(int) override {}
    // The session pointer is neither dereferenced nor kept, here or in the callbacks below, so
    // null will do unless an override uses it.
    void OnLobbyPlayers(IKivoNetworkSession*, int, int, int) override {}
    void UpdateFollowState(IKivoNetworkSession*, int, int, int, const CKolvarString&, const CKolvarString&) override {}
    void ShowRecentResult(IKivoNetworkSession*, int, const RecentResultRecord&) override {}
    void OnChallengeReceived(IKivoNetworkSession*, int, const CKolvarString&, const CKolvarString&, int, int) override {}
    void OnChallengeAnswer(IKivoNetworkSession*, int, const CKolvarString&, const CKolvarString&, int) override {}
    void OnChallengerImage(IKivoNetworkSession*, int, const char*, int) override {}
    void OnSessionFlags(int) override {}
    void OnGameDataFileList(const CKolvarArray<ItemData>&) override {}
    void OnGameDataChunk(int, int, const char*, int, int) override {}
    void OnCoinBalance(int) override {}
    void OnItemList(int, const CKolvarArray<ShopGroupData>&) override {}
    void OnShopItems(int, int, const CKolvarArray<ShopItemData>&) override {}
    void OnShopItemImage(int, int, const char*, int) override {}
    void OnBuyItemResponse(int, int, const CKolvarString&, const CKolvarArray<BuyItemPlayerInfo>&) override {}
    void OnConfirmBuyItemResponse(int, int, const CKolvarString&) override {}
    void OnUpdateItemStateResponse(int, int, const CKolvarString&, int) override {}
    void OnPlayerGiftItems(int, const CKolvarString&, const CKolvarArray<ShopItemData>&) override {}
    void OnConfirmBuyPlayerItemsResponse(int, int, const CKolvarString&) override {}
    void OnAchievementList(int, int, int, const CKolvarArray<AchievementInfo>&, int) override {}
    void OnTournamentScores(const CKolvarArray<CKolvarString>&, const CKolvarArray<UserTournamentScores>&,
                            int) override {}
    void OnImageAndLink(const CKolvarString&, int, const char*, const CKolvarString&, const CKolvarString&,
                        const CKolvarString&) override {}

private:
    // Private and never filled, so a derived menu with games to offer must override GetOwnedGames
    // and return its own array.
    CKolvarArray<CKivoOwnedGame> m_owned;
};
