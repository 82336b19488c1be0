// The page view's history and back commands, its transitions under a visible "menu_root", its
// page buttons, and its history kept across a reload.
#include "PageView.h"

#include <gtest/gtest.h>

#include "EasingCurve.h"
#include "LoaderTestSupport.h"
#include "PageButton.h"
#include "Transition.h"
#include "UIXMLLoader.h"

namespace {

// Builds an in transition to the right or an out transition to the left. Linear curves are set for
// both halves. The caller passes the result to AddTransition and does not delete it.
CTransition* Slide(int key, float duration)
{
    CTransition* t = new CTransition();
    t->Setup(0, key == CTransition::KEY_IN ? CTransition::DIR_RIGHT : CTransition::DIR_LEFT, key, duration);
    t->SetInCurve(CEasingCurveLinear::Create(0, nullptr));
    t->SetOutCurve(CEasingCurveLinear::Create(0, nullptr));
    return t;
}

// The fixture puts a page view under a widget named "menu_root", the name transitions depend on.
// The view belongs to that tree, so a test that deletes it must first take it out with
// RemoveChild, or the teardown would reach a freed widget.
class PageViewTest : public ::testing::Test {
protected:
    CWidget menuRoot;
    CPageView* view = nullptr;

    void SetUp() override
    {
        menuRoot.Init(nullptr, nullptr, R(0, 0, 800, 480));
        menuRoot.SetName("menu_root");
        view = new CPageView();
        ASSERT_EQ(1, view->Init(nullptr, nullptr, R(0, 0, 400, 300)));
        menuRoot.AddChild(view);
    }
    void TearDown() override { menuRoot.Shutdown(); }
    // Pages are named p0, p1 and so on, by index. Their 10 by 10 rect differs from the view's 400
    // by 300, so a page that was resized to fill the view can be told apart.
    void AddPages(int n)
    {
        for (int i = 0; i < n; ++i) {
            CWidget* page = new CWidget();
            page->Init(nullptr, nullptr, R(0, 0, 10, 10));
            page->SetName(CKolvarString(("p" + std::to_string(i)).c_str()));
            view->AddChild(page);
        }
    }
    // The history as child indexes, oldest first, for example "0,2,5".
    std::string History() const
    {
        std::string out;
        for (int i = 0; i < view->GetHistoryCount(); ++i)
            out += (i ? "," : "") + std::to_string(view->GetHistoryAt(i));
        return out;
    }
    // Indexes the current children: once a page is removed, the later ones move down and the same
    // number means another page.
    CWidget* Page(int i) { return view->GetChildren().data[i]; }
    void Show(std::initializer_list<int> pages)
    {
        for (int p : pages)
            view->SetCurrentPage(p, false);
    }
};

}  // namespace

TEST_F(PageViewTest, HistoryIsBounded)
{
    AddPages(6);
    // Set after the pages were added, so showing the first page at that moment left no entry.
    view->SetHistoryMaxSize(3);
    EXPECT_EQ(0, view->GetCurrentIndex()) << "the first page added is current";
    EXPECT_FALSE(Page(1)->IsVisible()) << "later pages start hidden";
    // Page 0 is already current. Leaving it first makes the following Show({0, ...}) a real change
    // that is recorded; clearing then removes anything the reset left behind.
    view->SetCurrentPage(-1, false);
    view->ClearHistory();
    Show({0, 2, 5});
    EXPECT_EQ("0,2,5", History());
    view->SetCurrentPage(1, false);
    // The fourth entry pushes out the oldest, 0, because the limit is 3.
    EXPECT_EQ("2,5,1", History());
    // The entry before the last in "2,5,1".
    EXPECT_EQ(Page(5), view->GetPreviousPage());
    // Visibility and rects are checked after an Update, when the view has arranged its pages.
    view->Update(0.0f);
    EXPECT_TRUE(Page(1)->IsVisible());
    EXPECT_FALSE(Page(5)->IsVisible());
    EXPECT_EQ("0,0,400,300", Rect(Page(1)->GetRect())) << "pages fill the view";
}

