// The widget base on a recording graphics context: hit testing, capture, focus, drawing with clips
// and failures, visibility handlers, rect changes, cloning, paths and child order.
#include <gtest/gtest.h>

#include <memory>

#include "UITestSupport.h"
#include "Widget.h"

namespace {

// A tree whose widgets all log into one list; Shutdown and delete of the root at the end.
class WidgetTree : public ::testing::Test {
protected:
    // The widgets hold a pointer to this list, so the order of lines across the whole tree can be
    // checked.
    std::vector<std::string> log;
    CFakeOwner owner;
    CLogWidget* root = nullptr;

    void SetUp() override
    {
        // The capture widget is static and outlives a test, so it is cleared on both sides;
        // otherwise a leftover pointer could lead events to a widget of an earlier tree.
        CWidget::SetCaptureWidget(nullptr);
        root = Make(nullptr, "root", R(0, 0, 800, 480), 1);
    }
    void TearDown() override
    {
        // The root is shut down before it is deleted, and widgets added below it go with it. A
        // widget that a case takes out of the tree has to be put back or deleted by that case.
        root->Shutdown();
        delete root;
        CWidget::SetCaptureWidget(nullptr);
    }

    // The rectangle is relative to the parent. Making a widget empties the log, so events a case
    // wants to check must be taken before the next call.
    CLogWidget* Make(CWidget* parent, const char* name, const CKolvarRect& rect, uint32_t id = 0)
    {
        CLogWidget* w = new CLogWidget();
        w->Init(&owner, &owner.provider, rect);
        w->SetName(name);
        w->log = &log;
        w->id = id;
        if (parent)
            parent->AddChild(w);
        log.clear();  // building the tree is not what the cases look at
        return w;
    }
    // Swapping leaves the log empty, so each check sees just the events since the previous one.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
};

typedef std::vector<std::string> Lines;

std::string HitName(CWidget* w, int x, int y)
{
    CWidget* hit = w->HitTest(x, y);
    return hit ? Narrow(hit->GetName()) : "null";
}

}  // namespace

TEST_F(WidgetTree, HitTestOrderTransparencyAndFlags)
{
    // a (10..110) under b (50..150): b is later, so hit first where they overlap.
    CLogWidget* a = Make(root, "a", R(10, 10, 110, 110));
    CLogWidget* b = Make(root, "b", R(50, 50, 150, 150));
    CLogWidget* bChild = Make(b, "bchild", R(0, 0, 20, 20));  // 50..70 on the screen
    CLogWidget* aChild = Make(a, "achild", R(80, 80, 100, 100));  // 90..110
    // The points are in the root's coordinates, which are also the screen's as the root starts at
    // 0,0. At 95,95 with a and b transparent, b's child ends at 70 and does not match, so the
    // search falls through to a's child at 90..110.
    struct Case {
        const char* what;
        std::function<void()> setup;
        int x, y;
        const char* expected;
    } cases[] = {
        {"later child wins", [] {}, 60, 60, "bchild"},
        {"b itself", [] {}, 120, 120, "b"},
        {"edges are inside", [] {}, 150, 150, "b"},
        {"outside everything", [] {}, 300, 300, "null"},
        {"a only", [] {}, 20, 20, "a"},
        {"transparent b: a below", [&] { b->SetTransparent(true); }, 80, 80, "a"},
        {"transparent b: its child still hit", [&] { b->SetTransparent(true); }, 60, 60, "bchild"},
        {"transparent b and a: nothing", [&] { b->SetTransparent(true); a->SetTransparent(true); }, 80, 80,
         "null"},
        {"transparent parent a, its child under b", [&] { b->SetTransparent(true); a->SetTransparent(true); },
         95, 95, "achild"},
        {"hidden b", [&] { b->SetVisible(false); }, 60, 60, "a"},
        {"disabled b is hit itself", [&] { b->SetEnabled(false); }, 60, 60, "b"},
        {"children-not-hit", [&] { b->SetChildrenNotHit(true); }, 60, 60, "b"},
        {"transparent with children-not-hit falls through", [&] {
             // With the children barred and b itself transparent, nothing in b can be hit, so
             // 60,60 goes to a although b's child lies there.
             b->SetChildrenNotHit(true);
             b->SetTransparent(true);
         },
         60, 60, "a"},
    };
    for (const Case& c : cases) {
        // The cases share four widgets, so every flag goes back to its default first; otherwise a
        // transparent b from one case would change the next.
        for (CLogWidget* w : {a, b, bChild, aChild}) {
            w->SetVisible(true);
            w->SetEnabled(true);
            w->SetTransparent(false);
            w->SetChildrenNotHit(false);
        }
        c.setup();
        EXPECT_EQ(c.expected, HitName(root, c.x, c.y)) << c.what;
    }
    // Asked directly, a disabled widget answers null. This differs from the disabled b above,
    // which its enabled parent returned as the hit.
    root->SetEnabled(false);
    EXPECT_EQ("null", HitName(root, 60, 60)) << "a disabled widget finds nothing below it";
}

