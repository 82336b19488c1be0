// CKivoplayApplication as the session's status, lobby, game and advertisement observer: its own
// flags, the toasts, the advertisement, the hosted game, and the menu state, which receives every
// lobby event unchanged.
#include "KivoplayApplication.h"

#include <new>

#include "KivoAdvertisement.h"
#include "KivoChatRecord.h"
#include "KivoDevice.h"
#include "KivoGameState.h"
#include "KivoMenu.h"
#include "KivoOverlay.h"
#include "KivoState.h"
#include "KivoStats.h"

namespace {

// The state stack takes the advertisement as an overlay; this hands its calls to the advertisement,
// which it owns (the stack releases and deletes it).
class CKivoplayAdvertOverlay final : public IKivoAdvertOverlay {
public:
    // Hands out the concrete advertisement, because Init and SetAd are called on that class and
    // are not part of the overlay's own overrides.
    CKivoAdvertisement& Get() { return m_advert; }
    void Update(float seconds) override { m_advert.Update(seconds); }
    void Render() override { m_advert.Render(); }
    int IsFinished() override { return m_advert.IsFinished(); }
    int IsShowing() override { return m_advert.IsShowing(); }
    void Release() override { m_advert.Release(); }
    void OnResize(int width, int height) override { m_advert.OnResize(width, height); }
    int OnPointerDown(int button, int x, int y) override { return m_advert.OnPointerDown(button, x, y); }
    int OnPointerMove(int button, int x, int y) override { return m_advert.OnPointerMove(button, x, y); }
    int OnPointerUp(int button, int x, int y) override { return m_advert.OnPointerUp(button, x, y); }
    void Trigger() override { m_advert.Trigger(); }
    void SetShowing(int showing) override { m_advert.SetShowing(showing); }

private:
    // Held by value, so deleting the overlay destroys the advertisement with it. A pointer
    // obtained through Get must not be kept past the overlay's release.
    CKivoAdvertisement m_advert;
};

}  // namespace

// Does nothing without a session, so the session has to exist before this is called. The status
// callbacks are not among the three registrations made here.
void CKivoplayApplication::RegisterObservers()
{
    if (!m_session)
        return;
    m_session->AddLobbyObserver(this);
    m_session->AddGameObserver(this);
    m_session->AddAdvertisementObserver(this);
}

// Compares the bottom entry of the state stack with the menu. The menu is held through another
// interface, so it is cast to IKivoState before the addresses are compared. A true result also
// proves that m_menu is set, which the connection handlers rely on when they call it without a
// test of their own.
int CKivoplayApplication::IsMenuFirst() const
{
    IKivoState* menu = dynamic_cast<IKivoState*>(m_menu);
    return menu && m_stack.GetStateCount() > 0 && m_stack.GetState(0) == menu;
}

// Returns null both when the stack holds no advertisement and when it holds an overlay of another
// class, since the cast fails in either case. OnAdvertisementInfo takes null as the signal to
// create its own overlay.
CKivoAdvertisement* CKivoplayApplication::GetAdvertisement() const
{
    CKivoplayAdvertOverlay* overlay = dynamic_cast<CKivoplayAdvertOverlay*>(m_stack.GetAdvertisement());
    return overlay ? &overlay->Get() : nullptr;
}

void CKivoplayApplication::OpenUrl(const CKolvarString& url)
{
    if (m_device)
        m_device->OpenUrl(url);
}

// Appends the path straight to the configured host. The path brings its own leading slash, so no
// separator is added between them.
CKolvarString CKivoplayApplication::GetForwardPage()
{
    CKolvarString page(m_config.GetWebHost());
    page.Append(CKolvarString("/api/forward.php"));
    return page;
}

// ---- Status ----

void CKivoplayApplication::OnConnectionStateChanged(IKivoNetworkSession* session, int state)
{
    (void)session;
    // State 0 is the closed connection. The application's flag drops first, so code called further
    // down already finds the lobby marked as gone.
    if (state == 0) {
        m_lobbyConnected = 0;
        // A closure that belongs to a return to the menu leaves the advertisement's visibility
        // alone; any other closure hides it.
        if (!m_returningToMenu)
            if (IKivoAdvertOverlay* advertisement = m_stack.GetAdvertisement())
                advertisement->SetShowing(0);
        // The hosted game hears of the closure before the menu does, and is told whether the
        // application itself is on its way back to the menu.
        if (IsMenuFirst()) {
            if (m_gameState)
                m_gameState->OnConnectionClosed(m_returningToMenu);
            m_menu->OnLobbyConnectionChanged(0);
        }
        return;
    }
    // State 1 is the one value that raises the flag. Other nonzero states still reach the menu
    // below but leave the flag as it was.
    if (state == 1)
        m_lobbyConnected = 1;
    if (IsMenuFirst())
        m_menu->OnLobbyConnectionChanged(state);
}

