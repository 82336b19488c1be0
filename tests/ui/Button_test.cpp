// The button's hit area, press and release, cancel, lock and delayed click; the toggle button's
// state children.
#include "Button.h"

#include <gtest/gtest.h>

#include "ToggleButton.h"
#include "UITestSupport.h"

namespace {

// Shared by all buttons a test makes, so the counts add up across them. pressedAtClick starts at
// -1, which neither a pressed nor a released button reports, so it also shows that no click has
// come yet.
struct Clicks {
    int clicks = 0;
    int cancels = 0;
    int pressedAtClick = -1;
};

// The user pointer must be a Clicks, and the widget must cast to CButton, which a toggle button
// does through its base type.
int OnClick(CWidget* w, void* user)
{
    Clicks* c = (Clicks*)user;
    ++c->clicks;
    c->pressedAtClick = CButton::Cast(w)->IsPressed();
    return 1;
}

int OnCancel(CWidget*, void* user)
{
    ++((Clicks*)user)->cancels;
    return 1;
}

class ButtonTest : public ::testing::Test {
protected:
    CWidget root;
    CButton* button = nullptr;
    Clicks clicks;

    void SetUp() override
    {
        root.Init(nullptr, nullptr, R(0, 0, 800, 480));
        // The button is 100 x 50. The pointer positions in the tests are relative to its top left
        // corner, not to root.
        button = Make<CButton>(&root, R(200, 100, 300, 150));
    }
    void TearDown() override
    {
        // The capture widget is static and outlives the fixture. Cleared first, it cannot still
        // point at this test's button when the next test starts.
        CWidget::SetCaptureWidget(nullptr);
        root.Shutdown();
    }
    // Widgets left in the tree are never deleted by the tests; only clones and children taken out
    // again are.
    template <class T>
    T* Make(CWidget* parent, const CKolvarRect& rect)
    {
        T* b = new T();
        EXPECT_EQ(1, b->Init(nullptr, nullptr, rect));
        b->SetOnClick(OnClick, &clicks);
        b->SetOnCancel(OnCancel, &clicks);
        parent->AddChild(b);
        return b;
    }
    // Starts as 1 x 1, so a later stretch to the button's rect is easy to see.
    CWidget* Child(CWidget* parent)
    {
        CWidget* w = new CWidget();
        w->Init(nullptr, nullptr, R(0, 0, 1, 1));
        parent->AddChild(w);
        return w;
    }
    // A press and release of pointer 0 at points in the button's own coordinates.
    void Tap(CButton* b, int x, int y, int upX, int upY)
    {
        b->OnPointerDown(0, x, y);
        b->OnPointerUp(0, upX, upY);
    }
};

}  // namespace

// The margin on each side is floor(0.5 + length x k) with k = (size - 1) / 2. For size 1.25, k is
// 0.125, giving 13 for the width of 100 and floor(0.5 + 6.25) = 6 for the height of 50.
TEST_F(ButtonTest, HitAreaGrowsWhilePressed)
{
    EXPECT_EQ("0,0,100,50", Rect(button->GetHitRect()));
    EXPECT_FALSE(button->IsTransparent()) << "a button is hit";
    ASSERT_EQ(1, button->OnPointerDown(0, 50, 25));
    EXPECT_EQ(button, CWidget::GetCaptureWidget());
    EXPECT_EQ("-13,-6,113,56", Rect(button->GetHitRect())) << "size 1.25: floor(0.5 + 100 x 0.125)";
    // The right and bottom bounds are inclusive: 113 and 56 still hit, and one pixel further on
    // any side misses.
    const struct {
        int x, y;
        bool inside;
    } points[] = {{-13, -6, true}, {113, 56, true}, {-13, 56, true}, {113, -6, true},
                  {-14, 0, false}, {114, 0, false}, {0, -7, false},  {0, 57, false}};
    for (const auto& p : points)
        EXPECT_EQ(p.inside, button->ContainsPoint(p.x, p.y)) << p.x << "," << p.y;
    // The release has to be tested against the grown rect before the pressed state clears, since
    // afterwards (113, 56) lies outside the 100 x 50 area.
    button->OnPointerUp(0, 113, 56);
    EXPECT_EQ(nullptr, CWidget::GetCaptureWidget());
    EXPECT_EQ(0, button->IsPressed());
    EXPECT_EQ("0,0,100,50", Rect(button->GetHitRect()));
    // 0.2 s is longer than the default click delay of 0.15 s, so the pending click fires in this
    // one update.
    button->Update(0.2f);
    EXPECT_EQ(1, clicks.clicks) << "a release on the grown edge is inside";

    button->SetHitAreaSize(0.5f);
    // The same formula with a negative margin: floor(0.5 - 25) = -25 and floor(0.5 - 12.5) = -12,
    // which moves the sides inwards.
    EXPECT_EQ("25,12,75,38", Rect(button->GetHitRect())) << "k = -0.25 shrinks it";
    // Negative sizes are clamped to 0.
    button->SetHitAreaSize(-3.0f);
    EXPECT_EQ(0.0f, button->GetHitAreaSize());
}

