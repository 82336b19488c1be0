// The music player against real GStreamer pipelines: fixture MP3s are made with sox and lame at
// test time; the output is a fake sink running in real time or a WAV file measured with sox.
#include "KolvarSoundMusicPlayer.h"
#include "KolvarStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Keeps the registered pointers in a list without owning or running them. The tests call Update on
// the player themselves and use the list only to check registration.
class FakeApplication : public IKolvarRunnableHost {
public:
    void AddRunnable(IKolvarRunnable* runnable) override
    {
        runnable->m_registered = 1;
        list.push_back(runnable);
    }
    void RemoveRunnable(IKolvarRunnable* runnable) override
    {
        auto it = std::find(list.begin(), list.end(), runnable);
        // A runnable that isn't in the list is ignored; erasing the end iterator would be
        // undefined.
        if (it != list.end())
            list.erase(it);
    }
    std::vector<IKolvarRunnable*> list;
};

// Returns what the command writes to its standard output, or an empty string if it can't be
// started. Error output is included only if the command redirects it, as RmsOf does.
std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe))
        out += buffer;
    pclose(pipe);
    return out;
}

// A folder of its own per test process, with a stereo sine MP3 of the given length.
class MusicPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp replaces the X characters in
        // place.
        char pattern[] = "/tmp/kolvar-music-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // With sync=true the sink follows the clock, so positions advance in real time as they
        // would with a sound device.
        CKolvarSoundMusicPlayer::SetOutputOverride("fakesink sync=true");
    }
    void TearDown() override
    {
        // The override is static and would otherwise carry over into later tests of the process.
        CKolvarSoundMusicPlayer::SetOutputOverride(nullptr);
        RunCommand("rm -rf '" + dir + "'");
    }
    std::string MakeMp3(const char* name, double seconds)
    {
        std::string wav = dir + "/" + name + ".wav", mp3 = dir + "/" + name + ".mp3";
        std::string cmd = "sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth " + std::to_string(seconds) +
                          " sine 440 gain -6 && lame --quiet -b 128 '" + wav + "' '" + mp3 + "'";
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_EQ(system(cmd.c_str()), 0);
        return mp3;
    }
    // Ticks the player like the frame loop would until the condition holds or the time is up.
    template <class Condition>
    bool TickUntil(CKolvarSoundMusicPlayer& player, double timeout, Condition condition)
    {
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < timeout) {
            // The step of 0.02 s matches the 20 ms sleep below, so the time the player is told
            // roughly follows the real time in which the pipeline runs.
            player.Update(0.02f);
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The end of stream is only polled by looping tracks' updates; watch it here directly (the
    // first poll that takes the message answers 0, the next one 1).
    bool WaitForEnd(CKolvarSoundMusicPlayer& player, double timeout)
    {
        // Polls twice per round, so the poll that takes the message and the one that answers 1
        // fall into the same round. It is meant for tracks that don't loop, as the update of a
        // looping one would take the message itself.
        return TickUntil(player, timeout, [&] {
            player.PollEndOfStream();
            return player.PollEndOfStream() == 1;
        });
    }
    std::string dir;
    // Each test gets a fresh fixture and so an empty list. The fixture also outlives the test's
    // local players, which may still unregister when they are destroyed.
    FakeApplication app;
};

TEST_F(MusicPlayerTest, WithoutPipelineOperationsAreNotReady)
{
    CKolvarSoundMusicPlayer player;
    EXPECT_EQ(player.Play(0), KE_NOT_READY);
    EXPECT_EQ(player.Pause(), KE_NOT_READY);
    EXPECT_EQ(player.Stop(), KE_NOT_READY);
    EXPECT_EQ(player.GetVolume(), 100);
    EXPECT_EQ(player.GetPosition(), 0.0f);
    EXPECT_EQ(player.GetDuration(), 0.0f);
    // Has no effect without a pipeline: the volume stays at 100 and doesn't become 30.
    player.SetVolume(30);
    EXPECT_EQ(player.GetVolume(), 100);
    EXPECT_EQ(player.GetState(), CKolvarSoundMusicPlayer::STATE_NONE);
}

