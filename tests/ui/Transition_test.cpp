// Slides of two 480-pixel pages along easing curves: positions at half time and at the end, keys
// that move nothing, missing widgets and curves, the directions that only wait, and the
// transitionable's one-per-key list.
#include <gtest/gtest.h>

#include "EasingCurve.h"
#include "Transition.h"
#include "Transitionable.h"
#include "UITestSupport.h"

namespace {

// Two pages lie at the same place, the old one visible and the new one hidden, as they are before
// a page change.
class Slides : public ::testing::Test {
protected:
    CFakeOwner owner;
    CWidget oldPage, newPage;

    void SetUp() override
    {
        // The top is 20 rather than 0, so that a slide which wrongly changed y would be noticed.
        oldPage.Init(&owner, nullptr, R(0, 20, 480, 500));
        newPage.Init(&owner, nullptr, R(0, 20, 480, 500));
        newPage.SetVisible(false);
    }
    void TearDown() override
    {
        oldPage.Shutdown();
        newPage.Shutdown();
    }
    // Makes a transition with linear curves, so positions follow directly from the elapsed share
    // of the duration. The caller either passes it to a CTransitionable or deletes it.
    CTransition* Make(int key, int direction, int moveOther, float duration)
    {
        CTransition* t = new CTransition();
        // Setup takes moveOther first and the key third, the reverse of Make. All three are ints,
        // so the compiler would not notice a swap.
        EXPECT_EQ(1, t->Setup(moveOther, direction, key, duration));
        t->SetInCurve(new CEasingCurveLinear());
        t->SetOutCurve(new CEasingCurveLinear());
        return t;
    }
};

}  // namespace

TEST_F(Slides, SlideInOfA480PixelPage)
{
    CTransitionable pages;
    pages.AddTransition(Make(CTransition::KEY_IN, CTransition::DIR_RIGHT, 1, 1.0f));
    pages.StartTransitions(CTransition::KEY_IN, &oldPage, &newPage);
    EXPECT_TRUE(pages.IsTransitionRunning());
    EXPECT_TRUE(newPage.IsVisible());
    // Starting already puts the new page at its first position, one page width to the right,
    // before any update has run.
    EXPECT_EQ(480, newPage.GetRect().left);
    EXPECT_EQ(20, newPage.GetRect().top) << "y is kept";
    pages.UpdateTransitions(0.5f);
    // Half of one second on a linear curve: the new page has covered 240 of its 480 pixels. The
    // old page moves by the same amount, because moveOther is 1.
    EXPECT_EQ(240, newPage.GetRect().left);
    EXPECT_EQ(-240, oldPage.GetRect().left);
    // The parameter equals the new page's left edge at this moment, 240.
    EXPECT_FLOAT_EQ(240.0f, pages.GetFirstTransitionParam());
    pages.UpdateTransitions(0.5f);
    EXPECT_FALSE(pages.IsTransitionRunning());
    EXPECT_EQ(0, newPage.GetRect().left);
    EXPECT_EQ(-480, oldPage.GetRect().left);
    // The old page is hidden only when the slide ends, since it has to be seen while moving out.
    EXPECT_FALSE(oldPage.IsVisible());
    EXPECT_TRUE(newPage.IsVisible());
    EXPECT_EQ(nullptr, pages.FindTransition(CTransition::KEY_IN)->GetInWidget()) << "widgets forgotten";
    pages.DeleteTransitions();
}

TEST_F(Slides, SlideOutFollowedByTheOtherPage)
{
    CTransitionable pages;
    pages.AddTransition(Make(CTransition::KEY_OUT, CTransition::DIR_LEFT, 1, 2.0f));
    pages.StartTransitions(CTransition::KEY_OUT, &oldPage, &newPage);
    EXPECT_EQ(0, oldPage.GetRect().left);
    // The new page waits one width to the left and follows the old one to the right.
    EXPECT_EQ(-480, newPage.GetRect().left);
    pages.UpdateTransitions(0.5f);
    // 0.5 of 2 seconds is a quarter of the way: 480 / 4 = 120 for the old page and -480 + 120 =
    // -360 for the new one.
    EXPECT_EQ(120, oldPage.GetRect().left);
    EXPECT_EQ(-360, newPage.GetRect().left);
    // Skips the remaining 1.5 seconds, yet must leave the same positions and visibility as a slide
    // that ran to its end.
    pages.FinishTransitions();
    EXPECT_FALSE(pages.IsTransitionRunning());
    EXPECT_EQ(480, oldPage.GetRect().left) << "JumpToEnd places the widgets at their end";
    EXPECT_EQ(0, newPage.GetRect().left);
    EXPECT_FALSE(oldPage.IsVisible());
    pages.DeleteTransitions();
}

