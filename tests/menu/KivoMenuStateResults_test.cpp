// The own page's results, achievements and tournament scores, the scores of listed players, the
// server's image-and-link buttons and the game's data files, on the test X server with the
// application's English texts. Downloaded files are compared with md5sum's digest of the bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../app/AppTestSupport.h"
#include "../app/FakeNetworkSession.h"
#include "GridLayout.h"
#include "ImageWidget.h"
#include "KivoLobbyRecords.h"
#include "KivoMenuState.h"
#include "KivoNetConnection.h"
#include "KivoSessionFactory.h"
#include "KivoplayApplication.h"
#include "KolvarFile.h"
#include "MenuTestSupport.h"
#include "PageView.h"
#include "TextWidget.h"
#include "WebButton.h"

namespace {

using namespace menutest;

// The requests of these pages, one line each.
class CResultsSession : public CFakeNetworkSession {
public:
    // The own player is 77. Tournament answers carry this id when they concern the own page, while
    // ids 5 and 6 stand for other players. The log is held by reference, so it has to outlive the
    // session.
    explicit CResultsSession(Log& log) : m_log(log) { ownPlayerId = 77; }
    void RequestGameDataChunk(int fileId, int offset, int length) override
    {
        // Words and numbers are parted by single blanks. CDataRun::Serve reads this line back with
        // sscanf, so both formats have to change together.
        m_log.push_back("chunk " + std::to_string(fileId) + " " + std::to_string(offset) + " " +
                        std::to_string(length));
    }
    void RequestImageAndLink(const CKolvarString& key, const CKolvarString&) override
    {
        // The key alone goes into the line; the second argument is ignored, so tests cannot see
        // what was passed there.
        m_log.push_back("image " + Narrow(key));
    }
    // Shop requests leave no line, because the tests compare the whole log and an extra entry
    // would break them.
    void RequestShopItems(int, int, int) override {}
    void SendItemsLoaded() override { m_log.push_back("items loaded"); }

private:
    Log& m_log;
};

using CResultsFactory = CSessionFactory<CResultsSession>;

// Builds count elements named from a printf format that holds a single %d, numbered from 1. The
// number is also the decimal of y: row 1 lies at 0.1 and row 6 at 0.6. Keep count below 10, as row
// 10 would get 0.10 and land on row 1. A text element also gets the value "x", an image element
// gets none.
std::string Rows(const char* format, int count, const char* kind)
{
    std::string out;
    for (int n = 1; n <= count; ++n) {
        // snprintf cuts a longer name at 63 characters instead of writing past the buffer.
        char name[64];
        std::snprintf(name, sizeof name, format, n);
        out += std::string("<element type=\"") + kind + "\" name=\"" + name + "\"><position x=\"0\" y=\"0." +
               std::to_string(n) + "\"/><size w=\"0.1\" h=\"0.05\"/>" +
               (std::string(kind) == "text" ? "<text value=\"x\"/>" : "") + "</element>\n";
    }
    return out;
}

// One list entry with a small and a big form. Both forms hold a text named player_score, so the
// name alone is ambiguous below an entry and the score test asks by the path through
// list_item_small or list_item_big.
std::string PlayerItem(const char* name, double y)
{
    return std::string("<element type=\"expand_layout\" name=\"") + name + "\"><position x=\"0\" y=\"" +
           std::to_string(y) + "\"/><size w=\"1\" h=\"0.2\"/>"
           "<element name=\"list_item_small\"><size w=\"1\" h=\"0.5\"/>"
           "<element type=\"text\" name=\"player_score\"><size w=\"0.2\" h=\"0.5\"/><text value=\"-\"/></element>"
           "</element><element name=\"list_item_big\"><size w=\"1\" h=\"0.5\"/>"
           "<element type=\"text\" name=\"player_score\"><size w=\"0.2\" h=\"0.5\"/><text value=\"-\"/></element>"
           "</element></element>\n";
}

// The layout under test, with a single 800x480 area. Some counts matter to the tests: six result
// rows, five achievement texts but four achievement pictures, and a score grid of two columns and
// one row whose score_item starts hidden. Entries a, b and c belong to the global player list, d
// to the chat avatars.
std::string Screen()
{
    return std::string(R"(<layout>
  <area width="800" height="480" name="landscape">
    <element type="page_layout" name="menu_root">
      <size w="1" h="1"/>
      <history max-size="10"/>
      <element name="startscreen_root">
        <size w="1" h="1"/>
        <element name="startscreen"><size w="1" h="1"/>
          <element type="web_button" name="button_moregames"><size w="0.2" h="0.1"/><target url="http://old"/></element>
          <element type="web_button" name="button-tournaments"><position x="0.3" y="0"/><size w="0.2" h="0.1"/>
            <flags visible="0"/>
            <element type="image" name="qv-icon-tournament"><size w="0.5" h="1"/></element>
            <element type="text" name="label-tournament"><position x="0.5" y="0"/><size w="0.5" h="1"/><text value=""/></element>
          </element>
        </element>
        <element name="startscreen_ingame"><size w="1" h="1"/><flags visible="0"/></element>
      </element>
      <element name="loginscreen_root"><size w="1" h="1"/></element>
      <element name="loading_dialog"><size w="1" h="1"/></element>
      <element name="me_root">
        <size w="1" h="1"/>
        <element name="list_me"><size w="1" h="1"/>
          <element name="0"><size w="1" h="0.5"/>
)") + Rows("my_result_%d", 6, "text") + Rows("my_points_%d", 6, "text") + Rows("my_opponent_%d", 6, "text") +
           Rows("my_achievement_%d", 5, "text") + Rows("my_achievement_image_%d", 4, "image") + R"(
            <element name="tournament_container"><position x="0" y="0.4"/><size w="1" h="0.1"/>
              <element name="tournament_scores_root"><size w="1" h="0.1"/>
                <element type="grid_layout" name="tournament_scores_list" num_columns="2" num_rows="1">
                  <size w="1" h="0.1"/>
                  <element name="score_item"><size w="0.5" h="0.1"/><flags visible="0"/>
                    <element type="text" name="score_name"><size w="0.25" h="0.1"/><text value=""/></element>
                    <element type="text" name="score_number"><position x="0.25" y="0"/><size w="0.25" h="0.1"/><text value=""/></element>
                  </element>
                </element>
              </element>
            </element>
          </element>
        </element>
      </element>
      <element name="players_root">
        <size w="1" h="1"/>
        <element name="playerlist_global"><size w="1" h="1"/>
)" + PlayerItem("a", 0) + PlayerItem("b", 0.2) + PlayerItem("c", 0.4) + R"(
        </element>
      </element>
      <element name="chat_avatars_root"><size w="1" h="1"/>
        <element name="avatar_list"><size w="1" h="1"/>
)" + PlayerItem("d", 0) + R"(
        </element>
      </element>
      <element name="challenge_received">
        <size w="1" h="1"/>
        <element type="text" name="player_score"><size w="0.3" h="0.1"/><text value=""/></element>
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
    </element>
  </area>
</layout>
)";
}