TEST_F(WidgetTree, PressGoesDownAndDisabledChildAnswersZero)
{
    CLogWidget* a = Make(root, "a", R(100, 100, 200, 200));
    CLogWidget* inner = Make(a, "inner", R(10, 10, 50, 50));
    // The two results differ so that the return value tells who took the press: 5 means the inner
    // widget, and a, which lies around it, is not asked.
    a->pointerResult = 7;
    inner->pointerResult = 5;
    EXPECT_EQ(5, root->RoutePointerDown(0, 120, 130));
    // The point arrives in the inner widget's coordinates: 120 - 100 - 10 = 10 and 130 - 100 - 10
    // = 20. The change of focus is told before the press.
    EXPECT_EQ((Lines{"inner:gained from null", "inner:down 10,20"}), Take());
    // The focus recorded at the root is the deepest widget hit, a grandchild here, not the root's
    // direct child.
    EXPECT_EQ(inner, root->GetFocusedChild());

    inner->SetEnabled(false);
    EXPECT_EQ(0, root->RoutePointerDown(0, 120, 130));
    EXPECT_EQ((Lines{"inner:lost to inner", "inner:gained from inner"}), Take())
        << "the same child loses and gains the focus, and a disabled one takes no press";

    EXPECT_EQ(1, root->RoutePointerDown(0, 700, 400)) << "no child: the root itself";
    EXPECT_EQ((Lines{"inner:lost to null", "root:down 700,400"}), Take());
    EXPECT_EQ(nullptr, root->GetFocusedChild());
}

TEST_F(WidgetTree, CaptureTakesEventsFromOutsideItsSubtree)
{
    CLogWidget* a = Make(root, "a", R(100, 100, 200, 200));
    CLogWidget* b = Make(root, "b", R(300, 100, 400, 200));
    a->pointerResult = 3;
    b->pointerResult = 4;
    // The point 350,150 used below lies over b, so only the capture can bring the events to a.
    CWidget::SetCaptureWidget(a);
    EXPECT_EQ(0, root->RoutePointerDown(0, 350, 150)) << "the root answers 0 to a press it passed on";
    // Relative to a's corner at 100,100 the point is 250,50, outside a's own 100 x 100 area. A
    // capturing widget must expect such coordinates.
    EXPECT_EQ((Lines{"a:down 250,50"}), Take()) << "the capture gets it in its own coordinates";
    // Unlike the press, a move or a release returns the capture widget's own result.
    EXPECT_EQ(3, root->RoutePointerMove(0, 350, 150));
    EXPECT_EQ(3, root->RoutePointerUp(0, 120, 120));
    EXPECT_EQ((Lines{"a:move 250,50", "a:up 20,20"}), Take());
    // Keys go to the capture widget too, though no widget has the focus here.
    EXPECT_EQ(1, root->RouteKeyDown(65));
    EXPECT_EQ((Lines{"a:key 65"}), Take());

    // Moving the capture widget to another parent clears the capture.
    b->AddChild(a);
    EXPECT_EQ(nullptr, CWidget::GetCaptureWidget());
    // Moving a to its new parent logs events that this case does not look at.
    Take();
    // In b, a now covers 400..500 on the screen, so the point 350,150 hits b itself, at 50,50 in
    // b's coordinates.
    EXPECT_EQ(4, root->RoutePointerMove(0, 350, 150));
    EXPECT_EQ((Lines{"b:move 50,50"}), Take());

    // A cancel tells the capture widget it lost the pointer and clears it.
    CWidget::SetCaptureWidget(b);
    root->RoutePointerCancel();
    EXPECT_EQ(nullptr, CWidget::GetCaptureWidget());
    EXPECT_EQ((Lines{"b:lost to null"}), Take());
}

