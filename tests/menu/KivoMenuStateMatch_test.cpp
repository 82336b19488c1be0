// The menu's side of a match on the test X server: challenges and room requests with their
// time-out, received challenges and answers, match start, end and leaving, the match chat's
// buttons, the owned items that ready a match, the lobby's player statuses and received images.
// The session and the game record what reaches them; the language texts are "T<n>".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "../app/AppTestSupport.h"
#include "../app/FakeNetworkSession.h"
#include "../net/DevServerFixture.h"
#include "ImageWidget.h"
#include "KivoDezeZerad.h"
#include "KivoHostedGame.h"
#include "KivoMenuState.h"
#include "KivoNetConnection.h"
#include "KivoNetworkSession.h"
#include "KivoOverlay.h"
#include "KivoSessionFactory.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "KolvarApplication.h"
#include "MenuTestSupport.h"
#include "PageView.h"
#include "TextWidget.h"
#include "ToggleButton.h"

namespace {

using Log = std::vector<std::string>;

using menutest::Ids;
using menutest::kPng;

// A hosted game whose answers are fixed: it never reports an active match and it names 4 as the
// most players, which is the second number in the expected "enter room 0 4". The three
// notifications go into the run's log, so their order against the session's requests and the
// toasts can be checked in one list.
class CRecordingGame : public CKivoHostedGame {
public:
    explicit CRecordingGame(Log& log) : m_log(log) {}
    int Enter() override { return 1; }
    int IsMatchActive() override { return 0; }
    int GetMaxPlayers() override { return 4; }
    void StopWaiting() override { m_log.push_back("stop waiting"); }
    void OnGameDataReady() override { m_log.push_back("data ready"); }
    void OnMatchClosed() override { m_log.push_back("match closed"); }

private:
    // Held by reference and shared with the session and the toasts, so the log has to outlive the
    // game.
    Log& m_log;
};

// Every request of a challenge, a room, a match's end and the owned items, one line each.
class CRecordingSession : public CFakeNetworkSession {
public:
    explicit CRecordingSession(Log& log) : m_log(log) {}
    // The ids are written in the order they arrive, so an expected line checks their order as well
    // as their content.
    void SendChallenge(const CKolvarArray<int>& ids, const CKolvarString& text) override
    {
        m_log.push_back("challenge " + Ids(ids) + " '" + Narrow(text) + "'");
    }
    void AnswerChallenge(int id, int answer, const CKolvarString& text) override
    {
        m_log.push_back("answer " + std::to_string(id) + " " + std::to_string(answer) + " '" + Narrow(text) + "'");
    }
    // Returns 1 and keeps no room state, so the menu's own reaction to a sent request is what a
    // test sees.
    int SendEnterRoom(int request, int maxPlayers) override
    {
        m_log.push_back("enter room " + std::to_string(request) + " " + std::to_string(maxPlayers));
        return 1;
    }
    int SendLeaveRoom() override
    {
        m_log.push_back("leave room");
        return 1;
    }
    void RequestItemList(int kind) override { m_log.push_back("item list " + std::to_string(kind)); }
    void RequestShopItems(int kind, int count, int offset) override
    {
        m_log.push_back("shop items " + std::to_string(kind) + " " + std::to_string(count) + " " +
                        std::to_string(offset));
    }
    void SendItemsLoaded() override { m_log.push_back("items loaded"); }
    void SendGameReady() override { m_log.push_back("game ready"); }
    void SendGameResult(const CKolvarArray<int>& ids, const CKolvarArray<int>& results, int flag) override
    {
        m_log.push_back("result " + Ids(ids) + " " + Ids(results) + " " + std::to_string(flag));
    }
    void SendValuePair(int a, int b) override { m_log.push_back("pair " + std::to_string(a) + " " + std::to_string(b)); }
    void SendLogout() override { m_log.push_back("logout"); }
    // The observer is neither stored nor called, so with this session a connection attempt leaves
    // its line in the log and goes no further.
    void Connect(const CKolvarString&, int, LoginObserver*) override { m_log.push_back("connect"); }
    int SendLogin(const CKolvarString&, const CKolvarString&, LoginObserver*) override
    {
        m_log.push_back("login");
        return 1;
    }

private:
    Log& m_log;
};

using CMatchTestFactory = menutest::CSessionFactory<CRecordingSession>;

// Toasts into the log with their kind and seconds.
std::string ToastLine(const CKolvarString& text, int kind, float seconds)
{
    // The seconds are cut to a whole number: 20.0f becomes "20", and anything below one second
    // would read as "0".
    return "toast '" + Narrow(text) + "' " + std::to_string(kind) + " " + std::to_string(int(seconds));
}

// Texts 5 and 37 take the player's name.
const wchar_t* TextFormat(int number)
{
    // The text is formatted twice. With number 5 the first pass turns "T%d %%s" into "T5 %s", and
    // the second puts the name in, giving "T5 Bob". The other numbers end as plain "T3".
    return number == 5 || number == 37 ? L"T%d %%s" : L"T%d";
}

const char* const kScreen = R"(<layout>
  <area width="800" height="480" name="landscape">
    <element type="page_layout" name="menu_root">
      <size w="1" h="1"/>
      <history max-size="10"/>
      <element name="startscreen_root">
        <size w="1" h="1"/>
        <element name="startscreen"><size w="1" h="1"/></element>
        <element name="startscreen_ingame">
          <size w="1" h="1"/><flags visible="0"/>
          <element type="text" name="ingame_text"><size w="1" h="0.1"/><text value="running"/></element>
          <element type="text" name="ingame_text_over"><size w="1" h="0.1"/><flags visible="0"/><text value="over"/></element>
          <element type="button" name="resume">
            <position x="0" y="0.2"/><size w="0.3" h="0.1"/>
            <element type="text" name="resume_label"><size w="0.3" h="0.1"/><text value="to the match"/></element>
            <element type="text" name="resume_label_over"><size w="0.3" h="0.1"/><flags visible="0"/><text value="to the game"/></element>
          </element>
        </element>
      </element>
      <element name="loginscreen_root"><size w="1" h="1"/></element>
      <element name="loading_dialog"><size w="1" h="1"/></element>
      <element name="players_root">
        <size w="1" h="1"/>
        <element type="expand_layout" name="item_a">
          <size w="1" h="0.2"/>
          <element type="button" name="challenge_a"><size w="0.2" h="1"/></element>
        </element>
        <element type="expand_layout" name="item_b">
          <position x="0" y="0.2"/><size w="1" h="0.2"/>
          <element type="button" name="challenge_b"><size w="0.2" h="1"/></element>
        </element>
        <element type="button" name="play"><position x="0" y="0.5"/><size w="0.2" h="0.2"/></element>
      </element>
      <element name="challenge_waiting"><size w="1" h="1"/></element>
      <element name="challenge_received">
        <size w="1" h="1"/>
        <element type="image" name="player_avatar"><size w="0.2" h="0.2"/></element>
        <element type="text" name="player_name"><position x="0.3" y="0"/><size w="0.3" h="0.1"/><text value=""/></element>
        <element type="text" name="player_rank"><position x="0.3" y="0.1"/><size w="0.3" h="0.1"/><text value=""/></element>
        <element type="text" name="player_score"><position x="0.3" y="0.2"/><size w="0.3" h="0.1"/><text value=""/></element>
      </element>
      <element name="chat_root">
        <size w="1" h="1"/>
        <element type="toggle_button" name="rematch-button"><size w="0.2" h="0.2"/></element>
        <element type="button" name="button_back"><position x="0.3" y="0"/><size w="0.2" h="0.2"/></element>
        <element type="image" name="avatar_b"><position x="0.6" y="0"/><size w="0.1" h="0.1"/></element>
        <element type="image" name="avatar_c"><position x="0.7" y="0"/><size w="0.1" h="0.1"/></element>
      </element>
      <element name="shop_root">
        <size w="1" h="1"/>
        <element type="infinite_list" name="shop_page_list"><size w="1" h="0.5"/></element>
        <element type="infinite_list" name="my_items_page_list"><position x="0" y="0.5"/><size w="1" h="0.5"/></element>
      </element>
    </element>
    <element name="kivo_button_root">
      <position x="0.9" y="0"/><size w="0.1" h="0.1"/>
      <element type="button" name="kivo_button"><size w="0.1" h="0.1"/></element>
      <element name="kivo_button_match_spot"><position x="-0.5" y="0.5"/><size w="0.1" h="0.1"/><flags visible="0"/></element>
    </element>
  </area>
</layout>
)";

