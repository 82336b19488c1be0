// Real X input through the engine's run loop into widget trees: xdotool (XTEST) taps, drags and
// typing on a private Xvfb, routed by the widget tree the way a screen routes them: a scrolling
// grid, text and password fields, a slider.
#include <gtest/gtest.h>

#include <map>

#include "../x11/KolvarTestApplication.h"
#include "GridLayout.h"
#include "Slider.h"
#include "TextWidget.h"
#include "UITestSupport.h"

namespace {

// Counts its clicks (releases) and cancels by name.
class CCountingItem : public CWidget {
public:
    std::map<std::string, int>* counts = nullptr;
    int OnPointerDown(int, int, int) override { return 1; }
    int OnPointerUp(int, int, int) override
    {
        ++(*counts)[Narrow(GetName()) + " click"];
        return 1;
    }
    void OnPointerCancel() override
    {
        ++(*counts)[Narrow(GetName()) + " cancel"];
        CWidget::OnPointerCancel();
    }
};

// The engine application feeding its pointer events, updates and frames to a widget tree.
class CTreeApplication : public CTestApplication {
public:
    CWidget* root = nullptr;
    double last = 0;
    void OnPointerDown(int button, int x, int y) override
    {
        CTestApplication::OnPointerDown(button, x, y);
        root->RoutePointerDown(button, x, y);
    }
    void OnPointerMove(int button, int x, int y) override
    {
        CTestApplication::OnPointerMove(button, x, y);
        root->RoutePointerMove(button, x, y);
    }
    void OnPointerUp(int button, int x, int y) override
    {
        CTestApplication::OnPointerUp(button, x, y);
        root->RoutePointerUp(button, x, y);
    }
    void OnChar(unsigned char ch) override
    {
        CTestApplication::OnChar(ch);
        root->RouteCharInput(ch);
    }
    void Render() override
    {
        double now = KT_Now();
        root->Update(last > 0 ? (float)(now - last) : 0.0f);
        last = now;
        CTestApplication::Render();
        root->Render(GetGraphicsContext());
    }
};

// Runs the loop; command goes to the shell at the second frame; ends when done() or after 15 s.
void Drive(CTreeApplication& app, const std::string& command, std::function<bool()> done)
{
    pid_t driver = 0;
    double start = KT_Now();
    const int first = app.frames;
    app.onFrame = [&](CTestApplication& a) {
        if (a.frames == first + 2)
            driver = KT_Spawn(command);
        if ((a.frames > first + 2 && done()) || KT_Now() - start > 15)
            a.Close();
    };
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(KT_Wait(driver), 0) << command;
    EXPECT_LT(KT_Now() - start, 15) << "timed out: " << command;
}

}  // namespace

TEST(SlideAreaInput, XdotoolTapClicksAndDragScrollsAFiftyItemGrid)
{
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    CFakeOwner owner;
    std::map<std::string, int> counts;
    CWidget::SetCaptureWidget(nullptr);
    CWidget* root = new CWidget();
    root->Init(&owner, &owner.provider, R(0, 0, 800, 480));
    CGridLayout* grid = new CGridLayout();
    grid->Init(&owner, &owner.provider, R(0, 0, 400, 480));
    grid->SetScrollEnabled(true);
    grid->SetDragThreshold(CKolvarVector2(10, 10));
    grid->SetLayoutMode(CGridLayout::MODE_UNIFORM_LIST);
    grid->SetColumns(2);
    root->AddChild(grid);
    for (int i = 0; i < 50; ++i) {
        CCountingItem* item = new CCountingItem();
        item->Init(&owner, &owner.provider, R(0, 0, 200, 60));
        item->SetName(("item" + std::to_string(i)).c_str());
        item->counts = &counts;
        grid->AddChild(item);
    }
    EXPECT_EQ("0,0,400,1500", Rect(grid->GetContentRect()));

    CTreeApplication app;
    app.root = root;
    ASSERT_EQ(app.Open(), KE_OK);
    // A tap on the third item (left column, second row); a slow upward drag of 300 px that starts
    // on the thirteenth and is held still before the release, so it does not glide; then a tap that
    // lands on the item scrolled under the pointer: 90 + 300 is in the seventh row, item 13.
    Drive(app,
          "xdotool mousemove 100 90 click 1 sleep 0.3 mousemove 100 400 mousedown 1 "
          "mousemove 100 380 sleep 0.1 mousemove 100 300 sleep 0.1 mousemove 100 200 sleep 0.1 "
          "mousemove 100 100 sleep 1.2 mouseup 1 sleep 0.3 mousemove 300 90 click 1",
          [&]() { return counts["item13 click"] > 0; });
    EXPECT_EQ(1, counts["item2 click"]);
    EXPECT_EQ(0, counts["item12 click"]) << "a drag does not click";
    EXPECT_EQ(1, counts["item12 cancel"]);
    EXPECT_EQ(1, counts["item13 click"]);
    int clicks = 0;
    for (const auto& c : counts)
        clicks += c.first.find(" click") != std::string::npos ? c.second : 0;
    EXPECT_EQ(2, clicks);
    EXPECT_EQ(300, grid->GetScrollY());
    EXPECT_EQ(nullptr, CWidget::GetCaptureWidget());
    root->Shutdown();
    delete root;
    CWidget::SetCaptureWidget(nullptr);
}