TEST_F(WidgetTree, RemovingAFocusedSubtreeClearsEveryAncestorsFocus)
{
    CLogWidget* page = Make(root, "page", R(0, 0, 400, 400));
    CLogWidget* box = Make(page, "box", R(0, 0, 200, 200));
    CLogWidget* leaf = Make(box, "leaf", R(0, 0, 50, 50));
    // Each widget whose RoutePointerDown is called keeps its own focus pointer, so after two calls
    // both root and page point to the same leaf.
    root->RoutePointerDown(0, 10, 10);  // root -> leaf
    page->RoutePointerDown(0, 10, 10);  // page -> leaf
    ASSERT_EQ(leaf, root->GetFocusedChild());
    ASSERT_EQ(leaf, page->GetFocusedChild());
    // The leaf is neither a direct child of page nor the widget removed. The focus has to be
    // cleared for anything inside the removed subtree, and in ancestors above page as well.
    EXPECT_TRUE(page->RemoveChild(box));
    EXPECT_EQ(nullptr, root->GetFocusedChild());
    EXPECT_EQ(nullptr, page->GetFocusedChild());
    Take();
    EXPECT_EQ(1, root->RouteKeyDown(1));
    EXPECT_EQ((Lines{"root:key 1"}), Take()) << "keys go to the root itself now";
    // The removed box no longer belongs to the tree, so it is put back for TearDown to release.
    page->AddChild(box);
}

TEST_F(WidgetTree, AShutdownHandlerRemovingASiblingAfterTheFocusedOneWentFindsNoStaleFocus)
{
    // The tree of a page whose text field had the focus, torn down: the field goes first, then a
    // sibling's shutdown handler removes another sibling, which walks the page's focus.
    CLogWidget* page = Make(root, "page", R(0, 0, 400, 400));
    CLogWidget* box = Make(page, "box", R(0, 0, 200, 200));
    Make(box, "field", R(0, 0, 50, 50));
    CLogWidget* dropper = Make(page, "dropper", R(200, 0, 300, 100));
    Make(page, "last", R(300, 0, 400, 100));
    // Three presses at the same point make root, page and box each hold the field as their focus,
    // so three pointers must be cleared when it goes.
    root->RoutePointerDown(0, 10, 10);
    page->RoutePointerDown(0, 10, 10);
    box->RoutePointerDown(0, 10, 10);
    ASSERT_NE(nullptr, page->GetFocusedChild());
    auto dropLast = [](CWidget* w, void*) {
        CWidget* parent = w->GetParent();
        // The slot can be null while the parent is shutting down its children, hence the check
        // before use.
        CWidget* last = parent->GetChildren().data[parent->GetChildren().count - 1];
        if (last && last != w)
            parent->DeleteChild(last);
        return 1;
    };
    // The dropper stands between the box and the last child, so when its handler runs the field is
    // already gone and there is still a sibling to delete.
    dropper->SetOnShutdown(WidgetEventHandler(dropLast, nullptr));
    page->Shutdown();  // ASan watches this one
    EXPECT_EQ(nullptr, root->GetFocusedChild());
    // The shutdown leaves no children, neither the one the handler deleted nor those the page
    // released itself.
    EXPECT_EQ(0, page->GetChildren().count);
    root->DeleteChild(page);
}

TEST_F(WidgetTree, DrawClipsToTheParentAndSkipsOnlyWhatLiesWhollyOutside)
{
    CRecordingContext gc(800, 480);
    CLogWidget* panel = Make(root, "panel", R(100, 100, 300, 200), 2);
    Make(panel, "wide", R(-50, 10, 400, 50), 3);      // sticks out on both sides
    Make(panel, "touch", R(-20, 0, -0, 10), 4);       // right edge on the panel's left edge
    Make(panel, "away", R(-30, 0, -1, 10), 5);        // wholly left of the panel
    Make(panel, "below", R(0, 101, 10, 120), 6);      // top past the panel's bottom
    EXPECT_EQ(1, root->Render(&gc));
    // A fill is recorded with its full rectangle, and the clip does the cutting: "wide" runs from
    // 100 - 50 = 50 to 100 + 400 = 500 while the clip stays at 100..300. The panel is drawn under
    // the root's clip, its children under the panel's.
    EXPECT_EQ((Lines{"fill 1 at 0,0,800,480 clip 0,0,800,480",
                     "fill 2 at 100,100,300,200 clip 0,0,800,480",
                     "fill 3 at 50,110,500,150 clip 100,100,300,200",
                     "fill 4 at 80,100,100,110 clip 100,100,300,200"}),
              gc.log);
    EXPECT_EQ("0,0,800,480", Rect(gc.GetClipRect())) << "the clip is restored";
}

namespace {

// Draws like any logged widget, then leaves a clip of its own behind.
class CClipLeaver : public CLogWidget {
public:
    // The base class draws first, so this widget's own fill is recorded under the clip it was
    // given and only what follows can meet the 1 x 1 one.
    int DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect) override
    {
        CLogWidget::DrawSelf(context, screenRect);
        CKolvarRect tiny = R(0, 0, 1, 1);
        context->SetClipRect(&tiny);
        return 1;
    }
};

