// The slider: positions from the pointer with and without a knob, values and their handler,
// commits on release, restores on cancel, the capture it holds, drawing the knob, inside a
// scrolling area; and the "slider" element.
#include <gtest/gtest.h>

#include "ImageWidget.h"
#include "SlideArea.h"
#include "Slider.h"
#include "UITestSupport.h"
#include "UIXMLLoader.h"

namespace {

// The user pointer is the fixture's calls field, so each notification from the slider adds one to
// it.
int Count(CWidget*, void* user)
{
    ++*(int*)user;
    return 1;
}

// The slider covers 100 to 300 across and 100 to 140 down in the root, so a routed pointer at x
// lands at x - 100 inside it. Widths of 200 and heights of 40 below come from this rectangle.
class Slide : public ::testing::Test {
protected:
    CFakeOwner owner;
    CWidget* root = nullptr;
    CSlider* slider = nullptr;
    int calls = 0;

    void SetUp() override
    {
        // The capture is static and outlives a test, so it is cleared here and again in TearDown;
        // otherwise the next test could route events to a deleted widget.
        CWidget::SetCaptureWidget(nullptr);
        root = new CWidget();
        root->Init(&owner, &owner.provider, R(0, 0, 800, 480));
        slider = new CSlider();
        slider->Init(&owner, &owner.provider, R(100, 100, 300, 140));
        slider->SetOnValueChanged(WidgetEventHandler(Count, &calls));
        root->AddChild(slider);
    }
    void TearDown() override
    {
        root->Shutdown();
        delete root;
        CWidget::SetCaptureWidget(nullptr);
    }
    // A knob of that width taken at the first update.
    CLogWidget* Knob(int width)
    {
        CLogWidget* knob = new CLogWidget();
        knob->Init(&owner, &owner.provider, R(0, 0, width, 40));
        knob->SetName("knob_template");
        knob->id = 7;
        slider->AddChild(knob);
        // The update is what turns the named child into the knob. Without it the slider would
        // still have a plain child, and positions would be computed without the knob's width.
        root->Update(0.0f);
        return knob;
    }
};

}  // namespace

TEST_F(Slide, PositionFromThePointer)
{
    Knob(40);
    // The knob's centre can travel from 20 to 180, so the position is (x - 20) / 160, held to
    // 0..1: 100 gives 80 / 160 = 0.5 and 250 is held at 1.
    struct Case {
        int x;
        float position;
    } cases[] = {{0, 0.0f}, {20, 0.0f}, {100, 0.5f}, {180, 1.0f}, {250, 1.0f}};
    for (const Case& c : cases) {
        slider->PositionFromPointer(c.x, 0);
        EXPECT_FLOAT_EQ(c.position, slider->GetPosition()) << c.x;
    }
    // Positioning directly from a pointer moves the slider without notifying; the handler runs on
    // a value change or a commit.
    EXPECT_EQ(0, calls);
    slider->SetOrientation(CSlider::VERTICAL);
    slider->PositionFromPointer(0, 20);  // 40 high: (20 - 20) / (40 - 40)
    EXPECT_FLOAT_EQ(0.0f, slider->GetPosition()) << "a knob as tall as the slider";
    // With an orientation that is neither of the two, the pointer is ignored: x = 150 would give
    // 130 / 160 = 0.8125 horizontally, yet the position stays 0.
    slider->SetOrientation(5);
    slider->PositionFromPointer(150, 20);
    EXPECT_FLOAT_EQ(0.0f, slider->GetPosition());
}

TEST_F(Slide, AKnobAsWideAsTheSliderStaysAtTheStart)
{
    // The track is 200 - 200 = 0 px long, so the division has to be avoided and the position falls
    // back to 0.
    Knob(200);
    slider->PositionFromPointer(150, 0);
    EXPECT_FLOAT_EQ(0.0f, slider->GetPosition());
}

TEST_F(Slide, ValuesAndTheirHandler)
{
    // The range starts as 0 to 1, so 5 is held at the maximum.
    slider->SetValue(5.0f);
    EXPECT_FLOAT_EQ(1.0f, slider->GetPosition());
    EXPECT_EQ(1, calls);
    slider->SetValue(1.0f);
    EXPECT_EQ(1, calls) << "the same position calls nothing";
    slider->SetMax(10.0f);
    EXPECT_FLOAT_EQ(10.0f, slider->GetValue()) << "a larger maximum is also the value";
    slider->SetMin(-1.0f);
    EXPECT_FLOAT_EQ(-1.0f, slider->GetValue());
    EXPECT_FLOAT_EQ(0.0f, slider->GetPosition());
    // Minimum and maximum are now both -1, so a value cannot be divided by the range.
    slider->SetMax(-1.0f);
    slider->SetValue(3.0f);
    EXPECT_FLOAT_EQ(0.0f, slider->GetPosition()) << "an empty range";
}