// The run's log, factory and toasts, made before the run that creates the session and sets the
// toasts.
struct CMatchParts {
    // Declared first because the factory and the toasts below are both built from it; members are
    // constructed in the order of their declaration.
    Log matchLog;
    CMatchTestFactory factory{matchLog};
    menutest::CRecordingToasts toasts{matchLog, ToastLine};
    // Called while the base class CMenuRun is being constructed, so it may use nothing but the
    // members of this struct, which are complete by then.
    menutest::CMenuRunSetup Setup(bool realSession)
    {
        // Has to be chosen before the run starts, because the run asks the factory for its session
        // while it is being constructed.
        factory.real = realSession;
        menutest::CMenuRunSetup setup =
            menutest::OwnPartsSetup(&factory, matchLog, TextFormat, new CRecordingGame(matchLog));
        // The setup gets the address of a member, which stays valid for the whole run because
        // these parts are destroyed after it.
        setup.toasts = &toasts;
        return setup;
    }
};

// The order of the base classes matters. CMatchParts comes first, so the log, the factory and the
// toasts exist when Setup() is evaluated for CMenuRun, and they are destroyed after the menu has
// gone. Swapping the two would hand the run members that are not constructed yet.
class CMatchRun : private CMatchParts, public menutest::CMenuRun {
public:
    // With realSession the pointer `session` stays null, and a test has to reach the session
    // through the application instead.
    explicit CMatchRun(bool realSession = false) : CMenuRun(kScreen, Setup(realSession))
    {
        // A run that did not start has no session to set up. The tests assert `started` right
        // after construction for the same reason, before they touch the menu.
        if (!started)
            return;
        if (!realSession) {
            // The cast is unchecked. It holds because the factory was told not to make a real
            // session, and then CRecordingSession is the type it is instantiated with.
            session = static_cast<CRecordingSession*>(app->GetNetworkSession());
            // The own player's id throughout these tests. A pending challenge with id 77 is
            // therefore the player's own, and an id such as 41 or 5 is somebody else's.
            session->ownPlayerId = 77;
        }
        // The tests begin with the overlay closed, so a later change of IsMenuShown() comes from
        // the call under test.
        CloseOverlay();
    }
    std::string Text(const char* name)
    {
        CTextWidget* text = CTextWidget::Cast(Find(name));
        return text ? Narrow(text->GetText()) : "<none>";
    }

    // Null when the run uses the real session or did not start.
    CRecordingSession* session = nullptr;
};

// The same handler serves both cases. What decides is whether the clicked button sits in a list
// item that carries a player: without one it asks for a room, with one it adds the player to the
// selection and sends the challenge.
TEST(KivoMenuStateChallenge, AnEmptySelectionAsksForARoomAndChosenPlayersAreChallengedInSetOrder)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CMatchRun run;
    ASSERT_TRUE(run.started);
    run.Go("players_root");
    // A button outside any list item: a room for the game's most players, no page.
    EXPECT_EQ(1, CKivoMenuState::OnSendChallenge(run.Find("play"), run.menu));
    // Request 0 with the game's 4 players, followed by the toast. The waiting time for a room is
    // 30 seconds, against 20 for a challenge further down.
    EXPECT_EQ((Log{"enter room 0 4", "toast 'T3' 0 0"}), run.log);
    EXPECT_FLOAT_EQ(30.0f, run.menu->GetChallengeTimeout());
    EXPECT_EQ("players_root", run.Page());
    run.log.clear();

    // The list items keep bare pointers to these two locals, which is why the user data is cleared
    // again before they go out of scope.
    PlayerListItem a, b;
    a.playerId = 31;
    b.playerId = 12;
    run.Find("item_a")->SetUserData(&a);
    run.Find("item_b")->SetUserData(&b);
    // The selection grows from click to click and each click sends all of it. 31 goes out alone,
    // then 12 joins and is sorted in front, giving "12,31". The second click on 31 adds nothing,
    // because the set already holds it, but the challenge is still sent again.
    CKivoMenuState::OnSendChallenge(run.Find("challenge_a"), run.menu);
    CKivoMenuState::OnSendChallenge(run.Find("challenge_b"), run.menu);
    CKivoMenuState::OnSendChallenge(run.Find("challenge_a"), run.menu);
    EXPECT_EQ((Log{"challenge 31 ''", "challenge 12,31 ''", "challenge 12,31 ''"}), run.log);
    // Sending a challenge marks the own id as pending. The time-out later uses this to tell an own
    // challenge from a received one.
    EXPECT_EQ(77, run.menu->GetPendingChallengeId());
    EXPECT_FLOAT_EQ(20.0f, run.menu->GetChallengeTimeout());
    EXPECT_EQ("challenge_waiting", run.Page());
    // Both pointers are withdrawn while the objects still exist; the widgets live on in the run,
    // which is destroyed after the locals.
    run.Find("item_a")->SetUserData(nullptr);
    run.Find("item_b")->SetUserData(nullptr);
}

