// The menu's match chat on the test X server: received and own records as coloured lines, the
// signals of a new line, the queue that feeds the backlog a line per frame, sending with its
// hints, and the match's players as avatars whose details block a player. The English texts of
// the build are loaded; the session records what the chat sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Expandable.h"
#include "ImageWidget.h"
#include "InfiniteList.h"
#include "KivoDezeZerad.h"
#include "KivoStats.h"
#include "KolvarBitmapFont.h"
#include "MenuTestSupport.h"
#include "RaviZudaz.h"
#include "RunningList.h"
#include "ToggleButton.h"
#include "WebButton.h"

namespace {

using namespace menutest;

// The own id is given to the session as its own player, and both it and the other id are put into
// the lobby. The stranger's id never is, so records from 999 exercise the case where the sender
// cannot be found.
const int kOwnId = 77;
const int kOtherId = 12;
const int kStrangerId = 999;

// The chat's requests, one line each.
class CChatSession : public CRecordingSession {
public:
    // The base gets the same log that m_log refers to, so what either class records lands in one
    // sequence and a test can compare the order across both.
    explicit CChatSession(Log& log) : CRecordingSession(log), m_log(log) {}
    void SendChatMessage(const CKivoChatRecord* record) override
    {
        // Writes kind, quoted text and player id, so sending "hello" as player 77 reads: chat 2
        // 'hello' 77. The quotes keep an empty text visible in the log.
        m_log.push_back("chat " + std::to_string(record->kind) + " '" + Narrow(record->text) + "' " +
                        std::to_string(record->playerId));
    }
    void SendGameResult(const CKolvarArray<int>& playerIds, const CKolvarArray<int>& results, int flag) override
    {
        std::string line = "result";
        // Stops at the shorter of the two arrays, so unequal lengths cannot read past an end. Ids
        // 77 and 12 with results 1 and 2 give "result 77:1 12:2".
        for (int i = 0; i < playerIds.count && i < results.count; ++i)
            line += " " + std::to_string(playerIds.data[i]) + ":" + std::to_string(results.data[i]);
        m_log.push_back(line + " flag " + std::to_string(flag));
    }
    void LeaveGame(int stay) override { m_log.push_back("leave game " + std::to_string(stay)); }
    void BlockUser(int playerId, int flag) override
    {
        m_log.push_back("block " + std::to_string(playerId) + " " + std::to_string(flag));
    }
    // Records the request but does not answer it. The callback and its user pointer are kept so
    // that a test can play the answers itself, in whatever order, number and repetition it wants.
    void QueryGamePlayers(PlayerQueryCallback callback, void* user) override
    {
        m_log.push_back("game players");
        queryCallback = callback;
        queryUser = user;
    }
    // Null until the first query arrives, which is why the tests assert it before calling through
    // it. A later query overwrites both fields.
    PlayerQueryCallback queryCallback = nullptr;
    void* queryUser = nullptr;

private:
    // A reference, not a copy: the log has to outlive the session. CChatFactoryHolder sees to that
    // by being constructed before the run.
    Log& m_log;
};

using CChatFactory = CSessionFactory<CChatSession>;

// Holds the widgets that the tests look up by name, so a renamed element breaks a Find() below.
// Three values matter to the expectations: the backlog's max-item-count of 3, the item template's
// width of 0.25, at which long lines wrap, and the three height presets of chat_expand_item, 0,
// 0.4 and 0.6, which GetPresetIndex() reports as 0 (closed), 1 (details) and 2 (details with the
// extra buttons).
const char* const kScreen = R"(<layout>
  <area width="800" height="480" name="landscape">
    <element type="page_layout" name="menu_root">
      <size w="1" h="1"/>
      <history max-size="10"/>
      <element name="startscreen_root"><size w="1" h="1"/></element>
      <element name="loginscreen_root"><size w="1" h="1"/></element>
      <element name="loading_dialog"><size w="1" h="1"/></element>
      <element name="shop_root">
        <size w="1" h="1"/>
        <element type="infinite_list" name="shop_page_list"><size w="1" h="0.5"/></element>
        <element type="infinite_list" name="my_items_page_list"><position x="0" y="0.5"/><size w="1" h="0.5"/></element>
      </element>
      <element name="chat_root">
        <size w="1" h="1"/>
        <element type="toggle_button" name="rematch-button"><size w="0.1" h="0.1"/></element>
        <element type="running_list" name="chat_backlog">
          <position x="0" y="0.1"/><size w="0.5" h="0.5"/>
          <max-item-count value="3"/>
          <element type="text" name="item_template">
            <size w="0.25" h="0.05"/>
            <text value="" color="FF000000" align="left-middle" multiline="1"/>
          </element>
        </element>
        <element type="text" name="chat_textfield">
          <position x="0" y="0.7"/><size w="0.5" h="0.1"/>
          <text value="" type="input"/>
        </element>
        <element type="bubble" name="bubble_chat_submit"><position x="0" y="0.8"/><size w="0.3" h="0.1"/><flags visible="0"/></element>
        <element type="expand_layout" name="chat_avatars_root">
          <position x="0.5" y="0"/><size w="0.5" h="0.2"/>
          <width value="0.5"/><height value="0.2"/>
          <element type="infinite_list" name="avatar_list">
            <size w="0.5" h="0.2"/>
            <events>
              <onshow action="show_chat_avatars"/>
              <onloaditem action="load_chat_item"/>
              <onforgetitem action="unload_chat_item"/>
            </events>
            <element name="item_template">
              <size w="0.5" h="0.05"/>
              <element type="button" name="avatar_button">
                <size w="0.1" h="0.05"/>
                <events><onclick action="expand_chat_item"/></events>
                <element type="image" name="player_avatar"><size w="0.1" h="0.05"/></element>
              </element>
            </element>
          </element>
        </element>
        <element type="slidearea" name="chat_expand_slidearea">
          <position x="0.5" y="0.2"/><size w="0.5" h="0.8"/>
          <element type="grid_layout" name="chat_expand_grid" layout_mode="list" num_columns="1">
            <size w="0.5" h="0.8"/>
            <element type="expand_layout" name="chat_expand_item">
              <size w="0.5" h="0.1"/>
              <width value="0.5"/><height value="0"/>
              <width value="0.5"/><height value="0.4"/>
              <width value="0.5"/><height value="0.6"/>
              <events><onendexpand action="chat_end_expand"/></events>
              <element type="image" name="player_avatar"><size w="0.1" h="0.1"/></element>
              <element type="text" name="player_name"><position x="0.1" y="0"/><size w="0.3" h="0.05"/><text value=""/></element>
              <element type="text" name="player_score"><position x="0.1" y="0.05"/><size w="0.1" h="0.05"/><text value=""/></element>
              <element type="text" name="player_rank"><position x="0.2" y="0.05"/><size w="0.1" h="0.05"/><text value=""/></element>
              <element type="text" name="player_followers"><position x="0.3" y="0.05"/><size w="0.1" h="0.05"/><text value=""/></element>
              <element type="text" name="player_location"><position x="0.1" y="0.1"/><size w="0.3" h="0.05"/><text value=""/></element>
              <element type="text" name="player_comment"><position x="0.1" y="0.15"/><size w="0.3" h="0.05"/><text value=""/></element>
              <element name="player_status"><size w="0.05" h="0.05"/></element>
              <element type="button" name="player_invite_button"><position x="0" y="0.2"/><size w="0.1" h="0.05"/></element>
              <element type="button" name="button_follow"><position x="0.1" y="0.2"/><size w="0.1" h="0.05"/></element>
              <element type="text" name="text_follow"><position x="0.1" y="0.2"/><size w="0.1" h="0.05"/><text value="Follow"/></element>
              <element type="button" name="button_gift"><position x="0.2" y="0.2"/><size w="0.1" h="0.05"/></element>
              <element type="text" name="text_gift"><position x="0.2" y="0.2"/><size w="0.1" h="0.05"/><text value="Gift"/></element>
              <element type="web_button" name="button-report">
                <position x="0.3" y="0.2"/><size w="0.1" h="0.05"/>
                <target url="https://127.0.0.1/report?player=PLAYER_ID"/>
              </element>
              <element type="toggle_button" name="arrow">
                <position x="0.4" y="0.2"/><size w="0.1" h="0.05"/>
                <events><onclick action="expand_chat_nastybuttons"/></events>
              </element>
              <element name="chat_nastybuttons">
                <position x="0" y="0.4"/><size w="0.5" h="0.2"/>
                <element type="button" name="button_unfollow"><size w="0.1" h="0.05"/></element>
                <element type="text" name="text_unfollow"><size w="0.1" h="0.05"/><text value="Unfollow"/></element>
                <element type="toggle_button" name="button_block">
                  <position x="0.2" y="0"/><size w="0.1" h="0.05"/>
                  <events><onclick action="block_chat"/></events>
                </element>
              </element>
            </element>
          </element>
        </element>
      </element>
    </element>
    <element name="kivo_button_root">
      <position x="0.9" y="0"/><size w="0.1" h="0.1"/>
      <element type="button" name="kivo_button">
        <size w="0.1" h="0.1"/>
        <element type="image" name="kivo-image"><size w="0.1" h="0.1"/></element>
      </element>
      <element type="bubble" name="bubble_return_game"><size w="0.1" h="0.1"/><flags visible="0"/></element>
      <element name="chat-notifier">
        <size w="0.05" h="0.05"/><flags visible="0"/>
        <element type="text" name="dots"><size w="0.05" h="0.05"/><text value=""/></element>
      </element>
    </element>
  </area>
</layout>
)";

