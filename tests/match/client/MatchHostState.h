// CMatchHostState: a test and demo host standing in for the platform menu where a match needs one.
// It drives the hosted game state, logs in as a guest, fetches the game's owned items when the game
// link comes up and announces them, leaves the match after the result and quits on logout. It also
// prints the MD5 of the board's gems and owners (as seats) after every settled move of the
// opponent and at the end, for drivers to compare with the other side of the match.
#pragma once

#include <string>

#include "NullMenu.h"
#include "KivoNetworkSession.h"
#include "KivoState.h"

class CKivoplayApplication;
class IKivoGameState;

class CMatchHostState : public IKivoState, public CNullMenu, public IKivoNetworkSession::LoginObserver {
public:
    // ---- IKivoState ----
    // Takes the application's game state and initialises it: its status, or 1.
    int Init(CKivoplayApplication* application) override;
    // Deinitialises and deletes the game state.
    void Deinit() override;
    // Enters the game state and connects the lobby named in the settings.
    int Enter() override;
    void Leave() override;
    int Update(float seconds) override;
    void Render() override;
    int OnResize(int width, int height) override;
    int OnFocusChanged(int active) override;
    int OnGraphicsRestored() override;
    int OnGraphicsLost() override;
    int OnPointerDown(int button, int x, int y) override;
    int OnPointerMove(int button, int x, int y) override;
    int OnPointerUp(int button, int x, int y) override;
    int OnKeyDown(int keysym) override;
    int OnChar(int character) override;
    int OnLanguageChanged(const CKolvarString& code) override;

    // ---- IKivoMenu: what a match needs ----
    int HasMatchInProgress() override;
    void OnMatchStarted() override;
    void OnMatchEnded() override;
    // The host always leaves after a match, so the game's start screen comes back.
    void OpenMatchChat(int value) override;
    const CKolvarArray<CKivoOwnedGame>* GetOwnedGames() override { return &m_ownedGames; }
    int IsLoggedIn() override { return m_loggedIn; }
    int IsGuest() override { return 1; }
    CKolvarString GetPlayerName() override { return m_playerName; }
    void Login() override;
    // Quits the application.
    void Logout() override;
    void OnLobbyConnectionChanged(int state) override;
    void OnGameConnectionChanged(int state) override;
    void OnLobbyPlayers(IKivoNetworkSession* session, int value1, int gameId, int status) override;
    void OnItemList(int listKind, const CKolvarArray<ShopGroupData>& groups) override;
    void OnShopItems(int listKind, int offset, const CKolvarArray<ShopItemData>& items) override;

    // ---- IKivoNetworkSession::LoginObserver ----
    void OnUpdateRequired(IKivoNetworkSession* session, const CKolvarString& url) override;
    void OnLoginError(IKivoNetworkSession* session, const CKolvarString& text) override;
    void OnLoginNonce(IKivoNetworkSession*, const CKolvarString&) override {}
    void OnLoggedIn(IKivoNetworkSession* session, int ownPlayerId, const CKolvarString& name,
                    const CKolvarString& token, const CKolvarString& text2, const CKolvarString& text5,
                    int value4) override;
    void OnConfirmUserNameResult(IKivoNetworkSession*, int, const CKolvarString&) override {}
    void OnConfirmEmailResult(IKivoNetworkSession*, int, const CKolvarString&) override {}
    void OnLoginEvent6(IKivoNetworkSession*) override {}
    void OnLoginEvent7(IKivoNetworkSession*) override {}
    void OnUserNameRequired(IKivoNetworkSession*) override {}

private:
    IKivoNetworkSession* Session() const;
    // The guest password: the counter kept in the settings store.
    int GuestCounter() const;
    void RaiseGuestCounter();
    // Prints "digest <gems md5> <owners md5>" once the opponent's move has settled and at the end
    // (a state not printed yet), and "grid" with the screen centres of the first and the last gem
    // when they move.
    void PrintDigest();

    CKivoplayApplication* m_application = nullptr;
    IKivoGameState* m_game = nullptr;  // owned from Init on
    int m_active = 0;
    int m_loggedIn = 0;
    int m_loginSent = 0;
    int m_ownedExpected = 0;
    CKolvarString m_playerName;
    CKolvarArray<CKivoOwnedGame> m_ownedGames;
    std::string m_lastDigest;
    std::string m_lastGrid;
    int m_lastPlayer = -2;  // the root's current player in the last frame
    int m_digestDue = 0;
    int m_overPrinted = 0;
};
