// The shipped menu screen: the program's own packs ("zodozuvarav.kmp" with "menu_root.xml", the
// lobby pictures and the fonts) loaded by the real application at 800 x 480 and 480 x 800. Every
// lookup of assets/menu/lookups.txt reaches a widget of its class, and every page, shown in turn,
// keeps its widgets on screen and its texts inside their boxes; each page is written to
// build/screenshots/menu/ for review.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <X11/Xlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Bubble.h"
#include "Button.h"
#include "Expandable.h"
#include "GridLayout.h"
#include "ImageWidget.h"
#include "InfiniteList.h"
#include "KivoDezeZerad.h"
#include "KivoLanguage.h"
#include "KivoLobbyRecords.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "KolvarBitmapFont.h"
#include "LoginController.h"
#include "MenuTestSupport.h"
#include "PageButton.h"
#include "PageView.h"
#include "PieWidget.h"
#include "RotatingImageWidget.h"
#include "RunningList.h"
#include "SlideArea.h"
#include "Slider.h"
#include "TextWidget.h"
#include "ToggleButton.h"
#include "WebButton.h"

#include "../app/LeakCheckPause.h"

namespace {

using namespace menutest;

std::vector<std::string> ShippedPacks()
{
    const std::string bin = std::string(KOLVAR_BINARY_DIR) + "/bin/";
    return {bin + "zodozuvarav.kmp", bin + "dezezerad_480.kmp", bin + "zuredorav_480.kmp"};
}

// The class a lookup must reach, by the element type the screen description names.
const std::map<std::string, std::function<bool(CWidget*)>>& Casts()
{
    static const std::map<std::string, std::function<bool(CWidget*)>> casts = {
        {"widget", [](CWidget* w) { return w != nullptr; }},
        {"image", [](CWidget* w) { return CImageWidget::Cast(w) != nullptr; }},
        {"button", [](CWidget* w) { return CButton::Cast(w) != nullptr; }},
        {"toggle_button", [](CWidget* w) { return CToggleButton::Cast(w) != nullptr; }},
        {"page_button", [](CWidget* w) { return CPageButton::Cast(w) != nullptr; }},
        {"web_button", [](CWidget* w) { return CWebButton::Cast(w) != nullptr; }},
        {"text", [](CWidget* w) { return CTextWidget::Cast(w) != nullptr; }},
        {"page_layout", [](CWidget* w) { return CPageView::Cast(w) != nullptr; }},
        {"infinite_list", [](CWidget* w) { return CInfiniteList::Cast(w) != nullptr; }},
        {"grid_layout", [](CWidget* w) { return CGridLayout::Cast(w) != nullptr; }},
        {"running_list", [](CWidget* w) { return CRunningList::Cast(w) != nullptr; }},
        {"bubble", [](CWidget* w) { return CBubble::Cast(w) != nullptr; }},
        {"pie", [](CWidget* w) { return CPieWidget::Cast(w) != nullptr; }},
        {"rotating_image", [](CWidget* w) { return CRotatingImageWidget::Cast(w) != nullptr; }},
        {"slider", [](CWidget* w) { return CSlider::Cast(w) != nullptr; }},
        {"expand_layout", [](CWidget* w) { return CExpandable::Cast(w) != nullptr; }},
        {"slidearea", [](CWidget* w) { return CSlideArea::Cast(w) != nullptr; }},
    };
    return casts;
}

struct CLookup {
    int line;
    std::string path, start, type;
};

std::vector<CLookup> ReadLookups()
{
    std::ifstream in(std::string(KOLVAR_SOURCE_DIR) + "/assets/menu/lookups.txt");
    std::vector<CLookup> out;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream fields(text);
        CLookup l{line, "", "", ""};
        fields >> l.path >> l.start >> l.type;
        out.push_back(l);
    }
    return out;
}

// The application with the shipped packs, its session and menu, in a private home.
class CShippedMenu {
public:
    // withTexts: the English texts built into the build's "bin" folder are loaded.
    CShippedMenu(int width, int height, bool withTexts = false) : m_factory(log), m_width(width), m_height(height)
    {
        IKolvarApplication::SetUserHomeForTesting(m_home.Path().c_str());
        IKivoSessionFactory::Install(&m_factory);
        app.reset(new CMenuTestApplication(ShippedPacks()));
        if (withTexts)
            app->programFolder = KOLVAR_BINARY_DIR "/bin/";
        game = new CRecordingGame(log);
        started = app->Init(nullptr, width, height, game) == KE_OK;
        if (!started) {
            delete game;
            return;
        }
        app->CreateSession();
        menu = dynamic_cast<CKivoMenuState*>(app->GetMenu());
        // The window opens at the device's 800 x 480; another size is a turn of the device: the
        // window and the screen take the new size and the menu builds its screen again.
        if (menu && (width != 800 || height != 480)) {
            XResizeWindow(app->GetDisplay(), app->GetWindow(), unsigned(width), unsigned(height));
            XSync(app->GetDisplay(), False);
            app->OnResize(width, height);
            rebuilt = menu->RebuildMenu();
        }
    }
    ~CShippedMenu()
    {
        if (started)
            app->Close();
        app.reset();
        IKivoSessionFactory::Install(nullptr);
        IKolvarApplication::SetUserHomeForTesting(nullptr);
    }
    CWidget* Start(const std::string& start)
    {
        if (start == "root")
            return menu->GetUIRoot();
        if (start == "pages")
            return menu->GetPageView();
        return menu->GetPageView() ? menu->GetPageView()->FindChild(CKolvarString(start.c_str()), -1) : nullptr;
    }
    void Settle()
    {
        for (int k = 0; k < 40; ++k)
            menu->Update(1.0f / 30);
        menu->GetPageView()->FinishTransitions();
        menu->Update(1.0f / 30);
    }
    // Drawn into a framebuffer of the screen's size: a window taller than the test's X screen has
    // no pixels below the screen's edge.
    void Screenshot(const std::string& file)
    {
        GLuint framebuffer = 0, colour = 0;
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGenFramebuffers(1, &framebuffer);
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
        glViewport(0, 0, m_width, m_height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        menu->Render();
        std::vector<uint8_t> pixels(size_t(m_width) * m_height * 4);
        glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &colour);
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << m_width << " " << m_height << "\n255\n";
        for (int y = m_height - 1; y >= 0; --y)
            for (int x = 0; x < m_width; ++x)
                out.write(reinterpret_cast<const char*>(&pixels[(size_t(y) * m_width + x) * 4]), 3);
    }

