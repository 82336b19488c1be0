// The mini-game shell inside the real platform application on the test X server, with the
// shipped packs: the packs it mounts and removes, the screens it builds from their layouts at both
// sizes, the routing of pointer and keys, rebuilds, the sound toggles, the music, the help page
// through the private bus, the match sounds, a whole match over the loop-back against a mirror
// peer, and start-screen screenshots.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../dbus/PrivateBus.h"
#include "../sound/SoundTestSupport.h"
#include "../x11/KolvarTestApplication.h"
#include "Button.h"
#include "ImageWidget.h"
#include "KolvarSurface.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KivoStateStack.h"
#include "KolvarSoundMusicPlayer.h"
#include "KolvarSoundSource.h"
#include "MiniGameTestSupport.h"
#include "MirrorPeer.h"
#include "ProgressBar.h"
#include "TextWidget.h"
#include "ToggleButton.h"

namespace {

using Lines = std::vector<std::string>;

// The keysym of the device's back key.
const int kBackKeysym = 0x1008FF26;

// Tests that the variable exists and does not open the display, so an empty DISPLAY also counts as
// having one.
bool HaveDisplay()
{
    return std::getenv("DISPLAY") != nullptr;
}

// Has to be a macro, since FAIL and GTEST_SKIP work by returning from the function they stand in;
// inside a helper they would leave the helper and the test would go on. It stands first in each
// test, before an application is started. With KOLVAR_REQUIRE_DISPLAY set to anything, even an
// empty value, a run without a display fails instead of skipping.
#define SKIP_WITHOUT_DISPLAY()                                                        \
    do {                                                                              \
        if (!HaveDisplay()) {                                                         \
            if (std::getenv("KOLVAR_REQUIRE_DISPLAY"))                                \
                FAIL() << "no X display, though this run requires one";              \
            GTEST_SKIP() << "no X display";                                           \
        }                                                                             \
    } while (0)

// A stand-in tree that records what reaches it and takes it or not.
class CRecordingTree : public CWidget {
public:
    // The log is kept by reference and shared by the trees of one case, so it must outlive them.
    // The result is a fixed answer given to every event: 1 for taken, 0 for passed on. The route
    // methods are overridden directly, so a recorded line means the shell handed the event to this
    // tree, whatever lies under the point.
    CRecordingTree(const std::string& name, Lines& log, int result) : m_name(name), m_log(log), m_result(result)
    {
        CKolvarRect rect;
        rect.Set(0, 0, 800, 480);
        Init(nullptr, nullptr, rect);
    }
    int RoutePointerDown(int, int x, int y) override { return Note("down", x, y); }
    int RoutePointerMove(int, int x, int y) override { return Note("move", x, y); }
    int RoutePointerUp(int, int x, int y) override { return Note("up", x, y); }
    // The key is written in decimal, so XK_a reaching the tree named "start" gives "start key 97".
    int RouteKeyDown(int key) override
    {
        m_log.push_back(m_name + " key " + std::to_string(key));
        return m_result;
    }

private:
    // Builds the line the routing tables are compared with: a press at 123, 45 on the tree named
    // "box" gives "box down 123 45". The pointer's number is left out, so the tables say nothing
    // about it.
    int Note(const char* kind, int x, int y)
    {
        m_log.push_back(m_name + " " + kind + " " + std::to_string(x) + " " + std::to_string(y));
        return m_result;
    }
    std::string m_name;
    Lines& m_log;
    int m_result;
};

// Holds what has to outlive the application of a test: the scratch home, the relay, the session,
// the host and the game itself. The flow is SetUp, then a test body that calls Run, then TearDown;
// the application exists only within Run.
class MiniGameShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No sound unless a test asks for the null device (one choice per test process).
        if (!m_withSound)
            m_alsa.UseNothing();
        else
            m_alsa.UseNull();
        // Set before any application starts, so the user data folder that start-up and Init write
        // to lies in the scratch folder and not in the real home. The folder object is a fixture
        // member and still exists when TearDown takes the override back.
        IKolvarApplication::SetUserHomeForTesting(m_home.Path().c_str());
        // A fakesink discards the audio it gets, and sync=true makes it do so at the pace of the
        // clock, so music advances as if played without needing a sound device.
        CKolvarSoundMusicPlayer::SetOutputOverride("fakesink sync=true");
    }
    // Both overrides are static settings that would otherwise carry over into the next test of the
    // same process, the home one naming a scratch folder that is gone by then.
    void TearDown() override
    {
        CKolvarSoundMusicPlayer::SetOutputOverride(nullptr);
        IKolvarApplication::SetUserHomeForTesting(nullptr);
    }

    // Starts the application with the body inside its start-up and runs it to its end.
    void Run(const std::function<void(CShellTestApplication&)>& body)
    {
        // The application is local and dies when Run returns, while m_game lives on in the
        // fixture. The body therefore has to end with Leave and Deinit, in that order, while the
        // application's packs, surfaces and sounds still exist. A body that called Init without
        // Enter needs Deinit alone.
        CShellTestApplication app;
        app.body = body;
        // The game talks to the test's session through its host; the application keeps the host
        // it finds there.
        m_host.session = &m_session;
        m_game.SetApplication(&m_host);
        // A fatal assertion leaves only the function or lambda it stands in: one here ends Run,
        // one in the body ends the body, and the code after that call goes on. In the body it also
        // skips the Leave and Deinit at its end.
        ASSERT_EQ(KE_OK, app.Init(nullptr, 800, 480, &m_game));
        EXPECT_EQ(KE_OK, app.initStatus);
        app.Run();
    }

    // Init and Enter of the shell with the session of the test's choice.
    void Start(CShellTestApplication& app)
    {
        // Init has to succeed before Enter is tried. A failure here leaves Start only, so the
        // calling test still runs its next line.
        ASSERT_EQ(1, m_game.Init(&app));
        ASSERT_EQ(1, m_game.Enter());
    }

    // Read once, in SetUp, so a test body is too late to change it; a derived fixture sets it in
    // its constructor.
    bool m_withSound = false;
    int m_viewsDrawn = 0;
    soundtest::AlsaSandbox m_alsa;
    CScratchFolder m_home;
    // Declared before m_session, whose initializer takes its address. Members are destroyed in
    // reverse order, so the session is gone before the relay it points to.
    CLoopbackRelay m_relay;
    CRelaySession m_session{&m_relay};
    CFakeGameHost m_host;
    CTestTurnGame m_game;
};

// ---- Packs ----

TEST_F(MiniGameShellTest, LoadGameFailureIsInitsResultAndMountsNothing)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CShellTestApplication& app) {
        const Lines before = app.PackPaths();
        // Packs mounted during the application's own start-up are dropped from the record here, so
        // whatever it holds afterwards is the work of Init. The list in "before" is kept for the
        // same reason: it need not be empty.
        app.adds.clear();
        // A value other than 0 and 1, so the next check tells a result passed through unchanged
        // from a plain failure code.
        m_game.loadResult = 4;
        EXPECT_EQ(4, m_game.Init(&app));
        EXPECT_TRUE(app.adds.empty());
        EXPECT_EQ(before, app.PackPaths());
        EXPECT_EQ(0, m_game.GetPackList().count);
    });
}

