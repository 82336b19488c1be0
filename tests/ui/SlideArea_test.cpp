// The slide area driven through the widget tree's own routing: taps and drags around the drag
// threshold, the flick glide, ScrollTo, the scroll events, the bar fade, clamping, capture and focus
// after a release, and culling of children outside the view.
#include <gtest/gtest.h>

#include <cstring>

#include "ImageWidget.h"
#include "KolvarSurface.h"
#include "RaviZudaz.h"
#include "SlideArea.h"
#include "UITestSupport.h"

namespace {

typedef std::vector<std::string> Lines;

// Logs presses, releases, cancels and characters; updates are not logged.
class CItem : public CLogWidget {
public:
    CWidget* CreateInstance() override { return new CItem(); }
    int UpdateSelf(float) override { return 1; }
    void OnPointerCancel() override
    {
        Log("cancel");
        CLogWidget::OnPointerCancel();
    }
    int OnCharInput(int c) override
    {
        Log("char " + std::string(1, (char)c));
        return 1;
    }
};

class Area : public ::testing::Test {
protected:
    Lines log;
    CFakeOwner owner;
    CWidget* root = nullptr;
    CSlideArea* area = nullptr;

    static int Begin(CWidget*, void* user)
    {
        ((Lines*)user)->push_back("begin");
        return 1;
    }
    static int End(CWidget*, void* user)
    {
        ((Lines*)user)->push_back("end");
        return 1;
    }

    // A 200 x 300 area at (0, 0) in an 800 x 480 root, holding count items of 200 x 50 one below
    // the other, named "i0", "i1", ...; threshold (10, 10).
    void Build(int count, bool enabled = true)
    {
        CWidget::SetCaptureWidget(nullptr);
        root = new CWidget();
        root->Init(&owner, &owner.provider, R(0, 0, 800, 480));
        area = new CSlideArea();
        area->Init(&owner, &owner.provider, R(0, 0, 200, 300));
        if (enabled)
            area->SetScrollEnabled(true);
        area->SetDragThreshold(CKolvarVector2(10, 10));
        area->SetOnBeginScroll(WidgetEventHandler(Begin, &log));
        area->SetOnEndScroll(WidgetEventHandler(End, &log));
        root->AddChild(area);
        for (int i = 0; i < count; ++i) {
            CItem* item = new CItem();
            item->Init(&owner, &owner.provider, R(0, 50 * i, 200, 50 * i + 50));
            item->SetName(("i" + std::to_string(i)).c_str());
            item->log = &log;
            item->id = (uint32_t)i;
            area->AddChild(item);
        }
        log.clear();
    }
    void TearDown() override
    {
        if (root) {
            root->Shutdown();
            delete root;
        }
        CWidget::SetCaptureWidget(nullptr);
    }
    // Press at y, hold for seconds (updates of 0.1 s), move to y2 and release there.
    void Gesture(int y, int y2, float seconds)
    {
        root->RoutePointerDown(0, 100, y);
        for (float t = 0.0f; t + 0.05f < seconds; t += 0.1f)
            root->Update(0.1f);
        root->RoutePointerMove(0, 100, y2);
        root->RoutePointerUp(0, 100, y2);
    }
    Lines Pointer()
    {
        Lines out;
        for (const std::string& l : log) {
            if (l.find(":gained") == std::string::npos && l.find(":lost") == std::string::npos)
                out.push_back(l);
        }
        log.clear();
        return out;
    }
};

}  // namespace

TEST_F(Area, TapsAndDragsAroundTheThreshold)
{
    struct Case {
        int move;
        Lines expected;
        int scroll;
    } cases[] = {
        // 14 px: 196 is not above 200, a tap; the child gets the move and the release (the click)
        // in its own coordinates. A press always closes the last scroll before it opens one.
        {14, {"end", "begin", "i1:down 100,30", "i1:move 100,16", "i1:up 100,16"}, 0},
        // 15 px: 225, a drag; the move goes to nobody, the child is cancelled at the release.
        {15, {"end", "begin", "i1:down 100,30", "i1:cancel", "end"}, 15},
    };
    for (const Case& c : cases) {
        TearDown();
        Build(10);
        Gesture(80, 80 - c.move, 1.1f);  // held too long for a glide
        EXPECT_EQ(c.expected, Pointer()) << c.move;
        EXPECT_EQ(c.scroll, area->GetScrollY()) << c.move;
        EXPECT_EQ(nullptr, CWidget::GetCaptureWidget()) << c.move;
    }
}