    Log log;
    std::unique_ptr<CMenuTestApplication> app;
    CRecordingGame* game = nullptr;
    CKivoMenuState* menu = nullptr;
    bool started = false;
    int rebuilt = 1;

private:
    CScratchFolder m_home;
    CMenuTestFactory m_factory;
    int m_width, m_height;
};

// Every visible widget under w: off screen, or a text that does not fit its box, is a fault.
// Rects count from the parent's corner; (ox, oy) is that corner on screen.
void CheckOnScreen(CWidget* w, int width, int height, const std::string& where, std::vector<std::string>& faults,
                   int ox = 0, int oy = 0)
{
    if (!w || !w->IsVisible())
        return;
    CKolvarRect r = w->GetRect();
    r.Translate(ox, oy);
    const std::string name = where + "/" + Narrow(w->GetName());
    if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height)
        faults.push_back(name + " is off screen");
    if (CTextWidget* text = CTextWidget::Cast(w)) {
        const CKolvarString& shown = text->GetShownText();
        if (text->GetFont() && shown.GetLength() > 0) {
            // Measured as drawn: broken at the box's width, so a text too long grows in height.
            CKolvarRect box;
            box.Set(0, 0, r.right - r.left, 100000);
            text->GetFont()->MeasureText(box, shown);
            if (box.right - box.left > r.right - r.left || box.bottom - box.top > r.bottom - r.top + 4)
                faults.push_back(name + " does not fit: " + Narrow(shown));
        }
    }
    CKolvarArray<CWidget*>& children = w->GetChildren();
    for (int i = 0; i < children.count; ++i)
        CheckOnScreen(children.data[i], width, height, name, faults, r.left, r.top);
}

struct CSize {
    int width, height;
};
const CSize kSizes[] = {{800, 480}, {480, 800}};

}  // namespace

TEST(MenuScreen, BothAreasBuildAndEveryLookupReachesItsClass)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    const std::vector<CLookup> lookups = ReadLookups();
    ASSERT_GT(lookups.size(), 20u);
    for (const CSize& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        CShippedMenu run(size.width, size.height);
        ASSERT_TRUE(run.started);
        ASSERT_NE(nullptr, run.menu);
        EXPECT_EQ(0, run.app->quits);
        EXPECT_EQ(1, run.rebuilt);
        ASSERT_NE(nullptr, run.menu->GetUIRoot());
        EXPECT_EQ(size.width, run.menu->GetUIRoot()->GetWidth());
        EXPECT_EQ(size.height, run.menu->GetUIRoot()->GetHeight());
        EXPECT_EQ(1, run.menu->BuildMenuUI(nullptr));
        // Before any navigation the page view shows its first page, the login page; the build
        // itself opens the loading dialog.
        EXPECT_EQ("loginscreen_root", Narrow(run.menu->GetPageView()->GetChildren().data[0]->GetName()));
        for (const CLookup& l : lookups) {
            SCOPED_TRACE("lookups.txt:" + std::to_string(l.line) + " " + l.path);
            auto cast = Casts().find(l.type);
            ASSERT_NE(Casts().end(), cast) << "unknown type " << l.type;
            CWidget* start = run.Start(l.start);
            ASSERT_NE(nullptr, start) << "no start " << l.start;
            CWidget* found = start->FindByPath(CKolvarString(l.path.c_str()));
            EXPECT_TRUE(cast->second(found)) << (found ? "wrong class" : "not found");
        }
        // A rebuild over the tree keeps the page view by its unique name.
        CWidget* view = run.menu->GetPageView();
        EXPECT_EQ(1, run.menu->RebuildMenu());
        EXPECT_EQ(view, run.menu->GetPageView());
    }
}

