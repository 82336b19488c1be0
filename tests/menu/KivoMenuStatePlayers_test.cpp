// The players page and the own page on the test X server: the list queries and their answers, the
// filling of an item from its record, the expansion and its scrolling, follow, unfollow and block,
// the own entry, and that reloads and rebuilds leave no record copy or pointer behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../net/DevServerFixture.h"
#include "../net/NetTestSupport.h"
#include "SlideArea.h"
#include "Expandable.h"
#include "ImageWidget.h"
#include "InfiniteList.h"
#include "KolvarBitmapFont.h"
#include "KivoNetworkSession.h"
#include "KivoOverlay.h"
#include "MenuTestSupport.h"
#include "ToggleButton.h"
#include "WebButton.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for __has_feature is nested inside its own #if, because a compiler without that macro
// could not parse the call even behind a false && on the same line. The second block below tests
// the macro that GCC sets instead.
#define PLAYERS_TEST_WITH_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PLAYERS_TEST_WITH_LSAN 1
#endif
#ifdef PLAYERS_TEST_WITH_LSAN
#include <sanitizer/lsan_interface.h>
#endif

using namespace menutest;

namespace {

// The query kind of the followed-players list.
const int kFollowKindForTest = 64;

// The software GL driver compiles its first draws into code of its own, whose blocks the leak
// checker cannot trace to it: the first frames of a screen run unchecked.
void FirstFramesUnchecked(CKivoplayApplication& app, int frames)
{
#ifdef PLAYERS_TEST_WITH_LSAN
    // What this thread allocates between the two calls is left out of the leak report at exit. The
    // calls must stay paired: without the matching enable, the rest of the test would run
    // unchecked too and a leaked record copy or widget would pass unnoticed.
    __lsan_disable();
#endif
    for (int i = 0; i < frames; ++i)
        app.Frame();
#ifdef PLAYERS_TEST_WITH_LSAN
    __lsan_enable();
#endif
}

// Every player-list request, one line each.
class CPlayersSession : public CFakeNetworkSession {
public:
    // The log is held by reference, so whoever makes the session must keep the log alive longer
    // than the session. The tests do this by declaring the log before the factory and the run.
    explicit CPlayersSession(Log& log) : m_log(log) {}
    // Writes the request down and sends nothing, so no answer comes by itself. The tests play the
    // server by calling the menu's static answer functions with the records they want, which fixes
    // the moment of each answer.
    int64_t QueryPlayers(int kind, const CKolvarString& filter, int value4, int value5, int offset, int count,
                         PlayerQueryCallback callback, void* user) override
    {
        // The numbers follow the parameter order: kind, filter in quotes, value4, value5, offset,
        // count. A header request for the global list with the search "bea" reads "query 0 'bea' 0
        // 0 -1 0", and the expected logs are compared with it letter by letter.
        m_log.push_back("query " + std::to_string(kind) + " '" + Narrow(filter) + "' " + std::to_string(value4) +
                        " " + std::to_string(value5) + " " + std::to_string(offset) + " " + std::to_string(count));
        lastCallback = callback;
        lastUser = user;
        return 1;
    }
    void CancelPlayerQueries() override { m_log.push_back("cancel"); }
    void SendFollowRequest(int playerId, int kind, int value, const CKolvarString& text) override
    {
        m_log.push_back("follow " + std::to_string(playerId) + " " + std::to_string(kind) + " " +
                        std::to_string(value) + " '" + Narrow(text) + "'");
    }
    void BlockUser(int playerId, int flag) override
    {
        m_log.push_back("block " + std::to_string(playerId) + " " + std::to_string(flag));
    }
    void RequestRecentResults(int count, int third) override
    {
        m_log.push_back("recent " + std::to_string(count) + " " + std::to_string(third));
    }
    void RequestCoinBalance() override { m_log.push_back("coins"); }
    void RequestAchievementList(int a, int b, int c, int d) override
    {
        m_log.push_back("achievements " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) +
                        " " + std::to_string(d));
    }
    PlayerQueryCallback lastCallback = nullptr;
    void* lastUser = nullptr;

private:
    Log& m_log;
};

using CPlayersFactory = CSessionFactory<CPlayersSession>;

// The number and the float are dropped, so a toast is compared by its text alone. The form must
// match what Players::Toast builds for the expected side.
std::string ToastLine(const CKolvarString& text, int, float)
{
    return "toast '" + Narrow(text) + "'";
}

// One list item: the small row, the big form with every field, the action buttons below it.
std::string Item()
{
    // The three heights are the presets 0, 1 and 2. Preset 0 is 0.1, the small row; preset 1 is
    // 0.3, the big form; preset 2 is 0.4, which adds the 0.1 high button block placed at y 0.3.
    // The tests on expansion count on this order. The player_name and player_status labels occur
    // in both forms, so a lookup by name must start from the right form.
    return R"(<element type="expand_layout" name="item_template">
            <size w="0.5" h="0.1"/>
            <width value="0.5"/><height value="0.1"/><height value="0.3"/><height value="0.4"/>
            <transition-time value="0.25"/>
            <events><onclick action="expand_list_item"/><onendexpand action="end_expand_list_item"/></events>
            <element name="list_item_small">
              <size w="0.5" h="0.1"/>
              <element type="text" name="player_name"><size w="0.2" h="0.05"/><text value=""/></element>
              <element type="text" name="player_status"><position x="0.2" y="0"/><size w="0.1" h="0.05"/><text value="on"/></element>
              <element type="button" name="challenge_button"><position x="0.3" y="0"/><size w="0.1" h="0.05"/></element>
              <element type="image" name="player_avatar_small"><position x="0.4" y="0"/><size w="0.05" h="0.05"/></element>
            </element>
            <element name="list_item_big">
              <size w="0.5" h="0.3"/>
              <element type="image" name="player_avatar"><size w="0.05" h="0.05"/></element>
              <element type="text" name="player_name"><position x="0.05" y="0"/><size w="0.1" h="0.05"/><text value=""/></element>
              <element type="text" name="player_followers"><position x="0.15" y="0"/><size w="0.1" h="0.05"/><text value=""/></element>
              <element type="text" name="player_location"><position x="0.25" y="0"/><size w="0.1" h="0.05"/><text value=""/></element>
              <element type="text" name="player_comment"><position x="0.35" y="0"/><size w="0.1" h="0.05"/><text value=""/></element>
              <element type="text" name="player_status"><position x="0" y="0.05"/><size w="0.1" h="0.05"/><text value="on"/></element>
              <element type="toggle_button" name="player_invite_button"><position x="0.1" y="0.05"/><size w="0.05" h="0.05"/></element>
              <element type="button" name="button_challenge"><position x="0.15" y="0.05"/><size w="0.05" h="0.05"/><events><onclick action="send_challenge"/></events></element>
              <element type="text" name="text_challenge"><position x="0.2" y="0.05"/><size w="0.05" h="0.05"/><text value="c"/></element>
              <element type="button" name="button_follow"><position x="0.25" y="0.05"/><size w="0.05" h="0.05"/><events><onclick action="follow"/></events></element>
              <element type="text" name="text_follow"><position x="0.3" y="0.05"/><size w="0.05" h="0.05"/><text value="f"/></element>
              <element type="button" name="button_gift"><position x="0.35" y="0.05"/><size w="0.05" h="0.05"/></element>
              <element type="text" name="text_gift"><position x="0.4" y="0.05"/><size w="0.05" h="0.05"/><text value="g"/></element>
              <element type="text" name="player_score"><position x="0" y="0.1"/><size w="0.05" h="0.05"/><text value=""/></element>
              <element type="text" name="player_wins"><position x="0.05" y="0.1"/><size w="0.05" h="0.05"/><text value=""/></element>
              <element type="text" name="my_ties"><position x="0.1" y="0.1"/><size w="0.05" h="0.05"/><text value=""/></element>
              <element type="text" name="my_losses"><position x="0.15" y="0.1"/><size w="0.05" h="0.05"/><text value=""/></element>
              <element type="text" name="player_wins_percent"><position x="0.2" y="0.1"/><size w="0.05" h="0.05"/><text value=""/></element>
              <element type="text" name="my_ties_percent"><position x="0.25" y="0.1"/><size w="0.05" h="0.05"/><text value=""/></element>
              <element type="text" name="my_losses_percent"><position x="0.3" y="0.1"/><size w="0.05" h="0.05"/><text value=""/></element>
              <element type="web_button" name="button-report"><position x="0.35" y="0.1"/><size w="0.05" h="0.05"/><target url="https://127.0.0.1/report?id=PLAYER_ID&amp;again=PLAYER_ID"/></element>
              <element type="button" name="details"><position x="0.4" y="0.1"/><size w="0.05" h="0.05"/><events><onclick action="player_details"/></events></element>
              <element type="toggle_button" name="arrow"><position x="0.45" y="0.1"/><size w="0.05" h="0.05"/><events><onclick action="expand_nastybuttons"/></events></element>
            </element>
            <element name="playerlist-item-nasty-buttons">
              <position x="0" y="0.3"/><size w="0.5" h="0.1"/>
              <element type="button" name="button_unfollow"><size w="0.1" h="0.05"/><events><onclick action="unfollow"/></events></element>
              <element type="text" name="text_unfollow"><position x="0.1" y="0"/><size w="0.1" h="0.05"/><text value="u"/></element>
              <element type="toggle_button" name="button_block"><position x="0.2" y="0"/><size w="0.1" h="0.05"/><events><onclick action="block"/></events></element>
            </element>
          </element>)";
}