TEST_F(MiniGameShellTest, InitMountsTheMiniGamePacksAndDeinitRemovesExactlyThose)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CShellTestApplication& app) {
        const Lines before = app.PackPaths();
        app.adds.clear();
        ASSERT_EQ(1, m_game.Init(&app));
        // Take returns the lines logged since the last call and empties the log, which is why the
        // check after Deinit expects "UnloadGame" alone and not both lines.
        EXPECT_EQ((Lines{"LoadGame"}), m_game.Take());
        // The two fixed packs, then the screen packs for the 480-pixel side, each found at the
        // first size tried.
        Lines listed;
        for (int i = 0; i < m_game.GetPackList().count; ++i)
            listed.push_back(Narrow(m_game.GetPackList().data[i]));
        EXPECT_EQ((Lines{"gamelayouts.kmp", "gamesounds.kmp", "gamefonts_480.kmp", "gamedata_480.kmp",
                         "gametitle_480.kmp", "gameresults_480.kmp"}),
                  listed);
        // Two fixed packs and four screen packs on top of those the application already had.
        EXPECT_EQ(before.size() + 6, app.PackPaths().size());
        int resultTries = 0;
        // Counts attempts by prefix, as rfind with position 0 matches only at the start of the
        // name. A miss at one size followed by a try at the next would give 2 here although the
        // list of mounted packs still looked right.
        for (const std::string& add : app.adds)
            resultTries += add.rfind("gameresults_", 0) == 0 ? 1 : 0;
        EXPECT_EQ(1, resultTries);

        // The hints flag was created set, and saved.
        CKivoStat* hints = app.GetStats()->FindStat(CKolvarString("__KivoMiniGame_Hints__"));
        ASSERT_NE(nullptr, hints);
        EXPECT_EQ(CKivoStat::TYPE_FLAG, hints->GetType());
        EXPECT_EQ(1, hints->GetBool());
        EXPECT_EQ(1, m_game.GetHintsFlag());
        // The user data folder is named after the game's title.
        CFolderPlatformHost folder(m_home.Path() + "/.Turn_test");
        // A second statistics object reads the same folder afresh, so the value comes from the
        // disk and not from the application's memory. As Deinit has not run yet, this also shows
        // that Init itself saved the flag.
        CKivoStats reread;
        reread.Init(&folder);
        CKivoStat* saved = reread.FindStat(CKolvarString("__KivoMiniGame_Hints__"));
        ASSERT_NE(nullptr, saved);
        EXPECT_EQ(1, saved->GetBool());

        m_game.Deinit();
        EXPECT_EQ((Lines{"UnloadGame"}), m_game.Take());
        EXPECT_EQ(before, app.PackPaths());
        // The lists are compared whole, so the order counts too: the packs are removed in the
        // order they were mounted, not in reverse.
        EXPECT_EQ(listed, app.removals);
        EXPECT_EQ(0, m_game.GetPackList().count);
    });
}

TEST_F(MiniGameShellTest, AStoredHintsFlagIsKept)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CShellTestApplication& app) {
        // Stored before Init and set to 0, the opposite of the 1 that Init gives a flag it
        // creates. A shell that overwrote the stored flag would show up as 1 in both checks below.
        CKivoStat* stored = app.GetStats()->AddStat(CKolvarString("__KivoMiniGame_Hints__"));
        stored->SetBool(0);
        ASSERT_EQ(1, m_game.Init(&app));
        EXPECT_EQ(0, m_game.GetHintsFlag());
        EXPECT_EQ(0, stored->GetBool());
        m_game.Deinit();
    });
}

// ---- Screens ----

// Every widget the shell and its bars look up, with its class, at both sizes; the pictures the
// fitted images show, and the trees' sizes.
TEST_F(MiniGameShellTest, EveryLookedUpNameExistsAtBothSizes)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CShellTestApplication& app) {
        Start(app);
        // The application starts at 800 by 480, so the first pass resizes to the size already in
        // use and must still report success; the second turns the screen to portrait. Widgets are
        // looked up again in each pass, since a resize builds new trees.
        for (const auto& size : {std::make_pair(800, 480), std::make_pair(480, 800)}) {
            const int w = size.first, h = size.second;
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
            ASSERT_EQ(1, m_game.OnResize(w, h));
            for (CWidget* tree : {m_game.GetBackgroundTree(), m_game.GetStartTree(), m_game.GetNoticeTree(),
                                  m_game.GetMatchTree(), m_game.GetTutorialTree()}) {
                ASSERT_NE(nullptr, tree);
                EXPECT_EQ(w, tree->GetRect().Width());
                EXPECT_EQ(h, tree->GetRect().Height());
            }
            EXPECT_NE(nullptr, m_game.GetSpeakerToggle());
            EXPECT_NE(nullptr, m_game.GetSettingsToggle());
            EXPECT_NE(nullptr, m_game.GetInfoText());
            EXPECT_NE(nullptr, m_game.GetTutorialImage());

            auto find = [](CWidget* tree, const char* name) { return tree->FindChild(CKolvarString(name), -1); };
            // Fitted full-screen pictures of the orientation: the aspect of the screen, so they
            // cover it exactly.
            for (auto fitted : {std::make_pair(m_game.GetBackgroundTree(), "minigame_background"),
                                std::make_pair(m_game.GetStartTree(), "bg")}) {
                CImageWidget* image = CImageWidget::Cast(find(fitted.first, fitted.second));
                ASSERT_NE(nullptr, image) << fitted.second;
                ASSERT_NE(nullptr, image->GetImage()) << fitted.second;
                EXPECT_EQ(w, image->GetRect().Width()) << fitted.second;
                EXPECT_EQ(h, image->GetRect().Height()) << fitted.second;
            }
            CWidget* notification = find(m_game.GetNoticeTree(), "notification");
            ASSERT_NE(nullptr, notification);
            // The panel's own picture, not a same-named entry of another pack.
            CImageWidget* panel = CImageWidget::Cast(notification);
            ASSERT_NE(nullptr, panel);
            ASSERT_NE(nullptr, panel->GetImage());
            // The same 480 by 300 is expected in both passes: the size of the panel's picture does
            // not follow the orientation, unlike the full-screen pictures above.
            EXPECT_EQ(480, panel->GetImage()->GetWidth());
            EXPECT_EQ(300, panel->GetImage()->GetHeight());
            for (const char* name : {"notice-title-text", "notice-text", "notice-button-text", "waiting-time"})
                EXPECT_NE(nullptr, CTextWidget::Cast(find(notification, name))) << name;
            EXPECT_NE(nullptr, find(notification, "loading"));
            CWidget* match = m_game.GetMatchTree();
            for (const char* name : {"minigame_title", "minigame_area", "minigame_ui_elements"})
                EXPECT_NE(nullptr, find(match, name)) << name;
            // The two bar sets share their names apart from the digit, which can stand in the
            // middle: set 1 has "minigame-timerbar1" and "minigame-timerbar1-highlight".
            for (const char* set : {"1", "2"}) {
                const std::string n(set);
                EXPECT_NE(nullptr, CProgressBar::Cast(find(match, ("minigame-timerbar" + n).c_str()))) << n;
                EXPECT_NE(nullptr, CProgressBar::Cast(find(match, ("minigame-scorebar" + n).c_str()))) << n;
                EXPECT_NE(nullptr, CTextWidget::Cast(find(match, ("minigame-name" + n).c_str()))) << n;
                CImageWidget* icon = CImageWidget::Cast(find(match, ("minigame-icon" + n).c_str()));
                ASSERT_NE(nullptr, icon) << n;
                EXPECT_EQ(4, icon->GetFrameCount()) << n;
                EXPECT_NE(nullptr, find(match, ("minigame-timerbar" + n + "-highlight").c_str())) << n;
                EXPECT_NE(nullptr, find(match, ("minigame-scorebar" + n + "-highlight").c_str())) << n;
                // Bar set 1 is inside the ui elements, which the result screen hides.
                EXPECT_NE(nullptr, find(find(match, "minigame_ui_elements"), ("minigame-name" + n).c_str()));
            }
            // The start screen's buttons, each bound to its action.
            for (const char* name : {"quickplay-button", "tutorial-button", "logout-button", "help-button"})
                EXPECT_NE(nullptr, CButton::Cast(find(m_game.GetStartTree(), name))) << name;
            for (const char* name : {"tutorial-exit", "tutorial-ok"})
                EXPECT_NE(nullptr, CButton::Cast(find(m_game.GetTutorialTree(), name))) << name;
            // Both screens must come out of every rebuild hidden; otherwise a resize would lay one
            // of them over the start screen and it would take the input.
            EXPECT_FALSE(m_game.GetTutorialTree()->IsVisible());
            EXPECT_FALSE(m_game.GetNoticeTree()->IsVisible());
        }
        m_game.Leave();
        m_game.Deinit();
    });
}

