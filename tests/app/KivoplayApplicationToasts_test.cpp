// The application's toasts in its own window on an X server of the test's own: made by the real
// start-up from the platform pack's screen and handed to the state list, a toast that rises into
// view (screenshots read back from the server, copies in build/screenshots) and is dismissed by a
// real click (xdotool), released before the states on the way out; without the screen the
// program runs on with no toasts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../x11/KolvarTestApplication.h"
#include "AppTestSupport.h"
#include "KivoHostedGame.h"
#include "KivoOverlay.h"
#include "KivoResourceManager.h"
#include "KivoState.h"
#include "KivoplayApplication.h"
#include "KolvarGraphicsContext.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "KolvarTimer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "LeakCheckPause.h"

namespace {

// The engine's clock while the toast test runs: real time, but moved on only by the driver's
// frames and by at most 20 ms a frame. On a crowded machine frames come a quarter second apart or
// more, and the toast's half-second rise would be over between two screenshots.
class CFrameBoundClock {
public:
    CFrameBoundClock()
    {
        Now() = KE_GetClockNanoseconds();
        LastReal() = Real();
        KE_SetClockSourceForTesting(&Read);
    }
    ~CFrameBoundClock() { KE_SetClockSourceForTesting(nullptr); }
    CFrameBoundClock(const CFrameBoundClock&) = delete;
    CFrameBoundClock& operator=(const CFrameBoundClock&) = delete;

    static void Step()
    {
        const int64_t real = Real();
        Now() += std::min<int64_t>(real - LastReal(), 20000000);
        LastReal() = real;
    }

private:
    static int64_t Real()
    {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    }
    static std::atomic<int64_t>& Now()
    {
        static std::atomic<int64_t> now{0};
        return now;
    }
    static int64_t& LastReal()
    {
        static int64_t last = 0;
        return last;
    }
    static int64_t Read() { return Now().load(); }
};

// The software GL driver compiles the toast's blended draws into code of its own on first use,
// and the leak checker cannot trace those blocks to the driver: what is allocated while the toast
// first rises is not checked. Everything before (the screen's load) and after is.
void PauseLeakChecks(bool pause)
{
#ifdef KIVO_LEAK_CHECK_PAUSE
    if (pause)
        __lsan_disable();
    else
        __lsan_enable();
#else
    (void)pause;
#endif
}

const std::string kBin = std::string(KOLVAR_BINARY_DIR) + "/bin/";
const std::string kShots = std::string(KOLVAR_BINARY_DIR) + "/screenshots/";
const uint32_t kBackground = 0xFF5A3C28u;  // ARGB: a flat brown nothing else draws

// An RGB screenshot of the whole server, taken by ImageMagick and read back from its PPM copy.
struct CShot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Reads the root window back from the server on a connection of its own (quick enough not to
    // hold the frame that takes it), and writes a PPM copy to path for review.
    bool Take(const std::string& path)
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        Window root = DefaultRootWindow(display);
        XWindowAttributes attributes;
        XImage* image = nullptr;
        if (XGetWindowAttributes(display, root, &attributes))
            image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (image) {
            width = image->width;
            height = image->height;
            rgb.resize((size_t)width * height * 3);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const unsigned long p = XGetPixel(image, x, y);
                    uint8_t* out = &rgb[((size_t)y * width + x) * 3];
                    out[0] = (uint8_t)(p >> 16);
                    out[1] = (uint8_t)(p >> 8);
                    out[2] = (uint8_t)p;
                }
            XDestroyImage(image);
        }
        XCloseDisplay(display);
        if (!image)
            return false;
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", width, height);
            std::fwrite(rgb.data(), 1, rgb.size(), f);
            std::fclose(f);
        }
        return true;
    }
    // The share of the row's pixels in [left, right) that differ clearly from the background.
    double Covered(int y, int left, int right) const
    {
        int n = 0;
        for (int x = left; x < right; ++x) {
            const uint8_t* p = &rgb[((size_t)y * width + x) * 3];
            int d = std::abs(p[0] - 0x5A) + std::abs(p[1] - 0x3C) + std::abs(p[2] - 0x28);
            n += d > 24 ? 1 : 0;
        }
        return (double)n / (right - left);
    }
    // The pixels in the rectangle that are light (the icon's and the message's, on the dark pill).
    int Light(int left, int top, int right, int bottom) const
    {
        int n = 0;
        for (int y = top; y < bottom && y < height; ++y)
            for (int x = left; x < right && x < width; ++x) {
                const uint8_t* p = &rgb[((size_t)y * width + x) * 3];
                n += (p[0] + p[1] + p[2] > 450) ? 1 : 0;
            }
        return n;
    }
    // The first row from the top across which the toast's pill lies (mostly covered between the
    // pill's sides), or height when it is not on screen.
    int PillTop() const
    {
        for (int y = 0; y < height; ++y)
            if (Covered(y, width / 4, width * 3 / 4) > 0.6)
                return y;
        return height;
    }
};