TEST_F(Area, AFlickGlidesAndALongPressDoesNot)
{
    Build(20);  // 1000 px of content in 300
    Gesture(250, 100, 0.3f);
    // 150 px in 0.3 s: 500 px/s, a glide of 100 px over 1 s; the scroll stays open.
    EXPECT_EQ(150, area->GetScrollY());
    EXPECT_FLOAT_EQ(100.0f, area->GetMomentumTarget().y);
    EXPECT_EQ((Lines{"end", "begin", "i5:down 100,0", "i5:cancel"}), Pointer());
    root->Update(0.5f);
    // 1 - 0.5^5 = 96.875 % of it.
    EXPECT_FLOAT_EQ(96.875f, area->GetDragOffset().y);
    EXPECT_EQ(150 + 97, area->GetScrollY());
    root->Update(0.5f);
    EXPECT_EQ(250, area->GetScrollY());
    EXPECT_EQ(0.0f, area->GetDragOffset().y);
    EXPECT_EQ((Lines{"end"}), Pointer());

    TearDown();
    Build(20);
    Gesture(250, 100, 1.2f);
    EXPECT_EQ(0.0f, area->GetMomentumTarget().y);
    EXPECT_EQ((Lines{"end", "begin", "i5:down 100,0", "i5:cancel", "end"}), Pointer());

    // A release before any update has no measured press time: no glide, and no division by 0.
    TearDown();
    Build(20);
    Gesture(250, 100, 0.0f);
    EXPECT_EQ(150, area->GetScrollY());
    EXPECT_EQ(0.0f, area->GetGlideTimeLeft());
    EXPECT_EQ("end", Pointer().back());
}

TEST_F(Area, APressDuringAGlideStopsItWhereItStands)
{
    Build(20);
    Gesture(250, 100, 0.3f);
    root->Update(0.5f);
    log.clear();
    root->RoutePointerDown(0, 100, 10);
    EXPECT_EQ(247, area->GetScrollY());
    EXPECT_EQ(0.0f, area->GetGlideTimeLeft());
    // The press reaches the item now under the point: 247 + 10 lies in the sixth item.
    EXPECT_EQ((Lines{"end", "begin", "i5:down 100,7"}), Pointer());
    root->RoutePointerUp(0, 100, 10);
}

TEST_F(Area, ScrollToAtOnceAndAsAGlide)
{
    Build(20);
    area->ScrollTo(0, 120, 0.0f);
    EXPECT_EQ(120, area->GetScrollY());
    area->ScrollTo(0, 5000, 0.0f);
    EXPECT_EQ(700, area->GetScrollY()) << "clamped to 1000 - 300";

    area->ScrollTo(0, 500, 0.5f);
    root->Update(0.25f);
    EXPECT_EQ(700 - (int)floorf(200 * (1 - 0.5f * 0.5f * 0.5f * 0.5f * 0.5f) + 0.5f), area->GetScrollY());
    // A second ScrollTo during the glide starts from what is shown: no jump.
    int shown = area->GetScrollY();
    area->ScrollTo(0, 100, 1.0f);
    EXPECT_EQ(shown, area->GetScrollY());
    root->Update(2.0f);  // a step longer than the glide ends exactly at the target
    EXPECT_EQ(100, area->GetScrollY());
    EXPECT_EQ((Lines{"end"}), Pointer()) << "the glide's end closes the scroll; no onbeginscroll";
}

