// The match side of the mini-game shell inside the real platform application on the test X server,
// with the shipped packs: the notice line's fades and queue, the waiting and opponent-left boxes,
// quick play with the first-play tutorial (the setting read back from "stats.dat"), the player
// bars' highlights, names, icons and scores, the result screen's animation and end, the end of a
// match, rebuilds in between, and screenshots of the result screen at both sizes. Every frame has a
// fixed length.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Button.h"
#include "KolvarBitmapFont.h"
#include "ImageWidget.h"
#include "KivoLanguage.h"
#include "KivoOverlay.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KivoStateStack.h"
#include "KivoToastNotification.h"
#include "KolvarGraphicsContext.h"
#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarSoundMusicPlayer.h"
#include "KolvarSoundSource.h"
#include "KolvarSurface.h"
#include "MiniGameTestSupport.h"
#include "ProgressBar.h"
#include "TextWidget.h"
#include "TurnTestClock.h"
#include "../sound/SoundTestSupport.h"
#include "../x11/KolvarTestApplication.h"
#include "MirrorPeer.h"

namespace {

using Lines = std::vector<std::string>;

bool HaveDisplay()
{
    return std::getenv("DISPLAY") != nullptr;
}

#define SKIP_WITHOUT_DISPLAY()                                                        \
    do {                                                                              \
        if (!HaveDisplay()) {                                                         \
            if (std::getenv("KOLVAR_REQUIRE_DISPLAY"))                                \
                FAIL() << "no X display, though this run requires one";              \
            GTEST_SKIP() << "no X display";                                           \
        }                                                                             \
    } while (0)

// The application that records every request to open the match chat.
class CChatApplication : public CShellTestApplication {
public:
    void OpenMatchChat(int value) override
    {
        chats.push_back(value);
        CShellTestApplication::OpenMatchChat(value);
    }
    std::vector<int> chats;
};

// A toast overlay that records what it is asked to show.
class CRecordingToasts : public IKivoToastOverlay {
public:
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
        toasts.push_back(Narrow(text) + " kind " + std::to_string(kind) + " for " + std::to_string(seconds));
    }
    std::vector<std::string> toasts;
};

// The test game with a view of the shell's widgets and the tutorial choice of the test.
class CScreensGame : public CTestTurnGame {
public:
    int ShowTutorialOnFirstPlay() override { return tutorialOnFirstPlay; }
    void OnTutorialShown() override
    {
        ++tutorialShown;
        CTestTurnGame::OnTutorialShown();
    }

    CTextWidget* WaitingTime() const { return m_waitingTimeText; }
    CTextWidget* BoxTitle() const { return m_noticeTitleText; }
    CWidget* Loading() const { return m_noticeLoading; }
    CWidget* UiElements() const { return m_uiElements; }
    CImageWidget* Chest() const { return m_resultChest; }
    CImageWidget* Flash() const { return m_resultFlash; }
    CImageWidget* Banner() const { return m_resultBanner; }
    CTextWidget* ResultTitle() const { return m_resultTitle; }
    CProgressBar* TimerBar(int k) const { return m_bars[k].timerBar; }
    CProgressBar* ScoreBar(int k) const { return m_bars[k].scoreBar; }
    CTextWidget* Name(int k) const { return m_bars[k].name; }
    CImageWidget* Icon(int k) const { return m_bars[k].icon; }
    CWidget* TimerHighlight(int k) const { return m_bars[k].timerHighlight; }
    CWidget* ScoreHighlight(int k) const { return m_bars[k].scoreHighlight; }
    void DropInfoText() { m_infoText = nullptr; }
    // A layout built as the shell builds its trees (null when it fails); the caller deletes it.
    CWidget* Build(const char* file, int width, int height)
    {
        CWidget* tree = nullptr;
        return LoadTree(CKolvarString(file), nullptr, width, height, tree) == 1 ? tree : nullptr;
    }

    int tutorialOnFirstPlay = 0;
    int tutorialShown = 0;
};

unsigned Alpha(uint32_t argb)
{
    return argb >> 24;
}

// The waiting player's name colour, and the name plate's face behind it (its lighter, upper tone).
const uint32_t kWaitingName = 0xFF9A9CC0u;
const uint32_t kPlateFace = 0xFF2A3163u;

// The contrast ratio of two colours (0xAARRGGBB, alpha ignored) by relative luminance.
double Contrast(uint32_t a, uint32_t b)
{
    auto luminance = [](uint32_t c) {
        double sum = 0.0;
        const double weights[3] = {0.2126, 0.7152, 0.0722};
        for (int k = 0; k < 3; ++k) {
            const double v = ((c >> (16 - 8 * k)) & 0xFFu) / 255.0;
            sum += weights[k] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return sum;
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string Shown(const CTextWidget* text)
{
    return text ? Narrow(text->GetShownText()) : std::string("<none>");
}

class MiniGameMatchScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (m_capture)
            m_alsa.UseFileCapture();
        else
            m_alsa.UseNothing();
        IKolvarApplication::SetUserHomeForTesting(m_home.Path().c_str());
        CKolvarSoundMusicPlayer::SetOutputOverride("fakesink sync=true");
    }
    void TearDown() override
    {
        CKolvarSoundMusicPlayer::SetOutputOverride(nullptr);
        IKolvarApplication::SetUserHomeForTesting(nullptr);
    }

    // The application at a window size with the body inside its start-up; the shell is started
    // (Init and Enter) before the body.
    void Run(const std::function<void(CChatApplication&)>& body, int width = 800, int height = 480)
    {
        CChatApplication app;
        app.body = [this, &body](CShellTestApplication& shellApp) {
            CChatApplication& chatApp = static_cast<CChatApplication&>(shellApp);
            ASSERT_EQ(1, m_game.Init(&chatApp));
            ASSERT_EQ(1, m_game.Enter());
            body(chatApp);
            m_game.Leave();
            m_game.Deinit();
        };
        m_host.session = m_session;
        m_session->status = 1;  // the lobby link is up: quick play asks the lobby for a room
        m_game.SetApplication(&m_host);
        ASSERT_EQ(KE_OK, app.Init(nullptr, width, height, &m_game));
        EXPECT_EQ(KE_OK, app.initStatus);
        // The frames after the body draw the toasts of a finished match, each kind for the first
        // time: the software GL driver's own compiled code is not traced by the leak checker.
        {
            CLeakCheckPause pause;
            app.Run();
        }
    }

    // Frames of a fixed length.
    void Frames(int count, float seconds)
    {
        for (int i = 0; i < count; ++i)
            m_game.Update(seconds);
    }

    // The session's requests of a kind ("enter room 1 2", "leave room").
    int Calls(const std::string& line) const
    {
        int n = 0;
        for (const std::string& call : m_session->calls)
            n += call == line ? 1 : 0;
        return n;
    }

    std::string Language(int number)
    {
        CKivoLanguage* language = m_game.GetOwner()->GetLanguage();
        return language ? Narrow(language->GetString(number)) : std::string();
    }

    bool m_capture = false;
    int m_viewsDrawn = 0;
    CRecordingToasts m_toasts;
    soundtest::AlsaSandbox m_alsa;
    CScratchFolder m_home;
    CLoopbackRelay m_relay;
    CRelaySession m_first{&m_relay};
    CRelaySession m_second{&m_relay, false};
    CRelaySession* m_session = &m_first;
    CFakeGameHost m_host;
    CScreensGame m_game;
};

// ---- Notice line ----

TEST_F(MiniGameMatchScreensTest, TwoNoticesFadeInTurnAndASingleOneHoldsUntilCleared)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication&) {
        CTextWidget* info = m_game.GetInfoText();
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(Language(155), Narrow(m_game.GetNoticeText(1)));
        EXPECT_EQ(Language(216), Narrow(m_game.GetNoticeText(13)));

        // The first notice at 0 s, the second at 0.5 s; samples every 0.75 s.
        m_game.ShowNotice(1, nullptr);
        struct Sample {
            float at;
            unsigned alpha;
            int notice;
        };
        const Sample samples[] = {{0.0f, 0, 1},    {0.75f, 239, 1}, {1.5f, 255, 1},
                                  {2.25f, 239, 1}, {3.0f, 0, 4},    {3.75f, 239, 4}};
        float now = 0.0f;
        for (const Sample& s : samples) {
            while (now < s.at) {
                m_game.Update(0.25f);
                now += 0.25f;
                if (now == 0.5f)
                    m_game.ShowNotice(4, nullptr);
            }
            EXPECT_EQ(s.alpha, Alpha(info->GetColor())) << "at " << s.at;
            EXPECT_EQ(Narrow(m_game.GetNoticeText(s.notice)), Shown(info)) << "at " << s.at;
        }
        // With nothing waiting the second stays at full strength.
        Frames(40, 0.25f);
        EXPECT_EQ(255u, Alpha(info->GetColor()));
        EXPECT_EQ(Narrow(m_game.GetNoticeText(4)), Shown(info));
        // The text keeps its own colour under the alpha.
        EXPECT_EQ(0x00FFD98Au, info->GetColor() & 0x00FFFFFFu);

        m_game.ShowNotice(2, nullptr);
        m_game.ShowNotice(3, new CKolvarString("queued"));
        EXPECT_EQ(2, m_game.GetQueuedNoticeCount());
        m_game.ClearNotices();
        EXPECT_EQ(0, m_game.GetQueuedNoticeCount());
        EXPECT_EQ("", Shown(info));
        EXPECT_EQ(0u, Alpha(info->GetColor()));
        EXPECT_FLOAT_EQ(3.0f, m_game.GetNoticeAge());
        Frames(8, 0.25f);
        EXPECT_EQ("", Shown(info));
    });
}

