// The frame loop: timers, frame time, runnables and pacing on an injected engine clock and sleep,
// then the idle pacing once in real time with real X input.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/resource.h>

#include <atomic>
#include <string>
#include <thread>

#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarPlatform.h"
#include "KolvarTestApplication.h"
#include "PinnedGlDriver.h"

namespace {

std::atomic<int64_t> g_clockNs{0};
std::vector<int> g_sleeps;

int64_t FakeClock() { return g_clockNs.load(); }
void FakeSleep(int ms)
{
    g_sleeps.push_back(ms);
    g_clockNs += static_cast<int64_t>(ms) * 1000000;
}
void Advance(int64_t ms) { g_clockNs += ms * 1000000; }

// The application on a clock and a sleep that the test drives.
class LoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_clockNs = 1000000000;  // 1 s
        g_sleeps.clear();
        KE_SetClockSourceForTesting(FakeClock);
        KE_SetSleepForTesting(FakeSleep);
        ASSERT_EQ(app.Open(), KE_OK);
    }
    void TearDown() override
    {
        KE_SetSleepForTesting(nullptr);
        KE_SetClockSourceForTesting(nullptr);
    }
    std::vector<int> Timers() const
    {
        std::vector<int> ids;
        for (const CTestCall& call : app.calls)
            if (call.name == "timer")
                ids.push_back(call.a);
        return ids;
    }
    CTestApplication app;
};

class CRecordingRunnable : public IKolvarRunnable {
public:
    std::function<void(CRecordingRunnable&)> onUpdate;
    std::vector<float> deltas;
    void Update(float seconds) override
    {
        deltas.push_back(seconds);
        if (onUpdate)
            onUpdate(*this);
    }
};

}  // namespace

TEST_F(LoopTest, AtMostOneDueTimerFiresPerFrameInListOrder)
{
    app.AddTimer(1, 100);
    app.AddTimer(2, 100);
    app.Frame();
    EXPECT_EQ(Timers(), std::vector<int>{});
    Advance(1000);  // both long overdue
    app.Frame();
    app.Frame();
    app.Frame();
    EXPECT_EQ(Timers(), (std::vector<int>{1, 2}));
    // The next firing counts from the time the timer fired, not from when it was due.
    Advance(99);
    app.Frame();
    EXPECT_EQ(Timers().size(), 2u);
    Advance(1);
    app.Frame();
    EXPECT_EQ(Timers(), (std::vector<int>{1, 2, 1}));
    app.RemoveTimer(2);
    app.RemoveTimer(42);
    EXPECT_EQ(app.GetTimerCount(), 1);
}

TEST_F(LoopTest, TimerNearTheClockWrapWaitsItsInterval)
{
    // Created 64 ms before the 32-bit millisecond clock wraps, with an interval that ends after it.
    g_clockNs = (static_cast<int64_t>(0xFFFFFFC0u)) * 1000000;
    app.AddTimer(7, 0x80);
    Advance(0x10);
    app.Frame();
    EXPECT_EQ(Timers(), std::vector<int>{});
    Advance(0x6F);
    app.Frame();
    EXPECT_EQ(Timers(), std::vector<int>{});
    Advance(1);  // 0x80 since creation, across the wrap
    app.Frame();
    EXPECT_EQ(Timers(), std::vector<int>{7});
}

TEST_F(LoopTest, DeltaIsCappedAtOneSecondAndNeverZero)
{
    CRecordingRunnable runnable;
    app.AddRunnable(&runnable);
    app.Frame();
    Advance(16);
    app.Frame();
    Advance(5000);
    app.Frame();
    app.Frame();  // no time at all
    ASSERT_EQ(runnable.deltas.size(), 4u);
    EXPECT_FLOAT_EQ(runnable.deltas[1], 0.016f);
    EXPECT_EQ(runnable.deltas[2], 1.0f);
    EXPECT_FLOAT_EQ(runnable.deltas[3], 0.000001f);
    EXPECT_EQ(app.GetFrameDelta(), runnable.deltas[3]);
}