TEST_F(Area, ClampingAndTheContentRect)
{
    Build(4);  // 200 px of content in 300
    for (int y : {-50, 0, 30, 1000})
        EXPECT_EQ(0, area->ClampScrollY(y)) << y;
    EXPECT_EQ(0, area->ClampScrollX(40));
    TearDown();
    Build(10);
    // An item above the top widens the content upwards; the clamp keeps to [top, top + m].
    area->GetChildren().data[0]->SetRect(R(0, -40, 200, 10));
    area->UpdateLayout();
    EXPECT_EQ("0,-40,200,500", Rect(area->GetContentRect()));
    EXPECT_EQ(-40, area->ClampScrollY(-100));
    EXPECT_EQ(200, area->ClampScrollY(1000)) << "540 of content in 300";
    EXPECT_EQ(20, area->ClampScrollY(20));
    area->ScrollBy(0, -100);
    EXPECT_EQ(-40, area->GetScrollY());
    area->ScrollBy(0, 20);
    EXPECT_EQ(-20, area->GetScrollY()) << "clamping an in-range value changes nothing";
}

TEST_F(Area, ScrollBarFadeAndArrows)
{
    Build(10);
    CWidget* holder = new CWidget();
    holder->Init(&owner, &owner.provider, R(0, 0, 1, 1));
    holder->SetName("arrow_top_template");
    CWidget* top = new CWidget();
    top->Init(&owner, &owner.provider, R(0, 0, 200, 20));
    top->SetName("top arrow");
    holder->AddChild(top);
    area->AddChild(holder);
    CWidget* bottom = new CItem();
    bottom->Init(&owner, &owner.provider, R(0, 280, 200, 300));
    bottom->SetName("arrow_bottom_template");
    area->AddChild(bottom);

    area->ShowScrollBars();
    struct Step {
        float dt;
        int alpha;
    } steps[] = {{0.0f, 255}, {1.0f, 254}, {0.8f, 145}, {0.5f, 0}};
    for (const Step& s : steps) {
        root->Update(s.dt);
        EXPECT_EQ(s.alpha, area->GetScrollBarAlpha()) << "timer " << area->GetScrollBarTimer();
    }
    // The templates are out of the tree and owned by the area; the wrapper went.
    EXPECT_EQ(top, area->GetArrow(CSlideArea::ARROW_TOP));
    EXPECT_EQ(bottom, area->GetArrow(CSlideArea::ARROW_BOTTOM));
    EXPECT_EQ(10, area->GetChildren().count);
    EXPECT_FALSE(top->IsVisible()) << "nothing above the view";
    EXPECT_TRUE(bottom->IsVisible());
    area->ScrollBy(0, 1000);
    root->Update(0.0f);
    EXPECT_TRUE(top->IsVisible());
    EXPECT_FALSE(bottom->IsVisible());
    // Arrows do not scroll: a press on the top arrow's place reaches it, not the item below.
    EXPECT_EQ(top, area->HitTest(100, area->GetEffectiveScrollY() + 5));
}

TEST_F(Area, DrawingCullsChildrenOutsideTheView)
{
    Build(10);
    CRecordingContext context(800, 480);
    area->SetRect(R(0, 0, 200, 100));
    root->Update(0.0f);
    root->Render(&context);
    // Items 0 and 1, and item 2 whose top edge touches the bottom edge.
    EXPECT_EQ((Lines{"fill 0 at 0,0,200,50 clip 0,0,200,100", "fill 1 at 0,50,200,100 clip 0,0,200,100",
                     "fill 2 at 0,100,200,150 clip 0,0,200,100"}),
              context.log);
    context.log.clear();
    area->ScrollBy(0, 225);
    root->Render(&context);
    EXPECT_EQ((Lines{"fill 4 at 0,-25,200,25 clip 0,0,200,100", "fill 5 at 0,25,200,75 clip 0,0,200,100",
                     "fill 6 at 0,75,200,125 clip 0,0,200,100"}),
              context.log);
}