// A 10 x 10 clip leaver at the parent's corner, added last.
CClipLeaver* AddLeaver(CFakeOwner& owner, CWidget* parent, uint32_t id)
{
    // The parent takes the leaver into its tree; the returned pointer is for moving it about, not
    // for deleting it.
    CClipLeaver* leaver = new CClipLeaver();
    leaver->Init(&owner, nullptr, R(0, 0, 10, 10));
    leaver->id = id;
    parent->AddChild(leaver);
    return leaver;
}

}  // namespace

TEST_F(WidgetTree, ASiblingLeavingAnotherClipBehindDoesNotChangeTheNextOnesClip)
{
    CRecordingContext gc(800, 480);
    CLogWidget* panel = Make(root, "panel", R(100, 100, 300, 200), 2);
    AddLeaver(owner, panel, 3);
    Make(panel, "next", R(10, 10, 20, 20), 4);
    EXPECT_EQ(1, root->Render(&gc));
    ASSERT_EQ(4u, gc.log.size());
    // The fourth fill is the sibling after the leaver. Had the panel not put its clip back in
    // between, it would carry 0,0,1,1.
    EXPECT_EQ("fill 4 at 110,110,120,120 clip 100,100,300,200", gc.log[3]);
    EXPECT_EQ("0,0,800,480", Rect(gc.GetClipRect()));
}

TEST_F(WidgetTree, OnlyAWidgetNarrowerThanTheClipSetsAndRestoresOne)
{
    // The root holds the whole screen's clip: drawing its children sets no clip at all.
    CRecordingContext gc(800, 480);
    Make(root, "a", R(10, 10, 20, 20), 2);
    Make(root, "b", R(700, 400, 900, 500), 3);  // past the screen's corner: the clip cuts it
    EXPECT_EQ(1, root->Render(&gc));
    EXPECT_EQ((Lines{"fill 1 at 0,0,800,480 clip 0,0,800,480", "fill 2 at 10,10,20,20 clip 0,0,800,480",
                     "fill 3 at 700,400,900,500 clip 0,0,800,480"}),
              gc.log);
    // The root's rectangle equals the screen's clip, so narrowing would change nothing and neither
    // setting nor restoring is needed.
    EXPECT_EQ(0, gc.clipChanges);

    // A panel narrower than the clip sets its own once and restores it; a full-screen layer under
    // the root sets none of its own.
    CLogWidget* layer = Make(root, "layer", R(0, 0, 800, 480), 4);
    CLogWidget* panel = Make(layer, "panel", R(100, 100, 300, 200), 5);
    Make(panel, "p1", R(0, 0, 10, 10), 6);
    Make(panel, "p2", R(20, 0, 30, 10), 7);
    // The log and the counter go back to zero, so the numbers below belong to the second drawing
    // alone.
    gc.log.clear();
    gc.clipChanges = 0;
    EXPECT_EQ(1, root->Render(&gc));
    // The seven fills are root, a, b, layer, panel, p1 and p2 in that order, so the panel is at
    // index 4.
    ASSERT_EQ(7u, gc.log.size());
    EXPECT_EQ("fill 5 at 100,100,300,200 clip 0,0,800,480", gc.log[4]);
    EXPECT_EQ("fill 6 at 100,100,110,110 clip 100,100,300,200", gc.log[5]);
    EXPECT_EQ("fill 7 at 120,100,130,110 clip 100,100,300,200", gc.log[6]);
    // One change sets the panel's clip and one restores it; a clip set for each child would count
    // more for p1 and p2.
    EXPECT_EQ(2, gc.clipChanges);
    EXPECT_EQ("0,0,800,480", Rect(gc.GetClipRect()));

    // A smaller clip set from outside: the root's rectangle holds it too, so its children draw
    // under it and only the panel sets one.
    CKolvarRect outer = R(0, 0, 400, 300);
    // The outer clip is set before the counter is cleared, so this call is not counted among the
    // changes made by drawing.
    gc.SetClipRect(&outer);
    gc.log.clear();
    gc.clipChanges = 0;
    EXPECT_EQ(1, root->Render(&gc));
    ASSERT_EQ(7u, gc.log.size());
    // This widget lies wholly outside the current clip and is still drawn. Skipping goes by the
    // parent's rectangle, which it overlaps, and not by the clip.
    EXPECT_EQ("fill 3 at 700,400,900,500 clip 0,0,400,300", gc.log[2]);
    EXPECT_EQ("fill 7 at 120,100,130,110 clip 100,100,300,200", gc.log[6]);
    EXPECT_EQ(2, gc.clipChanges) << "the panel's only";
    EXPECT_EQ("0,0,400,300", Rect(gc.GetClipRect()));
}