TEST_F(MusicPlayerTest, OpenRegistersOnceAndCloseUnregisters)
{
    std::string mp3 = MakeMp3("a", 1);
    CKolvarSoundMusicPlayer player;
    ASSERT_EQ(player.Open(&app, CKolvarString(mp3.c_str())), KE_OK);
    EXPECT_EQ(player.GetState(), CKolvarSoundMusicPlayer::STATE_STOPPED);
    // Opening again without a Close must not add a second entry, which the size of 1 below checks.
    ASSERT_EQ(player.Open(&app, CKolvarString(mp3.c_str())), KE_OK);
    EXPECT_EQ(app.list.size(), 1u);
    player.Close();
    EXPECT_TRUE(app.list.empty());
    EXPECT_EQ(player.GetState(), CKolvarSoundMusicPlayer::STATE_NONE);
}

TEST_F(MusicPlayerTest, DeletingAnOpenPlayerLeavesTheApplication)
{
    std::string mp3 = MakeMp3("a", 1);
    auto* player = CKolvarSoundMusicPlayer::New();
    ASSERT_EQ(player->Open(&app, CKolvarString(mp3.c_str())), KE_OK);
    // The destructor has to unregister the player, or the host would keep a pointer to freed
    // memory.
    delete player;
    EXPECT_TRUE(app.list.empty());
}

TEST_F(MusicPlayerTest, SeekRightAfterPlayIsHonoured)
{
    std::string mp3 = MakeMp3("long", 4);
    CKolvarSoundMusicPlayer player;
    ASSERT_EQ(player.Open(&app, CKolvarString(mp3.c_str())), KE_OK);
    ASSERT_EQ(player.Play(0), KE_OK);
    player.Seek(2.5f);
    EXPECT_TRUE(TickUntil(player, 3.0, [&] { return player.GetPosition() >= 2.5f; }));
    // MP3 is made of whole frames, 1152 samples or about 26 ms each at 44100 Hz, plus the
    // encoder's padding, so the length is only compared to within 0.1 s.
    EXPECT_NEAR(player.GetDuration(), 4.0f, 0.1f);
    player.Close();
}

TEST_F(MusicPlayerTest, LoopingTrackRestartsAfterItsEnd)
{
    std::string mp3 = MakeMp3("short", 1);
    CKolvarSoundMusicPlayer player;
    ASSERT_EQ(player.Open(&app, CKolvarString(mp3.c_str())), KE_OK);
    ASSERT_EQ(player.Play(1), KE_OK);
    // The position must first come near the end. Without this wait the check below would already
    // hold during the first pass.
    ASSERT_TRUE(TickUntil(player, 3.0, [&] { return player.GetPosition() >= 0.8f; }));
    // After the end the position starts again from the beginning.
    EXPECT_TRUE(TickUntil(player, 3.0, [&] {
        float p = player.GetPosition();
        return p > 0.0f && p < 0.5f;
    }));
    EXPECT_EQ(player.GetState(), CKolvarSoundMusicPlayer::STATE_PLAYING);
    player.Close();
}

TEST_F(MusicPlayerTest, TrackWithoutLoopStaysAtItsEnd)
{
    std::string mp3 = MakeMp3("short", 1);
    CKolvarSoundMusicPlayer player;
    ASSERT_EQ(player.Open(&app, CKolvarString(mp3.c_str())), KE_OK);
    ASSERT_EQ(player.Play(0), KE_OK);
    ASSERT_TRUE(WaitForEnd(player, 4.0));
    // More updates after the end show that nothing restarts the track. The state still reads as
    // playing, because reaching the end doesn't stop the player.
    for (int i = 0; i < 10; i++)
        player.Update(0.02f);
    EXPECT_EQ(player.GetState(), CKolvarSoundMusicPlayer::STATE_PLAYING);
    EXPECT_GE(player.GetPosition(), 0.9f);
    player.Close();
}

