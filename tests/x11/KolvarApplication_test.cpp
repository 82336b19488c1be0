// Lifecycle, window and helpers of the engine's application, against the test Xvfb (DISPLAY) and,
// where the server must be fresh, an Xvfb of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarTestApplication.h"
#include "KolvarTextInput.h"

namespace {

// ToAscii writes into a buffer already sized from GetLength, one byte per character. An empty
// string skips the call, since there is then no character to hand over by address.
std::string Narrow(const CKolvarString& s)
{
    std::string out(static_cast<size_t>(s.GetLength()), '\0');
    if (!out.empty())
        s.ToAscii(&out[0]);
    return out;
}

// Gives the window id in the hexadecimal form that xprop takes after -id. Even a 64-bit id needs
// only 19 bytes here: 0x, sixteen digits and the terminating zero.
std::string WindowId(const CTestApplication& app)
{
    char text[32];
    snprintf(text, sizeof text, "0x%lx", app.GetWindow());
    return text;
}

}  // namespace

TEST(Application, DefaultVideoMode)
{
    CKolvarVideoMode mode;
    // Seeded with a non-zero value so that the zero expected below shows the call overwrites the
    // field instead of leaving it alone.
    mode.flags = 5;
    IKolvarApplication::GetDefaultVideoMode(mode);
    EXPECT_EQ(mode.width, 800);
    EXPECT_EQ(mode.height, 480);
    EXPECT_EQ(mode.pixelFormat, 7);
    EXPECT_EQ(mode.reserved, 0);
    EXPECT_EQ(mode.windowed, 0);
    EXPECT_EQ(mode.flags, 0u);
}

TEST(Application, StartsInitialisedAndActiveWithTheScreenSized)
{
    CTestApplication app;
    ASSERT_EQ(app.GetStartStatus(), KE_OK);
    // Construction alone already yields a start status, but the application counts as initialised
    // only once CreateWindow has succeeded.
    EXPECT_FALSE(app.IsInitialised());
    EXPECT_EQ(app.GetFrameMode(), 0);
    EXPECT_EQ(app.GetFrameValue(), 10);
    EXPECT_FLOAT_EQ(app.GetFrameDelta(), 0.00001f);
    // The application registers itself as palette provider while being constructed, before any
    // window exists. The cast gives the address of the right base, which may differ from the
    // address of the whole object.
    EXPECT_EQ(KE_GetPaletteProvider(), static_cast<IKolvarPaletteProvider*>(&app));

    CKolvarVideoMode mode;
    IKolvarApplication::GetDefaultVideoMode(mode);
    ASSERT_EQ(app.CreateWindow(nullptr, &mode), KE_OK);
    // The mode is also an output: it went in with flags 0 and a null window, and comes back marked
    // as having a window of the application's own.
    EXPECT_EQ(mode.flags, KE_VIDEOMODE_OWN_WINDOW);
    EXPECT_EQ(app.initCalls, 1);
    EXPECT_TRUE(app.IsInitialised());
    EXPECT_TRUE(app.IsActive());
    EXPECT_NE(app.GetWindow(), 0ul);
    EXPECT_EQ(app.GetGraphicsContext(), static_cast<IKolvarGraphicsContext*>(app.GetGraphicsExt()));
    EXPECT_EQ(app.GetGraphicsContext()->GetWidth(), 800);
    EXPECT_EQ(app.GetGraphicsContext()->GetHeight(), 480);
    EXPECT_EQ(app.GetClientRect().right, 800);
    EXPECT_EQ(app.GetClientRect().bottom, 480);
    EXPECT_EQ(app.GetDisplayFormat(), 7);
    EXPECT_TRUE(app.IsLandscape());
    EXPECT_EQ(Narrow(app.GetTitle()), "KolvarApplication");
}

TEST(Application, BadModesAreRefused)
{
    CTestApplication app;
    EXPECT_EQ(app.CreateWindow(nullptr, nullptr), KE_BAD_ARGUMENT);
    EXPECT_EQ(app.SetVideoMode(nullptr, 0), KE_BAD_ARGUMENT);
    // The width stays at its valid 800, so the height alone has to cause the refusal: zero,
    // negative, or too large.
    for (int side : {0, -1, 40000}) {
        CKolvarVideoMode mode;
        IKolvarApplication::GetDefaultVideoMode(mode);
        mode.height = side;
        EXPECT_EQ(app.CreateWindow(nullptr, &mode), KE_BAD_ARGUMENT) << side;
    }
    // Every refusal above must come before the init hook is reached.
    EXPECT_EQ(app.initCalls, 0);
}

