// The application as the session's observer: every lobby event reaches the menu with its arguments,
// the link losses reach the game and the menu only while the menu is the first state, the settings
// are saved on every game-link change, a match start and a leave reach the menu and the game, and
// the advertisement is made once and reused. No display is needed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../platform/net/KivoLobbyRecords.h"
#include "../../platform/net/KivoProtocolRecords.h"
#include "../dbus/PrivateBus.h"
#include "AppTestSupport.h"
#include "KivoDevice.h"
#include "FakeNetworkSession.h"
#include "KivoAdvertisement.h"
#include "KivoChatRecord.h"
#include "KivoHostedGame.h"
#include "KivoNetConnection.h"
#include "KivoSessionFactory.h"
#include "KivoOverlay.h"
#include "KivoState.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "KolvarString.h"
#include "NullMenu.h"
#include "Widget.h"
#include "ResourceTestSupport.h"

namespace {

using Log = std::vector<std::string>;

// Turns an address into text, so a log line can show that the very same object was handed on.
// Equal text means the same object, not equal contents. The 32 characters leave room for a 64-bit
// address with its prefix, and snprintf cuts off anything longer.
std::string Ptr(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// The menu state: a state on the list that records what the application hands it.
class CRecordingMenuState : public IKivoState, public CNullMenu {
public:
    // Keeps a reference to the log, not a copy, so the log has to outlive the state. The fixture
    // sees to that by declaring its log before the application that holds the state.
    explicit CRecordingMenuState(Log& log) : m_log(log) {}
    int Init(CKivoplayApplication*) override { return 1; }
    void Deinit() override {}
    int Enter() override { return 1; }
    void Leave() override {}
    int Update(float) override { return 0; }
    void Render() override {}

    void OnMatchStarted() override { m_log.push_back("menu.OnMatchStarted"); }
    CKolvarString GetPlayerName() override { return "Ann"; }
    // Hands out the address of the public member, so a test can check that the application passes
    // this exact array through.
    const CKolvarArray<CKivoOwnedGame>* GetOwnedGames() override { return &owned; }
    void GetGameDataPath(int itemId, CKolvarString& out) override
    {
        out = CKolvarString(("/data/data_28_" + std::to_string(itemId) + ".kmp").c_str());
    }
    // Answers 1, which differs from the 3 the application gives when it has no menu. The return
    // value alone therefore tells a test who answered.
    int SendValuePair(int a, int b) override
    {
        m_log.push_back("menu.SendValuePair " + std::to_string(a) + " " + std::to_string(b));
        return 1;
    }
    void GetMenuButtonRect(CKolvarRect& out) override { out.Set(700, 10, 790, 60); }
    void OpenMatchChat(int value) override { m_log.push_back("menu.OpenMatchChat " + std::to_string(value)); }
    CKolvarArray<CKivoOwnedGame> owned;
    // The text stands in quotes so that an empty one still shows in the line: kind 5, no text,
    // player 9, incoming 1 gives "menu.ShowChatMessage 5 '' 9 1".
    void ShowChatMessage(const CKivoChatRecord& r, int incoming) override
    {
        m_log.push_back("menu.ShowChatMessage " + std::to_string(r.kind) + " '" + Narrow(r.text) + "' " +
                        std::to_string(r.playerId) + " " + std::to_string(incoming));
    }
    void OnLobbyConnectionChanged(int state) override { m_log.push_back("menu.Lobby " + std::to_string(state)); }
    void OnGameConnectionChanged(int state) override { m_log.push_back("menu.Game " + std::to_string(state)); }
    void OnLobbyPlayers(IKivoNetworkSession* s, int v, int game, int status) override
    {
        Add("OnLobbyPlayers", {Ptr(s), N(v), N(game), N(status)});
    }
    void UpdateFollowState(IKivoNetworkSession* s, int id, int kind, int v, const CKolvarString& a,
                           const CKolvarString& b) override
    {
        Add("UpdateFollowState", {Ptr(s), N(id), N(kind), N(v), Narrow(a), Narrow(b)});
    }
    // The record is logged by address and its fields are never read, so a test can pass a
    // default-made one. The array arguments further down are treated the same way.
    void ShowRecentResult(IKivoNetworkSession* s, int index, const RecentResultRecord& r) override
    {
        Add("ShowRecentResult", {Ptr(s), N(index), Ptr(&r)});
    }
    void OnChallengeReceived(IKivoNetworkSession* s, int id, const CKolvarString& a, const CKolvarString& b, int v4,
                             int v5) override
    {
        Add("OnChallengeReceived", {Ptr(s), N(id), Narrow(a), Narrow(b), N(v4), N(v5)});
    }
    void OnChallengeAnswer(IKivoNetworkSession* s, int id, const CKolvarString& a, const CKolvarString& b,
                           int answer) override
    {
        Add("OnChallengeAnswer", {Ptr(s), N(id), Narrow(a), Narrow(b), N(answer)});
    }
    void OnChallengerImage(IKivoNetworkSession* s, int id, const char* image, int length) override
    {
        Add("OnChallengerImage", {Ptr(s), N(id), Ptr(image), N(length)});
    }
    void OnSessionFlags(int flags) override { Add("OnSessionFlags", {N(flags)}); }
    void OnGameDataFileList(const CKolvarArray<ItemData>& files) override { Add("OnGameDataFileList", {Ptr(&files)}); }
    void OnGameDataChunk(int id, int offset, const char* data, int length, int v3) override
    {
        Add("OnGameDataChunk", {N(id), N(offset), Ptr(data), N(length), N(v3)});
    }
    void OnCoinBalance(int amount) override { Add("OnCoinBalance", {N(amount)}); }
    void OnItemList(int kind, const CKolvarArray<ShopGroupData>& groups) override
    {
        Add("OnItemList", {N(kind), Ptr(&groups)});
    }
    void OnShopItems(int v0, int v1, const CKolvarArray<ShopItemData>& items) override
    {
        Add("OnShopItems", {N(v0), N(v1), Ptr(&items)});
    }
    void OnShopItemImage(int v0, int v1, const char* image, int length) override
    {
        Add("OnShopItemImage", {N(v0), N(v1), Ptr(image), N(length)});
    }
    void OnBuyItemResponse(int v0, int v1, const CKolvarString& text,
                           const CKolvarArray<BuyItemPlayerInfo>& players) override
    {
        Add("OnBuyItemResponse", {N(v0), N(v1), Narrow(text), Ptr(&players)});
    }
    void OnConfirmBuyItemResponse(int v0, int v1, const CKolvarString& text) override
    {
        Add("OnConfirmBuyItemResponse", {N(v0), N(v1), Narrow(text)});
    }
    void OnUpdateItemStateResponse(int v0, int v1, const CKolvarString& text, int v3) override
    {
        Add("OnUpdateItemStateResponse", {N(v0), N(v1), Narrow(text), N(v3)});
    }
    void OnPlayerGiftItems(int v0, const CKolvarString& text, const CKolvarArray<ShopItemData>& gifts) override
    {
        Add("OnPlayerGiftItems", {N(v0), Narrow(text), Ptr(&gifts)});
    }
    void OnConfirmBuyPlayerItemsResponse(int v0, int v1, const CKolvarString& text) override
    {
        Add("OnConfirmBuyPlayerItemsResponse", {N(v0), N(v1), Narrow(text)});
    }
    void OnAchievementList(int v0, int v1, int v2, const CKolvarArray<AchievementInfo>& list, int v4) override
    {
        Add("OnAchievementList", {N(v0), N(v1), N(v2), Ptr(&list), N(v4)});
    }
    void OnTournamentScores(const CKolvarArray<CKolvarString>& names,
                            const CKolvarArray<UserTournamentScores>& scores, int v2) override
    {
        Add("OnTournamentScores", {Ptr(&names), Ptr(&scores), N(v2)});
    }
    void OnImageAndLink(const CKolvarString& key, int length, const char* image, const CKolvarString& link,
                        const CKolvarString& label, const CKolvarString& text4) override
    {
        Add("OnImageAndLink", {Narrow(key), N(length), Ptr(image), Narrow(link), Narrow(label), Narrow(text4)});
    }

private:
    static std::string N(int v) { return std::to_string(v); }
    // Joins the name and the arguments with single spaces: OnCoinBalance with -1 becomes
    // "menu.OnCoinBalance -1". An empty argument still gets its space, so the number of separators
    // shows how many arguments came through.
    void Add(const char* name, const std::vector<std::string>& args)
    {
        std::string line = std::string("menu.") + name;
        for (const std::string& a : args)
            line += " " + a;
        m_log.push_back(line);
    }
    Log& m_log;
};

// The game writes to the same log as the menu, so one comparison checks both what each was told
// and which of them was told first. Every line starts with "game." or "menu." to keep the two
// apart.
class CRecordingGame : public CKivoHostedGame {
public:
    explicit CRecordingGame(Log& log) : m_log(log) {}
    int GetOwnPlayerId() override { return ownId; }
    void OnMatchStarted(int first) override { m_log.push_back("game.OnMatchStarted " + std::to_string(first)); }
    void OnPlayerLeft(int id) override { m_log.push_back("game.OnPlayerLeft " + std::to_string(id)); }
    void OnGameData(const void* data, int length) override
    {
        m_log.push_back("game.OnGameData " + Ptr(data) + " " + std::to_string(length));
    }
    void OnGameConnectionClosed(int expected) override
    {
        m_log.push_back("game.OnGameConnectionClosed " + std::to_string(expected));
    }
    void OnConnectionClosed(int expected) override
    {
        m_log.push_back("game.OnConnectionClosed " + std::to_string(expected));
    }
    // The player id that counts as the own one. In the leave test a leave of 7 is therefore the
    // player's own, and a leave of 9 is somebody else's.
    int ownId = 7;

private:
    Log& m_log;
};

// A state that leaves no trace in the log. PushMenu puts it in front of the menu to move the menu
// off the first place without adding lines a test would have to allow for.
class CPlainState : public IKivoState {
public:
    int Init(CKivoplayApplication*) override { return 1; }
    void Deinit() override {}
    int Enter() override { return 1; }
    void Leave() override {}
    int Update(float) override { return 0; }
    void Render() override {}
};

// Counts the reports of a closed advertisement instead of sending them. The room answer comes from
// a plain field that starts at 0, meaning not in a room.
class CRoomSession : public CFakeNetworkSession {
public:
    int IsInRoom() override { return inRoom; }
    void SendAdvertisementClosed() override { ++advertsClosed; }
    int inRoom = 0;
    int advertsClosed = 0;
};

// The application with a screen of 800 x 480 that it never draws to, so that its overlays can be
// built without a window.
class CScreenApplication : public CKivoplayApplication {
public:
    IKolvarGraphicsContext* GetOverlayContext() override { return &screen; }
    restest::CScreenOfSize screen;
};

// Wires an application to a recording game, a fake session and real stats kept in a scratch
// folder. The order of the members matters: the host is built from the scratch folder's path, and
// the application comes last so that it is destroyed first, while the log and the game it refers
// to still exist.
class ApplicationObservers : public ::testing::Test {
protected:
    ApplicationObservers() : m_host(m_scratch.Path()), m_game(m_log)
    {
        m_stats = new CKivoStats;
        m_stats->Init(&m_host);
        // Registers one stat, so the set has an entry when a test makes the application save it.
        m_stats->AddStat(CKolvarString("__Kivo_Music_Mute"));
        m_app.SetStatsForTesting(m_stats);
        m_app.SetGameStateForTesting(&m_game);
        m_app.SetSessionForTesting(m_session);
    }
    ~ApplicationObservers() override
    {
        // The game is a member of the fixture and not on the heap, so the application lets go of
        // it before its exit code runs. OnExit is called here in the destructor's body because all
        // members, the log included, are still alive at this point.
        m_app.SetGameStateForTesting(nullptr);
        m_app.OnExit();
    }
    // The menu state on the list, after `before` other states.
    CRecordingMenuState* PushMenu(int before = 0)
    {
        // With `before` at 1 the menu lands at index 1 of the list and is no longer the first
        // state. With the default 0 it is at index 0.
        for (int i = 0; i < before; ++i)
            m_app.PushState(new CPlainState);
        CRecordingMenuState* menu = new CRecordingMenuState(m_log);
        m_app.PushState(menu);
        // Being on the list and being the application's menu are two separate things: the push
        // settles the position, this call settles who receives the menu calls. Without it the
        // state would be on the list but GetMenu would not return it.
        m_app.SetMenuForTesting(menu);
        return menu;
    }
    std::string StatsFile() const { return m_scratch.Path("stats.dat"); }

    Log m_log;
    CScratchFolder m_scratch;
    CFakePlatformHost m_host;
    CKivoStats* m_stats = nullptr;
    CRecordingGame m_game;
    CRoomSession* m_session = new CRoomSession;
    CScreenApplication m_app;
};

// Runs a table of calls, each paired with the exact log line it must cause. A new lobby event
// needs a row here and a recording method in the menu state above.
TEST_F(ApplicationObservers, EveryLobbyEventReachesTheMenuWithItsArguments)
{
    PushMenu();
    IKivoNetworkSession* s = m_session;
    // The calls go through the observer interface, as a session would make them, so the rows
    // exercise the virtual overrides.
    IKivoNetworkSession::LobbyObserver* lobby = &m_app;
    const std::string S = Ptr(s);
    // The rows pass this one array with lengths of 4, 3 and 2, so a length that was worked out
    // from the data instead of passed on would show up.
    const char bytes[4] = {1, 2, 3, 4};
    const std::string B = Ptr(bytes);
    RecentResultRecord recent;
    CKolvarArray<ItemData> files;
    CKolvarArray<ShopGroupData> groups;
    CKolvarArray<ShopItemData> items;
    CKolvarArray<BuyItemPlayerInfo> buyers;
    CKolvarArray<AchievementInfo> achievements;
    CKolvarArray<CKolvarString> names;
    CKolvarArray<UserTournamentScores> scores;
    struct Case {
        std::function<void()> call;
        std::string expected;  // empty: nothing reaches the menu
    };
    // Expected numbers are decimal, so the flags 0x41 appear as 65. The first two rows differ only
    // in the game number: 28 is forwarded and 29 is dropped, which pins the filter on that
    // argument.
    const std::vector<Case> cases = {
        {[&] { lobby->OnLobbyPlayers(s, 3, 28, 5); }, "menu.OnLobbyPlayers " + S + " 3 28 5"},
        {[&] { lobby->OnLobbyPlayers(s, 3, 29, 5); }, ""},
        {[&] { lobby->OnLobbyEvent1(s); }, ""},
        {[&] { lobby->OnFollowChanged(s, 11, 2, 1, "Ann", "two"); }, "menu.UpdateFollowState " + S + " 11 2 1 Ann two"},
        {[&] { lobby->OnRecentResult(s, 4, recent); }, "menu.ShowRecentResult " + S + " 4 " + Ptr(&recent)},
        {[&] { lobby->OnChallengeReceived(s, 12, "Bo", "x", 4, 5); }, "menu.OnChallengeReceived " + S + " 12 Bo x 4 5"},
        {[&] { lobby->OnChallengeAnswer(s, 13, "Cy", "y", 2); }, "menu.OnChallengeAnswer " + S + " 13 Cy y 2"},
        {[&] { lobby->OnChallengerImage(s, 14, bytes, 4); }, "menu.OnChallengerImage " + S + " 14 " + B + " 4"},
        {[&] { lobby->OnSessionFlags(0x41); }, "menu.OnSessionFlags 65"},
        {[&] { lobby->OnGameDataFileList(files); }, "menu.OnGameDataFileList " + Ptr(&files)},
        {[&] { lobby->OnGameDataChunk(15, 1024, bytes, 3, 9); }, "menu.OnGameDataChunk 15 1024 " + B + " 3 9"},
        {[&] { lobby->OnCoinBalance(-1); }, "menu.OnCoinBalance -1"},
        {[&] { lobby->OnItemList(513, groups); }, "menu.OnItemList 513 " + Ptr(&groups)},
        {[&] { lobby->OnShopItems(1, 20, items); }, "menu.OnShopItems 1 20 " + Ptr(&items)},
        {[&] { lobby->OnShopItemImage(16, 64, bytes, 2); }, "menu.OnShopItemImage 16 64 " + B + " 2"},
        {[&] { lobby->OnBuyItemResponse(17, 3, "err", buyers); }, "menu.OnBuyItemResponse 17 3 err " + Ptr(&buyers)},
        {[&] { lobby->OnConfirmBuyItemResponse(0, 1, "ok"); }, "menu.OnConfirmBuyItemResponse 0 1 ok"},
        {[&] { lobby->OnUpdateItemStateResponse(18, 1, "t", 19); }, "menu.OnUpdateItemStateResponse 18 1 t 19"},
        {[&] { lobby->OnPlayerGiftItems(20, "g", items); }, "menu.OnPlayerGiftItems 20 g " + Ptr(&items)},
        {[&] { lobby->OnConfirmBuyPlayerItemsResponse(0, 2, "p"); }, "menu.OnConfirmBuyPlayerItemsResponse 0 2 p"},
        {[&] { lobby->OnAchievementList(1, 2, 3, achievements, 5); },
         "menu.OnAchievementList 1 2 3 " + Ptr(&achievements) + " 5"},
        {[&] { lobby->OnTournamentScores(names, scores, 6); },
         "menu.OnTournamentScores " + Ptr(&names) + " " + Ptr(&scores) + " 6"},
        {[&] { lobby->OnImageAndLink("k", 4, bytes, "http://l", "lab", "t4"); },
         "menu.OnImageAndLink k 4 " + B + " http://l lab t4"},
    };
    for (const Case& c : cases) {
        // Clearing before each call keeps the rows independent. The comparison below takes the
        // whole log, so a second, unexpected line fails a row just as a missing one does.
        m_log.clear();
        c.call();
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected.empty() ? Log{} : Log{c.expected}, m_log);
    }
}

// The fixture always installs a game, so it is taken out again first, and no menu is pushed. The
// game object still exists and would write to the log if the application had kept a pointer to it.
TEST_F(ApplicationObservers, WithoutAMenuOrAGameNothingIsForwarded)
{
    m_app.SetGameStateForTesting(nullptr);
    const char bytes[2] = {0, 1};
    m_app.OnLobbyPlayers(m_session, 1, 28, 0);
    m_app.OnCoinBalance(3);
    m_app.OnGameStarted(m_session, 7, 1);
    m_app.OnPlayerLeft(m_session, 8);
    m_app.OnGameData(m_session, bytes, 2);
    m_app.OnConnectionStateChanged(m_session, 0);
    m_app.OnGameConnectionStateChanged(m_session, 0);
    EXPECT_EQ(Log{}, m_log);
}

// Follows both links through connect and loss. Only state 0 reaches the game, and the game hears
// of it before the menu does, while the menu is told of every state, even 5, which leaves the
// connected flag alone.
TEST_F(ApplicationObservers, LinkLossesReachTheGameAndTheMenuOnlyWhileTheMenuIsFirst)
{
    PushMenu();
    m_app.OnConnectionStateChanged(m_session, 1);
    EXPECT_EQ(1, m_app.IsLobbyConnected());
    m_app.OnConnectionStateChanged(m_session, 5);
    EXPECT_EQ(1, m_app.IsLobbyConnected()) << "states other than 0 and 1 leave the flag";
    m_app.OnConnectionStateChanged(m_session, 0);
    EXPECT_EQ(0, m_app.IsLobbyConnected());
    EXPECT_EQ((Log{"menu.Lobby 1", "menu.Lobby 5", "game.OnConnectionClosed 0", "menu.Lobby 0"}), m_log);

    m_log.clear();
    // While a return to the menu runs, the loss is an expected one, so the game gets 1 instead of
    // 0. The mark is set for this single call and taken back at once, so the steps after it see an
    // ordinary loss again.
    m_app.SetReturningForTesting(1);
    m_app.OnConnectionStateChanged(m_session, 0);
    m_app.SetReturningForTesting(0);
    EXPECT_EQ((Log{"game.OnConnectionClosed 1", "menu.Lobby 0"}), m_log);

    m_log.clear();
    // The game link reports its connection as 256, not as 1 like the lobby link, and 0 is the loss
    // for both.
    m_app.OnGameConnectionStateChanged(m_session, 256);
    EXPECT_EQ(1, m_app.IsGameConnected());
    m_app.OnGameConnectionStateChanged(m_session, 0);
    EXPECT_EQ(0, m_app.IsGameConnected());
    EXPECT_EQ((Log{"menu.Game 256", "game.OnGameConnectionClosed 0", "menu.Game 0"}), m_log);

    // After the result went out the loss is expected.
    m_log.clear();
    CKolvarArray<int> ids, outcomes;
    m_app.SubmitMatchResult(ids, outcomes, 0);
    // Cleared a second time, so that whatever sending the result may have logged does not mix with
    // the lines of the loss.
    m_log.clear();
    m_app.OnGameConnectionStateChanged(m_session, 0);
    EXPECT_EQ((Log{"game.OnGameConnectionClosed 1", "menu.Game 0"}), m_log);
}

// The menu sits at index 1 here. The empty log at the end covers the game too: although one is
// installed, it hears nothing of either loss. The connected flags must follow the links all the
// same.
TEST_F(ApplicationObservers, AMenuBehindAnotherStateHearsNothingButTheSettingsAreSaved)
{
    PushMenu(1);
    m_app.OnConnectionStateChanged(m_session, 1);
    m_app.OnConnectionStateChanged(m_session, 0);
    EXPECT_EQ(0, m_app.IsLobbyConnected());
    // The file is deleted before each change, so a non-empty file afterwards can only come from
    // the save made in between. An earlier save could otherwise hide a missing one.
    std::remove(StatsFile().c_str());
    m_app.OnGameConnectionStateChanged(m_session, 256);
    EXPECT_EQ(1, m_app.IsGameConnected());
    EXPECT_FALSE(ReadBytes(StatsFile()).empty()) << "saved on the change";
    std::remove(StatsFile().c_str());
    m_app.OnGameConnectionStateChanged(m_session, 0);
    EXPECT_FALSE(ReadBytes(StatsFile()).empty()) << "saved on the loss";
    EXPECT_EQ(Log{}, m_log);
}

TEST_F(ApplicationObservers, MatchStartLeavesAndGameData)
{
    PushMenu();
    // A choice made before the match does not carry into it.
    m_app.ChooseAfterMatch(1, 0);
    // Makes the later check mean something: if the choice were already -1 here, the test would
    // pass even when the match start reset nothing.
    ASSERT_NE(-1, m_app.GetAfterMatchChoice());
    m_app.OnGameStarted(m_session, 7, 1);
    EXPECT_EQ(-1, m_app.GetAfterMatchChoice());
    EXPECT_EQ((Log{"menu.OnMatchStarted", "game.OnMatchStarted 1"}), m_log);

    m_log.clear();
    // The id equals the game's own one. The log stays wholly empty, so the game is not told of
    // this leave either.
    m_app.OnPlayerLeft(m_session, 7);
    EXPECT_EQ(Log{}, m_log) << "the own leave makes no chat line";
    // Another player's leave becomes a chat record of kind 5 with no text, the id 9 and the
    // incoming mark, and the menu gets it before the game does.
    m_app.OnPlayerLeft(m_session, 9);
    EXPECT_EQ((Log{"menu.ShowChatMessage 5 '' 9 1", "game.OnPlayerLeft 9"}), m_log);

    m_log.clear();
    const char data[3] = {4, 5, 6};
    m_app.OnGameData(m_session, data, 3);
    // The log holds the address of the test's own array, which shows that the bytes reach the game
    // without being copied on the way.
    EXPECT_EQ((Log{"game.OnGameData " + Ptr(data) + " 3"}), m_log);
}

// Asks the same questions first without a menu and then with one. The path starts as "kept" and
// the rectangle as 1, 2, 3, 4 to tell two outcomes apart: the path is overwritten with an empty
// string, while the rectangle is left as it was.
TEST_F(ApplicationObservers, TheMenuAnswersForTheGameAndWithoutAMenuNothingIsMade)
{
    CKolvarString path("kept");
    CKolvarRect rect;
    rect.Set(1, 2, 3, 4);
    EXPECT_EQ("", Narrow(m_app.GetPlayerName()));
    EXPECT_EQ(nullptr, m_app.GetOwnedGames());
    m_app.GetGameDataPath(5, path);
    EXPECT_EQ("", Narrow(path));
    EXPECT_EQ(3, m_app.SendValuePair(1, 2));
    m_app.GetMenuButtonRect(rect);
    EXPECT_EQ(1, rect.left) << "not written without a menu";
    m_app.OpenMatchChat(1);
    EXPECT_EQ(Log{}, m_log);

    CRecordingMenuState* menu = PushMenu();
    EXPECT_EQ("Ann", Narrow(m_app.GetPlayerName()));
    EXPECT_EQ(&menu->owned, m_app.GetOwnedGames());
    m_app.GetGameDataPath(5, path);
    EXPECT_EQ("/data/data_28_5.kmp", Narrow(path));
    EXPECT_EQ(1, m_app.SendValuePair(1, 2));
    m_app.GetMenuButtonRect(rect);
    EXPECT_EQ(700, rect.left);
    EXPECT_EQ(60, rect.bottom);
    m_app.OpenMatchChat(1);
    // Two lines only, since the name, the owned games, the path and the rectangle are answered by
    // the menu state without logging.
    EXPECT_EQ((Log{"menu.SendValuePair 1 2", "menu.OpenMatchChat 1"}), m_log);
}

// Logs each added toast and shows nothing.
class CRecordingToasts : public IKivoToastOverlay {
public:
    explicit CRecordingToasts(Log& log) : m_log(log) {}
    void Update(float) override {}
    void Render() override {}
    int IsFinished() override { return 0; }
    int IsShowing() override { return 0; }
    void Release() override {}
    void OnResize(int, int) override {}
    int OnPointerDown(int, int, int) override { return 0; }
    int OnPointerMove(int, int, int) override { return 0; }
    int OnPointerUp(int, int, int) override { return 0; }
    int GetShownKind() override { return 0; }
    void AddToast(const CKolvarString& text, int kind, float seconds) override
    {
        // The seconds are cut to a whole number, so 0.9 would show as 0. An empty text leaves two
        // spaces in a row, as in "toast  0 0".
        m_log.push_back("toast " + Narrow(text) + " " + std::to_string(kind) + " " + std::to_string((int)seconds));
    }

private:
    Log& m_log;
};

// Of the two numbers passed, the second, 2, becomes the kind of the toast. The first, 1, does not
// appear in the line.
TEST_F(ApplicationObservers, ANotificationBecomesAToastOfItsKind)
{
    m_app.GetStateStack().SetToasts(new CRecordingToasts(m_log));
    m_app.OnNotification(m_session, 1, 2, "Server going down");
    EXPECT_EQ((Log{"toast Server going down 2 0"}), m_log);
}

// The session layer and the menu layer as the executable's start-up installs them.
class CObservedSession : public CFakeNetworkSession {
public:
    // Logs each registration instead of storing the observer, so this session never calls back
    // into the application.
    explicit CObservedSession(Log& log) : m_log(log) {}
    void AddLobbyObserver(LobbyObserver*) override { m_log.push_back("session.AddLobbyObserver"); }
    void AddGameObserver(GameObserver*) override { m_log.push_back("session.AddGameObserver"); }
    void AddAdvertisementObserver(AdvertisementObserver*) override
    {
        m_log.push_back("session.AddAdvertisementObserver");
    }

private:
    Log& m_log;
};

// A connection whose Connect answers what the factory was told, which lets a test choose the
// offline start. EnsureConnected answers 1 either way.
class CWatcher : public IKivoNetConnection {
public:
    explicit CWatcher(int connected) : m_connected(connected) {}
    int Connect() override { return m_connected; }
    int EnsureConnected() override { return 1; }
    void Disconnect() override {}

private:
    int m_connected;
};

// Makes a new object on each call and keeps nothing but a pointer to the latest menu, in its
// concrete type, so a test can compare it with both the menu and the state the application holds.
class CLayerFactory : public IKivoSessionFactory {
public:
    explicit CLayerFactory(Log& log) : m_log(log) {}
    IKivoNetConnection* CreateNetConnection() override { return new CWatcher(connected); }
    IKivoNetworkSession* CreateNetworkSession() override { return new CObservedSession(m_log); }
    IKivoMenu* CreateMenuState() override
    {
        made = new CRecordingMenuState(m_log);
        return made;
    }
    int connected = 1;
    CRecordingMenuState* made = nullptr;

private:
    Log& m_log;
};

TEST_F(ApplicationObservers, CreateSessionRegistersTheObserversAndAppendsTheMenu)
{
    // The fixture's session is taken out of the application before it is deleted, so the
    // application is never left with a dangling pointer. Clearing the fixture's own pointer does
    // the same for the test.
    m_app.SetSessionForTesting(nullptr);
    delete m_session;
    m_session = nullptr;
    CLayerFactory factory(m_log);
    // Makes Connect answer 0. CreateSession is still expected to return 1: a missing connection
    // leads to a toast, not to a failed start.
    factory.connected = 0;
    CRecordingToasts* toasts = new CRecordingToasts(m_log);
    m_app.GetStateStack().SetToasts(toasts);
    IKivoSessionFactory::Install(&factory);
    const int status = m_app.CreateSession();
    EXPECT_EQ(1, status);
    ASSERT_NE(nullptr, factory.made);
    // The menu state has two base classes, whose parts lie at different addresses inside the
    // object. Each comparison therefore casts to the type the application hands back.
    EXPECT_EQ(static_cast<IKivoMenu*>(factory.made), m_app.GetMenu());
    ASSERT_EQ(1, m_app.GetStateStack().GetStateCount());
    EXPECT_EQ(static_cast<IKivoState*>(factory.made), m_app.GetStateStack().GetState(0));
    // Without a connection the player hears of it (text 3; no language loaded here: empty).
    EXPECT_EQ((Log{"session.AddLobbyObserver", "session.AddGameObserver", "session.AddAdvertisementObserver",
                   "toast  0 0"}),
              m_log);

    m_log.clear();
    EXPECT_EQ(1, m_app.RecreateSession());
    // The factory is a local object, so it is uninstalled once the last session has been made. The
    // log checked below has no toast, although Connect would still answer 0: recreating the
    // session registers the three observers again and does not repeat the notice.
    IKivoSessionFactory::Install(nullptr);
    EXPECT_EQ((Log{"session.AddLobbyObserver", "session.AddGameObserver", "session.AddAdvertisementObserver"}),
              m_log);
}


// Adds what an advertisement needs to be built: a working resource manager with a media pack from
// the build's bin folder. Init comes before AddMediaPack, and the ASSERT stops a test at once if
// the pack cannot be added.
class ApplicationAdverts : public ApplicationObservers {
protected:
    void SetUp() override
    {
        ASSERT_EQ(1, m_app.GetResourceManager()->Init(nullptr, nullptr));
        ASSERT_EQ(1, m_app.GetResourceManager()->AddMediaPack(
                         CKolvarString((std::string(KOLVAR_BINARY_DIR) + "/bin/zodozuvarav.kmp").c_str()), 1, 0));
    }
    // Sends one advertisement message in which only the flags and the title vary, so two calls can
    // differ in exactly the thing under test.
    void Advert(int flags, const char* title = "First")
    {
        CKolvarArray<int> durations;
        m_app.OnAdvertisementInfo("text", "http://click.example", 0, nullptr, 60000, 5000, durations,
                                  "http://ok.example", flags, title, "");
    }
};

TEST_F(ApplicationAdverts, TheFirstMessageMakesTheAdvertAndTheNextReuseIt)
{
    EXPECT_EQ(nullptr, m_app.GetAdvertisement());
    Advert(0);
    CKivoAdvertisement* advert = m_app.GetAdvertisement();
    ASSERT_NE(nullptr, advert);
    EXPECT_EQ(1, advert->IsShowing());
    EXPECT_EQ("First", Narrow(advert->GetTitle()));
    // The same object must come back with the new title. Flag value 2 replaces the content but
    // leaves the advert hidden, whereas 0 shows it.
    Advert(2, "Second");
    EXPECT_EQ(advert, m_app.GetAdvertisement());
    EXPECT_EQ("Second", Narrow(advert->GetTitle()));
    EXPECT_EQ(0, advert->IsShowing()) << "store only";
}

TEST_F(ApplicationAdverts, ALobbyLossHidesTheAdvertUnlessAReturnToTheMenuRuns)
{
    PushMenu();
    Advert(0);
    CKivoAdvertisement* advert = m_app.GetAdvertisement();
    ASSERT_NE(nullptr, advert);
    // The first loss comes during a return to the menu: the game and the menu are told, yet the
    // advert stays up. The second, with the mark taken back, hides it. The log is checked between
    // the two because the second loss would add lines.
    m_app.SetReturningForTesting(1);
    m_app.OnConnectionStateChanged(m_session, 0);
    m_app.SetReturningForTesting(0);
    EXPECT_EQ(1, advert->IsShowing());
    EXPECT_EQ((Log{"game.OnConnectionClosed 1", "menu.Lobby 0"}), m_log);
    m_app.OnConnectionStateChanged(m_session, 0);
    EXPECT_EQ(0, advert->IsShowing());
}

TEST_F(ApplicationAdverts, AnAdvertWhoseScreenDoesNotLoadIsDropped)
{
    // Clear drops the pack that SetUp added, and Init makes the manager usable again without it.
    // The advert then fails for lack of its files alone, and the application must end up with a
    // null pointer, not a half-built advert.
    m_app.GetResourceManager()->Clear();
    ASSERT_EQ(1, m_app.GetResourceManager()->Init(nullptr, nullptr));
    Advert(0);
    EXPECT_EQ(nullptr, m_app.GetAdvertisement());
}

}  // namespace

