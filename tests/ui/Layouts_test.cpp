// The alignment, aspect, divider and ratio layouts placing their children, the layout base's
// dirty flag, and their screen elements.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Alignment.h"
#include "AspectLayout.h"
#include "Divider.h"
#include "LoaderTestSupport.h"
#include "RatioDivider.h"
#include "UIActionMap.h"
#include "UIXMLLoader.h"

namespace {

// The widget is only lent back to the caller: the tests never delete it and shut down the parent
// alone. When the parent is a layout, AddChild arranges at once, so the rect given here may
// already be replaced on return.
CWidget* Child(CWidget* parent, const CKolvarRect& rect)
{
    CWidget* w = new CWidget();
    w->Init(nullptr, nullptr, rect);
    parent->AddChild(w);
    return w;
}

// Joins the child rects in child order with single spaces, so one string comparison checks both
// the placement and the number of children. No children give an empty string.
std::string ChildRects(CWidget* layout)
{
    std::string out;
    for (int i = 0; i < layout->GetChildren().count; ++i)
        out += (i ? " " : "") + Rect(layout->GetChildren().data[i]->GetRect());
    return out;
}

// A layout of the class, initialised at (0, 0, w, h).
template <class T>
T* Made(int w, int h)
{
    T* layout = new T();
    // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function returning void.
    // A failed Init is reported and the layout is still returned.
    EXPECT_EQ(1, layout->Init(nullptr, nullptr, R(0, 0, w, h)));
    return layout;
}

// Looks at the first child alone; the count check keeps data[0] from being read when there is no
// child.
std::string RectOfChild(CWidget* layout)
{
    return layout->GetChildren().count ? Rect(layout->GetChildren().data[0]->GetRect()) : "none";
}

}  // namespace

TEST(Layouts, PlaceTheirChildren)
{
    struct Case {
        const char* what;
        // Each lambda returns its own layout class, and std::function converts the pointer to
        // CLayout*, so one loop can drive all the classes.
        std::function<CLayout*(int, int)> make;
        int width, height;
        std::vector<CKolvarRect> children;
        std::string placed;
    };
    const Case cases[] = {
        {"anchor: centre, bottom, bottom border 10",
         [](int w, int h) {
             // Across: (300 - 100) / 2 = 100, so the child spans 100 to 200. Down: the border
             // lifts the bottom edge to 100 - 10 = 90, and the height of 40 puts the top at 50.
             CAlignment* a = Made<CAlignment>(w, h);
             a->SetAlignment(CAlignment::HCENTER | CAlignment::BOTTOM);
             a->SetBorder(CAlignment::BORDER_BOTTOM, 10);
             return a;
         },
         300, 100, {R(0, 0, 100, 40)}, "100,50,200,90"},
        {"anchor: centring a wider child halves toward zero",
         [](int w, int h) {
             // (100 - 115) / 2 is -7 in integer division, not -8, and the right edge is -7 + 115 =
             // 108. VSCALED drops the child's own height of 20 and stretches it between the
             // borders, from 5 to 100 - 5 = 95.
             CAlignment* a = Made<CAlignment>(w, h);
             a->SetAlignment(CAlignment::HCENTER | CAlignment::VSCALED);
             a->SetBorder(CAlignment::BORDER_TOP, 5);
             a->SetBorder(CAlignment::BORDER_BOTTOM, 5);
             return a;
         },
         100, 100, {R(0, 0, 115, 20)}, "-7,5,108,95"},
        {"aspect 1, positioning 0.5",
         [](int w, int h) {
             // The largest square in 400 by 200 is 200 wide, which leaves 200 spare; half of that
             // goes on the left. Both children get the same rect, one over the other.
             CAspectLayout* a = Made<CAspectLayout>(w, h);
             a->SetPositioning(0.5f);
             return a;
         },
         400, 200, {R(0, 0, 1, 1), R(5, 5, 6, 6)}, "100,0,300,200 100,0,300,200"},
        {"aspect 1, positioning 0",
         [](int w, int h) {
             // With positioning 0 none of the 200 spare pixels go on the left, so the square sits
             // at the left edge.
             CAspectLayout* a = Made<CAspectLayout>(w, h);
             a->SetPositioning(0.0f);
             return a;
         },
         400, 200, {R(0, 0, 1, 1)}, "0,0,200,200"},
        {"divider, orientation 0: even children first, odd the rest",
         [](int w, int h) { return Made<CDivider>(w, h); }, 300, 50, {R(0, 0, 1, 1), R(0, 0, 1, 1), R(0, 0, 1, 1)},
         "0,0,50,50 50,0,300,50 0,0,50,50"},
        {"divider, orientation 2: the odd child on the right",
         [](int w, int h) {
             // The odd child is as wide as the layout is high, 50 at aspect 1, and the even child
             // takes the remaining 300 - 50 = 250.
             CDivider* d = Made<CDivider>(w, h);
             d->SetOrientation(CDivider::RIGHT);
             return d;
         },
         300, 50, {R(0, 0, 1, 1), R(0, 0, 1, 1)}, "0,0,250,50 250,0,300,50"},
        {"ratio 0.25 of 200 below the minimum 80; a third child keeps its rect",
         [](int w, int h) {
             // 0.25 * 200 is 50, which the minimum raises to 80. The second child gets what is
             // left, 80 to 200.
             CRatioDivider* r = Made<CRatioDivider>(w, h);
             r->SetRatio(0.25f);
             r->SetMinFirstItemSize(80);
             return r;
         },
         200, 40, {R(0, 0, 1, 1), R(0, 0, 1, 1), R(3, 3, 9, 9)}, "0,0,80,40 80,0,200,40 3,3,9,9"},
        {"ratio: the maximum 60 wins over the minimum 80",
         [](int w, int h) {
             // The share of 50 would become 80 by the minimum, but the maximum brings it to 60.
             // The limits contradict each other on purpose, to pin which one wins.
             CRatioDivider* r = Made<CRatioDivider>(w, h);
             r->SetRatio(0.25f);
             r->SetMinFirstItemSize(80);
             r->SetMaxFirstItemSize(60);
             return r;
         },
         200, 40, {R(0, 0, 1, 1), R(0, 0, 1, 1)}, "0,0,60,40 60,0,200,40"},
    };
    for (const Case& c : cases) {
        CLayout* layout = c.make(c.width, c.height);
        // Done after the settings and before the children, so a setting lost in the self-copy
        // would show up in the placed rects.
        layout->CopyFrom(layout);  // a self-copy changes nothing
        for (const CKolvarRect& r : c.children)
            Child(layout, r);
        layout->Update(0.0f);
        EXPECT_EQ(c.placed, ChildRects(layout)) << c.what;
        // A clone lays its own children out the same way.
        CWidget* copy = layout->Clone();
        // The clone is compared with the same string, so it must carry over the settings, the
        // children and even the rect of a child the layout leaves alone.
        copy->Update(0.0f);
        EXPECT_EQ(c.placed, ChildRects(copy)) << c.what << " (clone)";
        // Clone and original are separate trees, and each needs its own Shutdown before its
        // delete.
        copy->Shutdown();
        delete copy;
        layout->Shutdown();
        delete layout;
    }
}