// A transition that moves nothing still takes its full duration and then swaps which page is
// visible. One without curves or with zero duration ends inside Start.
TEST_F(Slides, TransitionsThatMoveNothingStillEnd)
{
    struct Case {
        const char* what;
        int key, direction;
        float duration;
        bool curves;
        // The duration divided by 0.25, so 0.5 s takes 2 steps. These values are exact in binary,
        // and rounding cannot add a step.
        int stepsToEnd;  // steps of 0.25 s after the start
    } cases[] = {
        {"key out going right", CTransition::KEY_OUT, CTransition::DIR_RIGHT, 1.0f, true, 4},
        {"key in going left", CTransition::KEY_IN, CTransition::DIR_LEFT, 0.5f, true, 2},
        {"up", CTransition::KEY_IN, CTransition::DIR_UP, 1.0f, true, 4},
        {"down", CTransition::KEY_IN, CTransition::DIR_DOWN, 0.5f, true, 2},
        {"centre", CTransition::KEY_IN, CTransition::DIR_CENTER, 0.25f, true, 1},
        {"none", CTransition::KEY_OUT, CTransition::DIR_NONE, 1.0f, true, 4},
        {"an unknown direction", CTransition::KEY_IN, 17, 1.0f, true, 4},
        {"no curves", CTransition::KEY_IN, CTransition::DIR_RIGHT, 1.0f, false, 0},
        {"zero duration", CTransition::KEY_IN, CTransition::DIR_RIGHT, 0.0f, true, 0},
    };
    for (const Case& c : cases) {
        // The pages are shared by all cases, and the previous case left them swapped in visibility
        // and perhaps moved.
        oldPage.SetRect(R(0, 20, 480, 500));
        newPage.SetRect(R(0, 20, 480, 500));
        oldPage.SetVisible(true);
        newPage.SetVisible(false);
        CTransition t;
        t.Setup(0, c.direction, c.key, c.duration);
        if (c.curves) {
            t.SetInCurve(new CEasingCurveLinear());
            t.SetOutCurve(new CEasingCurveLinear());
        }
        t.SetWidgets(&oldPage, &newPage);
        t.Start();
        int steps = 0;
        // The limit of 100 makes a transition that never stops fail the step count instead of
        // hanging the test.
        while (t.IsRunning() && steps < 100) {
            t.Step(0.25f);
            ++steps;
        }
        EXPECT_EQ(c.stepsToEnd, steps) << c.what;
        EXPECT_FALSE(t.IsRunning()) << c.what;
        EXPECT_FALSE(oldPage.IsVisible()) << c.what;
        EXPECT_TRUE(newPage.IsVisible()) << c.what;
        // Leaves out key in going right, the one combination here that may place the new page
        // elsewhere.
        if (c.key == CTransition::KEY_OUT || c.direction != CTransition::DIR_RIGHT)
            EXPECT_EQ(0, newPage.GetRect().left) << c.what << ": nothing moved";
        t.Reset();
    }
}

TEST_F(Slides, MissingWidgetFinishesAndDirectionIsFixedWhileRunning)
{
    CTransition* t = Make(CTransition::KEY_IN, CTransition::DIR_RIGHT, 0, 1.0f);
    // Without an out widget nothing can slide, so Start finishes at once but still shows the new
    // page.
    t->SetWidgets(nullptr, &newPage);
    t->Start();
    EXPECT_FALSE(t->IsRunning());
    EXPECT_TRUE(newPage.IsVisible()) << "the in widget is still shown";
    // The same transition can be started again once it has both widgets.
    t->SetWidgets(&oldPage, &newPage);
    t->Start();
    t->SetDirection(CTransition::DIR_LEFT);
    EXPECT_EQ(CTransition::DIR_RIGHT, t->GetDirection()) << "ignored while running";
    // Ends the run, after which the direction can be changed again.
    t->JumpToEnd();
    t->SetDirection(CTransition::DIR_LEFT);
    EXPECT_EQ(CTransition::DIR_LEFT, t->GetDirection());
    t->Reset();
    EXPECT_EQ(nullptr, t->GetInCurve());
    delete t;
}

TEST_F(Slides, OneTransitionPerKey)
{
    CTransitionable pages;
    EXPECT_FLOAT_EQ(0.0f, pages.GetFirstTransitionParam());
    // A null transition is ignored; the count of 2 below shows that it takes no place in the list.
    pages.AddTransition(nullptr);
    CTransition* first = Make(CTransition::KEY_IN, CTransition::DIR_RIGHT, 0, 1.0f);
    CTransition* back = Make(CTransition::KEY_OUT, CTransition::DIR_LEFT, 0, 1.0f);
    CTransition* second = Make(CTransition::KEY_IN, CTransition::DIR_RIGHT, 0, 2.0f);
    pages.AddTransition(first);
    pages.AddTransition(back);
    // From here on, first points to freed memory and must not be used.
    pages.AddTransition(second);  // first is reset and deleted (ASan checks)
    EXPECT_EQ(2, pages.GetTransitionCount());
    EXPECT_EQ(second, pages.FindTransition(CTransition::KEY_IN));
    EXPECT_EQ(back, pages.FindTransition(CTransition::KEY_OUT));
    EXPECT_EQ(nullptr, pages.FindTransition(CTransition::KEY_OTHER));
    pages.StartTransitions(CTransition::KEY_OUT, &oldPage, &newPage);
    EXPECT_TRUE(back->IsRunning());
    EXPECT_FALSE(second->IsRunning());
    // Finishing a key that is not running must leave the running transition of the other key
    // alone.
    pages.FinishTransitionsWithKey(CTransition::KEY_IN);
    EXPECT_TRUE(back->IsRunning());
    pages.FinishTransitionsWithKey(CTransition::KEY_OUT);
    EXPECT_FALSE(pages.IsTransitionRunning());
    pages.DeleteTransitions();
    EXPECT_EQ(0, pages.GetTransitionCount());
}
