// A real click: a screen built from its description, shown in a real window on a private X server,
// clicked with xdotool; its onclick fires after the button's click delay.
#include <sys/wait.h>
#include <gtest/gtest.h>

#include "../graphics/DisplayRequirement.h"
#include "Button.h"
#include "LoaderTestSupport.h"
#include "ScreenApplication.h"
#include "UIActionMap.h"
#include "UIActionSequence.h"
#include "UIXMLLoader.h"

namespace {

double g_clickedAt = 0;
int g_clicks = 0;

int Clicked(CWidget*, void*)
{
    g_clickedAt = KT_Now();
    ++g_clicks;
    return 1;
}

}  // namespace

TEST(ButtonClickX, XdotoolClickFiresOnclickAfterTheDelay)
{
    KOLVAR_SKIP_WITHOUT_DISPLAY();
    KT_SKIP_IF_TOOLKIT_STARTED();
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    CScreenApplication app;
    ASSERT_EQ(KE_OK, app.Open());

    CFakeOwner owner;
    CUIActionSequenceList sequences;
    CUIActionMap actions;
    actions.SetSequenceList(&sequences);
    actions.Register("start", WidgetEventHandler(Clicked, nullptr), 1);
    owner.provider.files["menu.xml"] =
        "<screen><element type=\"button\" name=\"start\"><position x=\"0.4\" y=\"0.4\"/>"
        "<size w=\"0.2\" h=\"0.2\"/><events><onclick action=\"start\"/></events></element></screen>";
    CWidget root;
    root.Init(&owner, &owner.provider, R(0, 0, 800, 480));
    CUIXMLLoader loader;
    ASSERT_EQ(1, loader.Init(&owner, &actions, nullptr, &root, nullptr, nullptr));
    ASSERT_EQ(1, loader.LoadFileDocument("menu.xml"));
    loader.Release();
    ASSERT_NE(nullptr, CButton::Cast(root.FindByPath("start")));
    app.root = &root;

    // The button spans (320, 192)-(480, 288): one click outside it, then one on it.
    // On a loaded machine the window may not be mapped yet when the first clicks arrive: while
    // nothing has clicked, the same two clicks are sent again once the driver has finished.
    pid_t driver = 0;
    int driverStatus = 0, attempts = 0;
    double start = KT_Now(), spawnedAt = 0;
    app.onFrame = [&](CTestApplication& a) {
        if (driver > 0 && waitpid(driver, &driverStatus, WNOHANG) == driver)
            driver = 0;
        bool retry = attempts > 0 && driver == 0 && g_clicks == 0 && KT_Now() - spawnedAt > 2.0;
        if ((a.frames == 2 || retry) && attempts < 3) {
            driver = KT_Spawn("xdotool mousemove 100 100 click 1 sleep 0.3 mousemove 400 240 click 1");
            spawnedAt = KT_Now();
            ++attempts;
        }
        if ((a.frames > 2 && g_clicks > 0 && KT_Now() - g_clickedAt > 0.3) || KT_Now() - start > 10)
            a.Close();
    };
    EXPECT_EQ(0, app.Run());
    if (driver > 0)
        waitpid(driver, &driverStatus, 0);
    EXPECT_TRUE(WIFEXITED(driverStatus) && WEXITSTATUS(driverStatus) == 0);
    app.root = nullptr;
    EXPECT_EQ(1, g_clicks) << "the click outside the button clicked nothing";
    double delay = g_clickedAt - app.releasedAt;
    // The button counts the delay in frame time from the frame that handled the release, so the
    // wall-clock gap from the recorded release can fall short of 0.15 s by part of one frame.
    EXPECT_GE(delay, 0.10) << "the onclick waits for the click delay";
    EXPECT_LT(delay, 0.5);
    root.Shutdown();
    sequences.DeleteAll();
}
