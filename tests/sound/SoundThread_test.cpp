// The mixer thread on ALSA's null PCM, and the start without any ALSA device. These suites also
// run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "KolvarPlatform.h"
#include "KolvarSoundEngine.h"
#include "SoundTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the mixer thread (which paces itself) to reach a state; false after the deadline.
template <typename F>
bool WaitFor(F done, int seconds = 30) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class Counter : public IKolvarSoundNotifyTarget {
public:
    void Notify(IKolvarSoundNotifyHandler*, unsigned int type, int, unsigned int, int) override {
        if (type < 3) counts[type]++;
    }
    std::atomic<int> counts[3] = {};
};

long long MillisecondsOf(void (*f)(CKolvarSoundEngine&), CKolvarSoundEngine& engine) {
    const Clock::time_point start = Clock::now();
    f(engine);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(SoundEngineTSan, NullPcmPlaysPausesAndResumes) {
    soundtest::AlsaSandbox alsa;
    alsa.UseNull();
    CKolvarSoundEngine engine;
    ASSERT_EQ(engine.Start(nullptr, 44100, 16, 2, 0, 0, 0), 1);
    engine.SetVolume(100);

    // Two seconds of sound, with notifications, while the main thread keeps changing controls.
    CKolvarSoundBuffer voice, echo;
    ASSERT_EQ(voice.Create(&engine, nullptr, 2 * 44100 * 4, KE_SOUND_BUFFER_NOTIFY), 1);
    soundtest::Fill(voice, [](unsigned int f, unsigned int) { return (f % 100) * 300 - 15000; });
    ASSERT_EQ(echo.CreateDuplicate(&voice), 1);
    Counter counter;
    ASSERT_GT(voice.AddNotification(&engine, &counter, KE_SOUND_NOTIFY_STARTED, 0, 0), 0);
    ASSERT_GT(voice.AddNotification(&engine, &counter, KE_SOUND_NOTIFY_STOPPED, 0, 0), 0);
    ASSERT_GT(voice.AddNotification(&engine, &counter, KE_SOUND_NOTIFY_POSITION, 44100 * 4, 0), 0);
    voice.Play(0);
    echo.Play(1);
    for (int i = 0; voice.IsPlaying() && i < 200; ++i) {
        echo.SetVolume(i % 101);
        echo.SetPan(i % 201 - 100);
        echo.SetFrequency(22050 + i * 10);
        engine.SetPan(i % 21 - 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(WaitFor([&] { return !voice.IsPlaying(); }));
    ASSERT_TRUE(WaitFor([&] { return counter.counts[KE_SOUND_NOTIFY_STOPPED].load() == 1; }));
    EXPECT_EQ(counter.counts[KE_SOUND_NOTIFY_STARTED].load(), 1);
    EXPECT_EQ(counter.counts[KE_SOUND_NOTIFY_POSITION].load(), 1);
    EXPECT_EQ(voice.GetPosition(), 0);
    EXPECT_EQ(echo.IsPlaying(), 1);

    // Pausing stops everything; resuming starts nothing by itself.
    EXPECT_EQ(engine.SetPaused(1), 1);
    EXPECT_EQ(echo.IsPlaying(), 0);
    EXPECT_EQ(engine.SetPaused(0), 1);
    EXPECT_EQ(echo.IsPlaying(), 0);

    voice.Play(0);
    ASSERT_TRUE(WaitFor([&] { return counter.counts[KE_SOUND_NOTIFY_STOPPED].load() == 2; }));
    EXPECT_EQ(counter.counts[KE_SOUND_NOTIFY_STARTED].load(), 2);

    // Removing a playing buffer waits for the mixer to leave it.
    echo.Play(1);
    echo.FreeData();
    voice.FreeData();
    engine.Shutdown();
    EXPECT_EQ(engine.Mix(0), 3);
}

TEST(SoundEngineTSan, ShutdownWhilePausedJoinsQuickly) {
    soundtest::AlsaSandbox alsa;
    alsa.UseNull();
    CKolvarSoundEngine engine;
    ASSERT_EQ(engine.Start(nullptr, 44100, 16, 2, 0, 0, 0), 1);
    ASSERT_EQ(engine.SetPaused(1), 1);
    // Let the thread reach its long sleep of a paused engine.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The paused loop sleeps 500 ms between checks of the device; Shutdown must not wait for it.
    EXPECT_LT(MillisecondsOf([](CKolvarSoundEngine& e) { e.Shutdown(); }, engine), 250);
}

// Deleting a running engine stops its thread before the engine goes.
TEST(SoundEngineTSan, DeleteWithoutShutdownStopsTheThread) {
    soundtest::AlsaSandbox alsa;
    alsa.UseNull();
    CKolvarSoundEngine* engine = CKolvarSoundEngine::New();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->Start(nullptr, 44100, 16, 2, 0, 0, 0), 1);
    CKolvarSoundBuffer* voice = CKolvarSoundBuffer::New();
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(voice->Create(engine, nullptr, 44100 * 4, 0), 1);
    voice->Play(1);
    ASSERT_TRUE(WaitFor([&] { return voice->GetPosition() != 0; }));
    voice->FreeData();
    delete voice;
    delete engine;
}

TEST(SoundEngineTSan, NoDeviceStartFailsAndShutdownIsSafe) {
    soundtest::AlsaSandbox alsa;
    alsa.UseNothing();
    CKolvarSoundEngine engine;
    EXPECT_EQ(engine.Start(nullptr, 44100, 16, 2, 0, 0, 0), 9);
    EXPECT_EQ(engine.Mix(0), 3);
    EXPECT_EQ(engine.Update(), 3);
    EXPECT_EQ(engine.SetPaused(1), 1);
    EXPECT_EQ(engine.SetPaused(0), 1);
    engine.Shutdown();
    EXPECT_EQ(engine.Start(nullptr, 44100, 16, 2, 0, KE_SOUND_CALLER_DRIVEN, 0), 9);
    EXPECT_EQ(engine.Pump(), 3);
    engine.Shutdown();
    engine.Shutdown();
}

// On the mixer thread itself: a target that removes its own entry and moves its 3-D sound.
TEST(SoundEngineTSan, TargetOnTheMixerThreadRemovesItselfAndMovesItsSound) {
    soundtest::AlsaSandbox alsa;
    alsa.UseNull();
    CKolvarSoundEngine engine;
    ASSERT_EQ(engine.Start(nullptr, 44100, 16, 2, 0, 0, 0), 1);
    CKolvarSoundBuffer voice;
    ASSERT_EQ(voice.Create(&engine, nullptr, 44100 * 4, KE_SOUND_BUFFER_NOTIFY | KE_SOUND_BUFFER_3D),
              1);
    struct Mover : IKolvarSoundNotifyTarget {
        CKolvarSoundBuffer* voice = nullptr;
        std::atomic<int> calls{0}, done{0};
        void Notify(IKolvarSoundNotifyHandler* handler, unsigned int, int id, unsigned int,
                    int) override {
            ++calls;
            handler->RemoveNotification(id);
            CKolvarSound3DParams p;
            voice->Get3DParameters(&p);
            p.position.Set(1.0f, 2.0f, 3.0f);
            voice->Set3DParameters(p);
            ++done;
        }
    } mover;
    mover.voice = &voice;
    ASSERT_GT(voice.AddNotification(&engine, &mover, KE_SOUND_NOTIFY_POSITION, 4000, 0), 0);
    voice.Play(1);
    ASSERT_TRUE(WaitFor([&] { return mover.done.load() == 1; }, 10));
    // Removed: a second lap of the loop does not call it again.
    const int lapped = voice.GetPosition();
    ASSERT_TRUE(WaitFor([&] { return voice.GetPosition() < lapped; }, 10));
    ASSERT_TRUE(WaitFor([&] { return voice.GetPosition() > 8000; }, 10));
    EXPECT_EQ(mover.calls.load(), 1);
    CKolvarSound3DParams now;
    voice.Get3DParameters(&now);
    EXPECT_EQ(now.position.y, 2.0f);
    voice.FreeData();
    engine.Shutdown();
}

// The engine's sleeps, counted; each lasts a millisecond so that the count runs ahead of the
// real 500 ms a paused engine waits. A sleep can be held at a gate, so that the test pauses the
// device while the thread sleeps rather than while it waits inside a write.
std::atomic<int> g_sleeps{0};
std::atomic<int> g_gate{0};  // 1: the next sleep holds; 2: a sleep is holding
std::atomic<CKolvarSoundBuffer*> g_watched{nullptr};
std::atomic<int> g_movedAt{-1};

void CountingSleep(int) {
    const int n = ++g_sleeps;
    int armed = 1;
    if (g_gate.compare_exchange_strong(armed, 2))
        while (g_gate.load() == 2) std::this_thread::sleep_for(std::chrono::microseconds(200));
    CKolvarSoundBuffer* watched = g_watched.load();
    if (watched && g_movedAt.load() < 0 && watched->GetPosition() != 0) g_movedAt = n;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// SetPaused(0) used to leave the thread in its paused wait for up to 500 ms of silence.
TEST(SoundEngineTSan, ResumeLeavesThePausedWaitAtOnce) {
    soundtest::AlsaSandbox alsa;
    alsa.UseNull();
    KE_SetSleepForTesting(CountingSleep);
    CKolvarSoundEngine engine;
    ASSERT_EQ(engine.Start(nullptr, 44100, 16, 2, 0, 0, 0), 1);
    CKolvarSoundBuffer voice;
    ASSERT_EQ(voice.Create(&engine, nullptr, 44100 * 4, 0), 1);
    g_gate = 1;
    ASSERT_TRUE(WaitFor([&] { return g_gate.load() == 2; }, 10));
    ASSERT_EQ(engine.SetPaused(1), 1);
    const int pausedAt = g_sleeps.load();
    g_gate = 0;
    ASSERT_TRUE(WaitFor([&] { return g_sleeps.load() > pausedAt + 5; }, 10));
    ASSERT_EQ(engine.SetPaused(0), 1);
    voice.Play(1);
    const int resumedAt = g_sleeps.load();
    g_watched = &voice;
    ASSERT_TRUE(WaitFor([&] { return g_movedAt.load() >= 0; }, 10));
    // The slice under way and the sleep after the first mix: not the rest of the paused wait's
    // hundred slices.
    EXPECT_LE(g_movedAt.load() - resumedAt, 3);
    g_watched = nullptr;
    voice.FreeData();
    engine.Shutdown();
    KE_SetSleepForTesting(nullptr);
}

}  // namespace