TEST_F(MiniGameMatchScreensTest, IdsAboveTheTextsBlankTheLineUnlessTheyBringText)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication&) {
        CTextWidget* info = m_game.GetInfoText();
        ASSERT_NE(nullptr, info);
        struct Case {
            int id;
            const char* text;
            std::string shown;
        };
        const Case cases[] = {
            {6, nullptr, Language(160)},
            {14, nullptr, ""},
            {99, nullptr, ""},
            {14, "Combo x3!", "Combo x3!"},
            {2, "own words", "own words"},
            {-1, nullptr, ""},
        };
        for (const Case& c : cases) {
            m_game.ClearNotices();
            m_game.ShowNotice(c.id, c.text ? new CKolvarString(c.text) : nullptr);
            EXPECT_EQ(c.shown, Shown(info)) << c.id;
        }
    });
}

TEST_F(MiniGameMatchScreensTest, WithoutTheInfoLineAQueueOfThreeStillDrains)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication&) {
        m_game.DropInfoText();
        CKolvarString* own = new CKolvarString("own");
        m_game.ShowNotice(1, nullptr);
        m_game.ShowNotice(2, own);  // deleted unshown: the leak check of the sanitizer build sees it
        m_game.ShowNotice(4, nullptr);
        EXPECT_EQ(2, m_game.GetQueuedNoticeCount());
        Frames(12, 0.25f);  // 3 s: the first gives way
        EXPECT_EQ(1, m_game.GetQueuedNoticeCount());
        Frames(4, 0.25f);  // a second more: the next
        EXPECT_EQ(0, m_game.GetQueuedNoticeCount());
        Frames(8, 0.25f);
        // Then the line takes new notices at once again.
        m_game.ClearNotices();
        m_game.ShowNotice(1, nullptr);
        EXPECT_EQ(0, m_game.GetQueuedNoticeCount());
    });
}

// ---- Notice box ----

TEST_F(MiniGameMatchScreensTest, TheWaitingBoxCountsDownThirtySecondsAndLeavesTheQueueOnce)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication& app) {
        EXPECT_EQ(0, m_game.IsModalShown());
        m_game.QuickPlay();
        EXPECT_EQ(1, Calls("enter room 1 2"));
        EXPECT_EQ(1, m_game.IsWaiting());
        ASSERT_EQ(1, m_game.IsNoticeBoxVisible());
        EXPECT_EQ(1, m_game.IsModalShown()) << "the waiting box keeps the menu's hints away";
        EXPECT_EQ(Language(167), Shown(m_game.BoxTitle()));
        ASSERT_NE(nullptr, m_game.Loading());
        EXPECT_TRUE(m_game.Loading()->IsVisible());
        ASSERT_NE(nullptr, m_game.WaitingTime());

        // Frames of 1/8 s: the text of every frame, run-length coded.
        std::vector<std::pair<std::string, int>> runs;
        int frames = 0;
        while (m_game.IsNoticeBoxVisible() && frames < 400) {
            m_game.Update(0.125f);
            ++frames;
            const std::string text = Shown(m_game.WaitingTime());
            if (!m_game.IsNoticeBoxVisible())
                break;
            if (runs.empty() || runs.back().first != text)
                runs.push_back({text, 0});
            ++runs.back().second;
        }
        EXPECT_EQ(240, frames);  // closed in the frame that reached 30 s
        ASSERT_EQ(11u, runs.size());
        EXPECT_EQ("11", runs[0].first);
        EXPECT_EQ(1, runs[0].second);
        for (int n = 10; n >= 1; --n) {
            EXPECT_EQ(std::to_string(n), runs[11 - n].first);
            EXPECT_NEAR(24, runs[11 - n].second, 2) << n;
        }
        EXPECT_EQ(1, Calls("leave room"));
        EXPECT_EQ(0, m_game.IsWaiting());
        EXPECT_EQ("", Shown(m_game.WaitingTime()));
        EXPECT_FLOAT_EQ(-1.0f, m_game.GetNoticeBoxTime());
        Frames(10, 0.125f);
        EXPECT_EQ(1, Calls("leave room"));
        // Not the box of a left opponent: no chat.
        EXPECT_TRUE(app.chats.empty());
    });
}

TEST_F(MiniGameMatchScreensTest, LeavingAndEnteringWhileWaitingClosesTheBoxAndLeavesTheQueueOnce)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication&) {
        m_game.QuickPlay();
        Frames(8, 0.125f);
        m_game.Leave();
        ASSERT_EQ(1, m_game.Enter());
        EXPECT_EQ(0, m_game.IsNoticeBoxVisible());
        EXPECT_EQ(0, m_game.IsWaiting());
        EXPECT_EQ(1, Calls("leave room"));
        Frames(8, 0.125f);
        EXPECT_EQ(1, Calls("leave room"));
    });
}

TEST_F(MiniGameMatchScreensTest, ClosingTheWaitingBoxWithoutASessionOnlyClosesIt)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication& app) {
        m_game.QuickPlay();
        ASSERT_EQ(1, m_game.IsWaiting());
        m_host.session = nullptr;  // the session went meanwhile
        ASSERT_EQ(1, m_game.Act(1, "notice-close", nullptr));
        EXPECT_EQ(0, m_game.IsWaiting());
        EXPECT_EQ(0, m_game.IsNoticeBoxVisible());
        EXPECT_EQ(0, m_game.IsModalShown());
        EXPECT_EQ(0, Calls("leave room"));
        // The opponent-left box without a menu: the application has none here.
        m_game.ShowNoticeBox(0, 165, 166, 202);
        m_game.CloseNotice();
        EXPECT_EQ((std::vector<int>{0}), app.chats);
        m_host.session = m_session;
    });
}