TEST_F(LoopTest, RunnablesMayChangeTheListWhileItIsWalked)
{
    CRecordingRunnable first, second, third, added;
    first.onUpdate = [&](CRecordingRunnable& self) {
        if (self.deltas.size() == 1) {
            app.RemoveRunnable(&self);  // second moves into this slot and skips the frame
            app.AddRunnable(&added);    // appended: updated in this same frame
        }
    };
    app.AddRunnable(&first);
    app.AddRunnable(&second);
    app.AddRunnable(&third);
    EXPECT_EQ(first.m_registered, 1);
    app.Frame();
    EXPECT_EQ(first.deltas.size(), 1u);
    EXPECT_EQ(first.m_registered, 0);
    EXPECT_EQ(second.deltas.size(), 0u);
    EXPECT_EQ(third.deltas.size(), 1u);
    EXPECT_EQ(added.deltas.size(), 1u);
    app.Frame();
    EXPECT_EQ(second.deltas.size(), 1u);
    EXPECT_EQ(first.deltas.size(), 1u);
}

TEST_F(LoopTest, SameRunnableTwiceRunsTwiceAndRemovingOnceLeavesOne)
{
    CRecordingRunnable runnable, absent;
    app.AddRunnable(&runnable);
    app.AddRunnable(&runnable);
    app.Frame();
    EXPECT_EQ(runnable.deltas.size(), 2u);
    app.RemoveRunnable(&runnable);
    app.RemoveRunnable(&absent);
    EXPECT_EQ(app.GetRunnableCount(), 1);
    app.Frame();
    EXPECT_EQ(runnable.deltas.size(), 3u);
}

TEST_F(LoopTest, IdlePacingSleepsAfterTheThresholdUntilAnEvent)
{
    app.SetFrameMode(2, 3000);
    int frames = 0;
    while (g_sleeps.empty() && frames < 1000) {
        app.Frame();
        Advance(10);
        ++frames;
    }
    // Frames at 0, 10, ... 2990 ms run back to back; the one at 3000 ms turns idle without
    // sleeping; the next one sleeps.
    EXPECT_EQ(frames, 302);
    EXPECT_EQ(g_sleeps, std::vector<int>{250});
    app.Frame();
    EXPECT_EQ(g_sleeps.size(), 2u);
    EXPECT_TRUE(app.IsIdle());

    // Any event ends the idle state, and the next delta counts from it, not from the idle sleep.
    Advance(40);
    XEvent expose;
    memset(&expose, 0, sizeof expose);
    expose.type = Expose;
    app.HandleEvent(&expose);
    EXPECT_FALSE(app.IsIdle());
    Advance(5);
    CRecordingRunnable runnable;
    app.AddRunnable(&runnable);
    app.Frame();
    EXPECT_EQ(g_sleeps.size(), 2u);
    ASSERT_EQ(runnable.deltas.size(), 1u);
    EXPECT_FLOAT_EQ(runnable.deltas[0], 0.005f);
}

TEST_F(LoopTest, FrameWaitHoldsOnlyWhenNothingCameSinceThePreviousFrame)
{
    app.SetFrameMode(2, 3000);
    // The window's own events stay out of the way: a queued event cuts any wait. Other tests'
    // windows come and go on the same display, so the window takes no events from here on.
    XSelectInput(app.GetDisplay(), app.GetWindow(), NoEventMask);
    XSync(app.GetDisplay(), False);
    while (XPending(app.GetDisplay())) {
        XEvent skipped;
        XNextEvent(app.GetDisplay(), &skipped);
    }
    app.Frame();
    EXPECT_TRUE(g_sleeps.empty()) << "without a wait, frames before the idle threshold run back to back";
    app.SetFrameWait(120);
    app.Frame();
    EXPECT_EQ(g_sleeps, std::vector<int>{120});
    app.SetFrameWait(5000);
    app.Frame();
    EXPECT_EQ(g_sleeps, (std::vector<int>{120, 1000})) << "never longer than a second";
    app.Frame();
    EXPECT_EQ(g_sleeps.size(), 2u) << "a wait holds for one frame";
    // A timer fires in a frame: the wait ends when it is due.
    app.AddTimer(7, 300);
    Advance(100);
    app.SetFrameWait(900);
    app.Frame();
    app.RemoveTimer(7);
    EXPECT_EQ(g_sleeps, (std::vector<int>{120, 1000, 200}));

    // A reset or an event since the previous frame, or a reset in the frame before its wait was
    // asked for: the next frame comes at once.
    app.SetFrameWait(120);
    app.ResetIdle();
    app.Frame();
    XEvent expose;
    memset(&expose, 0, sizeof expose);
    expose.type = Expose;
    app.SetFrameWait(120);
    app.HandleEvent(&expose);
    app.Frame();
    CRecordingRunnable animation;
    animation.onUpdate = [this](CRecordingRunnable&) {
        app.ResetIdle();
        app.SetFrameWait(120);
    };
    app.AddRunnable(&animation);
    app.Frame();
    app.RemoveRunnable(&animation);
    EXPECT_EQ(g_sleeps.size(), 3u);

    // Once idle, a shorter wait cuts the idle sleep.
    Advance(3000);
    app.Frame();
    ASSERT_TRUE(app.IsIdle());
    app.SetFrameWait(40);
    app.Frame();
    app.Frame();
    EXPECT_EQ(g_sleeps, (std::vector<int>{120, 1000, 200, 40, 250}));
    app.SetFrameWait(-5);
    EXPECT_EQ(app.GetFrameWait(), 0);
}