// The purchase pages as a player meets them: the recipients, the gifts and the confirmations
// filled through the menu's own handlers, an entry or two chosen.
void FillPurchasePage(CKivoMenuState* menu, const std::string& name)
{
    CWidget* page = menu->GetPageView()->FindChild(CKolvarString(name.c_str()), 0);
    auto choose = [&](const char* list, int (*show)(CWidget*, void*), int (*select)(CWidget*, void*),
                      std::vector<int> rows) {
        CInfiniteList* found = CInfiniteList::Cast(menu->GetPageView()->FindChild(CKolvarString(list), -1));
        ASSERT_NE(nullptr, found);
        show(found, menu);
        found->Update(0.0f);
        found->Update(0.0f);
        for (int row : rows)
            if (row < found->GetChildren().count)
                select(found->GetChildren().data[row]->FindChild(CKolvarString("select-button"), -1), menu);
    };
    CKolvarArray<ShopItemData> gifts;
    const char* names[] = {"Sea gems", "Fire gems", "Stone board", "Hint"};
    const int prices[] = {40, 70, 100, 10};
    for (int i = 0; i < 4; ++i) {
        ShopItemData item;
        item.itemId = 11 + i;
        item.name = CKolvarString(names[i]);
        item.price = prices[i] + 10;
        item.giftPrice = prices[i];
        gifts.SetAtGrow(i, item);
    }
    menu->FillShopItemsList(0, gifts);
    if (name == "dialog_list_selection" || name == "confirm_buy_dialog") {
        CKolvarArray<BuyItemPlayerInfo> players;
        const char* playerNames[] = {"Amber", "Basil", "Coral", "Dune"};
        for (int i = 0; name == "dialog_list_selection" && i < 4; ++i) {
            BuyItemPlayerInfo player;
            player.playerId = 901 + i;
            player.name = CKolvarString(playerNames[i]);
            players.SetAtGrow(i, player);
        }
        CKivoMenuState::OnCancelListSelection(nullptr, menu);
        menu->OnBuyItemResponse(11, name == "confirm_buy_dialog" ? 0 : 1, CKolvarString(), players);
        if (name == "dialog_list_selection")
            choose("selection_list_content", &CKivoMenuState::OnShowSelectionList, &CKivoMenuState::OnSelectListItem,
                   {1});
        else
            CKivoMenuState::OnShowConfirmBuyDialog(page, menu);
    } else if (name == "dialog_gift_list_selection" || name == "confirm_buy_player_gift_dialog") {
        CKivoMenuState::OnCancelGiftListSelection(nullptr, menu);
        menu->SetGiftPlayerName(CKolvarString("Amber"));
        menu->OnPlayerGiftItems(901, CKolvarString(), gifts);
        choose("selection_gift_list_content", &CKivoMenuState::OnShowSelectionGiftList,
               &CKivoMenuState::OnSelectGiftListItem, {0, 3});
        CKivoMenuState::OnOkGiftListSelection(nullptr, menu);
        if (name == "confirm_buy_player_gift_dialog") {
            menu->ShowPage(CKolvarString(name.c_str()), true);
            CKivoMenuState::OnShowConfirmBuyPlayerGiftDialog(page, menu);
        }
    } else if (name == "generic_error_dialog_more_coins") {
        CTextWidget* error = CTextWidget::Cast(page->FindChild(CKolvarString("error-text"), -1));
        ASSERT_NE(nullptr, error);
        error->SetText(CKolvarString("You need more coins to buy Stone board."));
    }
}

TEST(MenuScreen, EveryPageStaysOnScreenWithItsTextsInside)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    const std::string dir = std::string(KOLVAR_BINARY_DIR) + "/screenshots/menu";
    std::filesystem::create_directories(dir);
    for (const CSize& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        CShippedMenu run(size.width, size.height);
        ASSERT_TRUE(run.started);
        ASSERT_NE(nullptr, run.menu);
        run.menu->HideLoadingDialog();
        CPageView* view = run.menu->GetPageView();
        ASSERT_NE(nullptr, view);
        // The pages as a logged-in player sees them: with the platform button, which must stay
        // whole on the screen over every page.
        CWidget* kivo = run.menu->GetUIRoot()->FindChild(CKolvarString("kivo_button_root"), -1);
        ASSERT_NE(nullptr, kivo);
        kivo->SetVisible(true);
        std::vector<std::string> names;
        for (int i = 0; i < view->GetChildren().count; ++i)
            names.push_back(Narrow(view->GetChildren().data[i]->GetName()));
        ASSERT_EQ(27u, names.size());
        std::vector<std::string> faults;
        CheckOnScreen(kivo, size.width, size.height, "", faults);
        for (const std::string& name : names) {
#ifdef KIVO_LEAK_CHECK_PAUSE
            // The software GL driver compiles the draws of a page's pictures and type into code of
            // its own on first use, and the leak checker cannot trace those blocks to the driver:
            // each page is drawn once unchecked; the drawing that is read back is checked.
            {
                CLeakCheckPause pause;
                run.menu->ShowPage(CKolvarString(name.c_str()), true);
                run.Settle();
                run.menu->Render();
            }
#endif
            run.menu->ShowPage(CKolvarString(name.c_str()), true);
            run.Settle();
            CWidget* page = view->GetCurrentPage();
            ASSERT_NE(nullptr, page);
            EXPECT_EQ(name, Narrow(page->GetName()));
            // The error page's text is the error's own: one as long as the server's is shown,
            // so that its box is checked and seen.
            // The offers and my items as the page's button opens them, before the server answers.
            if (name == "shop_items_root" || name == "my_items_root") {
                (name == "shop_items_root" ? CKivoMenuState::OnShowShopItems : CKivoMenuState::OnShowMyItems)(
                    nullptr, run.menu);
                run.Settle();
                EXPECT_TRUE(page->FindChild(CKolvarString("loading"), -1)->IsVisible()) << name;
            }
            if (name == "generic_error_dialog") {
                CTextWidget* error = CTextWidget::Cast(page->FindChild(CKolvarString("error-text"), -1));
                ASSERT_NE(nullptr, error);
                error->SetText(CKolvarString("The connection to the server was lost. Check your network "
                                             "and try again."));
                run.Settle();
            }
            if (name != "shop_items_root" && name != "my_items_root")
                FillPurchasePage(run.menu, name);
            run.Settle();
            CheckOnScreen(page, size.width, size.height, "", faults);
            run.Screenshot(dir + "/" + name + "-" + std::to_string(size.width) + "x" + std::to_string(size.height) +
                           ".ppm");
        }
        // The game's own screen (the overlay closed) with the platform button, its join bubble and
        // the dialog box over it; then the confirm box.
        run.menu->ShowMenu(false);
        const std::string suffix = "-" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".ppm";
        CWidget* root = run.menu->GetUIRoot();
        for (const std::vector<const char*>& shown : std::vector<std::vector<const char*>>{
                 {"kivo_button_root", "bubble_join", "dialog_box"}, {"kivo_button_root", "confirm_box"}}) {
            for (const char* name : shown) {
                CWidget* w = root->FindChild(CKolvarString(name), -1);
                ASSERT_NE(nullptr, w) << name;
                w->SetVisible(true);
            }
            CTextWidget* bubble = CTextWidget::Cast(root->FindByPath(CKolvarString("//bubble_join//bubble-text")));
            ASSERT_NE(nullptr, bubble);
            bubble->SetText(CKolvarString("Ann is waiting for a match"));
            run.Settle();
            for (const char* name : {"kivo_button_root", "dialog_box", "confirm_box"})
                CheckOnScreen(root->FindChild(CKolvarString(name), 0), size.width, size.height, "", faults);
            run.Screenshot(dir + "/overlay-" + shown.back() + suffix);
            for (const char* name : shown)
                root->FindChild(CKolvarString(name), -1)->SetVisible(false);
        }
        EXPECT_EQ(std::vector<std::string>{}, faults);
    }
}