// The time-out does up to three things: it leaves the room, it withdraws the challenge with answer
// 0 if the pending id is the own one, and it closes the waiting page if that page is current. The
// cases vary the id and the page independently.
TEST(KivoMenuStateChallenge, TheTimeOutLeavesTheRoomWithdrawsAnOwnChallengeAndLeavesOnlyTheWaitingPage)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    struct Case {
        const char* what;
        int pending;       // the pending challenge id when the time runs out
        bool onWaiting;    // the waiting page is current
        Log expected;
    };
    // In the second case the pending id 5 belongs to another player, so no "answer" line may
    // follow: answering would refuse a challenge the player has not decided on.
    const std::vector<Case> cases = {
        {"own challenge on the waiting page", 77, true, {"leave room", "answer 77 0 ''"}},
        {"a challenge received meanwhile", 5, true, {"leave room"}},
        {"own challenge, another page", 77, false, {"leave room", "answer 77 0 ''"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMatchRun run;
        ASSERT_TRUE(run.started);
        run.Go("players_root");
        PlayerListItem a;
        a.playerId = 31;
        run.Find("item_a")->SetUserData(&a);
        // Starts the 20 second time-out, opens the waiting page and makes 77 the pending id. The
        // lines below then change the page and the id to fit the case.
        CKivoMenuState::OnSendChallenge(run.Find("challenge_a"), run.menu);
        run.Find("item_a")->SetUserData(nullptr);
        if (!c.onWaiting)
            run.Go("chat_root");
        // Overwrites the 77 set by the click, as a challenge received in the meantime would do.
        run.menu->SetPendingChallengeId(c.pending);
        run.log.clear();
        // 19 of the 20 seconds pass and nothing may be sent yet. The next step of 1.5 brings the
        // total to 20.5 and crosses the limit.
        run.menu->Update(19.0f);
        EXPECT_EQ(Log{}, run.log);
        run.menu->Update(1.5f);
        EXPECT_EQ(c.expected, run.log);
        // From the waiting page the menu goes back to the player list. Any other page is left as
        // it is, here the chat.
        EXPECT_EQ(std::string(c.onWaiting ? "players_root" : "chat_root"), run.Page());
        EXPECT_FLOAT_EQ(0.0f, run.menu->GetChallengeTimeout());
        run.log.clear();
        // A time-out of 0 means that none is running, so more time must not send the leave or the
        // answer a second time.
        run.menu->Update(5.0f);
        EXPECT_EQ(Log{}, run.log);
    }
}

// Covers both directions: first the page and the answers to a received challenge, then the codes
// that come back from other players and from the own id.
TEST(KivoMenuStateChallenge, AReceivedChallengeFillsItsPageAndToastsAndTheAnswersFollowTheirCodes)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CMatchRun run;
    ASSERT_TRUE(run.started);
    run.menu->OnChallengeReceived(run.session, 41, CKolvarString("Ann"), CKolvarString("x"), 3, 1200);
    EXPECT_EQ("Ann", run.Text("player_name"));
    EXPECT_EQ("3", run.Text("player_rank"));
    EXPECT_EQ("1200", run.Text("player_score"));
    EXPECT_EQ(41, run.menu->GetPendingChallengeId());
    // One toast of kind 3 for 20 seconds, as long as the time-out of a sent challenge. The name
    // Ann fills the placeholder of text 37.
    EXPECT_EQ((Log{"toast 'T37 Ann' 3 20"}), run.log);
    // Accepting sends 1 and rejecting sends 0, both to the pending id 41. The second call works
    // because the first one leaves that id in place.
    EXPECT_EQ(1, CKivoMenuState::OnAcceptChallenge(nullptr, run.menu));
    EXPECT_EQ(1, CKivoMenuState::OnRejectChallenge(nullptr, run.menu));
    EXPECT_EQ((Log{"toast 'T37 Ann' 3 20", "answer 41 1 ''", "answer 41 0 ''"}), run.log);

    struct Case {
        int player;
        int answer;
        Log expected;
    };
    // For another player, codes 0, 2 and 3 each have a toast and 1 is silent, while unknown codes
    // such as 7 and -1 make the game stop waiting. For the own id 77, code 2 does both: it stops
    // the waiting and shows text 4.
    const std::vector<Case> cases = {
        {41, 0, {"toast 'T5 Bob' 0 0"}},
        {41, 1, {}},
        {41, 2, {"toast 'T6' 0 0"}},
        {41, 3, {"toast 'T7' 0 0"}},
        {41, 7, {"stop waiting"}},
        {41, -1, {"stop waiting"}},
        {77, 1, {}},
        {77, 2, {"stop waiting", "toast 'T4' 0 0"}},
        {77, 7, {"stop waiting"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.player) + " answers " + std::to_string(c.answer));
        // Visiting the start page first puts it beneath the challenge page, so closing the
        // challenge page leads to a known place in each round of the loop.
        run.Go("startscreen_root");
        run.Go("challenge_received");
        run.log.clear();
        run.menu->OnChallengeAnswer(run.session, c.player, CKolvarString("Bob"), CKolvarString(), c.answer);
        EXPECT_EQ(c.expected, run.log);
        EXPECT_EQ("startscreen_root", run.Page());
    }
}

