/*
 * Checks the life cycle of IKolvarThread and the two locks, CKolvarMutex and
 * CKolvarCriticalSection. Small thread subclasses count their passes, runs and exits in atomics,
 * and the tests wait on those counters before they call Stop, Resume or Start. Stop has to wake a
 * suspended body and join it, so results are read straight after it. The lock tests raise plain
 * counters from several threads, where a lost update would show as a wrong total.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

#include "KolvarCriticalSection.h"
#include "KolvarMutex.h"
#include "KolvarStatus.h"
#include "KolvarThread.h"

namespace {

// There is no time limit: a condition that stays false hangs the test instead of failing it.
// Yielding lets the watched thread run on a busy machine.
template <typename Pred>
void WaitUntil(Pred pred) {
    while (!pred()) sched_yield();
}

// Loops while running, sleeping in Suspend() on every pass.
class SuspendingThread : public IKolvarThread {
public:
    // The stop belongs in this destructor, not just in the base one: Run uses passes and exits,
    // which are destroyed before the base destructor starts.
    ~SuspendingThread() override { Stop(); }
    void Run() override {
        while (IsRunning()) {
            passes.fetch_add(1);
            Suspend();
        }
        exits.fetch_add(1);
    }
    std::atomic<int> passes{0};
    std::atomic<int> exits{0};
};

// Returns at once.
class ShortThread : public IKolvarThread {
public:
    ~ShortThread() override { Stop(); }
    void Run() override { runs.fetch_add(1); }
    std::atomic<int> runs{0};
};

// Spins until stopped; counts how many bodies were alive at the same time.
class SpinningThread : public IKolvarThread {
public:
    ~SpinningThread() override { Stop(); }
    void Run() override {
        // fetch_add returns the old value, so the added 1 makes this the number of bodies inside,
        // counting this one.
        int now = inside.fetch_add(1) + 1;
        int seen = maxInside.load();
        // Raises maxInside to now unless it is already as high. A failed exchange reloads seen, so
        // the loop ends once another thread has stored an equal or larger value.
        while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
        }
        // Raised after maxInside is updated, so a test that sees started also sees this body's
        // share of the maximum.
        started.fetch_add(1);
        while (IsRunning()) sched_yield();
        inside.fetch_sub(1);
    }
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    std::atomic<int> started{0};
};

// Stops itself from inside its body.
class SelfStoppingThread : public IKolvarThread {
public:
    ~SelfStoppingThread() override { Stop(); }
    // A thread cannot join itself, so Stop has to return here without waiting; done is set only if
    // it does.
    void Run() override {
        Stop();
        done.store(1);
    }
    std::atomic<int> done{0};
};

}  // namespace

TEST(ThreadTSan, FreshObjectHasNoThread) {
    ShortThread t;
    EXPECT_FALSE(t.IsRunning());
    EXPECT_FALSE(t.IsSuspended());
    EXPECT_EQ(0, t.GetAlive());
    EXPECT_EQ(251, t.GetPriority());
}

TEST(ThreadTSan, StopWithoutStartReturnsAtOnce) {
    ShortThread t;
    t.Stop();
    // With no thread started, Suspend must come straight back and not put the calling thread to
    // sleep.
    t.Suspend();
    t.Resume();
    EXPECT_EQ(0, t.runs.load());
    EXPECT_EQ(0, t.GetAlive());
}

TEST(ThreadTSan, StopWakesSuspendedThreadAndJoins) {
    SuspendingThread t;
    ASSERT_EQ(1, t.Start(IKolvarThread::KE_PRIORITY_DEFAULT));
    // Waiting for the suspended state first makes sure Stop meets a sleeping thread, the case this
    // test is about.
    WaitUntil([&] { return t.IsSuspended(); });
    t.Stop();
    // Read with no wait in between: the count is reliably 1 only if Stop returns after the body
    // has ended.
    EXPECT_EQ(1, t.exits.load());
    EXPECT_EQ(0, t.GetAlive());
    EXPECT_FALSE(t.IsRunning());
    EXPECT_FALSE(t.IsSuspended());
}

TEST(ThreadTSan, ResumeWakesSuspendedThread) {
    SuspendingThread t;
    ASSERT_EQ(1, t.Start(IKolvarThread::KE_PRIORITY_DEFAULT));
    for (int i = 1; i <= 3; ++i) {
        // Both conditions are needed. The counter rises before Suspend, so the count alone could
        // match while the thread is still awake, and the suspended state alone does not tell which
        // pass it belongs to.
        WaitUntil([&] { return t.IsSuspended() && t.passes.load() == i; });
        t.Resume();
        WaitUntil([&] { return t.passes.load() == i + 1; });
    }
    t.Stop();
    EXPECT_EQ(1, t.exits.load());
}

TEST(ThreadTSan, StopRacingWithSuspendNeverHangs) {
    // Stop lands at every point of the loop, including between the running test and Suspend().
    for (int i = 0; i < 200; ++i) {
        SuspendingThread t;
        ASSERT_EQ(1, t.Start(IKolvarThread::KE_PRIORITY_DEFAULT));
        // A lost wake-up would show as a hang in this call, not as a failed expectation. The
        // number of exits is left unchecked.
        t.Stop();
        EXPECT_EQ(0, t.GetAlive());
    }
}

TEST(ThreadTSan, StartStopsTheRunningThreadFirst) {
    SpinningThread t;
    ASSERT_EQ(1, t.Start(IKolvarThread::KE_PRIORITY_DEFAULT));
    WaitUntil([&] { return t.started.load() == 1; });
    // Called while the first body still spins. maxInside staying at 1 below proves that the first
    // body had left before the second one entered.
    ASSERT_EQ(1, t.Start(IKolvarThread::KE_PRIORITY_DEFAULT));
    WaitUntil([&] { return t.started.load() == 2; });
    t.Stop();
    EXPECT_EQ(1, t.maxInside.load());
    EXPECT_EQ(0, t.inside.load());
}

TEST(ThreadTSan, RunReturningClearsRunningAndAlive) {
    ShortThread t;
    ASSERT_EQ(1, t.Start(IKolvarThread::KE_PRIORITY_DEFAULT));
    // No Stop has been called yet, so the alive state must drop merely because Run returned.
    WaitUntil([&] { return t.GetAlive() == 0; });
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(1, t.runs.load());
    t.Stop();
    t.Stop();
    EXPECT_EQ(1, t.runs.load());
}

TEST(ThreadTSan, StopFromTheThreadItself) {
    SelfStoppingThread t;
    ASSERT_EQ(1, t.Start(IKolvarThread::KE_PRIORITY_DEFAULT));
    WaitUntil([&] { return t.done.load() == 1; });
    // This second call comes from the test's own thread, after the body has already stopped
    // itself.
    t.Stop();
    EXPECT_FALSE(t.IsRunning());
}

TEST(ThreadTSan, PriorityIsStoredAndStartStillSucceeds) {
    SpinningThread t;
    // The time-sharing policy refuses a non-zero priority; the thread runs with the default.
    ASSERT_EQ(1, t.Start(IKolvarThread::KE_PRIORITY_MIXER));
    EXPECT_EQ(252, t.GetPriority());
    t.SetPriority(7);
    EXPECT_EQ(7, t.GetPriority());
    t.Stop();
}

TEST(ThreadTSan, RestartAfterStop) {
    ShortThread t;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(1, t.Start(IKolvarThread::KE_PRIORITY_DEFAULT));
        t.Stop();
    }
    // Stop follows Start at once in each round, so a total of 5 shows that Run is entered even
    // when the stop comes that early.
    EXPECT_EQ(5, t.runs.load());
}

// Usage errors on purpose: ThreadSanitizer reports them itself, so these stay out of its run.
TEST(Mutex, SecondLockBySameThreadIsReported) {
    CKolvarMutex m;
    ASSERT_EQ(KE_OK, m.Lock());
    // The second lock reports KE_LOCKED instead of blocking. It adds no nesting, so a single
    // Unlock releases the mutex and the next one is refused.
    EXPECT_EQ(KE_LOCKED, m.Lock());
    EXPECT_EQ(KE_OK, m.Unlock());
    EXPECT_EQ(KE_BAD_ARGUMENT, m.Unlock());
}

TEST(Mutex, UnlockByAnotherThreadIsRefused) {
    CKolvarMutex m;
    ASSERT_EQ(KE_OK, m.Lock());
    int rc = 0;
    std::thread other([&] { rc = m.Unlock(); });
    // The join also makes it valid to read the plain rc, which the other thread wrote.
    other.join();
    EXPECT_EQ(KE_BAD_ARGUMENT, rc);
    EXPECT_EQ(KE_OK, m.Unlock());
}

TEST(MutexTSan, SerialisesThreads) {
    CKolvarMutex m;
    long counter = 0;  // plain on purpose: the sanitizer sees any unguarded access
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                ASSERT_EQ(KE_OK, m.Lock());
                ++counter;
                m.Unlock();
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(20000, counter);
}

// Each thread has its own instance, so the total of 4 x 5000 = 20000 holds only if the instances
// exclude one another.
TEST(CriticalSectionTSan, AllInstancesShareOneLock) {
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            CKolvarCriticalSection cs;  // a separate instance per thread
            for (int i = 0; i < 5000; ++i) {
                cs.Enter();
                ++counter;
                cs.Leave();
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(20000, counter);
}

TEST(CriticalSectionTSan, GuardsAThreadBody) {
    struct Worker : IKolvarThread {
        ~Worker() override { Stop(); }
        void Run() override {
            CKolvarCriticalSection cs;
            while (IsRunning()) {
                cs.Enter();
                ++shared;
                cs.Leave();
                sched_yield();
            }
        }
        // A plain long, touched under the critical section while the thread runs.
        long shared = 0;
    } worker;
    ASSERT_EQ(1, worker.Start(IKolvarThread::KE_PRIORITY_MIXER));
    CKolvarCriticalSection cs;
    long seen = 0;
    while (seen < 100) {
        cs.Enter();
        seen = worker.shared;
        cs.Leave();
        sched_yield();
    }
    worker.Stop();
    // No lock is needed for this read, because Stop has already joined the writer.
    EXPECT_GE(worker.shared, 100);
}