TEST(Application, FailingOnInitExitsAndShutsDown)
{
    CTestApplication app;
    // The hook leaves a frame mode and a running timer behind before failing, so the shutdown has
    // something to clear: the timer count must be back at 0 afterwards.
    app.onInit = [](CTestApplication& a) {
        a.SetFrameMode(2, 3000);
        a.AddTimer(1, 10);
        return KE_NOT_FOUND;
    };
    // The hook's own status comes back through Open unchanged, not replaced by a general failure
    // code.
    EXPECT_EQ(app.Open(), KE_NOT_FOUND);
    EXPECT_EQ(app.exitCalls, 1);
    EXPECT_FALSE(app.IsInitialised());
    EXPECT_EQ(app.GetGraphicsExt(), nullptr);
    EXPECT_EQ(app.GetWindow(), 0ul);
    EXPECT_EQ(app.GetTimerCount(), 0);
}

TEST(Application, CloseDeactivatesExitsAndStops)
{
    CTestApplication app;
    ASSERT_EQ(app.Open(), KE_OK);
    app.Close();
    EXPECT_EQ(app.exitCalls, 1);
    EXPECT_FALSE(app.IsActive());
    EXPECT_FALSE(app.IsInitialised());
    EXPECT_FALSE(app.IsRunning());
    EXPECT_EQ(app.GetGraphicsExt(), nullptr);
    // A second close finds nothing left to release.
    app.Close();
    // The exit hook runs again on the second close, so an application's exit code must stand being
    // called when its resources are already gone.
    EXPECT_EQ(app.exitCalls, 2);
}

TEST(Application, NoDisplayIsStatusNineWithoutAWord)
{
    // The child has no display; whatever it writes to standard error is kept for the parent.
    char path[] = "/tmp/kolvar-nodisplay-XXXXXX";
    // mkstemp replaces the X characters in the array itself, so path afterwards holds the real
    // name used by cat and unlink.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The environment is changed in a forked child, so the parent keeps its DISPLAY for the tests
    // that follow.
    pid_t child = fork();
    if (child == 0) {
        unsetenv("DISPLAY");
        dup2(fd, 2);
        int status;
        {
            // The inner scope runs the destructor before _exit, which would skip it; anything the
            // destructor prints is therefore caught as well.
            CTestApplication app;
            status = app.GetStartStatus() == KE_SYSTEM_FAILED && app.Open() == KE_SYSTEM_FAILED &&
                             app.initCalls == 0
                         ? 0
                         : 1;
        }
        // _exit leaves out the exit handlers and stdio buffers inherited from the parent, which
        // could otherwise print the test runner's output twice.
        _exit(status);
    }
    EXPECT_EQ(KT_Wait(child), 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 0) << "standard error: " << KT_Capture(std::string("cat ") + path);
    close(fd);
    unlink(path);
}