TEST(KivoMenuStateMatch, StartAndEndSwitchThePagesAndTheGameHearsTheEnd)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CMatchRun run;
    ASSERT_TRUE(run.started);
    run.Go("challenge_waiting");
    // Switched on beforehand, so that the state 0 checked after the start proves a reset and not
    // just the initial value.
    CToggleButton::Cast(run.Find("rematch-button"))->SetState(1);
    // The start replaces the waiting page with the chat but hides the menu, because the game is on
    // screen now. It also swaps the two faces of the start page, so a player who opens the menu
    // during the match finds the in-match one.
    run.menu->OnMatchStarted();
    EXPECT_EQ(1, run.menu->IsInMatch());
    EXPECT_EQ(1, run.menu->IsRematchPossible());
    EXPECT_EQ("chat_root", run.Page());
    EXPECT_FALSE(run.menu->IsMenuShown());
    EXPECT_EQ(0, CToggleButton::Cast(run.Find("rematch-button"))->GetState());
    EXPECT_TRUE(run.Find("startscreen_ingame")->IsVisible());
    EXPECT_FALSE(run.Find("startscreen")->IsVisible());

    run.menu->OnMatchEnded();
    EXPECT_EQ(0, run.menu->IsInMatch());
    EXPECT_EQ("startscreen_root", run.Page());
    EXPECT_EQ((Log{"match closed"}), run.log);
    run.log.clear();

    // Session flags: bit 0 ends the match and asks for the owned items again.
    run.menu->OnSessionFlags(2);
    EXPECT_EQ(Log{}, run.log);
    run.menu->OnSessionFlags(3);
    EXPECT_EQ((Log{"match closed", "item list 1025"}), run.log);
    run.log.clear();
    run.menu->OnMatchStarted();
    // Three values are told apart: 1 keeps the match going, 256 takes away the chance of a rematch
    // but leaves the match running, and 0 ends it.
    run.menu->OnGameConnectionChanged(1);
    EXPECT_EQ(1, run.menu->IsInMatch());
    run.menu->OnGameConnectionChanged(256);
    EXPECT_EQ(0, run.menu->IsRematchPossible());
    EXPECT_EQ(1, run.menu->IsInMatch());
    run.menu->OnGameConnectionChanged(0);
    EXPECT_EQ(0, run.menu->IsInMatch());
    // Looks at the last line alone, since the start and the earlier connection changes are not the
    // subject here.
    EXPECT_EQ("match closed", run.log.back());
}

TEST(KivoMenuStateMatch, TheInMatchStartPageSaysTheMatchIsOverOnceItsResultIsIn)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CMatchRun run;
    ASSERT_TRUE(run.started);
    // {ingame_text, ingame_text_over, resume_label, resume_label_over} shown.
    auto faces = [&run]() {
        std::vector<bool> shown;
        // The widgets are looked up by name at each call, so the same lambda still works after
        // RebuildMenu() has replaced the tree.
        for (const char* name : {"ingame_text", "ingame_text_over", "resume_label", "resume_label_over"})
            shown.push_back(run.Find(name)->IsVisible());
        return shown;
    };
    const std::vector<bool> running = {true, false, true, false}, over = {false, true, false, true};
    const CKolvarArray<int> none;

    run.menu->OnMatchStarted();
    EXPECT_EQ(running, faces());
    EXPECT_EQ(0, run.menu->IsMatchOver());
    // The game's end submits the result: the room stays open, the page says the match is over.
    run.app->SubmitMatchResult(none, none, 0);
    EXPECT_EQ(1, run.menu->IsInMatch());
    EXPECT_EQ(1, run.menu->IsMatchOver());
    EXPECT_EQ(over, faces());
    EXPECT_TRUE(run.Find("startscreen_ingame")->IsVisible());
    // Asking for a rematch keeps it so, and so does a rebuild of the tree.
    run.app->ChooseAfterMatch(1, 0);
    EXPECT_EQ(over, faces());
    ASSERT_EQ(1, run.menu->RebuildMenu());
    EXPECT_EQ(over, faces());
    // The rematch starts: the match runs again.
    run.menu->OnMatchStarted();
    EXPECT_EQ(running, faces());
    // A result outside a match changes nothing; the next match's page starts as running.
    run.menu->OnMatchEnded();
    EXPECT_FALSE(run.Find("startscreen_ingame")->IsVisible());
    // The match has ended by now, so this call must not mark a match as over; otherwise the next
    // match would open with the wrong texts.
    run.menu->UpdateChatButtons(1);
    EXPECT_EQ(0, run.menu->IsMatchOver());
    run.menu->OnMatchStarted();
    EXPECT_EQ(running, faces());
}

TEST(KivoMenuStateMatch, ThePlatformButtonStandsOnItsMatchSpotWhileTheGameShows)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CMatchRun run;
    ASSERT_TRUE(run.started);
    // Captured by reference in the lambda below, so assigning a new widget after the rebuild is
    // enough for `at` to measure that one.
    CWidget* root = run.Find("kivo_button_root");
    auto at = [&root]() { return std::make_pair(root->GetRect().left, root->GetRect().top); };
    // 0.9 of the width 800 is 720, and the top is 0.
    const auto home = std::make_pair(720, 0);
    // The spot lies 400 px left of and 240 px below the button, in the root's coordinates.
    const auto spot = std::make_pair(320, 240);
    EXPECT_EQ(home, at());

    run.menu->OnMatchStarted();
    EXPECT_FALSE(run.menu->IsMenuShown());
    EXPECT_EQ(spot, at());
    // The overlay over the match: the button where the pages expect it, and back.
    run.menu->ShowMenu(true);
    EXPECT_EQ(home, at());
    run.menu->ShowMenu(false);
    EXPECT_EQ(spot, at());
    // A rebuild puts the new tree's button on the spot too.
    ASSERT_EQ(1, run.menu->RebuildMenu());
    // The earlier pointer belongs to the replaced tree, so the widget has to be found again before
    // its position is read.
    root = run.Find("kivo_button_root");
    EXPECT_EQ(spot, at());
    // The spot outlives the result while the room is open; the match's end brings the button home.
    run.app->SubmitMatchResult(CKolvarArray<int>(), CKolvarArray<int>(), 0);
    EXPECT_EQ(spot, at());
    run.menu->OnMatchEnded();
    EXPECT_EQ(home, at());
    // A lost game connection ends the match too.
    run.menu->OnMatchStarted();
    EXPECT_EQ(spot, at());
    // The value 0 takes the same way home as OnMatchEnded(), so the button does not depend on
    // which of the two messages ends the match.
    run.menu->OnGameConnectionChanged(0);
    EXPECT_EQ(home, at());
    // Outside a match the overlay's closing leaves the button home.
    run.menu->ShowMenu(true);
    run.menu->ShowMenu(false);
    EXPECT_EQ(home, at());
}

