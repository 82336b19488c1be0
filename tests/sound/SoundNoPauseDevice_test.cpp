// A device that cannot pause: ALSA's own plugins all can, so this test binary answers ALSA's
// question itself (the executable's definition comes before the library's) while a test asks it
// to, and hands every other call to the real ALSA. The engine then pauses by stopping its thread
// and closing the PCM, and resumes by opening it again.
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "KolvarSoundEngine.h"
#include "SoundTestSupport.h"

namespace {

std::atomic<int> g_cannotPause{0};
std::atomic<int> g_asked{0};

}  // namespace

extern "C" int snd_pcm_hw_params_can_pause(const snd_pcm_hw_params_t* params) {
    typedef int (*Real)(const snd_pcm_hw_params_t*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "snd_pcm_hw_params_can_pause"));
    if (g_cannotPause.load()) {
        ++g_asked;
        return 0;
    }
    return real ? real(params) : 0;
}

namespace {

template <typename F>
bool WaitFor(F done, int seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class NoPauseDevice : public testing::Test {
protected:
    void SetUp() override {
        alsa.UseFileCapture();
        g_cannotPause = 1;
        g_asked = 0;
    }
    void TearDown() override { g_cannotPause = 0; }
    soundtest::AlsaSandbox alsa;
};

TEST_F(NoPauseDevice, ThreadedEngineClosesTheDeviceAndOpensItAgain) {
    CKolvarSoundEngine engine;
    ASSERT_EQ(engine.Start(nullptr, 44100, 16, 2, 0, 0, 0), 1);
    CKolvarSoundBuffer voice;
    ASSERT_EQ(voice.Create(&engine, nullptr, 44100 * 4, 0), 1);
    soundtest::Fill(voice, [](unsigned int f, unsigned int) { return (f % 100) * 300 - 15000; });
    voice.Play(1);
    ASSERT_TRUE(WaitFor([&] { return voice.GetPosition() != 0; }));

    ASSERT_EQ(engine.SetPaused(1), 1);
    EXPECT_GT(g_asked.load(), 0);
    EXPECT_FALSE(engine.IsRunning()) << "paused by stopping the mixer thread";
    EXPECT_EQ(voice.IsPlaying(), 0);
    EXPECT_EQ(engine.Mix(0), 1) << "a mix without a device writes nothing and fails nothing";

    ASSERT_EQ(engine.SetPaused(0), 1);
    EXPECT_TRUE(engine.IsRunning());
    voice.SetPosition(0);
    voice.Play(1);
    ASSERT_TRUE(WaitFor([&] { return voice.GetPosition() != 0; })) << "mixing again";
    voice.FreeData();
    engine.Shutdown();
    // The device that was opened again received the sound played after the resume.
    const std::vector<unsigned char> capture = alsa.ReadCapture();
    size_t loud = 0;
    for (unsigned char b : capture) loud += b != 0;
    EXPECT_GT(loud, 0u);
}

TEST_F(NoPauseDevice, CallerDrivenEngineNeitherMixesWhilePausedNorStartsAThread) {
    CKolvarSoundEngine engine;
    ASSERT_EQ(engine.Start(nullptr, 44100, 16, 2, 0, KE_SOUND_CALLER_DRIVEN, 0), 1);
    CKolvarSoundBuffer voice;
    ASSERT_EQ(voice.Create(&engine, nullptr, 44100 * 4, 0), 1);
    ASSERT_EQ(engine.SetPaused(1), 1);
    EXPECT_EQ(engine.Pump(), 3);
    ASSERT_EQ(engine.SetPaused(0), 1);
    EXPECT_FALSE(engine.IsRunning());
    voice.Play(0);
    EXPECT_EQ(engine.Pump(), 1);
    EXPECT_GT(voice.GetPosition(), 0);
    voice.FreeData();
    engine.Shutdown();
}

}  // namespace