// Which frames are drawn inside the damage rectangle the frame before them gave: only one that
// follows a wait that held, with nothing in between and the screen still holding its frame.
TEST_F(LoopTest, AFrameIsPartialOnlyAfterAWaitThatHeldWithNothingInBetween)
{
    app.SetFrameMode(2, 60000);
    XSelectInput(app.GetDisplay(), app.GetWindow(), NoEventMask);
    XSync(app.GetDisplay(), False);
    while (XPending(app.GetDisplay())) {
        XEvent skipped;
        XNextEvent(app.GetDisplay(), &skipped);
    }
    CKolvarGraphicsExt_GLES2* screen = app.GetGraphicsExt();
    ASSERT_NE(screen, nullptr);
    if (!screen->PreservesFrames())
        GTEST_SKIP() << "this display's surfaces do not keep their back buffer";
    CKolvarRect bar;
    bar.Set(100, 20, 300, 40);
    std::string drawn;  // per frame: p when drawn inside the bar, f when whole
    app.onFrame = [&](CTestApplication& a) {
        CKolvarRect limit;
        const bool partial = a.GetGraphicsExt()->GetFrameLimit(limit);
        drawn += partial && limit.left == 100 && limit.top == 20 && limit.right == 300 && limit.bottom == 40
                     ? 'p'
                     : (partial ? '?' : 'f');
    };
    auto damaged = [&](bool wait) {
        if (wait)
            app.SetFrameWait(120);
        app.SetFrameDamage(&bar);
    };
    XEvent expose;
    memset(&expose, 0, sizeof expose);
    expose.type = Expose;

    app.Frame();
    damaged(true);
    app.Frame();
    app.Frame();
    EXPECT_EQ(drawn, "ffp") << "a wait with a damage rectangle: the frame after it is partial";
    damaged(true);
    app.Frame();
    damaged(true);
    app.Frame();
    app.Frame();
    EXPECT_EQ(drawn, "ffpfpp") << "a partial frame follows each frame that asks, one after another";

    drawn.clear();
    damaged(false);
    app.Frame();
    app.Frame();
    damaged(true);
    app.Frame();
    app.ResetIdle();
    app.Frame();
    damaged(true);
    app.Frame();
    app.HandleEvent(&expose);
    app.Frame();
    damaged(true);
    app.WakeFromThread();
    app.Frame();
    app.Frame();
    EXPECT_EQ(drawn, "ffffffff") << "no wait, a reset, an event or a thread's wake: the next frame is whole";

    drawn.clear();
    CRecordingRunnable animation;
    animation.onUpdate = [this](CRecordingRunnable&) { app.ResetIdle(); };
    damaged(true);
    app.Frame();
    app.AddRunnable(&animation);
    app.Frame();
    app.RemoveRunnable(&animation);
    app.AddTimer(7, 100);
    damaged(true);
    app.Frame();
    Advance(100);
    app.Frame();
    app.RemoveTimer(7);
    damaged(true);
    app.Frame();
    ASSERT_EQ(screen->Resize(800, 480), KE_OK);
    app.Frame();
    EXPECT_EQ(drawn, "ffffff") << "a reset in the frame's update, a timer due or a new size: whole";

    drawn.clear();
    app.SetFrameMode(1, 16);
    damaged(true);
    app.Frame();
    app.Frame();
    EXPECT_EQ(drawn, "ff") << "only the idle pacing draws partial frames";
    EXPECT_EQ(app.GetPartialFrameCount(), 3u);
}