// The session's requests go to their own log, made before the run that creates the session.
struct CResultsRequests {
    // Has to stay above factory, which is built from it: members are constructed in the order of
    // their declaration.
    Log net;
    CResultsFactory factory{net};
};

// The order of the bases counts. The requests come first, so log and factory exist when CMenuRun's
// constructor receives the factory's address, and they are destroyed after the run, whose session
// still refers to the log. The using line makes net reachable although that base is private.
class CResultsRun : private CResultsRequests, public CMenuRun {
public:
    using CResultsRequests::net;
    CResultsRun() : CMenuRun(Screen(), &factory, true)
    {
        // The menu can be null here; each test checks it before going on.
        if (menu) {
            CloseOverlay();
            menu->ShowMenu(true);
        }
        // Whatever start-up, closing the overlay and showing the menu logged is dropped, so a test
        // sees just what its own calls cause.
        log.clear();
        net.clear();
    }
    CWidget* W(const char* name) { return Find(name); }
    std::string T(const char* name)
    {
        CTextWidget* text = CTextWidget::Cast(Find(name));
        return text ? Narrow(text->GetText()) : "<none>";
    }
    uint32_t Color(const char* name)
    {
        // Returns 0 for an absent text. The expected colours all have 0xFF in their top byte, so 0
        // cannot pass for one of them.
        CTextWidget* text = CTextWidget::Cast(Find(name));
        return text ? text->GetColor() : 0;
    }
    CKolvarSurface* Image(const char* name)
    {
        // Null stands both for a widget without a picture and for a widget that is absent or no
        // image. An expectation of null therefore gains its meaning from a later one that finds a
        // picture under the same name.
        CImageWidget* image = CImageWidget::Cast(Find(name));
        return image ? image->GetImage() : nullptr;
    }
    std::string AppText(int number) { return Narrow(app->GetText(number)); }
    std::string DataPath(int fileId)
    {
        // The path comes from the menu itself, so the files which the tests plant or look for lie
        // exactly where the menu reads and writes.
        CKolvarString path;
        menu->GetGameDataPath(fileId, path);
        return Narrow(path);
    }
};

// ---- Recent results and achievements ----

TEST(KivoMenuStateResults, RecentResultsInTheirStyleOnlyWhileTheOwnEntryIsLoaded)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CResultsRun run;
    ASSERT_NE(nullptr, run.menu);
    RecentResultRecord record;
    record.result = 1;
    record.points = 12;
    record.opponentName = CKolvarString("Zed");
    for (const char* name : {"my_result_1", "my_result_6"})
        CTextWidget::Cast(run.W(name))->SetText(CKolvarString("x"));
    run.menu->ShowRecentResult(nullptr, 0, record);
    EXPECT_EQ("x", run.T("my_result_1")) << "no own entry loaded: nothing written";

    // ShowRecentResult writes nothing until an own entry is set. The same call that left "x" alone
    // above fills the row from here on.
    run.menu->SetOwnEntry(run.W("0"));
    struct Case {
        int result;
        // Number of the application text that names the outcome, looked up at run time and not
        // spelled out in the test.
        int text;
        uint32_t color;
    };
    // Coral, gold and mint of the art's palette.
    const Case cases[] = {{-1, 42, 0xFFFF5D6Eu}, {0, 43, 0xFFF7C948u}, {1, 44, 0xFF52D98Au}};
    // Indexes passed to the menu start at 0, the widget names at 1: index 0 fills my_result_1,
    // index 2 fills my_result_3.
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        record.result = c.result;
        // Gives -10, 0 and 10, so the three rows differ and a negative number has to keep its
        // sign.
        record.points = 10 * c.result;
        record.opponentName = CKolvarString(("P" + std::to_string(row)).c_str());
        run.menu->ShowRecentResult(nullptr, row, record);
        const std::string n = std::to_string(row + 1);
        // Without this check an empty application text would equal an empty row, and the
        // comparison below would prove nothing.
        ASSERT_FALSE(run.AppText(c.text).empty());
        EXPECT_EQ(run.AppText(c.text), run.T(("my_result_" + n).c_str()));
        EXPECT_EQ(c.color, run.Color(("my_result_" + n).c_str()));
        EXPECT_EQ(std::to_string(10 * c.result), run.T(("my_points_" + n).c_str()));
        EXPECT_EQ(c.color, run.Color(("my_points_" + n).c_str()));
        EXPECT_EQ("P" + std::to_string(row), run.T(("my_opponent_" + n).c_str()));
        ++row;
    }
    // Rows the page does not have are skipped, whatever the index.
    run.menu->ShowRecentResult(nullptr, 6, record);
    // Index -1 would name row 0, which the layout lacks. The next call uses the largest int, where
    // adding 1 for the row number no longer fits the type.
    run.menu->ShowRecentResult(nullptr, -1, record);
    run.menu->ShowRecentResult(nullptr, 0x7fffffff, record);
    // The loop filled rows 1 to 3, so the "x" set at the start has to be still in row 6.
    EXPECT_EQ("x", run.T("my_result_6")) << "row 6 untouched";
    run.menu->SetOwnEntry(nullptr);
}