TEST(MenuScreen, TheOwnPageAndTheServerButtonsFilledStayOnScreen)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    const std::string dir = std::string(KOLVAR_BINARY_DIR) + "/screenshots/menu";
    std::filesystem::create_directories(dir);
    // The development server's own pictures of the two buttons.
    const std::string pictures = std::string(KOLVAR_SOURCE_DIR) + "/tools/devserver/pictures/";
    const std::vector<uint8_t> more = ReadBytes(pictures + "moregames.png");
    const std::vector<uint8_t> cup = ReadBytes(pictures + "tournament.png");
    ASSERT_FALSE(more.empty());
    ASSERT_FALSE(cup.empty());
    for (const CSize& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        CShippedMenu run(size.width, size.height, true);
        ASSERT_TRUE(run.started);
        ASSERT_NE(nullptr, run.menu);
        run.menu->HideLoadingDialog();
        static_cast<CFakeNetworkSession*>(run.app->GetNetworkSession())->ownPlayerId = 41;
        const std::string suffix = "-" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".ppm";
        std::vector<std::string> faults;

        run.menu->ShowPage(CKolvarString("startscreen_root"), true);
        run.menu->OnImageAndLink(CKolvarString("moregames"), int(more.size()), reinterpret_cast<const char*>(more.data()),
                                 CKolvarString("http://127.0.0.1/more"), CKolvarString("More games"), CKolvarString());
        run.menu->OnImageAndLink(CKolvarString("tournaments"), int(cup.size()), reinterpret_cast<const char*>(cup.data()),
                                 CKolvarString("http://127.0.0.1/tournaments"), CKolvarString("Tournaments"),
                                 CKolvarString());
        run.Settle();
        CWidget* page = run.menu->GetPageView()->GetCurrentPage();
        ASSERT_NE(nullptr, page);
        EXPECT_TRUE(page->FindChild(CKolvarString("button-tournaments"), -1)->IsVisible());
        CheckOnScreen(page, size.width, size.height, "", faults);
        {
            // The first drawing of these pictures builds the software GL driver's own code, which
            // the leak checker cannot trace; the widgets' lifetimes are checked around it.
            CLeakCheckPause pause;
            run.Screenshot(dir + "/startscreen_root-server-buttons" + suffix);
        }

        // The own page with a long opponent name, every result kind, five achievements and three
        // tournaments; the page itself stands in for the own entry.
        run.menu->ShowPage(CKolvarString("me_root"), true);
        page = run.menu->GetPageView()->GetCurrentPage();
        ASSERT_NE(nullptr, page);
        run.menu->SetOwnEntry(page);
        const char* opponents[] = {"Amber", "Basalt", "Coral_the_15_ch", "Dune", "Ember", "Frost"};
        for (int i = 0; i < 6; ++i) {
            RecentResultRecord record;
            record.result = i % 3 - 1;
            record.points = 120 * i;
            record.opponentName = CKolvarString(opponents[i]);
            run.menu->ShowRecentResult(nullptr, i, record);
        }
        // The own record as the server answers it, with a name of fifteen letters.
        PlayerListItem self;
        self.playerId = 41;
        self.name = CKolvarString("Maximilian_Gems");
        self.location = CKolvarString("Tampere, Finland");
        self.comment = CKolvarString("Hearts are my favourite gems.");
        self.flags = 1;
        self.score = 1540;
        self.wins = 12;
        self.ties = 2;
        self.losses = 6;
        self.followers = 3;
        self.followers2 = 5;
        CKivoMenuState::OnSelfPlayerQuery(run.menu, 32, 0, 1, nullptr, &self, nullptr, 0);
        CKolvarArray<AchievementInfo> achievements;
        for (const char* name : {"First win", "Ten matches", "Gem hoarder", "Combo of five", "Night owl"}) {
            AchievementInfo info;
            info.name = CKolvarString(name);
            achievements.SetAtGrow(achievements.count, info);
        }
        run.menu->OnAchievementList(0, 5, 0, achievements, 0);
        CKolvarArray<CKolvarString> names;
        for (const char* name : {"Weekly", "Monthly", "Winter cup"})
            names.SetAtGrow(names.count, CKolvarString(name));
        CKolvarArray<UserTournamentScores> users;
        UserTournamentScores own;
        own.userId = 41;
        own.scores = new CKolvarArray<int>;
        for (int score : {1250, 980, 40})
            own.scores->SetAtGrow(own.scores->count, score);
        users.SetAtGrow(0, own);
        run.menu->OnTournamentScores(names, users, 1);
        ASN1_FreeTournamentScores(&users);
        run.Settle();
        CheckOnScreen(page, size.width, size.height, "", faults);
        // The tournaments one under another in both areas.
        CWidget* scores = page->FindChild(CKolvarString("tournament_scores_list"), -1);
        ASSERT_NE(nullptr, scores);
        std::vector<int> lefts, tops;
        for (int i = 0; i < scores->GetChildren().count; ++i) {
            CWidget* row = scores->GetChildren().data[i];
            if (row->IsVisible()) {
                lefts.push_back(row->GetRect().left);
                tops.push_back(row->GetRect().top);
            }
        }
        EXPECT_FALSE(page->FindChild(CKolvarString("tournaments_none"), -1)->IsVisible());
        ASSERT_EQ(3u, lefts.size());
        EXPECT_EQ(std::vector<int>(3, lefts[0]), lefts);
        EXPECT_LT(tops[0], tops[1]);
        EXPECT_LT(tops[1], tops[2]);
        {
            // The first drawing of these pictures builds the software GL driver's own code, which
            // the leak checker cannot trace; the widgets' lifetimes are checked around it.
            CLeakCheckPause pause;
            run.Screenshot(dir + "/me_root-filled" + suffix);
        }
        run.menu->SetOwnEntry(nullptr);
        EXPECT_EQ(std::vector<std::string>{}, faults);
    }
}

