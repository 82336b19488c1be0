// A tab screen in a real window on a private X server: two page buttons over three pages with
// slide transitions, built from its description and clicked with xdotool; screenshots taken in
// the middle of a slide and after it show the pages moving.
#include <gtest/gtest.h>

#include "../graphics/DisplayRequirement.h"
#include "../graphics/GlesTestWindow.h"
#include "LoaderTestSupport.h"
#include "PageView.h"
#include "ScreenApplication.h"
#include "ToggleButton.h"
#include "Transition.h"
#include "UIXMLLoader.h"

namespace {

// A page of one colour: fills its screen rect, so a screenshot tells the pages apart.
class CFillWidget : public CWidget {
public:
    uint32_t colour = 0xFF000000u;
    CWidget* CreateInstance() override { return new CFillWidget(); }
    int DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect) override
    {
        // Only the part inside the clip: a sliding page reaches past the window's edge.
        const CKolvarRect& clip = context->GetClipRect();
        CKolvarRect r;
        r.Set(screenRect.left > clip.left ? screenRect.left : clip.left,
              screenRect.top > clip.top ? screenRect.top : clip.top,
              screenRect.right < clip.right ? screenRect.right : clip.right,
              screenRect.bottom < clip.bottom ? screenRect.bottom : clip.bottom);
        return r.right > r.left && r.bottom > r.top ? context->FillRect(colour, &r) : 1;
    }
};

CWidget* LoadFill(CUIXMLLoader* loader, CKolvarXMLDataNode* node, CWidget* parent, CWidget*)
{
    CFillWidget* w = new CFillWidget();
    w->Init(loader->GetOwner(), loader->GetResourceProvider(), parent->GetLocalRect());
    w->colour = loader->ReadColorWithAlpha(XMLNodeFindAttribute(node, "$color"));
    return w;
}

// The colour at a point of the root window, as ImageMagick reads it ("#RRGGBB").
std::string ScreenColour(int x, int y)
{
    std::string line = KT_Capture("import -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                                  " -depth 8 txt:- | tail -n 1");
    size_t at = line.find('#');
    return at == std::string::npos ? line : line.substr(at, 7);
}

const char* const kScreen =
    "<screen><element name=\"menu_root\"><size w=\"1\" h=\"1\"/>"
    "<element type=\"page_layout\" name=\"pages\"><size w=\"1\" h=\"0.8\"/><history max-size=\"5\"/>"
    "<transition type=\"in\" direction=\"right\" duration=\"1\"/>"
    "<transition type=\"out\" direction=\"left\" duration=\"1\"/>"
    "<element type=\"fill\" name=\"home\" color=\"C02020\"/>"
    "<element type=\"fill\" name=\"scores\" color=\"20C020\"/>"
    "<element type=\"fill\" name=\"help\" color=\"2020C0\"/></element>"
    "<element type=\"page_button\" name=\"tab_scores\"><position x=\"0\" y=\"0.8\"/><size w=\"0.5\" h=\"0.2\"/>"
    "<clickdelay value=\"0\"/><target name=\"../pages\" page=\"scores\"/></element>"
    "<element type=\"page_button\" name=\"tab_help\"><position x=\"0.5\" y=\"0.8\"/><size w=\"0.5\" h=\"0.2\"/>"
    "<clickdelay value=\"0\"/><target name=\"../pages\" page=\"help\"/></element>"
    "</element></screen>";

}  // namespace

TEST(TabDemoX, ClicksSlideThePages)
{
    KOLVAR_SKIP_WITHOUT_DISPLAY();
    KT_SKIP_IF_TOOLKIT_STARTED();
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    CScreenApplication app;
    app.clearColour = 0xFF000000u;
    app.fixedDt = 0.05f;  // 20 frames per one-second slide, however fast the machine draws
    ASSERT_EQ(KE_OK, app.Open());

    CFakeOwner owner;
    owner.provider.files["tabs.xml"] = kScreen;
    CUIElementFactoryMap extras;
    extras.Add(CKolvarHashKey(CKolvarString("fill")), CUIElementFactory(LoadFill, nullptr));
    CWidget root;
    root.Init(&owner, &owner.provider, R(0, 0, 800, 480));
    CUIXMLLoader loader;
    ASSERT_EQ(1, loader.Init(&owner, nullptr, &extras, &root, nullptr, nullptr));
    ASSERT_EQ(1, loader.LoadFileDocument("tabs.xml"));
    loader.Release();
    CPageView* pages = CPageView::Cast(root.FindByPath("//pages"));
    ASSERT_NE(nullptr, pages);
    ASSERT_EQ(2, pages->GetTransitionCount());
    app.root = &root;

    // Each click on a tab, then a screenshot half-way through the slide and one after it.
    struct Shot {
        std::string left, right;
    };
    std::vector<Shot> shots;
    const char* const clicks[] = {"xdotool mousemove 200 440 click 1", "xdotool mousemove 600 440 click 1"};
    int step = 0;
    pid_t driver = 0;
    int settledFrames = 0;
    double start = KT_Now();
    app.onFrame = [&](CTestApplication& a) {
        if (a.frames == 1)
            PinGlDriver();  // its leaks stay nameable for the leak checker's suppressions
        if (KT_Now() - start > 20 || step >= 4) {
            a.Close();
            return;
        }
        CTransition* in = pages->FindTransition(CTransition::KEY_IN);
        if (step % 2 == 0) {
            // Waiting for the click's slide to pass its middle.
            if (!driver && a.frames > 2 && !in->IsRunning())
                driver = KT_Spawn(clicks[step / 2]);
            if (in->IsRunning() && in->GetElapsed() >= 0.5f) {
                XSync(a.GetDisplay(), False);
                shots.push_back({ScreenColour(100, 200), ScreenColour(700, 200)});
                ++step;
                settledFrames = 0;
            }
        } else if (!in->IsRunning() && ++settledFrames == 3) {
            XSync(a.GetDisplay(), False);
            shots.push_back({ScreenColour(100, 200), ScreenColour(700, 200)});
            KT_Wait(driver);
            driver = 0;
            ++step;
        }
    };
    EXPECT_EQ(0, app.Run());
    if (driver)
        KT_Wait(driver);
    app.root = nullptr;
    ASSERT_EQ(4u, shots.size()) << "timed out at step " << step;
    EXPECT_EQ("#C02020", shots[0].left) << "mid-slide: home still shows on the left";
    EXPECT_EQ("#20C020", shots[0].right) << "mid-slide: scores came in from the right";
    EXPECT_EQ("#20C020", shots[1].left) << "after the slide: scores everywhere";
    EXPECT_EQ("#20C020", shots[1].right);
    EXPECT_EQ("#20C020", shots[2].left) << "second tab, mid-slide";
    EXPECT_EQ("#2020C0", shots[2].right);
    EXPECT_EQ("#2020C0", shots[3].left);
    EXPECT_EQ("#2020C0", shots[3].right);
    EXPECT_EQ(2, pages->GetCurrentIndex());
    EXPECT_EQ(1, CToggleButton::Cast(root.FindByPath("//tab_help"))->GetState());
    EXPECT_EQ(0, CToggleButton::Cast(root.FindByPath("//tab_scores"))->GetState());
    root.Shutdown();
}