TEST_F(MiniGameMatchScreensTest, AResizeKeepsTheWaitingBoxItsTimeAndArguments)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication&) {
        m_game.QuickPlay();
        Frames(40, 0.125f);  // 5 s
        ASSERT_EQ(1, m_game.OnResize(480, 800));
        EXPECT_EQ(1, m_game.IsNoticeBoxVisible());
        EXPECT_FLOAT_EQ(25.0f, m_game.GetNoticeBoxTime());
        EXPECT_EQ(1, m_game.IsWaiting());
        EXPECT_EQ(Language(167), Shown(m_game.BoxTitle()));
        ASSERT_NE(nullptr, m_game.Loading());
        EXPECT_TRUE(m_game.Loading()->IsVisible());
        EXPECT_EQ(0, Calls("leave room"));
        m_game.Update(0.125f);
        EXPECT_EQ("9", Shown(m_game.WaitingTime()));
    });
}

TEST_F(MiniGameMatchScreensTest, TheOpponentLeftBoxClosesAfterTenSecondsAndOpensTheMatchChat)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication& app) {
        m_game.OnMatchStarted(1);
        ASSERT_EQ(0, m_game.Logic().IsGameOver());
        m_game.OnPlayerLeft(202);
        EXPECT_EQ(0, m_game.IsInMatch());
        ASSERT_EQ(1, m_game.IsNoticeBoxVisible());
        EXPECT_EQ(Language(165), Shown(m_game.BoxTitle()));
        ASSERT_NE(nullptr, m_game.Loading());
        EXPECT_FALSE(m_game.Loading()->IsVisible());
        EXPECT_FLOAT_EQ(10.0f, m_game.GetNoticeBoxTime());
        Frames(79, 0.125f);
        EXPECT_EQ(1, m_game.IsNoticeBoxVisible());
        EXPECT_TRUE(app.chats.empty());
        m_game.Update(0.125f);
        EXPECT_EQ(0, m_game.IsNoticeBoxVisible());
        EXPECT_EQ((std::vector<int>{0}), app.chats);
        // Nobody waited for a match: the queue is not left.
        EXPECT_EQ(0, Calls("leave room"));
        // A later box of another kind opens no chat.
        m_game.ShowNoticeBox(0, 1, 2, 3);
        m_game.CloseNotice();
        EXPECT_EQ((std::vector<int>{0}), app.chats);
    });
}

// ---- Quick play and the tutorial ----

TEST_F(MiniGameMatchScreensTest, TheFirstQuickPlayShowsTheTutorialStoresTheSettingAndClosingItAsksForAMatch)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication& app) {
        m_game.tutorialOnFirstPlay = 1;
        ASSERT_EQ(nullptr, app.GetStats()->FindStat(CKolvarString("__KivoMGF_FirstTutorial")));
        m_game.QuickPlay();
        EXPECT_EQ(1, m_game.IsTutorialVisible());
        EXPECT_EQ(1, m_game.IsModalShown());
        EXPECT_EQ(1, m_game.tutorialShown);
        ASSERT_NE(nullptr, m_game.GetTutorialImage());
        EXPECT_EQ(nullptr, m_game.GetTutorialImage()->GetImage());
        EXPECT_EQ(0, Calls("enter room 1 2"));
        EXPECT_EQ(0, m_game.IsNoticeBoxVisible());

        // The setting as the file holds it, read by a reader of our own.
        std::string dump;
        ASSERT_EQ(0, RunFixtureTool("stats_fixture.py", {"dump", m_home.Path() + "/.Turn_test/stats.dat"}, &dump));
        EXPECT_NE(std::string::npos, dump.find("1:__KivoMGF_FirstTutorial=1\n")) << dump;

        // Closing it goes on to the match quick play asked for.
        ASSERT_EQ(1, m_game.Act(3, "tutorialexit", nullptr));
        EXPECT_EQ(0, m_game.IsTutorialVisible());
        EXPECT_EQ(1, Calls("enter room 1 2"));
        EXPECT_EQ(1, m_game.IsWaiting());
        EXPECT_EQ(1, m_game.IsNoticeBoxVisible());

        // The next quick play asks at once; the tutorial button still shows it.
        m_game.CloseNotice();
        m_game.QuickPlay();
        EXPECT_EQ(2, Calls("enter room 1 2"));
        EXPECT_EQ(0, m_game.IsTutorialVisible());
        m_game.CloseNotice();
        ASSERT_EQ(1, m_game.Act(0, "tutorial", nullptr));
        EXPECT_EQ(1, m_game.IsTutorialVisible());
        ASSERT_EQ(1, m_game.Act(3, "tutorialexit", nullptr));
        EXPECT_EQ(2, Calls("enter room 1 2"));
    });
}

TEST_F(MiniGameMatchScreensTest, AStoredZeroFirstPlaySettingStillCountsAsTheFirstPlay)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication& app) {
        m_game.tutorialOnFirstPlay = 1;
        CKivoStat* stored = app.GetStats()->AddStat(CKolvarString("__KivoMGF_FirstTutorial"));
        stored->SetBool(0);
        EXPECT_EQ(1, m_game.TakeFirstPlayFlag());
        EXPECT_EQ(1, stored->GetBool());
        EXPECT_EQ(0, m_game.TakeFirstPlayFlag());
        // A match that starts meanwhile: closing the tutorial asks for nothing more.
        stored->SetBool(0);
        m_game.QuickPlay();
        ASSERT_EQ(1, m_game.IsTutorialVisible());
        m_game.OnMatchStarted(1);
        EXPECT_EQ(0, m_game.IsTutorialVisible());
        EXPECT_EQ(0, Calls("enter room 1 2"));
    });
}

// ---- Player bars ----

TEST_F(MiniGameMatchScreensTest, TheLocalTimerHighlightsPulseThenFlashOnceASecond)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication&) {
        CTurnTestClock clock;
        m_game.OnMatchStarted(1);
        ASSERT_EQ(1, m_game.Logic().IsTurnOf(101));
        ASSERT_FLOAT_EQ(30.0f, m_game.Logic().GetTurnTime());
        ASSERT_NE(nullptr, m_game.TimerBar(0));
        ASSERT_FLOAT_EQ(0.25f, m_game.TimerBar(0)->GetLowLimit());
        CWidget* timer = m_game.TimerHighlight(0);
        CWidget* score = m_game.ScoreHighlight(0);
        ASSERT_NE(nullptr, timer);
        ASSERT_NE(nullptr, score);

        // Seconds left, then the highlight's alpha (0: hidden) and whether the score's shows.
        struct Row {
            int left_ms;
            int alpha;
            bool score;
        };
        const Row rows[] = {
            {29000, 63, false},  // (sin 29 pi + 1) / 4 = 0.25
            {28500, 127, false}, // the top of the pulse
            {28250, 108, false},
            {8000, 63, false},
            {7000, 0, false},    // below a quarter of the turn: the fraction of the second
            {6750, 191, true},
            {6500, 127, true},
            {6250, 63, true},
            {1250, 63, true},
        };
        for (const Row& row : rows) {
            clock.Set(1000 + 30000 - row.left_ms);
            m_game.Update(0.0f);  // the game's clock
            m_game.Update(0.0f);  // the bars
            ASSERT_NEAR(row.left_ms / 1000.0f, m_game.Logic().GetTimeLeft(), 0.002f);
            EXPECT_NEAR(row.left_ms / 30000.0f, m_game.TimerBar(0)->GetValue(), 0.001f);
            if (row.alpha == 0) {
                EXPECT_FALSE(timer->IsVisible()) << row.left_ms;
            } else {
                EXPECT_TRUE(timer->IsVisible()) << row.left_ms;
                EXPECT_NEAR(row.alpha, (int)Alpha(timer->GetBlendColor()), 1) << row.left_ms;
                EXPECT_EQ(0x00FFFFFFu, timer->GetBlendColor() & 0x00FFFFFFu);
            }
            EXPECT_EQ(row.score, score->IsVisible()) << row.left_ms;
        }
        // The local player is active: the name in its layout colour and the full score bar; the
        // opponent dimmed, the name in the muted grey that still reads on the plate.
        EXPECT_EQ(0xFF22D1C0u, m_game.Name(0)->GetColor());
        EXPECT_EQ(0xFFFFFFFFu, m_game.ScoreBar(0)->GetBlendColor());
        EXPECT_EQ(kWaitingName, m_game.Name(1)->GetColor());
        EXPECT_EQ(kWaitingName, m_game.Name(1)->GetDisplayColor());
        EXPECT_GE(Contrast(kWaitingName, kPlateFace), 4.5);
        EXPECT_EQ(0x3FFFFFFFu, m_game.ScoreBar(1)->GetBlendColor());
        ASSERT_NE(nullptr, m_game.TimerHighlight(1));
        EXPECT_FALSE(m_game.TimerHighlight(1)->IsVisible());
        EXPECT_FALSE(m_game.ScoreHighlight(1)->IsVisible());
    });
}

