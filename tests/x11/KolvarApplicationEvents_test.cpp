// X input reaching the application's callbacks: real events from xdotool (XTEST) and a small Xlib
// client, dispatched by the real run loop.
#include <X11/Xatom.h>
#include <string.h>
#include <gtest/gtest.h>

#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarTestApplication.h"

namespace {

std::string WindowId(const IKolvarApplication& app)
{
    char text[32];
    snprintf(text, sizeof text, "%lu", app.GetWindow());
    return text;
}

// Runs the application's loop; once the loop is running, command goes to the shell (with %W the
// window id); the loop ends when done() says so or after 10 s.
void Drive(CTestApplication& app, const std::string& command, std::function<bool(CTestApplication&)> done)
{
    pid_t driver = 0;
    double start = KT_Now();
    app.onFrame = [&](CTestApplication& a) {
        if (a.frames == 2) {
            std::string line = command;
            for (size_t at; (at = line.find("%W")) != std::string::npos;)
                line.replace(at, 2, WindowId(a));
            driver = KT_Spawn(line);
        }
        if ((a.frames > 2 && done(a)) || KT_Now() - start > 10)
            a.Close();
    };
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(KT_Wait(driver), 0) << command;
    EXPECT_LT(KT_Now() - start, 10) << "timed out: " << command;
}

const std::vector<std::string> kPointer = {"down", "down_unit", "move", "move_unit", "up", "up_unit"};

}  // namespace

TEST(Events, ClickReachesPixelAndUnitCallbacks)
{
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    CTestApplication app;
    ASSERT_EQ(app.Open(), KE_OK);
    Drive(app, "xdotool mousemove 400 240 click 1", [](CTestApplication& a) { return a.Count("up_unit") > 0; });
    EXPECT_EQ(app.Names(kPointer),
              (std::vector<std::string>{"down(0,400,240)", "down_unit(0,0,0)", "up(0,400,240)", "up_unit(0,0,0)"}));
    const CTestCall* down = app.Find("down_unit");
    const CTestCall* up = app.Find("up_unit");
    ASSERT_TRUE(down && up);
    EXPECT_FLOAT_EQ(down->ux, 0.5f);
    EXPECT_FLOAT_EQ(down->uy, 0.5f);
    EXPECT_FLOAT_EQ(up->ux, 0.5f);
    EXPECT_FLOAT_EQ(up->uy, 0.5f);
}

TEST(Events, MotionWithAnotherButtonHeldStartsOneMainPress)
{
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    CTestApplication app;
    ASSERT_EQ(app.Open(), KE_OK);
    // A right-button drag, motion with nothing held, then a left click.
    Drive(app,
          "xdotool mousemove 100 100 mousedown 3 mousemove 200 120 mousemove 300 140 mousemove 400 160 "
          "mouseup 3 mousemove 500 200 mousemove 510 210 click 1",
          [](CTestApplication& a) {
              for (const CTestCall& call : a.calls)
                  if (call.name == "up_unit" && call.a == 0)
                      return true;
              return false;
          });
    // X button 3 is engine button 2; the first motion presses button 0 without its unit form,
    // later motions move it.
    std::vector<std::string> names = app.Names(kPointer);
    ASSERT_GE(names.size(), 10u);
    EXPECT_EQ(names[0], "down(2,100,100)");
    EXPECT_EQ(names[1], "down_unit(2,0,0)");
    EXPECT_EQ(names[2], "down(0,200,120)");
    EXPECT_EQ(app.Count("move"), app.Count("move_unit"));
    EXPECT_GE(app.Count("move"), 1);
    // Releasing button 3 also ends the press that motion began (in its pixel form, as it began):
    // motion with nothing held calls nothing, and the left click is a whole click.
    const std::vector<std::string> tail(names.end() - 7, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"up(2,400,160)", "up_unit(2,0,0)", "up(0,400,160)",
                                              "down(0,510,210)", "down_unit(0,0,0)", "up(0,510,210)",
                                              "up_unit(0,0,0)"}));
    EXPECT_EQ(app.Count("down"), 3);
    EXPECT_EQ(app.Count("up"), 3);
    EXPECT_EQ(app.GetPointerButtons(), 0u);
}

TEST(Events, KeysGiveKeysymAndFirstCharacter)
{
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    CTestApplication app;
    ASSERT_EQ(app.Open(), KE_OK);
    Drive(app, "xdotool mousemove 400 240 key a KP_Enter shift+b Left x",
          [](CTestApplication& a) { return a.Count("char") >= 4; });
    EXPECT_EQ(app.Names({"key", "char"}),
              (std::vector<std::string>{
                  "key(97,0,0)", "char(97,0,0)",        // a
                  "key(65293,0,0)", "char(13,0,0)",     // keypad Enter reported as Return
                  "key(65505,0,0)",                     // Shift_L: no text
                  "key(98,0,0)", "char(66,0,0)",        // the unshifted keysym, the shifted text
                  "key(65361,0,0)",                     // Left: no text
                  "key(120,0,0)", "char(120,0,0)",
              }));
}