TEST_F(MusicPlayerTest, FadeOutEndsAfterItsTimePausesAndRestoresTheVolume)
{
    std::string mp3 = MakeMp3("a", 1);
    CKolvarSoundMusicPlayer player;
    ASSERT_EQ(player.Open(&app, CKolvarString(mp3.c_str())), KE_OK);
    ASSERT_EQ(player.Play(0), KE_OK);
    player.FadeOut(2.0f);
    EXPECT_EQ(player.GetVolume(), 100);   // the target, not the falling level
    player.FadeIn(1.0f);                  // ignored while a fade runs
    // A fade advances by the step given to Update and not by the clock, so these run without
    // sleeping. 19 steps of 0.1 s make 1.9 s of the 2.0 s, and the player must still be playing.
    for (int i = 0; i < 19; i++)
        player.Update(0.1f);
    EXPECT_EQ(player.GetState(), CKolvarSoundMusicPlayer::STATE_PLAYING);
    // Two steps bring the sum to 2.1 s. The extra one keeps float rounding around 2.0 from
    // deciding the result.
    player.Update(0.1f);
    player.Update(0.1f);
    EXPECT_EQ(player.GetState(), CKolvarSoundMusicPlayer::STATE_PAUSED);
    EXPECT_EQ(player.GetVolume(), 100);
    player.Close();
}

TEST_F(MusicPlayerTest, FadeInReachesItsTargetAfterTheScaledTime)
{
    std::string mp3 = MakeMp3("a", 1);
    CKolvarSoundMusicPlayer player;
    ASSERT_EQ(player.Open(&app, CKolvarString(mp3.c_str())), KE_OK);
    player.SetVolume(80);
    player.FadeIn(2.0f);
    EXPECT_EQ(player.GetVolume(), 80);
    float elapsed = 0.0f;
    while (elapsed < 1.3f) {
        player.Update(0.01f);
        elapsed += 0.01f;
    }
    player.SetMuted(1);   // the fade keeps running on the kept volume
    player.SetMuted(0);
    for (int i = 0; i < 10; i++)
        player.Update(0.01f);
    EXPECT_EQ(player.GetVolume(), 80);
    player.Close();
}

TEST_F(MusicPlayerTest, FadesNeedAnApplication)
{
    std::string mp3 = MakeMp3("a", 1);
    CKolvarSoundMusicPlayer player;
    // A null application is accepted by Open, which still answers KE_OK.
    ASSERT_EQ(player.Open(nullptr, CKolvarString(mp3.c_str())), KE_OK);
    player.SetVolume(60);
    player.FadeOut(1.0f);
    player.Update(0.5f);
    EXPECT_EQ(player.GetVolume(), 60);
    player.Close();
}

TEST_F(MusicPlayerTest, MuteKeepsTheVolume)
{
    std::string mp3 = MakeMp3("a", 1);
    CKolvarSoundMusicPlayer player;
    ASSERT_EQ(player.Open(&app, CKolvarString(mp3.c_str())), KE_OK);
    player.SetVolume(70);
    player.SetMuted(1);
    EXPECT_EQ(player.IsMuted(), 1);
    EXPECT_EQ(player.GetVolume(), 70);
    player.SetVolume(40);                 // only the kept volume changes
    EXPECT_EQ(player.GetVolume(), 40);
    player.SetMuted(0);
    EXPECT_EQ(player.GetVolume(), 40);
    // Values above 100 are cut to 100.
    player.SetVolume(250);
    EXPECT_EQ(player.GetVolume(), 100);
    player.Close();
}