TEST_F(ButtonTest, ReleaseOutsideCancelsWhenCancellable)
{
    // x = 150 is beyond even the grown right bound of 113, so this counts as a release outside.
    Tap(button, 50, 25, 150, 25);
    button->Update(1.0f);
    EXPECT_EQ(0, clicks.clicks);
    EXPECT_EQ(1, clicks.cancels);
    button->SetCancellable(false);
    Tap(button, 50, 25, 150, 25);
    button->Update(1.0f);
    EXPECT_EQ(1, clicks.clicks) << "not cancellable: a release anywhere clicks";
    EXPECT_EQ(1, clicks.cancels);

    button->OnPointerDown(0, 50, 25);
    // A cancel from outside calls the cancel handler even though the button is set as not
    // cancellable. It also drops the press and the capture, so the release that follows has
    // nothing to complete.
    button->OnPointerCancel();
    EXPECT_EQ(2, clicks.cancels);
    EXPECT_EQ(0, button->IsPressed());
    EXPECT_EQ(nullptr, CWidget::GetCaptureWidget());
    EXPECT_EQ(1, button->OnPointerUp(0, 50, 25)) << "a release without the capture";
    button->Update(1.0f);
    EXPECT_EQ(1, clicks.clicks) << "clicks nothing";
    EXPECT_EQ(0, button->OnPointerDown(1, 50, 25)) << "only the first pointer presses";
    EXPECT_EQ(0, button->IsPressed());
}

TEST_F(ButtonTest, LockedButtonsIgnorePresses)
{
    button->SetLockTime(0.5f);
    EXPECT_EQ(0, button->OnPointerDown(0, 50, 25));
    EXPECT_EQ(nullptr, CWidget::GetCaptureWidget());
    EXPECT_EQ(0, button->IsPressed());
    // 0.5 - 0.3 leaves 0.2 s, so the press below is still refused; the second update takes the
    // time to about -0.1 and unlocks.
    button->Update(0.3f);
    EXPECT_EQ(0, button->OnPointerDown(0, 50, 25));
    button->Update(0.3f);
    EXPECT_LE(button->GetLockTime(), 0.0f);
    EXPECT_EQ(1, button->OnPointerDown(0, 50, 25)) << "after the countdown the next press works";
    // The lock is checked at the release as well as at the press.
    button->SetLockTime(1.0f);  // locked while pressed: the release clicks nothing
    button->OnPointerUp(0, 50, 25);
    button->Update(0.2f);
    EXPECT_EQ(0, clicks.clicks);
}

TEST_F(ButtonTest, ClickDelay)
{
    Tap(button, 50, 25, 50, 25);
    EXPECT_EQ(0, clicks.clicks);
    EXPECT_FLOAT_EQ(0.15f, button->GetPendingClick());
    button->Update(0.1f);
    EXPECT_EQ(0, clicks.clicks);
    // The pending click had 0.05 s left and goes back to 0.15. Without the restart the next update
    // of 0.1 would fire it; with it, 0.05 remains and the update of 0.06 does.
    Tap(button, 50, 25, 50, 25);  // a second release restarts the countdown
    button->Update(0.1f);
    EXPECT_EQ(0, clicks.clicks);
    button->Update(0.06f);
    EXPECT_EQ(1, clicks.clicks);
    // There is one countdown, not a queue, so no second click is left over.
    button->Update(1.0f);
    EXPECT_EQ(1, clicks.clicks) << "two releases give one click";
    EXPECT_EQ(1, button->GetPressCount());

    button->SetClickDelay(0.0f);
    // No update is needed: the handler runs inside OnPointerUp, which is why it still sees the
    // button as pressed.
    Tap(button, 50, 25, 50, 25);
    EXPECT_EQ(2, clicks.clicks) << "delay 0 clicks within the release";
    EXPECT_EQ(1, clicks.pressedAtClick) << "before the pressed state clears";

    button->SetOnClick(nullptr, nullptr);
    EXPECT_EQ(0, button->Click());
    EXPECT_EQ(2, button->GetPressCount()) << "no callback, no count";
}

TEST_F(ButtonTest, ShutdownDropsAPendingClick)
{
    Tap(button, 50, 25, 50, 25);
    button->Shutdown();
    // The pending time would have run out in this update if Shutdown had kept it.
    button->Update(1.0f);
    EXPECT_EQ(0, clicks.clicks);
    // The button is still a child of root, so it is initialised again before TearDown shuts the
    // tree down.
    button->Init(nullptr, nullptr, R(0, 0, 10, 10));
}