// The index picks the tree whose registration is asked for, and each action is tried under its
// bare name and with the prefix, such as "quickplay" and "app:quickplay". The same action can
// belong to several trees, as "notice-close" does to 0 and 1.
TEST_F(MiniGameShellTest, EveryActionIsRegisteredAlsoUnderApp)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CShellTestApplication& app) {
        Start(app);
        const struct {
            int tree;
            const char* action;
        } actions[] = {{0, "quickplay"},    {0, "mute-sounds"},  {0, "help"},
                       {0, "logout"},       {0, "notice-close"}, {0, "tutorial"},
                       {1, "notice-close"}, {2, "minigame-settingssounds"},
                       {3, "tutorialexit"}, {3, "tutorialok"}};
        for (const auto& a : actions) {
            EXPECT_TRUE(m_game.HasAction(a.tree, a.action)) << a.action;
            EXPECT_TRUE(m_game.HasAction(a.tree, ("app:" + std::string(a.action)).c_str())) << a.action;
        }
        // The counter-check: "logout" was found for tree 0, so its absence from tree 2 shows that
        // registration is per tree and that HasAction does not simply say yes to every name.
        EXPECT_FALSE(m_game.HasAction(2, "logout"));
        m_game.Leave();
        m_game.Deinit();
    });
}

TEST_F(MiniGameShellTest, AResizeRebuildsEveryTreeKeepsTheInfoTextAndTellsTheGame)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CShellTestApplication& app) {
        Start(app);
        // Drops the lines logged by Init and Enter, so that OnGameResize is the one line left to
        // compare after the resize.
        m_game.Take();
        m_game.GetInfoText()->SetShownText(CKolvarString("Your turn"));
        CWidget* before[] = {m_game.GetBackgroundTree(), m_game.GetStartTree(), m_game.GetNoticeTree(),
                             m_game.GetMatchTree(), m_game.GetTutorialTree()};
        EXPECT_EQ(1, m_game.OnResize(480, 800));
        EXPECT_EQ((Lines{"OnGameResize 480 800"}), m_game.Take());
        CWidget* after[] = {m_game.GetBackgroundTree(), m_game.GetStartTree(), m_game.GetNoticeTree(),
                            m_game.GetMatchTree(), m_game.GetTutorialTree()};
        for (int i = 0; i < 5; ++i) {
            ASSERT_NE(nullptr, after[i]);
            EXPECT_EQ(480, after[i]->GetRect().Width());
            EXPECT_EQ(800, after[i]->GetRect().Height());
            (void)before[i];
        }
        // The text is read through a fresh GetInfoText, because the widget written to above
        // belonged to the tree that the resize replaced.
        EXPECT_EQ("Your turn", Narrow(m_game.GetInfoText()->GetShownText()));
        // The saved copy went into the new widget; a second rebuild keeps it as well.
        EXPECT_EQ(1, m_game.RebuildUI());
        EXPECT_EQ("Your turn", Narrow(m_game.GetInfoText()->GetShownText()));
        m_game.Leave();
        m_game.Deinit();
    });
}

// ---- Input ----

// The trees a routing case shows: -1 absent, else the tree exists, visible or not, and takes what
// reaches it (1) or not (0).
struct CTreeSetup {
    // One number says both whether the tree exists and how it answers: -1 leaves the slot null, 0
    // creates a tree that passes events on, 1 one that takes them. With box = 1 and boxShown = 0
    // there is a tree that would take the event but is hidden, so the shell has to skip it.
    int box = -1, boxShown = 0;
    int results = -1, resultsShown = 0;
    int tutorial = -1, tutorialShown = 0;
    // The match and start screens have no flag for being shown: CRecordingTrees makes them visible
    // whenever they exist, and the shell chooses between them by whether it is in a match.
    int match = -1;
    int start = -1;
};

// Replaces the shell's trees by recording ones for a case; the shell forgets them again at the end.
class CRecordingTrees {
public:
    // The accessors return references to the shell's own tree pointers, so Put replaces what the
    // shell will route to. The old pointer is overwritten and not freed, so this must be used
    // while the shell has no trees of its own; both routing tests call Init without Enter.
    CRecordingTrees(CTestTurnGame& game, const CTreeSetup& setup, Lines& log) : m_game(game)
    {
        Put(m_game.NoticeTree(), "box", setup.box, setup.boxShown, log);
        Put(m_game.ResultTree(), "results", setup.results, setup.resultsShown, log);
        Put(m_game.TutorialTree(), "tutorial", setup.tutorial, setup.tutorialShown, log);
        Put(m_game.MatchTree(), "match", setup.match, 1, log);
        Put(m_game.StartTree(), "start", setup.start, 1, log);
    }
    // The shell's pointers are cleared first and the trees deleted afterwards, so the shell is at
    // no time left with a pointer to a deleted tree, neither for the next case nor for Deinit.
    ~CRecordingTrees()
    {
        for (CWidget** tree : {&m_game.NoticeTree(), &m_game.ResultTree(), &m_game.TutorialTree(),
                               &m_game.MatchTree(), &m_game.StartTree()})
            *tree = nullptr;
        for (CWidget* tree : m_trees) {
            tree->Shutdown();
            delete tree;
        }
    }

private:
    void Put(CWidget*& slot, const char* name, int takes, int shown, Lines& log)
    {
        // Cleared even when the case has no such tree, so that nothing from before the case can be
        // routed to.
        slot = nullptr;
        if (takes < 0)
            return;
        CRecordingTree* tree = new CRecordingTree(name, log, takes);
        tree->SetVisible(shown != 0);
        m_trees.push_back(tree);
        slot = tree;
    }
    CTestTurnGame& m_game;
    // The owner of the trees; the shell's slots merely borrow them for the length of a case.
    std::vector<CWidget*> m_trees;
};