// Leaving submits a result in which the own player gets the last place, equal to the number of
// players, and the others get 1. With two players that is 1,2, with three it is 1,3,1.
TEST(KivoMenuStateMatch, LeavingReportsTheOwnPlayerAsLastAndOthersAsWinners)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    for (int players : {2, 3}) {
        SCOPED_TRACE(players);
        CMatchRun run;
        ASSERT_TRUE(run.started);
        // Declared after the run and so destroyed before it. The session's pointer to it is
        // therefore reset at the end of each round.
        CDezeZerad lobby;
        lobby.Init(2, 4);
        // The own id 77 sits in the middle, so with three players the last place has to follow the
        // id and not the position in the list.
        const int ids[] = {5, 77, 9};
        for (int i = 0; i < players; ++i) {
            CKivoPlayer* player = new CKivoPlayer;
            player->playerId = ids[i];
            ASSERT_EQ(1, lobby.AddPlayer(player));
        }
        run.session->lobby = &lobby;
        run.menu->OnMatchStarted();
        run.log.clear();
        // The result has to be the first line; closing the match may add more lines after it, and
        // those are not checked here.
        EXPECT_EQ(1, CKivoMenuState::OnChatExit(nullptr, run.menu));
        ASSERT_FALSE(run.log.empty());
        EXPECT_EQ(players == 2 ? "result 5,77 1,2 1" : "result 5,77,9 1,3,1 1", run.log.front());
        EXPECT_EQ(1, run.menu->IsLeftMatch());
        EXPECT_EQ(0, run.menu->IsInMatch());
        EXPECT_EQ("startscreen_root", run.Page());
        // Nothing opens the chat after leaving.
        run.menu->OpenMatchChat(0);
        EXPECT_EQ("startscreen_root", run.Page());
        run.session->lobby = nullptr;
        lobby.Clear();
    }
}

// The argument of OpenMatchChat() matters as long as the chat has not been opened in this match: 0
// opens it, another value leaves the match. Once it has been open, a non-zero value just shows it
// again.
TEST(KivoMenuStateMatch, TheMatchChatOpensOnlyOnceAskedToAndItsButtonsFollowTheRematchOffer)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    {
        CMatchRun run;
        ASSERT_TRUE(run.started);
        run.menu->OnMatchStarted();
        // The start of a match already lands on the chat page, so the test moves away first to see
        // whether the call brings the chat back.
        run.Go("startscreen_root");
        // A non-zero value before the chat was opened leaves the match.
        run.menu->OpenMatchChat(1);
        EXPECT_EQ(1, run.menu->IsLeftMatch());
        EXPECT_EQ(0, run.menu->IsMatchChatOpen());
    }
    CMatchRun run;
    ASSERT_TRUE(run.started);
    run.menu->OnMatchStarted();
    run.Go("startscreen_root");
    run.menu->OpenMatchChat(0);
    EXPECT_EQ("chat_root", run.Page());
    EXPECT_TRUE(run.menu->IsMenuShown());
    run.Go("startscreen_root");
    run.menu->OpenMatchChat(1);
    EXPECT_EQ("chat_root", run.Page());
    EXPECT_EQ(0, run.menu->IsLeftMatch());

    // The rematch button needs two things at once, a non-zero argument here and a rematch that is
    // still possible. The two steps that follow remove one condition at a time, and each is enough
    // to hide the button.
    run.menu->UpdateChatButtons(1);
    EXPECT_TRUE(run.Find("rematch-button")->IsVisible());
    EXPECT_TRUE(run.Find("button_back")->IsVisible());
    run.menu->SetRematchPossible(0);
    run.menu->UpdateChatButtons(1);
    EXPECT_FALSE(run.Find("rematch-button")->IsVisible());
    run.menu->SetRematchPossible(1);
    run.menu->UpdateChatButtons(0);
    EXPECT_FALSE(run.Find("rematch-button")->IsVisible());

    EXPECT_EQ(1, CKivoMenuState::OnChatRematch(nullptr, run.menu));
    EXPECT_EQ(1, run.menu->IsRematchRequested());
    run.log.clear();
    // The pair is handed to the session unchanged, including a negative number.
    EXPECT_EQ(1, run.menu->SendValuePair(3, -4));
    EXPECT_EQ((Log{"pair 3 -4"}), run.log);
}

ShopGroupData Group(int id, int type, int value4, int items)
{
    // itemCount is the number the menu adds up to learn how many items to expect; type and value4
    // are copied to the owned items of that group.
    ShopGroupData g;
    g.groupId = id;
    g.groupType = type;
    g.value4 = value4;
    g.itemCount = items;
    return g;
}

CKolvarArray<ShopItemData> Items(int first, int n, int groupId)
{
    CKolvarArray<ShopItemData> items;
    // Each field differs from item to item, so a mixed-up field shows in the comparison. For i = 1
    // and first = 1 this gives item 2 with count 1, data file 1001 and value -1.
    for (int i = 0; i < n; ++i) {
        ShopItemData item;
        item.itemId = first + i;
        item.groupId = groupId;
        item.count = i;
        // Odd items carry 5 rather than 1, to show that the menu turns any non-zero value into 1.
        item.enabled = i % 2 ? 5 : 0;
        item.dataFileId = 1000 + i;
        item.value14 = -i;
        items.SetAtGrow(i, item);
    }
    return items;
}

// The announced groups fix the expected total, and each page that arrives either triggers the
// request for the next one or ends the fetch. The two kinds share this path and differ in the
// final message.
TEST(KivoMenuStateOwnedItems, PagesOfAHundredUntilTheGroupsAreCompleteThenOneReadyMessage)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CMatchRun run;
    ASSERT_TRUE(run.started);
    struct Case {
        int kind;
        const char* done;
    };
    for (const Case& c : {Case{1025, "game ready"}, Case{513, "items loaded"}}) {
        SCOPED_TRACE(c.kind);
        run.log.clear();
        // The flag survives from one fetch to the next, so it is cleared before each kind to make
        // the later check meaningful.
        run.menu->SetItemsLoaded(0);
        CKolvarArray<ShopGroupData> groups;
        groups.SetAtGrow(0, Group(7, 4, 70, 150));
        groups.SetAtGrow(1, Group(8, 2, 80, 30));
        // 150 and 30 add up to 180, and the first page of 100 from offset 0 is requested at once.
        run.menu->OnItemList(c.kind, groups);
        EXPECT_EQ(180, run.menu->GetOwnedItemsExpected());
        // 100 of 180 have arrived, so the next page is requested from offset 100. The 80 items
        // that follow complete the total, and the closing message goes out instead of a third
        // request.
        run.menu->OnShopItems(c.kind, 0, Items(1, 100, 7));
        run.menu->OnShopItems(c.kind, 100, Items(101, 80, 9));
        const std::string k = std::to_string(c.kind);
        EXPECT_EQ((Log{"shop items " + k + " 100 0", "shop items " + k + " 100 100", c.done}), run.log);
        // Kind 513 alone sets the flag; kind 1025 ends with the game's ready message and leaves it
        // at 0.
        EXPECT_EQ(c.kind == 513 ? 1 : 0, run.menu->IsItemsLoaded());
        EXPECT_EQ(0, run.menu->GetOwnedItemsExpected());
        const CKolvarArray<CKivoOwnedGame>* owned = run.menu->GetOwnedGames();
        // Still 180 in the second round and not 360, because a new list starts the collection
        // afresh.
        ASSERT_EQ(180, owned->count);
        // The second item, i = 1: its enabled value 5 is stored as 1, and the group's value 70 and
        // type 4 come from the announcement of group 7.
        const CKivoOwnedGame& first = owned->data[1];
        EXPECT_EQ((std::vector<int>{1, 2, 1, 1001, 70, -1, 4}),
                  (std::vector<int>{first.enabled, first.itemId, first.count, first.dataFileId, first.groupValue,
                                    first.itemValue, first.groupType}));
        // An item of a group that was not announced.
        const CKivoOwnedGame& stray = owned->data[100];
        EXPECT_EQ((std::vector<int>{0, 101, -1, 0}),
                  (std::vector<int>{stray.enabled, stray.itemId, stray.groupValue, stray.groupType}));
    }
    // Other list kinds are not owned items of the game.
    run.log.clear();
    CKolvarArray<ShopGroupData> groups;
    groups.SetAtGrow(0, Group(7, 4, 70, 5));
    run.menu->OnItemList(1, groups);
    run.menu->OnShopItems(1, 0, Items(1, 5, 7));
    EXPECT_EQ(Log{}, run.log);
    // The list left by the last fetch must be untouched: kind 1 neither clears it nor adds to it.
    EXPECT_EQ(180, run.menu->GetOwnedGames()->count);
    // A session-flags event empties the list.
    run.menu->OnSessionFlags(0);
    EXPECT_EQ(0, run.menu->GetOwnedGames()->count);
}