TEST_F(PageViewTest, BackCommands)
{
    AddPages(7);
    view->SetHistoryMaxSize(10);
    // after is the history left by the command. ":back#2" on 0, 2, 5 drops 5 and 2 and leaves 0;
    // ":back:p1" on 0, 1, 4, 6 drops 6 and 4. A count of 0 or one that is no number changes
    // nothing, and a count too large for a 32-bit int ends like any other count beyond the
    // history.
    struct Case {
        std::vector<int> history;
        const char* path;
        int current;
        const char* after;
    } cases[] = {
        {{0, 2, 5}, ":back", 2, "0,2"},
        {{0, 2, 5}, ":back#2", 0, "0"},
        {{0, 2, 5}, ":back#3", 0, "0,0"},  // the last step is SetCurrentPage(0)
        {{0, 1, 4, 6}, ":back:p1", 1, "0,1"},
        {{0, 1, 4, 6}, ":back:p4", 4, "0,1,4"},
        {{0, 2}, ":back:p3", 3, "0,3"},  // not in the history: a step back, then the page
        {{0, 2, 5}, ":back#0", 5, "0,2,5"},
        {{0, 2, 5}, ":back#x", 5, "0,2,5"},
        {{0, 2, 5}, ":back#99999999999999", 0, "0,0"},
    };
    for (const Case& c : cases) {
        // Every case starts with no current page and an empty history, so the result of one case
        // cannot leak into the next.
        view->SetCurrentPage(-1, false);
        view->ClearHistory();
        for (int p : c.history)
            view->SetCurrentPage(p, false);
        view->Update(0.0f);
        CWidget* shown = view->NavigateTo(CKolvarString(c.path));
        EXPECT_EQ(c.current, view->GetCurrentIndex()) << c.path;
        // The command returns the page that is current afterwards, even when it did not move, as
        // with ":back#0".
        EXPECT_EQ(Page(c.current), shown) << c.path;
        EXPECT_EQ(c.after, History()) << c.path;
    }
    // ":back:p1" from 0, 1, 4, 6 hides page 6 at once.
    view->SetCurrentPage(-1, false);
    view->ClearHistory();
    Show({0, 1, 4, 6});
    view->Update(0.0f);
    ASSERT_TRUE(Page(6)->IsVisible());
    // There is no Update between this call and the check, which is what pins that the page is
    // hidden by BackTo itself.
    view->BackTo(CKolvarString("p1"));
    EXPECT_FALSE(Page(6)->IsVisible());
}

TEST_F(PageViewTest, PathsOutsideTheChildrenAndNoHistory)
{
    AddPages(3);
    CWidget* grandchild = new CWidget();
    grandchild->Init(nullptr, nullptr, R(0, 0, 1, 1));
    grandchild->SetName("deep");
    // Puts a named widget below a page, so the path below names a real widget that is not a direct
    // child of the view.
    Page(1)->AddChild(grandchild);
    view->SetHistoryMaxSize(3);
    view->NavigateTo(CKolvarString("p2"));
    std::string before = History();
    EXPECT_EQ(Page(2), view->NavigateTo(CKolvarString("p2")));
    EXPECT_EQ(before, History()) << "the current page again appends nothing";
    EXPECT_EQ(nullptr, view->NavigateTo(CKolvarString("deep"))) << "a grandchild is no page";
    EXPECT_EQ(nullptr, view->NavigateTo(CKolvarString("nowhere")));
    // Both failed paths left the shown page alone.
    EXPECT_EQ(2, view->GetCurrentIndex());

    view->SetHistoryMaxSize(0);
    // Added so that a missing transition cannot be the reason why none runs below.
    view->AddTransition(Slide(CTransition::KEY_IN, 0.3f));
    EXPECT_EQ(nullptr, view->NavigateTo(CKolvarString(":back"))) << "without history a plain path";
    EXPECT_EQ(Page(1), view->NavigateTo(CKolvarString("p1")));
    EXPECT_FALSE(view->IsTransitionRunning()) << "no history, no transitions";
}