// Both lists share one item form and differ in name and actions, so the same test helpers work on
// either. On the 480 pixel high screen the height 0.625 makes a view of 300 pixels and the item's
// 0.1 makes 48, the numbers the scrolling test relies on.
std::string List(const char* name, const char* load, const char* batch, const char* forget, const char* group)
{
    return std::string("<element type=\"infinite_list\" name=\"") + name +
           "\"><position x=\"0\" y=\"0.1\"/><size w=\"0.5\" h=\"0.625\"/>"
           "<scroll enabled=\"1\" threshold_y=\"0.02\"/><events><onloaditem action=\"" + load +
           "\"/><onforgetitem action=\"" + forget + "\"/><onloaditembatch action=\"" + batch +
           "\"/><onloadgroup action=\"" + group +
           "\"/></events><element type=\"text\" name=\"group_template\"><size w=\"0.5\" h=\"0.05\"/>"
           "<element type=\"text\" name=\"label\"><size w=\"0.5\" h=\"0.05\"/><text value=\"\"/></element>"
           "<text value=\"\"/></element>" + Item() + "</element>";
}

// The two notices stand side by side in the top 0.1 of the page and the list begins below them, so
// each can be shown or hidden without covering the list.
std::string Page(const char* name, const std::string& list)
{
    return std::string("<element name=\"") + name + "\"><size w=\"1\" h=\"0.85\"/>"
           "<element type=\"text\" name=\"no_results\"><size w=\"0.5\" h=\"0.1\"/><text value=\"none\"/></element>"
           "<element type=\"text\" name=\"loading\"><position x=\"0.5\" y=\"0\"/><size w=\"0.5\" h=\"0.1\"/>"
           "<text value=\"wait\"/></element>" + list + "</element>";
}

// The players page holds a second page layout with the global and the followed list as its pages,
// global first. The menu names its pages and widgets by these strings, so a renamed element here
// makes lookups in the tests return null.
std::string Screen()
{
    return std::string(R"(<layout>
  <area width="800" height="480" name="landscape">
    <element type="page_layout" name="menu_root" uniquename="menu_root">
      <size w="1" h="1"/>
      <history max-size="10"/>
      <element name="startscreen_root"><size w="1" h="1"/></element>
      <element name="loginscreen_root"><size w="1" h="1"/></element>
      <element name="loading_dialog"><size w="1" h="1"/></element>
      <element name="players_root">
        <size w="1" h="1"/>
        <element type="text" name="search_text"><size w="0.5" h="0.1"/><text value="" type="input"/></element>
        <element type="page_layout" name="players_content_root">
          <position x="0" y="0.15"/><size w="1" h="0.85"/>
          )") + Page("global_page", List("playerlist_global", "load_playerlist_item", "load_playerlist_item_batch",
                                         "unload_playerlist_item", "load_playerlist_group")) +
           Page("follow_page", List("playerlist_follow", "load_follow_item", "load_follow_item_batch",
                                    "unload_follow_item", "load_follow_group")) + R"(
        </element>
      </element>
      <element name="me_root">
        <size w="1" h="1"/>
        <element type="infinite_list" name="list_me">
          <size w="0.5" h="0.5"/>
          <events><onloaditem action="load_self"/><onforgetitem action="unload_self"/></events>
          <element name="item_template">
            <size w="0.5" h="0.4"/>
            <element type="image" name="player_avatar"><size w="0.05" h="0.05"/></element>
            <element type="text" name="player_name"><position x="0.05" y="0"/><size w="0.2" h="0.05"/><text value=""/></element>
            <element type="text" name="player_wins"><position x="0" y="0.1"/><size w="0.05" h="0.05"/><text value=""/></element>
            <element type="text" name="player_wins_percent"><position x="0.05" y="0.1"/><size w="0.05" h="0.05"/><text value=""/></element>
            <element type="button" name="button_follow"><position x="0.1" y="0.1"/><size w="0.05" h="0.05"/></element>
          </element>
        </element>
        <element type="button" name="refresh"><position x="0.6" y="0"/><size w="0.1" h="0.1"/><events><onclick action="refresh_self"/></events></element>
      </element>
      <element name="challenge_waiting"><size w="1" h="1"/></element>
      <element name="shop_root">
        <size w="1" h="1"/>
        <element type="infinite_list" name="shop_page_list"><size w="1" h="0.5"/></element>
        <element type="infinite_list" name="my_items_page_list"><position x="0" y="0.5"/><size w="1" h="0.5"/></element>
      </element>
    </element>
    <element name="kivo_button_root">
      <position x="0.9" y="0"/><size w="0.1" h="0.1"/>
      <element type="button" name="kivo_button"><size w="0.1" h="0.1"/></element>
    </element>
  </area>
</layout>
)";
}

// The defaults are an online player, since flag 0x1 is set, with 3 wins, 1 tie and no loss, which
// gives 75, 25 and 0 percent. The two follower numbers differ so that "4/9" also proves their
// order.
PlayerListItem Player(int id, const char* name, int flags = 1, int wins = 3, int ties = 1, int losses = 0)
{
    PlayerListItem p;
    p.playerId = id;
    p.name = CKolvarString(name);
    p.location = CKolvarString("Town");
    p.comment = CKolvarString("Hi");
    p.flags = flags;
    p.score = 1500 + id;
    p.wins = wins;
    p.ties = ties;
    p.losses = losses;
    p.followers = 4;
    p.followers2 = 9;
    return p;
}