// The server may hold fewer items than it announced. The empty page is what stops the menu from
// asking for offset 100 again and again.
TEST(KivoMenuStateOwnedItems, AnEmptyPageBeforeTheAnnouncedCountEndsTheFetchOnce)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CMatchRun run;
    ASSERT_TRUE(run.started);
    CKolvarArray<ShopGroupData> groups;
    groups.SetAtGrow(0, Group(7, 4, 70, 150));
    run.menu->OnItemList(1025, groups);
    run.menu->OnShopItems(1025, 0, Items(1, 100, 7));
    // 50 of the 150 announced items are still missing, yet the ready message is sent once and the
    // expected count returns to 0.
    run.menu->OnShopItems(1025, 100, CKolvarArray<ShopItemData>());
    EXPECT_EQ((Log{"shop items 1025 100 0", "shop items 1025 100 100", "game ready"}), run.log);
    EXPECT_EQ(100, run.menu->GetOwnedGames()->count);
    EXPECT_EQ(0, run.menu->GetOwnedItemsExpected());

    // The next fetch starts from an empty list, and a group announced again with another type
    // and value is read as announced now.
    run.log.clear();
    // The same group id 7 with type 5 and value 71 instead of 4 and 70; if the old announcement
    // were kept, the item below would still show the earlier pair.
    groups.SetAtGrow(0, Group(7, 5, 71, 1));
    run.menu->OnItemList(1025, groups);
    run.menu->OnShopItems(1025, 0, Items(1, 1, 7));
    EXPECT_EQ((Log{"shop items 1025 100 0", "game ready"}), run.log);
    ASSERT_EQ(1, run.menu->GetOwnedGames()->count);
    EXPECT_EQ(5, run.menu->GetOwnedGames()->data[0].groupType);
    EXPECT_EQ(71, run.menu->GetOwnedGames()->data[0].groupValue);
}

// Negative statuses end the session's stay in the lobby, others pass silently. In both negative
// cases the game stops waiting before the toast appears, text 9 for -2 and text 8 for -1.
TEST(KivoMenuStateLobby, APlayerStatusOfMinusTwoLogsOutAndMinusOneLogsInAgain)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    for (int status : {0, 5}) {
        CMatchRun run;
        ASSERT_TRUE(run.started);
        run.menu->OnLobbyPlayers(run.session, 0, 1, status);
        EXPECT_EQ(Log{}, run.log) << status;
    }
    {
        CMatchRun run;
        ASSERT_TRUE(run.started);
        run.menu->OnLobbyPlayers(run.session, 0, 1, -2);
        // More lines may follow from the logout or the new login, so the length is a lower bound
        // and just the first two lines are compared.
        ASSERT_GE(run.log.size(), 2u);
        EXPECT_EQ("stop waiting", run.log[0]);
        EXPECT_EQ("toast 'T9' 0 0", run.log[1]);
    }
    {
        CMatchRun run;
        ASSERT_TRUE(run.started);
        run.menu->OnLobbyPlayers(run.session, 0, 1, -1);
        ASSERT_GE(run.log.size(), 2u);
        EXPECT_EQ("stop waiting", run.log[0]);
        EXPECT_EQ("toast 'T8' 0 0", run.log[1]);
    }
}

// Pictures are shared through the application under a name made of a prefix and the player's id.
// The test follows the reference count from the first decode through sharing and release, then
// checks that a failed decode leaves nothing behind under its name.
TEST(KivoMenuStateImages, OneDecodePerCacheNameReferencesBackAndACorruptPictureKeepsTheDefault)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CMatchRun run;
    ASSERT_TRUE(run.started);
    const char* png = reinterpret_cast<const char*>(kPng);
    const CKolvarString name("player_avatar_icon_41");
    CWidget* widgets[] = {run.Find("player_avatar"), run.Find("avatar_b"), run.Find("avatar_c")};
    ASSERT_EQ(1, run.menu->ShowReceivedImage(widgets[0], name, png, int(sizeof kPng)));
    CKolvarSurface* surface = CImageWidget::Cast(widgets[0])->GetImage();
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(2, surface->GetWidth());
    // One reference, held by the widget; the cache entry itself does not count as a user.
    EXPECT_EQ(1, run.app->GetReferences(surface));
    // Later widgets of that name reuse the surface even without bytes.
    EXPECT_EQ(1, run.menu->ShowReceivedImage(widgets[1], name, nullptr, 0));
    EXPECT_EQ(1, run.menu->ShowReceivedImage(widgets[2], name, png, int(sizeof kPng)));
    for (CWidget* w : widgets)
        EXPECT_EQ(surface, CImageWidget::Cast(w)->GetImage());
    EXPECT_EQ(3, run.app->GetReferences(surface));
    // Taking the image off a widget gives its reference back, which brings the count from 3 to 1.
    CImageWidget::Cast(widgets[1])->SetImage(nullptr);
    CImageWidget::Cast(widgets[2])->SetImage(nullptr);
    EXPECT_EQ(1, run.app->GetReferences(surface));

    // A received challenge from the same player keeps the picture; the challenger's image for
    // another player that does not decode leaves the default avatar and no entry.
    run.menu->OnChallengeReceived(run.session, 41, CKolvarString("Ann"), CKolvarString(), 1, 1);
    EXPECT_EQ(surface, CImageWidget::Cast(widgets[0])->GetImage());
    // No picture is known for player 42, so the avatar must not go on showing the one of player
    // 41.
    run.menu->OnChallengeReceived(run.session, 42, CKolvarString("Bob"), CKolvarString(), 1, 1);
    CKolvarSurface* fallback = CImageWidget::Cast(widgets[0])->GetImage();
    EXPECT_NE(surface, fallback);
    // A correct PNG signature followed by plain text: it passes a look at the first bytes and
    // fails when it is decoded. The size passed below leaves out the terminating zero.
    const char corrupt[] = "\x89PNG\r\n\x1a\nnot a picture";
    run.menu->OnChallengerImage(run.session, 42, corrupt, int(sizeof corrupt - 1));
    EXPECT_EQ(fallback, CImageWidget::Cast(widgets[0])->GetImage());
    EXPECT_EQ(nullptr, run.app->FindSurface(CKolvarString("player_avatar_icon_42"), nullptr));
    // A failed decode returns 8 instead of 1. The widget's image was taken off above and stays
    // empty, since this call sets no default picture.
    EXPECT_EQ(8, run.menu->ShowReceivedImage(widgets[1], CKolvarString("player_avatar_icon_42"), corrupt,
                                             int(sizeof corrupt - 1)));
    EXPECT_EQ(nullptr, CImageWidget::Cast(widgets[1])->GetImage());
    // The good picture arrives: the avatar shows it.
    run.menu->OnChallengerImage(run.session, 42, png, int(sizeof kPng));
    CKolvarSurface* own = CImageWidget::Cast(widgets[0])->GetImage();
    EXPECT_NE(fallback, own);
    EXPECT_EQ(1, run.app->GetReferences(own));
}