TEST_F(WidgetTree, AChildLeavingAClipBehindUnderAWidgetThatSetNoneIsUndone)
{
    CRecordingContext gc(800, 480);
    // The root sets no clip of its own here, so it has none to restore as a matter of course; it
    // still has to notice that a child changed it.
    CClipLeaver* leaver = AddLeaver(owner, root, 2);
    Make(root, "next", R(10, 10, 20, 20), 3);
    EXPECT_EQ(1, root->Render(&gc));
    ASSERT_EQ(3u, gc.log.size());
    EXPECT_EQ("fill 3 at 10,10,20,20 clip 0,0,800,480", gc.log[2]) << "the next sibling gets the root's clip";
    EXPECT_EQ("0,0,800,480", Rect(gc.GetClipRect()));

    // The leaver last: the root puts its clip back after it too.
    root->RemoveChild(leaver);
    root->AddChild(leaver);
    EXPECT_EQ(1, root->Render(&gc));
    EXPECT_EQ("0,0,800,480", Rect(gc.GetClipRect()));
}

TEST_F(WidgetTree, DrawFailureStopsSiblingsAndIsPrintedOncePerLevel)
{
    CRecordingContext gc(800, 480);
    CLogWidget* panel = Make(root, "panel", R(0, 0, 300, 200), 2);
    CLogWidget* bad = Make(panel, "bad", R(0, 0, 10, 10), 3);
    Make(panel, "after", R(0, 0, 10, 10), 4);
    Make(root, "sibling", R(0, 0, 10, 10), 5);
    // A result of 1 means success; 9 stands for a failing status that must come back unchanged
    // from the root.
    bad->drawResult = 9;
    testing::internal::CaptureStderr();
    EXPECT_EQ(9, root->Render(&gc));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("ERROR: 9\nERROR: 9\nERROR: 9\n", err) << "bad, panel and root each print it";
    // The three fills are root, panel and the failing widget itself, which is recorded before its
    // status stops the walk.
    EXPECT_EQ(3u, gc.log.size()) << "neither the later sibling nor the root's next child is drawn";
    EXPECT_EQ("0,0,800,480", Rect(gc.GetClipRect()));

    // Update: the same rule, and a status above 2^31 prints unsigned.
    bad->updateResult = -1;
    // The status -1 prints as 2^32 - 1 = 4294967295, while Update still returns it signed.
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, root->Update(0.1f));
    EXPECT_EQ("ERROR: 4294967295\nERROR: 4294967295\nERROR: 4294967295\n",
              testing::internal::GetCapturedStderr());
    // A parent updates before its children, and neither "after" nor "sibling" is reached once the
    // failure comes back.
    EXPECT_EQ((Lines{"root:update", "panel:update", "bad:update"}), Take());
}

TEST_F(WidgetTree, VisibilityHandlersReachVisibleChildrenOnly)
{
    CLogWidget* parent = Make(root, "p", R(0, 0, 10, 10));
    CLogWidget* shown = Make(parent, "shown", R(0, 0, 10, 10));
    CLogWidget* hidden = Make(parent, "hidden", R(0, 0, 10, 10));
    // This child is hidden before any handler is attached, so the change itself logs nothing.
    hidden->SetVisible(false);
    auto onShow = [](CWidget* w, void* user) {
        ((Lines*)user)->push_back("show " + Narrow(w->GetName()));
        return 1;
    };
    auto onHide = [](CWidget* w, void* user) {
        ((Lines*)user)->push_back("hide " + Narrow(w->GetName()));
        return 1;
    };
    // The hidden child gets the handlers too, so its absence from the lines below means it was
    // passed over, not that it had nothing to call.
    for (CWidget* w : {(CWidget*)parent, (CWidget*)shown, (CWidget*)hidden}) {
        w->SetOnShow(WidgetEventHandler(onShow, &log));
        w->SetOnHide(WidgetEventHandler(onHide, &log));
    }
    Take();
    parent->SetVisible(true);
    EXPECT_TRUE(Take().empty()) << "an unchanged value calls nothing";
    parent->SetVisible(false);
    // The parent's handler runs before its child's, for hiding and for showing alike.
    EXPECT_EQ((Lines{"hide p", "hide shown"}), Take());
    parent->SetVisible(true);
    EXPECT_EQ((Lines{"show p", "show shown"}), Take());
    // Showing the parent leaves the child's own flag as it was.
    EXPECT_FALSE(hidden->IsVisible());
}