TEST(Application, WindowCarriesTheManagerPropertiesWhenTheAtomsExist)
{
    CTestApplication app;
    ASSERT_EQ(app.GetStartStatus(), KE_OK);
    // The application's own connection keeps the server from resetting (and forgetting the atoms)
    // between the xprop calls.
    for (const char* atom : {"_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_HILDON_NON_COMPOSITED_WINDOW"})
        ASSERT_EQ(system((std::string("xprop -root -f ") + atom + " 32c -set " + atom + " 0").c_str()), 0);
    // Set before the window exists, so this title has to be kept and applied when Open creates the
    // window.
    app.SetTitle(CKolvarString("Zuzudeve Capture"));
    ASSERT_EQ(app.Open(), KE_OK);

    std::string props = KT_Capture("xprop -id " + WindowId(app));
    EXPECT_NE(props.find("WM_CLASS(STRING) = \"KolvarEngineApp\""), std::string::npos) << props;
    EXPECT_NE(props.find("WM_NAME(STRING) = \"Zuzudeve Capture\""), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_STATE(ATOM) = _NET_WM_STATE_FULLSCREEN"), std::string::npos) << props;
    EXPECT_NE(props.find("_HILDON_NON_COMPOSITED_WINDOW(CARDINAL) = 1"), std::string::npos) << props;
    EXPECT_NE(props.find("WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW"), std::string::npos) << props;
    EXPECT_NE(props.find("Client accepts input or input focus: True"), std::string::npos) << props;

    // Exactly the 15 bytes, no terminating zero.
    std::string bytes = KT_Capture("xprop -id " + WindowId(app) + " -f WM_CLASS 8x WM_CLASS");
    // The line break closing the pattern is what rules out a terminating zero: a sixteenth byte
    // would put a comma after the last 0x70.
    EXPECT_NE(bytes.find("= 0x4b, 0x6f, 0x6c, 0x76, 0x61, 0x72, 0x45, 0x6e, 0x67, 0x69, 0x6e, 0x65, "
                         "0x41, 0x70, 0x70\n"),
              std::string::npos)
        << bytes;

    // A title set later renames the window.
    app.SetTitle(CKolvarString("Second"));
    // Xlib queues requests, and xprop is a separate client. Without the round trip it could still
    // read the old name.
    XSync(app.GetDisplay(), False);
    props = KT_Capture("xprop -id " + WindowId(app) + " WM_NAME WM_ICON_NAME");
    EXPECT_NE(props.find("WM_NAME(STRING) = \"Second\""), std::string::npos) << props;
    EXPECT_NE(props.find("WM_ICON_NAME(STRING) = \"Second\""), std::string::npos) << props;
}

TEST(Application, FreshServerWithoutManagerAtomsGetsNoneOfTheirProperties)
{
    // GTK's display set-up interns the full-screen atoms itself, so only a window made without GTK
    // can find them missing; the Hildon atom is not among GTK's and is tested both ways.
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    KT_SKIP_IF_TOOLKIT_STARTED();
    // The pass without the toolkit must come first: once GTK has interned the atoms, a later
    // window on the same server could find them.
    for (bool withToolkit : {false, true}) {
        // The switch is static and has to be set before the constructor runs, because start-up
        // happens there.
        IKolvarApplication::SkipToolkitForTesting(!withToolkit);
        CTestApplication app;
        ASSERT_EQ(app.GetStartStatus(), KE_OK);
        ASSERT_EQ(app.Open(), KE_OK);
        std::string props = KT_Capture("xprop -id " + WindowId(app));
        EXPECT_NE(props.find("WM_CLASS(STRING) = \"KolvarEngineApp\""), std::string::npos) << props;
        EXPECT_EQ(props.find("_HILDON_NON_COMPOSITED_WINDOW"), std::string::npos) << props;
        // Looks at the server's atom table and not just at the window: the application may look
        // the Hildon atom up but must not create it.
        std::string atoms = KT_Capture("xlsatoms | grep HILDON");
        EXPECT_EQ(atoms, "");
        if (!withToolkit) {
            EXPECT_EQ(props.find("WM_NAME"), std::string::npos) << props;
            EXPECT_EQ(props.find("_NET_WM_STATE"), std::string::npos) << props;
            EXPECT_EQ(props.find("WM_PROTOCOLS"), std::string::npos) << props;
            EXPECT_EQ(app.GetDeleteWindowAtom(), 0ul);
            atoms = KT_Capture("xlsatoms | grep -E '_NET_WM_STATE|WM_DELETE_WINDOW'");
            EXPECT_EQ(atoms, "");
        } else {
            EXPECT_NE(props.find("_NET_WM_STATE(ATOM) = _NET_WM_STATE_FULLSCREEN"), std::string::npos)
                << props;
        }
    }
    IKolvarApplication::SkipToolkitForTesting(false);
}

TEST(Application, ScreenshotShowsTheClearColour)
{
    // Declared before the application so that it is destroyed after it; the display outlives its
    // client.
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    CTestApplication app;
    app.clearColour = 0xFF2080C0;
    ASSERT_EQ(app.Open(), KE_OK);
    std::string pixel;
    app.onFrame = [&](CTestApplication& a) {
        // Frame 3 only waits until the server has handled the drawing sent so far. The capture
        // follows one frame later, when a finished picture is on the screen.
        if (a.frames == 3) {
            XSync(a.GetDisplay(), False);
        } else if (a.frames == 4) {
            // The point 400,240 is the middle of the 800x480 window. The text output starts with a
            // header line, so tail keeps just the pixel.
            pixel = KT_Capture("import -window root -crop 1x1+400+240 -depth 8 txt:- | tail -n 1");
            // Closing from inside the frame hook is what ends Run, which then returns 0.
            a.Close();
        }
    };
    EXPECT_EQ(app.Run(), 0);
    EXPECT_NE(pixel.find("#2080C0"), std::string::npos) << pixel;
}

TEST(Application, UserDataFolderIsMadePrivateUnderHome)
{
    char pattern[] = "/tmp/kolvar-home-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // None of these three levels exists yet, so the parents must be created along with the title's
    // folder.
    std::string home = std::string(pattern) + "/not/yet/there";
    IKolvarApplication::SetUserHomeForTesting(home.c_str());
    CTestApplication app;
    struct Case {
        const char16_t* title;
        // The name is a dot plus the title, with anything but ASCII letters and digits turned into
        // an underscore. In the third title U+00E9 becomes an underscore, while U+0141 is cut to
        // 0x41, the letter A.
        const char* folder;
    } cases[] = {
        {u"Zuzudeve Capture", ".Zuzudeve_Capture"},
        {u"a.b/c-9", ".a_b_c_9"},
        {u"\u00e9t\u0141", "._tA"},  // only each unit's low 8 bits count
    };
    for (const Case& c : cases) {
        app.SetTitle(CKolvarString(c.title));
        CKolvarString out;
        EXPECT_EQ(app.GetUserDataPath(out, CKolvarString("stats.dat")), KE_OK);
        std::string folder = home + "/" + c.folder;
        EXPECT_EQ(Narrow(out), folder + "/stats.dat");
        struct stat st;
        ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;

        // The output may be the file name itself.
        CKolvarString inPlace("stats.dat");
        // Input and output are one object here, so the name has to be read before the path is
        // written over it.
        EXPECT_EQ(app.GetUserDataPath(inPlace, inPlace), KE_OK);
        EXPECT_EQ(Narrow(inPlace), folder + "/stats.dat");
    }
    IKolvarApplication::SetUserHomeForTesting(nullptr);
    ASSERT_EQ(system((std::string("rm -rf ") + pattern).c_str()), 0);

    // The real home comes from the password database, not from the environment.
    CKolvarString out;
    setenv("HOME", "/nonexistent-home", 1);
    app.SetTitle(CKolvarString(""));
    // An empty title names no folder of its own: the home itself, which exists.
    EXPECT_EQ(app.GetUserDataPath(out, CKolvarString("x")), KE_OK);
    // The real home differs between machines, so the test can only check that the value from the
    // environment was not used.
    EXPECT_EQ(Narrow(out).find("/nonexistent-home"), std::string::npos);
}

TEST(Application, DefaultPaletteAndLookup)
{
    CTestApplication app;
    // The palette is built on demand: it is null until the lookup table is first asked for, so the
    // order of these calls matters.
    EXPECT_EQ(app.GetPalette(), nullptr);
    uint8_t* lookup = app.GetPaletteLookup();
    ASSERT_NE(lookup, nullptr);
    uint32_t* palette = app.GetPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette[0x00], 0x000000u);
    EXPECT_EQ(palette[0xFF], 0xFFFFFFu);
    // 0xB6 is 101 101 10 in binary. Five sevenths of 255 gives 182, or 0xB6, and two thirds of 255
    // gives 170, or 0xAA.
    EXPECT_EQ(palette[0xB6], 0xB6B6AAu);  // red 5, green 5, blue 2
    EXPECT_EQ(palette[0x03], 0x0000FFu);
    EXPECT_EQ(lookup[0], 0);
    EXPECT_EQ(lookup[4095], 0xFF);
    // Pure 4-4-4 red 240 is nearest to 3-3-2 red 7 (255): index 0xE0.
    EXPECT_EQ(lookup[0xF00], 0xE0);
}