// The login error page says what went wrong before and after the error handler fills it, and
// keeps its way back.
TEST(MenuScreen, TheLoginErrorPageShowsTheErrorAndItsWayBack)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    const std::string dir = std::string(KOLVAR_BINARY_DIR) + "/screenshots/menu";
    std::filesystem::create_directories(dir);
    for (const CSize& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        CShippedMenu run(size.width, size.height);
        ASSERT_TRUE(run.started);
        run.menu->HideLoadingDialog();
        run.menu->ShowPage(CKolvarString("loginscreen_error"), true);
        run.Settle();
        CWidget* page = run.menu->GetPageView()->GetCurrentPage();
        ASSERT_NE(nullptr, page);
        CTextWidget* title = CTextWidget::Cast(page->FindChild(CKolvarString("loginerror_title"), -1));
        CTextWidget* message = CTextWidget::Cast(page->FindChild(CKolvarString("loginerror_message"), -1));
        ASSERT_NE(nullptr, title);
        ASSERT_NE(nullptr, message);
        EXPECT_LT(0, title->GetShownText().GetLength());
        EXPECT_LT(0, message->GetShownText().GetLength());
        run.menu->ShowLoginError(CKolvarString("Wrong password"),
                                 CKolvarString("The name and password do not match. Check them and log in again."),
                                 CLoginController::kErrorOfferRecovery, CKolvarString());
        run.Settle();
        page = run.menu->GetPageView()->GetCurrentPage();
        ASSERT_NE(nullptr, page);
        EXPECT_EQ("loginscreen_error", Narrow(page->GetName()));
        EXPECT_EQ("Wrong password", Narrow(title->GetShownText()));
        EXPECT_TRUE(page->FindChild(CKolvarString("button_recover"), -1)->IsVisible());
        EXPECT_TRUE(page->FindChild(CKolvarString("button_tryagain"), -1)->IsVisible());
        EXPECT_TRUE(page->FindChild(CKolvarString("back"), -1)->IsVisible());
        // No language is loaded here: the button keeps its own word.
        CTextWidget* label = CTextWidget::Cast(page->FindChild(CKolvarString("label_tryagain"), -1));
        ASSERT_NE(nullptr, label);
        EXPECT_EQ("Try again", Narrow(label->GetShownText()));
        std::vector<std::string> faults;
        CheckOnScreen(page, size.width, size.height, "", faults);
        {
            // The first drawing of these pictures builds the software GL driver's own code, which
            // the leak checker cannot trace; the widgets' lifetimes are checked around it.
            CLeakCheckPause pause;
            run.Screenshot(dir + "/loginscreen_error-filled-" + std::to_string(size.width) + "x" +
                           std::to_string(size.height) + ".ppm");
        }
        // An update takes the try-again button's place.
        run.menu->ShowLoginError(CKolvarString("Update needed"), CKolvarString("A new version is out."), 0,
                                 CKolvarString("https://127.0.0.1/update"));
        run.Settle();
        CWidget* update = page->FindChild(CKolvarString("button_update"), -1);
        CWidget* tryAgain = page->FindChild(CKolvarString("button_tryagain"), -1);
        EXPECT_TRUE(update->IsVisible());
        EXPECT_FALSE(tryAgain->IsVisible());
        EXPECT_EQ(tryAgain->GetRect().top, update->GetRect().top);
        CheckOnScreen(page, size.width, size.height, "", faults);
        EXPECT_EQ(std::vector<std::string>{}, faults);
    }
}

TEST(MenuScreen, TheScreenChecksActionListIsTheMenusOwn)
{
    std::ifstream in(std::string(KOLVAR_SOURCE_DIR) + "/tools/assets/menu-actions.txt");
    std::vector<std::string> listed;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            listed.push_back(line);
    std::vector<std::string> registered;
    for (int i = 0; i < CKivoMenuState::kActionCount; ++i)
        registered.push_back(CKivoMenuState::kActions[i].name);
    EXPECT_EQ(registered, listed);
}

// The shipped settings page shows the stored settings when it opens and stores what the player
// changes; the in-match sound toggle changes the same setting and the page's toggle follows it.
TEST(MenuScreen, TheGuestButtonTheServerShowedStaysOverATurnOfTheScreen)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CShippedMenu run(800, 480);
    ASSERT_TRUE(run.started);
    ASSERT_NE(nullptr, run.menu);
    auto guest = [&] { return run.menu->GetUIRoot()->FindChild(CKolvarString("guest_login_button"), -1); };
    ASSERT_NE(nullptr, guest());
    EXPECT_EQ(1, CKivoMenuState::OnGuestLoginValue(CKolvarString("guestLogin"), CKolvarString("1"), run.menu));
    EXPECT_TRUE(guest()->IsVisible());
    // The rebuilt tree of a turned screen comes from the file, where the button is hidden.
    run.menu->OnResize(480, 800);
    ASSERT_NE(nullptr, guest());
    EXPECT_TRUE(guest()->IsVisible());
    EXPECT_EQ(1, CKivoMenuState::OnGuestLoginValue(CKolvarString("guestLogin"), CKolvarString("0"), run.menu));
    run.menu->OnResize(800, 480);
    ASSERT_NE(nullptr, guest());
    EXPECT_FALSE(guest()->IsVisible());
}

