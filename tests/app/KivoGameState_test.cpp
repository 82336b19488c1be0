/*
 * Tests the behaviour that a game inherits from its base class, with a minimal game, a fake host
 * and a fake session in place of the real ones. The game reaches the session and the achievement
 * station through its host, so the tests fill in the host's pointers before they call the game.
 * Host and session log their calls as text, and the game can write into the host's log, which
 * makes the order of calls visible. The achievement tests work on real files in scratch folders,
 * and the last test settles who deletes the players of a lobby.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "FakeGameHost.h"
#include "FakeNetworkSession.h"
#include "KivoAchievementStation.h"
#include "KivoChatRecord.h"
#include "KivoDezeZerad.h"
#include "KivoGameState.h"
#include "KivoLanguage.h"
#include "KolvarDateTime.h"
#include "KolvarStatus.h"

namespace {

// The test game reports this id and the achievement station is set up with it, so both refer to
// the same achievement group.
const int kGameId = 17;

// A hosted game that overrides only what it must.
class CTestGame : public IKivoGameState {
public:
    // The log may be null. Tests that check order pass the host's own call list, so that "stop
    // waiting" lands between the host's entries.
    explicit CTestGame(std::vector<std::string>* log = nullptr) : m_log(log) {}
    int Init(CKivoplayApplication*) override { return 1; }
    void Deinit() override {}
    int Enter() override { return 1; }
    void Leave() override {}
    int Update(float) override { return 0; }
    void Render() override {}
    int GetGameId() override { return kGameId; }
    CKolvarString GetGameVersion() override { return CKolvarString("1.0"); }
    CKolvarString GetGameTitle() override { return CKolvarString("Test"); }
    int GetMinPlayers() override { return 2; }
    int GetMaxPlayers() override { return 2; }
    int IsFullVersion() override { return 1; }
    CKolvarString GetApplicationKey() override { return CKolvarString(); }
    void OnMenuOpened() override {}
    void OnMenuClosed() override {}
    void StopWaiting() override
    {
        if (m_log)
            m_log->push_back("stop waiting");
    }
    void OnMatchStarted(int) override {}
    void OnMatchClosed() override {}
    void OnPlayerLeft(int) override {}
    float GetTurnTimerFraction() override { return 0.0f; }
    void OnGameData(const void*, int) override {}
    void OnGameConnectionClosed(int) override {}
    void OnConnectionClosed(int) override {}

    // Sets a member inherited from the base class. The pointer is borrowed, so the language must
    // outlive its use by the game.
    void SetOwnLanguage(CKivoLanguage* language) { m_ownLanguage = language; }

private:
    std::vector<std::string>* m_log;
};

CKivoPlayer* NewPlayer(int id, const char* name)
{
    CKivoPlayer* player = new CKivoPlayer();
    player->Update(id, CKolvarString(name), CKolvarString(), 0, CKolvarString(), 0);
    return player;
}

TEST(KivoGameState, DefaultsWithoutApplicationOrSession)
{
    CFakeGameHost noSession;
    // Runs the same checks with no host at all and with a host that has no session. The casts give
    // both list elements one type, without which the loop's braced list would not compile.
    for (IKivoGameHost* application : {static_cast<IKivoGameHost*>(nullptr), static_cast<IKivoGameHost*>(&noSession)}) {
        CTestGame game;
        game.SetApplication(application);
        // This is the answer without an own language pack. With one, the status comes from the
        // pack, as the next test shows.
        EXPECT_EQ(game.OnLanguageChanged(CKolvarString("fi")), 3);
        EXPECT_EQ(Narrow(game.GetResellerId()), "Ravu");
        EXPECT_EQ(game.GetOwnPlayerId(), -1);
        EXPECT_EQ(game.GetPlayerCount(), 0);
        EXPECT_EQ(game.GetPlayer(0), nullptr);
        EXPECT_EQ(game.LeaveQueue(), 0);
        EXPECT_EQ(game.GetUrlSuffix().GetLength(), 0);
        EXPECT_EQ(game.IsMatchActive(), 0);
        EXPECT_EQ(game.IsModalShown(), 0);
        EXPECT_EQ(game.OfferChatRecord(CKivoChatRecord(), 1), 0);
        EXPECT_EQ(game.RebuildUI(), 1);
        EXPECT_EQ(game.UnlockAchievement(1), 0);
        EXPECT_EQ(game.IsAchievementUnlocked(1), 0);
        // These two calls return nothing to compare. The check is that they get through without a
        // session.
        game.SendGameData("x", 1);
        game.OnGameDataReady();
        // The screen-state defaults: every input is taken, no request pending.
        EXPECT_EQ(game.OnPointerDown(1, 2, 3), 1);
        EXPECT_EQ(game.OnKeyDown(65), 1);
        EXPECT_EQ(game.IsFinished(), 0);
        game.RequestFinish();
        EXPECT_EQ(game.IsFinished(), 1);
    }
    // An empty log shows that none of the defaults above called the host in a way that it records.
    EXPECT_EQ(noSession.calls, std::vector<std::string>());
}

TEST(KivoGameState, OwnLanguagePackAnswersTheLanguageChange)
{
    CKivoLanguage own;  // knows no language
    CTestGame game;
    game.SetOwnLanguage(&own);
    // An empty language object knows no code, so getting its status back proves that the game
    // asked its own pack.
    EXPECT_EQ(game.OnLanguageChanged(CKolvarString("fi")), KE_NOT_FOUND);
}

TEST(KivoGameState, ApplicationIsSetOnce)
{
    CFakeGameHost first;
    CFakeGameHost second;
    CTestGame game;
    game.SetApplication(&first);
    game.SetApplication(&second);
    game.SetApplication(nullptr);
    // The first host stays in place. Neither another host nor null replaces it.
    EXPECT_EQ(game.GetApplication(), &first);
}

// Links a two-player lobby, a session, a host and a game by plain pointers. The game is declared
// last, so the others exist before it and are destroyed after it.
class KivoGameStateSession : public ::testing::Test {
protected:
    KivoGameStateSession() : game(&application.calls)
    {
        lobby.Init(2, 2);
        lobby.AddPlayer(NewPlayer(101, "a"));
        lobby.AddPlayer(NewPlayer(202, "b"));
        session.lobby = &lobby;
        session.ownPlayerId = 202;
        session.urlSuffix = CKolvarString("&game=17&rid=Ravu");
        application.session = &session;
        game.SetApplication(&application);
    }
    // The lobby's destructor does not delete its players, so Clear must do it here.
    ~KivoGameStateSession() override { lobby.Clear(); }

    CDezeZerad lobby;
    CFakeNetworkSession session;
    CFakeGameHost application;
    CTestGame game;
};

TEST_F(KivoGameStateSession, PlayersOwnIdAndGameDataComeFromTheSession)
{
    EXPECT_EQ(game.GetOwnPlayerId(), 202);
    EXPECT_EQ(game.GetPlayerCount(), 2);
    EXPECT_EQ(game.GetPlayer(1)->playerId, 202);
    // Covers an index below zero, one equal to the player count, and one far beyond it.
    for (int outside : {-1, 2, 1000})
        EXPECT_EQ(game.GetPlayer(outside), nullptr) << outside;
    EXPECT_EQ(Narrow(game.GetUrlSuffix()), "&game=17&rid=Ravu");

    game.SendGameData("\x01\x00\x02", 3);
    ASSERT_EQ(session.gameData.size(), 1u);
    // The zero byte in the middle must arrive, so the given length counts and not a string end.
    EXPECT_EQ(session.gameData[0], std::vector<char>({1, 0, 2}));
    session.leaveRoomResult = 0;
    EXPECT_EQ(game.LeaveQueue(), 0);

    CKolvarArray<int> ids;
    CKolvarArray<int> outcomes;
    // The two arrays run in parallel: entry 0 of each gives "101=2" in the log, and the last
    // argument appears as "leaving 1".
    ids.SetAtGrow(0, 101);
    outcomes.SetAtGrow(0, 2);
    game.SubmitMatchResult(ids, outcomes, 1);
    EXPECT_EQ(application.calls, std::vector<std::string>({"submit 101=2 leaving 1"}));
}

TEST_F(KivoGameStateSession, FindMatchAsksForARoomOnlyWhileTheLobbyLinkIsUp)
{
    // FindMatch first leaves the old match and disconnects the game. With status 5, 259 or 1 it
    // then enters a room and returns that call's result, which is why the second row expects 0.
    // With 4 or 0 it stops waiting, returns to the menu and gives 1.
    struct Case {
        int status;
        int enterRoomResult;
        int expected;
        std::vector<std::string> application;
        std::vector<std::string> session;
    } cases[] = {
        {5, 1, 1, {"leave match"}, {"disconnect game", "enter room 1 2"}},
        {256 + 3, 0, 0, {"leave match"}, {"disconnect game", "enter room 1 2"}},
        {1, 1, 1, {"leave match"}, {"disconnect game", "enter room 1 2"}},
        {4, 1, 1, {"leave match", "stop waiting", "return to menu 1"}, {"disconnect game"}},
        {0, 1, 1, {"leave match", "stop waiting", "return to menu 1"}, {"disconnect game"}},
    };
    for (const Case& c : cases) {
        // The host, the session and the game are shared by all rows, so both logs are emptied
        // before each one.
        application.calls.clear();
        session.calls.clear();
        session.status = c.status;
        session.enterRoomResult = c.enterRoomResult;
        EXPECT_EQ(game.FindMatch(), c.expected) << c.status;
        EXPECT_EQ(application.calls, c.application) << c.status;
        EXPECT_EQ(session.calls, c.session) << c.status;
    }
}

TEST(KivoGameState, FindMatchWithoutSessionReturnsToTheMenu)
{
    CFakeGameHost application;
    CTestGame game(&application.calls);
    game.SetApplication(&application);
    EXPECT_EQ(game.FindMatch(), 1);
    // A missing session takes the same way back to the menu as a lobby link that is down.
    EXPECT_EQ(application.calls, std::vector<std::string>({"leave match", "stop waiting", "return to menu 1"}));
}

// Keeps the saved unlocks in a user folder and the achievement pack in a program folder. The host
// is built from the user folder's path, so that folder is declared first.
class KivoGameStateAchievements : public ::testing::Test {
protected:
    KivoGameStateAchievements() : m_host(m_user.Path()) {}
    void SetUp() override
    {
        // The pack defines ids 3 and 5, which leaves 4 free to serve as the unknown id.
        BuildPack(m_program.Path("achievements.kmp"), "/ach_EN.txt",
                  Utf16Bytes("achievement 3 { name \"Three\" } achievement 5 { name \"Five\" }", true));
    }
    // Call it after ach.dat has been written, because Init loads the saved unlocks.
    int InitStation()
    {
        return m_station.Init(&m_host, kGameId, CKolvarString(m_program.Path("achievements.kmp").c_str()));
    }
    std::string AchDat() const { return m_user.Path("ach.dat"); }
    // The lookups are not checked for null, so the id must be one that the pack defines.
    const CKolvarDateTime& TimeOf(int id) { return m_station.FindGroup(kGameId)->FindAchievement(id)->GetUnlockTime(); }

    CScratchFolder m_user;
    CScratchFolder m_program;
    CFolderPlatformHost m_host;
    CKivoAchievementStation m_station;
    CFakeGameHost m_application;
    CTestGame m_game;
};

TEST_F(KivoGameStateAchievements, UnknownIdUnlocksNothingAndWritesNothing)
{
    // The entry holds the id, 3, and then the time of its unlock, starting with the year 2011.
    ASSERT_EQ(RunFixtureTool("ach_fixture.py", {"write", AchDat(), "3:2011:11:30:23:59:58"}), 0);
    const std::vector<uint8_t> before = ReadBytes(AchDat());
    ASSERT_EQ(InitStation(), KE_OK);
    m_application.station = &m_station;
    m_game.SetApplication(&m_application);
    EXPECT_EQ(m_game.UnlockAchievement(4), 0);
    EXPECT_EQ(m_game.IsAchievementUnlocked(4), 0);
    // Comparing the bytes with the earlier copy would reveal a changed save file even though the
    // unlock reported failure.
    EXPECT_EQ(ReadBytes(AchDat()), before);
}

TEST_F(KivoGameStateAchievements, SecondUnlockKeepsTheFirstTime)
{
    ASSERT_EQ(RunFixtureTool("ach_fixture.py", {"write", AchDat(), "3:2011:11:30:23:59:58"}), 0);
    const std::vector<uint8_t> before = ReadBytes(AchDat());
    ASSERT_EQ(InitStation(), KE_OK);
    m_application.station = &m_station;
    m_game.SetApplication(&m_application);
    EXPECT_EQ(m_game.IsAchievementUnlocked(3), 1);
    // Unlocking again still reports success, but keeps the old time and leaves the file as it was.
    EXPECT_EQ(m_game.UnlockAchievement(3), 1);
    EXPECT_EQ(TimeOf(3).m_year, 2011);
    EXPECT_EQ(ReadBytes(AchDat()), before) << "an unlocked achievement is not saved again";

    EXPECT_EQ(m_game.IsAchievementUnlocked(5), 0);
    CKolvarDateTime now;
    now.SetNow();
    EXPECT_EQ(m_game.UnlockAchievement(5), 1);
    EXPECT_EQ(m_game.IsAchievementUnlocked(5), 1);
    // The clock was read before the unlock, so the stored year is equal or, across a new year,
    // greater.
    EXPECT_GE(TimeOf(5).m_year, now.m_year);

    // What was saved loads back: both unlocked, the first with its first time.
    CKivoAchievementStation reloaded;
    // A second station has no unlocks in memory, so what it reports must come from the saved file.
    ASSERT_EQ(reloaded.Init(&m_host, kGameId, CKolvarString(m_program.Path("achievements.kmp").c_str())), KE_OK);
    EXPECT_EQ(reloaded.FindGroup(kGameId)->FindAchievement(3)->GetUnlockTime().m_year, 2011);
    EXPECT_EQ(reloaded.FindGroup(kGameId)->FindAchievement(5)->IsUnlocked(), 1);
}

// The lobby list owns its players through Clear only; destroying it frees the list storage alone.
class CCountedPlayer : public CKivoPlayer {
public:
    explicit CCountedPlayer(int* deleted) : m_deleted(deleted) {}
    // Overrides the base destructor, so a delete through a CKivoPlayer pointer is counted as well.
    ~CCountedPlayer() override { ++*m_deleted; }

private:
    int* m_deleted;
};

TEST(KivoDezeZerad, ClearDeletesThePlayersTheDestructorDoesNot)
{
    int deleted = 0;
    std::vector<CCountedPlayer*> kept;
    {
        CDezeZerad lobby;
        lobby.Init(2, 2);
        for (int i = 0; i < 2; ++i) {
            // The test keeps its own pointers, because it must delete these players after the
            // lobby is gone.
            kept.push_back(new CCountedPlayer(&deleted));
            ASSERT_EQ(lobby.AddPlayer(kept.back()), 1);
        }
        CCountedPlayer* third = new CCountedPlayer(&deleted);
        EXPECT_EQ(lobby.AddPlayer(third), 0);
        EXPECT_EQ(lobby.GetPlayerCount(), 2);
        delete third;
        // Deleting the refused third player raised the count to 1. Starting again from 0 leaves
        // just the two kept players to be counted.
        deleted = 0;
    }
    EXPECT_EQ(deleted, 0);
    for (CCountedPlayer* p : kept)
        p->playerId = 7;  // still alive (AddressSanitizer would object otherwise)
    for (CCountedPlayer* p : kept)
        delete p;
    EXPECT_EQ(deleted, 2);

    deleted = 0;
    CDezeZerad lobby;
    lobby.Init(1, 3);
    for (int i = 0; i < 3; ++i)
        lobby.AddPlayer(new CCountedPlayer(&deleted));
    lobby.Clear();
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(lobby.GetPlayerCount(), 0);
    lobby.AddPlayer(new CCountedPlayer(&deleted));
    lobby.RemoveAllPlayers();
    // Clear deleted three players and left the list usable. RemoveAllPlayers deletes the one added
    // afterwards, which makes four.
    EXPECT_EQ(deleted, 4);
}

}  // namespace