TEST(Application, LookupPrefersExactEntriesThenTheFirstOfEquals)
{
    CTestApplication app;
    uint32_t entries[256];
    for (uint32_t& e : entries)
        e = 0xFF808080;  // the same grey everywhere
    entries[7] = 0x00102030;
    entries[9] = 0xAA102030;  // equal in colour to entry 7, later: loses
    entries[200] = 0x00F0F0F0;
    ASSERT_EQ(app.SetPalette(entries), KE_OK);
    uint8_t* lookup = app.GetPaletteLookup();
    // The top byte is stored as given, although matching ignores it.
    EXPECT_EQ(app.GetPalette()[9], 0xAA102030u);
    EXPECT_EQ(lookup[0x123], 7);   // 0x10, 0x20, 0x30 exactly
    EXPECT_EQ(lookup[0xFFF], 200); // 0xF0F0F0 exactly
    EXPECT_EQ(lookup[0x888], 0);   // grey: the first of 253 equal entries
    // The squared distance from black to 0x102030 is 256 + 1024 + 2304 = 3584, against 49152 for
    // the grey.
    EXPECT_EQ(lookup[0x000], 7);   // black is nearest to 0x102030
}

TEST(Application, TextInputTakesTheApplicationsWindow)
{
    CTestApplication app;
    ASSERT_EQ(app.GetStartStatus(), KE_OK);
    CKolvarVideoMode mode;
    IKolvarApplication::GetDefaultVideoMode(mode);
    ASSERT_EQ(app.CreateWindow(nullptr, &mode), KE_OK);
    ASSERT_NE(app.GetWindow(), 0ul);

    CKolvarTextInput input;
    EXPECT_EQ(input.Attach(&app, CKolvarString("ab"), CKolvarString("name"), 8), KE_OK);
    // Attach must come after CreateWindow, as the input takes over the window id the application
    // has at that moment.
    EXPECT_EQ(input.m_window, (unsigned long)app.GetWindow());
}