// A full list of five goes in first and a list of two after it. The second answer has to clear
// what the first one left in rows 3 to 5, both texts and pictures.
TEST(KivoMenuStateResults, AchievementsFillTheirRowsAndEmptyTheRest)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CResultsRun run;
    ASSERT_NE(nullptr, run.menu);
    CKolvarArray<AchievementInfo> list;
    for (int i = 0; i < 5; ++i) {
        AchievementInfo info;
        info.name = CKolvarString(("First " + std::to_string(i)).c_str());
        list.SetAtGrow(i, info);
    }
    // The pack of this test has no pictures: the trophy is registered under its name.
    CKolvarSurface* trophy = new CKolvarSurface;
    // Loading returns 1 on success; a trophy that failed to load would make the picture checks
    // below meaningless.
    ASSERT_EQ(1, trophy->LoadImageFromMemory(nullptr, reinterpret_cast<const char*>(kPng), sizeof kPng, nullptr));
    run.app->AddSurface(CKolvarString("qv-icon-trophy.png"), trophy);
    run.menu->OnAchievementList(0, 0, 0, list, 0);
    EXPECT_EQ("First 4", run.T("my_achievement_5"));
    EXPECT_NE(nullptr, run.Image("my_achievement_image_4"));
    // Keeps "First 0" and "First 1" and drops the other three entries.
    list.SetSize(2);
    run.menu->OnAchievementList(0, 0, 0, list, 0);
    for (int row = 1; row <= 5; ++row) {
        SCOPED_TRACE(row);
        const std::string n = std::to_string(row);
        // Row 2 expects "First 1", as list indexes start at 0; rows 3, 4 and 5 expect an empty
        // text.
        EXPECT_EQ(row <= 2 ? "First " + std::to_string(row - 1) : "", run.T(("my_achievement_" + n).c_str()));
        if (row <= 4) {  // the page has no fifth picture: its text is still filled
            EXPECT_EQ(row <= 2, run.Image(("my_achievement_image_" + n).c_str()) != nullptr);
        }
    }
}

// ---- Tournament scores ----

struct ScoreAnswer {
    // Names and scores are matched by index: with the names Spring and Summer, a user's scores
    // {10, 20} mean Spring 10 and Summer 20.
    CKolvarArray<CKolvarString> names;
    CKolvarArray<UserTournamentScores> users;
    // Releases the score arrays that User allocates. The tests pass one answer to the menu several
    // times, so the arrays have to live until the answer itself goes.
    ~ScoreAnswer() { ASN1_FreeTournamentScores(&users); }
    void Name(const char* name) { names.SetAtGrow(names.count, CKolvarString(name)); }
    void User(int id, std::vector<int> scores)
    {
        UserTournamentScores user;
        user.userId = id;
        // A user without scores still gets an array, one with count 0, so the menu meets an empty
        // list here and not a null pointer.
        user.scores = new CKolvarArray<int>;
        for (int s : scores)
            user.scores->SetAtGrow(user.scores->count, s);
        users.SetAtGrow(users.count, user);
    }
};

// Counts the children that the menu added to the grid, known by the prefix "me_score_", which
// leaves out the layout's own score_item. With texts given, it appends one piece for each item,
// such as "me_score_Spring=Spring:10 " with the trailing blank. A "?" stands for an absent text,
// and "(hidden)" follows an item that is not visible.
int ScoreItems(CWidget* list, std::string* texts = nullptr)
{
    int n = 0;
    for (int i = 0; i < list->GetChildren().count; ++i) {
        CWidget* child = list->GetChildren().data[i];
        // rfind with position 0 tries a match at the very start only, which makes it a test for
        // the prefix.
        if (Narrow(child->GetName()).rfind("me_score_", 0) != 0)
            continue;
        ++n;
        if (texts) {
            CTextWidget* name = CTextWidget::Cast(child->FindChild(CKolvarString("score_name"), -1));
            CTextWidget* number = CTextWidget::Cast(child->FindChild(CKolvarString("score_number"), -1));
            *texts += Narrow(child->GetName()) + "=" + (name ? Narrow(name->GetText()) : "?") + ":" +
                      (number ? Narrow(number->GetText()) : "?") + (child->IsVisible() ? "" : "(hidden)") + " ";
        }
    }
    return n;
}