// ---- Against the development server, with the real session ----

// The elements of the messages of that type the server received, as its log shows them.
std::vector<std::string> Received(const DevServerFixture& server, int type)
{
    // The file is read from the start at each call, so a test can poll this function until the
    // expected number of messages has been logged.
    std::vector<std::string> out;
    std::ifstream log(server.LogPath());
    // The comma and space after the number belong to the pattern; without them type 9 would also
    // match 94 and 96.
    const std::string kind = "\"type\": " + std::to_string(type) + ", ";
    for (std::string line; std::getline(log, line);) {
        if (line.find("\"direction\": \"in\"") == std::string::npos || line.find(kind) == std::string::npos)
            continue;
        // 12 is the length of the text "elements": with its quotes, colon and space, so the cut
        // begins at the value and ends before the hex field. A message without elements still adds
        // an empty string, which keeps the count of messages right.
        const size_t at = line.find("\"elements\": ");
        const size_t end = line.find(", \"hex\"");
        out.push_back(at == std::string::npos ? "" : line.substr(at + 12, end - at - 12));
    }
    return out;
}

// The id of the last lobby link in the server's list.
std::string LastLobbyLink(DevServerFixture& server)
{
    std::string answer = server.Control("list"), id;
    size_t at = 0;
    while ((at = answer.find(":lobby:", at)) != std::string::npos) {
        // The id stands between the last space and ":lobby:". In "ok 3:lobby:x 5:lobby:y" the
        // first hit gives 3 and the second 5, and the last one wins. Without a space, rfind
        // returns npos, and adding 1 wraps to 0, the start of the text.
        size_t start = answer.rfind(' ', at) + 1;
        id = answer.substr(start, at - start);
        // Steps past the hit just handled; otherwise find would return the same position for ever.
        ++at;
    }
    return id;
}

class KivoMenuStateServer : public ::testing::Test {
protected:
    void SetUp() override { MENU_SKIP_WITHOUT_DISPLAY(); }
    // A guest logged in through the menu on a server started with those arguments.
    bool LogIn(const std::vector<std::string>& arguments)
    {
        // The server has to run before the menu is created and told its port. A failed start is
        // reported with the server's own text, and the caller's ASSERT_TRUE then ends the test.
        if (!server.Start(arguments)) {
            ADD_FAILURE() << server.ErrorText();
            return false;
        }
        run.reset(new CMatchRun(true));
        if (!run->started)
            return false;
        // The address has to be set before the login begins, as the login is what opens the
        // connection. The port is asked from the server because it is not a fixed number.
        run->menu->SetDefaultServer(CKolvarString("127.0.0.1"), server.Port("lobby"));
        run->menu->LoginAsGuest();
        // The login goes over a real connection, so the menu is pumped until its state reaches 2;
        // the result is false if that does not happen in time.
        return run->Pump([&] { return run->menu->GetLoginState() == 2; });
    }
    // The run's own `session` pointer is null with the real session, so these tests go through the
    // interface.
    IKivoNetworkSession* Session() { return run->app->GetNetworkSession(); }

    // Declared before the run, so the run is destroyed first and its session closes while the
    // server is still alive.
    DevServerFixture server;
    std::unique_ptr<CMatchRun> run;
};

TEST_F(KivoMenuStateServer, ARoomRequestAndItsTimeOutLeaveTheRoomOnceAndTheOwnedItemsEndInItemsLoaded)
{
    ASSERT_TRUE(LogIn({}));
    run->Go("players_root");
    EXPECT_EQ(1, CKivoMenuState::OnSendChallenge(run->Find("play"), run->menu));
    // Both sides are awaited: the server has logged the request, and the client has processed the
    // answer that puts it in the room. Without the second part the time-out below could fire
    // before there is a room to leave.
    ASSERT_TRUE(run->Pump([&] { return Received(server, 7).size() == 1 && Session()->IsInRoom(); }));
    EXPECT_EQ("{\"0\": 28, \"1\": 0, \"2\": 4}", Received(server, 7)[0]);
    EXPECT_EQ("players_root", run->Page());
    // The time-out leaves the room; a second one, out of the room, sends nothing.
    run->menu->Update(30.5f);
    ASSERT_TRUE(run->Pump([&] { return Received(server, 9).size() == 1; }));
    EXPECT_EQ(0, Session()->IsInRoom());
    EXPECT_EQ(1, CKivoMenuState::OnSendChallenge(run->Find("play"), run->menu));
    ASSERT_TRUE(run->Pump([&] { return Received(server, 7).size() == 2; }));
    // Leaving by hand does not stop the menu's time-out, so the next Update() meets an expired
    // request while the session is already outside the room.
    Session()->SendLeaveRoom();
    ASSERT_TRUE(run->Pump([&] { return Received(server, 9).size() == 2; }));
    run->menu->Update(30.5f);
    // Half a second of pumping gives an unwanted leave message time to reach the server's log
    // before the count is taken.
    run->Pump([] { return false; }, 0.5);
    EXPECT_EQ(2u, Received(server, 9).size());

    // The owned items of the game (the server's world holds two in the groups of kind 513).
    Session()->RequestItemList(513);
    // Message 94 is what the finished fetch of kind 513 sends. By then a single page request has
    // been enough, 100 items from offset 0.
    ASSERT_TRUE(run->Pump([&] { return Received(server, 94).size() == 1; }));
    EXPECT_EQ((std::vector<std::string>{"{\"0\": 513, \"1\": 100, \"2\": 0}"}), Received(server, 96));
    // The server's answer to ItemsLoaded, its (empty) list of the game's data files, ends the
    // data step: the game is told once, the flag is spent and the loading dialog goes.
    ASSERT_TRUE(run->Pump([&] {
        return run->menu->IsItemsLoaded() == 0 && run->menu->GetOwnedGames()->count == 2 &&
               std::count(run->log.begin(), run->log.end(), "data ready") > 0;
    }));
    EXPECT_NE("loading_dialog", run->Page());
    ASSERT_EQ(2, run->menu->GetOwnedGames()->count);
    EXPECT_EQ(0, run->menu->GetOwnedItemsExpected());
}