void CKivoplayApplication::OnGameConnectionStateChanged(IKivoNetworkSession* session, int state)
{
    (void)session;
    // The flag is cleared even when the menu is not at the bottom of the stack, because
    // IsAdvertBlocked reads it independently of the menu.
    if (state == 0) {
        m_gameConnected = 0;
        if (IsMenuFirst()) {
            // The argument is 1 when the closure was to be expected: either the application is
            // returning to the menu or the match result has been sent. With m_returningToMenu 0
            // and m_resultSubmitted 1 the game gets 1; with both at 0 it gets 0.
            if (m_gameState)
                m_gameState->OnGameConnectionClosed(m_returningToMenu || m_resultSubmitted ? 1 : 0);
            m_menu->OnGameConnectionChanged(0);
        }
    } else {
        // The game connection counts as up from state 256 on its own. Other nonzero states are
        // passed to the menu without touching the flag, so advertisements are not blocked by them
        // through m_gameConnected.
        if (state == 256)
            m_gameConnected = 1;
        if (IsMenuFirst())
            m_menu->OnGameConnectionChanged(state);
    }
    // Runs for closing and for every other state alike, so the statistics are written at each
    // change of the game connection.
    if (m_stats)
        m_stats->Save();
}

void CKivoplayApplication::OnNotification(IKivoNetworkSession* session, int first, int kind, const CKolvarString& text)
{
    (void)session;
    (void)first;
    // The toast gets 0 seconds as its duration, and ShowNotification may still drop it because of
    // the player's filter.
    ShowNotification(text, 0.0f, kind);
}

// ---- Lobby ----

void CKivoplayApplication::OnLobbyPlayers(IKivoNetworkSession* session, int value1, int gameId, int status)
{
    // Player updates carry a game id, and those for a game other than the hosted one are dropped
    // here. Without a hosted game there is no id to compare with, so nothing is forwarded.
    if (m_menu && m_gameState && gameId == m_gameState->GetGameId())
        m_menu->OnLobbyPlayers(session, value1, gameId, status);
}

// Accepted and ignored: this lobby event changes neither the application nor the menu.
void CKivoplayApplication::OnLobbyEvent1(IKivoNetworkSession*) {}

// From here down to OnImageAndLink the handlers share one pattern. The arguments go to the menu in
// the order they came, and without a menu the event is dropped, not queued for later.
void CKivoplayApplication::OnRecentResult(IKivoNetworkSession* session, int index, const RecentResultRecord& record)
{
    if (m_menu)
        m_menu->ShowRecentResult(session, index, record);
}

void CKivoplayApplication::OnFollowChanged(IKivoNetworkSession* session, int playerId, int kind, int value,
                                           const CKolvarString& text, const CKolvarString& secondText)
{
    if (m_menu)
        m_menu->UpdateFollowState(session, playerId, kind, value, text, secondText);
}

void CKivoplayApplication::OnChallengeReceived(IKivoNetworkSession* session, int challengerId,
                                               const CKolvarString& name, const CKolvarString& secondText,
                                               int value4, int value5)
{
    if (m_menu)
        m_menu->OnChallengeReceived(session, challengerId, name, secondText, value4, value5);
}

void CKivoplayApplication::OnChallengeAnswer(IKivoNetworkSession* session, int playerId, const CKolvarString& name,
                                             const CKolvarString& secondText, int answer)
{
    if (m_menu)
        m_menu->OnChallengeAnswer(session, playerId, name, secondText, answer);
}

// The image pointer and its length belong together and pass through as a pair. No copy is made
// here.
void CKivoplayApplication::OnChallengerImage(IKivoNetworkSession* session, int playerId, const char* image,
                                             int length)
{
    if (m_menu)
        m_menu->OnChallengerImage(session, playerId, image, length);
}

void CKivoplayApplication::OnSessionFlags(int flags)
{
    if (m_menu)
        m_menu->OnSessionFlags(flags);
}

void CKivoplayApplication::OnGameDataFileList(const CKolvarArray<ItemData>& files)
{
    if (m_menu)
        m_menu->OnGameDataFileList(files);
}

// Offset and length place this piece within the file. The pieces are not collected here; putting
// them together is left to the menu.
void CKivoplayApplication::OnGameDataChunk(int fileId, int offset, const char* data, int length, int value3)
{
    if (m_menu)
        m_menu->OnGameDataChunk(fileId, offset, data, length, value3);
}

void CKivoplayApplication::OnCoinBalance(int amount)
{
    if (m_menu)
        m_menu->OnCoinBalance(amount);
}

void CKivoplayApplication::OnItemList(int listKind, const CKolvarArray<ShopGroupData>& groups)
{
    if (m_menu)
        m_menu->OnItemList(listKind, groups);
}

void CKivoplayApplication::OnShopItems(int value0, int value1, const CKolvarArray<ShopItemData>& items)
{
    if (m_menu)
        m_menu->OnShopItems(value0, value1, items);
}

// As with the challenger's image, the bytes are handed on without a copy and must stay valid for
// the length of the call.
void CKivoplayApplication::OnShopItemImage(int value0, int value1, const char* image, int length)
{
    if (m_menu)
        m_menu->OnShopItemImage(value0, value1, image, length);
}