// The menu over the screen above with the recording session, the English texts and toasts.
class Players : public ::testing::Test {
protected:
    // The order matters. The overlay is closed and the menu shown before the players page is
    // opened, the first frames run before any check, and the log is emptied last, so that a test
    // sees none of the requests made while the menu started.
    void SetUp() override
    {
        MENU_SKIP_WITHOUT_DISPLAY();
        run.reset(new CMenuRun(Screen(), &factory, true));
        ASSERT_TRUE(run->started);
        menu = run->menu;
        // The cast holds because this fixture's factory makes CPlayersSession objects and is left
        // in its recording mode. The pointer belongs to the application and ends with the run.
        session = static_cast<CPlayersSession*>(run->app->GetNetworkSession());
        // Tests that need the own player use 77, while the list items are numbered from 100 up, so
        // no item is taken for the own player by accident.
        session->ownPlayerId = 77;
        // Frames that do not wait for input.
        run->app->SetFrameMode(KE_FRAME_MODE_PERIOD, 1);
        run->app->GetStateStack().SetToasts(&toasts);
        run->CloseOverlay();
        menu->ShowMenu(true);
        run->Go("players_root");
        FirstFramesUnchecked(*run->app, 3);
        log.clear();
    }
    // GoogleTest calls this even when SetUp skipped or failed, so the run may be missing or not
    // started. The toast pointer is taken back first, because the state stack holds the address of
    // a member of this fixture and not an object of its own.
    void TearDown() override
    {
        if (run && run->started)
            run->app->GetStateStack().SetToasts(nullptr);
        run.reset();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            run->app->Frame();
    }
    // Frames until the item's resize and its list's glide have ended (at most 2 s of real time).
    void Settle(CExpandable* item)
    {
        // An item's parent is its list, and expanding an item can start a glide there, so both
        // motions have to end. A null item skips the wait and gives just the two frames at the
        // end.
        CSlideArea* list = item ? CSlideArea::Cast(item->GetParent()) : nullptr;
        for (int i = 0; i < 400; ++i) {
            if (!(item && item->IsResizing()) && !(list && list->GetGlideTimeLeft() > 0.0f))
                break;
            // The resize and the glide run on real time, so frames alone would not finish them.
            // With 5 ms after each frame, 400 rounds make the 2 seconds. When the time is up the
            // loop ends without a failure and the checks that follow decide.
            run->app->Frame();
            usleep(5000);
        }
        // Two more frames let work that is done after the end of a resize, such as changing the
        // visible form or laying out the list again, take effect before the checks.
        Frames(2);
    }
    // Looks the widget up anew at each call. A rebuild or a resize replaces the whole tree, so a
    // pointer kept from before it must not be used afterwards.
    CWidget* Path(const char* path) { return menu->GetPageView()->FindByPath(CKolvarString(path)); }
    CInfiniteList* Global() { return CInfiniteList::Cast(Path("//players_root//playerlist_global")); }
    bool Visible(const char* path)
    {
        CWidget* w = Path(path);
        return w && w->IsVisible();
    }
    static std::string TextOf(CWidget* parent, const char* name)
    {
        CTextWidget* t = CTextWidget::Cast(parent ? parent->FindChild(CKolvarString(name), -1) : nullptr);
        return t ? Narrow(t->GetText()) : "<none>";
    }
    static bool Shown(CWidget* parent, const char* name)
    {
        CWidget* w = parent ? parent->FindChild(CKolvarString(name), -1) : nullptr;
        return w && w->IsVisible();
    }
    void Header(int kind, int total, const CKolvarArray<GroupListItem>* groups = nullptr)
    {
        // Index -1 marks the answer as the header of the list: it carries the total and perhaps
        // the groups, but no record and no picture. Answers for single players pass the item's
        // index instead.
        CKivoMenuState::OnPlayerListQuery(menu, kind, -1, total, groups, nullptr, nullptr, 0);
    }
    // The global list with n players answered for every item it loaded.
    void FillGlobal(int n)
    {
        // The order follows the traffic with a real server. The show action starts the list again,
        // the header gives it its length, and the frames after that let it load the items in view.
        // Without the header there would be no entries, so no items to answer.
        CKivoMenuState::OnShowPlayerlistItems(nullptr, menu);
        Frames(2);
        Header(0, n);
        Frames(3);
        AnswerLoaded(0, menu->GetGlobalItems());
    }
    // Answers for the items loaded at this moment, not for the whole list. Index 3 becomes player
    // 103 with the name "P3", so a test can go from an index to the id and name it must find. The
    // total stays 25 whatever the list was given.
    void AnswerLoaded(int kind, const CKolvarMap<int, CWidget*>& items)
    {
        for (int i = 0; i < items.count; ++i) {
            const int index = items.data[i].key;
            std::string name = "P" + std::to_string(index);
            PlayerListItem p = Player(100 + index, name.c_str());
            CKivoMenuState::OnPlayerListQuery(menu, kind, index, 25, nullptr, &p, nullptr, 0);
        }
    }
    CWidget* GlobalItem(int index)
    {
        // Gives null for an index whose item is not loaded at present, such as one scrolled out of
        // view, so the tests check the result before using it.
        const CKolvarMap<int, CWidget*>& items = menu->GetGlobalItems();
        const int at = items.Find(index);
        return at >= 0 ? items.data[at].value : nullptr;
    }
    std::string Toast(int number, const char* name)
    {
        CKolvarString text;
        // The pattern comes from the same text table that the menu uses, with the name put in, so
        // the tests fix which message is shown without repeating its wording.
        text.FormatUtf16(run->app->GetText(number).GetBuffer(), CKolvarString(name).GetBuffer());
        return "toast '" + Narrow(text) + "'";
    }

    // The order of these members matters. The factory and the toasts take the log by reference
    // when they are built, so it must come first. The run comes after them and is therefore
    // destroyed before the objects it uses.
    Log factoryLog;
    Log& log = factoryLog;
    CPlayersFactory factory{factoryLog};
    CRecordingToasts toasts{factoryLog, ToastLine};
    std::unique_ptr<CMenuRun> run;
    // Both pointers are borrowed from the run and dangle once it is reset.
    CKivoMenuState* menu = nullptr;
    CPlayersSession* session = nullptr;
};

// A search keeps its text and sends it, while a show action empties the field and asks for the
// whole list. Every one of these actions cancels the running queries first, so that an answer for
// the earlier list does not fill the new one.
TEST_F(Players, TheShowActionsEmptyTheSearchAndSendTheHeaderQueryOfTheirKind)
{
    CTextWidget* search = CTextWidget::Cast(Path("//players_root//search_text"));
    ASSERT_NE(nullptr, search);
    search->SetText(CKolvarString("bea"));
    CKivoMenuState::OnFilterPlayers(nullptr, menu);
    EXPECT_EQ((Log{"cancel", "query 0 'bea' 0 0 -1 0"}), log);
    log.clear();
    CKivoMenuState::OnShowFollowItems(nullptr, menu);
    EXPECT_EQ("", Narrow(search->GetText()));
    EXPECT_EQ((Log{"cancel", "query 64 '' 0 0 -1 0"}), log);
    EXPECT_TRUE(Visible("//players_root//follow_page//loading"));
    log.clear();
    // The kind was 64 after the followed list was shown. Opening the players page puts it back to
    // 0 and moves the inner layout to the global page, so the list on screen and the list asked
    // for stay the same.
    CKivoMenuState::OnShowPlayersRoot(nullptr, menu);
    EXPECT_EQ((Log{"cancel", "query 0 '' 0 0 -1 0"}), log);
    EXPECT_EQ(0, menu->GetPlayerQueryKind());
    CPageView* content = CPageView::Cast(Path("//players_root//players_content_root"));
    ASSERT_NE(nullptr, content);
    ASSERT_NE(nullptr, content->GetCurrentPage());
    EXPECT_EQ("global_page", Narrow(content->GetCurrentPage()->GetName()));
}