struct CSeen {
    std::vector<int> riseTops;    // the pill's top in each screenshot while it rises
    std::vector<int> tops;        // the pill's top in the two at rest and the one after the click
    int lightLeft = -1, lightRight = -1;  // light pixels inside the resting pill: icon, message
    int shownAfterAdd = -1;
    int shownBeforeClick = -1;
    float dismissedAfter = -1.0f;  // seconds from the click until the toast was gone
    int toastsAtDeinit = -1;       // whether the state list still held toasts when this state went
    int frames = 0;
    int shotsOk = 1;
};

// A plain screen under the toasts. It raises a 20-second toast, takes three screenshots while it
// rises and one at rest, clicks the pill and waits for it to go, then finishes.
class CToastDriver : public IKivoState {
public:
    CToastDriver(CKivoplayApplication* app, CSeen& seen) : m_app(app), m_seen(seen) {}
    ~CToastDriver() override
    {
        KT_Wait(m_clicker);
        if (m_checksPaused)
            PauseLeakChecks(false);
    }
    int Init(CKivoplayApplication*) override { return 1; }
    void Deinit() override { m_seen.toastsAtDeinit = m_app->GetStateStack().GetToasts() ? 1 : 0; }
    int Enter() override { return 1; }
    void Leave() override {}
    int Update(float seconds) override
    {
        CFrameBoundClock::Step();
        ++m_seen.frames;
        IKivoToastOverlay* toasts = m_app->GetStateStack().GetToasts();
        if (m_seen.frames == 10) {
            if (toasts) {
                PauseLeakChecks(true);
                m_checksPaused = true;
            }
            m_app->ShowNotification(CKolvarString("A toast from the test"), 20.0f, 1);
            m_seen.shownAfterAdd = toasts && toasts->IsShowing();
            m_clock = 0.0f;
            return 1;
        }
        if (m_seen.frames < 10)
            return 1;
        if (!toasts) {
            // Nothing to watch: a few more frames show the program goes on, then it ends.
            if (m_seen.frames >= 40)
                RequestFinish();
            return 1;
        }
        // While it rises (its first half second), a screenshot on every frame: the clock moves at
        // most 20 ms a frame, so a crowded machine's slow frames still fall inside the rise.
        if (m_clock < 0.7f) {
            CShot shot;
            const std::string path = kShots + "app-toast-rise-" + std::to_string(m_seen.riseTops.size()) + ".ppm";
            if (shot.Take(path))
                m_seen.riseTops.push_back(shot.PillTop());
            else
                m_seen.shotsOk = 0;
        } else if (m_checksPaused) {
            PauseLeakChecks(false);
            m_checksPaused = false;
        }
        m_clock += seconds;
        // Then twice at rest.
        static const float kShotTimes[] = {1.0f, 1.5f};
        if (m_shot < 2 && m_clock >= kShotTimes[m_shot]) {
            CShot shot;
            const std::string path = kShots + "app-toast-rest-" + std::to_string(m_shot) + ".ppm";
            if (shot.Take(path))
                m_seen.tops.push_back(shot.PillTop());
            else
                m_seen.shotsOk = 0;
            ++m_shot;
            if (m_shot == 2 && !m_seen.tops.empty() && m_seen.tops.back() < shot.height) {
                // Inside the pill's golden rim: the icon in its left sixth, the message after it.
                const int top = m_seen.tops.back() + 8, bottom = m_seen.tops.back() + 48;
                m_seen.lightLeft = shot.Light(172, top, 240, bottom);
                m_seen.lightRight = shot.Light(250, top, 628, bottom);
                m_seen.shownBeforeClick = toasts && toasts->IsShowing();
                const int x = shot.width / 2, y = m_seen.tops.back() + 20;
                m_clicker = KT_Spawn("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
                m_clickAt = m_clock;
            }
        }
        if (m_clickAt >= 0.0f && m_seen.dismissedAfter < 0.0f && toasts && !toasts->IsShowing()) {
            m_seen.dismissedAfter = m_clock - m_clickAt;
            m_goneAt = m_seen.frames;
        }
        // The screen as drawn after the toast went (a shot shows the frame before it).
        if (m_goneAt > 0 && m_seen.frames == m_goneAt + 2) {
            CShot shot;
            if (shot.Take(kShots + "app-toast-dismissed.ppm"))
                m_seen.tops.push_back(shot.PillTop());
            // Ending the program, not this state: the exit after this frame releases what is left.
            m_app->Quit();
        }
        // No click arrived, or the toast ran its course: end well before the toast's 20 s.
        if (m_clock > 6.0f)
            RequestFinish();
        return 1;
    }
    void Render() override
    {
        if (IKolvarGraphicsContext* screen = m_app->GetGraphicsContext())
            screen->FillRect(kBackground, nullptr);
    }

private:
    CKivoplayApplication* m_app;
    CSeen& m_seen;
    float m_clock = 0.0f;
    float m_clickAt = -1.0f;
    int m_shot = 0;
    pid_t m_clicker = 0;
    bool m_checksPaused = false;
    int m_goneAt = 0;
};

// The application's own toast set-up, without the rest of the platform load: first with no
// platform pack (the screen cannot be built), then, when withPack, with the built pack.
class CToastApplication : public CKivoplayApplication {
public:
    CToastApplication(CSeen& seen, bool withPack) : m_seen(seen), m_withPack(withPack) {}
    int OnInit() override
    {
        SetFrameMode(KE_FRAME_MODE_IDLE, 3000);
        CKivoResourceManager::Init(this, nullptr);
        CreateToasts();
        toastsWithoutPack = GetStateStack().GetToasts() != nullptr;
        if (m_withPack) {
            for (const char* pack : {"zodozuvarav.kmp", "zuredorav_480.kmp"})
                if (AddMediaPack(CKolvarString((kBin + pack).c_str()), 1, 0) != 1)
                    return KE_NOT_FOUND;
            SetTheme("devudizu-rizad");
            CreateToasts();
            toastsWithPack = GetStateStack().GetToasts() != nullptr;
        }
        return PushState(new CToastDriver(this, m_seen));
    }
    int GetUserDataPath(CKolvarString& out, const CKolvarString& fileName) override
    {
        out = CKolvarString(m_home.Path().c_str());
        out.AppendChar(u'/');
        out.Append(fileName);
        return 1;
    }

