/*
 * Tests CKolvarTimer against a fake nanosecond clock, then the real clock behind
 * KE_GetClockNanoseconds. The fixture installs the fake source before each of its tests, and a
 * test moves time by changing g_fakeNow. Start and Reset set up a measurement, and Update takes
 * the reading that the elapsed getters return.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <thread>
#include <vector>

#include "KolvarTimer.h"

namespace {

// In nanoseconds. It is a plain variable, so only single-threaded tests may use the fake clock.
int64_t g_fakeNow = 0;
int64_t FakeClock() { return g_fakeNow; }

// Every test of this file runs in its own process; the fixture still restores the clock.
class Timer : public ::testing::Test {
protected:
    void SetUp() override {
        g_fakeNow = 5000000000LL;
        KE_SetClockSourceForTesting(FakeClock);
    }
    void TearDown() override { KE_SetClockSourceForTesting(nullptr); }
};

}  // namespace

TEST_F(Timer, UnstartedTimerReadsZero) {
    CKolvarTimer t;
    t.Reset();
    t.Update();
    EXPECT_EQ(0.0f, t.GetElapsedSeconds());
    // One and a half seconds pass, yet the readings stay 0 because Start was never called.
    g_fakeNow += 1500000000LL;
    t.Update();
    EXPECT_EQ(0.0f, t.GetElapsedSeconds());
    EXPECT_EQ(0, t.GetElapsedMilliseconds());
    EXPECT_EQ(0u, t.GetMilliseconds());
}

TEST_F(Timer, ZeroIntervalReadsOneMicrosecond) {
    CKolvarTimer t;
    t.Start();
    t.Reset();
    t.Update();
    EXPECT_FLOAT_EQ(0.000001f, t.GetElapsedSeconds());
    EXPECT_EQ(0, t.GetElapsedMilliseconds());
    // The floor of one microsecond applies to the stored value: 1 / 1000000 gives the 0.000001 s
    // above, while whole milliseconds are still 0.
    EXPECT_EQ(1.0f, t.m_elapsedMicroseconds);
}

TEST_F(Timer, MeasuresTheIntervalSinceReset) {
    CKolvarTimer t;
    t.Start();
    t.Reset();
    g_fakeNow += 1234567891LL;
    t.Update();
    EXPECT_FLOAT_EQ(1.234567891f, t.GetElapsedSeconds());
    // 1234567891 ns is 1234.567891 ms, and the fraction is cut off, not rounded.
    EXPECT_EQ(1234, t.GetElapsedMilliseconds());
    EXPECT_FLOAT_EQ(1234567.891f, t.m_elapsedMicroseconds);
    // Update does not reset: a second reading grows.
    g_fakeNow += 1000000LL;
    t.Update();
    EXPECT_EQ(1235, t.GetElapsedMilliseconds());
    t.Stop();
    t.Update();
    EXPECT_EQ(1235, t.GetElapsedMilliseconds());
}

TEST_F(Timer, MillisecondsWrapAt32Bits) {
    CKolvarTimer t;
    t.Start();
    g_fakeNow = 4294967296LL * 1000000LL + 7000000LL;  // 2^32 ms + 7 ms
    // The 5000 ms shown by the clock at Start are not subtracted: this getter follows the clock
    // itself, cut to 32 bits.
    EXPECT_EQ(7u, t.GetMilliseconds());
}

// An interval is due once now - last, taken modulo 2^32, reaches it: 1000 - 900 = 100 is due, 99
// is not.
TEST(TimerInterval, ComparesAcrossTheWrap) {
    struct {
        uint32_t now, last, interval;
        bool due;
    } cases[] = {
        {1000, 900, 100, true},
        {999, 900, 100, false},
        {5, 0xFFFFFFF0u, 20, true},     // 21 ms across the wrap
        {2, 0xFFFFFFF0u, 20, false},    // 18 ms across the wrap
        {0xFFFFFFFFu, 0, 100, true},
        {100, 100, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.due, CKolvarTimer::IntervalElapsed(c.now, c.last, c.interval))
            << c.now << " " << c.last << " " << c.interval;
}

// Each test runs in a process of its own, so this is the process's first reading.
TEST(TimerClock, StartsWithinTheFirstSecondAndNeverGoesBack) {
    int64_t first = KE_GetClockNanoseconds();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 1000000000LL + 100000000LL);
    int64_t previous = first;
    for (int i = 0; i < 1000; ++i) {
        int64_t now = KE_GetClockNanoseconds();
        EXPECT_GE(now, previous);
        previous = now;
    }
    CKolvarTimer t;
    t.Start();
    EXPECT_LE(static_cast<int64_t>(t.GetMilliseconds()), previous / 1000000 + 1000);
}

TEST(TimerClockTSan, BaseIsTakenOnceAcrossThreads) {
    std::atomic<int> go{0};
    std::vector<int64_t> readings(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // Holds the threads back until all have been created, so that their first readings
            // compete.
            while (!go.load()) {
            }
            // The vector already has its full size and each thread writes its own element, so no
            // lock is needed.
            readings[i] = KE_GetClockNanoseconds();
        });
    go.store(1);
    for (auto& th : threads) th.join();
    int64_t after = KE_GetClockNanoseconds();
    for (int64_t r : readings) {
        EXPECT_GE(r, 0);
        // If a later thread replaced the base, an earlier reading could exceed this one.
        EXPECT_LE(r, after);
    }
}