// The empty notice needs both a total of 0 and no group headers. A total of -1 shows neither
// notice and adds no entries.
TEST_F(Players, HeaderAnswersSetTheCountTheGroupsOrTheEmptyState)
{
    struct Case {
        int total;
        std::vector<int> groups;
        bool noResults, loading;
        int entries;
    };
    // Group headers count as list entries: 7 players in groups of 3 and 4 make 7 + 2 = 9 entries,
    // and two empty groups still make 2. The loading notice stays up while there are players whose
    // records have not come yet.
    const Case cases[] = {
        {0, {}, true, false, 0},
        {-1, {}, false, false, 0},
        {25, {}, false, true, 25},
        {0, {0, 0}, false, false, 2},  // two headers, no items
        {7, {3, 4}, false, true, 9},
    };
    for (const Case& c : cases) {
        // Showing the list again before each case sets it back, so the count and notices checked
        // below come from this case's header and not from the one before.
        CKivoMenuState::OnShowPlayerlistItems(nullptr, menu);
        Frames(1);
        CKolvarArray<GroupListItem> groups;
        for (int size : c.groups) {
            GroupListItem g;
            g.name = CKolvarString("G");
            g.value = size;
            groups.SetAtGrow(groups.count, g);
        }
        // A header without groups passes null and not an empty array, which is how the other tests
        // call it too.
        Header(0, c.total, c.groups.empty() ? nullptr : &groups);
        SCOPED_TRACE("total " + std::to_string(c.total) + " groups " + std::to_string(c.groups.size()));
        EXPECT_EQ(c.noResults, Visible("//players_root//global_page//no_results"));
        EXPECT_EQ(c.loading, Visible("//players_root//global_page//loading"));
        EXPECT_EQ(c.entries, Global()->GetItemCount());
    }
}

TEST_F(Players, TwentyFivePlayersAreAskedForInBatchesAndFilledWithGroupLabels)
{
    CKivoMenuState::OnShowPlayerlistItems(nullptr, menu);
    Frames(1);
    CKolvarArray<GroupListItem> groups;
    const char* names[] = {"Online", "Everyone"};
    for (int i = 0; i < 2; ++i) {
        GroupListItem g;
        g.name = CKolvarString(names[i]);
        g.value = i == 0 ? 5 : 20;
        groups.SetAtGrow(i, g);
    }
    log.clear();
    Header(0, 25, &groups);
    Frames(3);
    ASSERT_FALSE(log.empty());
    // The offset 0 ends the compared part and the count after it is left open, since that depends
    // on how many items the list takes into one batch.
    EXPECT_EQ(0u, log[0].find("query 0 '' 0 0 0 ")) << log[0];
    ASSERT_GT(menu->GetGlobalItems().count, 3);
    // The group headers carry the server's names.
    CInfiniteList* list = Global();
    int labels = 0;
    for (int i = 0; i < list->GetChildren().count; ++i) {
        CWidget* w = list->GetChildren().data[i];
        // Headers and player items are children of the same list, so the widget's name tells them
        // apart. The labels are compared in child order. The second header comes after five
        // players and need not be loaded, so only one is required.
        if (Narrow(w->GetName()) == "group") {
            EXPECT_EQ(labels == 0 ? "Online" : "Everyone", TextOf(w, "label"));
            ++labels;
        }
    }
    EXPECT_GE(labels, 1);
    AnswerLoaded(0, menu->GetGlobalItems());
    CWidget* first = GlobalItem(0);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("P0", TextOf(first->FindChild(CKolvarString("list_item_small"), 0), "player_name"));
    // One copy for each loaded item. The counter belongs to the class and not to one menu, so
    // tests that compare it with a fixed number also depend on earlier tests in the same process
    // having given their copies back.
    EXPECT_EQ(menu->GetGlobalItems().count, CKivoMenuState::GetPlayerRecordCopies());
    // The first records have arrived, which takes away the loading notice that the header left up.
    EXPECT_FALSE(Visible("//players_root//global_page//loading"));
    // The report link names the player once, at the first placeholder only.
    CWebButton* report = CWebButton::Cast(first->FindChild(CKolvarString("button-report"), -1));
    ASSERT_NE(nullptr, report);
    EXPECT_EQ("https://127.0.0.1/report?id=100&again=PLAYER_ID", Narrow(report->GetUrl()));
    // An avatar reaches the item of its player, in both forms.
    static const unsigned char kPng[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00,
        0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x84, 0x41, 0x08, 0x0c, 0x01,
        0x45, 0xcc, 0x07, 0xf9, 0xca, 0x27, 0x19, 0xcf, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42,
        0x60, 0x82};
    // For a picture, the third argument is the player's id and not an index in the list. Player
    // 100 is the item at index 0, because AnswerLoaded numbers the players from 100.
    CKivoMenuState::OnPlayerListQuery(menu, 0, 100, 0, nullptr, nullptr, reinterpret_cast<const char*>(kPng),
                                      int(sizeof(kPng)));
    CImageWidget* big = CImageWidget::Cast(first->FindChild(CKolvarString("player_avatar"), -1));
    CImageWidget* small = CImageWidget::Cast(first->FindChild(CKolvarString("player_avatar_small"), -1));
    ASSERT_TRUE(big && small);
    ASSERT_NE(nullptr, big->GetImage());
    EXPECT_EQ(2, big->GetImage()->GetWidth());
    // Both forms point to the same image object, so a picture is not decoded once for each form.
    EXPECT_EQ(big->GetImage(), small->GetImage());
    // One for a player with no loaded item changes nothing.
    CKivoMenuState::OnPlayerListQuery(menu, 0, 999, 0, nullptr, nullptr, reinterpret_cast<const char*>(kPng),
                                      int(sizeof(kPng)));
}

