/*
 * Runs the platform application against hand-written doubles and checks what it asks of them, and
 * in what order. The doubles append short lines to one shared log, so a single comparison covers
 * the calls made on the session, connection, menu, toasts and states together. The fixture
 * installs the factory, settings store and menu before a test body runs; the factory then supplies
 * the connection and session when the application creates them. Tests usually clear the log just
 * before the step they examine, because the setup calls may have written to it too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "FakeNetworkSession.h"
#include "KivoHostedGame.h"
#include "NullMenu.h"
#include "KivoNetConnection.h"
#include "KivoOverlay.h"
#include "KivoSessionFactory.h"
#include "KivoStat.h"
#include "KivoState.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "KolvarApplication.h"
#include "KolvarString.h"

namespace {

using Log = std::vector<std::string>;

// Records outgoing session calls. Shutdown and destruction log separate lines, so a test can tell
// a session that was shut down from one that was also deleted.
class CLoggingSession : public CFakeNetworkSession {
public:
    explicit CLoggingSession(Log& log) : m_log(log) {}
    ~CLoggingSession() override { m_log.push_back("session.delete"); }
    // The host and observer are ignored and nothing is logged; the result is whatever the factory
    // put into initStatus.
    int Init(IKivoSessionHost*, StatusObserver*) override { return initStatus; }
    void Shutdown() override { m_log.push_back("session.Shutdown"); }
    // The flag alone reaches the log, which is why the tests can pass empty player and outcome
    // arrays.
    void SendGameResult(const CKolvarArray<int>&, const CKolvarArray<int>&, int flag) override
    {
        m_log.push_back("session.SendGameResult " + std::to_string(flag));
    }
    void LeaveGame(int stay) override { m_log.push_back("session.LeaveGame " + std::to_string(stay)); }
    void SendChatMessage(const CKivoChatRecord* record) override
    {
        m_log.push_back("session.Chat " + std::to_string(record->kind));
    }
    int initStatus = 1;

private:
    Log& m_log;
};

class CLoggingConnection : public IKivoNetConnection {
public:
    explicit CLoggingConnection(Log& log) : m_log(log) {}
    ~CLoggingConnection() override { m_log.push_back("watcher.delete"); }
    int Connect() override { m_log.push_back("watcher.Connect"); return 1; }
    int EnsureConnected() override { m_log.push_back("watcher.Ensure"); return 1; }
    void Disconnect() override { m_log.push_back("watcher.Disconnect"); }

private:
    Log& m_log;
};

class CLoggingFactory : public IKivoSessionFactory {
public:
    explicit CLoggingFactory(Log& log) : m_log(log) {}
    IKivoNetConnection* CreateNetConnection() override { return new CLoggingConnection(m_log); }
    // The caller receives a heap object that this factory does not keep, so its deletion shows up
    // in the log only when the application performs it.
    IKivoNetworkSession* CreateNetworkSession() override
    {
        CLoggingSession* session = new CLoggingSession(m_log);
        // The status is copied at creation: changing sessionInitStatus later affects the next
        // session, not one that already exists.
        session->initStatus = sessionInitStatus;
        return session;
    }
    int sessionInitStatus = 1;

private:
    Log& m_log;
};

class CLoggingMenu : public CNullMenu {
public:
    explicit CLoggingMenu(Log& log) : m_log(log) {}
    void ShowPage(const CKolvarString& name, int open) override
    {
        // An empty page name leaves two spaces in the line, as in "menu.ShowPage  1", so expected
        // strings need both.
        m_log.push_back("menu.ShowPage " + Narrow(name) + " " + std::to_string(open));
    }
    int IsLoggedIn() override { return 1; }
    int IsGuest() override { return guest; }
    void Login() override { m_log.push_back("menu.Login"); }
    void Logout() override { m_log.push_back("menu.Logout"); }
    int HasMatchInProgress() override { return inMatch; }
    void RebuildUI() override { m_log.push_back("menu.RebuildUI"); }
    void OnMatchEnded() override { m_log.push_back("menu.OnMatchEnded"); }
    void UpdateChatButtons(int value) override { m_log.push_back("menu.ChatButtons " + std::to_string(value)); }
    void LeaveMatch() override { m_log.push_back("menu.LeaveMatch"); }
    void OpenMatchChat(int value) override { m_log.push_back("menu.OpenMatchChat " + std::to_string(value)); }
    // Silent on purpose of comparison: the chat lines expected in the log come from
    // AddChatMessage, so showing a message adds nothing to them.
    void ShowChatMessage(const CKivoChatRecord&, int) override {}
    void AddChatMessage(const CKivoChatRecord& record) override
    {
        m_log.push_back("menu.AddChat " + std::to_string(record.kind));
    }
    void Redirect(const CKolvarString&, int) override {}
    int guest = 0;
    int inMatch = 1;

private:
    Log& m_log;
};

// Carries a name so that the lines of several states in one log can be told apart. Init and Enter
// report 1 without logging.
class CLoggingState : public IKivoState {
public:
    CLoggingState(Log& log, const char* name) : m_log(log), m_name(name) {}
    ~CLoggingState() override { m_log.push_back(m_name + ".delete"); }
    int Init(CKivoplayApplication*) override { return 1; }
    void Deinit() override { m_log.push_back(m_name + ".Deinit"); }
    int Enter() override { return 1; }
    void Leave() override { m_log.push_back(m_name + ".Leave"); }
    int Update(float) override { return 0; }
    void Render() override {}

private:
    Log& m_log;
    std::string m_name;
};

class CLoggingToasts : public IKivoToastOverlay {
public:
    explicit CLoggingToasts(Log& log) : m_log(log) {}
    ~CLoggingToasts() override { m_log.push_back("toasts.delete"); }
    void Update(float) override {}
    void Render() override {}
    int IsFinished() override { return 0; }
    int IsShowing() override { return 0; }
    // Logs without deleting the object; the destructor has its own line, so the two steps of the
    // teardown stay visible.
    void Release() override { m_log.push_back("toasts.Release"); }
    void OnResize(int, int) override {}
    int OnPointerDown(int, int, int) override { return 0; }
    int OnPointerMove(int, int, int) override { return 0; }
    int OnPointerUp(int, int, int) override { return 0; }
    int GetShownKind() override { return 0; }
    void AddToast(const CKolvarString& text, int kind, float) override
    {
        m_log.push_back("toasts.Add " + Narrow(text) + " " + std::to_string(kind));
    }

private:
    Log& m_log;
};

// The application without a window: a settings store in a scratch home, the logging session
// factory and a logging menu. Nothing here needs the X display.
class KivoplayApplicationTest : public ::testing::Test {
protected:
    KivoplayApplicationTest() : m_factory(m_log), m_menu(m_log), m_host(m_scratch.Path())
    {
        IKivoSessionFactory::Install(&m_factory);
        // The fixture hands this store to the application and never deletes it itself; the pointer
        // must not be used after OnExit.
        m_stats = new CKivoStats;
        m_stats->Init(&m_host);
        // Stat() results are dereferenced without a null check, so a setting that a test reads
        // directly has to exist first.
        for (const char* name : {"__Kivo_Sounds_Volume", "__Kivo_Music_Volume", "__Kivo_Music_Mute",
                                 "__Kivo_ThemeName"})
            m_stats->AddStat(CKolvarString(name));
        m_app.SetStatsForTesting(m_stats);
        m_app.SetMenuForTesting(&m_menu);
    }
    // OnExit also runs after the exit test has already called it, so the application has to
    // tolerate a second call. The menu is a fixture member and is detached first; the factory is
    // uninstalled last, before its own member is destroyed.
    ~KivoplayApplicationTest() override
    {
        m_app.SetMenuForTesting(nullptr);
        m_app.OnExit();
        IKivoSessionFactory::Install(nullptr);
    }
    CKivoStat* Stat(const char* name) { return m_stats->FindStat(CKolvarString(name)); }

    // Declared first because the doubles hold references to it: members are destroyed in reverse
    // order, so the log outlives the application and whatever that still deletes.
    Log m_log;
    CLoggingFactory m_factory;
    CLoggingMenu m_menu;
    CScratchFolder m_scratch;
    CFakePlatformHost m_host;
    CKivoStats* m_stats = nullptr;
    CKivoplayApplication m_app;
};

TEST_F(KivoplayApplicationTest, VolumesAreClampedAndStored)
{
    m_app.SetSoundsVolume(150);
    EXPECT_EQ(100, Stat("__Kivo_Sounds_Volume")->GetInt());
    m_app.SetMusicVolume(-3);
    EXPECT_EQ(0, Stat("__Kivo_Music_Volume")->GetInt());
    EXPECT_EQ(0, m_app.GetMusicVolume());
    // Without a sound engine the sound volume reads 0 but the setting is kept.
    EXPECT_EQ(0, m_app.GetSoundsVolume());
    // A negative stored value is converted on reading, not clamped to zero: -2500 reads back as
    // 75.
    Stat("__Kivo_Music_Volume")->SetInt(-2500);
    EXPECT_EQ(75, m_app.GetMusicVolume());
}

TEST_F(KivoplayApplicationTest, MutedMusicIsRememberedAndReturnToMenuKeepsTheChoice)
{
    Stat("__Kivo_Music_Mute")->SetBool(1);
    // While muted, the request still succeeds and the file name is remembered, but no player is
    // created.
    EXPECT_EQ(1, m_app.PlayMusic(CKolvarString("menu.mp3"), 1));
    EXPECT_EQ(nullptr, m_app.GetMusicPlayer());
    EXPECT_EQ("menu.mp3", Narrow(m_app.GetStateStack().GetMusicFile()));

    Stat("__Kivo_Music_Mute")->SetBool(0);
    m_app.ReturnToMenu(0);
    // The return silences the music without storing a mute.
    EXPECT_EQ(0, Stat("__Kivo_Music_Mute")->GetBool());
    // The log was not cleared beforehand, so this also shows that the fixture's setup and the
    // music calls logged nothing. Argument 0 leads to Login, argument 1 below to Logout.
    EXPECT_EQ((Log{"menu.Login"}), m_log);
    m_log.clear();
    m_app.ReturnToMenu(1);
    EXPECT_EQ((Log{"menu.Logout"}), m_log);
    m_app.StopMusic();
    EXPECT_EQ(0, m_app.GetStateStack().GetMusicFile().GetLength());
}

TEST_F(KivoplayApplicationTest, MenuPagesAndGuests)
{
    struct Case {
        int page, guest, inMatch;
        Log expected;
    };
    // Page 1 appears twice to show the guest rule: a guest gets an empty page name where a member
    // gets shop_root. Page 0 stays open to guests, page 5 gives an empty name even to a member,
    // and page 2 outside a match makes no menu call.
    const std::vector<Case> cases = {
        {0, 1, 1, {"menu.ShowPage chat_root 1"}},
        {1, 1, 1, {"menu.ShowPage  1"}},
        {1, 0, 1, {"menu.ShowPage shop_root 1"}},
        {4, 0, 1, {"menu.ShowPage settings_root 1"}},
        {5, 0, 1, {"menu.ShowPage  1"}},
        {2, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        m_menu.guest = c.guest;
        m_menu.inMatch = c.inMatch;
        m_log.clear();
        m_app.OpenMenuPage(c.page);
        EXPECT_EQ(c.expected, m_log);
    }
    // With no menu attached these calls must do nothing, and IsGuest falls back to 0.
    m_app.SetMenuForTesting(nullptr);
    m_log.clear();
    m_app.OpenMenuPage(0);
    m_app.LeaveMatch();
    m_app.OpenMatchChat(0);
    EXPECT_EQ(0, m_app.IsGuest());
    EXPECT_EQ(Log{}, m_log);
}

TEST_F(KivoplayApplicationTest, TheMatchChatOpensThroughTheMenuWithTheGamesValue)
{
    m_log.clear();
    m_app.OpenMatchChat(0);
    m_app.OpenMatchChat(1);
    EXPECT_EQ((Log{"menu.OpenMatchChat 0", "menu.OpenMatchChat 1"}), m_log);
}

TEST_F(KivoplayApplicationTest, AfterMatchChoiceBeforeAndAfterTheResult)
{
    ASSERT_EQ(KE_OK, m_app.RecreateSession());
    m_log.clear();
    CKolvarArray<int> players, outcomes;
    // Staying before the result: remembered; a second choice is ignored.
    m_app.ChooseAfterMatch(1, 0);
    m_app.ChooseAfterMatch(0, 1);
    // The first call stored 1 and the second asked for 0, so reading 1 proves that the earlier
    // choice wins.
    EXPECT_EQ(1, m_app.GetAfterMatchChoice());
    m_app.SubmitMatchResult(players, outcomes, 0);
    EXPECT_EQ((Log{"session.SendGameResult 0", "menu.ChatButtons 1", "menu.ChatButtons 0", "session.Chat 4",
                   "menu.AddChat 4", "session.LeaveGame 1"}),
              m_log);
    // -1 means no choice is pending; without this reset, the stored 1 would carry over into the
    // next result.
    EXPECT_EQ(-1, m_app.GetAfterMatchChoice());

    // Leaving with the result: the choice not to stay, with the second flag.
    m_log.clear();
    m_app.SubmitMatchResult(players, outcomes, 1);
    // No choice was pending, so flag 1 decides: chat kind 5, LeaveGame 0 and two OnMatchEnded
    // calls. The stored choice to leave, tested next, gives kind 1 and a single call.
    EXPECT_EQ((Log{"session.SendGameResult 1", "menu.ChatButtons 1", "menu.ChatButtons 0", "session.Chat 5",
                   "menu.AddChat 5", "session.LeaveGame 0", "menu.OnMatchEnded", "menu.OnMatchEnded"}),
              m_log);

    // Leaving chosen before the result: taken with it, the menu told of the end once.
    m_log.clear();
    m_app.ChooseAfterMatch(0, 0);
    m_app.SubmitMatchResult(players, outcomes, 0);
    EXPECT_EQ((Log{"session.SendGameResult 0", "menu.ChatButtons 1", "menu.ChatButtons 0", "session.Chat 1",
                   "menu.AddChat 1", "session.LeaveGame 0", "menu.OnMatchEnded"}),
              m_log);
    EXPECT_EQ(-1, m_app.GetAfterMatchChoice());
}

TEST_F(KivoplayApplicationTest, NotificationFilterKeepsToastsAway)
{
    m_app.GetStateStack().SetToasts(new CLoggingToasts(m_log));
    m_app.ShowNotification(CKolvarString("hello"), 0.0f, 2);
    EXPECT_EQ((Log{"toasts.Add hello 2"}), m_log);
    m_log.clear();
    m_app.SetNotificationFilter(1);
    // This setting is not among the four the fixture adds, so it must exist by the time
    // SetNotificationFilter returns.
    EXPECT_EQ(1, Stat("__Kivo_NotificationFilter")->GetInt());
    m_app.ShowNotification(CKolvarString("hello"), 0.0f, 2);
    EXPECT_EQ(Log{}, m_log);
}

TEST_F(KivoplayApplicationTest, UnknownThemeFallsBackToTheDefault)
{
    // Neither pack exists next to the test program: both loads fail, and the name is not stored.
    Stat("__Kivo_ThemeName")->SetString(CKolvarString("kept"));
    m_app.SetTheme(CKolvarString("nope"));
    EXPECT_EQ("kept", Narrow(Stat("__Kivo_ThemeName")->GetString()));
    // An unsafe name is refused before any file is looked for.
    m_app.SetTheme(CKolvarString("../x"));
    EXPECT_EQ("kept", Narrow(Stat("__Kivo_ThemeName")->GetString()));
}

TEST_F(KivoplayApplicationTest, CreateSessionWithoutAMenuLayerFailsAndRecreateQuitsOnFailure)
{
    m_app.SetMenuForTesting(nullptr);
    EXPECT_NE(KE_OK, m_app.CreateSession());
    // The failed creation leaves its session in place, which gives RecreateSession below an
    // existing one to deal with.
    EXPECT_NE(nullptr, m_app.GetNetworkSession());
    EXPECT_EQ(nullptr, m_app.GetMenu());
    m_factory.sessionInitStatus = 4;
    m_log.clear();
    // The existing session copied status 1 when it was made, so the 4 can only come from a newly
    // created one. It is returned unchanged, and a quit is requested.
    EXPECT_EQ(4, m_app.RecreateSession());
    EXPECT_EQ((Log{"watcher.Ensure", "session.Shutdown", "session.delete"}), m_log);
    EXPECT_EQ(1, m_app.GetStateStack().IsQuitRequested());
}

TEST_F(KivoplayApplicationTest, ExitReleasesInItsOrder)
{
    m_app.CreateSession();
    m_app.GetStateStack().SetToasts(new CLoggingToasts(m_log));
    m_app.PushState(new CLoggingState(m_log, "first"));
    m_app.PushState(new CLoggingState(m_log, "second"));
    // Detaching the menu keeps its lines out of the exit log compared below.
    m_app.SetMenuForTesting(nullptr);
    m_log.clear();
    m_app.OnExit();
    // The session goes before the connection, then the toasts, then the states in the order they
    // were pushed. Both states are deinitialised and deleted, but only the first receives Leave.
    EXPECT_EQ((Log{"session.Shutdown", "session.delete", "watcher.Disconnect", "watcher.delete", "toasts.Release",
                   "toasts.delete", "first.Leave", "first.Deinit", "first.delete", "second.Deinit",
                   "second.delete"}),
              m_log);
    EXPECT_EQ(nullptr, m_app.GetNetworkSession());
    EXPECT_EQ(nullptr, m_app.GetStats());
    // The store was saved on the way out.
    EXPECT_FALSE(ReadBytes(m_scratch.Path("stats.dat")).empty());
}

}  // namespace