// Heights are measured before the first answer and later expectations are built from them, so the
// test holds for whatever pixel sizes the layout yields. The answers then run in a fixed order, as
// each check relies on the state the one before it left.
TEST(KivoMenuStateResults, OwnScoresSizeTheListFromOneRowAndReplaceEarlierItems)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CResultsRun run;
    ASSERT_NE(nullptr, run.menu);
    CGridLayout* list = CGridLayout::Cast(run.W("tournament_scores_list"));
    ASSERT_NE(nullptr, list);
    const int row = list->GetRect().Height();
    const int item = run.W("0")->GetRect().Height();
    const int container = run.W("tournament_container")->GetRect().Height();
    ASSERT_GT(row, 0);

    ScoreAnswer other;
    other.Name("Spring");
    other.User(5, {1});
    // User 5 is not the own player 77, and the last argument 1 marks the answer as one for the own
    // page.
    run.menu->OnTournamentScores(other.names, other.users, 1);
    EXPECT_EQ(row, list->GetRect().Height()) << "another player's answer for the own page changes nothing";

    ScoreAnswer own;
    own.Name("Spring");
    own.Name("Summer");
    own.Name("Autumn");
    own.User(77, {10, 20, 30});
    // The second pass sends the same answer again. Items have to be replaced and not added, so the
    // count stays 3 instead of 6, and the heights must not grow a second time.
    for (int answer = 0; answer < 2; ++answer) {
        SCOPED_TRACE(answer);
        run.menu->OnTournamentScores(own.names, own.users, 1);
        // Three names in two columns need two rows, the second one half filled.
        EXPECT_EQ(2, list->GetRows());
        EXPECT_EQ(2 * row, list->GetRect().Height());
        EXPECT_EQ(2 * row, run.W("tournament_scores_root")->GetRect().Height());
        EXPECT_EQ(2 * row, run.W("tournament_container")->GetRect().Height());
        // The entry grows by just what its container gained. If the container was one row high,
        // two rows now make the entry one row higher.
        EXPECT_EQ(item + 2 * row - container, run.W("0")->GetRect().Height());
        std::string texts;
        EXPECT_EQ(3, ScoreItems(list, &texts));
        EXPECT_EQ("me_score_Spring=Spring:10 me_score_Summer=Summer:20 me_score_Autumn=Autumn:30 ", texts);
    }

    ScoreAnswer missing;
    missing.Name("Spring");
    missing.Name("Summer");
    missing.Name("Autumn");
    missing.User(77, {10, 20});
    run.menu->OnTournamentScores(missing.names, missing.users, 1);
    // Rows follow the number of names, 3 names giving 2 rows, whereas items need a score for each
    // name. The three items of the earlier answer are gone as well.
    EXPECT_EQ(2, list->GetRows());
    EXPECT_EQ(0, ScoreItems(list)) << "two scores for three names: rows, but no items";

    ScoreAnswer empty;
    empty.User(77, {});
    run.menu->OnTournamentScores(empty.names, empty.users, 1);
    // An answer without names leaves the list at the two rows it had; it does not shrink back to
    // one.
    EXPECT_EQ(2 * row, list->GetRect().Height()) << "no names: nothing";
}

TEST(KivoMenuStateResults, ListScoresReachEveryLoadedItemOfThePlayer)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CResultsRun run;
    ASSERT_NE(nullptr, run.menu);
    // The menu finds the player of a list entry through the record attached as user data, so these
    // four decide which entries an answer reaches.
    PlayerListItem a, b, c, d;
    a.playerId = 5;
    b.playerId = 5;  // the same player twice in the list
    c.playerId = 6;
    d.playerId = 5;
    run.W("a")->SetUserData(&a);
    run.W("b")->SetUserData(&b);
    run.W("c")->SetUserData(&c);
    run.W("d")->SetUserData(&d);
    CTextWidget::Cast(run.W("c")->FindByPath(CKolvarString("//player_score")))->SetText(CKolvarString("-"));
    ScoreAnswer answer;
    answer.Name("Spring");
    // Player 5 has two scores for a single name: 42 belongs to Spring, and 1 has no name and must
    // not show up.
    answer.User(5, {42, 1});
    answer.User(6, {});
    // The last argument selects the place an answer is meant for. In these tests 1 is the own
    // page, 2 the global player list, 8 the received challenge and 0x20 the chat avatars.
    run.menu->OnTournamentScores(answer.names, answer.users, 2);
    for (const char* item : {"a", "b"}) {
        CWidget* w = run.W(item);
        EXPECT_EQ("42", Narrow(CTextWidget::Cast(w->FindByPath(CKolvarString("//list_item_small//player_score")))
                                   ->GetText()));
        EXPECT_EQ("42", Narrow(CTextWidget::Cast(w->FindByPath(CKolvarString("//list_item_big//player_score")))
                                   ->GetText()));
    }
    EXPECT_EQ("-", Narrow(CTextWidget::Cast(run.W("c")->FindByPath(CKolvarString("//player_score")))->GetText()))
        << "a player without scores keeps the text";
    EXPECT_EQ(0, d.score) << "the global list's answer is not the chat's";

    // For a chat avatar the number goes into the attached record, not just into a text, so the
    // check reads d.score.
    run.menu->OnTournamentScores(answer.names, answer.users, 0x20);
    EXPECT_EQ(42, d.score) << "a chat avatar keeps the score for its details";

    run.Go("challenge_received");
    run.menu->OnTournamentScores(answer.names, answer.users, 8);
    EXPECT_EQ("42", run.Text("//challenge_received//player_score"));
    // The records are declared after run and so are destroyed before it. Widgets that kept these
    // pointers would refer to dead objects while the run is taken down.
    for (CWidget* w : {run.W("a"), run.W("b"), run.W("c"), run.W("d")})
        w->SetUserData(nullptr);
}

