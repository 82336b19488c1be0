// The toast overlay over the shipped "toast-root.xml": the slide curve, taps, the queue and its
// duplicate rule, kinds, a rebuilt layout and a screen that lacks an icon.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "../ui/UITestSupport.h"
#include "KivoToastHost.h"
#include "KivoToastNotification.h"
#include "TextWidget.h"

namespace {

// Reads the file in binary, so the text arrives unchanged. If the file cannot be opened the result
// is an empty string, which SetUp turns into a failure.
std::string ShippedLayout()
{
    std::ifstream in(std::string(KOLVAR_SOURCE_DIR) + "/assets/platform/toast-root.xml", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Stands in for the program around the overlay: files are served from a map in memory, drawing
// goes to an 800x480 recording context, and idle resets are counted so that tests can check them.
class CFakeToastHost : public IKivoToastHost {
public:
    CFakeOwner owner;
    CRecordingContext context{800, 480};
    int idleResets = 0;
    IKivoUIOwner* GetOverlayOwner() override { return &owner; }
    IKolvarGraphicsContext* GetOverlayContext() override { return &context; }
    void ResetOverlayIdle() override { ++idleResets; }
};

class Toasts : public ::testing::Test {
protected:
    CFakeToastHost host;
    CKivoToastNotification toasts;

    void SetUp() override
    {
        // The layout has to be in the provider before Init, which fails without it.
        host.owner.provider.files["toast-root.xml"] = ShippedLayout();
        ASSERT_FALSE(host.owner.provider.files["toast-root.xml"].empty());
        ASSERT_EQ(1, toasts.Init(&host));
        ASSERT_NE(nullptr, toasts.GetPanel());
    }
    int PanelTop() const { return toasts.GetPanel()->GetRect().top; }
    int PanelHeight() const { return toasts.GetPanel()->GetHeight(); }
    int ParentHeight() const { return toasts.GetPanel()->GetParent()->GetHeight(); }
    CWidget* Find(const char* name) const { return toasts.GetRoot()->FindChild(name, -1); }
    std::string Message() const
    {
        CWidget* w = Find("toast_message");
        // The cast is not checked: toast_message must be a text widget in the layout. A widget
        // that is missing gives an empty string.
        return w ? Narrow(((CTextWidget*)w)->GetText()) : "";
    }
    std::string VisibleIcons() const
    {
        std::string out;
        // All three icons must exist in the layout, as the result of Find is used without a null
        // check. Names are joined with commas, so a second visible icon makes a comparison with
        // one name fail.
        for (const char* n : {"toast_icon_message", "toast_icon_challenge", "toast_icon_achievement"})
            if (Find(n)->IsVisible())
                out += std::string(out.empty() ? "" : ",") + n;
        return out;
    }
    // Steps the overlay in frames of 0.1 s until elapsed reaches t (no single step crosses it).
    void RunTo(float t)
    {
        // Going from 0 to 0.25 s takes two steps of 0.1 s and a last one of 0.05 s. The margin of
        // 1e-4 keeps rounding from adding a tiny extra step, and a negative elapsed time, which
        // means no toast is up, ends the run early.
        while (toasts.GetElapsed() >= 0.0f && toasts.GetElapsed() + 0.1f < t - 1e-4f)
            toasts.Update(0.1f);
        if (toasts.GetElapsed() >= 0.0f)
            toasts.Update(t - toasts.GetElapsed());
    }
};

TEST_F(Toasts, ThreeSecondToastRisesRestsAndSinks)
{
    ASSERT_EQ(1, toasts.AddToast("hello", 0, 0.0f));
    EXPECT_EQ(1, toasts.IsShowing());
    EXPECT_EQ(1, toasts.GetKind()) << "kind 0 becomes a message";
    EXPECT_FLOAT_EQ(3.0f, toasts.GetDuration()) << "duration 0 becomes 3 s";
    EXPECT_EQ("toast_icon_message", VisibleIcons());
    EXPECT_EQ("hello", Message());
    int H = ParentHeight(), h = PanelHeight();
    ASSERT_EQ(480, H);
    ASSERT_GT(h, 0);

    // A step of zero length places the panel without moving the clock.
    toasts.Update(0.0f);
    EXPECT_EQ(H, PanelTop()) << "t = 0: just below the bottom edge";
    toasts.Update(0.25f);
    EXPECT_EQ(H - h / 2, PanelTop()) << "half risen at 0.25 s";
    toasts.Update(0.25f);
    EXPECT_EQ(H - h, PanelTop()) << "t = 0.5: fully visible";
    // A toast of 3 s rises until 0.5 s, rests until 2.5 s and sinks during its last 0.5 s.
    RunTo(2.5f);
    EXPECT_EQ(H - h, PanelTop()) << "t = 2.5: still resting";
    RunTo(2.75f);
    EXPECT_EQ(H - h / 2, PanelTop());
    RunTo(2.999f);
    // One thousandth of a second before the end only 0.002 of the height is left, so a pixel of
    // rounding is allowed.
    EXPECT_NEAR(H, PanelTop(), 1);
    toasts.Update(0.001f);
    EXPECT_FLOAT_EQ(-1.0f, toasts.GetElapsed()) << "t = 3: the toast ends";
    EXPECT_EQ(0, toasts.IsShowing());
}

TEST_F(Toasts, ShortToastJumpsOntoTheSlideOut)
{
    // The slide-out of a 0.8 s toast is due from 0.3 s, but the rise takes until 0.5 s and goes
    // first. The panel is therefore fully up at 0.5 s and then jumps.
    toasts.AddToast("short", 1, 0.8f);
    int H = ParentHeight(), h = PanelHeight();
    toasts.Update(0.5f);
    EXPECT_EQ(H - h, PanelTop());
    toasts.Update(0.01f);
    // At 0.51 s there are 0.29 s left of the 0.5 s slide, so 0.58 of the height shows; 0.6 with
    // three pixels to spare covers it.
    EXPECT_NEAR(H - h * 0.6f, PanelTop(), 3) << "the next frame is 0.2 s into the slide-out";
    RunTo(0.8f);
    EXPECT_FLOAT_EQ(-1.0f, toasts.GetElapsed()) << "gone at 0.8 s";
}

TEST_F(Toasts, TapOneSecondIntoAChallengeStartsTheSlideOut)
{
    toasts.AddToast("Ann challenges you", 3, 20.0f);
    EXPECT_EQ("toast_icon_challenge", VisibleIcons());
    RunTo(1.0f);
    int H = ParentHeight(), h = PanelHeight();
    ASSERT_EQ(H - h, PanelTop());
    // A real tap: down and up in the middle of the panel, through the loaded button's onclick.
    const CKolvarRect& r = toasts.GetPanel()->GetRect();
    int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    EXPECT_NE(0, toasts.OnPointerDown(0, x, y));
    EXPECT_EQ(1, toasts.OnPointerUp(0, x, y)) << "inside the hit area";
    // The tap moves the clock to the duration less the 0.5 s slide, 20 - 0.5 = 19.5, so the
    // ordinary end of the toast plays from there.
    EXPECT_FLOAT_EQ(19.5f, toasts.GetElapsed()) << "the slide-out starts at once";
    EXPECT_EQ(3, toasts.GetKind());
    toasts.Update(0.25f);
    EXPECT_EQ(H - h / 2, PanelTop()) << "from the resting position";
    toasts.Dismiss();
    EXPECT_FLOAT_EQ(19.75f, toasts.GetElapsed()) << "a second tap changes nothing";
    toasts.Update(0.25f);
    EXPECT_FLOAT_EQ(-1.0f, toasts.GetElapsed()) << "ends 0.5 s after the tap";
    EXPECT_EQ(0, toasts.OnPointerDown(0, x, y)) << "idle overlay takes no input";
}

TEST_F(Toasts, PointerOutsideThePanelIsNotTaken)
{
    toasts.AddToast("x", 1, 5.0f);
    RunTo(1.0f);
    // The panel rests at the bottom, so a point near the top left corner is outside it. The return
    // value 0 means not taken, and the clock check below shows that the toast was not dismissed.
    EXPECT_EQ(0, toasts.OnPointerUp(0, 5, 5));
    EXPECT_EQ(0, toasts.OnPointerMove(0, 5, 5));
    EXPECT_FLOAT_EQ(1.0f, toasts.GetElapsed());
}

TEST_F(Toasts, QueueDropsADuplicateOfAQueuedText)
{
    toasts.AddToast("on screen", 1, 1.0f);
    toasts.AddToast("next", 1, 1.0f);
    // The kind and the duration differ, yet the toast is dropped: the text alone decides. The
    // entry that came first stays, so "next" later runs for 1 s and not for 2.
    toasts.AddToast("next", 7, 2.0f);
    EXPECT_EQ(1, toasts.GetQueueCount()) << "the same text waits only once";
    toasts.AddToast("on screen", 1, 1.0f);
    EXPECT_EQ(2, toasts.GetQueueCount()) << "the text on screen may queue again";
    // Elapsed time is counted for each toast, so every RunTo(1.0f) here plays one toast to its
    // end.
    RunTo(1.0f);
    EXPECT_EQ("next", Message()) << "the next toast starts in the frame the first ends";
    EXPECT_FLOAT_EQ(0.0f, toasts.GetElapsed());
    EXPECT_EQ(1, toasts.GetQueueCount());
    RunTo(1.0f);
    EXPECT_EQ("on screen", Message());
    RunTo(1.0f);
    EXPECT_FLOAT_EQ(-1.0f, toasts.GetElapsed());
    EXPECT_EQ(0, toasts.GetQueueCount());
}

TEST_F(Toasts, KindsPickTheirIcon)
{
    struct Case {
        int kind;
        const char* icon;
    } cases[] = {{0, "toast_icon_message"}, {1, "toast_icon_message"}, {3, "toast_icon_challenge"},
                 {-1, "toast_icon_challenge"}, {4, "toast_icon_achievement"}, {7, ""}};
    for (const Case& c : cases) {
        toasts.AddToast("T", c.kind, 0.0f);
        EXPECT_EQ(c.icon, VisibleIcons()) << "kind " << c.kind;
        toasts.Dismiss();
        // Dismiss leaves just the 0.5 s slide-out, and this step completes it. Otherwise the next
        // toast would join the queue and the icons would still be those of the old one.
        toasts.Update(0.5f);
        ASSERT_FLOAT_EQ(-1.0f, toasts.GetElapsed());
    }
}

TEST_F(Toasts, IconsAndMessageLieInsideThePillInBothOrientations)
{
    // Children are drawn at their rect from the panel's corner: a rect as large as the panel, or
    // beyond it, is clipped away and the pill shows empty.
    for (int portrait = 0; portrait < 2; ++portrait) {
        SCOPED_TRACE(portrait ? "portrait" : "landscape");
        if (portrait)
            ASSERT_EQ(1, toasts.OnResize(480, 800));
        const int w = toasts.GetPanel()->GetWidth(), h = toasts.GetPanel()->GetHeight();
        for (const char* n : {"toast_icon_message", "toast_icon_challenge", "toast_icon_achievement",
                              "toast_message"}) {
            // These rectangles count from the panel's corner, so they are held against 0 and the
            // panel's size, not against its place on the screen.
            const CKolvarRect r = Find(n)->GetRect();
            EXPECT_GE(r.left, 0) << n;
            EXPECT_GE(r.top, 0) << n;
            EXPECT_LE(r.right, w) << n;
            EXPECT_LE(r.bottom, h) << n;
            EXPECT_GT(r.right - r.left, 0) << n;
        }
        // The icon at the left, the message to its right.
        EXPECT_LE(Find("toast_icon_message")->GetRect().right, Find("toast_message")->GetRect().left);
    }
}

TEST_F(Toasts, AchievementAppendsItsLine)
{
    toasts.AddToast("First win", 4, 0.0f);
    EXPECT_EQ("First win\n\nAchievement unlocked!", Message());
    EXPECT_FLOAT_EQ(3.0f, toasts.GetDuration());
    EXPECT_EQ(4, toasts.GetKind());
}

TEST_F(Toasts, ResizeKeepsTheElapsedTimeUnlessTapped)
{
    toasts.AddToast("stay", 1, 5.0f);
    RunTo(1.2f);
    EXPECT_EQ(1, toasts.OnResize(480, 800));
    ASSERT_NE(nullptr, toasts.GetPanel());
    EXPECT_NEAR(1.2f, toasts.GetElapsed(), 1e-5);
    EXPECT_EQ("stay", Message()) << "the rebuilt screen shows the same toast";
    toasts.Update(0.1f);
    // The parent is now 800 high, so a resting panel ends exactly at the new bottom edge.
    EXPECT_EQ(800 - PanelHeight(), PanelTop()) << "portrait area, resting";

    toasts.Dismiss();
    // The clock of a tapped toast survives the resize, but its text is not put into the rebuilt
    // screen.
    float after = toasts.GetElapsed();
    EXPECT_EQ(1, toasts.OnResize(800, 480));
    EXPECT_FLOAT_EQ(after, toasts.GetElapsed());
    EXPECT_EQ("", Message()) << "a tapped toast is not brought back";
}

TEST_F(Toasts, RenderResetsTheIdleClockOnlyWhileAToastIsUp)
{
    toasts.Render();
    EXPECT_EQ(0, host.idleResets);
    toasts.AddToast("x", 1, 1.0f);
    toasts.Update(0.1f);
    toasts.Render();
    // One Update and one Render with a toast up make a single reset; the Render before it, while
    // idle, made none.
    EXPECT_EQ(1, host.idleResets);
}

TEST(ToastLayout, MissingIconDropsTheToast)
{
    // The 24 below is the length of the quoted name, quotes included. The new name does not
    // contain the old one, so the replacing loop ends.
    std::string layout = ShippedLayout();
    // Renames the achievement icon in both areas.
    for (size_t at; (at = layout.find("\"toast_icon_achievement\"")) != std::string::npos;)
        layout.replace(at, 24, "\"toast_icon_trophy\"");
    CFakeToastHost host;
    host.owner.provider.files["toast-root.xml"] = layout;
    CKivoToastNotification toasts;
    ASSERT_EQ(1, toasts.Init(&host));
    // The toast is a message and its own icon is there, yet the lack of another kind's icon is
    // enough to drop it. AddToast still returns 1, so the return value does not tell whether
    // anything is shown.
    EXPECT_EQ(1, toasts.AddToast("lost", 1, 0.0f));
    EXPECT_FLOAT_EQ(-1.0f, toasts.GetElapsed()) << "nothing shown";
    EXPECT_EQ(0, toasts.IsShowing());
    EXPECT_EQ(0, toasts.GetQueueCount()) << "the toast is dropped, not kept";
}

TEST_F(Toasts, DismissWhileIdleChangesNothing)
{
    toasts.Dismiss();
    EXPECT_FLOAT_EQ(-1.0f, toasts.GetElapsed());
    toasts.Update(0.1f);
    toasts.Render();
    EXPECT_EQ(0, host.idleResets) << "no phantom toast";
    EXPECT_EQ(1, toasts.AddToast("after", 1, 2.0f));
    EXPECT_FLOAT_EQ(0.0f, toasts.GetElapsed());
    toasts.Update(1.0f);
    EXPECT_EQ(ParentHeight() - PanelHeight(), PanelTop()) << "a later toast is not born closing";
}

TEST_F(Toasts, ToastRunsOutWhenARebuiltScreenLostThePanel)
{
    toasts.AddToast("up", 1, 2.0f);
    toasts.AddToast("waiting", 1, 2.0f);
    RunTo(1.0f);
    std::string layout = ShippedLayout();
    // The 15 is the length of the quoted name, quotes included. Without this widget the overlay
    // finds no panel.
    for (size_t at; (at = layout.find("\"toast_hitarea\"")) != std::string::npos;)
        layout.replace(at, 15, "\"toast_other\"");
    host.owner.provider.files["toast-root.xml"] = layout;
    // The size is the same as before, but OnResize still reads the layout again and so picks up
    // the changed one.
    EXPECT_EQ(1, toasts.OnResize(800, 480));
    EXPECT_EQ(nullptr, toasts.GetPanel());
    // The clock runs on without a panel, from 1.0 s to 2.0 s in two steps. At the end the waiting
    // toast is taken from the queue and dropped, so nothing is left that could block later ones.
    toasts.Update(0.5f);
    toasts.Update(0.5f);
    EXPECT_FLOAT_EQ(-1.0f, toasts.GetElapsed()) << "the toast still ends; the next one cannot show";
    EXPECT_EQ(0, toasts.GetQueueCount());
    EXPECT_EQ(0, toasts.IsShowing());
}

TEST(ToastLayout, MissingLayoutFailsInit)
{
    CFakeToastHost host;
    CKivoToastNotification toasts;
    EXPECT_NE(1, toasts.Init(&host));
    EXPECT_EQ(nullptr, toasts.GetRoot());
    // The call is accepted even after a failed Init, but no toast comes up.
    EXPECT_EQ(1, toasts.AddToast("x", 1, 0.0f));
    EXPECT_EQ(0, toasts.IsShowing());
}

// The shipped platform pack (built with the program) holds the layout and the pictures it names.
TEST(ToastLayout, ShippedPlatformPackServesTheToast)
{
    const std::string pack = std::string(KOLVAR_BINARY_DIR) + "/bin/zodozuvarav.kmp";
    CFakeToastHost host;
    // No layout is put into the provider's map here, so the Init below has to find it in the pack.
    ASSERT_EQ(1, host.owner.provider.AddMediaPack(pack.c_str(), 1, 0)) << pack;
    for (const char* name : {"toast.png", "icon-message.png", "icon-challenge.png", "icon-achievement.png"}) {
        // Starting from null keeps the delete[] valid when the load sets no buffer. A buffer that
        // was filled belongs to the caller.
        uint8_t* buffer = nullptr;
        int size = host.owner.provider.LoadFile(name, buffer);
        delete[] buffer;
        EXPECT_GT(size, 8) << name;
    }
    CKivoToastNotification toasts;
    ASSERT_EQ(1, toasts.Init(&host));
    EXPECT_EQ(1, toasts.AddToast("from the pack", 3, 0.0f));
    EXPECT_EQ(1, toasts.IsShowing());
    // The resize rebuilds the screen for portrait, so the second area of the shipped layout is
    // tested as well.
    EXPECT_EQ(1, toasts.OnResize(480, 800));
    EXPECT_EQ(1, toasts.IsShowing()) << "both areas hold the panel and its icons";
}

}  // namespace