TEST_F(PageViewTest, TransitionsOnlyUnderAVisibleMenuRoot)
{
    // The history is enabled before the pages are added, so that page 0 can be recorded and
    // ":back" has a page to return to.
    view->SetHistoryMaxSize(5);
    AddPages(3);
    view->AddTransition(Slide(CTransition::KEY_IN, 0.3f));
    view->AddTransition(Slide(CTransition::KEY_OUT, 0.3f));
    view->Update(0.0f);
    view->NavigateTo(CKolvarString("p1"));
    EXPECT_TRUE(view->IsTransitionRunning());
    // 0.1 of the 0.3 seconds: both pages must stay visible, with the incoming one still away from
    // its final place.
    view->Update(0.1f);
    EXPECT_TRUE(Page(0)->IsVisible()) << "no re-arrangement while it runs";
    EXPECT_TRUE(Page(1)->IsVisible());
    EXPECT_NE(0, Page(1)->GetRect().left) << "the incoming page slides";
    // Brings the total to 0.4 seconds, past the duration. The zero-length Update after it lets the
    // view arrange again, which hides page 0 and puts page 1 in its final rect.
    view->Update(0.3f);
    view->Update(0.0f);
    EXPECT_FALSE(view->IsTransitionRunning());
    EXPECT_FALSE(Page(0)->IsVisible());
    EXPECT_EQ("0,0,400,300", Rect(Page(1)->GetRect()));

    view->NavigateTo(CKolvarString(":back"));
    EXPECT_TRUE(view->IsTransitionRunning()) << "going back slides out";
    EXPECT_EQ(CTransition::KEY_OUT, view->FindTransition(CTransition::KEY_OUT)->GetKey());
    // Ends the slide out, so that nothing still running can disturb the check under the hidden
    // root.
    view->FinishTransitions();
    view->Update(0.0f);

    menuRoot.SetVisible(false);
    view->NavigateTo(CKolvarString("p2"));
    EXPECT_FALSE(view->IsTransitionRunning()) << "menu_root hidden: no transition";
    // The page change itself still takes place, just without the slide.
    EXPECT_EQ(2, view->GetCurrentIndex());
}

TEST_F(PageViewTest, PageButtonsFollowTheShownPage)
{
    AddPages(3);
    // The buttons' "../pages" goes up to the shared parent and down to this name.
    view->SetName("pages");
    view->SetHistoryMaxSize(3);
    CPageButton* buttons[2];
    for (int i = 0; i < 2; ++i) {
        buttons[i] = new CPageButton();
        buttons[i]->Init(nullptr, nullptr, R(0, 400 + 0, 100, 450));
        buttons[i]->SetTarget(CKolvarString("../pages"));
        buttons[i]->SetPageName(CKolvarString(i ? "p2" : "p0"));
        menuRoot.AddChild(buttons[i]);
    }
    // A button whose target does not exist, to check that a failed lookup neither registers nor
    // breaks the click.
    CPageButton* lost = new CPageButton();
    lost->Init(nullptr, nullptr, R(0, 0, 1, 1));
    lost->SetTarget(CKolvarString("../nothing"));
    menuRoot.AddChild(lost);
    // The buttons look up their view during Update, so there is nothing to check before it. Only
    // the two that found it are counted.
    menuRoot.Update(0.0f);
    EXPECT_EQ(view, buttons[0]->GetPageView());
    EXPECT_EQ(2, view->GetPageButtonCount());
    EXPECT_EQ(1, buttons[0]->GetState());
    EXPECT_EQ(0, buttons[1]->GetState());
    buttons[1]->Click();
    EXPECT_EQ(2, view->GetCurrentIndex());
    // The button states are read after an Update that follows the page change.
    menuRoot.Update(0.0f);
    EXPECT_EQ(0, buttons[0]->GetState());
    EXPECT_EQ(1, buttons[1]->GetState());
    lost->Click();
    EXPECT_EQ(nullptr, lost->GetPageView()) << "still looking";
    EXPECT_EQ(1, lost->GetState()) << "its state flips all the same";
    EXPECT_EQ(2, view->GetCurrentIndex());

    // Taken out of the parent before the delete, so that the teardown does not meet a freed child.
    menuRoot.RemoveChild(buttons[0]);
    buttons[0]->Shutdown();
    delete buttons[0];
    EXPECT_EQ(1, view->GetPageButtonCount()) << "a button shut down unregisters";
    // The view goes while buttons[1] is still alive; the check below makes sure the button keeps
    // no pointer to it.
    menuRoot.RemoveChild(view);
    view->Shutdown();
    delete view;
    view = nullptr;
    EXPECT_EQ(nullptr, buttons[1]->GetPageView()) << "the view's shutdown lets its buttons go";
}