// Returns a heap object whose ownership passes to the lobby through AddPlayer(). An empty name is
// legal here and is used for the player who must not produce lines.
CKivoPlayer* Player(int id, const char* name)
{
    CKivoPlayer* player = new CKivoPlayer;
    player->playerId = id;
    player->name = CKolvarString(name);
    return player;
}

// The sender goes into playerId. The text defaults to empty because the joining, leaving and
// rematch kinds make their sentence from the kind and the player's name.
CKivoChatRecord Record(int kind, int sender, const char* text = "")
{
    CKivoChatRecord record;
    record.kind = kind;
    record.playerId = sender;
    record.text = CKolvarString(text);
    return record;
}

// Only id, name and flags vary. The remaining values are fixed, and the details test expects them
// back as text: score "1500", rank "3", and the two follower counts joined as "4/9".
PlayerListItem Listed(int id, const char* name, int flags)
{
    PlayerListItem item;
    item.playerId = id;
    item.name = CKolvarString(name);
    item.flags = flags;
    item.location = CKolvarString("Tampere");
    item.comment = CKolvarString("gg");
    item.rank = 3;
    item.score = 1500;
    item.followers = 4;
    item.followers2 = 9;
    return item;
}

// The factory lives before the run that uses it; what the session sends goes into sent.
struct CChatFactoryHolder {
    // The factory takes a reference to sent, so sent has to be declared before it; members are
    // constructed in the order of their declaration.
    CChatFactoryHolder() : chatFactory(sent) {}
    Log sent;
    CChatFactory chatFactory;
};

