// Real X input through the engine's run loop into a scrolling grid: xdotool (XTEST) taps and drags
// on a private Xvfb, routed by the widget tree the way a screen routes them.
#include <gtest/gtest.h>

#include <map>

#include "../x11/KolvarTestApplication.h"
#include "GridLayout.h"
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