TEST_F(MiniGameMatchScreensTest, TheLocalPlayerSecondInTheListStillShowsOnTheFirstBarSet)
{
    SKIP_WITHOUT_DISPLAY();
    m_session = &m_second;
    Run([this](CChatApplication&) {
        m_game.OnMatchStarted(0);
        EXPECT_EQ(1, m_game.GetBarOrder());
        ASSERT_NE(nullptr, m_game.Name(0));
        EXPECT_EQ("Ilse", Shown(m_game.Name(0)));
        EXPECT_EQ("Marisol", Shown(m_game.Name(1)));
        ASSERT_NE(nullptr, m_game.Icon(0));
        ASSERT_EQ(4, m_game.Icon(0)->GetFrameCount());

        // At rest: seat 0 (the opponent, bar set 1) on frame 2, seat 1 (the local player) on 3.
        m_game.SetTurnIndicator(-1);
        EXPECT_EQ(2u, m_game.Icon(1)->GetCurrentFrame());
        EXPECT_EQ(3u, m_game.Icon(0)->GetCurrentFrame());
        // The opponent's turn shows on the opponent's icon; the local one rests.
        m_game.Logic().SetTurn(0);
        EXPECT_EQ(1u, m_game.Icon(1)->GetCurrentFrame());
        EXPECT_EQ(3u, m_game.Icon(0)->GetCurrentFrame());
        m_game.Logic().SetTurn(1);
        EXPECT_EQ(2u, m_game.Icon(1)->GetCurrentFrame());
        EXPECT_EQ(0u, m_game.Icon(0)->GetCurrentFrame());
        m_game.Logic().SetTurn(0);
        m_game.Update(0.0f);
        // On the opponent's turn bar set 1 is the active one.
        EXPECT_EQ(0xFFFF5D6Eu, m_game.Name(1)->GetColor());
        EXPECT_EQ(kWaitingName, m_game.Name(0)->GetColor());
        EXPECT_EQ(0xFFFFFFFFu, m_game.ScoreBar(1)->GetBlendColor());
        EXPECT_EQ(0x3FFFFFFFu, m_game.ScoreBar(0)->GetBlendColor());
        EXPECT_GT(m_game.TimerBar(1)->GetValue(), 0.9f);
        EXPECT_EQ(0.0f, m_game.TimerBar(0)->GetValue());

        // Scores by seat, clamped; seats outside the list change nothing.
        m_game.SetScoreBar(1, 0.4f);
        m_game.SetScoreBar(0, 1.7f);
        m_game.SetScoreBar(2, 0.5f);
        m_game.SetScoreBar(-1, 0.5f);
        EXPECT_FLOAT_EQ(0.4f, m_game.ScoreBar(0)->GetValue());
        EXPECT_FLOAT_EQ(1.0f, m_game.ScoreBar(1)->GetValue());
        m_game.SetScoreBar(1, -3.0f);
        EXPECT_FLOAT_EQ(0.0f, m_game.ScoreBar(0)->GetValue());
        m_game.SetScoreBar(1, 0.4f);

        // A rebuild mid-match keeps each set's score.
        ASSERT_EQ(1, m_game.OnResize(480, 800));
        EXPECT_FLOAT_EQ(0.4f, m_game.ScoreBar(0)->GetValue());
        EXPECT_FLOAT_EQ(1.0f, m_game.ScoreBar(1)->GetValue());
        EXPECT_EQ("Ilse", Shown(m_game.Name(0)));
        ASSERT_EQ(1, m_game.OnResize(800, 480));
        EXPECT_FLOAT_EQ(0.4f, m_game.ScoreBar(0)->GetValue());
        EXPECT_FLOAT_EQ(1.0f, m_game.ScoreBar(1)->GetValue());
    });
}

// ---- Result screen ----

// "chest"'s rectangle against "result"'s, grown on each side by the fraction given.
void ExpectGrown(const CKolvarRect& result, const CKolvarRect& chest, float s)
{
    const int dx = (int)std::floor(0.5f + (float)result.Width() * s);
    const int dy = (int)std::floor(0.5f + (float)result.Height() * s);
    EXPECT_EQ(result.left - dx, chest.left);
    EXPECT_EQ(result.top - dy, chest.top);
    EXPECT_EQ(result.right + dx, chest.right);
    EXPECT_EQ(result.bottom + dy, chest.bottom);
}

TEST_F(MiniGameMatchScreensTest, AWinShowsItsTreeAnimatesAndEndsWithTheMatchChat)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication& app) {
        m_game.SetInMatch(1);
        m_game.ShowResults(1, 1);
        ASSERT_EQ(1, m_game.IsResultVisible());
        EXPECT_EQ(1, m_game.GetResult());
        EXPECT_FLOAT_EQ(5.0f, m_game.GetResultTime());
        EXPECT_EQ(Language(160), Shown(m_game.GetInfoText()));
        CImageWidget* chest = m_game.Chest();
        CImageWidget* flash = m_game.Flash();
        CImageWidget* banner = m_game.Banner();
        ASSERT_NE(nullptr, chest);
        ASSERT_NE(nullptr, flash);
        ASSERT_NE(nullptr, banner);
        ASSERT_NE(nullptr, banner->GetImage());
        EXPECT_FALSE(chest->IsVisible());
        EXPECT_FALSE(flash->IsVisible());
        EXPECT_FALSE(banner->IsVisible());
        const CKolvarRect result = banner->GetRect();

        m_game.Update(0.0f);  // e = 0
        EXPECT_TRUE(chest->IsVisible());
        EXPECT_EQ(0u, Alpha(chest->GetBlendColor()));
        ExpectGrown(result, chest->GetRect(), -0.1f);
        EXPECT_EQ((int)std::lround(result.Width() * 0.8), chest->GetRect().Width());
        m_game.Update(0.5f);  // 0.5
        EXPECT_EQ(127u, Alpha(chest->GetBlendColor()));
        m_game.Update(0.25f);  // 0.75
        ExpectGrown(result, chest->GetRect(), -0.05f);
        EXPECT_EQ((int)std::lround(result.Width() * 0.9), chest->GetRect().Width());
        m_game.Update(0.75f);  // 1.5
        EXPECT_TRUE(chest->IsVisible());
        EXPECT_EQ(result.Width(), chest->GetRect().Width());
        EXPECT_EQ(result.Height(), chest->GetRect().Height());
        EXPECT_FALSE(banner->IsVisible());
        m_game.Update(0.5f);  // 2.0
        EXPECT_FALSE(chest->IsVisible());
        EXPECT_TRUE(banner->IsVisible());
        EXPECT_TRUE(flash->IsVisible());
        EXPECT_EQ(127u, Alpha(flash->GetBlendColor()));
        ASSERT_NE(nullptr, m_game.UiElements());
        EXPECT_FALSE(m_game.UiElements()->IsVisible());
        m_game.Update(0.75f);  // 2.75
        EXPECT_FALSE(flash->IsVisible());
        EXPECT_TRUE(banner->IsVisible());
        m_game.Update(2.0f);  // 4.75
        EXPECT_EQ(1, m_game.IsResultVisible());
        EXPECT_TRUE(app.chats.empty());
        m_game.Update(0.25f);  // 5.0: the end
        EXPECT_EQ(nullptr, m_game.GetResultTree());
        EXPECT_EQ((std::vector<int>{0}), app.chats);
        EXPECT_EQ("", Shown(m_game.GetInfoText()));
        EXPECT_TRUE(m_game.UiElements()->IsVisible());
    });
}