// A menu with the lobby {own player "me", "anna", one without a name} in a running match, overlay
// closed.
class ChatRun : private CChatFactoryHolder, public CMenuRun {
public:
    using CChatFactoryHolder::sent;
    // CChatFactoryHolder is the first base, so the factory exists when CMenuRun receives its
    // address, and it is destroyed only after CMenuRun is gone. Swapping the bases would hand over
    // a pointer to an object that is not yet constructed.
    ChatRun() : CChatFactoryHolder(), CMenuRun(kScreen, &chatFactory, true)
    {
        // A constructor cannot report a failed start, so it leaves session null and touches
        // nothing further. Each test asserts run.started before it uses the menu.
        if (!started)
            return;
        // The cast relies on the factory given to CMenuRun above, which is the one for
        // CChatSession. With another factory it would be invalid.
        session = static_cast<CChatSession*>(app->GetNetworkSession());
        session->ownPlayerId = kOwnId;
        lobby.Init(1, 4);
        lobby.AddPlayer(Player(kOwnId, "me"));
        lobby.AddPlayer(Player(kOtherId, "anna"));
        // Player 40 is in the lobby but has an empty name. That separates "found without a name"
        // from "not found", which kStrangerId covers.
        lobby.AddPlayer(Player(40, ""));
        session->lobby = &lobby;
        CloseOverlay();
        menu->SetInMatch(1);
        // Drops what the setup itself may have sent, so a test can compare the log from its first
        // own action on.
        sent.clear();
    }
    ~ChatRun()
    {
        // The lobby is a member of this class and is destroyed before the CMenuRun base. Without
        // this the session would keep a pointer to a dead lobby while the menu is torn down. The
        // check covers a run that never started.
        if (session)
            session->lobby = nullptr;
        // The lobby owns its players but leaves them to be removed.
        lobby.RemoveAllPlayers();
    }
    // The line's text and colour as "text #AARRGGBB".
    std::string Line(int i)
    {
        // The index is not checked, so callers first assert the number of lines. The colour is
        // printed as eight hex digits: 0xFF2F9BCE gives "anna joined the chat. #FF2F9BCE". With
        // the terminator that takes nine of the buffer's sixteen characters.
        const CKivoChatLine& line = menu->GetChatLines().data[i];
        char color[16];
        std::snprintf(color, sizeof color, "%08X", unsigned(line.color));
        return Narrow(line.text) + " #" + color;
    }
    // Looks the widget up on each call instead of keeping it, because RebuildMenu() makes a new
    // backlog and a stored pointer would still mean the old one.
    CRunningList* Backlog() { return CRunningList::Cast(Find("chat_backlog")); }
    CExpandable* Details() { return CExpandable::Cast(Find("chat_expand_item")); }
    // Runs n menu updates of 16 ms each. The number of updates is what counts for the backlog,
    // since one update moves at most one queued line.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            menu->Update(0.016f);
    }

    // Stays null when the run did not start; the destructor tests for that.
    CChatSession* session = nullptr;
    CDezeZerad lobby;
};

// The cases run one after another on the same menu, so their order is part of the test: the second
// incoming kind 5 yields nothing only because the first one came before it. The outgoing kind 5
// ahead of them makes no line and does not use up that one time.
TEST(KivoMenuStateChat, EachKindMakesItsLineInItsColourOrNothing)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    ChatRun run;
    ASSERT_TRUE(run.started);
    struct Case {
        int kind, incoming, sender;
        const char* text;
        // The expected return value of AddChatMessage(). It is independent of whether a line is
        // made: a join (kind 0) and an information line (kind 3) return 0 and still add one, so
        // the two are checked separately.
        int news;
        const char* line;  // null: no line
    };
    // Columns are kind, incoming, sender, text, return value and line. Direction matters: a join
    // or a departure counts only when incoming, while a rematch offer has one wording for the
    // other player and another, "You offered a rematch.", for the own one.
    const Case cases[] = {
        {0, 1, kOtherId, "", 0, "anna joined the chat. #FF2F9BCE"},
        {0, 0, kOtherId, "", 0, nullptr},
        {0, 1, 40, "", 0, nullptr},  // a player without a name
        {1, 1, kOtherId, "", 1, "anna left the match. #FF2F9BCE"},
        {1, 0, kOtherId, "", 0, nullptr},
        {2, 1, kOtherId, "hello", 1, "anna: hello #FFFFFFFF"},
        {2, 0, kOwnId, "hi anna", 1, "me: hi anna #FFFFC000"},
        {2, 1, kOtherId, "", 0, nullptr},
        {2, 1, 40, "hello", 0, nullptr},
        {2, 1, kStrangerId, "hello", 0, nullptr},  // not in the lobby
        {3, 0, kOwnId, "Players:", 0, "Players: #FF2F9BCE"},
        {3, 0, kOwnId, "", 0, nullptr},
        {3, 0, kStrangerId, "Players:", 0, nullptr},
        {4, 1, kOtherId, "", 1, "anna offers a rematch. #FFFF6600"},
        {4, 0, kOwnId, "", 1, "You offered a rematch. #FFFF6600"},
        {4, 1, 40, "", 0, nullptr},
        {5, 0, kOtherId, "", 0, nullptr},
        {5, 1, kOtherId, "", 1, "anna left the chat. #FF2F9BCE"},
        {5, 1, kOtherId, "", 0, nullptr},  // once per player
        {6, 1, kOtherId, "x", 0, nullptr},
        {-1, 1, kOtherId, "x", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " incoming " + std::to_string(c.incoming) + " sender " +
                     std::to_string(c.sender) + " '" + c.text + "'");
        // The count before the call is also the index that a new line will get, which is how the
        // checks below find it.
        const int before = run.menu->GetChatLines().count;
        EXPECT_EQ(c.news, run.menu->AddChatMessage(Record(c.kind, c.sender, c.text), c.incoming));
        // An ASSERT rather than an EXPECT, because Line(before) would read past the end of the
        // array if the line were not there.
        ASSERT_EQ(before + (c.line ? 1 : 0), run.menu->GetChatLines().count);
        if (c.line) {
            EXPECT_EQ(c.line, run.Line(before));
            // The queue holds indexes into the chat lines, not the lines themselves. The newest
            // entry has to be the index of the line just added.
            const CKolvarArray<int>& queue = run.menu->GetChatLineQueue();
            ASSERT_GT(queue.count, 0);
            EXPECT_EQ(before, queue.data[queue.count - 1]);
        }
    }
    // The overlay is closed and no frame has run, so nothing has left the queue and it is as long
    // as the list of lines.
    EXPECT_EQ(run.menu->GetChatLines().count, run.menu->GetChatLineQueue().count);
    EXPECT_EQ(1, run.menu->IsMatchChatOpen());
    EXPECT_EQ(1, CToggleButton::Cast(run.Find("rematch-button"))->GetState());
    // Two incoming kind 5 records from anna leave a single entry. Her kind 1 record earlier in the
    // table did not stop the kind 5 line from appearing.
    ASSERT_EQ(1, run.menu->GetDepartedPlayers().count);
    EXPECT_EQ(kOtherId, run.menu->GetDepartedPlayers().data[0]);
}