TEST_F(ButtonTest, ReleaseFadesTheImageOrTheChildren)
{
    CImageWidget* look = new CImageWidget();
    look->Init(nullptr, nullptr, R(0, 0, 10, 10));
    button->AddChild(look);
    // The fade starts with the release itself; no update has run, so the click is still pending at
    // this point.
    Tap(button, 5, 5, 5, 5);
    EXPECT_TRUE(look->GetDrawFlags() & CImageWidget::FADING) << "no image of its own: the children fade";
    EXPECT_FALSE(button->GetDrawFlags() & CImageWidget::FADING);
}

TEST_F(ButtonTest, LayoutWidgetsShowReleasedAndPressedLooks)
{
    CWidget* released = Child(button);
    CWidget* pressed = Child(button);
    // The first child is the released look and the second the pressed one.
    button->ApplyLayoutWidgets(true);
    EXPECT_TRUE(released->IsVisible());
    EXPECT_FALSE(pressed->IsVisible());
    EXPECT_EQ("0,0,100,50", Rect(pressed->GetRect())) << "children stretched to the local rect";
    button->OnPointerDown(0, 5, 5);
    EXPECT_FALSE(released->IsVisible());
    EXPECT_TRUE(pressed->IsVisible());
    // The looks swap back at the release, without waiting for the click delay.
    button->OnPointerUp(0, 5, 5);
    EXPECT_TRUE(released->IsVisible());
    EXPECT_FALSE(pressed->IsVisible());

    CButton* single = Make<CButton>(&root, R(0, 0, 40, 40));
    CWidget* only = Child(single);
    single->ApplyLayoutWidgets(true);
    single->SetPressed(1);
    EXPECT_FALSE(only->IsVisible()) << "one child hides while pressed";

    CWidget* copy = button->Clone();
    CButton* b = CButton::Cast(copy);
    ASSERT_NE(nullptr, b);
    EXPECT_TRUE(b->GetLayoutWidgets());
    EXPECT_EQ(0, b->IsPressed());
    EXPECT_FLOAT_EQ(0.15f, b->GetClickDelay());
    EXPECT_TRUE(b->GetOnClick().callback == OnClick);
    // A direct Click skips the delay. The count of 1 comes from the copy alone, because the
    // original's release above is still waiting for an update.
    b->Click();
    EXPECT_EQ(1, clicks.clicks) << "the click handler is copied";
    copy->Shutdown();
    delete copy;
}

TEST_F(ButtonTest, ToggleButtonStateChildren)
{
    CToggleButton* toggle = Make<CToggleButton>(&root, R(0, 0, 40, 40));
    // The last two children are the state children, for off and on. Anything before them, like
    // this face, stays visible in every state.
    CWidget* face = Child(toggle);
    CWidget* off = Child(toggle);
    CWidget* on = Child(toggle);
    EXPECT_EQ("button", Narrow(toggle->GetType()->GetBase()->GetName().GetText()));
    // One character per child in the order face, off, on, with "-" for a hidden one.
    auto shown = [&]() {
        return std::string(face->IsVisible() ? "F" : "-") + (off->IsVisible() ? "0" : "-") +
               (on->IsVisible() ? "1" : "-");
    };
    EXPECT_EQ("F0-", shown());
    toggle->Click();
    EXPECT_EQ(1, toggle->GetState());
    EXPECT_EQ("F-1", shown());
    EXPECT_EQ(1, clicks.clicks) << "the button's click runs too";
    toggle->Click();
    EXPECT_EQ("F0-", shown());
    // The off child shows only in state 0, while the on child follows bit 0. State 2 is neither,
    // and state 3 has the bit set.
    toggle->SetState(2);
    EXPECT_EQ("F--", shown()) << "state 2 hides both";
    toggle->SetState(3);
    EXPECT_EQ("F-1", shown()) << "the lowest bit shows the last";
    toggle->Click();
    EXPECT_EQ(0, toggle->GetState()) << "any state other than 0 clicks to 0";

    CToggleButton* single = Make<CToggleButton>(&root, R(0, 0, 40, 40));
    CWidget* only = Child(single);
    // At least two children are needed before any are shown or hidden by state.
    single->Click();
    EXPECT_EQ(1, single->GetState());
    EXPECT_TRUE(only->IsVisible()) << "a single child is not a state child";
    // Removing the child hands it back to the test, which shuts it down and deletes it below. The
    // remaining two keep their roles and visibility.
    toggle->RemoveChild(face);
    EXPECT_EQ("0-", std::string(off->IsVisible() ? "0" : "-") + (on->IsVisible() ? "1" : "-"));
    face->Shutdown();
    delete face;

    // Set away from the initial 0, so that a clone that only started fresh would fail the check.
    toggle->SetState(1);
    CWidget* copy = toggle->Clone();
    EXPECT_EQ(1, CToggleButton::Cast(copy)->GetState()) << "the state is copied";
    copy->Shutdown();
    delete copy;
}
