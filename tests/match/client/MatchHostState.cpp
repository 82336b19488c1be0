/*
 * Runs one hosted game inside the application's state loop and reports on stdout what happens to
 * it. Init takes the game from the application, and Enter starts it and opens the lobby
 * connection, whose state changes come back here and trigger the guest login. An item list of the
 * right kind starts a paged fetch of owned items, and its last page sends the game-ready message.
 * Meanwhile Update advances the game and then compares turn, board and layout with what was last
 * printed, so a line appears only on a change.
 */
#include "MatchHostState.h"

#include <cstdio>
#include <vector>

#include "GameLogic.h"
#include "GameState.h"
#include "KivoDezeZerad.h"
#include "KivoProtocolRecords.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "GameElement.h"
#include "KolvarMD5.h"
#include "Quarnel.h"
#include "ZuzudeveRoot.h"

namespace {

const char kGuestCounter[] = "__Kivo_GuestCounter";

// The owned items of the hosted game fetched when the game link comes up.
bool IsGameLinkOwnedKind(int kind)
{
    // Both ends belong to the range, so it spans 256 kinds.
    return kind >= 1024 && kind <= 1279;
}

// Keeps the low byte of each character, so codes up to 255 survive and higher ones are cut: 0x142
// comes out as 0x42, 'B'. That is lossless for the hex digests.
std::string Narrow(const CKolvarString& text)
{
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i)
        out += char(text.GetBuffer()[i] & 0xFF);
    return out;
}

std::string Md5(const std::vector<uint8_t>& bytes)
{
    CMD5 md5;
    md5.HashBuffer(bytes.data(), bytes.size());
    CKolvarString hex;
    CMD5::DigestToHex(md5.GetDigest(), hex);
    return Narrow(hex);
}