// Three of the four colour names are set at first. chat_info is left out on purpose, so the
// joining line shows that a missing name falls back to its default without disturbing the others.
TEST(KivoMenuStateChat, TheThemesColoursReplaceTheDefaultsAndAMissingOneKeepsItsDefault)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    ChatRun run;
    ASSERT_TRUE(run.started);
    // A theme that does not load stays current, empty.
    run.app->SetTheme(CKolvarString("no-such-theme"));
    CRaviZudaz* theme = run.app->GetTheme();
    ASSERT_NE(nullptr, theme);
    theme->SetColor(CKolvarString("chat_message_default"), 0xFF101010);
    theme->SetColor(CKolvarString("chat_message_own"), 0xFF202020);
    theme->SetColor(CKolvarString("chat_highlight"), 0xFF303030);
    run.menu->AddChatMessage(Record(2, kOtherId, "a"), 1);
    run.menu->AddChatMessage(Record(2, kOwnId, "b"), 0);
    run.menu->AddChatMessage(Record(0, kOtherId), 1);
    run.menu->AddChatMessage(Record(4, kOwnId), 0);
    ASSERT_EQ(4, run.menu->GetChatLines().count);
    EXPECT_EQ("anna: a #FF101010", run.Line(0));
    EXPECT_EQ("me: b #FF202020", run.Line(1));
    // chat_info is not in the theme yet, so this line still has the default colour.
    EXPECT_EQ("anna joined the chat. #FF2F9BCE", run.Line(2));
    EXPECT_EQ("You offered a rematch. #FF303030", run.Line(3));
    // Looked up on every line.
    theme->SetColor(CKolvarString("chat_info"), 0xFF404040);
    // Set after the theme was already in use, the colour applies to the very next information
    // line. A menu that kept the colours from the first lookup would still give FF2F9BCE here.
    run.menu->AddChatMessage(Record(3, kOwnId, "i"), 0);
    EXPECT_EQ("i #FF404040", run.Line(4));
}

// ShowChatMessage() is the way in for lines from the session: besides adding the line it raises
// the signals. The steps build on each other, and the visible notifier and running fade are
// cleared by hand between them, so that a signal seen later belongs to the latest line.
TEST(KivoMenuStateChat, ANewLineSignalsByWhereTheMenuStandsAndPresenceOnlyOffersARematch)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    ChatRun run;
    ASSERT_TRUE(run.started);
    CWidget* notifier = run.Find("chat-notifier");
    CImageWidget* image = CImageWidget::Cast(run.Find("kivo-image"));
    ASSERT_TRUE(notifier && image);

    // Presence: no signal, the rematch becomes possible.
    run.menu->SetRematchPossible(0);
    // The flag was set to 0 just before, so the 1 read afterwards comes from anna's arrival and
    // not from the setup.
    run.menu->ShowChatMessage(Record(0, kOtherId), 1);
    EXPECT_FALSE(notifier->IsVisible());
    EXPECT_EQ(0.0f, image->GetFadeTimeLeft());
    EXPECT_EQ(1, run.menu->IsRematchPossible());
    // A stranger's line: nothing.
    run.menu->ShowChatMessage(Record(2, kStrangerId, "psst"), 1);
    EXPECT_FALSE(notifier->IsVisible());
    // The own line as the session hands it back: not shown a second time.
    run.menu->ShowChatMessage(Record(2, kOwnId, "mine"), 0);
    // The one line is anna's arrival. Neither the stranger's message nor the own one was added;
    // OnChatSend() already adds the own line when it is sent.
    EXPECT_EQ(1, run.menu->GetChatLines().count);

    // Closed overlay: the notifier with its dots, and the fade.
    run.menu->SetChatDotsTime(1.7f);
    run.menu->ShowChatMessage(Record(2, kOtherId, "hello"), 1);
    EXPECT_TRUE(notifier->IsVisible());
    // The time was put to 1.7 beforehand, so 0 here shows that a new line starts the dots from the
    // beginning.
    EXPECT_EQ(0.0f, run.menu->GetChatDotsTime());
    EXPECT_GT(image->GetFadeTimeLeft(), 0.0f);
    CTextWidget* dots = CTextWidget::Cast(run.Find("dots"));
    std::vector<std::string> seen;
    // Ten steps of a quarter second. A dot is added every half second: none at 0.25, one at 0.5,
    // two at 1.0, three at 1.5. Three dots remain up to and including 2.0; at 2.25 the text is
    // empty again, and 2.5 shows one dot, just as 0.5 did.
    for (int i = 0; i < 10; ++i) {
        run.menu->UpdatePlatformButton(0.25f);
        seen.push_back(Narrow(dots->GetText()));
    }
    EXPECT_EQ((std::vector<std::string>{"", ".", ".", "..", "..", "...", "...", "...", "", "."}), seen);

    // Open on another page: the fade, no notifier.
    notifier->SetVisible(false);
    CImageWidget::StopFadeTree(image);
    run.menu->ShowMenu(true);
    run.Go("shop_root");
    // Ends the page change at once, so the next line arrives while the shop is the page shown and
    // not halfway through the transition.
    run.menu->GetPageView()->FinishTransitions();
    run.menu->ShowChatMessage(Record(2, kOtherId, "again"), 1);
    EXPECT_FALSE(notifier->IsVisible());
    EXPECT_GT(image->GetFadeTimeLeft(), 0.0f);

    // Open on the chat: neither.
    CImageWidget::StopFadeTree(image);
    run.Go("chat_root");
    run.menu->GetPageView()->FinishTransitions();
    // The player is already looking at the chat, so the line itself is enough and neither the
    // notifier nor the fade may start.
    run.menu->ShowChatMessage(Record(2, kOtherId, "here"), 1);
    EXPECT_FALSE(notifier->IsVisible());
    EXPECT_EQ(0.0f, image->GetFadeTimeLeft());

    // A player who leaves ends the rematch offer.
    run.menu->ShowChatMessage(Record(5, kOtherId), 1);
    // The flag had been 1 since anna joined at the top of the test, and the plain messages in
    // between left it alone.
    EXPECT_EQ(0, run.menu->IsRematchPossible());
}