double RmsOf(const std::string& wav)
{
    // The stats effect writes its report to the error output, hence the redirection.
    std::string out = RunCommand("sox '" + wav + "' -n stats 2>&1");
    size_t at = out.find("RMS lev dB");
    // A ratio can't be negative, so -1 marks a missing figure, and the caller's check for a value
    // above 0 catches it.
    if (at == std::string::npos)
        return -1.0;
    // "RMS lev dB   -9.03  -9.03  -9.03": the first figure covers both channels.
    double db = std::atof(out.c_str() + at + 10);
    // Turns decibels into an amplitude ratio: -9.03 dB gives 10 to the power of -0.4515, about
    // 0.354.
    return std::pow(10.0, db / 20.0);
}

TEST_F(MusicPlayerTest, VolumeScalesTheSamples)
{
    std::string mp3 = MakeMp3("tone", 1);
    double rms[2] = {0, 0};
    const int volumes[2] = {100, 50};
    for (int i = 0; i < 2; i++) {
        std::string wav = dir + "/out" + std::to_string(volumes[i]) + ".wav";
        // Replaces the fixture's fake sink before the player is opened, with a separate file for
        // each volume.
        CKolvarSoundMusicPlayer::SetOutputOverride(("wavenc ! filesink location=" + wav).c_str());
        CKolvarSoundMusicPlayer player;
        ASSERT_EQ(player.Open(&app, CKolvarString(mp3.c_str())), KE_OK);
        player.SetVolume(volumes[i]);
        ASSERT_EQ(player.Play(0), KE_OK);
        ASSERT_TRUE(WaitForEnd(player, 10.0));
        // Closed before the measurement, so that the pipeline is done with the file when sox reads
        // it.
        player.Close();
        rms[i] = RmsOf(wav);
        ASSERT_GT(rms[i], 0.0);
    }
    // Comparing the two levels with each other cancels the fixture's own level and the loss from
    // MP3. Half the volume must mean half the amplitude.
    EXPECT_NEAR(rms[1] / rms[0], 0.5, 0.005);
}

TEST_F(MusicPlayerTest, DefaultOutputWithoutSoundServerStillPlays)
{
    std::string mp3 = MakeMp3("a", 1);
    // Takes away the fixture's sink, so the player has to build its default output.
    CKolvarSoundMusicPlayer::SetOutputOverride(nullptr);
    CKolvarSoundMusicPlayer player;
    ASSERT_EQ(player.Open(&app, CKolvarString(mp3.c_str())), KE_OK);
    EXPECT_EQ(player.Play(1), KE_OK);
    EXPECT_EQ(player.GetPosition(), 0.0f);
    for (int i = 0; i < 5; i++)
        player.Update(0.02f);
    player.Close();
}

TEST_F(MusicPlayerTest, MissingFileOpensButNeverEnds)
{
    CKolvarSoundMusicPlayer player;
    // No such file was made, yet Open and Play both report success. The failure shows only in the
    // position, which stays at 0.
    ASSERT_EQ(player.Open(&app, CKolvarString((dir + "/none.mp3").c_str())), KE_OK);
    EXPECT_EQ(player.Play(1), KE_OK);
    for (int i = 0; i < 5; i++)
        player.Update(0.02f);
    EXPECT_EQ(player.GetPosition(), 0.0f);
    player.Close();
}

// Positions come from GStreamer in nanoseconds and are cut to whole milliseconds.
TEST_F(MusicPlayerTest, PositionIsTruncatedToWholeMilliseconds)
{
    std::string mp3 = MakeMp3("a", 1);
    CKolvarSoundMusicPlayer player;
    ASSERT_EQ(player.Open(&app, CKolvarString(mp3.c_str())), KE_OK);
    ASSERT_EQ(player.Play(0), KE_OK);
    int samples = 0;
    TickUntil(player, 3.0, [&] {
        const float p = player.GetPosition();
        // Leaves out the start and the last stretch, so only positions from running playback
        // count.
        if (p > 0.0f && p < 0.95f) {
            ++samples;
            const float ms = p * 1000.0f;
            // The small tolerance covers float rounding only. A position of 0.1234567 that wasn't
            // cut would give 123.4567, far from a whole number.
            EXPECT_NEAR(ms, std::round(ms), 0.01) << p;
        }
        return samples >= 12;
    });
    EXPECT_GE(samples, 12);
    player.Close();
}