TEST_F(MiniGameMatchScreensTest, EachResultBuildsItsOwnLayoutAndTheCloseButtonEndsIt)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication& app) {
        struct Case {
            int result;
            int text;
        };
        const Case cases[] = {{1, 160}, {-1, 163}, {0, 164}, {7, 164}};
        for (const Case& c : cases) {
            m_game.ShowResults(1, c.result);
            ASSERT_EQ(1, m_game.IsResultVisible()) << c.result;
            EXPECT_EQ(Language(c.text), Shown(m_game.GetInfoText())) << c.result;
            // The result's words stand by the banner; the notice line keeps them but is not drawn.
            ASSERT_NE(nullptr, m_game.ResultTitle()) << c.result;
            EXPECT_EQ(Language(c.text), Shown(m_game.ResultTitle())) << c.result;
            EXPECT_TRUE(m_game.ResultTitle()->IsVisible()) << c.result;
            EXPECT_LT(m_game.ResultTitle()->GetRect().bottom, m_game.Banner()->GetRect().top + 20) << c.result;
            EXPECT_FALSE(m_game.GetInfoText()->IsVisible()) << c.result;
            ASSERT_NE(nullptr, m_game.Banner());
            CKolvarSurface* image = m_game.Banner()->GetImage();
            ASSERT_NE(nullptr, image);
            const char* expected = c.result == 1 ? "results-win.png" : c.result == -1 ? "results-lose.png" : "results-tie.png";
            CKolvarSurface* wanted = app.GetSurface(CKolvarString(expected), nullptr);
            EXPECT_EQ(wanted, image) << c.result;
            if (wanted)
                app.ReleaseSurface(wanted);
            // The layout's close button: the screen ends at the next frame.
            CWidget* close = m_game.GetResultTree()->FindChild(CKolvarString("result-close"), -1);
            ASSERT_NE(nullptr, close);
            CTextWidget* label = CTextWidget::Cast(close->FindChild(CKolvarString("result-close-text"), -1));
            ASSERT_NE(nullptr, label);
            EXPECT_EQ(Language(209), Shown(label));
            EXPECT_NE(nullptr, label->GetFont());
            // The label lies on the button (its rectangle is in the button's coordinates).
            EXPECT_EQ(close->GetRect().Width(), label->GetRect().Width());
            EXPECT_LT(label->GetRect().Height(), close->GetRect().Height());
            EXPECT_LT(label->GetFont()->GetTextWidth(label->GetShownText(), 0), (unsigned)label->GetRect().Width());
            EXPECT_TRUE(label->IsVisible());
            EXPECT_EQ(0xFFF4F1FFu, label->GetIdleColor());
            EXPECT_TRUE(close->IsVisible());
            CButton* button = CButton::Cast(close);
            ASSERT_NE(nullptr, button);
            ASSERT_FALSE(button->GetOnClick().IsEmpty());
            button->GetOnClick().Call(close);
            EXPECT_FLOAT_EQ(0.0f, m_game.GetResultTime());
            m_game.Update(0.016f);
            EXPECT_EQ(nullptr, m_game.GetResultTree());
            EXPECT_TRUE(m_game.GetInfoText()->IsVisible()) << c.result;
        }
        EXPECT_EQ(4u, app.chats.size());
    });
}

TEST_F(MiniGameMatchScreensTest, AResizeMidResultGoesOnFromWhereItWas)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication& app) {
        m_game.SetInMatch(1);
        m_game.ShowResults(1, 1);
        m_game.Update(2.0f);
        ASSERT_EQ(1, m_game.OnResize(480, 800));
        EXPECT_EQ(1, m_game.IsResultVisible());
        EXPECT_FLOAT_EQ(3.0f, m_game.GetResultTime());
        m_game.Update(0.0f);
        ASSERT_NE(nullptr, m_game.Flash());
        EXPECT_TRUE(m_game.Flash()->IsVisible());
        EXPECT_EQ(127u, Alpha(m_game.Flash()->GetBlendColor()));
        EXPECT_TRUE(m_game.Banner()->IsVisible());
        m_game.Update(2.75f);
        EXPECT_EQ(1, m_game.IsResultVisible());
        m_game.Update(0.25f);
        EXPECT_EQ(nullptr, m_game.GetResultTree());
        EXPECT_EQ((std::vector<int>{0}), app.chats);
    });
}

TEST_F(MiniGameMatchScreensTest, AResultLayoutThatCannotBeBuiltEndsAtTheNextFrame)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication& app) {
        // The trees are built; then the layouts go.
        ASSERT_EQ(1, app.RemoveMediaPack(CKolvarString("gamelayouts.kmp"), 0));
        m_game.ShowResults(1, -1);
        EXPECT_EQ(1, m_game.IsResultVisible());
        EXPECT_FLOAT_EQ(0.0f, m_game.GetResultTime());
        EXPECT_EQ(nullptr, m_game.Banner());
        RenderShell(m_game, m_viewsDrawn);
        m_game.Update(0.016f);
        EXPECT_EQ(nullptr, m_game.GetResultTree());
        EXPECT_EQ((std::vector<int>{0}), app.chats);
        app.AddMediaPack(CKolvarString("gamelayouts.kmp"), 0, 0);
    });
}

// One ALSA scenario per process: the capture file is chosen before the engine's first ALSA call.
class MiniGameResultSoundTest : public MiniGameMatchScreensTest {
protected:
    MiniGameResultSoundTest() { m_capture = true; }
};