// Follows lines from the queue into the backlog widget, across a closed overlay, a full list, a
// match that is not running and a rebuilt menu. The counts depend on the exact number of frames
// run so far, so an added frame shifts the expectations after it.
TEST(KivoMenuStateChat, QueuedLinesReachTheBacklogOneAFrameAtMostFourRowsHighAndTheOldestDrop)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    ChatRun run;
    ASSERT_TRUE(run.started);
    CRunningList* backlog = run.Backlog();
    ASSERT_NE(nullptr, backlog);
    run.menu->AddChatMessage(Record(2, kOtherId, "one"), 1);
    run.menu->AddChatMessage(Record(2, kOwnId, "two"), 0);
    run.menu->AddChatMessage(Record(2, kOtherId, "three"), 1);
    // The overlay is closed: the lines wait.
    run.Frames(3);
    EXPECT_EQ(3, run.menu->GetChatLineQueue().count);
    // Opening the overlay runs a frame of its own.
    run.menu->ShowMenu(true);
    run.Go("chat_root");
    // Of three waiting lines the frame run by opening has taken one: two remain and the backlog
    // has its first row.
    EXPECT_EQ(2, run.menu->GetChatLineQueue().count);
    EXPECT_EQ(1, backlog->GetChildren().count);
    // Starts at 2 because opening the overlay was the first frame. Frame 2 leaves one line queued
    // and two rows shown, frame 3 leaves none queued and three rows.
    for (int frame = 2; frame <= 3; ++frame) {
        run.Frames(1);
        EXPECT_EQ(3 - frame, run.menu->GetChatLineQueue().count);
        EXPECT_EQ(frame, backlog->GetChildren().count);
    }
    // Child 1 is the second line queued, the own one, so rows appear in the order in which the
    // lines were added.
    CTextWidget* own = CTextWidget::Cast(backlog->GetChildren().data[1]);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ("me: two", Narrow(own->GetText()));
    EXPECT_EQ(0xFFFFC000u, own->GetDisplayColor());
    EXPECT_EQ(0xFFFFC000u, own->GetIdleColor());  // what it is drawn in
    EXPECT_EQ(0xFFFFFFFFu, CTextWidget::Cast(backlog->GetChildren().data[0])->GetDisplayColor());

    // A long line wraps to the template's width and stops at four rows.
    std::string words;
    // A thousand characters, far more than four rows of a quarter of the screen's width can hold,
    // so the height limit has to take effect.
    for (int i = 0; i < 200; ++i)
        words += "word ";
    run.menu->AddChatMessage(Record(2, kOtherId, words.c_str()), 1);
    run.Frames(1);
    ASSERT_EQ(4, backlog->GetChildren().count);
    CTextWidget* longLine = CTextWidget::Cast(backlog->GetChildren().data[3]);
    CTextWidget* pattern = CTextWidget::Cast(backlog->GetItemTemplate());
    ASSERT_TRUE(longLine && pattern && pattern->GetFont());
    // The height of one row in whole pixels, from the font's line height times its scale. It is
    // worked out from the template's font, so the check holds for whichever font the build loads.
    const int row = int(pattern->GetFont()->GetLineHeight() * pattern->GetFont()->GetScale());
    EXPECT_EQ(4 * row, longLine->GetRect().Height());
    // The two bounds together show wrapping at the template's width: no row sticks out, and the
    // text is not broken so early that it fills less than half of it.
    EXPECT_LE(longLine->GetRect().Width(), pattern->GetRect().Width());
    EXPECT_GT(longLine->GetRect().Width(), pattern->GetRect().Width() / 2);
    // The list keeps its maximum and one more: the next line drops the oldest.
    run.menu->AddChatMessage(Record(2, kOtherId, "five"), 1);
    // The fifth line arrives while four are shown. The count stays at four and "anna: one" goes,
    // which makes "me: two" the first child.
    run.Frames(1);
    ASSERT_EQ(4, backlog->GetChildren().count);
    EXPECT_EQ("me: two", Narrow(CTextWidget::Cast(backlog->GetChildren().data[0])->GetText()));

    // Outside a match nothing moves; a rebuild queues every line again for the new backlog.
    run.menu->AddChatMessage(Record(3, kOwnId, "info"), 0);
    run.menu->SetInMatch(0);
    run.Frames(2);
    // The information line was queued just before the match flag was cleared. Two frames with the
    // overlay open did not move it, so the match flag alone holds the queue back.
    EXPECT_EQ(1, run.menu->GetChatLineQueue().count);
    run.menu->SetInMatch(1);
    ASSERT_EQ(1, run.menu->RebuildMenu());
    // Six lines exist by now, and all six are queued, including the five that the old backlog had
    // already taken. The one still waiting is not queued twice.
    EXPECT_EQ(run.menu->GetChatLines().count, run.menu->GetChatLineQueue().count);
    run.menu->ShowMenu(true);
    run.Frames(2);
    // Calls Backlog() again because the local pointer belongs to the menu from before the rebuild.
    EXPECT_EQ(2, run.Backlog()->GetChildren().count);
}