TEST_F(Players, AnItemShowsItsFlagsInBothFormsAndPercentagesTruncated)
{
    FillGlobal(25);
    CWidget* item = GlobalItem(0);
    ASSERT_NE(nullptr, item);
    CWidget* small = item->FindChild(CKolvarString("list_item_small"), 0);
    CWidget* big = item->FindChild(CKolvarString("list_item_big"), 0);
    // The item's user data is the menu's own copy of the record. The test changes it in place and
    // fills the item again, which tries each state without another answer.
    PlayerListItem* record = static_cast<PlayerListItem*>(item->GetUserData());
    ASSERT_TRUE(small && big && record);
    struct Flags {
        int flags;
        bool online, followed, blocked;
    };
    // 0x1 is online, 0x10 followed and 0x100 blocked. Each is tried alone, then none and all
    // together, so a check that compared the whole number instead of its bit would fail at 0x111.
    const Flags flags[] = {{0, false, false, false}, {0x1, true, false, false}, {0x10, false, true, false},
                           {0x100, false, false, true}, {0x111, true, true, true}};
    for (const Flags& f : flags) {
        SCOPED_TRACE("flags " + std::to_string(f.flags));
        record->flags = f.flags;
        menu->FillPlayerListItem(item);
        EXPECT_EQ(f.online, Shown(small, "player_status"));
        EXPECT_EQ(f.online, Shown(small, "challenge_button"));
        for (const char* name : {"player_status", "player_invite_button", "button_challenge", "text_challenge"})
            EXPECT_EQ(f.online, Shown(big, name)) << name;
        // Follow and gift share the followed bit in opposite ways: a player not yet followed shows
        // the follow button, a followed one shows gift and unfollow in its place.
        EXPECT_EQ(!f.followed, Shown(big, "button_follow"));
        EXPECT_EQ(!f.followed, Shown(big, "text_follow"));
        EXPECT_EQ(f.followed, Shown(big, "button_gift"));
        EXPECT_EQ(f.followed, Shown(big, "text_gift"));
        EXPECT_EQ(f.followed, Shown(item, "button_unfollow"));
        EXPECT_EQ(f.followed, Shown(item, "text_unfollow"));
        EXPECT_EQ(f.blocked ? 1 : 0, CToggleButton::Cast(item->FindChild(CKolvarString("button_block"), -1))->GetState());
    }
    EXPECT_EQ("4/9", TextOf(big, "player_followers"));
    EXPECT_EQ("Town", TextOf(big, "player_location"));
    EXPECT_EQ("Hi", TextOf(big, "player_comment"));
    struct Games {
        int wins, ties, losses;
        const char* percents[3];
    };
    // The percentages are cut and not rounded: 2 of 3 games is 66.67 and shows 66, 1 of 3 shows
    // 33, so the three may add up to 99. Without any game all three are 0, the case that would
    // otherwise divide by zero.
    const Games games[] = {{3, 1, 0, {"75", "25", "0"}}, {0, 0, 0, {"0", "0", "0"}}, {2, 1, 0, {"66", "33", "0"}}};
    for (const Games& g : games) {
        record->wins = g.wins;
        record->ties = g.ties;
        record->losses = g.losses;
        menu->FillPlayerListItem(item);
        EXPECT_EQ(std::to_string(g.wins), TextOf(big, "player_wins"));
        EXPECT_EQ(std::to_string(g.ties), TextOf(big, "my_ties"));
        EXPECT_EQ(std::to_string(g.losses), TextOf(big, "my_losses"));
        EXPECT_EQ(g.percents[0], TextOf(big, "player_wins_percent"));
        EXPECT_EQ(g.percents[1], TextOf(big, "my_ties_percent"));
        EXPECT_EQ(g.percents[2], TextOf(big, "my_losses_percent"));
    }
}

TEST_F(Players, ALongNameEndsInAnEllipsisInsideItsLabelAndOneThatFitsStaysWhole)
{
    struct Case {
        const char16_t* name;
        const char* kept;  // what the cut text starts with, or null for a name that fits whole
    };
    // Wide letters cut everywhere; spaces before the cut go; the emoji's pair is never split.
    const Case cases[] = {{u"Bo", nullptr},
                          {u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "WWWW"},
                          {u"MMMM MMMM MMMM MMMM MMMM MMMM MMMM", "MMMM"},
                          {u"WWWWWWWWWWWW\U0001F600WWWWWWWWWWWWWWWWWWWW", "WWWW"}};
    const std::string ellipsis = "\xE2\x80\xA6";
    // The ASSERT macros return from the function they stand in, which here is the lambda. A failed
    // one ends the check of that label, and the loops go on with the remaining labels and names.
    auto check = [&](CWidget* widget, const Case& c) {
        CTextWidget* label = CTextWidget::Cast(widget);
        ASSERT_NE(nullptr, label);
        ASSERT_NE(nullptr, label->GetFont());
        const std::string shown = Narrow(label->GetText());
        const std::string name = Narrow(CKolvarString(c.name));
        const int width = label->GetRect().Width();
        CKolvarBitmapFont* font = label->GetFont();
        // The width is measured with the label's own font and alignment, so the check holds for
        // whatever font the test screen uses. It applies to short names as well as cut ones.
        EXPECT_LE(static_cast<int>(font->GetTextWidth(label->GetText(), label->GetAlignment())), width) << shown;
        if (!c.kept) {
            EXPECT_EQ(name, shown);
            return;
        }
        ASSERT_GT(shown.size(), ellipsis.size()) << shown;
        EXPECT_EQ(ellipsis, shown.substr(shown.size() - ellipsis.size())) << shown;
        // What stands before the ellipsis must be an unchanged beginning of the full name. A
        // surrogate pair cut in half would leave text that does not match the name's bytes.
        const std::string start = shown.substr(0, shown.size() - ellipsis.size());
        EXPECT_EQ(0u, name.find(start)) << shown;
        EXPECT_EQ(0u, start.find(c.kept)) << shown;
        EXPECT_NE(' ', start.back()) << shown;
        // The longest start that fits: with the next letter of the name the text would not.
        const std::string next = name.substr(0, start.size() + 1);
        // The step adds one byte, which is a whole character only for ASCII, so a following byte
        // from 0x80 up is left out. A following space is left out too: spaces before the cut are
        // dropped, so the text with the space might still fit and would prove nothing.
        if (next.back() != ' ' && static_cast<unsigned char>(next.back()) < 0x80) {
            CKolvarString longer;
            longer.AssignUtf8(next.c_str());
            longer.Append(CKolvarString(u"\u2026"));
            EXPECT_GT(static_cast<int>(font->GetTextWidth(longer, label->GetAlignment())), width) << shown;
        }
    };

    FillGlobal(25);
    CWidget* item = GlobalItem(0);
    ASSERT_NE(nullptr, item);
    PlayerListItem* record = static_cast<PlayerListItem*>(item->GetUserData());
    ASSERT_NE(nullptr, record);
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(CKolvarString(c.name)));
        record->name = CKolvarString(c.name);
        menu->FillPlayerListItem(item);
        // The label has the same name in both forms but a different width, 0.2 in the small row
        // and 0.1 in the big form. The full path picks one, and each must be cut for its own
        // width.
        check(item->FindByPath(CKolvarString("//list_item_small//player_name")), c);
        check(item->FindByPath(CKolvarString("//list_item_big//player_name")), c);
    }

    run->Go("me_root");
    CWidget* list = Path("//me_root//list_me");
    ASSERT_NE(nullptr, list);
    CKivoMenuState::OnShowMe(list, menu);
    Frames(3);
    ASSERT_NE(nullptr, menu->GetOwnEntry());
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(CKolvarString(c.name)));
        // The helper takes narrow text, so the record is made with an empty name first and the
        // UTF-16 name is put in afterwards.
        PlayerListItem self = Player(77, "");
        self.name = CKolvarString(c.name);
        CKivoMenuState::OnSelfPlayerQuery(menu, 32, 0, 1, nullptr, &self, nullptr, 0);
        check(menu->GetOwnEntry()->FindChild(CKolvarString("player_name"), -1), c);
    }
}