// ---- Image and link ----

TEST(KivoMenuStateResults, ImageAndLinkButtonsAndTheirReturnAfterAResize)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CResultsRun run;
    ASSERT_NE(nullptr, run.menu);
    const char* png = reinterpret_cast<const char*>(kPng);
    CKolvarString link("http://games.example/more");
    // Four bytes that do not decode as a picture. The answer is refused as a whole, so the old
    // link stays too, as the URL check shows.
    run.menu->OnImageAndLink(CKolvarString("moregames"), 4, "junk", link, CKolvarString(), CKolvarString());
    EXPECT_EQ(nullptr, run.Image("button_moregames")) << "bytes that are no picture: nothing";
    EXPECT_EQ("http://old", Narrow(CWebButton::Cast(run.W("button_moregames"))->GetUrl()));
    // The pointer leads to a valid picture but the length is 0: the length decides, not what lies
    // behind the pointer.
    run.menu->OnImageAndLink(CKolvarString("moregames"), 0, png, link, CKolvarString(), CKolvarString());
    EXPECT_EQ(nullptr, run.Image("button_moregames")) << "no bytes: nothing";

    run.menu->OnImageAndLink(CKolvarString("moregames"), sizeof kPng, png, link, CKolvarString(), CKolvarString());
    EXPECT_NE(nullptr, run.Image("button_moregames"));
    EXPECT_EQ("http://games.example/more", Narrow(CWebButton::Cast(run.W("button_moregames"))->GetUrl()));

    EXPECT_FALSE(run.W("button-tournaments")->IsVisible());
    // This key works differently from moregames: the picture goes to the icon inside the button,
    // the title to its label, and the button, hidden by the layout, becomes visible.
    run.menu->OnImageAndLink(CKolvarString("tournaments"), sizeof kPng, png, CKolvarString("http://t.example"),
                             CKolvarString("Cups"), CKolvarString());
    EXPECT_TRUE(run.W("button-tournaments")->IsVisible());
    EXPECT_EQ("http://t.example", Narrow(CWebButton::Cast(run.W("button-tournaments"))->GetUrl()));
    EXPECT_NE(nullptr, run.Image("qv-icon-tournament"));
    EXPECT_EQ("Cups", run.T("label-tournament"));

    run.menu->OnImageAndLink(CKolvarString("other"), sizeof kPng, png, link, CKolvarString("x"), CKolvarString());
    EXPECT_EQ("Cups", run.T("label-tournament")) << "another key shows nothing";

    // The new tree asks again for what only the old one had.
    run.net.clear();
    // Size and orientation are the same as before, yet the widget tree is built anew. Pictures,
    // links and titles from the server are lost with the old tree, hence one request for each of
    // the two keys.
    run.menu->OnResize(800, 480);
    EXPECT_EQ((Log{"image moregames", "image tournaments"}), run.net);
    // The rebuilt button has the layout's hidden flag again until its answer arrives.
    EXPECT_FALSE(run.W("button-tournaments")->IsVisible());
    run.menu->OnImageAndLink(CKolvarString("moregames"), sizeof kPng, png, link, CKolvarString(), CKolvarString());
    EXPECT_NE(nullptr, run.Image("button_moregames"));
}

// ---- Game data ----

std::string Md5sum(const std::string& path)
{
    std::string out;
    // Runs the md5sum tool through a shell, so the path must not contain a single quote. Its
    // output line starts with the digest as 32 hex digits, which are all that is kept. If the tool
    // prints no line, as for a file that does not exist, the result is empty.
    if (FILE* p = popen(("md5sum '" + path + "'").c_str(), "r")) {
        char line[256] = {};
        if (std::fgets(line, sizeof line, p))
            out.assign(line, 32);
        pclose(p);
    }
    return out;
}

void Unhex(const std::string& hex, unsigned char* digest)
{
    // Takes two hex digits for each of the 16 bytes, so "c6..." gives 0xC6 as the first. An empty
    // digest makes std::stoi throw, which fails the test instead of putting a false digest into
    // the list.
    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
}

// Pseudo-random bytes that are the same on each run for the same seed, so a failure can be
// repeated. Unsigned arithmetic wraps around by definition. Seed 1 becomes 1103527590, shifted
// right by 16 that is 16838, and its low byte 0xC6 is the first byte.
std::vector<char> Noise(int size, unsigned seed)
{
    std::vector<char> bytes(size);
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the lowest bits of such a generator repeat after very few
        // steps.
        bytes[i] = static_cast<char>(seed >> 16);
    }
    return bytes;
}