TEST_F(KivoMenuStateServer, TheBotsChallengeFillsThePageWithItsAvatarAndIsRefusedThenAccepted)
{
    ASSERT_TRUE(LogIn({"--bot", "--bot-wait", "30"}));
    const std::string link = LastLobbyLink(server);
    ASSERT_FALSE(link.empty());
    // The position 0 means that the server's answer begins with "ok "; anything else is a refused
    // command.
    ASSERT_EQ(0u, server.Control("challenge " + link).find("ok "));
    // 900 is the bot's player id. It appears again in the picture's name and in the answer sent to
    // the server.
    ASSERT_TRUE(run->Pump([&] { return run->menu->GetPendingChallengeId() == 900; }));
    EXPECT_EQ("Zuzu the bot", run->Text("player_name"));
    EXPECT_EQ("1", run->Text("player_rank"));
    EXPECT_EQ("1800", run->Text("player_score"));
    EXPECT_EQ("toast 'T37 Zuzu the bot' 3 20", run->log.back());
    // The challenger's picture follows: the server's 64-pixel picture of the bot.
    CImageWidget* avatar = CImageWidget::Cast(run->Find("player_avatar"));
    ASSERT_TRUE(run->Pump([&] {
        // The lookup takes a reference, so it is given back at once; otherwise each round of
        // polling would raise the count. Afterwards the pointer is just compared with the avatar's
        // image.
        CKolvarSurface* s = run->app->FindSurface(CKolvarString("player_avatar_icon_900"), nullptr);
        run->app->ReleaseSurface(s);
        return s && avatar->GetImage() == s;
    }));
    EXPECT_EQ(64, avatar->GetImage()->GetWidth());

    run->Go("challenge_received");
    CKivoMenuState::OnRejectChallenge(nullptr, run->menu);
    ASSERT_TRUE(run->Pump([&] { return Received(server, 40).size() == 1; }));
    // Element 0 is the answer, 0 for a refusal and 1 for an acceptance. The comma in the pattern
    // keeps a longer number from matching.
    EXPECT_NE(std::string::npos, Received(server, 40)[0].find("\"0\": 0,"));
    ASSERT_EQ(0u, server.Control("challenge " + link).find("ok "));
    // The log still holds the toast of the first challenge, which would match by itself, so at
    // least two lines are required.
    ASSERT_TRUE(run->Pump([&] { return run->log.size() >= 2 && run->log.back().find("T37") != std::string::npos; }));
    CKivoMenuState::OnAcceptChallenge(nullptr, run->menu);
    ASSERT_TRUE(run->Pump([&] { return Received(server, 40).size() == 2; }));
    EXPECT_NE(std::string::npos, Received(server, 40)[1].find("\"0\": 1,"));
    // Element 3 carries the id of the challenger who is being answered.
    EXPECT_NE(std::string::npos, Received(server, 40)[1].find("\"3\": 900"));
}

TEST_F(KivoMenuStateServer, APushedLobbyStatusOfMinusTwoLogsOut)
{
    ASSERT_TRUE(LogIn({}));
    run->log.clear();
    ASSERT_EQ("ok", server.Control("push " + LastLobbyLink(server) + " players -2"));
    ASSERT_TRUE(run->Pump([&] { return run->log.size() >= 2; }));
    // The range of two entries exists because the pump above waited for them. Lines that the
    // logout adds later are left out.
    EXPECT_EQ((Log{"stop waiting", "toast 'T9' 0 0"}), Log(run->log.begin(), run->log.begin() + 2));
    EXPECT_TRUE(run->Pump([&] { return run->menu->GetLoginState() != 2; }));
}

// A guest has the login screen as root page instead of the start page, and leaving a match has to
// end there. The back button stays hidden even when the rematch button beside it is shown.
TEST_F(KivoMenuStateServer, AGuestNeverSeesTheBackButtonAndLeavesAMatchForTheLoginScreen)
{
    ASSERT_TRUE(LogIn({}));
    ASSERT_EQ(1, run->menu->IsGuest());
    run->menu->OnMatchStarted();
    run->menu->UpdateChatButtons(1);
    EXPECT_TRUE(run->Find("rematch-button")->IsVisible());
    EXPECT_FALSE(run->Find("button_back")->IsVisible());
    run->Go("startscreen_root");
    run->menu->OpenMatchChat(0);
    EXPECT_EQ("chat_root", run->Page());
    run->log.clear();
    // No result line can appear in this log, because the real session does not write to it; what
    // remains is what the game and the toasts record.
    CKivoMenuState::OnChatExit(nullptr, run->menu);
    EXPECT_EQ("loginscreen_root", run->Page());
    EXPECT_EQ(0, run->menu->IsInMatch());
    EXPECT_EQ(1, run->menu->IsLeftMatch());
    // The application's after-match steps end the match as well: the game hears the close.
    ASSERT_FALSE(run->log.empty());
    for (const std::string& line : run->log)
        EXPECT_EQ("match closed", line);
    // Out of the match, leaving only shows the root page.
    run->Go("chat_root");
    // The match is already over, so this second leaving has no match to close and just brings the
    // guest from the chat back to the login screen.
    run->menu->LeaveMatch();
    EXPECT_EQ("loginscreen_root", run->Page());
}

}  // namespace