// The cases pin this order. A shown box gets the event alone, and the result is 1 even though its
// tree answers 0. Shown results come next, unless the game animates, and end the routing when they
// take the event with no tutorial shown. A shown tutorial is asked even after the results took the
// event, and its answer is the result. After that comes the match screen and then the game, or the
// start screen outside a match.
TEST_F(MiniGameShellTest, PointerRoutingTable)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CShellTestApplication& app) {
        ASSERT_EQ(1, m_game.Init(&app));
        struct Case {
            const char* name;
            CTreeSetup trees;
            int inMatch;
            int animating;
            int gameResult;
            Lines expected;  // for a press; "#" stands for the event's kind
            int result;
        };
        // Starts from the defaults, where every tree is absent, so a case names just the trees it
        // needs.
        auto trees = [](std::function<void(CTreeSetup&)> f) {
            CTreeSetup t;
            f(t);
            return t;
        };
        // Where an event must not reach a tree or the game, several cases give that one the
        // opposite answer. With start = 0 outside a match, match and game would both answer 1, so
        // a wrong route shows in the result as well as in the log.
        const Case cases[] = {
            {"a shown box takes everything",
             trees([](CTreeSetup& t) { t.box = 0, t.boxShown = 1, t.results = 1, t.resultsShown = 1, t.tutorial = 1,
                                       t.tutorialShown = 1, t.match = 1; }),
             1, 0, 1, {"box # 123 45"}, 1},
            {"a hidden box is passed over",
             trees([](CTreeSetup& t) { t.box = 1, t.start = 1; }), 0, 0, 0, {"start # 123 45"}, 1},
            {"results take it",
             trees([](CTreeSetup& t) { t.results = 1, t.resultsShown = 1, t.match = 1; }), 1, 0, 0,
             {"results # 123 45"}, 1},
            {"results are passed over while the game animates",
             trees([](CTreeSetup& t) { t.results = 1, t.resultsShown = 1, t.match = 0; }), 1, 1, 0,
             {"match # 123 45", "game # 123 45"}, 0},
            {"hidden results are passed over",
             trees([](CTreeSetup& t) { t.results = 1, t.match = 1; }), 1, 0, 0, {"match # 123 45"}, 1},
            {"results not taken, then the tutorial answers",
             trees([](CTreeSetup& t) { t.results = 0, t.resultsShown = 1, t.tutorial = 0, t.tutorialShown = 1,
                                       t.match = 1; }),
             1, 0, 1, {"results # 123 45", "tutorial # 123 45"}, 0},
            {"the tutorial answers even after the results took it",
             trees([](CTreeSetup& t) { t.results = 1, t.resultsShown = 1, t.tutorial = 0, t.tutorialShown = 1; }),
             0, 0, 0, {"results # 123 45", "tutorial # 123 45"}, 0},
            {"the tutorial on the start screen",
             trees([](CTreeSetup& t) { t.tutorial = 1, t.tutorialShown = 1, t.start = 1; }), 0, 0, 0,
             {"tutorial # 123 45"}, 1},
            {"in a match the match screen takes it",
             trees([](CTreeSetup& t) { t.match = 1, t.start = 1; }), 1, 0, 0, {"match # 123 45"}, 1},
            {"in a match the game gets what the match screen left",
             trees([](CTreeSetup& t) { t.match = 0, t.start = 1; }), 1, 0, 1,
             {"match # 123 45", "game # 123 45"}, 1},
            {"in a match without a match screen",
             trees([](CTreeSetup& t) { t.start = 1; }), 1, 0, 1, {"game # 123 45"}, 1},
            {"outside a match the start screen answers",
             trees([](CTreeSetup& t) { t.match = 1, t.start = 0; }), 0, 0, 1, {"start # 123 45"}, 0},
            {"outside a match, results not taken, then the start screen",
             trees([](CTreeSetup& t) { t.results = 0, t.resultsShown = 1, t.start = 1; }), 0, 0, 0,
             {"results # 123 45", "start # 123 45"}, 1},
            {"outside a match without a start screen",
             trees([](CTreeSetup& t) { t.match = 1; }), 0, 0, 1, {}, 0},
        };
        const char* kinds[] = {"down", "move", "up"};
        const char* gameKinds[] = {"OnGamePointerDown", "OnGamePointerMove", "OnGamePointerUp"};
        for (const Case& c : cases) {
            // Each case runs once for each kind of event, with a new log and new trees every time.
            // The log is declared before the trees that refer to it and so is destroyed after
            // them.
            for (int kind = 0; kind < 3; ++kind) {
                SCOPED_TRACE(std::string(c.name) + ", " + kinds[kind]);
                Lines log;
                CRecordingTrees recording(m_game, c.trees, log);
                m_game.SetInMatch(c.inMatch);
                m_game.animatingOverride = c.animating;
                m_game.gamePointerResult = c.gameResult;
                m_game.Take();
                int result = kind == 0 ? m_game.OnPointerDown(1, 123, 45)
                                       : kind == 1 ? m_game.OnPointerMove(1, 123, 45) : m_game.OnPointerUp(1, 123, 45);
                // The trees and the game keep separate logs, and the game's lines are simply put
                // at the end. That fits the routing, in which the game is asked last, but the
                // order between the two logs is not itself measured.
                for (const std::string& line : m_game.Take())
                    log.push_back(line);
                Lines expected;
                // Turns a table line into the line for this kind, on a copy so that the table
                // stays intact for the next one. For a move, "results # 123 45" becomes "results
                // move 123 45". For a press, "game # 123 45" keeps its tail from position 6, " 123
                // 45", and becomes "OnGamePointerDown 123 45".
                for (std::string line : c.expected) {
                    if (line.rfind("game ", 0) == 0)
                        line = std::string(gameKinds[kind]) + line.substr(6);
                    else
                        line.replace(line.find('#'), 1, kinds[kind]);
                    expected.push_back(line);
                }
                EXPECT_EQ(expected, log);
                EXPECT_EQ(c.result, result);
            }
        }
        m_game.SetInMatch(0);
        m_game.animatingOverride = 0;
        m_game.Deinit();
    });
}