    int toastsWithoutPack = -1;
    int toastsWithPack = -1;

private:
    CSeen& m_seen;
    bool m_withPack;
    CScratchFolder m_home;
};

bool DisplayOrSkip()
{
    if (std::getenv("DISPLAY"))
        return true;
    if (std::getenv("KOLVAR_REQUIRE_DISPLAY"))
        ADD_FAILURE() << "no X display, though this run requires one";
    return false;
}

TEST(ApplicationToasts, ToastRisesIntoViewAndAClickDismissesIt)
{
    if (!DisplayOrSkip())
        GTEST_SKIP() << "no X display";
    KT_SKIP_IF_TOOLKIT_STARTED();
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    std::system(("mkdir -p '" + kShots + "'").c_str());

    CFrameBoundClock clock;
    CSeen seen;
    CToastApplication app(seen, true);
    CKivoHostedGame game;
    ASSERT_EQ(KE_OK, app.Init(nullptr, 800, 480, &game));
    EXPECT_EQ(0, app.Run());

    EXPECT_EQ(0, app.toastsWithoutPack) << "the screen comes from the platform pack";
    EXPECT_EQ(1, app.toastsWithPack);
    EXPECT_EQ(1, seen.shownAfterAdd);
    EXPECT_EQ(1, seen.shotsOk);
    ASSERT_EQ(3u, seen.tops.size()) << "two shots at rest and one after the click";
    const int rest = seen.tops[0];
    EXPECT_EQ(rest, seen.tops[1]);
    EXPECT_LT(rest, 480 - 48) << "the pill is in view";
    // Rising from below the bottom edge: never lower than in the shot before, never above its
    // rest, caught part of the way up at least once.
    ASSERT_GE(seen.riseTops.size(), 2u);
    int partway = 0;
    for (size_t i = 0; i < seen.riseTops.size(); ++i) {
        SCOPED_TRACE(i);
        if (i > 0)
            EXPECT_LE(seen.riseTops[i], seen.riseTops[i - 1]);
        EXPECT_GE(seen.riseTops[i], rest);
        partway += (seen.riseTops[i] > rest && seen.riseTops[i] < 480) ? 1 : 0;
    }
    EXPECT_GT(partway, 0);
    EXPECT_GT(seen.riseTops.front(), rest) << "the first frame shows the toast below its rest";
    EXPECT_EQ(1, seen.shownBeforeClick);
    EXPECT_GT(seen.lightLeft, 100) << "the message icon is drawn on the pill";
    EXPECT_GT(seen.lightRight, 100) << "the message is drawn on the pill";
    // A click jumps to the last half second: gone long before the toast's 20 s.
    EXPECT_GE(seen.dismissedAfter, 0.0f) << "the click did not dismiss the toast";
    EXPECT_LT(seen.dismissedAfter, 2.0f);
    EXPECT_EQ(480, seen.tops[2]) << "no pill after the dismissal";
    // On the way out the toasts go with the overlays, before the states.
    EXPECT_EQ(0, seen.toastsAtDeinit);
    EXPECT_EQ(nullptr, app.GetStateStack().GetToasts());
}

TEST(ApplicationToasts, WithoutTheScreenTheProgramRunsOnWithNoToasts)
{
    if (!DisplayOrSkip())
        GTEST_SKIP() << "no X display";
    KT_SKIP_IF_TOOLKIT_STARTED();
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    std::system(("mkdir -p '" + kShots + "'").c_str());

    CSeen seen;
    CToastApplication app(seen, false);
    CKivoHostedGame game;
    ASSERT_EQ(KE_OK, app.Init(nullptr, 800, 480, &game));
    EXPECT_EQ(0, app.Run());
    EXPECT_EQ(0, app.toastsWithoutPack);
    // The driver asked for a toast, which went nowhere, and kept running to its own end.
    EXPECT_EQ(0, seen.shownAfterAdd);
    EXPECT_GT(seen.frames, 10);
    EXPECT_EQ(0, seen.toastsAtDeinit);
}

// The whole start-up up to the first states: the real platform load from the program's folder,
// then, in place of the intro and the title, a state that looks at the toasts and closes.
class CStartedApplication : public CKivoplayApplication {
public:
    int GetUserDataPath(CKolvarString& out, const CKolvarString& fileName) override
    {
        out = CKolvarString(m_home.Path().c_str());
        out.AppendChar(u'/');
        out.Append(fileName);
        return 1;
    }

protected:
    int PushStartStates() override { return PushState(new CCheckingState(this)); }

private:
    class CCheckingState : public IKivoState {
    public:
        explicit CCheckingState(CKivoplayApplication* app) : m_app(app) {}
        int Init(CKivoplayApplication*) override { return 1; }
        void Deinit() override
        {
            std::printf("toasts at exit: %d\n", m_app->GetStateStack().GetToasts() ? 1 : 0);
        }
        int Enter() override { return 1; }
        void Leave() override {}
        int Update(float) override
        {
            if (++m_frames == 3) {
                IKivoToastOverlay* toasts = m_app->GetStateStack().GetToasts();
                m_app->ShowNotification(CKolvarString("started"), 0.0f, 1);
                std::printf("toasts: %d showing: %d\n", toasts ? 1 : 0, toasts && toasts->IsShowing() ? 1 : 0);
                std::fflush(stdout);
                m_app->Quit();
            }
            return 1;
        }
        void Render() override {}