TEST_F(MiniGameResultSoundTest, AWinPlaysWonOggOnceAndItReachesTheDevice)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication& app) {
        ASSERT_NE(nullptr, app.GetSoundEngine()) << "the capture device did not start";
        bool loaded = false;
        for (int frame = 0; frame < 500 && !loaded; ++frame) {
            app.UpdateLoaders();
            loaded = true;
            for (int i = 0; i < CKivoMiniGameState::SOUND_COUNT; ++i)
                loaded = loaded && m_game.GetSoundSource(i) && m_game.GetSoundSource(i)->GetVoice(0);
            if (!loaded)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(loaded);
        m_game.SetInMatch(1);
        m_game.ShowResults(1, 1);
        for (int i = 0; i < CKivoMiniGameState::SOUND_COUNT; ++i)
            EXPECT_EQ(i == CKivoMiniGameState::SOUND_WON ? 1 : 0, m_game.GetSoundSource(i)->IsPlaying(0)) << i;
        // The engine's own thread writes it out meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    });
    const std::vector<unsigned char> capture = m_alsa.ReadCapture();
    ASSERT_FALSE(capture.empty());
    EXPECT_GT(soundtest::SoxPeak(m_alsa.CapturePath(), 44100, 2, 1), 1000.0);
}

// ---- The end of a match ----

TEST_F(MiniGameMatchScreensTest, GameOverInAMatchShowsTheResultTheToastAndSubmits)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication& app) {
        m_game.OnMatchStarted(1);
        m_game.Update(0.1f);
        ASSERT_GT(m_game.Logic().GetTimeLeft(), 0.0f);
        CKolvarArray<int> ids, outcomes;
        ids.SetAtGrow(0, 101);
        ids.SetAtGrow(1, 202);
        outcomes.SetAtGrow(0, 1);
        outcomes.SetAtGrow(1, 2);
        m_host.calls.clear();
        IKivoToastOverlay* shipped = app.GetStateStack().GetToasts();
        app.GetStateStack().SetToasts(&m_toasts);
        m_game.OnGameOver(1, ids, outcomes, 0);
        app.GetStateStack().SetToasts(shipped);
        EXPECT_LT(m_game.Logic().GetTimeLeft(), 0.0f);  // the timer stopped
        EXPECT_EQ(1, m_game.IsResultVisible());
        EXPECT_EQ((Lines{"submit 101=1 202=2 leaving 0"}), m_host.calls);
        EXPECT_EQ((Lines{Language(214) + " kind -1 for 6.000000"}), m_toasts.toasts);
    });
}

TEST_F(MiniGameMatchScreensTest, GameOverAfterTheOpponentLeftShowsNoResultScreen)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication& app) {
        m_game.OnMatchStarted(1);
        m_game.OnPlayerLeft(202);
        m_host.calls.clear();
        IKivoToastOverlay* shipped = app.GetStateStack().GetToasts();
        app.GetStateStack().SetToasts(&m_toasts);
        CKolvarArray<int> ids, outcomes;
        m_game.OnGameOver(1, ids, outcomes, 1);
        EXPECT_EQ(0, m_game.IsResultVisible());
        EXPECT_EQ(1, m_game.IsNoticeBoxVisible());
        EXPECT_EQ((Lines{"submit leaving 1"}), m_host.calls);
        // The toast's text by result: won (any value above 0), tie, lost, and none for the rest.
        for (int result : {3, 0, -1, -4})
            m_game.OnGameOver(result, ids, outcomes, 1);
        app.GetStateStack().SetToasts(shipped);
        EXPECT_EQ((Lines{Language(214) + " kind -1 for 6.000000", Language(214) + " kind -1 for 6.000000",
                         Language(215) + " kind -1 for 6.000000", Language(216) + " kind -1 for 6.000000",
                         " kind -1 for 6.000000"}),
                  m_toasts.toasts);
        EXPECT_EQ(0, m_game.IsResultVisible());
    });
}

// ---- The texts fit ----

// The text in the widget's font fits its rectangle: one line within the width, or with line
// breaks (a multi-line widget) within the height.
void ExpectFits(CTextWidget* widget, const std::string& what, const CKolvarString& text)
{
    ASSERT_NE(nullptr, widget) << what;
    CKolvarBitmapFont* font = widget->GetFont();
    ASSERT_NE(nullptr, font) << what;
    const CKolvarRect& rect = widget->GetRect();
    if (widget->GetAlignment() & KE_TEXT_WRAP) {
        CKolvarRect measured;
        measured.Set(0, 0, rect.Width(), 0);
        font->MeasureText(measured, text);
        EXPECT_LE(measured.Height(), rect.Height()) << what << ": " << Narrow(text);
    } else {
        EXPECT_LE((int)font->GetTextWidth(text, 0), rect.Width()) << what << ": " << Narrow(text);
    }
}

TEST_F(MiniGameMatchScreensTest, EveryTextOfTheMatchScreensFitsItsWidgetAtBothSizes)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication& app) {
        CKivoLanguage* language = app.GetLanguage();
        ASSERT_NE(nullptr, language);
        for (const auto& size : {std::make_pair(800, 480), std::make_pair(480, 800)}) {
            ASSERT_EQ(1, m_game.OnResize(size.first, size.second));
            const std::string at = std::to_string(size.first) + "x" + std::to_string(size.second) + " ";
            for (int id = 0; id <= 10; ++id)
                ExpectFits(m_game.GetInfoText(), at + "notice line", m_game.GetNoticeText(id));
            m_game.ShowNoticeBox(0, 165, 166, 202);
            ExpectFits(m_game.BoxTitle(), at + "box title", language->GetString(165));
            ExpectFits(m_game.BoxTitle(), at + "box title", language->GetString(167));
            CTextWidget* body = CTextWidget::Cast(m_game.GetNoticeTree()->FindChild(CKolvarString("notice-text"), -1));
            ExpectFits(body, at + "box text", language->GetString(166));
            ExpectFits(body, at + "box text", language->GetString(168));
            CTextWidget* button =
                CTextWidget::Cast(m_game.GetNoticeTree()->FindChild(CKolvarString("notice-button-text"), -1));
            ExpectFits(button, at + "box button", language->GetString(202));
            ExpectFits(button, at + "box button", language->GetString(203));
            m_game.CloseNotice();
            m_game.ShowResults(1, 0);
            CTextWidget* close =
                CTextWidget::Cast(m_game.GetResultTree()->FindChild(CKolvarString("result-close-text"), -1));
            ExpectFits(close, at + "result close", language->GetString(209));
            for (int result : {1, -1, 0}) {
                m_game.ShowResults(0, 0);
                m_game.Update(0.0f);
                m_game.ShowResults(1, result);
                ExpectFits(m_game.ResultTitle(), at + "result title",
                           m_game.GetNoticeText(result == 1 ? 6 : result == -1 ? 9 : 10));
            }
            m_game.ShowResults(0, 0);
            m_game.Update(0.0f);
        }
        // The result toasts in the toast overlay's own layout, whose message lies on its pill.
        for (const auto& size : {std::make_pair(800, 480), std::make_pair(480, 800)}) {
            CWidget* toast = m_game.Build("toast-root.xml", size.first, size.second);
            ASSERT_NE(nullptr, toast);
            CTextWidget* message = CTextWidget::Cast(toast->FindChild(CKolvarString("toast_message"), -1));
            CWidget* pill = toast->FindChild(CKolvarString("toast_hitarea"), -1);
            ASSERT_NE(nullptr, pill);
            for (int id = 11; id <= 13; ++id)
                ExpectFits(message, "toast", m_game.GetNoticeText(id));
            EXPECT_LE(message->GetRect().right, pill->GetRect().Width());
            EXPECT_LE(message->GetRect().bottom, pill->GetRect().Height());
            toast->Shutdown();
            delete toast;
        }
    });
}

// ---- Screenshots ----