TEST(Layouts, DirtyFlagAndDegenerateSettings)
{
    // The layouts of this test live on the stack, so they are shut down but not deleted.
    CDivider divider;
    divider.Init(nullptr, nullptr, R(0, 0, 300, 50));
    CWidget* first = Child(&divider, R(0, 0, 1, 1));
    EXPECT_EQ("0,0,50,50", Rect(first->GetRect())) << "an added child is placed at once";
    EXPECT_FALSE(divider.IsDirty());
    // Unlike AddChild, a setter only marks the layout; the child keeps its old rect until the next
    // Update.
    divider.SetOrientation(CDivider::TOP);
    EXPECT_TRUE(divider.IsDirty());
    divider.Update(0.0f);
    // 300 / 1 = 300, although the divider is only 50 high: the item size is not cut to the
    // layout's own height.
    EXPECT_EQ("0,0,300,300", Rect(first->GetRect())) << "vertical: height = width / aspect";
    // The limit cuts the item height from 300 to 20. At the bottom that strip belongs to the odd
    // children, so the even child gets 50 - 20 = 30 even though no odd child exists.
    divider.SetMaxItemHeight(20);
    divider.SetOrientation(CDivider::BOTTOM);
    divider.Update(0.0f);
    EXPECT_EQ("0,0,300,30", Rect(first->GetRect())) << "bottom: the even child takes the rest";
    divider.SetAspect(0.0f);
    // Gives the child a rect no arrangement would produce. The change also marks the divider, so
    // the next Update really tries to arrange.
    first->SetRect(R(1, 1, 2, 2));
    divider.Update(0.0f);
    EXPECT_EQ("1,1,2,2", Rect(first->GetRect())) << "aspect 0 lays out nothing";
    // Aspect goes back to a usable value, so that the orientation is the only reason left for
    // placing nothing.
    divider.SetAspect(1.0f);
    divider.SetOrientation(7);
    divider.Update(0.0f);
    EXPECT_EQ("1,1,2,2", Rect(first->GetRect())) << "an unknown orientation lays out nothing";
    divider.Shutdown();

    CRatioDivider ratio;
    ratio.Init(nullptr, nullptr, R(0, 0, 100, 200));
    ratio.SetOrientation(CRatioDivider::VERTICAL);
    ratio.SetRatio(0.5f);
    // Negative limits mean no limit: the minimum becomes 0 and the maximum 1073741824, which is 2
    // to the power 30.
    ratio.SetMinFirstItemSize(-5);
    ratio.SetMaxFirstItemSize(-5);
    EXPECT_EQ(0, ratio.GetMinFirstItemSize());
    EXPECT_EQ(1073741824, ratio.GetMaxFirstItemSize());
    // Vertical splits the height: 0.5 * 200 = 100 for the first child, at the full width of 100.
    CWidget* top = Child(&ratio, R(0, 0, 1, 1));
    EXPECT_EQ("0,0,100,100", Rect(top->GetRect()));
    ratio.SetRect(R(0, 0, 0, 0));
    ratio.Update(0.0f);
    EXPECT_FALSE(ratio.IsDirty()) << "no size: the flag is cleared without a layout";
    ratio.Shutdown();

    CAspectLayout aspect;
    aspect.Init(nullptr, nullptr, R(0, 0, 400, 200));
    EXPECT_FLOAT_EQ(0.5f, aspect.GetPositioning());
    // Set before the child is added, because adding already tries to fit it.
    aspect.SetAspect(-1.0f);
    CWidget* kept = Child(&aspect, R(1, 2, 3, 4));
    EXPECT_EQ("1,2,3,4", Rect(kept->GetRect())) << "a failed fit places nothing";
    aspect.Shutdown();
}