namespace {

int Finished(CWidget* w, void* user)
{
    ((std::vector<std::string>*)user)->push_back(Narrow(CTextWidget::Cast(w)->GetText()));
    return 1;
}

int Changed(CWidget*, void* user)
{
    ++*(int*)user;
    return 1;
}

CTextWidget* Field(CFakeOwner& owner, CWidget* root, int top, bool password)
{
    CTextWidget* t = new CTextWidget();
    t->InitWithFont(&owner, &owner.provider, R(100, top, 400, top + 40), nullptr);
    t->SetInputType(1, password ? 64 : 255);
    t->SetMasked(password);
    root->AddChild(t);
    return t;
}

}  // namespace

TEST(TextAndSliderInput, XdotoolTypesIntoFieldsAndDragsASlider)
{
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    CFakeOwner owner;
    CWidget::SetCaptureWidget(nullptr);
    CWidget* root = new CWidget();
    root->Init(&owner, &owner.provider, R(0, 0, 800, 480));
    std::vector<std::string> finished;
    CTextWidget* name = Field(owner, root, 100, false);
    name->SetOnFinished(WidgetEventHandler(Finished, &finished));
    CTextWidget* password = Field(owner, root, 200, true);
    CSlider* slider = new CSlider();
    slider->Init(&owner, &owner.provider, R(100, 300, 300, 340));
    int commits = 0;
    slider->SetOnValueChanged(WidgetEventHandler(Changed, &commits));
    slider->SetValue(0.0f);
    commits = 0;
    CWidget* knob = new CWidget();
    knob->Init(&owner, &owner.provider, R(0, 0, 40, 40));
    knob->SetName("knob_template");
    slider->AddChild(knob);
    root->AddChild(slider);

    CTreeApplication app;
    app.root = root;
    ASSERT_EQ(app.Open(), KE_OK);
    // Click the name field, type and press Return; click the password field and type; then drag
    // the slider's knob from its start to the middle of the track (x 200 of 100..300).
    Drive(app,
          "xdotool mousemove 150 120 click 1 sleep 0.2 type --delay 20 hello && xdotool sleep 0.2 key Return "
          "sleep 0.3 mousemove 150 220 click 1 sleep 0.2 type --delay 20 abcde && xdotool sleep 0.3 "
          "mousemove 120 320 mousedown 1 mousemove 150 320 mousemove 180 320 mousemove 200 320 mouseup 1",
          [&]() { return commits > 0; });
    EXPECT_EQ((std::vector<std::string>{"hello"}), finished);
    EXPECT_EQ("hello", Narrow(name->GetText()));
    EXPECT_EQ("abcde", Narrow(password->GetText()));
    EXPECT_EQ("*****", Narrow(password->GetShownText()));
    EXPECT_FALSE(password->IsEditing()) << "pressing the slider took the focus away";
    EXPECT_EQ(1, commits);
    EXPECT_FLOAT_EQ(0.5f, slider->GetValue());
    EXPECT_EQ(nullptr, CWidget::GetCaptureWidget());
    root->Shutdown();
    delete root;
    CWidget::SetCaptureWidget(nullptr);
}