TEST_F(LoopTest, ResetIdleRestartsTheCountdownOnlyInIdleModeOnceInitialised)
{
    app.SetFrameMode(2, 100);
    Advance(90);
    app.ResetIdle();
    Advance(90);
    app.Frame();
    EXPECT_FALSE(app.IsIdle());
    Advance(10);
    app.Frame();
    EXPECT_TRUE(app.IsIdle());

    // Modes 0 and 1 ignore it; the mode change itself clears the idle state.
    for (int mode : {0, 1}) {
        app.SetFrameMode(mode, 77);
        EXPECT_EQ(app.GetFrameValue(), mode == 0 ? 10 : 77);
        EXPECT_FALSE(app.IsIdle());
        uint32_t start = app.GetIdleStart();
        Advance(200);
        app.ResetIdle();
        EXPECT_EQ(app.GetIdleStart(), start);
    }

    CTestApplication fresh;  // never initialised: neither the call nor an event counts
    fresh.SetFrameMode(2, 100);
    uint32_t start = fresh.GetIdleStart();
    Advance(200);
    fresh.ResetIdle();
    XEvent expose;
    memset(&expose, 0, sizeof expose);
    expose.type = Expose;
    fresh.HandleEvent(&expose);
    EXPECT_EQ(fresh.GetIdleStart(), start);
    // The initialised application in idle mode takes both.
    app.SetFrameMode(2, 100);
    Advance(50);
    app.HandleEvent(&expose);
    EXPECT_EQ(app.GetIdleStart(), start + 200 + 50);
}

TEST_F(LoopTest, FixedPeriodSleepsWhatTheMeasuredDeltaLeaves)
{
    // The measured delta runs from the previous frame's measurement, so it includes the previous
    // frame's sleep: a frame after a sleep finds the period used up.
    app.SetFrameMode(1, 40);
    app.Frame();  // measured 0 ms: sleeps 40
    Advance(15);
    app.Frame();  // measured 55 ms: nothing left
    Advance(15);
    app.Frame();  // measured 15 ms: sleeps 25
    EXPECT_EQ(g_sleeps, (std::vector<int>{40, 25}));
}

TEST_F(LoopTest, InactiveApplicationRunsNoFrames)
{
    app.SetActive(false);
    app.Frame();
    EXPECT_EQ(app.frames, 0);
    app.SetActive(true);
    app.Frame();
    EXPECT_EQ(app.frames, 1);
}

TEST_F(LoopTest, CloseInsideRenderEndsRunAtOnce)
{
    app.onFrame = [](CTestApplication& a) {
        if (a.frames == 3)
            a.Close();
    };
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.frames, 3);
    EXPECT_EQ(app.exitCalls, 1);
    EXPECT_FALSE(app.IsInitialised());
}

// Close frees what the application's Render walks: a runnable or a timer that closes ends the frame.
TEST_F(LoopTest, CloseFromARunnableSkipsTheFrameAndEndsRun)
{
    CRecordingRunnable closer, after;
    closer.onUpdate = [&](CRecordingRunnable& self) {
        if (self.deltas.size() == 2)
            app.Close();
    };
    app.AddRunnable(&closer);
    app.AddRunnable(&after);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.frames, 1);
    EXPECT_EQ(after.deltas.size(), 1u);
    EXPECT_EQ(app.exitCalls, 1);
    EXPECT_FALSE(app.IsInitialised());
}

namespace {
class CClosingTimerApplication : public CTestApplication {
public:
    void OnTimer(int id) override
    {
        CTestApplication::OnTimer(id);
        Close();
    }
};
}  // namespace

TEST_F(LoopTest, CloseFromATimerSkipsTheFrame)
{
    CClosingTimerApplication closing;
    ASSERT_EQ(closing.Open(), KE_OK);
    CRecordingRunnable runnable;
    closing.AddRunnable(&runnable);
    closing.AddTimer(4, 100);
    closing.Frame();
    EXPECT_EQ(closing.frames, 1);
    Advance(150);
    closing.Frame();
    EXPECT_EQ(closing.Count("timer"), 1);
    EXPECT_EQ(closing.frames, 1);
    EXPECT_EQ(runnable.deltas.size(), 1u);
    EXPECT_EQ(closing.exitCalls, 1);
    EXPECT_FALSE(closing.IsInitialised());
}