// The format is handed to printf with text first and number second, so a %d may only follow a %s.
// Arguments the format doesn't use are ignored, which lets plain messages pass neither. The flush
// after each line lets a driver reading through a pipe see it at once.
void Say(const char* format, const std::string& text = std::string(), int number = 0)
{
    std::printf("host: ");
    std::printf(format, text.c_str(), number);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

// ---- Lifecycle ----

int CMatchHostState::Init(CKivoplayApplication* application)
{
    m_application = application;
    m_game = application ? application->GetGameState() : nullptr;
    // Having no application or no game counts as success; the other methods check m_game and do
    // without it. If the game's own Init fails, m_game stays set, so Deinit still releases it.
    if (!m_game)
        return 1;
    const int status = m_game->Init(application);
    if (status != 1)
        return status;
    m_game->SetApplication(application);
    return 1;
}

void CMatchHostState::Deinit()
{
    if (m_game) {
        m_game->Deinit();
        delete m_game;
        // Clearing the pointer turns a second Deinit, or a late event, into a no-op instead of a
        // use of the deleted game.
        m_game = nullptr;
    }
    m_application = nullptr;
}

int CMatchHostState::Enter()
{
    if (m_game)
        m_game->Enter();
    m_active = 1;
    Login();
    return 1;
}

void CMatchHostState::Leave()
{
    if (m_game)
        m_game->Leave();
    m_active = 0;
}

int CMatchHostState::Update(float seconds)
{
    if (!m_active)
        return 1;
    if (m_game) {
        m_game->Update(seconds);
        // Runs after the game's update, so the digest describes the frame just computed.
        PrintDigest();
    }
    return 1;
}

void CMatchHostState::Render()
{
    if (m_active && m_game)
        m_game->Render();
}

// ---- Input: everything goes to the game ----

int CMatchHostState::OnResize(int width, int height)
{
    // The one event handler that passes the game's own result back; the others return 1 whatever
    // the game answers.
    return m_game ? m_game->OnResize(width, height) : 1;
}

int CMatchHostState::OnFocusChanged(int active)
{
    if (m_game)
        m_game->OnFocusChanged(active);
    return 1;
}

int CMatchHostState::OnGraphicsRestored()
{
    if (m_game)
        m_game->OnGraphicsRestored();
    return 1;
}

int CMatchHostState::OnGraphicsLost()
{
    if (m_game)
        m_game->OnGraphicsLost();
    return 1;
}

int CMatchHostState::OnPointerDown(int button, int x, int y)
{
    if (m_game)
        m_game->OnPointerDown(button, x, y);
    return 1;
}

int CMatchHostState::OnPointerMove(int button, int x, int y)
{
    if (m_game)
        m_game->OnPointerMove(button, x, y);
    return 1;
}

int CMatchHostState::OnPointerUp(int button, int x, int y)
{
    if (m_game)
        m_game->OnPointerUp(button, x, y);
    return 1;
}

int CMatchHostState::OnKeyDown(int keysym)
{
    if (m_game)
        m_game->OnKeyDown(keysym);
    return 1;
}

int CMatchHostState::OnChar(int character)
{
    if (m_game)
        m_game->OnChar(character);
    return 1;
}

int CMatchHostState::OnLanguageChanged(const CKolvarString& code)
{
    if (m_game)
        m_game->OnLanguageChanged(code);
    return 1;
}

// ---- The match ----

int CMatchHostState::HasMatchInProgress()
{
    return m_game ? m_game->IsMatchActive() : 0;
}

void CMatchHostState::OnMatchStarted()
{
    // Forgetting the last digest lets a new match print a board equal to the previous one's last.
    m_lastDigest.clear();
    m_lastGrid.clear();
    // -2 differs from the -1 that PrintDigest uses for a missing root, so its first reading counts
    // as a turn change and sets m_digestDue afresh.
    m_lastPlayer = -2;
    m_overPrinted = 0;
    Say("match started");
}

void CMatchHostState::OnMatchEnded()
{
    Say("start screen");
}

void CMatchHostState::OpenMatchChat(int)
{
    Say("leaving the match");
    if (m_application)
        m_application->ChooseAfterMatch(0, 0);
}

void CMatchHostState::PrintDigest()
{
    CGameState* game = dynamic_cast<CGameState*>(m_game);
    CGameLogic* logic = game ? game->GetLogic() : nullptr;
    // A board still waiting for the opener's seed is nobody's board yet.
    if (!logic || !game->IsMatchActive() || !logic->GetGems() || !game->IsBoardReady())
        return;
    // Seats follow the lobby's player list, as on the server's side.
    int seat = -1;
    for (int k = 0; k < game->GetPlayerCount(); ++k) {
        CKivoPlayer* player = game->GetPlayer(k);
        if (player && player->playerId == game->GetOwnPlayerId())
            seat = k;
    }
    // The own id isn't in the player list, so owners can't be turned into seats.
    if (seat < 0)
        return;
    const int n = logic->GetSize();
    std::vector<uint8_t> gems, owners;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            gems.push_back(logic->GetGems()[i][j]);
            const uint8_t owner = logic->GetOwners()[i][j];
            // Local and opponent swap meaning between the two sides, seats don't. In seat 0 an own
            // gem gives 0 and an opponent's 1; in seat 1 the same two gems give 1 and 0 from the
            // other view, so equal boards hash equally. Any other owner gives 255.
            owners.push_back(owner == CGameLogic::OWNER_LOCAL      ? uint8_t(seat)
                             : owner == CGameLogic::OWNER_OPPONENT ? uint8_t(1 - seat)
                                                                   : uint8_t(255));
        }
    // The centres of the first and the last gem on screen, for drivers that click the gems.
    CZuzudeveRoot* root = game->GetRoot();
    CQuarnel* first = root ? root->GetQuarnel(0, 0) : nullptr;
    CQuarnel* last = root ? root->GetQuarnel(n - 1, n - 1) : nullptr;
    if (first && last) {
        // Four ints of at most 11 characters, three spaces and the terminator need 48 bytes.
        char grid[96];
        std::snprintf(grid, sizeof grid, "%d %d %d %d", first->GetScreenX(), first->GetScreenY(), last->GetScreenX(),
                      last->GetScreenY());
        if (m_lastGrid != grid) {
            m_lastGrid = grid;
            Say("grid %s", m_lastGrid);
        }
    }
    // The board is read when the opponent's move has settled and handed the turn to this side, and
    // at the end. The board the own move leaves cannot be read from outside: a received move
    // waiting in the queue starts in the very frame the own move hands the turn on.
    const int player = root ? root->GetCurrentPlayer() : -1;
    // Only a change to player 1 makes a digest due. The flag then outlives the frame, waiting for
    // animations to finish, but another turn change before that drops it. If this side opens the
    // match, the change from -2 to 1 makes the opening board due as well.
    if (player != m_lastPlayer) {
        m_lastPlayer = player;
        m_digestDue = player == 1;
    }
    CGameElement* layer = root ? root->GetBoardLayer() : nullptr;
    // The last move may win in the middle of its capture steps: the end is read once the game
    // itself counts the board as still, and only once.
    const int over = logic->IsGameOver() == 1;
    // Once the game is over this gate also holds back a digest still due from the turn change,
    // until the idle count reaches 2.
    if (over && (m_overPrinted || game->GetLocalIdleFrames() <= 1))
        return;
    if (!layer || layer->CountAnimators(-1) > 0 || (!m_digestDue && !over))
        return;
    m_digestDue = 0;
    // Set even if the digest turns out to be a repeat, so the final board is hashed once per
    // match.
    m_overPrinted = over;
    const std::string digest = Md5(gems) + " " + Md5(owners);
    m_lastPlayer = player;
    if (digest == m_lastDigest)
        return;
    m_lastDigest = digest;
    Say("digest %s", digest);
}

// ---- Login ----

IKivoNetworkSession* CMatchHostState::Session() const
{
    return m_application ? m_application->GetNetworkSession() : nullptr;
}