TEST(Events, ResizeReachesOnResizeOnce)
{
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    CTestApplication app;
    ASSERT_EQ(app.Open(), KE_OK);
    // The move repeats the size and must not count; the resize must, once.
    Drive(app, "xdotool windowmove %W 0 0 && sleep 0.2 && xdotool windowsize %W 640 400 && sleep 0.3 && "
               "xdotool windowmove %W 0 0",
          [](CTestApplication& a) { return a.Count("resize") > 0 && a.frames > 40; });
    EXPECT_EQ(app.Names({"resize"}), std::vector<std::string>{"resize(640,400,0)"});
    EXPECT_EQ(app.GetClientRect().right, 640);
    EXPECT_EQ(app.GetClientRect().bottom, 400);
}

TEST(Events, ResizeOfTheScreenFollowsTheWindow)
{
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    CTestApplication app;
    ASSERT_EQ(app.Open(), KE_OK);
    Drive(app, "xdotool windowsize %W 480 800", [](CTestApplication& a) { return a.Count("resize") > 0; });
    EXPECT_EQ(app.Names({"resize"}), std::vector<std::string>{"resize(480,800,0)"});
}

TEST(Events, DeleteRequestEndsRunAfterOnExit)
{
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    KT_SKIP_IF_TOOLKIT_STARTED();
    CTestApplication app;
    ASSERT_EQ(app.Open(), KE_OK);
    ASSERT_NE(app.GetDeleteWindowAtom(), 0ul);
    Window window = app.GetWindow();
    int sent = 0;
    double start = KT_Now();
    app.onFrame = [&](CTestApplication& a) {
        if (a.frames == 2 || a.frames == 5) {
            // A window manager's client: another connection that asks the window to close.
            Display* manager = XOpenDisplay(nullptr);
            ASSERT_NE(manager, nullptr);
            XEvent event;
            memset(&event, 0, sizeof event);
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom(manager, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            // First some other message, which must do nothing; then the delete request.
            event.xclient.data.l[0] = a.frames == 2 ? static_cast<long>(XInternAtom(manager, "WM_TAKE_FOCUS", False))
                                                    : static_cast<long>(XInternAtom(manager, "WM_DELETE_WINDOW", True));
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(manager, window, False, NoEventMask, &event);
            XCloseDisplay(manager);
            ++sent;
        }
        if (KT_Now() - start > 10)
            a.Close();
    };
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(app.exitCalls, 1);
    EXPECT_FALSE(app.IsInitialised());
    EXPECT_FALSE(app.IsActive());
    EXPECT_EQ(app.GetGraphicsExt(), nullptr);
    EXPECT_LT(KT_Now() - start, 10);
}

TEST(Events, FocusLossDeactivatesAndForgetsHeldButtons)
{
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    CTestApplication app;
    ASSERT_EQ(app.Open(), KE_OK);
    pid_t press = 0, later = 0;
    double start = KT_Now();
    app.onFrame = [&](CTestApplication& a) {
        // The window takes the focus explicitly, as under a window manager; the focus events of
        // that change are handled before the next frame and are not part of the test.
        if (a.frames == 1) {
            XSetInputFocus(a.GetDisplay(), a.GetWindow(), RevertToNone, CurrentTime);
            XSync(a.GetDisplay(), False);
        }
        if (a.frames == 3) {
            a.calls.clear();
            press = KT_Spawn("xdotool mousemove 400 240 mousedown 1");
        }
        // Held: the focus goes to the root window; the release and the refocus follow while the
        // application is inactive and come in after its sleep.
        if (!later && a.Count("down") == 1) {
            XSetInputFocus(a.GetDisplay(), DefaultRootWindow(a.GetDisplay()), RevertToNone, CurrentTime);
            XSync(a.GetDisplay(), False);
            later = KT_Spawn("sleep 0.2; xdotool mouseup 1; sleep 0.2; xdotool windowfocus " + WindowId(a));
        }
        if ((later && a.Count("active") >= 2) || KT_Now() - start > 10)
            a.Close();

    };
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(KT_Wait(press), 0);
    EXPECT_EQ(KT_Wait(later), 0);
    EXPECT_EQ(app.Names({"active", "down", "up"}),
              (std::vector<std::string>{"down(0,400,240)", "active(0,0,0)", "active(1,0,0)"}));
    EXPECT_LT(KT_Now() - start, 10);
}

// Before the window exists there is no context to compare a size against: the event is ignored.
TEST(Events, ConfigureNotifyBeforeTheWindowExistsIsIgnored)
{
    CTestApplication app;
    XEvent event;
    memset(&event, 0, sizeof event);
    event.type = ConfigureNotify;
    event.xconfigure.width = 640;
    event.xconfigure.height = 400;
    EXPECT_EQ(app.HandleEvent(&event), 1);
    EXPECT_EQ(app.Count("resize"), 0);
    EXPECT_FALSE(app.IsInitialised());
}