    private:
        CKivoplayApplication* m_app;
        int m_frames = 0;
    };
    CScratchFolder m_home;
};

// The program's folder is found from the running binary: this test's binary, linked into a
// scratch folder beside links to the built packs, runs this case again as the child.
TEST(ApplicationToasts, RealStartMakesTheToastsAndHandsThemToTheStateList)
{
    if (!DisplayOrSkip())
        GTEST_SKIP() << "no X display";
    if (std::getenv("KIVO_TOAST_START_CHILD")) {
        CStartedApplication app;
        CKivoHostedGame game;
        ASSERT_EQ(KE_OK, app.Init(nullptr, 800, 480, &game));
        EXPECT_EQ(0, app.Run());
        std::fflush(stdout);
        return;
    }
    KT_SKIP_IF_TOOLKIT_STARTED();
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    // In the build folder, where the test's binary is, so that it can be linked rather than copied.
    std::string pattern = std::string(KOLVAR_BINARY_DIR) + "/toast-start.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    const std::string folder = pattern;
    char self[1024];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    const std::string child = folder + "/test_app";
    if (link(self, child.c_str()) != 0) {
        ASSERT_EQ(0, std::system(("cp '" + std::string(self) + "' '" + child + "'").c_str()));
    }
    DIR* bin = opendir(kBin.c_str());
    ASSERT_NE(nullptr, bin);
    while (dirent* entry = readdir(bin)) {
        const std::string name = entry->d_name;
        const bool pack = name.size() > 4 && name.compare(name.size() - 4, 4, ".kmp") == 0;
        if (pack || name == "kivoplay.xml") {
            ASSERT_EQ(0, symlink((kBin + name).c_str(), (folder + "/" + name).c_str())) << name;
        }
    }
    closedir(bin);
    // Sound into nothing; the GL driver's compiled code is not the program's leak.
    std::ofstream(folder + "/asound.conf") << "pcm.!default {\n  type null\n}\n";
    const std::string command =
        "cd '" + folder + "' && KIVO_TOAST_START_CHILD=1 ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:'" + folder +
        "/asound.conf' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ./test_app "
        "--gtest_filter=ApplicationToasts.RealStartMakesTheToastsAndHandsThemToTheStateList 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    const int status = pclose(pipe);
    std::system(("rm -rf '" + folder + "'").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    // Made after the platform packs were opened, on the list, showing a toast; gone before the
    // states on the way out.
    EXPECT_NE(std::string::npos, out.find("toasts: 1 showing: 1")) << out;
    EXPECT_NE(std::string::npos, out.find("toasts at exit: 0")) << out;
}

}  // namespace