// The empty send comes first on purpose: it shows that the hint's end depends on the attempt to
// send and not on a message going out.
TEST(KivoMenuStateChat, SendingSendsAKindTwoLineAddsTheOwnLineEmptiesTheFieldAndEndsTheHint)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    ChatRun run;
    ASSERT_TRUE(run.started);
    CKivoStats* stats = run.app->GetStats();
    CWidget* bubble = run.Find("bubble_chat_submit");
    CTextWidget* field = CTextWidget::Cast(run.Find("chat_textfield"));
    ASSERT_TRUE(stats && bubble && field);

    // The first change of the text field brings up the hint, even though the field is still empty.
    EXPECT_EQ(1, CKivoMenuState::OnChatTextfieldChanged(field, run.menu));
    EXPECT_TRUE(bubble->IsVisible());
    // An empty field sends nothing but the hint has had its turn.
    EXPECT_EQ(1, CKivoMenuState::OnChatSend(field, run.menu));
    EXPECT_FALSE(bubble->IsVisible());
    // The statistic is the memory that the hint is done. It is written even though nothing was
    // sent, and it keeps the second change of the field below from showing the bubble again.
    EXPECT_NE(nullptr, stats->FindStat(CKolvarString("__Kivo_ChatMessageSent")));
    EXPECT_TRUE(run.sent.empty());
    CKivoMenuState::OnChatTextfieldChanged(field, run.menu);
    EXPECT_FALSE(bubble->IsVisible());

    field->SetText(CKolvarString("hello"));
    EXPECT_EQ(1, CKivoMenuState::OnChatSend(field, run.menu));
    // The record carries kind 2, the typed text and the own id 77, which the session reported as
    // its own player.
    EXPECT_EQ((Log{"chat 2 'hello' 77"}), run.sent);
    EXPECT_EQ("", Narrow(field->GetText()));
    // The own line is there straight after sending, without any answer from the session. Together
    // with ShowChatMessage() ignoring own lines this keeps the message from appearing twice.
    ASSERT_EQ(1, run.menu->GetChatLines().count);
    EXPECT_EQ("me: hello #FFFFC000", run.Line(0));
}

TEST(KivoMenuStateChat, TheReturnHintShowsOncePerInstallationAndOnlyDuringAMatch)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    ChatRun run;
    ASSERT_TRUE(run.started);
    CWidget* bubble = run.Find("bubble_return_game");
    ASSERT_NE(nullptr, bubble);
    run.menu->SetInMatch(0);
    // Outside a match the call must leave no trace either. If it already marked the hint as shown,
    // the call during the match below would not bring up the bubble.
    CKivoMenuState::OnStartChangePageChat(nullptr, run.menu);
    EXPECT_FALSE(bubble->IsVisible());
    run.menu->SetInMatch(1);
    EXPECT_EQ(1, CKivoMenuState::OnStartChangePageChat(nullptr, run.menu));
    EXPECT_TRUE(bubble->IsVisible());
    // Hidden by hand, so that a bubble visible after the next call could only have been shown by
    // that call.
    bubble->SetVisible(false);
    CKivoMenuState::OnStartChangePageChat(nullptr, run.menu);
    EXPECT_FALSE(bubble->IsVisible());
    EXPECT_NE(nullptr, run.app->GetStats()->FindStat(CKolvarString("__Kivo_StartChangePageChat")));
}

// The avatar list filled by the game's players: two records.
void FillAvatars(ChatRun& run)
{
    // A failing ASSERT leaves this helper but not the test that called it, so the callers check
    // the number of avatars or lines themselves.
    ASSERT_EQ(1, CKivoMenuState::OnShowChatAvatars(nullptr, run.menu));
    ASSERT_NE(nullptr, run.session->queryCallback);
    // The flags differ so that the details show opposite buttons: anna gets the status mark and
    // the follow button, bo the gift button and a set block toggle. 0x100 is the bit that
    // OnBlockChat() sets and clears.
    const PlayerListItem anna = Listed(kOtherId, "anna", 0x01);
    const PlayerListItem bo = Listed(41, "bo", 0x10 | 0x100);
    // The third argument is the player's place and the fourth the total, here 0 and 1 of 2. Both
    // records are locals that end with this function, so the tests rely on the menu having copied
    // what it shows later.
    run.session->queryCallback(run.session->queryUser, 0, 0, 2, nullptr, &anna, nullptr, 0);
    run.session->queryCallback(run.session->queryUser, 0, 1, 2, nullptr, &bo, nullptr, 0);
}

TEST(KivoMenuStateChat, ThePlayersLineWaitsForTheLastPlayerAndNamesThemInTheirOrder)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    ChatRun run;
    ASSERT_TRUE(run.started);
    run.menu->ShowMenu(true);
    run.Go("chat_root");
    run.Frames(2);
    ASSERT_EQ(1, CKivoMenuState::OnShowChatAvatars(nullptr, run.menu));
    ASSERT_NE(nullptr, run.session->queryCallback);
    const PlayerListItem anna = Listed(kOtherId, "anna", 0x01);
    const PlayerListItem bo = Listed(41, "bo", 0x01);
    const PlayerListItem cy = Listed(42, "cy", 0x01);
    // Out of order, and one record twice: the line names each place once, in the answer's order.
    run.session->queryCallback(run.session->queryUser, 0, 2, 3, nullptr, &cy, nullptr, 0);
    // Place 2 a second time. With anna's record three answers have come but only two of the three
    // places are filled, so counting answers instead of places would write the line too early.
    run.session->queryCallback(run.session->queryUser, 0, 2, 3, nullptr, &cy, nullptr, 0);
    run.session->queryCallback(run.session->queryUser, 0, 0, 3, nullptr, &anna, nullptr, 0);
    EXPECT_EQ(0, run.menu->GetChatLines().count);
    // A place outside the total names nobody.
    run.session->queryCallback(run.session->queryUser, 0, 7, 3, nullptr, &bo, nullptr, 0);
    EXPECT_EQ(0, run.menu->GetChatLines().count);
    // Place 1 is the last one missing and completes the line. The names follow the places 0, 1, 2
    // and not the order of arrival, which was cy, cy, anna, bo.
    run.session->queryCallback(run.session->queryUser, 0, 1, 3, nullptr, &bo, nullptr, 0);
    ASSERT_EQ(1, run.menu->GetChatLines().count);
    EXPECT_EQ("Players in this match: anna, bo, cy #FF2F9BCE", run.Line(0));

    // A new match names its own players again.
    run.menu->OnMatchEnded();
    run.menu->OnMatchStarted();
    run.Go("chat_root");
    run.Frames(2);
    // Counted after the change of match, so the check does not depend on how many lines were
    // carried over.
    const int before = run.menu->GetChatLines().count;
    // A total of 1 makes this single record complete. Had the places of the previous match been
    // kept, the new line would name the wrong players or not appear at all.
    run.session->queryCallback(run.session->queryUser, 0, 0, 1, nullptr, &bo, nullptr, 0);
    ASSERT_EQ(before + 1, run.menu->GetChatLines().count);
    EXPECT_EQ("Players in this match: bo #FF2F9BCE", run.Line(before));
}

