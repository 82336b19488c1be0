// The intro state drawn into a software surface with fixed frame times: which logo frames show at
// which time, the darkening to black, the missing-frame path, what Leave gives back, and the
// welcome sound from the pack reaching ALSA's "default" (a file capture) in the first period.
#include <gtest/gtest.h>

#include "../sound/SoundTestSupport.h"
#include "KivoZaveDovedState.h"
#include "KolvarSoundEngine.h"
#include "KolvarSoundWave.h"
#include "StateTestSupport.h"

using namespace statetest;

namespace {

// Logo n (1..12) is a solid square of side 300 - 20 n in a colour of its own, so that a larger
// frame drawn under a smaller one shows as a ring around it.
int Side(int n) { return 300 - 20 * n; }
uint32_t LogoColour(int n) { return Rgb(20 * n, 250 - 20 * n, (70 * n) % 256); }

const float kStep = 0.125f;  // a binary fraction: the time reaches each checked instant exactly

// Builds "zavedoved.kmp" in the folder with the logos 1..lastLogo and, optionally, the sound.
void BuildIntroPack(const CScratchFolder& folder, int lastLogo, bool withSound)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (int n = 1; n <= lastLogo; ++n) {
        const std::string name = "kivoplay_logo" + std::to_string(n) + ".jpg";
        entries.push_back({name, restest::MakeJpeg(folder.Path(name), Side(n), Side(n), FillOf(LogoColour(n)))});
    }
    if (withSound)
        entries.push_back({"kl-welcome.wav", restest::MakeWav(folder.Path("kl-welcome.wav"), 4000)});
    BuildPack(folder.Path("zavedoved.kmp"), entries);
}

// The frame logo `under` is drawn centred and, when over is non-zero, logo `over` over it; the rest
// is black; everything darkened by the factor.
void ExpectLogos(CKolvarSurface& screen, int under, int over, float factor)
{
    const int cx = screen.GetWidth() / 2, cy = screen.GetHeight() / 2;
    const int top = over ? over : under;
    EXPECT_TRUE(NearColour(screen.GetPixel(cx, cy), Darkened(LogoColour(top), factor))) << "centre";
    if (over)
        EXPECT_TRUE(NearColour(screen.GetPixel(cx + Side(over) / 2 + 5, cy), Darkened(LogoColour(under), factor)))
            << "ring of the frame under it";
    EXPECT_EQ(screen.GetPixel(cx + Side(under) / 2 + 5, cy) & 0xFFFFFF, 0u) << "outside the frames";
    EXPECT_EQ(screen.GetPixel(0, 0) & 0xFFFFFF, 0u) << "corner";
}

class ZaveDovedStateTest : public ::testing::Test {
protected:
    void Updates(CZaveDovedState& state, int count)
    {
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(state.Update(kStep), 1);
    }
    CScratchFolder folder;
};