// The details button goes from preset 0 to 1, then between 1 and 2, and does not collapse the
// item. The menu keeps a single expanded item, which the action buttons use as their target.
TEST_F(Players, DetailsStepThroughThePresetsAndOneItemAtATimeIsExpanded)
{
    FillGlobal(25);
    CExpandable* a = CExpandable::Cast(GlobalItem(0));
    CExpandable* b = CExpandable::Cast(GlobalItem(1));
    ASSERT_TRUE(a && b);
    CWidget* details = a->FindChild(CKolvarString("details"), -1);
    std::vector<int> presets;
    for (int i = 0; i < 3; ++i) {
        // Each step is settled before the next, so that every call starts from a preset that has
        // been reached and not from a resize still under way.
        CKivoMenuState::OnPlayerDetails(details, menu);
        Settle(a);
        presets.push_back(a->GetPresetIndex());
    }
    EXPECT_EQ((std::vector<int>{1, 2, 1}), presets);
    EXPECT_EQ(a, menu->GetExpandedListItem());
    // Expanding another collapses the first; the end of its resize shows the small form.
    CKivoMenuState::OnExpandListItem(b, menu);
    Settle(a);
    Settle(b);
    EXPECT_EQ(0, a->GetPresetIndex());
    EXPECT_TRUE(Shown(a, "list_item_small"));
    EXPECT_FALSE(Shown(a, "list_item_big"));
    EXPECT_EQ(1, b->GetPresetIndex());
    EXPECT_TRUE(Shown(b, "list_item_big"));
    // The action buttons: shown on the way to preset 2, hidden again when it ends below 2.
    EXPECT_EQ(1, CKivoMenuState::OnExpandNastybuttons(nullptr, menu));
    Settle(b);
    EXPECT_EQ(2, b->GetPresetIndex());
    EXPECT_TRUE(Shown(b, "playerlist-item-nasty-buttons"));
    CKivoMenuState::OnExpandNastybuttons(nullptr, menu);
    Settle(b);
    EXPECT_EQ(1, b->GetPresetIndex());
    EXPECT_FALSE(Shown(b, "playerlist-item-nasty-buttons"));
    // Forgetting the item forgets it as the expanded one.
    CKivoMenuState::OnUnloadPlayerlistItem(b, menu);
    EXPECT_EQ(nullptr, menu->GetExpandedListItem());
    EXPECT_EQ(0, CKivoMenuState::OnExpandNastybuttons(nullptr, menu));
}