TEST(KivoMenuStateChat, TheGamesPlayersBecomeAvatarsWhoseDetailsShowTheirRecord)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    ChatRun run;
    ASSERT_TRUE(run.started);
    run.menu->ShowMenu(true);
    run.Go("chat_root");
    run.Frames(2);
    // Opening the chat page may already have asked for the players. Clearing the log leaves
    // exactly the one request that FillAvatars() causes.
    run.sent.clear();
    FillAvatars(run);
    EXPECT_EQ((Log{"game players"}), run.sent);
    ASSERT_EQ(2, run.menu->GetChatAvatarItems().count);
    // The players line once, as the own information line naming the players.
    ASSERT_EQ(1, run.menu->GetChatLines().count);
    EXPECT_EQ("Players in this match: anna, bo #FF2F9BCE", run.Line(0));
    // The same players are answered a second time in the same match, and the players line must not
    // be repeated.
    FillAvatars(run);
    EXPECT_EQ(1, run.menu->GetChatLines().count);

    CWidget* second = run.menu->GetChatAvatarItems().data[1].value;
    // Searches below this one avatar, because every item made from the template has a button of
    // the same name.
    CWidget* button = second->FindChild(CKolvarString("avatar_button"), -1);
    ASSERT_NE(nullptr, button);
    CExpandable* details = run.Details();
    ASSERT_NE(nullptr, details);
    EXPECT_EQ(1, CKivoMenuState::OnExpandChatItem(button, run.menu));
    EXPECT_EQ(1, details->GetPresetIndex());
    ASSERT_NE(nullptr, run.menu->GetChatDetailsRecord());
    // The details hold a record of their own, at another address than the avatar's. The avatar can
    // therefore be unloaded while its details are open, which the blocking test below depends on.
    EXPECT_NE(second->GetUserData(), details->GetUserData());  // its own copy
    EXPECT_EQ("bo", Narrow(CTextWidget::Cast(run.Find("player_name"))->GetText()));
    EXPECT_EQ("1500", Narrow(CTextWidget::Cast(run.Find("player_score"))->GetText()));
    EXPECT_EQ("3", Narrow(CTextWidget::Cast(run.Find("player_rank"))->GetText()));
    EXPECT_EQ("4/9", Narrow(CTextWidget::Cast(run.Find("player_followers"))->GetText()));
    EXPECT_EQ("Tampere", Narrow(CTextWidget::Cast(run.Find("player_location"))->GetText()));
    EXPECT_EQ("gg", Narrow(CTextWidget::Cast(run.Find("player_comment"))->GetText()));
    EXPECT_FALSE(run.Find("player_status")->IsVisible());
    EXPECT_FALSE(run.Find("button_follow")->IsVisible());
    EXPECT_TRUE(run.Find("button_gift")->IsVisible());
    EXPECT_TRUE(run.Find("button_unfollow")->IsVisible());
    EXPECT_EQ(1, CToggleButton::Cast(run.Find("button_block"))->GetState());
    CWebButton* report = CWebButton::Cast(run.Find("button-report"));
    // PLAYER_ID in the layout's address has been replaced by bo's id, 41.
    EXPECT_EQ("https://127.0.0.1/report?player=41", Narrow(report->GetUrl()));

    // The buttons open with the third preset and close with the second.
    CWidget* arrow = run.Find("arrow");
    CWidget* buttons = run.Find("chat_nastybuttons");
    EXPECT_FALSE(buttons->IsVisible());
    details->SetPreset(1);
    // The test sets the presets and calls the end handler itself instead of running the animation.
    // On opening, the buttons become visible at once, so they can be seen while the area still
    // grows.
    EXPECT_EQ(1, CKivoMenuState::OnExpandChatNastybuttons(arrow, run.menu));
    EXPECT_TRUE(buttons->IsVisible());
    details->SetPreset(2);
    // The end of the expansion at preset 2 leaves the buttons alone. The same handler hides them
    // at preset 1, so when closing they go once the movement has ended.
    EXPECT_EQ(1, CKivoMenuState::OnChatEndExpand(details, run.menu));
    EXPECT_TRUE(buttons->IsVisible());
    EXPECT_EQ(1, CKivoMenuState::OnExpandChatNastybuttons(arrow, run.menu));
    details->SetPreset(1);
    CKivoMenuState::OnChatEndExpand(details, run.menu);
    EXPECT_FALSE(buttons->IsVisible());
    // The handler expects a toggle button. kivo_button is a plain button, so the call is refused
    // with 0.
    EXPECT_EQ(0, CKivoMenuState::OnExpandChatNastybuttons(run.Find("kivo_button"), run.menu));

    // The other player's details: the placeholder was the last id put in.
    details->SetPreset(0);
    CWidget* first = run.menu->GetChatAvatarItems().data[0].value;
    CKivoMenuState::OnExpandChatItem(first->FindChild(CKolvarString("avatar_button"), -1), run.menu);
    // The first opening already used up the placeholder, so the address now contained 41. The id
    // from last time has to be replaced by 12, or the report would name the wrong player.
    EXPECT_EQ("https://127.0.0.1/report?player=12", Narrow(report->GetUrl()));
    EXPECT_TRUE(run.Find("player_status")->IsVisible());
    EXPECT_TRUE(run.Find("button_follow")->IsVisible());
    EXPECT_FALSE(run.Find("button_gift")->IsVisible());
    EXPECT_EQ(0, CToggleButton::Cast(run.Find("button_block"))->GetState());

    // Closing frees the copy; the match's end resets the details at once.
    details->SetPreset(1);
    // The click comes from bo's button while anna's details are open. It closes them instead of
    // switching to bo, and the record is gone afterwards.
    CKivoMenuState::OnExpandChatItem(button, run.menu);
    EXPECT_EQ(nullptr, run.menu->GetChatDetailsRecord());
    EXPECT_EQ(nullptr, details->GetUserData());
    EXPECT_TRUE(run.Find("chat_expand_slidearea")->IsTransparent());
    details->SetPreset(0);
    CKivoMenuState::OnExpandChatItem(button, run.menu);
    run.menu->OnMatchEnded();
    // Read without running a frame, so the reset to the closed preset does not wait for an
    // animation.
    EXPECT_EQ(0, run.Details()->GetPresetIndex());
    EXPECT_EQ(nullptr, run.menu->GetChatDetailsRecord());
}