TEST_F(ZaveDovedStateTest, ShowsEachFrameWithTheNextOverItThenTheLastAloneAndEndsInBlack)
{
    BuildIntroPack(folder, 12, true);
    CStateTestHost host(folder.Path(), 800, 480);
    CZaveDovedState state(&host);
    ASSERT_EQ(state.Init(nullptr), 1);
    ASSERT_EQ(state.Enter(), 1);
    for (int i = 0; i < CZaveDovedState::FRAME_COUNT; ++i)
        ASSERT_NE(state.GetFrame(i), nullptr) << i;

    // The five frames of start delay do not run the time.
    Updates(state, CZaveDovedState::START_DELAY);
    EXPECT_EQ(state.GetTime(), 0.0f);
    EXPECT_EQ(state.GetStartDelay(), 0);

    struct Case {
        float time;
        int under, over;   // logo numbers; over 0: none
        float factor;      // the darkening
    };
    // ⌊11 t⌋ is the index of the frame under (logo number index + 1), the next one over it.
    const Case cases[] = {
        {0.0f, 1, 2, 1.0f},   {0.125f, 2, 3, 1.0f}, {0.5f, 6, 7, 1.0f},   {0.875f, 10, 11, 1.0f},
        {1.0f, 12, 0, 1.0f},  {1.25f, 12, 0, 1.0f}, {1.5f, 12, 0, 1.0f},  {1.75f, 12, 0, 0.5f},
        {1.875f, 12, 0, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("t = " + std::to_string(c.time));
        while (state.GetTime() < c.time)
            Updates(state, 1);
        ASSERT_EQ(state.GetTime(), c.time);
        EXPECT_EQ(state.IsFinished(), 0);
        state.Render();
        ExpectLogos(host.screen, c.under, c.over, c.factor);
    }

    // 2.0 s after the delay: finished on that very update, and drawn all black.
    Updates(state, 1);
    EXPECT_EQ(state.GetTime(), 2.0f);
    EXPECT_EQ(state.IsFinished(), 1);
    state.Render();
    for (int x = 0; x < 800; x += 40)
        for (int y = 0; y < 480; y += 40)
            ASSERT_EQ(host.screen.GetPixel(x, y) & 0xFFFFFF, 0u) << x << "," << y;
    // Every update restarted the idle countdown: 5 + 16 of them.
    EXPECT_EQ(host.idleResets, CZaveDovedState::START_DELAY + 16);

    state.Leave();
    state.Deinit();
}

TEST_F(ZaveDovedStateTest, StopsAtTheFirstMissingFrameWithoutTheSoundAndStillRunsTwoSeconds)
{
    BuildIntroPack(folder, 3, true);
    CStateTestHost host(folder.Path(), 800, 480);
    CZaveDovedState state(&host);
    ASSERT_EQ(state.Init(nullptr), 1);
    EXPECT_EQ(state.Enter(), 0);
    for (int i = 0; i < CZaveDovedState::FRAME_COUNT; ++i)
        EXPECT_EQ(state.GetFrame(i) != nullptr, i < 3) << i;
    EXPECT_EQ(host.resources.FindSound(CKolvarString("kl-welcome.wav")), nullptr);

    Updates(state, CZaveDovedState::START_DELAY + 1);
    EXPECT_EQ(state.WasSoundPlayed(), 0);
    state.Render();  // t = 0.125: logo 3 over logo 2
    ExpectLogos(host.screen, 2, 3, 1.0f);
    Updates(state, 3);
    state.Render();  // t = 0.5: neither frame exists
    EXPECT_EQ(host.screen.GetPixel(400, 240) & 0xFFFFFF, 0u);

    Updates(state, 11);
    EXPECT_EQ(state.IsFinished(), 0);
    Updates(state, 1);
    EXPECT_EQ(state.IsFinished(), 1);
    state.Leave();
    state.Deinit();
}

TEST_F(ZaveDovedStateTest, WithoutItsPackDrawsBlackAndFinishes)
{
    CStateTestHost host(folder.Path(), 480, 800);
    CZaveDovedState state(&host);
    ASSERT_EQ(state.Init(nullptr), 1);
    EXPECT_EQ(state.Enter(), 0);
    host.screen.FillRect(0xFFFFFFFF, nullptr);
    state.Render();
    EXPECT_EQ(host.screen.GetPixel(240, 400) & 0xFFFFFF, 0u);
    Updates(state, CZaveDovedState::START_DELAY + 16);
    EXPECT_EQ(state.IsFinished(), 1);
    state.Leave();
    state.Deinit();
}

TEST_F(ZaveDovedStateTest, LeaveReleasesTheFramesAndTheSoundAndRemovesThePack)
{
    BuildIntroPack(folder, 12, true);
    CKolvarSoundEngine engine;  // never started: decoding needs no device
    CStateTestHost host(folder.Path(), 800, 480, &engine);
    CZaveDovedState state(&host);
    ASSERT_EQ(state.Init(nullptr), 1);
    EXPECT_TRUE(host.resources.adds.empty()) << "the pack is added by Enter";
    ASSERT_EQ(state.Enter(), 1);
    ASSERT_EQ(host.resources.adds.size(), 1u);
    EXPECT_EQ(host.resources.adds[0].path, "zavedoved.kmp");
    EXPECT_EQ(host.resources.adds[0].plain, 0);
    EXPECT_EQ(host.resources.adds[0].scope, 0);
    IKolvarSoundSource* found = host.resources.FindSound(CKolvarString("kl-welcome.wav"));
    ASSERT_NE(found, nullptr);
    host.resources.ReleaseSound(found);  // the one FindSound added

    state.Leave();
    EXPECT_EQ(host.resources.HasPack("zavedoved.kmp"), 0);
    ASSERT_EQ(host.resources.removals.size(), 1u);
    EXPECT_EQ(host.resources.removals[0].path, "zavedoved.kmp");
    EXPECT_EQ(host.resources.removals[0].plain, 0);
    for (int i = 0; i < CZaveDovedState::FRAME_COUNT; ++i)
        EXPECT_EQ(state.GetFrame(i), nullptr);
    // The last references are gone: nothing is left loaded under the names.
    for (int n = 1; n <= 12; ++n) {
        const std::string name = "kivoplay_logo" + std::to_string(n) + ".jpg";
        EXPECT_EQ(host.resources.FindSurface(CKolvarString(name.c_str()), nullptr), nullptr) << name;
    }
    EXPECT_EQ(host.resources.FindSound(CKolvarString("kl-welcome.wav")), nullptr);
    state.Deinit();
}

// Shipped art: the intro's own pack holds every logo frame and a welcome sound that decodes.
TEST_F(ZaveDovedStateTest, TheShippedPackHoldsTwelveFramesAndTheWelcomeSound)
{
    CKolvarSoundEngine engine;
    CStateTestHost host(std::string(KOLVAR_BINARY_DIR) + "/bin", 800, 480, &engine);
    CZaveDovedState state(&host);
    ASSERT_EQ(state.Init(nullptr), 1);
    ASSERT_EQ(state.Enter(), 1);
    for (int i = 0; i < CZaveDovedState::FRAME_COUNT; ++i) {
        ASSERT_NE(state.GetFrame(i), nullptr) << i;
        EXPECT_LE(state.GetFrame(i)->GetWidth(), 800);
        EXPECT_LE(state.GetFrame(i)->GetHeight(), 480);
    }
    CKolvarSoundWave* sound = host.resources.FindSound(CKolvarString("kl-welcome.wav"));
    ASSERT_NE(sound, nullptr);
    EXPECT_GT(sound->GetSize(), 0u);
    IKolvarSoundSource* found = sound;
    host.resources.ReleaseSound(found);
    // The last frame is not black: the logo is there.
    Updates(state, CZaveDovedState::START_DELAY + 8);
    state.Render();
    int lit = 0;
    for (int x = 0; x < 800; x += 8)
        for (int y = 0; y < 480; y += 8)
            lit += (host.screen.GetPixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 100);
    state.Leave();
    state.Deinit();
}

}  // namespace