TEST(Layouts, ScreenElements)
{
    CFakeOwner owner;
    owner.provider.files["t.xml"] =
        "<screen>"
        "<element type=\"anchor_layout\" horizontal=\"right\" vertical=\"scaled\"><size w=\"1\" h=\"1\"/>"
        "<border-size width=\"0.1\" top=\"0.05\"/><element name=\"a\"><size w=\"0.25\" h=\"0.25\"/></element>"
        "</element>"
        "<element type=\"aspect_layout\" aspect=\"2\" positioning=\"1\"><size w=\"1\" h=\"1\"/></element>"
        "<element type=\"aspect_layout\" name=\"named\"/>"
        "<element type=\"divider_layout\" name=\"div\" orientation=\"bottom\" aspect=\"4\" max_item_width=\"0.5\"/>"
        "<element type=\"ratio_layout\" name=\"ratio\" orientation=\"vertical\" ratio=\"0.3\" "
        "min_first_item_size=\"0.5\"/>"
        "<element type=\"ratio_layout\" name=\"open\"/>"
        "</screen>";
    // The fractions in the description are turned into pixels of this 800 by 480 root.
    CWidget root;
    root.Init(&owner, nullptr, R(0, 0, 800, 480));
    CUIXMLLoader loader;
    ASSERT_EQ(1, loader.Init(&owner, nullptr, nullptr, &root, nullptr, nullptr));
    ASSERT_EQ(1, loader.LoadFileDocument("t.xml"));
    loader.Release();

    // The made-up name holds the alignment as it was when the widget was named, still 0, although
    // the attributes later set right and scaled. A change in that order would break lookups by
    // this path.
    CAlignment* anchor = CAlignment::Cast(root.FindByPath("alignment(0)"));
    ASSERT_NE(nullptr, anchor) << "named by its alignment before the properties";
    EXPECT_EQ(CAlignment::RIGHT | CAlignment::VSCALED, anchor->GetAlignment());
    // width 0.1 of 800 gives 80 for borders 0 and 2, top 0.05 of 480 gives 24 for border 1, and
    // border 3 stays 0.
    EXPECT_EQ("80,24,80,0", std::to_string(anchor->GetBorder(0)) + "," + std::to_string(anchor->GetBorder(1)) +
                                 "," + std::to_string(anchor->GetBorder(2)) + "," +
                                 std::to_string(anchor->GetBorder(3)));
    EXPECT_TRUE(anchor->IsTransparent());
    root.Update(0.0f);
    // The child is 0.25 * 800 = 200 wide and ends at 800 - 80 = 720, so it starts at 520. Vertical
    // scaling replaces its height: 24 down to 480.
    EXPECT_EQ("520,24,720,480", RectOfChild(anchor));

    // Here the made-up name does contain the parsed attributes, written with six decimals.
    CAspectLayout* aspect = CAspectLayout::Cast(root.FindByPath("aspect(2.000000,1.000000)"));
    ASSERT_NE(nullptr, aspect);
    EXPECT_TRUE(aspect->IsTransparent());
    CAspectLayout* named = CAspectLayout::Cast(root.FindByPath("named"));
    ASSERT_NE(nullptr, named) << "a name attribute replaces the made-up one";
    // The default differs by route: a layout made in code starts at 0.5, as the test above checks.
    EXPECT_FLOAT_EQ(0.0f, named->GetPositioning()) << "a description's positioning defaults to 0";

    CDivider* div = CDivider::Cast(root.FindByPath("div"));
    ASSERT_NE(nullptr, div);
    EXPECT_EQ(CDivider::BOTTOM, div->GetOrientation());
    EXPECT_FLOAT_EQ(4.0f, div->GetAspect());
    // 0.5 of the 800 width.
    EXPECT_EQ(400, div->GetMaxItemWidth());
    EXPECT_EQ(2147483647, div->GetMaxItemHeight()) << "0 or absent: no limit";

    CRatioDivider* ratio = CRatioDivider::Cast(root.FindByPath("ratio"));
    ASSERT_NE(nullptr, ratio);
    EXPECT_EQ(CRatioDivider::VERTICAL, ratio->GetOrientation());
    EXPECT_FLOAT_EQ(0.3f, ratio->GetRatio());
    EXPECT_EQ(240, ratio->GetMinFirstItemSize()) << "a fraction of the height when vertical";
    // An absent maximum becomes 1000000000 in the loader, not the 1073741824 that the setter uses
    // for a negative value.
    EXPECT_EQ(1000000000, ratio->GetMaxFirstItemSize());
    CRatioDivider* open = CRatioDivider::Cast(root.FindByPath("open"));
    ASSERT_NE(nullptr, open);
    EXPECT_EQ(CRatioDivider::HORIZONTAL, open->GetOrientation());
    root.Shutdown();
}