void WriteFile(const std::string& path, const std::vector<char>& bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // md5sum, a separate process, reads them.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path)
{
    // True for folders as well as files.
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A file the server offers, with its digest taken by md5sum from a copy of its bytes.
struct Offer {
    int fileId;
    int version;
    std::vector<char> bytes;
    ItemData Record(const std::string& scratch) const
    {
        // The copy has to be written before Md5sum reads it, and it stays on disk: tests later
        // compare the download with this ".src" file.
        WriteFile(scratch, bytes);
        ItemData record;
        record.fileId = fileId;
        record.version = version;
        record.size = static_cast<int>(bytes.size());
        Unhex(Md5sum(scratch), record.digest);
        return record;
    }
};

class CDataRun : public CResultsRun {
public:
    void List(const std::vector<Offer>& offers)
    {
        // Puts the reference copy beside each file's final path. The menu requests its first chunk
        // in Update and not on receiving the list, so tests call Frame after this.
        CKolvarArray<ItemData> list;
        for (const Offer& offer : offers)
            list.SetAtGrow(list.count, offer.Record(DataPath(offer.fileId) + ".src"));
        menu->OnGameDataFileList(list);
    }
    // The server's answer to a request: the bytes from offset, the rest counted after them.
    void Send(const Offer& offer, int offset, int length)
    {
        // For 40000 bytes, the chunk at 16384 of length 16384 leaves 7232, and the last chunk
        // leaves 0. Offset and length together must stay within the offer's bytes, as the pointer
        // is not checked here.
        const int size = static_cast<int>(offer.bytes.size());
        menu->OnGameDataChunk(offer.fileId, offset, offer.bytes.data() + offset, length, size - offset - length);
    }
    // The requests not yet answered, answered from the offer (at most limit of them), also those
    // that the answers bring.
    void Serve(const Offer& offer, int limit = 1000)
    {
        // Answers can add requests to net while the loop runs, so the size is read anew on each
        // pass and an index is used, which stays valid when the vector grows. m_served survives
        // the call: a later Serve goes on with the first request not yet answered.
        for (; m_served < net.size() && limit > 0; ++m_served) {
            int id, offset, length;
            // Lines that are no chunk request are passed over, and id is looked at only after all
            // three numbers were read.
            if (std::sscanf(net[m_served].c_str(), "chunk %d %d %d", &id, &offset, &length) == 3 &&
                id == offer.fileId) {
                Send(offer, offset, length);
                --limit;
            }
        }
    }
    void Clear()
    {
        net.clear();
        // Has to go back to 0 together with the log, or Serve would skip the first requests of the
        // next round.
        m_served = 0;
    }
    void Frame(float seconds = 0.02f) { menu->Update(seconds); }
    int ReadyCalls()
    {
        // Counts in the run's log, not in net: "data ready" is a call to the game, not a request
        // to the server.
        int n = 0;
        for (const std::string& line : log)
            n += line == "data ready";
        return n;
    }

private:
    // Index in net of the next request that Serve will look at.
    size_t m_served = 0;
};

// 40000 bytes are 2 * 16384 + 7232, so the last request asks for just the remainder. Each answer
// brings the next request, which is why a single Serve finishes the file.
TEST(KivoMenuStateGameData, AFileOf40000BytesComesInThreeChunksAndIsVerified)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CDataRun run;
    ASSERT_NE(nullptr, run.menu);
    Offer offer{3, 1, Noise(40000, 1)};
    const std::string path = run.DataPath(3);
    ASSERT_NE(std::string::npos, path.find("/data_28_3.kmp"));
    // The game hears of finished data only if its items are loaded as well; without this call the
    // expected "data ready" would not come.
    run.menu->SetItemsLoaded(1);
    run.List({offer});
    run.Frame();
    EXPECT_EQ(1, run.menu->IsLoadingDialogShown());
    run.Serve(offer);
    EXPECT_EQ((Log{"chunk 3 0 16384", "chunk 3 16384 16384", "chunk 3 32768 7232"}), run.net);
    EXPECT_EQ(Md5sum(path + ".src"), Md5sum(path));
    // Data is collected under the ".part" name, and nothing may remain there once the file is
    // complete.
    EXPECT_FALSE(Exists(path + ".part"));
    run.Frame();
    // A further frame shows that the ready call is made once and not repeated with each update.
    run.Frame();
    EXPECT_EQ(1, run.ReadyCalls());
    EXPECT_EQ(0, run.menu->IsLoadingDialogShown());
    // States as these tests see them: 0 still to be fetched, 1 done or not needed, 2 failed.
    EXPECT_EQ(1, run.menu->GetGameDataState(3));

    // The same list again: the file stays done, nothing is asked.
    run.Clear();
    run.List({offer});
    run.Frame();
    EXPECT_EQ(Log{}, run.net);
    EXPECT_EQ(1, run.menu->GetGameDataState(3));
}

TEST(KivoMenuStateGameData, APresentFileWithAnotherDigestIsFetchedAgain)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CDataRun run;
    ASSERT_NE(nullptr, run.menu);
    Offer offer{4, 2, Noise(20000, 2)};
    const std::string path = run.DataPath(4);
    std::vector<char> changed = offer.bytes;
    // Changes the last byte alone. The size still agrees with the list, so only the digest can
    // tell the two files apart.
    changed[19999] ^= 1;
    WriteFile(path, changed);
    run.List({offer});
    run.Frame();
    EXPECT_EQ((Log{"chunk 4 0 16384"}), run.net);
    EXPECT_FALSE(Exists(path)) << "the changed file is deleted at once";
    run.Serve(offer);
    EXPECT_EQ(Md5sum(path + ".src"), Md5sum(path));
}