TEST_F(WidgetTree, SetRectTellsTheParentSetPositionDoesNot)
{
    CLogWidget* child = Make(root, "c", R(0, 0, 10, 10));
    Take();
    // Setting an equal rectangle is silent, whereas SetPosition to the same place below still
    // notifies the widget.
    child->SetRect(R(0, 0, 10, 10));
    EXPECT_TRUE(Take().empty());
    child->SetRect(R(5, 5, 20, 20));
    // The widget hears of its change first and the parent after it, with the new rectangle.
    EXPECT_EQ((Lines{"c:rect 0,0,10,10->5,5,20,20", "root:invalidated by c 5,5,20,20"}), Take());
    child->SetPosition(5, 5);
    EXPECT_EQ((Lines{"c:rect 5,5,20,20->5,5,20,20"}), Take()) << "always notified, never the parent";
    child->SetPosition(100, 0);
    // Moving keeps the size: 15 wide and 15 high at 100,0 gives 100,0,115,15.
    EXPECT_EQ((Lines{"c:rect 5,5,20,20->100,0,115,15"}), Take());
}

TEST_F(WidgetTree, CloneOfThreeLevels)
{
    CLogWidget* top = Make(root, "top", R(1, 2, 30, 40), 7);
    CLogWidget* mid = Make(top, "mid", R(0, 0, 20, 20));
    Make(mid, "low", R(0, 0, 5, 5));
    Make(top, "mid2", R(0, 0, 6, 6));
    top->SetUniqueName("unique_top");
    mid->SetUniqueName("unique_mid");
    top->SetTransparent(true);
    top->SetBlendColor(0x80FF0000);
    auto cloned = [](CWidget* w, void* user) {
        ((Lines*)user)->push_back("cloned " + Narrow(w->GetName()));
        return 1;
    };
    auto cloning = [](CWidget* w, void* user) {
        ((Lines*)user)->push_back("clone " + Narrow(w->GetName()));
        return 1;
    };
    // The handlers are set on the originals only, so a "cloned" line for each widget shows that
    // they were copied along with it.
    for (CWidget* w : {(CWidget*)top, top->FindByPath("//mid"), top->FindByPath("//low"),
                       top->FindByPath("//mid2")}) {
        ASSERT_NE(nullptr, w);
        w->SetOnCloned(WidgetEventHandler(cloned, &log));
        w->SetOnClone(WidgetEventHandler(cloning, &log));
    }
    Take();
    std::unique_ptr<CWidget> copy(top->Clone());
    Lines events;
    // The widgets' own log lines have a colon after the name, as in "root:update". Those written
    // by the two handlers have none, which is how they are picked out.
    for (const std::string& line : Take())
        if (line.find(':') == std::string::npos)
            events.push_back(line);
    // The "clone" event comes before a widget's children are copied and "cloned" after them, so a
    // handler for the latter can count on a finished subtree.
    EXPECT_EQ((Lines{"clone top", "clone mid", "clone low", "cloned low", "cloned mid", "clone mid2",
                     "cloned mid2", "cloned top"}),
              events);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(nullptr, copy->GetParent());
    // Unique names are left out of the copy at every level, while ordinary names are kept; the
    // path lookup below relies on the latter.
    EXPECT_EQ(nullptr, copy->GetUniqueName());
    EXPECT_EQ("1,2,30,40", Rect(copy->GetRect()));
    EXPECT_TRUE(copy->IsTransparent());
    EXPECT_EQ(0x80FF0000u, copy->GetBlendColor());
    CWidget* low = copy->FindByPath("mid/low");
    ASSERT_NE(nullptr, low);
    EXPECT_EQ(nullptr, copy->FindByPath("mid")->GetUniqueName());
    EXPECT_EQ((WidgetEventCallback)cloned, low->GetOnCloned().callback);
    EXPECT_EQ(&log, low->GetOnCloned().user);
    // The cast is valid only because Clone made a CLogWidget, and the id of 7 shows that the
    // subclass's own field was copied.
    EXPECT_EQ(7u, static_cast<CLogWidget*>(copy.get())->id) << "the subclass cloned into its own class";
    // Copying into a tree that already has its children must succeed as well.
    EXPECT_TRUE(copy->CopyTreeFrom(top));
    // The copy has no parent to shut it down, so this happens here, before the unique_ptr deletes
    // it.
    copy->Shutdown();
}