// Keys differ from pointers in three ways. A shown box or shown results stop a key whatever their
// tree answers, so results = 0 still keeps it from the match. The tutorial tree gets no key: the
// back key closes it and then travels on to the match screen and the game. The result is 1 in
// every case, even with no tree at all.
TEST_F(MiniGameShellTest, BackKeyAndKeyRoutingTable)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CShellTestApplication& app) {
        ASSERT_EQ(1, m_game.Init(&app));
        struct Case {
            const char* name;
            int keysym;
            CTreeSetup trees;
            int inMatch;
            int animating;
            Lines expected;  // the trees' and the game's lines
            // How many entries the key must add to app.returns, each with the value 1.
            int logouts;
            int result;
        };
        auto trees = [](std::function<void(CTreeSetup&)> f) {
            CTreeSetup t;
            f(t);
            return t;
        };
        // The logs hold keys in decimal, so the hexadecimal constant has to go through the same
        // conversion before it can be compared.
        const std::string back = std::to_string(kBackKeysym);
        const Case cases[] = {
            {"back closes the tutorial first", kBackKeysym,
             trees([](CTreeSetup& t) { t.tutorial = 1, t.tutorialShown = 1, t.match = 0, t.start = 1; }), 1, 0,
             {"CloseTutorial", "match key " + back, "OnGameKeyDown " + back}, 0, 1},
            {"back on the start screen with nothing open logs out", kBackKeysym,
             trees([](CTreeSetup& t) { t.start = 0, t.match = 1; }), 0, 0, {"start key " + back}, 1, 1},
            {"back in a match goes to the match screen and the game", kBackKeysym,
             trees([](CTreeSetup& t) { t.start = 1, t.match = 0; }), 1, 0,
             {"match key " + back, "OnGameKeyDown " + back}, 0, 1},
            {"back in a match that the match screen takes", kBackKeysym,
             trees([](CTreeSetup& t) { t.start = 1, t.match = 1; }), 1, 0, {"match key " + back}, 0, 1},
            {"another key on the start screen", XK_a, trees([](CTreeSetup& t) { t.start = 0; }), 0, 0,
             {"start key 97"}, 0, 1},
            {"a shown box takes every key", XK_a,
             trees([](CTreeSetup& t) { t.box = 0, t.boxShown = 1, t.results = 1, t.resultsShown = 1, t.start = 1; }),
             0, 0, {"box key 97"}, 0, 1},
            {"shown results take a key", XK_a,
             trees([](CTreeSetup& t) { t.results = 0, t.resultsShown = 1, t.match = 1; }), 1, 0, {"results key 97"},
             0, 1},
            {"results are passed over while the game animates", XK_a,
             trees([](CTreeSetup& t) { t.results = 1, t.resultsShown = 1, t.match = 0; }), 1, 1,
             {"match key 97", "OnGameKeyDown 97"}, 0, 1},
            {"no tree at all", XK_a, CTreeSetup(), 0, 0, {}, 0, 1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Lines log;
            CRecordingTrees recording(m_game, c.trees, log);
            m_game.SetInMatch(c.inMatch);
            m_game.animatingOverride = c.animating;
            m_game.Take();
            app.returns.clear();
            int result = m_game.OnKeyDown(c.keysym);
            // Two logs are merged here into the order the table is written in. In the first case
            // the game logged "CloseTutorial" and "OnGameKeyDown" while the match tree logged its
            // key line; the result is CloseTutorial, the match line, then OnGameKeyDown. The merge
            // imposes that order, so the comparison proves which lines occurred and not how the
            // two logs interleaved.
            Lines lines = m_game.Take();
            // The game's lines come after the tree lines they follow, except CloseTutorial, which
            // runs first.
            Lines merged;
            for (const std::string& line : lines)
                if (line == "CloseTutorial")
                    merged.push_back(line);
            for (const std::string& line : log)
                merged.push_back(line);
            for (const std::string& line : lines)
                if (line != "CloseTutorial")
                    merged.push_back(line);
            EXPECT_EQ(c.expected, merged);
            // Parentheses and not braces: this is a vector of c.logouts entries of value 1, so 0
            // gives an empty list and 1 gives a list with a single 1.
            EXPECT_EQ(std::vector<int>(c.logouts, 1), app.returns);
            EXPECT_EQ(c.result, result);
        }
        // With the box open the back key closes it instead of logging out.
        {
            Lines log;
            CTreeSetup t;
            t.box = 1, t.boxShown = 1, t.start = 1;
            CRecordingTrees recording(m_game, t, log);
            m_game.SetInMatch(0);
            app.returns.clear();
            m_game.OnKeyDown(kBackKeysym);
            EXPECT_TRUE(app.returns.empty());
        }
        m_game.SetInMatch(0);
        m_game.animatingOverride = 0;
        m_game.Deinit();
    });
}

// ---- Sound toggles, music and help ----

TEST_F(MiniGameShellTest, SoundTogglesMuteBothAndShowOnOnlyWhenBothAreMuted)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CShellTestApplication& app) {
        Start(app);
        CToggleButton* speaker = m_game.GetSpeakerToggle();
        CToggleButton* settings = m_game.GetSettingsToggle();
        ASSERT_NE(nullptr, speaker);
        ASSERT_NE(nullptr, settings);
        // A sender that is no toggle and so has no state of its own, which forces the handler to
        // decide from the application's current mute settings.
        CButton plain;
        CKolvarRect rect;
        rect.Set(0, 0, 10, 10);
        plain.Init(nullptr, nullptr, rect);

        // A plain button with only the music muted unmutes both.
        app.SetSoundsMute(0);
        app.SetMusicMute(1);
        ASSERT_EQ(1, m_game.Act(0, "mute-sounds", &plain));
        EXPECT_EQ(0, app.IsSoundsMuted());
        EXPECT_EQ(0, app.IsMusicMuted());
        // The settings toggle did not send the action but must follow it, or the two screens would
        // show different states.
        EXPECT_EQ(0, settings->GetState());
        // With nothing muted it mutes both.
        ASSERT_EQ(1, m_game.Act(0, "app:mute-sounds", &plain));
        EXPECT_EQ(1, app.IsSoundsMuted());
        EXPECT_EQ(1, app.IsMusicMuted());
        EXPECT_EQ(1, settings->GetState());

        // From a toggle the state the click left decides.
        speaker->SetState(0);
        ASSERT_EQ(1, m_game.Act(0, "mute-sounds", speaker));
        EXPECT_EQ(0, app.IsSoundsMuted());
        EXPECT_EQ(0, app.IsMusicMuted());
        EXPECT_EQ(0, settings->GetState());
        settings->SetState(1);
        ASSERT_EQ(1, m_game.Act(2, "minigame-settingssounds", settings));
        EXPECT_EQ(1, app.IsSoundsMuted());
        EXPECT_EQ(1, app.IsMusicMuted());
        EXPECT_EQ(1, settings->GetState());

        // The menu closing refreshes both: "on" exactly when both are muted.
        speaker->SetState(0);
        m_game.OnMenuClosed();
        EXPECT_EQ(1, speaker->GetState());
        // Now the sounds are muted and the music is not. This mixed state has to show as 0 on both
        // toggles.
        app.SetMusicMute(0);
        m_game.OnMenuClosed();
        EXPECT_EQ(0, speaker->GetState());
        EXPECT_EQ(0, settings->GetState());
        // A rebuilt start screen shows the state at once.
        app.SetAllMuted(1);
        // The toggles are fetched anew below, since "speaker" and "settings" point into the trees
        // that this rebuild replaces and must not be used after it.
        ASSERT_EQ(1, m_game.RebuildUI());
        EXPECT_EQ(1, m_game.GetSpeakerToggle()->GetState());
        EXPECT_EQ(1, m_game.GetSettingsToggle()->GetState());
        app.SetAllMuted(0);
        plain.Shutdown();
        m_game.Leave();
        m_game.Deinit();
    });
}