TEST(MenuScreen, TheLoginPageCaptionsTheNameTheGuestButtonPlaysOnAndHidesTheCaptionWithoutOne)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    const std::string dir = std::string(KOLVAR_BINARY_DIR) + "/screenshots/menu";
    std::filesystem::create_directories(dir);
    for (const CSize& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        CShippedMenu run(size.width, size.height);
        ASSERT_TRUE(run.started);
        run.menu->HideLoadingDialog();
        EXPECT_EQ(1, CKivoMenuState::OnGuestLoginValue(CKolvarString("guestLogin"), CKolvarString("1"), run.menu));
        auto at = [&](const char* path) { return run.menu->GetPageView()->FindByPath(CKolvarString(path)); };
        CWidget* caption = at("//loginscreen_root//login_name_caption");
        CTextWidget* name = CTextWidget::Cast(at("//loginscreen_root//login_name_label"));
        ASSERT_NE(nullptr, caption);
        ASSERT_NE(nullptr, name);
        caption->SetVisible(true);
        EXPECT_EQ(1, CKivoMenuState::OnInitLoginname(name, run.menu));
        EXPECT_EQ("", Narrow(name->GetText()));
        EXPECT_FALSE(caption->IsVisible()) << "a caption without a name";
        // A guest's login names the guest.
        run.menu->LoginAsGuest();
        run.Settle();
        run.menu->HideLoadingDialog();
        run.menu->ShowPage(CKolvarString("loginscreen_root"), true);
        run.Settle();
        EXPECT_EQ(1, CKivoMenuState::OnInitLoginname(name, run.menu));
        EXPECT_EQ("guest", Narrow(name->GetText()));
        EXPECT_TRUE(caption->IsVisible());
        std::vector<std::string> faults;
        CheckOnScreen(run.menu->GetPageView()->GetCurrentPage(), size.width, size.height, "", faults);
        EXPECT_EQ(std::vector<std::string>{}, faults);
        CLeakCheckPause pause;
        run.Screenshot(dir + "/loginscreen_root-guest-" + std::to_string(size.width) + "x" +
                       std::to_string(size.height) + ".ppm");
    }
}

TEST(MenuScreen, TheSettingsPageShowsAndStoresTheSettings)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    CShippedMenu run(800, 480);
    ASSERT_TRUE(run.started);
    ASSERT_NE(nullptr, run.menu);
    run.menu->HideLoadingDialog();
    CKivoplayApplication* app = run.app.get();
    // The settings the platform's start creates, and the shipped English pack in the home.
    CKivoStats* stats = app->GetStats();
    ASSERT_NE(nullptr, stats);
    for (const char* name : {"__Kivo_Sounds_Volume", "__Kivo_Music_Volume", "__Kivo_NotificationFilter"})
        if (!stats->FindStat(CKolvarString(name)))
            stats->AddStat(CKolvarString(name))->SetInt(0);
    for (const char* name : {"__Kivo_Sounds_Mute", "__Kivo_Music_Mute", "__Kivo_Vibrations"})
        if (!stats->FindStat(CKolvarString(name)))
            stats->AddStat(CKolvarString(name))->SetBool(0);
    CKolvarString packPath;
    ASSERT_EQ(KE_OK, app->GetUserDataPath(packPath, CKolvarString("kivolanguage_en.kmp")));
    {
        std::ifstream in(std::string(KOLVAR_BINARY_DIR) + "/bin/kivolanguage_en.kmp", std::ios::binary);
        ASSERT_TRUE(in.good());
        std::ofstream out(Narrow(packPath), std::ios::binary);
        out << in.rdbuf();
    }
    CKivoLanguage* english = new CKivoLanguage;
    ASSERT_EQ(KE_OK, english->Init(app, CKolvarString("kivolanguage")));
    app->SetLanguageForTesting(english);
    app->SetSoundsMute(1);
    app->SetMusicMute(0);
    app->SetMusicVolume(40);
    app->SetVibrations(1);
    app->SetNotificationFilter(0);
    run.menu->ShowPage(CKolvarString("settings_root"), true);
    run.Settle();
    CWidget* page = run.menu->GetPageView()->GetCurrentPage();
    ASSERT_NE(nullptr, page);
    auto find = [&](CWidget* in, const char* name) { return in->FindChild(CKolvarString(name), -1); };
    CToggleButton* sounds = CToggleButton::Cast(find(page, "setting_mute"));
    CToggleButton* music = CToggleButton::Cast(find(page, "setting_music"));
    CToggleButton* vibration = CToggleButton::Cast(find(page, "setting_vibration"));
    CToggleButton* notifications = CToggleButton::Cast(find(page, "setting_notifications"));
    CSlider* musicVolume = CSlider::Cast(find(page, "music_slider"));
    CSlider* soundVolume = CSlider::Cast(find(page, "sound_slider"));
    CTextWidget* language = CTextWidget::Cast(find(page, "language_label"));
    CTextWidget* about = CTextWidget::Cast(find(page, "about_text"));
    ASSERT_TRUE(sounds && music && vibration && notifications && musicVolume && soundVolume && language && about);
    // What the page shows on opening.
    EXPECT_EQ(0, sounds->GetState());
    EXPECT_EQ(1, music->GetState());
    EXPECT_EQ(1, vibration->GetState());
    EXPECT_EQ(0, notifications->GetState());
    EXPECT_FLOAT_EQ(0.4f, musicVolume->GetValue());
    EXPECT_EQ("English", Narrow(language->GetShownText()));
    EXPECT_EQ("Zuzudeve Capture, version 2.15", Narrow(about->GetShownText()));
    EXPECT_NE(nullptr, musicVolume->GetKnob()) << "the knob left the tree for the slider's own drawing";

    // What a click or a drag stores.
    EXPECT_EQ(1, sounds->Click());
    EXPECT_EQ(0, app->IsSoundsMuted());
    EXPECT_EQ(1, music->Click());
    EXPECT_EQ(1, app->IsMusicMuted());
    EXPECT_EQ(1, vibration->Click());
    EXPECT_EQ(0, app->GetVibrations());
    EXPECT_EQ(1, notifications->Click());
    EXPECT_EQ(1, app->GetNotificationFilter() & 1);
    musicVolume->SetValue(0.25f);
    EXPECT_EQ(25, app->GetMusicVolume());
    soundVolume->SetValue(1.0f);
    EXPECT_EQ(100, stats->FindStat(CKolvarString("__Kivo_Sounds_Volume"))->GetInt());

    // The in-match menu's sound toggle: the same setting, and the settings page's toggle follows.
    CToggleButton* ingame = CToggleButton::Cast(run.menu->GetPageView()->FindByPath(
        CKolvarString("//startscreen_ingame//ingame_sound")));
    ASSERT_NE(nullptr, ingame);
    ingame->SetState(1);
    EXPECT_EQ(1, ingame->Click());
    EXPECT_EQ(1, app->IsSoundsMuted());
    EXPECT_EQ(0, sounds->GetState());
}