TEST_F(PageViewTest, RemovingAPageReindexesTheHistory)
{
    AddPages(4);
    view->SetHistoryMaxSize(5);
    Show({1, 3, 2});
    EXPECT_EQ("1,3,2", History()) << "the first page was shown before there was a history";
    CWidget* one = Page(1);
    // Entry 1 is dropped from 1, 3, 2, then 3 becomes 2 and 2 becomes 1. The current index moves
    // from 2 to 1 in the same way.
    view->RemoveChild(one);
    // RemoveChild only detaches, so the test shuts the page down and deletes it; DeleteChild below
    // needs no such steps.
    one->Shutdown();
    delete one;
    EXPECT_EQ("2,1", History()) << "entries of the page go; later ones move down";
    EXPECT_EQ(1, view->GetCurrentIndex());
    EXPECT_EQ("p2", Narrow(view->GetCurrentPage()->GetName())) << "the same page stays current";
    // p2 is at index 1 in "2,1". Its entry goes, p3 moves from index 2 to 1, and the remaining
    // entry leads to it.
    view->DeleteChild(view->GetCurrentPage());
    EXPECT_EQ("p3", Narrow(view->GetCurrentPage()->GetName())) << "the last page left in the history";
}

TEST_F(PageViewTest, ShutdownThroughTheTransitionableBase)
{
    AddPages(2);
    view->AddTransition(Slide(CTransition::KEY_IN, 0.3f));
    // Detached first, because the test deletes the view itself.
    menuRoot.RemoveChild(view);
    CTransitionable* base = view;
    base->DeleteTransitions();  // shuts the whole view down, once
    EXPECT_EQ(0, view->GetTransitionCount());
    EXPECT_EQ(0, view->GetChildren().count);
    // No Shutdown call here: the one through the base has already emptied the view.
    delete view;
    view = nullptr;
}