// Leaving the borders aside, expanding makes an item 0.3 of 480, that is 144 pixels, high. Item 1
// then ends at 48 + 144 = 192 and fits into 300. Item 5 ends at 240 + 144 = 384, so the list moves
// down by 84. Item 2 begins at 96, above the position 200, so the list moves up to it.
TEST_F(Players, ExpandingScrollsTheItemIntoViewOnlyWhenItIsOutOfIt)
{
    FillGlobal(25);
    CInfiniteList* list = Global();
    const int view = list->GetRect().Height();
    struct Case {
        const char* where;
        int scrollTo;   // the list's position before
        int index;      // the item expanded
    };
    // Items are 48 high; the view is 300.
    const Case cases[] = {{"inside", 0, 1}, {"below", 0, 5}, {"above", 200, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // A time of 0 sets the position at once. The two frames then let the list load the items
        // at the new place, without which GlobalItem could return null.
        list->ScrollTo(0, c.scrollTo, 0.0f);
        Frames(2);
        CExpandable* item = CExpandable::Cast(GlobalItem(c.index));
        ASSERT_NE(nullptr, item);
        // The top and the position are read before the expansion starts, since both expected
        // results are worked out from where things stood at that moment.
        const int top = item->GetRect().top;
        const int before = list->GetScrollY();
        CKivoMenuState::OnExpandListItem(item, menu);
        // This must be read before Settle, which runs until no glide is left.
        const bool glides = list->GetGlideTimeLeft() > 0.0f;
        Settle(item);
        const int height = item->GetPresetHeightAt(1);
        if (std::string(c.where) == "inside") {
            EXPECT_FALSE(glides);
            EXPECT_EQ(before, list->GetScrollY());
        } else if (std::string(c.where) == "below") {
            EXPECT_TRUE(glides);
            // The lower edge is lined up by the item's height in preset 1, its final size, and not
            // by the height it has while it is still growing.
            EXPECT_EQ(top + height - view - list->GetBorder(CGridLayout::BORDER_BOTTOM), list->GetScrollY());
        } else {
            EXPECT_TRUE(glides);
            EXPECT_EQ(top - list->GetBorder(CGridLayout::BORDER_TOP), list->GetScrollY());
        }
        // The second call on the expanded item closes it. The next case then begins with all items
        // 48 high and none expanded, so no other item shrinks and shifts the positions.
        CKivoMenuState::OnExpandListItem(item, menu);  // collapsed again
        Settle(item);
    }
}

TEST_F(Players, FollowSetsTheBitAtOnceTheServerClearsItOnTheGlobalListOnly)
{
    FillGlobal(25);
    CWidget* item = GlobalItem(0);
    ASSERT_NE(nullptr, item);
    PlayerListItem* record = static_cast<PlayerListItem*>(item->GetUserData());
    log.clear();
    // The button itself is passed, as a click would do, and the action finds the item and its
    // record from there. The bit and the buttons change before the server has said anything.
    CKivoMenuState::OnFollow(item->FindChild(CKolvarString("button_follow"), -1), menu);
    EXPECT_EQ(0x10, record->flags & 0x10);
    EXPECT_FALSE(Shown(item, "button_follow"));
    EXPECT_TRUE(Shown(item, "button_unfollow"));
    // The last number tells the two requests apart: follow sends kind 1 with 0, and unfollow below
    // sends kind 1 with 1. The request goes out before the toast.
    EXPECT_EQ((Log{"follow 100 1 0 ''", Toast(38, "P0")}), log);
    // A follow answer (kind 1) leaves it; the status answer with value 1 clears it.
    menu->UpdateFollowState(100, 1, 1);
    EXPECT_EQ(0x10, record->flags & 0x10);
    // In the status answer, kind 3, the value is the other way round from the bit: 1 takes the
    // followed bit away and 0 sets it. The buttons follow the record at once.
    menu->UpdateFollowState(100, 3, 1);
    EXPECT_EQ(0, record->flags & 0x10);
    EXPECT_TRUE(Shown(item, "button_follow"));
    menu->UpdateFollowState(100, 3, 0);
    EXPECT_EQ(0x10, record->flags & 0x10);
    log.clear();
    CKivoMenuState::OnUnfollow(item->FindChild(CKolvarString("button_unfollow"), -1), menu);
    EXPECT_EQ(0, record->flags & 0x10);
    EXPECT_EQ((Log{"follow 100 1 1 ''", Toast(39, "P0")}), log);

    // Block: the toggle's state is sent, the bit waits for the server.
    CToggleButton* block = CToggleButton::Cast(item->FindChild(CKolvarString("button_block"), -1));
    ASSERT_NE(nullptr, block);
    // Setting the state stands in for the toggle that a click would have made before the action
    // runs, so the action reads the new state and sends it as it is.
    block->SetState(1);
    log.clear();
    EXPECT_EQ(1, CKivoMenuState::OnBlock(block, menu));
    EXPECT_EQ((Log{"block 100 1", Toast(40, "P0")}), log);
    // The block bit stays clear although the request went out, in contrast to follow, whose bit is
    // set at once.
    EXPECT_EQ(0, record->flags & 0x100);
    block->SetState(0);
    log.clear();
    CKivoMenuState::OnBlock(block, menu);
    EXPECT_EQ((Log{"block 100 0", Toast(41, "P0")}), log);
    // Not a toggle, or a toggle of an item without a record: refused.
    EXPECT_EQ(0, CKivoMenuState::OnBlock(item->FindChild(CKolvarString("button_follow"), -1), menu));

    // The own player is never followed.
    record->playerId = 77;
    log.clear();
    CKivoMenuState::OnFollow(item->FindChild(CKolvarString("button_follow"), -1), menu);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(0, record->flags & 0x10);
}

// Only a record in the global list is changed by the status answer. In the followed list the bit
// stays, so an item shown there keeps its buttons.
TEST_F(Players, TheFollowStatusLeavesTheFollowedList)
{
    CPageView::Cast(Path("//players_root//players_content_root"))->NavigateTo(CKolvarString("follow_page"));
    CKivoMenuState::OnShowFollowItems(nullptr, menu);
    Frames(1);
    Header(64, 3);
    Frames(3);
    ASSERT_GT(menu->GetFollowItems().count, 0);
    // With the global list empty, the player exists in the followed list alone, so an unchanged
    // bit cannot come from the update having found another item.
    EXPECT_EQ(0, menu->GetGlobalItems().count);
    AnswerLoaded(64, menu->GetFollowItems());
    CWidget* item = menu->GetFollowItems().data[0].value;
    PlayerListItem* record = static_cast<PlayerListItem*>(item->GetUserData());
    ASSERT_NE(nullptr, record);
    // AnswerLoaded makes online players without the followed bit, so it is set by hand to give the
    // answer something it could clear.
    record->flags |= 0x10;
    menu->UpdateFollowState(record->playerId, 3, 1);
    EXPECT_EQ(0x10, record->flags & 0x10);
}

// The own page is a list with one entry and its own query kind, 32. It goes through the same steps
// as the others: a header request, then a request for item 0 with count 1, followed by the
// results, coins and achievements.
TEST_F(Players, TheOwnPageAsksForTheOwnEntryAndItsDataAndFreesItsRecord)
{
    run->Go("me_root");
    CWidget* list = Path("//me_root//list_me");
    ASSERT_NE(nullptr, list);
    CKivoMenuState::OnShowMe(list, menu);
    Frames(3);
    ASSERT_NE(nullptr, menu->GetOwnEntry());
    const std::string game = std::to_string(run->app->GetGameId());
    // The log has not been emptied since SetUp, so the exact match also shows that opening the
    // page by itself sends nothing. The requests come from the show action and the loading of the
    // entry.
    EXPECT_EQ((Log{"query 32 '' 0 0 -1 0", "query 32 '' 0 0 0 1", "recent 6 -1", "coins",
                   "achievements 0 5 0 " + game}),
              log);
    PlayerListItem self = Player(77, "Me", 0, 2, 1, 0);
    CKivoMenuState::OnSelfPlayerQuery(menu, 32, 0, 1, nullptr, &self, nullptr, 0);
    EXPECT_EQ("Me", TextOf(menu->GetOwnEntry(), "player_name"));
    EXPECT_EQ("66", TextOf(menu->GetOwnEntry(), "player_wins_percent"));
    EXPECT_EQ(1, CKivoMenuState::GetPlayerRecordCopies());
    // A record of another kind is not the own one.
    PlayerListItem other = Player(5, "Other");
    // The kind is checked before the record is taken. Otherwise a late answer for the global list
    // would put another player's name on the own page.
    CKivoMenuState::OnSelfPlayerQuery(menu, 0, 0, 1, nullptr, &other, nullptr, 0);
    EXPECT_EQ("Me", TextOf(menu->GetOwnEntry(), "player_name"));
    // The refresh button lies outside the entry: the kept entry is unloaded and asked for again.
    log.clear();
    CKivoMenuState::OnRefreshSelf(Path("//me_root//refresh"), menu);
    // The old record must be gone as soon as the action returns and before any new answer. The
    // five log lines checked next are the same set of requests as on the first visit.
    EXPECT_EQ(0, CKivoMenuState::GetPlayerRecordCopies());
    EXPECT_EQ(5u, log.size());
    ASSERT_NE(nullptr, menu->GetOwnEntry());
    CKivoMenuState::OnSelfPlayerQuery(menu, 32, 0, 1, nullptr, &self, nullptr, 0);
    EXPECT_EQ(1, CKivoMenuState::GetPlayerRecordCopies());
    CKivoMenuState::OnUnloadSelf(menu->GetOwnEntry(), menu);
    EXPECT_EQ(nullptr, menu->GetOwnEntry());
    EXPECT_EQ(0, CKivoMenuState::GetPlayerRecordCopies());
    // An answer after the unload has nowhere to go.
    CKivoMenuState::OnSelfPlayerQuery(menu, 32, 0, 1, nullptr, &self, nullptr, 0);
    EXPECT_EQ(0, CKivoMenuState::GetPlayerRecordCopies());
}

// The first loop reloads the list a hundred times and the second rebuilds the whole menu twenty
// times, both while things are moving. A copy left behind in one round would show in the counter
// checked after each rebuild.
TEST_F(Players, ReloadsAndRebuildsMidScrollLeaveNoRecordAndNoExpandedItem)
{
    for (int i = 0; i < 100; ++i) {
        FillGlobal(25);
        if (i % 10 == 0) {
            // The glide takes half a second and the item is still resizing, while only two frames
            // run before the next reload. The list is thus emptied in the middle of both motions.
            Global()->ScrollTo(0, 400, 0.5f);
            // The first entry of the map is taken instead of index 0, which may have been unloaded
            // while the list was scrolled.
            CKivoMenuState::OnExpandListItem(GlobalItem(menu->GetGlobalItems().data[0].key), menu);
            Frames(2);
        }
    }
    for (int i = 0; i < 20; ++i) {
        FillGlobal(25);
        Global()->ScrollTo(0, 300, 0.5f);
        Frames(1);
        CKivoMenuState::OnPlayerDetails(GlobalItem(menu->GetGlobalItems().data[0].key)->FindChild(
                                            CKolvarString("details"), -1),
                                        menu);
        ASSERT_NE(nullptr, menu->GetExpandedListItem());
        ASSERT_EQ(1, menu->RebuildMenu());
        // These are checked straight after the rebuild, before another frame, so the old tree must
        // have given back its records and the expanded item when the call returns.
        EXPECT_EQ(nullptr, menu->GetExpandedListItem());
        EXPECT_EQ(0, CKivoMenuState::GetPlayerRecordCopies());
        EXPECT_EQ(0, menu->GetGlobalItems().count);
        // The rebuild's own reload answers late into the new tree.
        Frames(2);
        EXPECT_EQ(0, CKivoMenuState::GetPlayerRecordCopies());
    }
    CKivoMenuState::OnFilterPlayers(nullptr, menu);
    Frames(2);
    EXPECT_EQ(0, CKivoMenuState::GetPlayerRecordCopies());
}

// The resize uses the size the screen already has and still rebuilds the tree, so the test covers
// the rebuild alone without any change in the layout's measures.
TEST_F(Players, AResizeOnThePlayersPageAsksForItsListAgainAndOnAnotherPageNot)
{
    auto headerQueries = [&](const char* kind) {
        // The filter in this line is empty and the whole line is compared, so a request that still
        // carried the text "bea" would not be counted.
        const std::string head = std::string("query ") + kind + " '' 0 0 -1 0";
        return std::count(log.begin(), log.end(), head);
    };
    for (bool follow : {false, true}) {
        SCOPED_TRACE(follow ? "followed" : "global");
        CPageView* content = CPageView::Cast(Path("//players_root//players_content_root"));
        ASSERT_NE(nullptr, content);
        if (follow) {
            content->NavigateTo(CKolvarString("follow_page"));
            CKivoMenuState::OnShowFollowItems(nullptr, menu);
        } else {
            FillGlobal(25);
        }
        Frames(2);
        CTextWidget::Cast(Path("//players_root//search_text"))->SetText(CKolvarString("bea"));
        log.clear();
        // The log was emptied just before, so one header request of the right kind and none of the
        // other must both come from this call.
        ASSERT_EQ(1, menu->OnResize(800, 480));
        // The new tree's list, of the kind shown before, from its start and without the search.
        EXPECT_EQ(1, headerQueries(follow ? "64" : "0")) << ::testing::PrintToString(log);
        EXPECT_EQ(0, headerQueries(follow ? "0" : "64"));
        EXPECT_EQ(follow ? kFollowKindForTest : 0, menu->GetPlayerQueryKind());
        EXPECT_EQ("players_root", run->Page());
        // The new tree shows the list that is asked for, not its first page.
        Frames(2);
        // The earlier pointer belonged to the tree that the resize replaced, so the layout is
        // looked up again.
        content = CPageView::Cast(Path("//players_root//players_content_root"));
        ASSERT_NE(nullptr, content);
        ASSERT_NE(nullptr, content->GetCurrentPage());
        EXPECT_EQ(follow ? "follow_page" : "global_page", Narrow(content->GetCurrentPage()->GetName()));
        EXPECT_TRUE(Visible(follow ? "//players_root//follow_page//loading" : "//players_root//global_page//loading"));
    }
    run->Go("me_root");
    Frames(2);
    log.clear();
    ASSERT_EQ(1, menu->OnResize(800, 480));
    // On the own page the rebuild must not ask for either player list, since neither is on screen.
    EXPECT_EQ(0, headerQueries("0") + headerQueries("64")) << ::testing::PrintToString(log);
}

// ---- The bytes of the query, against the development server ----

// The hex bytes of the messages of that type the server received.
std::vector<std::string> ReceivedHex(const DevServerFixture& server, int type)
{
    // The file is read from its start at each call, so a caller can repeat the call while the
    // server goes on writing. Messages come back in log order, and a later call adds new ones at
    // the end, which lets the test remember a count and look from there on.
    std::vector<std::string> out;
    std::ifstream log(server.LogPath());
    // The comma and space after the number belong to the pattern, so type 19 does not match 190.
    // The spacing must be the same as in the server's log.
    const std::string kind = "\"type\": " + std::to_string(type) + ", ";
    for (std::string line; std::getline(log, line);) {
        if (line.find("\"direction\": \"in\"") == std::string::npos || line.find(kind) == std::string::npos)
            continue;
        const size_t at = line.find("\"hex\": \"");
        if (at == std::string::npos)
            continue;
        // The 8 is the length of the searched text up to and including the opening quote, so the
        // result runs from the first hex digit to the closing quote.
        out.push_back(line.substr(at + 8, line.find('"', at + 8) - at - 8));
    }
    return out;
}

TEST(PlayersServer, TheSearchQueriesReachTheServerInTheirShortAndLongLengthForms)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    DevServerFixture server;
    ASSERT_TRUE(server.Start({"--players", "25"})) << server.ErrorText();
    // The factory refers to the log and the run to the factory, so they are declared in this order
    // and destroyed in the reverse one.
    Log log;
    CPlayersFactory factory(log);
    // This makes the factory give the menu a session that talks to the server, so the bytes sent
    // can be read from the server's log.
    factory.real = true;
    CMenuRun run(Screen(), &factory);
    ASSERT_TRUE(run.started);
    // Frames that do not wait for input, so the server's answers are read as they come.
    run.app->SetFrameMode(KE_FRAME_MODE_PERIOD, 5);
    run.menu->SetDefaultServer(CKolvarString("127.0.0.1"), server.Port("lobby"));
    run.menu->LoginAsGuest();
    // Runs frames until the condition holds, with at least 1 ms between them and at most 5000
    // rounds, so a missing answer fails the test instead of hanging it. The condition may be
    // called many times and is called once more for the result.
    auto pump = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 5000 && !done(); ++i) {
            run.app->Frame();
            usleep(1000);
        }
        return done();
    };
    ASSERT_TRUE(pump([&] { return run.menu->GetLoginState() == 2; }));
    run.menu->HideLoadingDialog();
    run.menu->ShowMenu(true);
    run.Go("players_root");
    FirstFramesUnchecked(*run.app, 3);
    CKivoMenuState::OnShowPlayerlistItems(nullptr, run.menu);
    ASSERT_TRUE(pump([&] { return ReceivedHex(server, 19).size() >= 1; }));
    // [19] {0, -1, 0, "", 0, 0}: the offset one octet 0xFF, the text empty.
    std::string structure;
    const std::string empty = ReceivedHex(server, 19)[0];
    ASSERT_EQ(0, OpensslStructure(FromHex(empty), &structure)) << empty;
    EXPECT_NE(std::string::npos, structure.find(":p3:0")) << structure;
    // The tag 0x81 is field 1, then the length 1 and the octet 0xFF, which is -1 in two's
    // complement. The next check finds field 2, the count, as 0x82 with length 1 and the value 0.
    EXPECT_NE(std::string::npos, empty.find("8101ff")) << empty;
    EXPECT_NE(std::string::npos, empty.find("820100")) << empty;

    // The list's first answer is in before the search: an answer still on its way would be taken
    // for the search's, both being the header of kind 0.
    CInfiniteList* list = CInfiniteList::Cast(
        run.menu->GetPageView()->FindByPath(CKolvarString("//players_root//playerlist_global")));
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(pump([&] { return list->GetItemCount() > 0; }));
    // Lengths up to 127 fit into a single octet, so the 200 letters force the long form. 0xC8 is
    // 200, and the 0x81 before it says that one length octet follows.
    std::string search(200, 'z');
    CTextWidget::Cast(run.menu->GetPageView()->FindByPath(CKolvarString("//players_root//search_text")))
        ->SetText(CKolvarString(search.c_str()));
    // Messages up to this count belong to the list's first loading, so the search below begins
    // after them.
    const size_t before = ReceivedHex(server, 19).size();
    CKivoMenuState::OnFilterPlayers(nullptr, run.menu);
    // The server's log may still be writing a query the list sent before the search, so the
    // search's is the first new one that carries its text.
    std::string text;
    for (size_t i = 0; i < search.size(); ++i)
        text += "7a";  // 'z'
    std::string hex;
    // The text is kept across calls in hex, and the loop stops at the first match, so later polls
    // do not replace the message that was found.
    ASSERT_TRUE(pump([&] {
        const std::vector<std::string> all = ReceivedHex(server, 19);
        for (size_t i = before; i < all.size() && hex.empty(); ++i)
            if (all[i].find(text) != std::string::npos)
                hex = all[i];
        return !hex.empty();
    }));
    ASSERT_EQ(0, OpensslStructure(FromHex(hex), &structure)) << hex;
    EXPECT_NE(std::string::npos, structure.find(":p3:200")) << structure;
    // The text's length, 200 units, takes the one-byte long form 0x81 0xC8.
    EXPECT_NE(std::string::npos, hex.find("81c8")) << hex;
    // Nothing matches: the list says so.
    ASSERT_TRUE(pump([&] {
        CWidget* none = run.menu->GetPageView()->FindByPath(CKolvarString("//players_root//global_page//no_results"));
        return none && none->IsVisible();
    }));
    EXPECT_EQ(0, list->GetItemCount());

    // A turn of the screen on this page rebuilds it and asks for the list's header again: offset
    // -1, count 0, the search left behind with the old tree.
    const size_t beforeResize = ReceivedHex(server, 19).size();
    ASSERT_EQ(1, run.menu->OnResize(800, 480));
    ASSERT_TRUE(pump([&] { return ReceivedHex(server, 19).size() > beforeResize; }));
    // The list is empty after the search and has no items to ask for, so the first new message is
    // the header request of the rebuilt page. It must carry the same bytes as the very first one,
    // with no trace of the 200 letters.
    const std::string again = ReceivedHex(server, 19)[beforeResize];
    ASSERT_EQ(0, OpensslStructure(FromHex(again), &structure)) << again;
    EXPECT_NE(std::string::npos, structure.find(":p3:0")) << structure;
    EXPECT_NE(std::string::npos, again.find("8101ff")) << again;
    EXPECT_NE(std::string::npos, again.find("820100")) << again;
}

}  // namespace