// The match chat as a player sees it in a match: lines of every colour, one long enough to wrap,
// the players' avatars, and a player's details with and without their second row.
TEST(MenuScreen, TheMatchChatWithLinesAndAPlayersDetailsStaysInside)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    const std::string dir = std::string(KOLVAR_BINARY_DIR) + "/screenshots/menu";
    std::filesystem::create_directories(dir);
    for (const CSize& size : kSizes) {
        const std::string suffix = "-" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".ppm";
        SCOPED_TRACE(suffix);
        CShippedMenu run(size.width, size.height);
        ASSERT_TRUE(run.started);
        run.menu->HideLoadingDialog();
        CFakeNetworkSession* session = static_cast<CFakeNetworkSession*>(run.app->GetNetworkSession());
        ASSERT_NE(nullptr, session);
        CDezeZerad lobby;
        lobby.Init(1, 4);
        for (int id : {7, 8}) {
            CKivoPlayer* player = new CKivoPlayer;
            player->playerId = id;
            player->name = CKolvarString(id == 7 ? "Mira" : "Toivo");
            lobby.AddPlayer(player);
        }
        session->lobby = &lobby;
        session->ownPlayerId = 7;
        run.menu->SetInMatch(1);
        auto line = [&](int kind, int sender, const char* text, int incoming) {
            CKivoChatRecord record;
            record.kind = kind;
            record.playerId = sender;
            record.text = CKolvarString(text);
            run.menu->AddChatMessage(record, incoming);
        };
        // (The language texts are not loaded here: the information line is one of the client's own.)
        line(3, 7, "Toivo joined the chat.", 0);
        line(2, 8, "Good luck, have fun!", 1);
        line(2, 7, "Thanks, you too. That last cascade of hearts was something to see.", 0);
        line(2, 8, "Rematch after this one?", 1);
        run.menu->ShowPage(CKolvarString("chat_root"), true);
        run.Settle();
        PlayerListItem players[2];
        for (int i = 0; i < 2; ++i) {
            players[i].playerId = 7 + i;
            players[i].name = CKolvarString(i ? "Toivo" : "Mira");
            players[i].location = CKolvarString("Tampere, Finland");
            players[i].comment = CKolvarString("Hearts are my favourite gems.");
            players[i].flags = i ? 0x01 : 0x10;
            players[i].rank = 12 + i;
            players[i].score = 1480 + 20 * i;
            players[i].followers = 3;
            players[i].followers2 = 5;
            CKivoMenuState::OnChatAvatarsQuery(run.menu, 0, i, 2, nullptr, &players[i], nullptr, 0);
        }
        run.Settle();
        CWidget* page = run.menu->GetPageView()->GetCurrentPage();
        ASSERT_NE(nullptr, page);
        std::vector<std::string> faults;
        CheckOnScreen(page, size.width, size.height, "", faults);
        {
            // The first drawing of these pictures builds the software GL driver's own code, which
            // the leak checker cannot trace; the widgets' lifetimes are checked around it.
            CLeakCheckPause pause;
            run.Screenshot(dir + "/chat_root-lines" + suffix);
        }
        ASSERT_EQ(2, run.menu->GetChatAvatarItems().count);
        CWidget* item = run.menu->GetChatAvatarItems().data[1].value;
        EXPECT_EQ(1, CKivoMenuState::OnExpandChatItem(item->FindChild(CKolvarString("avatar_button"), -1), run.menu));
        run.Settle();
        CheckOnScreen(page, size.width, size.height, "", faults);
        {
            // The first drawing of these pictures builds the software GL driver's own code, which
            // the leak checker cannot trace; the widgets' lifetimes are checked around it.
            CLeakCheckPause pause;
            run.Screenshot(dir + "/chat_root-details" + suffix);
        }
        CToggleButton* more = CToggleButton::Cast(page->FindChild(CKolvarString("arrow"), -1));
        ASSERT_NE(nullptr, more);
        EXPECT_EQ(1, CKivoMenuState::OnExpandChatNastybuttons(more, run.menu));
        run.Settle();
        CheckOnScreen(page, size.width, size.height, "", faults);
        // The open second row shows on its switch, and the card with it fits the well: nothing
        // scrolls the avatar out of sight.
        EXPECT_EQ(1, more->GetState());
        CGridLayout* grid = CGridLayout::Cast(page->FindChild(CKolvarString("chat_expand_grid"), -1));
        ASSERT_NE(nullptr, grid);
        EXPECT_EQ(0, grid->GetScrollY());
        CExpandable* card = CExpandable::Cast(page->FindChild(CKolvarString("chat_expand_item"), -1));
        ASSERT_NE(nullptr, card);
        EXPECT_LE(card->GetRect().Height(), grid->GetRect().Height());
        {
            // The first drawing of these pictures builds the software GL driver's own code, which
            // the leak checker cannot trace; the widgets' lifetimes are checked around it.
            CLeakCheckPause pause;
            run.Screenshot(dir + "/chat_root-details-more" + suffix);
        }
        // Closed again, the switch goes off with the row.
        EXPECT_EQ(1, CKivoMenuState::OnExpandChatNastybuttons(more, run.menu));
        run.Settle();
        EXPECT_EQ(0, more->GetState());
        EXPECT_EQ(std::vector<std::string>{}, faults);
        run.menu->ResetChatExpand();
        session->lobby = nullptr;
        lobby.RemoveAllPlayers();
    }
}