TEST_F(MiniGameShellTest, PlatformMusicFromTheFirstFrameMatchMusicDuringTheMatch)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CShellTestApplication& app) {
        Start(app);
        const std::string platformMusic = ShippedFolder() + "/gameplayloop.mp3";
        // Entering the shell starts no music by itself; the file name is still empty until a frame
        // has been updated and drawn.
        EXPECT_EQ(0, app.GetStateStack().GetMusicFile().GetLength());
        m_game.Update(0.02f);
        RenderShell(m_game, m_viewsDrawn);
        EXPECT_EQ(platformMusic, Narrow(app.GetStateStack().GetMusicFile()));
        EXPECT_EQ(1, app.GetStateStack().GetMusicLoop());
        ASSERT_NE(nullptr, app.GetMusicPlayer());
        EXPECT_EQ(0, m_game.IsStartMusicPending());

        // Later frames do not start it again.
        app.StopMusic();
        RenderShell(m_game, m_viewsDrawn);
        EXPECT_EQ(0, app.GetStateStack().GetMusicFile().GetLength());

        // A game with match music: that file during the match, the platform music after it.
        m_game.matchMusic = "match-theme.mp3";
        // The match's file replaces the platform music within this call, before any further frame;
        // the Update below then confirms that a frame does not change it back.
        m_game.OnMatchStarted(1);
        EXPECT_EQ(ShippedFolder() + "/match-theme.mp3", Narrow(app.GetStateStack().GetMusicFile()));
        EXPECT_EQ(1, app.GetStateStack().GetMusicLoop());
        EXPECT_EQ(1, m_game.IsMatchMusicPlaying());
        m_game.Update(0.02f);
        EXPECT_EQ(ShippedFolder() + "/match-theme.mp3", Narrow(app.GetStateStack().GetMusicFile()));
        m_game.OnGameConnectionClosed(1);
        // The platform music is checked after one more Update, the point by which the shell must
        // have gone back to it.
        m_game.Update(0.02f);
        EXPECT_EQ(platformMusic, Narrow(app.GetStateStack().GetMusicFile()));
        EXPECT_EQ(0, m_game.IsMatchMusicPlaying());

        // A game without match music leaves the music alone.
        m_game.matchMusic.clear();
        m_game.OnMatchStarted(1);
        EXPECT_EQ(platformMusic, Narrow(app.GetStateStack().GetMusicFile()));
        m_game.OnGameConnectionClosed(1);

        // Leaving must stop the music and also give up the player, which was created for the
        // platform music earlier.
        m_game.Leave();
        EXPECT_EQ(0, app.GetStateStack().GetMusicFile().GetLength());
        EXPECT_EQ(nullptr, app.GetMusicPlayer());
        m_game.Deinit();
    });
}

TEST_F(MiniGameShellTest, HelpOpensTheForwardPageWithTheSessionsSuffix)
{
    SKIP_WITHOUT_DISPLAY();
    CScratchFolder busFolder;
    CPrivateBus bus;
    // The bus is started before the application, and both it and its folder are declared outside
    // Run, so they exist for the application's whole life. The folder comes first and so is
    // removed after the bus has gone.
    ASSERT_TRUE(bus.Start(busFolder.Path()));
    m_session.urlSuffix = CKolvarString("&uid=f0a1&lang=en");
    Run([&](CShellTestApplication& app) {
        Start(app);
        EXPECT_EQ("http://127.0.0.1/api/forward.php?link=help&uid=f0a1&lang=en", Narrow(m_game.GetHelpUrl()));
        // Start-up may have made calls of its own, so the test counts from here. The assertion on
        // the new count also guarantees that calls.back() has an element to look at.
        const size_t before = bus.Calls().size();
        ASSERT_EQ(1, m_game.Act(0, "help", nullptr));
        const auto calls = bus.Calls();
        ASSERT_EQ(before + 1, calls.size());
        EXPECT_EQ((std::vector<std::string>{"com.nokia.osso_browser", "/com/nokia/osso_browser/request",
                                            "com.nokia.osso_browser", "load_url",
                                            "http://127.0.0.1/api/forward.php?link=help&uid=f0a1&lang=en"}),
                  calls.back());
        m_game.Leave();
        m_game.Deinit();
    });
}

// ---- Match sounds ----

class MiniGameShellSoundTest : public MiniGameShellTest {
protected:
    // The constructor runs before SetUp, where the sound device is chosen, so this is early
    // enough. Setting the flag in a test body would leave the test without sound.
    MiniGameShellSoundTest() { m_withSound = true; }
};

TEST_F(MiniGameShellSoundTest, TheSixSoundsLoadPlayLoopedAndRewind)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CShellTestApplication& app) {
        ASSERT_NE(nullptr, app.GetSoundEngine()) << "the null device did not start";
        Start(app);
        bool loaded = false;
        // Sounds arrive over several frames through the loaders, so the test steps them itself,
        // for at most 500 rounds of 10 ms, about five seconds. In the check, a sound counts as
        // ready once it has a source and that source has a first voice; the && keeps GetVoice from
        // being called on a null source.
        for (int frame = 0; frame < 500 && !loaded; ++frame) {
            app.UpdateLoaders();
            loaded = true;
            for (int i = 0; i < CKivoMiniGameState::SOUND_COUNT; ++i)
                loaded = loaded && m_game.GetSoundSource(i) && m_game.GetSoundSource(i)->GetVoice(0);
            if (!loaded)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(loaded);
        IKolvarSoundSource* hurry = m_game.GetSoundSource(IKivoTurnLogicHost::SOUND_HURRY_UP);
        // Started as a loop, so it cannot run out by itself between this line and the next checks;
        // it is StopSound that ends it.
        m_game.PlaySound(IKivoTurnLogicHost::SOUND_HURRY_UP, 1);
        EXPECT_EQ(1, hurry->IsPlaying(0));
        m_game.StopSound(IKivoTurnLogicHost::SOUND_HURRY_UP);
        EXPECT_EQ(0, hurry->IsPlaying(0));
        // The position must be back at 0 and not merely halted, so that the next PlaySound starts
        // from the beginning.
        EXPECT_EQ(0, hurry->GetPosition(0));
        // Indexes outside the six change nothing.
        m_game.PlaySound(6, 0);
        m_game.PlaySound(-1, 0);
        m_game.StopSound(6);
        for (int i = 0; i < CKivoMiniGameState::SOUND_COUNT; ++i)
            EXPECT_EQ(0, m_game.GetSoundSource(i)->IsPlaying(0)) << i;
        // Leave gives up all the sources, so "hurry" must not be used from here on.
        m_game.Leave();
        for (int i = 0; i < CKivoMiniGameState::SOUND_COUNT; ++i)
            EXPECT_EQ(nullptr, m_game.GetSoundSource(i)) << i;
        m_game.Deinit();
    });
}

TEST_F(MiniGameShellTest, WithoutASoundEngineTheSoundsStayNullAndPlayingDoesNothing)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CShellTestApplication& app) {
        // The precondition of the test: SetUp chose no sound device, so there is no engine. If
        // there were one, the null sources expected below would prove nothing.
        ASSERT_EQ(nullptr, app.GetSoundEngine());
        Start(app);
        for (int i = 0; i < CKivoMiniGameState::SOUND_COUNT; ++i)
            EXPECT_EQ(nullptr, m_game.GetSoundSource(i)) << i;
        // Without an engine no load may be queued either, since nothing would ever use its result.
        EXPECT_EQ(0, app.GetLoaderCount());
        // Runs from -1 up to and including the count, so it covers the valid indexes, whose
        // sources are null, and one value beyond each end. The check is that every call returns
        // normally.
        for (int i = -1; i <= CKivoMiniGameState::SOUND_COUNT; ++i) {
            m_game.PlaySound(i, 1);
            m_game.StopSound(i);
        }
        m_game.Leave();
        m_game.Deinit();
    });
}

// ---- Rebuilds ----