TEST_F(WidgetTree, FindByPathTable)
{
    // The tree is one chain, root, a, b, c, x, with two widgets whose names contain the separator
    // on the side.
    CLogWidget* a = Make(root, "a", R(0, 0, 1, 1));
    CLogWidget* b = Make(a, "b", R(0, 0, 1, 1));
    CLogWidget* c = Make(b, "c", R(0, 0, 1, 1));
    CLogWidget* x = Make(c, "x", R(0, 0, 1, 1));
    CLogWidget* slash = Make(root, "s/", R(0, 0, 1, 1));
    CLogWidget* rootSlash = Make(a, "/", R(0, 0, 1, 1));
    // A plain name reaches children and grandchildren, "//" any depth, "<" a named ancestor and
    // ".." the parent. Steps add up: "a/c" goes from root to a and then finds c as a's grandchild,
    // although "c" alone from the root finds nothing.
    struct Case {
        CWidget* from;
        const char* path;
        CWidget* expected;
    } cases[] = {
        {root, "", root},
        {c, "", c},
        {root, "a", a},
        {root, "b", b},        // grandchild
        {root, "c", nullptr},  // three levels down: not without "//"
        {root, "//c", c},
        {root, "//x", x},
        {root, "a/b", b},
        {root, "a/c", c},
        {root, "a/b/c/x", x},
        {root, "nothing/b", nullptr},
        {x, "<b", b},
        {x, "<a/b", b},
        {x, "<a//x", x},
        {x, "<root", root},
        {x, "<nope", nullptr},
        {x, "..", c},
        {x, "../..", b},
        {x, ".", x},
        {root, "..", nullptr},
        {b, "/c", c},          // "/" and a name: a child or grandchild of the current widget
        {c, "/a", nullptr},
        {b, "/<a", nullptr},   // "/" before "<" is the root, which has no ancestor
        {root, "s/", slash},  // a trailing separator belongs to the name
        {a, "//", rootSlash},  // a "/" step with the name "/"
        {root, "//b/c", c},
    };
    for (const Case& k : cases) {
        CWidget* found = k.from->FindByPath(k.path);
        EXPECT_EQ(k.expected, found) << "from " << Narrow(k.from->GetName()) << " path \"" << k.path << "\" gave "
                                     << (found ? Narrow(found->GetName()) : "null");
    }
}

TEST_F(WidgetTree, AddChildOfAnOwnChildMovesItLast)
{
    // Both widgets cover the same area, so the hit test below depends on child order alone.
    CLogWidget* first = Make(root, "first", R(0, 0, 100, 100));
    Make(root, "second", R(0, 0, 100, 100));
    Take();
    root->AddChild(first);
    // Adding an existing child is a removal followed by an addition, and the parent is told of
    // both.
    EXPECT_EQ((Lines{"root:removed first", "root:added first"}), Take());
    ASSERT_EQ(2, root->GetChildren().count);
    EXPECT_EQ(first, root->GetChildren().data[1]);
    EXPECT_EQ("first", HitName(root, 10, 10)) << "drawn last, hit first";
    root->AddChild(root);
    root->AddChild(nullptr);
    // Accepting this one would make the root a child of its own child and turn the tree into a
    // cycle.
    first->AddChild(root);
    EXPECT_EQ(2, root->GetChildren().count) << "null, itself and an ancestor are refused";
    EXPECT_EQ(nullptr, root->GetParent());
}

TEST_F(WidgetTree, NamesTemplatesAndRemoval)
{
    CLogWidget* a = Make(root, "a", R(0, 0, 1, 1));
    CLogWidget* deep = Make(a, "deep", R(0, 0, 1, 1));
    // An empty unique name is not stored, so the widget can still be given one afterwards.
    a->SetUniqueName("");
    EXPECT_EQ(nullptr, a->GetUniqueName());
    a->SetUniqueName("one");
    a->SetUniqueName("two");
    // The first unique name stays; later calls do not replace it.
    EXPECT_EQ("one", Narrow(a->GetUniqueName()->GetText()));
    // The search goes below the direct children, since "deep" is a grandchild of the root.
    EXPECT_TRUE(root->RemoveChildByName("deep"));
    EXPECT_EQ(nullptr, deep->GetParent());
    EXPECT_EQ(0, a->GetChildren().count);
    EXPECT_FALSE(root->RemoveChildByName("deep"));
    // Removing a widget does not delete it, so the test has to.
    deep->Shutdown();
    delete deep;

    // A "_template" wrapper gives up its element; a bare widget is taken as it is.
    CLogWidget* wrapper = Make(a, "item_template", R(0, 0, 1, 1));
    // The wrapper and its element have the same name, yet the inner one must come back.
    CLogWidget* item = Make(wrapper, "item_template", R(0, 0, 5, 5));
    Make(item, "label", R(0, 0, 1, 1));
    CWidget* taken = root->TakeTemplate("item_template");
    EXPECT_EQ(item, taken);
    EXPECT_EQ(nullptr, taken->GetParent());
    // The wrapper is gone from the tree together with its element, and the caller now has to
    // release the element.
    EXPECT_EQ(0, a->GetChildren().count);
    EXPECT_NE(nullptr, taken->FindChild("label", 0));
    taken->Shutdown();
    delete taken;
    CLogWidget* bare = Make(a, "bare", R(0, 0, 1, 1));
    EXPECT_EQ(bare, root->TakeTemplate("bare"));
    bare->Shutdown();
    delete bare;
    EXPECT_EQ(nullptr, root->TakeTemplate("none"));
}