void SaveScreen(int width, int height, const std::string& name)
{
    std::vector<uint8_t> pixels((size_t)width * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    const std::string dir = std::string(KOLVAR_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    std::ofstream out(dir + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x)
            out.write(reinterpret_cast<const char*>(&pixels[((size_t)y * width + x) * 4]), 3);
}

class MiniGameResultShotTest : public MiniGameMatchScreensTest, public ::testing::WithParamInterface<int> {};

// Parameter bit 0: portrait; bit 1: the lost screen in place of the won one; bit 2: the match
// screen with its player bars before any result.
TEST_P(MiniGameResultShotTest, TheResultScreenAtItsBanner)
{
    SKIP_WITHOUT_DISPLAY();
    const bool portrait = (GetParam() & 1) != 0;
    const bool lost = (GetParam() & 2) != 0;
    const bool match = (GetParam() & 4) != 0;
    const int width = portrait ? 480 : 800, height = portrait ? 800 : 480;
    Run([this, width, height, lost, match](CChatApplication& app) {
        // The window takes the size, then the graphics and the shell follow it.
        XResizeWindow(app.GetDisplay(), app.GetNativeWindow(), width, height);
        XSync(app.GetDisplay(), False);
        app.GetGraphicsExt()->Present();  // the window surface takes the new size at a swap
        app.OnResize(width, height);
        ASSERT_EQ(1, m_game.OnResize(width, height));
        IKolvarGraphicsContext* context = app.GetGraphicsContext();
        ASSERT_EQ(width, context->GetWidth());
        ASSERT_EQ(height, context->GetHeight());

        m_game.OnMatchStarted(1);
        if (match) {
            m_game.Update(0.5f);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            RenderShell(m_game, m_viewsDrawn);
            glFinish();
            SaveScreen(width, height, "minigame-match-" + std::to_string(width) + "x" + std::to_string(height));
            // Both name plates are drawn with their names inside the screen.
            for (int k = 0; k < 2; ++k) {
                ASSERT_NE(nullptr, m_game.Name(k));
                EXPECT_TRUE(m_game.Name(k)->IsVisible());
                // Child rectangles are in their parent's coordinates.
                int left = m_game.Name(k)->GetRect().left, right = m_game.Name(k)->GetRect().right;
                for (CWidget* parent = m_game.Name(k)->GetParent(); parent; parent = parent->GetParent()) {
                    left += parent->GetRect().left;
                    right += parent->GetRect().left;
                }
                EXPECT_GE(left, 0);
                EXPECT_LE(right, width);
            }
            return;
        }
        m_game.ShowResults(1, lost ? -1 : 1);
        m_game.Update(1.0f);
        m_game.Update(1.0f);  // e = 2: the banner over the fading flash
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        RenderShell(m_game, m_viewsDrawn);
        glFinish();
        SaveScreen(width, height,
                   std::string(lost ? "minigame-result-lost-" : "minigame-result-") + std::to_string(width) + "x" +
                       std::to_string(height));
        // The banner's ribbon is drawn: not the clear colour.
        const CKolvarRect rect = m_game.Banner()->GetRect();
        uint8_t p[4] = {};
        glReadPixels(rect.left + rect.Width() / 2, height - 1 - (rect.top + rect.Height() * 7 / 10), 1, 1, GL_RGBA,
                     GL_UNSIGNED_BYTE, p);
        EXPECT_GT(p[0] + p[1] + p[2], 60);
    });
}

INSTANTIATE_TEST_SUITE_P(BothSizesWonLostAndInTheMatch, MiniGameResultShotTest, ::testing::Values(0, 1, 2, 3, 4, 5));

// ---- An opponent that lets its turns run out ----

// How many recorded lines start with the text.
int CountStarting(const std::vector<std::string>& lines, const std::string& text)
{
    int n = 0;
    for (const std::string& line : lines)
        n += line.rfind(text, 0) == 0 ? 1 : 0;
    return n;
}

// The shell at seat 0 against a mirror peer with a 2 s turn that starts its turn as soon as a move
// reaches it, before this client's move has finished animating, and then lets the turn run out:
// each turn comes back here only through the peer's time-out, at least 2 s after the tap, and the
// peer's client never sees its turn taken away. Fixed frames of 25 ms on the engine clock.
TEST_F(MiniGameMatchScreensTest, AnOpponentsTurnComesBackOnlyThroughItsTimeOut)
{
    SKIP_WITHOUT_DISPLAY();
    Run([this](CChatApplication&) {
        CTurnTestClock clock;
        CMirrorPeer peer(m_relay, 1, "B");
        m_relay.Attach(0, [this](const void* data, int length) { m_game.OnGameData(data, length); });
        peer.Bind(0);
        peer.logic.SetTurnTime(2.0f);
        m_game.movesToEnd = 3;
        m_game.OnMatchStarted(1);
        ASSERT_NE(nullptr, m_game.GetTurnLogic());
        peer.logic.NextTurn(0);

        int taps = 0, peerTimeOutsSeen = 0;
        size_t movesSeen = 0;
        int64_t tapAt = 0;
        std::vector<int64_t> turnBackAfter;  // ms from each tap to the next own turn
        bool ownTurn = false;
        for (int frame = 0; frame < 2000 && !m_game.GetTurnLogic()->IsGameOver(); ++frame) {
            m_relay.Frame();
            m_game.Update(0.025f);
            peer.logic.Update(0.025f);
            clock.Advance(25);
            const std::vector<std::string>& peerLog = peer.host.Log();
            if ((size_t)CountStarting(peerLog, "B: observer move 16") > movesSeen) {
                movesSeen = CountStarting(peerLog, "B: observer move 16");
                // The peer's animations of the move are over already: its turn starts.
                peer.logic.NextTurn(-1);
                EXPECT_EQ(1, peer.logic.IsTurnOf(202)) << frame;
            }
            if (CountStarting(peerLog, "B: observer timed out 202") > peerTimeOutsSeen) {
                ++peerTimeOutsSeen;
                peer.logic.NextTurn(-1);  // the peer's game passes the turn on its time-out
            }
            const bool nowOwn = m_game.GetTurnLogic()->IsTurnOf(101) != 0;
            if (nowOwn && !ownTurn && taps > 0)
                turnBackAfter.push_back(clock.Milliseconds() - tapAt);
            ownTurn = nowOwn;
            if (nowOwn && m_game.IsReady() && !m_game.IsGameAnimating() && !m_game.GetTurnLogic()->IsGameOver()) {
                // While the peer's turn runs out its client keeps it; no turn start of ours took it.
                EXPECT_EQ(CountStarting(m_game.log, "timed out 202"), taps) << frame;
                if (m_game.OnPointerDown(1, 600, 240) == 1) {
                    ++taps;
                    tapAt = clock.Milliseconds();
                }
                m_game.OnPointerUp(1, 600, 240);
            }
        }
        EXPECT_EQ(1, m_game.GetTurnLogic()->IsGameOver());
        EXPECT_EQ(3, taps);
        EXPECT_EQ(2, peerTimeOutsSeen);
        EXPECT_EQ(2, CountStarting(m_game.log, "timed out 202"));
        EXPECT_EQ(0, CountStarting(m_game.log, "timed out 101"));
        ASSERT_EQ(2u, turnBackAfter.size());
        for (int64_t ms : turnBackAfter)
            EXPECT_GE(ms, 2000);
        // The peer's turns ended by its own time-outs only, never by a turn start of this client:
        // as many turn ends as time-outs went out.
        auto sent = [&](const std::string& kind) {
            int n = 0;
            for (const std::string& line : peer.host.Log())
                n += line.rfind("B: send ", 0) == 0 && line.find("/202/5/" + kind + "/") != std::string::npos ? 1 : 0;
            return n;
        };
        EXPECT_EQ(2, sent("2"));
        EXPECT_EQ(2, sent("1"));
    });
}

// ---- The whole shell, clicked for real ----

// The centre of a widget in screen coordinates.
void ScreenCentre(const CWidget* widget, int& x, int& y)
{
    x = widget->GetRect().Width() / 2;
    y = widget->GetRect().Height() / 2;
    for (const CWidget* w = widget; w; w = w->GetParent())
        w->LocalToParent(x, y);
}

// Through the application's run loop on a server of its own, with the host state on its list and
// a mirror peer over the loop-back: a real click on quick play opens the tutorial of the first
// play, a click on its close button asks the lobby for a room and shows the waiting box, the match
// starts as the lobby reports it, real clicks on the board make the moves the peer answers (its
// first turn, 2 s long, it lets run out, and the turn comes back only through that time-out), the won
// match ends on the result screen, and a click on its button goes back to the start screen. A
// screenshot of each step goes to $KIVO_REVIEW_DIR when it is set.
TEST_F(MiniGameMatchScreensTest, AWholeJourneyClickedForReal)
{
    SKIP_WITHOUT_DISPLAY();
    KT_SKIP_IF_TOOLKIT_STARTED();
    CPrivateServer server("800x480x24");
    ASSERT_TRUE(server.Use());
    const char* review = std::getenv("KIVO_REVIEW_DIR");
    const std::string folder = review && *review ? review : m_home.Path();

    CChatApplication app;
    m_host.session = m_session;
    m_session->status = 1;
    m_game.SetApplication(&m_host);
    m_game.tutorialOnFirstPlay = 1;
    m_game.movesToEnd = 4;
    CMirrorPeer peer(m_relay, 1, "B");
    m_relay.Attach(0, [this](const void* data, int length) { m_game.OnGameData(data, length); });
    CShellHostState* host = new CShellHostState(m_game, &m_relay);  // the application's list owns it
    app.firstState = host;
    std::vector<std::string> steps;
    int step = 0, wait = 0;
    size_t peerMovesSeen = 0;
    int peerTimeOutsSeen = 0;
    bool peerTurnRunsOut = false, turnBackEarly = false, matchShot = false;
    pid_t driver = 0;
    const double start = KT_Now();
    auto shot = [&](const std::string& name) {
        XSync(app.GetDisplay(), False);
        KT_Capture("import -window root -crop 800x480+0+0 +repage '" + folder + "/journey-" + name + ".png'");
    };
    auto click = [&](const CWidget* widget) {
        if (driver)
            KT_Wait(driver);
        int x = 0, y = 0;
        ScreenCentre(widget, x, y);
        driver = KT_Spawn("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    };
    auto peerMoves = [&] {
        size_t n = 0;
        for (const std::string& line : peer.host.Log())
            n += line.rfind("B: observer move 16", 0) == 0 ? 1 : 0;
        return n;
    };
    // Each step waits for what the last action should bring, notes it, lets a few frames be drawn,
    // then takes its screenshot and acts.
    bool reached = false;
    auto reach = [&](bool condition, const char* name) {
        if (!reached && condition) {
            reached = true;
            wait = 0;
            steps.push_back(name);
        }
        return reached && wait >= 6;
    };
    auto next = [&](int to) {
        step = to;
        reached = false;
        wait = 0;
    };
    host->onFrame = [&](CShellHostState& h) {
        if (KT_Now() - start > 60) {
            h.RequestFinish();
            return;
        }
        ++wait;
        switch (step) {
        case 0:
            if (reach(true, "start screen")) {
                shot("start");
                click(m_game.GetStartTree()->FindChild(CKolvarString("quickplay-button"), -1));
                next(1);
            }
            break;
        case 1:
            if (reach(m_game.IsTutorialVisible() != 0, "tutorial")) {
                shot("tutorial");
                click(m_game.GetTutorialTree()->FindChild(CKolvarString("tutorial-exit"), -1));
                next(2);
            }
            break;
        case 2:
            if (reach(m_game.IsNoticeBoxVisible() && !m_game.IsTutorialVisible() && Calls("enter room 1 2") == 1,
                      "waiting")) {
                shot("waiting");
                // The lobby found the opponent: the application reports the match.
                peer.Bind(0);
                peer.logic.SetTurnTime(2.0f);
                m_game.OnMatchStarted(1);
                peer.logic.NextTurn(0);
                next(3);
            }
            break;
        case 3:
            // The peer's own turn runs on its wall clock; on its time-out its game passes the turn.
            peer.logic.Update(1.0f / 60.0f);
            if (CountStarting(peer.host.Log(), "B: observer timed out 202") > peerTimeOutsSeen) {
                ++peerTimeOutsSeen;
                peer.logic.NextTurn(-1);
            }
            if (peerTurnRunsOut && CountStarting(m_game.log, "timed out 202") == 0 &&
                m_game.GetTurnLogic()->IsTurnOf(101))
                turnBackEarly = true;
            if (peerTurnRunsOut && CountStarting(m_game.log, "timed out 202") == 1) {
                peerTurnRunsOut = false;
                steps.push_back("opponent timed out");
                shot("timed-out");
            }
            // The first move of ours the peer answers with a turn it lets run out, each later one
            // with a move of its own, as the game does.
            if (peerMoves() > peerMovesSeen && !peer.logic.IsGameOver()) {
                peerMovesSeen = peerMoves();
                if (m_game.moves >= m_game.movesToEnd) {
                    peer.logic.EndGame(-1, 0);
                } else if (peerMovesSeen == 1) {
                    peer.logic.NextTurn(-1);
                    peerTurnRunsOut = peer.logic.IsTurnOf(202) != 0;
                } else {
                    peer.logic.NextTurn(-1);
                    if (peer.logic.IsTurnOf(202)) {
                        peer.logic.StopTimer();
                        const unsigned char move[16] = {0x5A};
                        peer.logic.SendMoveData(move, 16);
                        peer.logic.NextTurn(-1);
                    }
                }
            }
            if (m_game.IsResultVisible()) {
                next(4);
            } else if (wait >= 10 && m_game.IsReady() && m_game.GetTurnLogic()->IsTurnOf(101) &&
                       !m_game.IsGameAnimating()) {
                if (!matchShot) {
                    matchShot = true;
                    steps.push_back("match");
                    shot("match");
                }
                click(m_game.GetMatchTree());  // the board, where the match screen takes nothing
                wait = -10;
            }
            break;
        case 4:
            // The banner, once the chest has opened.
            if (reach(m_game.GetResultTree() && m_game.GetResultTime() < 2.5f, "result")) {
                shot("result");
                // The result was submitted: the game server closes the match's link.
                m_game.OnGameConnectionClosed(1);
                click(m_game.GetResultTree()->FindChild(CKolvarString("result-close"), -1));
                next(5);
            }
            break;
        case 5:
            if (reach(!m_game.GetResultTree() && !m_game.IsInGameView(), "start screen")) {
                shot("end");
                step = 6;
                h.RequestFinish();
            }
            break;
        default:
            break;
        }
    };
    ASSERT_EQ(KE_OK, app.Init(nullptr, 800, 480, &m_game));
    {
        CLeakCheckPause pause;
        app.Run();
    }
    if (driver)
        KT_Wait(driver);
    EXPECT_EQ((Lines{"start screen", "tutorial", "waiting", "match", "opponent timed out", "result", "start screen"}),
              steps);
    EXPECT_EQ(6, step) << "timed out";
    EXPECT_FALSE(turnBackEarly) << "the turn came back before the opponent's time-out";
    EXPECT_EQ(1, peerTimeOutsSeen);
    EXPECT_EQ(1, CountStarting(m_game.log, "timed out 202"));
    EXPECT_EQ(0, CountStarting(m_game.log, "timed out 101"));
    EXPECT_EQ(4, m_game.moves);
    EXPECT_EQ(1, m_game.GetResult());
    EXPECT_EQ((std::vector<int>{0}), app.chats);
    EXPECT_EQ(1, Calls("enter room 1 2"));
}

}  // namespace