// The tutorial's picture is kept over a rebuild only while the tutorial shows; a hidden tutorial's
// picture goes back to the resource manager instead of staying referenced.
TEST_F(MiniGameShellTest, TheTutorialPictureSurvivesARebuildOnlyWhileShownAndIsNeverLeaked)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CShellTestApplication& app) {
        Start(app);
        CKolvarSurface* picture = app.GetSurface(CKolvarString("minigame-exit.png"), nullptr);
        ASSERT_NE(nullptr, picture);
        // A baseline and not a fixed number, because the screens built by Start may show the same
        // picture. If the test and the close button hold one reference each, it is 2, and the
        // counts checked below run 2, 3 with the tutorial image set, 2 after the hidden rebuild, 3
        // after the shown one, 2 after Leave and 1 after Deinit.
        const int ours = app.GetReferences(picture);

        // Set while the tutorial is hidden, so the rebuild that follows must drop the reference
        // instead of carrying it over.
        m_game.GetTutorialImage()->SetImage(picture);
        EXPECT_EQ(ours + 1, app.GetReferences(picture));
        ASSERT_EQ(1, m_game.OnResize(480, 800));
        EXPECT_FALSE(m_game.GetTutorialTree()->IsVisible());
        EXPECT_EQ(nullptr, m_game.GetTutorialImage()->GetImage());
        EXPECT_EQ(ours, app.GetReferences(picture));

        // The same steps with the tutorial shown: now visibility, picture and the one extra
        // reference all have to come through the rebuild.
        m_game.GetTutorialTree()->SetVisible(true);
        m_game.GetTutorialImage()->SetImage(picture);
        ASSERT_EQ(1, m_game.OnResize(800, 480));
        EXPECT_TRUE(m_game.GetTutorialTree()->IsVisible());
        EXPECT_EQ(picture, m_game.GetTutorialImage()->GetImage());
        EXPECT_EQ(ours + 1, app.GetReferences(picture));
        // Leaving keeps it for the next Enter (the trees, with the close button that shows the
        // same picture, are gone); Deinit lets it go, leaving only the test's own reference.
        m_game.Leave();
        EXPECT_EQ(ours, app.GetReferences(picture));
        m_game.Deinit();
        EXPECT_EQ(1, app.GetReferences(picture));
        // The test's own reference from GetSurface, the last one left, has to be given back by
        // hand.
        app.ReleaseSurface(picture);
    });
}

// ---- A whole match ----

// The shell at seat 0 against a mirror peer at seat 1 over the loop-back, driven by the host
// state frame by frame as the menu does: the seed, the turns, each tap's move and the end.
TEST_F(MiniGameShellTest, AWholeMatchOverTheLoopbackAgainstAMirrorPeer)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CShellTestApplication& app) {
        CMirrorPeer peer(m_relay, 1, "B");
        // Data addressed to seat 0 goes straight into the shell. The handler captures the fixture
        // and the relay is a fixture member, so both stay valid while the peer and the host state
        // of this body exist.
        m_relay.Attach(0, [this](const void* data, int length) { m_game.OnGameData(data, length); });
        CShellHostState host(m_game, &m_relay);
        ASSERT_EQ(1, host.Init(&app));
        ASSERT_EQ(1, host.Enter());
        EXPECT_EQ(0, m_game.IsMatchActive());
        peer.Bind(0);
        // The moves alternate and the shell begins, so 5 moves are three of its own (first, third,
        // fifth) and two of the peer's.
        m_game.movesToEnd = 5;
        m_game.OnMatchStarted(1);
        ASSERT_NE(nullptr, m_game.GetTurnLogic());
        EXPECT_EQ(1, m_game.IsInMatch());
        EXPECT_EQ(1, m_game.IsMatchActive());

        // The peer starts its copy of the turns at once and answers each move it receives with
        // its own, passing the turn before and after it as the game does.
        peer.logic.NextTurn(0);
        int peerMoves = 0, taps = 0, ownTurnsSeen = 0;
        size_t movesSeen = 0;
        float fractionOnOwnTurn = 0.0f;
        // Counts the received moves by the start of the peer's log lines, where 16 matches the
        // length of the moves sent in this match. It goes through the whole log each time;
        // comparing the count with movesSeen tells whether a move has come in since the last look.
        auto countMoves = [&] {
            size_t n = 0;
            for (const std::string& line : peer.host.Log())
                n += line.rfind("B: observer move 16", 0) == 0 ? 1 : 0;
            return n;
        };
        // Runs until both sides know that the match is over. The bound of 2000 frames at a
        // thirtieth of a second is about 67 seconds of game time, so a match that gets stuck ends
        // in failed checks and not in an endless loop.
        for (int frame = 0; frame < 2000 && !(m_game.GetTurnLogic()->IsGameOver() && peer.logic.IsGameOver());
             ++frame) {
            host.Update(1.0f / 30.0f);
            host.Render();
            if (countMoves() > movesSeen && !peer.logic.IsGameOver()) {
                movesSeen = countMoves();
                // The peer's game sees the last move as the end of the match: lost.
                if (m_game.moves >= m_game.movesToEnd) {
                    peer.logic.EndGame(-1, 0);
                    continue;
                }
                // Passes the turn for the move just received. Only then can it be the turn of 202,
                // the peer's id here, as 101 is the shell's.
                peer.logic.NextTurn(-1);
                if (peer.logic.IsTurnOf(202)) {
                    // The order follows a player's turn: the clock stops, the move goes out, and
                    // then the turn passes on, so the peer's copy of the turns stays in step with
                    // the shell's.
                    peer.logic.StopTimer();
                    // The first byte is set and the other 15 are zero, as a shorter initializer
                    // leaves the rest of an array.
                    const unsigned char move[16] = {0x5A};
                    peer.logic.SendMoveData(move, 16);
                    peer.logic.NextTurn(-1);
                    ++peerMoves;
                }
            }
            if (m_game.IsReady() && m_game.GetTurnLogic()->IsTurnOf(101) && !m_game.IsGameAnimating() &&
                !m_game.GetTurnLogic()->IsGameOver()) {
                ++ownTurnsSeen;
                // Read before the tap, because a tap that is taken ends the turn and with it the
                // timer being measured.
                fractionOnOwnTurn = m_game.GetTurnTimerFraction();
                // A tap on the board: the match screen does not take it, so the game does.
                if (m_game.OnPointerDown(1, 600, 240) == 1)
                    ++taps;
                // Every press gets its release, so the next tap does not begin with the pointer
                // still down.
                m_game.OnPointerUp(1, 600, 240);
            }
        }
        EXPECT_EQ(1, m_game.GetTurnLogic()->IsGameOver());
        EXPECT_EQ(1, peer.logic.IsGameOver());
        // Three taps by the shell and two answers by the peer make up the five moves. Each tap
        // that was taken must also have reached the peer, hence the three received moves checked
        // below.
        EXPECT_EQ(3, taps);
        EXPECT_EQ(2, peerMoves);
        EXPECT_EQ(5, m_game.moves);
        EXPECT_GT(ownTurnsSeen, 0);
        EXPECT_GT(fractionOnOwnTurn, 0.5f);
        EXPECT_EQ(3u, countMoves());
        // Over: the result screen shows the win and the match counts as active until it ends.
        EXPECT_EQ(1, m_game.IsResultVisible());
        EXPECT_EQ(1, m_game.GetResult());
        EXPECT_EQ(1, m_game.IsMatchActive());
        EXPECT_EQ(1, m_game.IsModalShown());
        // Lets the result screen run out by itself, with at most 300 frames, ten seconds of game
        // time, and stops as soon as its tree is gone.
        for (int frame = 0; frame < 300 && m_game.GetResultTree(); ++frame)
            host.Update(1.0f / 30.0f);
        EXPECT_EQ(nullptr, m_game.GetResultTree());
        EXPECT_EQ(0, m_game.IsMatchActive());
        EXPECT_EQ(0, m_game.IsModalShown());
        // The end of the result screen ends the active match; being in a match is checked only
        // after the connection has closed as well.
        m_game.OnGameConnectionClosed(1);
        EXPECT_EQ(0, m_game.IsInMatch());
        host.Leave();
        host.Deinit();
    });
}