TEST_F(WidgetTree, HandlersThatChangeTheChildrenCannotMakeWalksSkipOrCrash)
{
    // Each child's onhide deletes the next sibling; the walk must neither crash nor skip the
    // children that are still there, and shutdown handlers removing siblings are safe too.
    CLogWidget* p = Make(root, "p", R(0, 0, 10, 10));
    for (int i = 0; i < 4; ++i)
        Make(p, ("c" + std::to_string(i)).c_str(), R(0, 0, 1, 1));
    auto dropNext = [](CWidget* w, void* user) {
        Lines* out = (Lines*)user;
        out->push_back("hide " + Narrow(w->GetName()));
        CWidget* parent = w->GetParent();
        CKolvarArray<CWidget*>& kids = parent->GetChildren();
        // The bound of i + 1 leaves the last child without a next sibling, so its handler deletes
        // nothing.
        for (int i = 0; i + 1 < kids.count; ++i) {
            if (kids.data[i] == w) {
                parent->DeleteChild(kids.data[i + 1]);
                break;
            }
        }
        return 1;
    };
    for (int i = 0; i < 4; ++i)
        p->GetChildren().data[i]->SetOnHide(WidgetEventHandler(dropNext, &log));
    Take();
    p->SetVisible(false);
    // c0 deletes c1, so the walk must go on with c2, which then deletes c3. Stepping by index over
    // the shortened list would miss c2, and a saved list would call a deleted c1.
    EXPECT_EQ((Lines{"hide c0", "p:removed c1", "hide c2", "p:removed c3"}), Take());
    EXPECT_EQ(2, p->GetChildren().count);

    auto dropSiblings = [](CWidget* w, void*) {
        CWidget* parent = w->GetParent();
        // Siblings are deleted from the end until the handler's own widget or an empty slot comes
        // last. Stopping there keeps the widget from deleting itself inside its own handler.
        while (parent->GetChildren().count > 0 && parent->GetChildren().data[parent->GetChildren().count - 1] &&
               parent->GetChildren().data[parent->GetChildren().count - 1] != w)
            parent->DeleteChild(parent->GetChildren().data[parent->GetChildren().count - 1]);
        return 1;
    };
    // The remaining children are c0 and c2, so c0's shutdown handler still has a later sibling to
    // delete while the parent is walking its children.
    p->GetChildren().data[0]->SetOnShutdown(WidgetEventHandler(dropSiblings, nullptr));
    root->DeleteChild(p);  // ASan watches this one
    EXPECT_EQ(0, root->GetChildren().count);
}

TEST_F(WidgetTree, ConvertPointBetweenBranches)
{
    CLogWidget* a = Make(root, "a", R(100, 50, 200, 150));
    CLogWidget* a1 = Make(a, "a1", R(10, 10, 50, 50));
    CLogWidget* b = Make(root, "b", R(300, 200, 400, 300));
    int x = 5, y = 6;
    CWidget::ConvertPoint(a1, b, x, y);
    // The point goes up to the root and down again: 5 + 10 + 100 = 115 across and 6 + 10 + 50 = 66
    // down, less b's corner at 300,200.
    EXPECT_EQ(115 - 300, x);
    EXPECT_EQ(66 - 200, y);
    x = 0, y = 0;
    // A null source means the point is already in screen coordinates, so only b's corner is
    // subtracted.
    b->ConvertPointFrom(nullptr, x, y);
    EXPECT_EQ(-300, x);
    EXPECT_EQ(-200, y);
    // The widget comes first and the possible ancestor second; swapping them changes the answer.
    EXPECT_TRUE(CWidget::IsAncestorOrSelf(a1, root));
    EXPECT_FALSE(CWidget::IsAncestorOrSelf(root, a1));
}