// The players page as a player meets it: the list of all players filled in two groups, its tab
// picked; one player expanded; then the followed list, empty, with its own tab picked. And the
// challenge page with a challenger's name, rank and score under their captions.
TEST(MenuScreen, ThePlayersPageShowsItsPickedTabAndTheChallengeItsCaptions)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    const std::string dir = std::string(KOLVAR_BINARY_DIR) + "/screenshots/menu";
    std::filesystem::create_directories(dir);
    for (const CSize& size : kSizes) {
        const std::string suffix = "-" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".ppm";
        SCOPED_TRACE(suffix);
        CShippedMenu run(size.width, size.height, true);
        ASSERT_TRUE(run.started);
        run.menu->HideLoadingDialog();
        static_cast<CFakeNetworkSession*>(run.app->GetNetworkSession())->ownPlayerId = 41;
        std::vector<std::string> faults;
        auto shot = [&](const char* name) {
            CWidget* page = run.menu->GetPageView()->GetCurrentPage();
            ASSERT_NE(nullptr, page);
            std::vector<std::string> found;
            CheckOnScreen(page, size.width, size.height, "", found);
            // The list draws its rows inside itself: a row scrolled beyond it is not out of place.
            for (const std::string& fault : found) {
                const bool row = fault.find("/playerlist_global/") != std::string::npos ||
                                 fault.find("/playerlist_follow/") != std::string::npos;
                if (!(row && fault.size() > 14 && fault.compare(fault.size() - 14, 14, " is off screen") == 0))
                    faults.push_back(fault);
            }
            // The first drawing of these pictures builds the software GL driver's own code, which
            // the leak checker cannot trace; the widgets' lifetimes are checked around it.
            CLeakCheckPause pause;
            run.Screenshot(dir + "/" + name + suffix);
        };
        auto tab = [&](const char* name) {
            return CPageButton::Cast(run.menu->GetPageView()->FindByPath(CKolvarString(
                (std::string("//players_root//") + name).c_str())));
        };
        auto picked = [&](const char* name) {
            CPageButton* button = tab(name);
            if (!button)
                return std::string("<none>");
            CWidget* on = button->FindChild(CKolvarString((std::string(name) + "_on").c_str()), 0);
            CWidget* off = button->FindChild(CKolvarString((std::string(name) + "_off").c_str()), 0);
            return std::to_string(button->GetState()) + (on && on->IsVisible() ? " on" : "") +
                   (off && off->IsVisible() ? " off" : "");
        };

        run.menu->ShowPage(CKolvarString("players_root"), true);
        run.Settle();
        EXPECT_EQ("1 on", picked("tab_global"));
        EXPECT_EQ("0 off", picked("tab_follow"));
        CKolvarArray<GroupListItem> groups;
        for (const char* label : {"Online now", "All players"}) {
            GroupListItem g;
            g.name = CKolvarString(label);
            g.value = 4;
            groups.SetAtGrow(groups.count, g);
        }
        CKivoMenuState::OnPlayerListQuery(run.menu, 0, -1, 8, &groups, nullptr, nullptr, 0);
        run.Settle();
        const char* names[] = {"Amber", "Basalt", "Coral_the_15_ch", "Dune", "Ember", "Frost", "Garnet", "Hazel"};
        const CKolvarMap<int, CWidget*>& items = run.menu->GetGlobalItems();
        ASSERT_GT(items.count, 2);
        for (int i = 0; i < items.count; ++i) {
            const int index = items.data[i].key;
            PlayerListItem p;
            p.playerId = 100 + index;
            p.name = CKolvarString(names[index % 8]);
            p.location = CKolvarString("Tampere, Finland");
            p.comment = CKolvarString("Hearts are my favourite gems.");
            p.flags = index < 4 ? 0x01 : 0;
            p.rank = 10 + index;
            p.score = 1600 - 40 * index;
            p.wins = 3;
            p.ties = 1;
            p.followers = 3;
            p.followers2 = 5;
            CKivoMenuState::OnPlayerListQuery(run.menu, 0, index, 8, nullptr, &p, nullptr, 0);
        }
        run.Settle();
        shot("players_root-filled");
        CKivoMenuState::OnExpandListItem(items.data[0].value, run.menu);
        run.Settle();
        shot("players_root-expanded");

        // The followed list's tab clicked: the page view opens its page and keeps that tab picked.
        ASSERT_NE(nullptr, tab("tab_follow"));
        tab("tab_follow")->Click();
        run.Settle();
        EXPECT_EQ(64, run.menu->GetPlayerQueryKind());
        EXPECT_EQ("0 off", picked("tab_global"));
        EXPECT_EQ("1 on", picked("tab_follow"));
        CKivoMenuState::OnPlayerListQuery(run.menu, 64, -1, 0, nullptr, nullptr, nullptr, 0);
        run.Settle();
        EXPECT_TRUE(run.menu->GetPageView()->FindByPath(CKolvarString("//follow_page//no_results"))->IsVisible());
        shot("players_root-following-empty");
        // A click on the picked tab leaves it picked.
        tab("tab_follow")->Click();
        run.Settle();
        EXPECT_EQ("1 on", picked("tab_follow"));
        tab("tab_global")->Click();
        run.Settle();
        EXPECT_EQ("1 on", picked("tab_global"));
        EXPECT_EQ("0 off", picked("tab_follow"));

        run.menu->OnChallengeReceived(run.app->GetNetworkSession(), 107, CKolvarString("Coral_the_15_ch"),
                                      CKolvarString(), 13, 1540);
        run.menu->ShowPage(CKolvarString("challenge_received"), true);
        run.Settle();
        EXPECT_EQ("13", Narrow(CTextWidget::Cast(run.menu->GetPageView()->FindByPath(
                                   CKolvarString("//challenge_received//player_rank")))->GetText()));
        shot("challenge_received-filled");
        EXPECT_EQ(std::vector<std::string>{}, faults);
    }
}