// One ALSA scenario per process: the capture configuration is set before the engine's first ALSA
// call.
TEST(ZaveDovedStateSoundTest, TheWelcomeSoundIsLoadedAtOnceAndStartsOnTheFirstUpdate)
{
    soundtest::AlsaSandbox alsa;
    alsa.UseFileCapture();
    CScratchFolder folder;
    BuildIntroPack(folder, 12, true);
    CKolvarSoundEngine engine;
    ASSERT_EQ(engine.Start(nullptr, 44100, 16, 2, 0, KE_SOUND_CALLER_DRIVEN, 0), 1);
    {
        CStateTestHost host(folder.Path(), 800, 480, &engine);
        CZaveDovedState state(&host);
        ASSERT_EQ(state.Init(nullptr), 1);
        ASSERT_EQ(state.Enter(), 1);
        // Decoded by Enter itself, with no loader frame in between.
        CKolvarSoundWave* sound = host.resources.FindSound(CKolvarString("kl-welcome.wav"));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->GetSize(), 4000u * 2);
        EXPECT_EQ(sound->IsPlaying(0), 0);

        // The first update starts it, while the start delay still holds the time.
        state.Update(kStep);
        EXPECT_EQ(state.WasSoundPlayed(), 1);
        EXPECT_EQ(sound->IsPlaying(0), 1);
        EXPECT_EQ(state.GetTime(), 0.0f);
        IKolvarSoundSource* found = sound;
        host.resources.ReleaseSound(found);

        // The first period written after that update carries it.
        ASSERT_EQ(engine.Pump(), 1);
        state.Leave();
        state.Deinit();
    }
    engine.Shutdown();
    const std::vector<unsigned char> capture = alsa.ReadCapture();
    ASSERT_FALSE(capture.empty());
    EXPECT_GT(soundtest::SoxPeak(alsa.CapturePath(), 44100, 2, 1), 1000.0);
}