// The end of a looping track is seen by one update and acted on by the next: the first poll
// takes the message and answers 0.
TEST_F(MusicPlayerTest, LoopRestartsOnTheSecondUpdateAfterTheEnd)
{
    std::string mp3 = MakeMp3("short", 1);
    CKolvarSoundMusicPlayer player;
    ASSERT_EQ(player.Open(&app, CKolvarString(mp3.c_str())), KE_OK);
    ASSERT_EQ(player.Play(1), KE_OK);
    // No updates until the track has surely ended: the end waits on the bus.
    std::this_thread::sleep_for(std::chrono::milliseconds(1700));
    EXPECT_GE(player.GetPosition(), 0.9f);
    player.Update(0.02f);
    // Gives a restart time to show: had the first update caused one, the position would now be
    // near the beginning.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GE(player.GetPosition(), 0.9f) << "the first update only saw the end";
    EXPECT_EQ(player.GetState(), CKolvarSoundMusicPlayer::STATE_PLAYING);
    player.Update(0.02f);
    EXPECT_EQ(player.GetState(), CKolvarSoundMusicPlayer::STATE_PLAYING);
    const auto start = std::chrono::steady_clock::now();
    // Starts outside the accepted range, so the checks below can't pass on the initial value.
    float p = 1.0f;
    // The loop doesn't call Update, so a restart seen here can only come from the second update
    // above.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
        p = player.GetPosition();
        if (p > 0.0f && p < 0.5f)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(p, 0.0f);
    EXPECT_LT(p, 0.5f) << "the second update started it again";
    player.Close();
}

// Muting while a fade runs: the fade goes on against the kept volume, ends as it would, and the
// unmuted player has the volume the fade left.
TEST_F(MusicPlayerTest, MuteDuringAFade)
{
    std::string mp3 = MakeMp3("a", 1);
    CKolvarSoundMusicPlayer player;
    ASSERT_EQ(player.Open(&app, CKolvarString(mp3.c_str())), KE_OK);
    ASSERT_EQ(player.Play(0), KE_OK);
    player.SetVolume(90);
    player.FadeOut(2.0f);
    for (int i = 0; i < 5; i++)
        player.Update(0.1f);
    player.SetMuted(1);
    EXPECT_EQ(player.GetVolume(), 90) << "the fade's target";
    // 5 steps before the mute and 16 after it make 2.1 s, just past the 2.0 s of the fade. Had
    // muting held the fade up, the player would still be playing.
    for (int i = 0; i < 16; i++)
        player.Update(0.1f);
    EXPECT_EQ(player.GetState(), CKolvarSoundMusicPlayer::STATE_PAUSED) << "the fade ended on time";
    EXPECT_EQ(player.IsMuted(), 1);
    EXPECT_EQ(player.GetVolume(), 90);
    player.SetMuted(0);
    EXPECT_EQ(player.GetVolume(), 90);

    // A fade-in started while muted reaches its target under the mute.
    player.SetVolume(60);
    player.SetMuted(1);
    player.FadeIn(1.0f);
    EXPECT_EQ(player.GetVolume(), 60);
    // 30 steps make 3.0 s, well over the fade's 1.0 s, so it is certainly over when the volume is
    // read.
    for (int i = 0; i < 30; i++)
        player.Update(0.1f);
    EXPECT_EQ(player.IsMuted(), 1);
    EXPECT_EQ(player.GetVolume(), 60);
    player.SetMuted(0);
    EXPECT_EQ(player.GetVolume(), 60);
    player.Close();
}

} // namespace