// The same list is sent twice. At first no owned game refers to file 5, so the entry counts as
// done without a file; after the shop answers name it, the same entry has to be fetched.
TEST(KivoMenuStateGameData, VersionZeroIsWantedOnlyForAnOwnedGame)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CDataRun run;
    ASSERT_NE(nullptr, run.menu);
    Offer offer{5, 0, Noise(100, 3)};
    run.List({offer});
    run.Frame();
    EXPECT_EQ(Log{}, run.net) << "no owned game names file 5";
    EXPECT_EQ(1, run.menu->GetGameDataState(5));
    EXPECT_EQ(0, run.menu->IsLoadingDialogShown());

    CKolvarArray<ShopGroupData> groups;
    ShopGroupData group;
    group.groupId = 7;
    group.itemCount = 1;
    groups.SetAtGrow(0, group);
    // The group is announced before its items, and both answers carry the same 513. The item's
    // dataFileId of 5 is what ties the game to the offered file.
    run.menu->OnItemList(513, groups);
    CKolvarArray<ShopItemData> items;
    ShopItemData item;
    item.groupId = 7;
    item.dataFileId = 5;
    items.SetAtGrow(0, item);
    run.menu->OnShopItems(513, 0, items);
    // Requests caused by the shop answers are dropped, leaving just those of the list that
    // follows.
    run.Clear();
    run.List({offer});
    run.Frame();
    EXPECT_EQ((Log{"chunk 5 0 100"}), run.net) << "owned now, and missing";
}

TEST(KivoMenuStateGameData, NothingIsAskedDuringAMatch)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CDataRun run;
    ASSERT_NE(nullptr, run.menu);
    Offer offer{6, 1, Noise(10, 4)};
    run.List({offer});
    // The match starts after the list has arrived but before the first update, so the download is
    // held back and not forgotten: it begins in the first frame after the match.
    run.menu->SetInMatch(1);
    run.Frame();
    EXPECT_EQ(Log{}, run.net);
    run.menu->SetInMatch(0);
    run.Frame();
    EXPECT_EQ((Log{"chunk 6 0 10"}), run.net);
}

TEST(KivoMenuStateGameData, AnEmptyListHidesTheDialogAndTellsTheGameOncePerItemsLoaded)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CDataRun run;
    ASSERT_NE(nullptr, run.menu);
    run.menu->ShowLoadingDialog(CKolvarString("t"), CKolvarString("d"));
    run.List({});
    run.Frame();
    EXPECT_EQ(0, run.menu->IsLoadingDialogShown());
    EXPECT_EQ(0, run.ReadyCalls()) << "the items are not loaded yet";
    // From here "data ready" is allowed. The two empty lists that follow have to produce a single
    // call between them.
    run.menu->SetItemsLoaded(1);
    run.List({});
    run.Frame();
    run.List({});
    run.Frame();
    EXPECT_EQ(1, run.ReadyCalls());
}

TEST(KivoMenuStateGameData, ACorruptedChunkIsFetchedAgainThreeTimesAtMost)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CDataRun run;
    ASSERT_NE(nullptr, run.menu);
    Offer offer{7, 1, Noise(20000, 5)};
    Offer corrupted = offer;
    // Byte 100 lies in the first chunk, but sizes and offsets are all right, so the damage shows
    // only when the digest of the whole file is compared.
    corrupted.bytes[100] ^= 0x40;
    const std::string path = run.DataPath(7);
    run.menu->SetItemsLoaded(1);
    run.List({offer});
    run.Frame();
    // The limit of 2 covers both chunks of the first fetch. The mismatch then brings a third
    // request, again from offset 0, which stays open for the intact answer below.
    run.Serve(corrupted, 2);
    EXPECT_FALSE(Exists(path)) << "a file that does not match the list never gets its name";
    EXPECT_EQ((Log{"chunk 7 0 16384", "chunk 7 16384 3616", "chunk 7 0 16384"}), run.net);
    run.Serve(offer);
    EXPECT_EQ(Md5sum(path + ".src"), Md5sum(path));
    run.Frame();
    EXPECT_EQ(1, run.ReadyCalls());

    // Always corrupted: the first fetch and three more, then the entry fails and the dialog goes.
    Offer bad{8, 1, Noise(1000, 6)};
    Offer worse = bad;
    worse.bytes[0] ^= 1;
    // Allows the ready call once more, so its absence below is due to the failed file and not to
    // items that are not loaded.
    run.menu->SetItemsLoaded(1);
    run.Clear();
    run.log.clear();
    // The first file is already in place and verified, so all requests of this round are for file
    // 8.
    run.List({offer, bad});
    run.Frame();
    run.Serve(worse);
    // 1000 bytes fit into one chunk, so each fetch is one request: the first and three repeats.
    EXPECT_EQ(4u, run.net.size());
    EXPECT_EQ(2, run.menu->GetGameDataState(8));
    run.Frame();
    EXPECT_EQ(0, run.menu->IsLoadingDialogShown());
    EXPECT_EQ(0, run.ReadyCalls()) << "not every file is there";
    EXPECT_FALSE(Exists(run.DataPath(8)));
    EXPECT_FALSE(Exists(run.DataPath(8) + ".part"));
}