namespace {

// The browser and the vibrator are the device's, on a private bus whose mock logs every call.
TEST_F(ApplicationAdverts, TheBuyFullLinkAndTheMatchStartGoThroughTheDevice)
{
    CScratchFolder busFolder;
    CPrivateBus bus;
    // The bus is started before the device is made and initialised, so that it is already there
    // for the device's first call. Its folder is declared ahead of it and so outlives it.
    ASSERT_TRUE(bus.Start(busFolder.Path()));
    CKivoDevice* device = new CKivoDevice;
    ASSERT_EQ(1, device->Init(nullptr));
    device->SetVibrationEnabled(1);
    m_app.SetDeviceForTesting(device);
    // The session supplies the tail of the address. The expected link below is the fixed part
    // ending in "buyfull" with exactly this text appended.
    m_session->urlSuffix = "&u=7&t=x";

    CKolvarArray<int> durations;
    // Unlike the Advert helper, this message carries empty link texts, and the tap below is still
    // expected to open the buy-full address.
    m_app.OnAdvertisementInfo("text", "", 0, nullptr, 60000, 0, durations, "", 0, "Buy", "");
    CKivoAdvertisement* advert = m_app.GetAdvertisement();
    ASSERT_NE(nullptr, advert);
    advert->Update(0.1f);
    // The button is looked up by name and pressed at the middle of its rectangle, so the test does
    // not depend on the layout: edges at 100 and 140 would give 120. Pointer down and up hit the
    // same point, which makes it a click.
    const CKolvarRect r = advert->GetRoot()->FindChild("ad_title_button", -1)->GetRect();
    advert->OnPointerDown(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    advert->OnPointerUp(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_EQ(0, advert->IsShowing());
    EXPECT_EQ(1, m_session->advertsClosed);

    PushMenu();
    m_app.OnGameStarted(m_session, 7, 0);

    const std::vector<std::vector<std::string>> calls = bus.Calls();
    // Also guards the indexing below: with fewer than two calls, size() - 2 would wrap around to a
    // huge unsigned number.
    ASSERT_GE(calls.size(), 3u);
    // Only the last two calls are looked at, so calls made earlier do not matter. With five calls,
    // index 3 must be the browser request from the tap and index 4 the vibrator request from the
    // match start. Each entry lists destination, path, interface, method and then the arguments,
    // hence [3] for the method.
    EXPECT_EQ((std::vector<std::string>{"com.nokia.osso_browser", "/com/nokia/osso_browser/request",
                                        "com.nokia.osso_browser", "load_url",
                                        "http://127.0.0.1/api/forward.php?link=buyfull&u=7&t=x"}),
              calls[calls.size() - 2]);
    EXPECT_EQ("req_vibrator_pattern_activate", calls.back()[3]);
}

}  // namespace