TEST_F(Area, ATappedChildTakesTheCharactersAndTheCaptureGoesBack)
{
    Build(3);
    Gesture(60, 60, 0.1f);
    Pointer();
    root->RouteCharInput('h');
    EXPECT_EQ((Lines{"i1:char h"}), Pointer());

    // Not scrolling, as an area without "scroll" settings is made: the release still reaches the
    // child, and the capture does not stay with it afterwards.
    TearDown();
    Build(3, false);
    CItem* outside = new CItem();
    outside->Init(&owner, &owner.provider, R(300, 0, 400, 100));
    outside->SetName("outside");
    outside->log = &log;
    root->AddChild(outside);
    Gesture(110, 110, 0.1f);
    EXPECT_EQ((Lines{"i2:down 100,10", "i2:move 100,10", "i2:up 100,10"}), Pointer());
    EXPECT_EQ(nullptr, CWidget::GetCaptureWidget());
    root->RoutePointerDown(0, 350, 50);
    root->RoutePointerUp(0, 350, 50);
    EXPECT_EQ((Lines{"outside:down 50,50", "outside:up 50,50"}), Pointer());
}

TEST_F(Area, ARemovedPressedChildIsForgotten)
{
    Build(3);
    root->RoutePointerDown(0, 100, 60);
    area->DeleteChild(area->GetChildren().data[1]);
    EXPECT_EQ(nullptr, area->GetPressedChild());
    root->RoutePointerMove(0, 100, 61);
    root->RoutePointerUp(0, 100, 61);
    EXPECT_EQ(nullptr, CWidget::GetCaptureWidget());
}

TEST_F(Area, CopyKeepsSettingsAndClonesDecorations)
{
    Build(2);
    CWidget* holder = new CWidget();
    holder->Init(&owner, &owner.provider, R(0, 0, 200, 20));
    holder->SetName("arrow_left_template");
    area->AddChild(holder);
    root->Update(0.0f);
    area->ScrollBy(0, 0);
    CWidget* copy = area->Clone();
    CSlideArea* c = CSlideArea::Cast(copy);
    ASSERT_NE(nullptr, c);
    EXPECT_TRUE(c->IsScrollEnabled());
    EXPECT_EQ(10.0f, c->GetDragThreshold().y);
    ASSERT_NE(nullptr, c->GetArrow(CSlideArea::ARROW_LEFT));
    EXPECT_NE(area->GetArrow(CSlideArea::ARROW_LEFT), c->GetArrow(CSlideArea::ARROW_LEFT));
    copy->Shutdown();
    delete copy;
}

TEST_F(Area, BarsAreImagesFilledWithTheThemesScrollbarColour)
{
    CRaviZudaz theme;
    theme.SetColor(CKolvarString("scrollbar"), 0xFF3366CC);
    owner.theme = &theme;
    Build(10);
    CKolvarSurfaceDesc desc(4, 30, KE_PIXELFORMAT_ARGB8888);
    CKolvarSurface* image = CKolvarSurface::New();
    ASSERT_EQ(1, image->Create(nullptr, &desc));
    image->FillRect(0xFF000000, nullptr);
    CKolvarSurface* expected = CKolvarSurface::New();
    ASSERT_EQ(1, expected->Create(nullptr, &desc));
    expected->FillRect(0xFF3366CC, nullptr);
    CImageWidget* bar = new CImageWidget();
    bar->Init(&owner, &owner.provider, R(190, 0, 194, 30));
    bar->SetName("scrollbar_vertical_template");
    bar->SetImage(image);  // unknown to the provider: the bar's own
    area->AddChild(bar);
    CWidget* notImage = new CWidget();
    notImage->Init(&owner, &owner.provider, R(0, 0, 10, 10));
    notImage->SetName("scrollbar_horizontal_template");
    area->AddChild(notImage);
    root->Update(0.0f);
    EXPECT_EQ(bar, area->GetScrollBar(1));
    EXPECT_EQ(nullptr, area->GetScrollBar(0)) << "a bar must be an image widget";
    EXPECT_EQ(0, std::memcmp(expected->GetPixels(), image->GetPixels(), (size_t)image->GetBufferSize()));
    // Right after a touch the bar is drawn fully opaque.
    area->ShowScrollBars();
    area->ScrollBy(0, 100);
    CRecordingContext context(800, 480);
    root->Render(&context);
    EXPECT_EQ(0xFFFFFFFFu, bar->GetBlendColor());
    owner.theme = nullptr;
    expected->Release();
    delete expected;
}