// ---- On the screen ----

// The colour of a pixel of a saved screenshot, "#RRGGBB" as ImageMagick reads it.
std::string PixelOf(const std::string& png, int x, int y)
{
    // Cuts out one pixel and prints it as text. The tail is needed because that format begins with
    // a header line which itself starts with "#", and the search below would find that one first.
    std::string line = KT_Capture("convert '" + png + "' -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                                  " -depth 8 txt:- | tail -n 1");
    size_t at = line.find('#');
    // Seven characters are the "#" and six digits. Without a "#" the whole output is returned, so
    // the test's trace shows what the tool said instead of a colour.
    return at == std::string::npos ? line : line.substr(at, 7);
}

int Channel(const std::string& hex, int index)
{
    // Index 0 is red, 1 green and 2 blue: for "#FFB020" index 1 reads "B0", which is 176. Text of
    // another length gives -1, which passes neither probe below: it is not above 200, and with
    // both channels at -1 blue is not above green.
    return hex.size() == 7 ? std::stoi(hex.substr(1 + 2 * index, 2), nullptr, 16) : -1;
}

// The start screen on a server of its own, through the application's run loop with the host state
// on its list: a screenshot in landscape, a real click on the speaker button, the window turned to
// portrait (the shell rebuilds on the resize event) and a screenshot there. The screenshots go to
// $KIVO_REVIEW_DIR when it is set.
TEST_F(MiniGameShellTest, StartScreenInBothOrientationsAndTheSpeakerClickedForReal)
{
    SKIP_WITHOUT_DISPLAY();
    // The private server has to be chosen before the toolkit opens a display, so this test cannot
    // run in a process where an earlier test has already started it.
    KT_SKIP_IF_TOOLKIT_STARTED();
    // 800 by 800 leaves room for the window in both orientations, 800 by 480 and 480 by 800, so
    // neither screenshot is cut off.
    CPrivateServer server("800x800x24");
    ASSERT_TRUE(server.Use());
    const char* review = std::getenv("KIVO_REVIEW_DIR");
    // An empty variable is treated as unset, and the screenshots then go to the scratch home.
    const std::string folder = review && *review ? review : m_home.Path();
    const std::string landscape = folder + "/start-landscape.png", portrait = folder + "/start-portrait.png";

    CShellTestApplication app;
    m_host.session = &m_session;
    m_game.SetApplication(&m_host);
    CShellHostState* host = new CShellHostState(m_game, nullptr);  // the application's list owns it
    app.firstState = host;
    // The step is the state of the frame callback below: 0 waits for the landscape screen, 1 for
    // the click to take effect, 2 for the rebuilt portrait screen, and 3 is done. It moves on by
    // at most one a frame, so the run loop can handle the click and the resize in between.
    // "settled" counts the frames drawn since the new width appeared.
    int step = 0, settled = 0;
    pid_t driver = 0;
    int soundsMuted = -1, musicMuted = -1, speakerBefore = -1, speakerAfter = -1, rebuiltWidth = 0;
    const double start = KT_Now();
    host->onFrame = [&](CShellHostState& h) {
        // A limit of 40 seconds on the whole run. Finishing early leaves the step below 3, which
        // the check after Run reports as timed out.
        if (KT_Now() - start > 40) {
            h.RequestFinish();
            return;
        }
        if (step == 0 && h.frames >= 6) {
            // The screenshot is taken by another program over its own connection, so the server
            // must first have carried out the drawing requests still waiting on this one.
            XSync(app.GetDisplay(), False);
            KT_Capture("import -window root -crop 800x480+0+0 +repage '" + landscape + "'");
            speakerBefore = m_game.GetSpeakerToggle()->GetState();
            // The speaker's centre: 56-pixel button 16 pixels in from the bottom left corner (the
            // top right one is the platform tab's).
            driver = KT_Spawn("xdotool mousemove 44 436 click 1");
            step = 1;
        } else if (step == 1 && m_game.GetSpeakerToggle()->GetState() == 1) {
            // The toggle has changed, so the click has arrived; the helper process is collected
            // here and its number cleared, so that the wait after Run does not repeat it.
            KT_Wait(driver);
            driver = 0;
            speakerAfter = m_game.GetSpeakerToggle()->GetState();
            soundsMuted = app.IsSoundsMuted();
            musicMuted = app.IsMusicMuted();
            // Resizes the real window, so the shell learns of it through the event loop and not
            // through a direct call to OnResize as in the other tests.
            XResizeWindow(app.GetDisplay(), app.GetNativeWindow(), 480, 800);
            XSync(app.GetDisplay(), False);
            step = 2;
        } else if (step == 2 && m_game.GetStartTree() && m_game.GetStartTree()->GetRect().Width() == 480 &&
                   ++settled >= 6) {
            // Reached on the sixth frame at the new width. The count stands last in the condition,
            // so frames before the rebuild do not add to it, and the portrait screen has had time
            // to be drawn.
            rebuiltWidth = m_game.GetStartTree()->GetRect().Width();
            XSync(app.GetDisplay(), False);
            KT_Capture("import -window root -crop 480x800+0+0 +repage '" + portrait + "'");
            step = 3;
            h.RequestFinish();
        }
    };
    ASSERT_EQ(KE_OK, app.Init(nullptr, 800, 480, &m_game));
    app.Run();
    // Still set only when the run stopped before the click showed its effect; the helper process
    // must be collected in that case too.
    if (driver)
        KT_Wait(driver);
    // Fatal, because without step 3 the portrait screenshot was not taken and the probes below
    // would have nothing to read.
    ASSERT_EQ(3, step) << "timed out";
    EXPECT_EQ(0, speakerBefore);
    EXPECT_EQ(1, speakerAfter);
    EXPECT_EQ(1, soundsMuted);
    EXPECT_EQ(1, musicMuted);
    EXPECT_EQ(480, rebuiltWidth);
    // The screenshots show the screens: the amber quick play button where the layout puts it,
    // and the night sky around it.
    struct Probe {
        const std::string* file;
        int x, y;
        bool amber;
    } probes[] = {{&landscape, 290, 325, true}, {&landscape, 60, 300, false},
                  {&portrait, 130, 465, true},  {&portrait, 40, 620, false}};
    for (const Probe& p : probes) {
        const std::string colour = PixelOf(*p.file, p.x, p.y);
        SCOPED_TRACE(*p.file + " at " + std::to_string(p.x) + "," + std::to_string(p.y) + ": " + colour);
        if (p.amber) {
            // Ranges and not exact colours, so shading and scaling of the picture do not matter:
            // amber is strong red, medium to strong green and little blue, while the sky is low in
            // red with more blue than green.
            EXPECT_GT(Channel(colour, 0), 200);
            EXPECT_GT(Channel(colour, 1), 120);
            EXPECT_LT(Channel(colour, 2), 120);
        } else {
            EXPECT_LT(Channel(colour, 0), 120);
            EXPECT_GT(Channel(colour, 2), Channel(colour, 1));
        }
    }
}

}  // namespace
