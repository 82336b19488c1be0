// The application's frames through the engine's real run loop on the test X server: the idle
// pacing it selects and the toasts that keep it at full rate while they animate.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "../x11/KolvarTestApplication.h"
#include "KivoHostedGame.h"
#include "KivoOverlay.h"
#include "KivoState.h"
#include "KivoplayApplication.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "LeakCheckPause.h"

#include <GLES2/gl2.h>


namespace {

uint32_t NowMs()
{
    using namespace std::chrono;
    return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Records the time of every frame; finishes after the run's length, which empties the list and
// so ends the program.
class CTimingState : public IKivoState {
public:
    CTimingState(std::vector<uint32_t>& frames, uint32_t lengthMs) : m_frames(frames), m_lengthMs(lengthMs) {}
    int Init(CKivoplayApplication*) override
    {
        m_start = NowMs();
        return 1;
    }
    void Deinit() override {}
    int Enter() override { return 1; }
    void Leave() override {}
    int Update(float) override
    {
        uint32_t now = NowMs() - m_start;
        m_frames.push_back(now);
        if (now >= m_lengthMs)
            RequestFinish();
        return 1;
    }
    void Render() override {}

private:
    std::vector<uint32_t>& m_frames;
    uint32_t m_lengthMs;
    uint32_t m_start = 0;
};

// Toasts that animate from the start to the end of the run: they reset the idle countdown on
// every update, as a rising toast does.
class CAnimatingToasts : public IKivoToastOverlay {
public:
    explicit CAnimatingToasts(IKolvarApplication* application) : m_application(application) {}
    void Update(float) override { m_application->ResetIdle(); }
    void Render() override {}
    int IsFinished() override { return 0; }
    int IsShowing() override { return 1; }
    void Release() override {}
    void OnResize(int, int) override {}
    int OnPointerDown(int, int, int) override { return 0; }
    int OnPointerMove(int, int, int) override { return 0; }
    int OnPointerUp(int, int, int) override { return 0; }
    int GetShownKind() override { return 0; }
    void AddToast(const CKolvarString&, int, float) override {}

private:
    IKolvarApplication* m_application;
};

// The application's own pacing and frame, with one timing state in place of the platform load.
class CPacedApplication : public CKivoplayApplication {
public:
    CPacedApplication(std::vector<uint32_t>& frames, uint32_t lengthMs, bool animate)
        : m_frames(frames), m_lengthMs(lengthMs), m_animate(animate)
    {
    }
    int OnInit() override
    {
        SetFrameMode(KE_FRAME_MODE_IDLE, 3000);
        if (m_animate)
            GetStateStack().SetToasts(new CAnimatingToasts(this));
        return PushState(new CTimingState(m_frames, m_lengthMs));
    }

private:
    std::vector<uint32_t>& m_frames;
    uint32_t m_lengthMs;
    bool m_animate;
};

int FramesBetween(const std::vector<uint32_t>& frames, uint32_t fromMs, uint32_t toMs)
{
    int n = 0;
    for (uint32_t t : frames)
        n += (t >= fromMs && t < toMs) ? 1 : 0;
    return n;
}

void RunFor(std::vector<uint32_t>& frames, uint32_t lengthMs, bool animate)
{
    CPacedApplication application(frames, lengthMs, animate);
    CKivoHostedGame game;
    ASSERT_EQ(KE_OK, application.Init(nullptr, 240, 320, &game));
    EXPECT_EQ(0, application.Run());
}

bool HaveDisplay()
{
    return std::getenv("DISPLAY") != nullptr;
}

TEST(KivoplayApplicationLoop, IdleFramesSlowToFourASecondAndAnimatingToastsKeepFullRate)
{
    if (!HaveDisplay()) {
        if (std::getenv("KOLVAR_REQUIRE_DISPLAY"))
            FAIL() << "no X display, though this run requires one";
        GTEST_SKIP() << "no X display";
    }
    KT_SKIP_IF_TOOLKIT_STARTED();
    // A server of its own: windows of tests running beside it on the shared server would send
    // this window events, and every event resets the idle clock.
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    std::vector<uint32_t> idle;
    RunFor(idle, 5000, false);
    // Before 3 s the frames run back to back; from 3.3 s on each ends with a 250 ms sleep.
    EXPECT_GT(FramesBetween(idle, 500, 2500), 20);
    int slow = FramesBetween(idle, 3500, 5000);
    EXPECT_GE(slow, 4);
    EXPECT_LE(slow, 7);

    std::vector<uint32_t> animated;
    RunFor(animated, 5000, true);
    EXPECT_GT(FramesBetween(animated, 3500, 5000), 20);
}

// Draws the loading screen once the window and graphics exist, reads the screen back and ends.
class CLoadingScreenApplication : public CKivoplayApplication {
public:
    int OnInit() override
    {
#ifdef KIVO_LEAK_CHECK_PAUSE
        // The software GL driver compiles the blended draw into code of its own on first use, and
        // the leak checker cannot trace those blocks to the driver: that first draw is not checked.
        // The second, whose pixels are read, is.
        {
            CLeakCheckPause pause;
            DrawLoadingScreen();
        }
#endif
        status = DrawLoadingScreen();
        glFinish();
        int width = GetScreenWidth(), height = GetScreenHeight();
        std::vector<uint8_t> pixels((size_t)width * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // GL rows run bottom-up: the image's square is at the bottom right, rows 0 to 55.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &pixels[((size_t)y * width + x) * 4];
                bool lit = p[0] > 16 || p[1] > 16 || p[2] > 16;
                bool inCorner = x >= width - 56 && y < 56;
                (inCorner ? litInCorner : litElsewhere) += lit ? 1 : 0;
            }
        // No state: the first frame finds the list empty and closes the application.
        return KE_OK;
    }
    int status = 0;
    int litInCorner = 0;
    int litElsewhere = 0;
};

TEST(KivoplayApplicationLoop, LoadingScreenIsBlackWithItsPictureInTheLowerRightCorner)
{
    if (!HaveDisplay()) {
        if (std::getenv("KOLVAR_REQUIRE_DISPLAY"))
            FAIL() << "no X display, though this run requires one";
        GTEST_SKIP() << "no X display";
    }
    CLoadingScreenApplication application;
    CKivoHostedGame game;
    ASSERT_EQ(KE_OK, application.Init(nullptr, 240, 320, &game));
    EXPECT_EQ(0, application.Run());
    EXPECT_EQ(KE_OK, application.status);
    EXPECT_GT(application.litInCorner, 200);
    EXPECT_EQ(0, application.litElsewhere);
}

}  // namespace