// Real time, real events: the idle pacing as the platform uses it, with a short threshold.
TEST(Pacing, IdleFramesComeEvery250msUntilThePointerMoves)
{
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    CTestApplication app;
    ASSERT_EQ(app.Open(), KE_OK);
    app.SetFrameMode(2, 300);
    struct Frame {
        double time;
        bool idle;  // the frame ends with the idle sleep
    };
    std::vector<Frame> frames;
    double start = KT_Now();
    int idleFrames = 0;
    size_t moveAt = 0;
    pid_t mover = 0;
    app.onFrame = [&](CTestApplication& a) {
        double now = KT_Now();
        frames.push_back({now, a.IsIdle()});
        if (!mover && a.IsIdle() && ++idleFrames == 4) {
            mover = KT_Spawn("xdotool mousemove_relative 3 3");
            moveAt = frames.size();
        }
        if ((moveAt && frames.size() > moveAt + 20) || now - start > 20)
            a.Close();
    };
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(KT_Wait(mover), 0);
    ASSERT_GT(moveAt, 0u) << "never idle";

    // Fast frames for the threshold (counted from the last start-up event, so at least 300 ms).
    size_t firstIdle = 0;
    while (firstIdle < frames.size() && !frames[firstIdle].idle)
        ++firstIdle;
    ASSERT_GT(firstIdle, 2u);
    EXPECT_GE(frames[firstIdle].time - frames[0].time, 0.29);
    // Every idle frame is followed by at least 250 ms of sleep.
    for (size_t i = firstIdle; i + 1 < frames.size(); ++i)
        if (frames[i].idle)
            EXPECT_GE(frames[i + 1].time - frames[i].time, 0.25) << i;
    // The motion ends the idle state: the frames after it run without the sleep again.
    size_t busyAgain = moveAt;
    while (busyAgain < frames.size() && frames[busyAgain].idle)
        ++busyAgain;
    ASSERT_LT(busyAgain + 3, frames.size());
    for (size_t i = busyAgain; i < busyAgain + 3; ++i)
        EXPECT_FALSE(frames[i].idle) << i;
    EXPECT_LT(frames[busyAgain + 2].time - frames[busyAgain + 1].time, 0.25);
}

// Not a test: the figure bench/idle_cpu.sh reports. CPU time of the whole process (GL driver
// threads included) over 5 s of idle pacing.
TEST(PacingBench, DISABLED_IdleCpuOverFiveSeconds)
{
    CTestApplication app;
    ASSERT_EQ(app.Open(), KE_OK);
    app.SetFrameMode(2, 300);
    double idleSince = 0;
    double cpuAtIdle = 0;
    auto cpu = [] {
        rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
               usage.ru_stime.tv_usec * 1e-6;
    };
    app.onFrame = [&](CTestApplication& a) {
        if (a.IsIdle() && idleSince == 0) {
            idleSince = KT_Now();
            cpuAtIdle = cpu();
        }
        if (idleSince != 0 && KT_Now() - idleSince >= 5.0) {
            printf("idle CPU over %.1f s: %.3f s (goal: under 0.1 s)\n", KT_Now() - idleSince, cpu() - cpuAtIdle);
            a.Close();
        }
    };
    EXPECT_EQ(app.Run(), 0);
}

// Real time: a frame's wait ends early when a thread wakes the loop or an X event comes.
TEST(Pacing, AFrameWaitEndsAtAThreadsWakeOrAnXEvent)
{
    CPrivateServer server;
    ASSERT_TRUE(server.Use());
    CTestApplication app;
    ASSERT_EQ(app.Open(), KE_OK);
    app.SetFrameMode(2, 60000);
    std::vector<double> times;
    std::thread waker;
    pid_t mover = 0;
    const double start = KT_Now();
    app.onFrame = [&](CTestApplication& a) {
        const double now = KT_Now();
        times.push_back(now);
        a.SetFrameWait(1000);
        if (times.size() == 4)
            waker = std::thread([&a] {
                usleep(100000);
                a.WakeFromThread();
            });
        if (times.size() == 6)
            mover = KT_Spawn("xdotool mousemove_relative 3 3");
        if (times.size() == 8 || now - start > 30)
            a.Close();
    };
    EXPECT_EQ(app.Run(), 0);
    if (waker.joinable())
        waker.join();
    EXPECT_EQ(KT_Wait(mover), 0);
    ASSERT_EQ(times.size(), 8u);
    EXPECT_LT(times[4] - times[3], 0.9) << "the thread's wake ends the wait";
    EXPECT_GE(times[5] - times[4], 0.95) << "with nothing coming the frame waits its second";
    EXPECT_LT(times[6] - times[5], 0.95) << "the pointer's motion ends the wait";
}