void CKivoplayApplication::OnBuyItemResponse(int value0, int value1, const CKolvarString& text,
                                             const CKolvarArray<BuyItemPlayerInfo>& players)
{
    if (m_menu)
        m_menu->OnBuyItemResponse(value0, value1, text, players);
}

void CKivoplayApplication::OnConfirmBuyItemResponse(int value0, int value1, const CKolvarString& text)
{
    if (m_menu)
        m_menu->OnConfirmBuyItemResponse(value0, value1, text);
}

void CKivoplayApplication::OnUpdateItemStateResponse(int value0, int value1, const CKolvarString& text, int value3)
{
    if (m_menu)
        m_menu->OnUpdateItemStateResponse(value0, value1, text, value3);
}

void CKivoplayApplication::OnPlayerGiftItems(int value0, const CKolvarString& text,
                                             const CKolvarArray<ShopItemData>& gifts)
{
    if (m_menu)
        m_menu->OnPlayerGiftItems(value0, text, gifts);
}

void CKivoplayApplication::OnConfirmBuyPlayerItemsResponse(int value0, int value1, const CKolvarString& text)
{
    if (m_menu)
        m_menu->OnConfirmBuyPlayerItemsResponse(value0, value1, text);
}

void CKivoplayApplication::OnAchievementList(int value0, int value1, int value2,
                                             const CKolvarArray<AchievementInfo>& list, int value4)
{
    if (m_menu)
        m_menu->OnAchievementList(value0, value1, value2, list, value4);
}

void CKivoplayApplication::OnTournamentScores(const CKolvarArray<CKolvarString>& names,
                                              const CKolvarArray<UserTournamentScores>& scores, int value2)
{
    if (m_menu)
        m_menu->OnTournamentScores(names, scores, value2);
}

void CKivoplayApplication::OnImageAndLink(const CKolvarString& key, int imageLength, const char* image,
                                          const CKolvarString& link, const CKolvarString& label,
                                          const CKolvarString& text4)
{
    if (m_menu)
        m_menu->OnImageAndLink(key, imageLength, image, link, label, text4);
}

// ---- Game ----

void CKivoplayApplication::OnGameData(IKivoNetworkSession*, const char* data, int length)
{
    // Data that arrives while no game is hosted is discarded.
    if (m_gameState)
        m_gameState->OnGameData(data, length);
}

void CKivoplayApplication::OnGameStarted(IKivoNetworkSession*, int ownPlayerId, int first)
{
    (void)ownPlayerId;
    // Clears a choice left from the match before. Otherwise SubmitMatchResult would find a value
    // of 0 or more and apply the old choice to the new match.
    m_afterMatchChoice = -1;
    if (m_menu)
        m_menu->OnMatchStarted();
    if (m_gameState)
        m_gameState->OnMatchStarted(first);
    if (m_device)
        m_device->Vibrate(0);
}

void CKivoplayApplication::OnPlayerLeft(IKivoNetworkSession* session, int playerId)
{
    // Without a game the own id is the session's.
    const int ownId = m_gameState ? m_gameState->GetOwnPlayerId() : (session ? session->GetOwnPlayerId() : 0);
    // The player's own departure is not announced. If the own id is 7 and player 7 leaves, nothing
    // happens; if player 9 leaves, the chat line appears and the game is told.
    if (playerId == ownId)
        return;
    CKivoChatRecord record;
    // Kind 5 is also the status that ChooseAfterMatch sends when a player leaves with the flag
    // set.
    record.kind = 5;
    record.playerId = playerId;
    // The record goes to the local menu as an incoming message and is not sent over the session.
    // It is shown before the game reacts to the departure.
    ShowChatMessage(record, 1);
    if (m_gameState)
        m_gameState->OnPlayerLeft(playerId);
}

// ---- Advertisement ----

void CKivoplayApplication::OnAdvertisementInfo(const CKolvarString& text, const CKolvarString& clickLink,
                                               int imageLength, const char* image, int validity, int closingDelay,
                                               const CKolvarArray<int>& frameDurations, const CKolvarString& okLink,
                                               int flags, const CKolvarString& title, const CKolvarString& titleLink)
{
    CKivoAdvertisement* advert = GetAdvertisement();
    // The first advertisement creates the overlay. Later ones find it on the stack and only
    // replace its content.
    if (!advert) {
        CKivoplayAdvertOverlay* overlay = new (std::nothrow) CKivoplayAdvertOverlay;
        if (!overlay)
            return;
        // The stack has not been given the overlay yet, so a failed Init has to be cleaned up
        // here, with the release before the delete.
        if (overlay->Get().Init(this) != 1) {
            overlay->Release();
            delete overlay;
            return;
        }
        // Another kind of advert overlay (none in the program) gives way to ours.
        m_stack.ReleaseAdvertisement();
        // From here on the stack owns the overlay. The pointer taken below stays usable as long as
        // the stack keeps it.
        m_stack.SetAdvertisement(overlay);
        advert = &overlay->Get();
    }
    // Reached by a new and by an existing overlay alike, so both are filled in the same way.
    advert->SetAd(text, clickLink, imageLength, image, validity, closingDelay, frameDurations, okLink, flags, title,
                  titleLink);
}