TEST_F(Slide, AReleaseCommitsOnceAndACancelRestores)
{
    Knob(40);
    slider->SetMax(10.0f);
    slider->SetValue(0.0f);
    // Setting the value above already called the handler; the count restarts so that only the
    // gestures are measured.
    calls = 0;
    // Position 0.3 of the 160 px track: x = 20 + 48, in root coordinates 168.
    root->RoutePointerDown(0, 120, 120);
    EXPECT_EQ(slider, CWidget::GetCaptureWidget());
    root->RoutePointerMove(0, 600, 120);  // the capture brings moves from outside the slider
    EXPECT_FLOAT_EQ(1.0f, slider->GetPosition());
    // Only x matters for a horizontal slider, so releasing far below it still counts: (68 - 20) /
    // 160 = 0.3, times 10 is 3. The single call shows that the earlier move to 1 notified nobody.
    root->RoutePointerUp(0, 168, 400);
    EXPECT_FLOAT_EQ(3.0f, slider->GetValue());
    EXPECT_EQ(1, calls);
    EXPECT_EQ(nullptr, CWidget::GetCaptureWidget());

    // Released where it started: no handler.
    root->RoutePointerDown(0, 168, 120);
    root->RoutePointerUp(0, 168, 120);
    EXPECT_EQ(1, calls);

    // The press moves the slider to its end, (180 - 20) / 160 = 1, so the cancel has a real change
    // to undo.
    root->RoutePointerDown(0, 280, 120);
    root->RoutePointerMove(0, 290, 120);
    root->RoutePointerCancel();
    EXPECT_FLOAT_EQ(3.0f, slider->GetValue());
    EXPECT_EQ(1, calls);
    EXPECT_EQ(nullptr, CWidget::GetCaptureWidget());
}

TEST_F(Slide, TheKnobIsDrawnAtItsPlaceUnderTheSlidersClip)
{
    Knob(40);
    slider->SetValue(0.5f);
    CRecordingContext context(800, 480);
    root->Render(&context);
    // Half of the 160 px track is 80, added to the slider's left edge of 100.
    EXPECT_EQ((std::vector<std::string>{"fill 7 at 180,100,220,140 clip 100,100,300,140"}), context.log);
    EXPECT_EQ(0, slider->GetChildren().count) << "the knob is out of the tree";
}

TEST_F(Slide, InsideAScrollingAreaTheReleaseStillCommits)
{
    CSlideArea* area = new CSlideArea();
    area->Init(&owner, &owner.provider, R(0, 0, 400, 300));
    area->SetScrollEnabled(true);
    area->SetDragThreshold(CKolvarVector2(10, 10));
    // The slider leaves the root before it joins the area, so it has one parent and is torn down
    // once. The area starts at (0, 0), which keeps the root coordinates unchanged.
    root->RemoveChild(slider);
    area->AddChild(slider);
    root->AddChild(area);
    Knob(40);
    slider->SetValue(0.0f);
    calls = 0;
    root->RoutePointerDown(0, 120, 120);
    root->RoutePointerMove(0, 200, 122);  // across: no vertical drag
    root->RoutePointerUp(0, 200, 122);
    EXPECT_FLOAT_EQ(0.5f, slider->GetValue());
    EXPECT_EQ(1, calls);
    EXPECT_EQ(nullptr, CWidget::GetCaptureWidget());
}

TEST_F(Slide, SliderElement)
{
    // Raising the maximum moves the value to it, so the third case gets 3 rather than 4 only when
    // the value is applied after the limits. The last one is held to the default range.
    struct Case {
        const char* attributes;
        float min, max, value;
    } cases[] = {
        {"", 0.0f, 1.0f, 0.5f},
        {" min-value=\"0\" max-value=\"10\"", 0.0f, 10.0f, 10.0f},  // the larger maximum is the value
        {" min-value=\"2\" max-value=\"4\" value=\"3\"", 2.0f, 4.0f, 3.0f},
        {" value=\"7\"", 0.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        owner.provider.files["t.xml"] =
            std::string("<screen><element name=\"s\" type=\"slider\"") + c.attributes + "/></screen>";
        CWidget* top = new CWidget();
        top->Init(&owner, nullptr, R(0, 0, 800, 480));
        CUIXMLLoader loader;
        loader.Init(&owner, nullptr, nullptr, top, nullptr, nullptr);
        EXPECT_EQ(1, loader.LoadFileDocument("t.xml"));
        loader.Release();
        CSlider* s = CSlider::Cast(top->FindChild(CKolvarString("s"), 0));
        ASSERT_NE(nullptr, s) << c.attributes;
        EXPECT_FLOAT_EQ(c.min, s->GetMin()) << c.attributes;
        EXPECT_FLOAT_EQ(c.max, s->GetMax()) << c.attributes;
        EXPECT_FLOAT_EQ(c.value, s->GetValue()) << c.attributes;
        EXPECT_FALSE(s->IsTransparent());
        top->Shutdown();
        delete top;
    }
}

TEST_F(Slide, AnImageKnobFadesInOnRelease)
{
    CImageWidget* knob = new CImageWidget();
    knob->Init(&owner, &owner.provider, R(0, 0, 40, 40));
    knob->SetName("knob_template");
    slider->AddChild(knob);
    root->Update(0.0f);
    ASSERT_EQ(knob, slider->GetKnob());
    root->RoutePointerDown(0, 150, 120);
    EXPECT_FLOAT_EQ(0.0f, knob->GetFadeTimeLeft());
    root->RoutePointerUp(0, 150, 120);
    // The release starts the fade with its full time left; no update has run yet to shorten it.
    EXPECT_FLOAT_EQ(1.0f, knob->GetFadeTimeLeft());
}