TEST(PageViewElements, TabScreenAndReload)
{
    CFakeOwner owner;
    const std::string screen =
        "<screen><element name=\"menu_root\"><size w=\"1\" h=\"1\"/>"
        "<element type=\"page_layout\" name=\"pages\" uniquename=\"tabs\"><size w=\"1\" h=\"0.8\"/>"
        "<history max-size=\"4\"/><transition type=\"in\" direction=\"right\" duration=\"0.3\"/>"
        "<transition type=\"out\" direction=\"left\" duration=\"0.3\"/>"
        "<element name=\"a\"/><element name=\"b\"/><element name=\"c\"/></element>"
        "<element type=\"page_layout\" name=\"flat\"><transition type=\"in\" direction=\"right\"/></element>"
        "<element type=\"page_button\" name=\"tab_b\"><target name=\"../pages\" page=\"b\"/></element>"
        "</element></screen>";
    owner.provider.files["t.xml"] = screen;
    // Loads the same description each time. Given an old tree, the loader may take widgets with a
    // unique name from it; here only the page view has one.
    auto build = [&](CWidget* old) {
        CWidget* root = new CWidget();
        root->Init(&owner, nullptr, R(0, 0, 800, 480));
        CUIXMLLoader loader;
        EXPECT_EQ(1, loader.Init(&owner, nullptr, nullptr, root, nullptr, old));
        EXPECT_EQ(1, loader.LoadFileDocument("t.xml"));
        loader.Release();
        root->OnLoaded();
        return root;
    };
    CWidget* root = build(nullptr);
    CPageView* pages = CPageView::Cast(root->FindByPath("//pages"));
    ASSERT_NE(nullptr, pages);
    EXPECT_EQ(4, pages->GetHistoryMaxSize());
    EXPECT_EQ(2, pages->GetTransitionCount());
    EXPECT_EQ(0, CPageView::Cast(root->FindByPath("//flat"))->GetTransitionCount()) << "no history, no transitions";
    CPageButton* tab = CPageButton::Cast(root->FindByPath("//tab_b"));
    ASSERT_NE(nullptr, tab);
    EXPECT_EQ("b", Narrow(tab->GetPageName()));
    // Lets the button find its view.
    root->Update(0.0f);
    EXPECT_EQ(pages, tab->GetPageView());
    // Page "a" is current from the start, so opening "c" and then "b" gives the indexes 0, 2, 1.
    pages->NavigateTo(CKolvarString("c"));
    pages->NavigateTo(CKolvarString("b"));
    pages->FinishTransitions();
    EXPECT_EQ("0,2,1", std::to_string(pages->GetHistoryAt(0)) + "," + std::to_string(pages->GetHistoryAt(1)) + "," +
                            std::to_string(pages->GetHistoryAt(2)));

    CWidget* second = build(root);  // the old tree is taken apart; the page view is kept
    CPageView* again = CPageView::Cast(second->FindByPath("//pages"));
    // The same object, not an equal one. Its pages have no unique name and come from the new
    // description, so the history has to find them by name.
    ASSERT_EQ(pages, again);
    EXPECT_EQ(3, again->GetHistoryCount()) << "the pages are reopened by name";
    EXPECT_EQ(1, again->GetCurrentIndex());
    EXPECT_EQ("b", Narrow(again->GetCurrentPage()->GetName()));
    // Only the second tree is released here; the first was given up in the reload and must not be
    // touched again.
    second->Shutdown();
    delete second;
}

TEST_F(PageViewTest, ClonesKeepTheirPathsAndHistoryLimit)
{
    AddPages(3);
    view->SetName("pages");
    view->SetHistoryMaxSize(4);
    CPageButton* tab = new CPageButton();
    ASSERT_EQ(1, tab->Init(nullptr, nullptr, R(0, 0, 50, 20)));
    tab->SetTarget("../pages");
    tab->SetPageName("p2");
    menuRoot.AddChild(tab);

    // Cloned before the original had an Update, so the copy cannot owe its page view to a lookup
    // already made.
    CWidget* copy = tab->Clone();
    CPageButton* tabCopy = CPageButton::Cast(copy);
    ASSERT_NE(nullptr, tabCopy);
    EXPECT_EQ("../pages", Narrow(tabCopy->GetTarget()));
    EXPECT_EQ("p2", Narrow(tabCopy->GetPageName()));
    // The copy finds the page view by its path and opens its page.
    menuRoot.AddChild(copy);
    // Updates the copy alone. It is in the tree by now, which "../pages" needs to lead anywhere.
    copy->Update(0.0f);
    EXPECT_EQ(view, tabCopy->GetPageView());
    tabCopy->Click();
    EXPECT_EQ(2, view->GetCurrentIndex());

    CWidget* viewCopy = view->Clone();
    ASSERT_NE(nullptr, CPageView::Cast(viewCopy));
    EXPECT_EQ(4, CPageView::Cast(viewCopy)->GetHistoryMaxSize());
    // This clone was never added to a parent, so the test has to release it; the button's copy
    // goes with menuRoot.
    viewCopy->Shutdown();
    delete viewCopy;
}