TEST(KivoMenuStateChat, BlockingFromTheDetailsAfterTheAvatarUnloadedUsesTheDetailsOwnRecord)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    ChatRun run;
    ASSERT_TRUE(run.started);
    run.menu->ShowMenu(true);
    run.Go("chat_root");
    run.Frames(2);
    FillAvatars(run);
    ASSERT_EQ(2, run.menu->GetChatAvatarItems().count);
    CWidget* first = run.menu->GetChatAvatarItems().data[0].value;
    CKivoMenuState::OnExpandChatItem(first->FindChild(CKolvarString("avatar_button"), -1), run.menu);
    // The avatar list empties: its items unload and free their records.
    CInfiniteList* list = CInfiniteList::Cast(run.Find("avatar_list"));
    list->RequestReload();
    list->SetItemCount(0);
    // The list does its work in Update(), so the new count of 0 takes effect only there. No time
    // needs to pass, hence the zero.
    list->Update(0.0f);
    list->Update(0.0f);
    // The premise of the test: the avatars are gone, so a handler that still read the avatar's
    // record would be reading freed memory.
    EXPECT_EQ(0, run.menu->GetChatAvatarItems().count);

    CToggleButton* block = CToggleButton::Cast(run.Find("button_block"));
    ASSERT_NE(nullptr, block);
    // The handler is called directly, without a click that would flip the toggle, so the wanted
    // state is set first. The 1 in "block 12 1" comes from it, and the 12 from the details' own
    // record.
    block->SetState(1);
    run.sent.clear();
    EXPECT_EQ(1, CKivoMenuState::OnBlockChat(block, run.menu));
    EXPECT_EQ((Log{"block 12 1"}), run.sent);
    // Blocking adds its bit and keeps the rest: 0x01 becomes 0x101. Unblocking below takes it back
    // to 0x01.
    EXPECT_EQ(0x01 | 0x100, run.menu->GetChatDetailsRecord()->flags);
    block->SetState(0);
    EXPECT_EQ(1, CKivoMenuState::OnBlockChat(block, run.menu));
    EXPECT_EQ(0x01, run.menu->GetChatDetailsRecord()->flags);
    // Not a toggle, or no record: refused.
    EXPECT_EQ(0, CKivoMenuState::OnBlockChat(run.Find("kivo_button"), run.menu));
    // Resetting the details frees their record. The same toggle that worked a moment ago is now
    // refused, because there is no player left to block.
    run.menu->ResetChatExpand();
    EXPECT_EQ(0, CKivoMenuState::OnBlockChat(block, run.menu));
}

// Leaving a running match gives it up: a loss goes out and the others read that the player left the
// chat (kind 5). Leaving once the match's result went out keeps that result and tells the others
// that the player left the match (kind 1), which they show as its own line.
TEST(KivoMenuStateChat, LeavingAfterTheResultKeepsItAndSaysThePlayerLeftTheMatch)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    {
        // Each departure gets a run of its own, since leaving ends the match and the submitted
        // result would carry over.
        ChatRun run;
        ASSERT_TRUE(run.started);
        CKivoMenuState::OnChatExit(nullptr, run.menu);
        // The result goes out before the chat line, and leaving comes last, after everything the
        // others still have to receive. The own player gets 3 and the others 1, including player
        // 40, whose missing name matters to chat lines but not to results.
        EXPECT_EQ((Log{"result 77:3 12:1 40:1 flag 1", "chat 5 '' 77", "leave game 0"}), run.sent);
    }
    {
        ChatRun run;
        ASSERT_TRUE(run.started);
        CKolvarArray<int> ids, outcomes;
        ids.SetAtGrow(0, kOwnId);
        ids.SetAtGrow(1, kOtherId);
        // The two arrays are parallel: entry 0 is the own player with 1, entry 1 is anna with 2.
        outcomes.SetAtGrow(0, 1);
        outcomes.SetAtGrow(1, 2);
        run.app->SubmitMatchResult(ids, outcomes, 0);
        EXPECT_EQ((Log{"result 77:1 12:2 flag 0"}), run.sent);
        // Submitting a result does not end the match by itself. The exit below therefore still has
        // a match to leave and has to tell this case from giving up.
        EXPECT_EQ(1, run.menu->IsInMatch());
        run.sent.clear();
        CKivoMenuState::OnChatExit(nullptr, run.menu);
        // No second result follows, so the submitted one stands. The kind is 1 here where giving
        // up sent 5.
        EXPECT_EQ((Log{"chat 1 '' 77", "leave game 0"}), run.sent);
        EXPECT_EQ(0, run.menu->IsInMatch());
    }

    // The other side: the line arrives on its own, ahead of the server's word that the player left.
    ChatRun other;
    ASSERT_TRUE(other.started);
    // Nothing but the record is passed in, and anna is still in the lobby, so her name can be
    // found for the line.
    other.menu->ShowChatMessage(Record(1, kOtherId), 1);
    ASSERT_EQ(1, other.menu->GetChatLines().count);
    EXPECT_EQ("anna left the match. #FF2F9BCE", other.Line(0));
}

}  // namespace