// A reload hands the factories the kept widgets: every layout factory sets a new widget
// transparent and leaves a kept one's transparency as it is, as the other factories do.
TEST(Layouts, KeptLayoutsKeepTheirTransparency)
{
    CFakeOwner owner;
    owner.provider.files["t.xml"] =
        "<screen>"
        "<element type=\"anchor_layout\" uniquename=\"anchor\"/>"
        "<element type=\"aspect_layout\" uniquename=\"aspect\"/>"
        "<element type=\"divider_layout\" uniquename=\"div\"/>"
        "<element type=\"ratio_layout\" uniquename=\"ratio\"/>"
        "<element type=\"divider_layout\" name=\"fresh\"/>"
        "</screen>";
    // This tree is handed to the loader as the old one; the test does not shut it down or delete
    // it afterwards.
    CWidget* old = new CWidget();
    old->Init(&owner, nullptr, R(0, 0, 800, 480));
    // The order must match names and the elements of the description, since the checks below
    // compare by index.
    std::vector<CWidget*> kept = {Made<CAlignment>(10, 10), Made<CAspectLayout>(10, 10), Made<CDivider>(10, 10),
                                  Made<CRatioDivider>(10, 10)};
    const char* names[] = {"anchor", "aspect", "div", "ratio"};
    for (size_t i = 0; i < kept.size(); ++i) {
        kept[i]->SetUniqueName(CKolvarString(names[i]));
        // The opposite of what a factory gives a new widget, so a factory that sets the flag on a
        // kept one is caught.
        kept[i]->SetTransparent(false);
        old->AddChild(kept[i]);
    }
    CWidget root;
    root.Init(&owner, nullptr, R(0, 0, 800, 480));
    CUIXMLLoader loader;
    ASSERT_EQ(1, loader.Init(&owner, nullptr, nullptr, &root, nullptr, old));
    ASSERT_EQ(1, loader.LoadFileDocument("t.xml"));
    loader.Release();
    // Four kept layouts and the fresh divider, in the order of the description.
    ASSERT_EQ(5, root.GetChildren().count);
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i], root.GetChildren().data[i]) << names[i] << " reused";
        EXPECT_FALSE(kept[i]->IsTransparent()) << names[i];
    }
    // The control case: without it the test would also pass if no factory set the flag at all.
    EXPECT_TRUE(root.GetChildren().data[4]->IsTransparent()) << "a new divider";
    root.Shutdown();
}