void CMatchHostState::Login()
{
    IKivoNetworkSession* session = Session();
    if (!session || !m_application)
        return;
    // Reset before Connect, so a state reported from within that call already meets cleared flags.
    m_loginSent = 0;
    m_loggedIn = 0;
    const CKivoPlatformConfig& config = m_application->GetConfig();
    session->Connect(config.GetLobbyHost(), config.GetLobbyPort(), this);
}

void CMatchHostState::Logout()
{
    Say("logout");
    if (m_application)
        m_application->Quit();
}

// Without an application, stats or a stored stat the counter reads as 0, and the password is then
// "0".
int CMatchHostState::GuestCounter() const
{
    CKivoStats* stats = m_application ? m_application->GetStats() : nullptr;
    CKivoStat* stat = stats ? stats->FindStat(CKolvarString(kGuestCounter)) : nullptr;
    return stat ? stat->GetInt() : 0;
}

// Called only after a successful login, so a refused attempt is repeated with the same number.
// Save follows at once to carry the new value into the next run.
void CMatchHostState::RaiseGuestCounter()
{
    CKivoStats* stats = m_application ? m_application->GetStats() : nullptr;
    if (!stats)
        return;
    const CKolvarString name(kGuestCounter);
    CKivoStat* stat = stats->FindStat(name);
    if (!stat)
        stat = stats->AddStat(name);
    if (!stat)
        return;
    stat->SetInt(stat->GetInt() + 1);
    stats->Save();
}

void CMatchHostState::OnLobbyConnectionChanged(int state)
{
    IKivoNetworkSession* session = Session();
    if (state == 0) {
        m_loginSent = 0;
        m_loggedIn = 0;
        return;
    }
    // Login goes out on state 3, once per connection: m_loginSent blocks a repeated 3 until state
    // 0 or a new Login clears it.
    if (state != 3 || m_loginSent || !session)
        return;
    m_loginSent = 1;
    CKolvarString password;
    password.Format(L"%d", GuestCounter());
    session->SendLogin(CKolvarString("guest"), password, this);
}

void CMatchHostState::OnGameConnectionChanged(int state)
{
    Say(state ? "game link up%s" : "game link down%s");
}

void CMatchHostState::OnLobbyPlayers(IKivoNetworkSession*, int, int, int status)
{
    if ((status == -1 || status == -2) && m_game)
        m_game->StopWaiting();
}

void CMatchHostState::OnUpdateRequired(IKivoNetworkSession*, const CKolvarString& url)
{
    Say("update required: %s", Narrow(url));
}

void CMatchHostState::OnLoginError(IKivoNetworkSession*, const CKolvarString& text)
{
    Say("login error: %s", Narrow(text));
}

void CMatchHostState::OnLoggedIn(IKivoNetworkSession*, int ownPlayerId, const CKolvarString& name,
                                 const CKolvarString&, const CKolvarString&, const CKolvarString&, int)
{
    m_loggedIn = 1;
    m_playerName = name;
    RaiseGuestCounter();
    Say("logged in as %s, id %d", Narrow(name), ownPlayerId);
}

// ---- Owned items ----

void CMatchHostState::OnItemList(int listKind, const CKolvarArray<ShopGroupData>& groups)
{
    IKivoNetworkSession* session = Session();
    if (!IsGameLinkOwnedKind(listKind) || !session)
        return;
    m_ownedExpected = 0;
    for (int k = 0; k < groups.count; ++k)
        m_ownedExpected += groups.data[k].itemCount;
    m_ownedGames.RemoveAll();
    // Requested even when the groups add up to 0, because it is the answer to this request that
    // leads to SendGameReady.
    session->RequestShopItems(listKind, 100, 0);
}

void CMatchHostState::OnShopItems(int listKind, int offset, const CKolvarArray<ShopItemData>& items)
{
    IKivoNetworkSession* session = Session();
    if (!IsGameLinkOwnedKind(listKind) || !session)
        return;
    for (int k = 0; k < items.count; ++k) {
        CKivoOwnedGame owned;
        owned.enabled = items.data[k].enabled ? 1 : 0;
        owned.itemId = items.data[k].itemId;
        owned.count = items.data[k].count;
        owned.dataFileId = items.data[k].dataFileId;
        owned.itemValue = items.data[k].value14;
        m_ownedGames.SetAtGrow(m_ownedGames.count, owned);
    }
    // An empty page ends the fetch too: asking again for the same offset would never end.
    if (items.count > 0 && offset + items.count < m_ownedExpected) {
        // With 250 items expected, the pages start at 0, 100 and 200; the last brings 50, and 200
        // + 50 is no longer below 250, so the fetch ends. The next offset builds on the items
        // received, so a short page leaves no gap.
        session->RequestShopItems(listKind, 100, offset + items.count);
        return;
    }
    m_ownedExpected = 0;
    Say("game ready%s");
    session->SendGameReady();
}