// Chunks are accepted only at the offset where writing stopped. Any other is dropped, and the
// request for the expected place is sent again, so a stray answer does not stall the download.
TEST(KivoMenuStateGameData, ChunksOutOfPlaceAreDroppedAndTheDownloadGoesOn)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CDataRun run;
    ASSERT_NE(nullptr, run.menu);
    Offer offer{9, 1, Noise(20000, 7)};
    const std::string path = run.DataPath(9);
    run.List({offer});
    run.Frame();
    run.Clear();
    // Nothing is written yet, so the menu expects offset 0 and asks for it again.
    run.Send(offer, 16384, 3616);  // ahead of what was written
    EXPECT_EQ((Log{"chunk 9 0 16384"}), run.net);
    run.Clear();
    run.Send(offer, 0, 16384);
    EXPECT_TRUE(Exists(path + ".part"));
    EXPECT_FALSE(Exists(path)) << "half a file never has the file's name";
    std::vector<char> longer = offer.bytes;
    // Makes the bytes past 20000 exist, as the next call reads up to 16384 + 13616 = 30000.
    longer.resize(30000);
    run.menu->OnGameDataChunk(9, 16384, longer.data() + 16384, 13616, 0);  // past the listed size
    run.menu->OnGameDataChunk(9, 0, offer.bytes.data(), 100, 0);           // behind it
    // The first line is the normal next request after the good chunk, the other two repeat it
    // after each dropped one.
    EXPECT_EQ((Log{"chunk 9 16384 3616", "chunk 9 16384 3616", "chunk 9 16384 3616"}), run.net);
    run.Send(offer, 16384, 3616);
    EXPECT_EQ(Md5sum(path + ".src"), Md5sum(path));
    EXPECT_EQ(1, run.menu->GetGameDataState(9));
}

TEST(KivoMenuStateGameData, SilenceOrAnUnwritableFileEndsTheDownloadAndTheDialog)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CDataRun run;
    ASSERT_NE(nullptr, run.menu);
    Offer offer{10, 1, Noise(20000, 8)};
    run.menu->SetItemsLoaded(1);
    run.List({offer});
    run.Frame();
    // One chunk arrives first, so the silence is measured with a partial file on disk, which has
    // to be removed in the end.
    run.Send(offer, 0, 16384);
    for (int i = 0; i < 29; ++i)
        run.Frame(1.0f);
    EXPECT_EQ(1, run.menu->IsLoadingDialogShown()) << "29 s without a chunk";
    run.Frame(1.0f);
    // After 29 seconds the download still waits, after 31 it has been given up. The extra frame
    // keeps the test clear of the exact limit and of rounding in the summed time.
    run.Frame(1.0f);
    EXPECT_EQ(0, run.menu->IsLoadingDialogShown());
    EXPECT_EQ(2, run.menu->GetGameDataState(10));
    EXPECT_EQ(0, run.ReadyCalls());
    EXPECT_FALSE(Exists(run.DataPath(10) + ".part"));

    // A folder where the partial file goes: it cannot be opened.
    Offer blocked{11, 1, Noise(10, 9)};
    run.Clear();
    // Opening a folder for writing fails, which brings about the error without depending on file
    // permissions.
    ASSERT_EQ(0, mkdir((run.DataPath(11) + ".part").c_str(), 0700));
    run.List({blocked});
    run.Frame();
    run.Serve(blocked);
    run.Frame();
    EXPECT_EQ(2, run.menu->GetGameDataState(11));
    EXPECT_EQ(0, run.menu->IsLoadingDialogShown());
}

// Sizes, offsets and counts at the edges of int. The entries have to end in a defined state, and
// requests must keep to sensible offsets and lengths.
TEST(KivoMenuStateGameData, HostileListsAndChunksEndInAStateNeverACrash)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CDataRun run;
    ASSERT_NE(nullptr, run.menu);
    CKolvarArray<ItemData> list;
    for (int size : {-5, 0x7fffffff}) {
        ItemData record;
        // The negative size gets file id -3, itself out of the usual range; the largest int goes
        // to file 12.
        record.fileId = size < 0 ? -3 : 12;
        record.version = 1;
        record.size = size;
        list.SetAtGrow(list.count, record);
    }
    run.menu->OnGameDataFileList(list);
    run.Frame();
    EXPECT_EQ(2, run.menu->GetGameDataState(-3)) << "a negative size cannot be fetched";
    // A listed size of 2147483647 still leads to a request for one ordinary chunk.
    EXPECT_EQ((Log{"chunk 12 0 16384"}), run.net);
    run.Clear();
    const std::vector<char> bytes = Noise(100, 10);
    run.menu->OnGameDataChunk(12, 0x7fffff00, bytes.data(), 100, 5);  // past what was written
    run.menu->OnGameDataChunk(12, -1, bytes.data(), 100, 5);
    run.menu->OnGameDataChunk(12, 0, bytes.data(), 100, 0x7fffffff);
    run.menu->OnGameDataChunk(99, 0, bytes.data(), 100, 0);  // nobody asked for it
    run.menu->OnGameDataChunk(12, 100, nullptr, 0, 0);       // nothing in it
    // The two misplaced chunks each repeat the request for offset 0. The third is in place and
    // accepted although 100 plus its stated rest exceeds an int, so the next request starts at
    // 100. The unknown file and the empty chunk add nothing.
    EXPECT_EQ((Log{"chunk 12 0 16384", "chunk 12 0 16384", "chunk 12 100 16384"}), run.net);
    EXPECT_FALSE(Exists(run.DataPath(99) + ".part"));
    run.menu->OnGameDataChunk(12, 100, bytes.data(), 100, 0);  // the server's end, far short of the size
    EXPECT_EQ(0, run.menu->GetGameDataState(12)) << "short: fetched again from the start";
    run.menu->SetOwnEntry(run.W("0"));
    RecentResultRecord record;
    // Values outside -1 to 1. The smallest int is written as a subtraction because its positive
    // counterpart does not fit the type. Nothing is expected of the text; the calls just have to
    // return.
    for (int result : {0x7fffffff, -0x7fffffff - 1, 5}) {
        record.result = result;
        run.menu->ShowRecentResult(nullptr, 0, record);
    }
    run.menu->SetOwnEntry(nullptr);
}

}  // namespace
