// Sound sources: voice indexes, clamps, free-voice selection, stop and resume, and releasing
// voices that share one sample block, also while the mixer thread plays them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KolvarMatrix4.h"
#include "KolvarSound3DParams.h"
#include "KolvarSoundEngine.h"
#include "KolvarSoundWave.h"
#include "KolvarVector3.h"
#include "SoundFixtures.h"
#include "SoundTestSupport.h"

namespace {

// Exercises a sound whose voices are addressed by index: what a bad index returns, how setters
// limit their values, which voice a free-voice search picks, and where the cursor stands after
// stop, rewind, play and resume. Most tests use an engine that is not started, so no mix moves a
// cursor and positions compare exactly. Two start one on a null device, the first mixing through
// Pump, the second on the engine's own thread. Each test releases its voices while the engine
// still exists.
CKolvarSoundFormat Format(unsigned int rate, unsigned int bits, unsigned int channels) {
    CKolvarSoundFormat f;
    f.Set(rate, bits, channels);
    return f;
}

TEST(SoundSource, BadVoiceIndexResults) {
    CKolvarSoundEngine engine;
    CKolvarSoundWave wave;
    CKolvarSoundFormat f = Format(22050, 16, 1);
    // The last argument is the highest voice index, not a count: 1 makes voices 0 and 1, so index
    // 2 is the first bad one.
    ASSERT_EQ(wave.CreateEmpty(&engine, &f, 1000, 0, 1), 1);
    CKolvarVector3 v;
    CKolvarMatrix4 m;
    CKolvarSound3DParams params;
    struct Case {
        const char* what;
        std::function<long long(unsigned int)> call;
        long long bad;
    };
    // A bad index gives 2 from the calls that start a voice, 3 from the other commands and also
    // from GetPosition, and 0 from the remaining getters, where GetVoice's null is turned into 0.
    const Case cases[] = {
        {"Resume", [&](unsigned int i) { return wave.Resume(0, i, 0); }, 2},
        {"Play", [&](unsigned int i) { return wave.Play(0, i, 0); }, 2},
        {"Rewind", [&](unsigned int i) { return wave.Rewind(i); }, 3},
        {"Stop", [&](unsigned int i) { return wave.Stop(i); }, 3},
        {"SetPosition", [&](unsigned int i) { return wave.SetPosition(10, i); }, 3},
        {"GetPosition", [&](unsigned int i) { return wave.GetPosition(i); }, 3},
        {"SetPan", [&](unsigned int i) { return wave.SetPan(10, i); }, 3},
        {"SetVolume", [&](unsigned int i) { return wave.SetVolume(10, i); }, 3},
        {"SetFrequency", [&](unsigned int i) { return wave.SetFrequency(8000, i); }, 3},
        {"Set3DPosition", [&](unsigned int i) { return wave.Set3DPosition(v, m, v, m, i); }, 3},
        {"Set3DParameters", [&](unsigned int i) { return wave.Set3DParameters(params, i); }, 3},
        {"GetPan", [&](unsigned int i) { return wave.GetPan(i); }, 0},
        {"GetVolume", [&](unsigned int i) { return wave.GetVolume(i); }, 0},
        {"GetFrequency", [&](unsigned int i) { return (long long)wave.GetFrequency(i); }, 0},
        {"IsPlaying", [&](unsigned int i) { return wave.IsPlaying(i); }, 0},
        {"GetVoice", [&](unsigned int i) { return (long long)(wave.GetVoice(i) != nullptr); }, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(2), c.bad) << c.what;
        // The largest unsigned value would be -1 if read as signed, and would then slip under a
        // check of the upper limit alone.
        EXPECT_EQ(c.call(0xFFFFFFFFu), c.bad) << c.what;
    }
    // Nothing changed on the good voices.
    for (unsigned int i = 0; i < 2; ++i) {
        // An untouched voice has volume 100, pan 0 and the format's rate. The bad calls passed 10,
        // 10 and 8000, so a stray write would show.
        EXPECT_EQ(wave.GetVolume(i), 100);
        EXPECT_EQ(wave.GetPan(i), 0);
        EXPECT_EQ(wave.GetFrequency(i), 22050u);
        EXPECT_EQ(wave.IsPlaying(i), 0);
    }
    wave.ReleaseVoices();
}

TEST(SoundSource, SettersClamp) {
    CKolvarSoundEngine engine;
    CKolvarSoundWave wave;
    CKolvarSoundFormat f = Format(22050, 16, 2);
    ASSERT_EQ(wave.CreateEmpty(&engine, &f, 4000, 0, 0), 1);
    struct Case {
        int value;
        int stored;
    };
    // The range is 1000 to 88200. Negative values end at the top, not the bottom, which is where
    // they fall when read as unsigned: -1 becomes 4294967295.
    const Case frequencies[] = {{500, 1000}, {1000, 1000}, {44100, 44100}, {100000, 88200},
                                {-1, 88200}, {-5, 88200}};
    for (const Case& c : frequencies) {
        EXPECT_EQ(wave.SetFrequency(c.value, 0), 1);
        EXPECT_EQ(wave.GetFrequency(0), unsigned(c.stored)) << c.value;
    }
    // The sound's own rate is not a voice's frequency.
    EXPECT_EQ(wave.GetSampleRate(), 22050u);
    const Case pans[] = {{150, 100}, {-150, -100}, {-40, -40}};
    for (const Case& c : pans) {
        EXPECT_EQ(wave.SetPan(c.value, 0), 1);
        EXPECT_EQ(wave.GetPan(0), c.stored) << c.value;
    }
    const Case volumes[] = {{-5, 0}, {101, 100}, {55, 55}};
    for (const Case& c : volumes) {
        EXPECT_EQ(wave.SetVolume(c.value, 0), 1);
        EXPECT_EQ(wave.GetVolume(0), c.stored) << c.value;
    }
    // Positions are bytes: a 4000-byte sound ends at 3999. That is not a multiple of the 4-byte
    // frame, so the clamp does not align the cursor.
    const Case positions[] = {{-7, 0}, {1000, 1000}, {4000, 3999}, {9999, 3999}};
    for (const Case& c : positions) {
        EXPECT_EQ(wave.SetPosition(c.value, 0), 1);
        EXPECT_EQ(wave.GetPosition(0), c.stored) << c.value;
    }
    wave.ReleaseVoices();
}

TEST(SoundSource, LastVoiceIndex) {
    CKolvarSoundEngine engine;
    CKolvarSoundWave wave;
    EXPECT_EQ(wave.GetLastVoiceIndex(), 0u);
    CKolvarSoundFormat f = Format(8000, 8, 1);
    ASSERT_EQ(wave.CreateEmpty(&engine, &f, 10, 0, 0), 1);
    EXPECT_EQ(wave.GetLastVoiceIndex(), 0u);
    // Creating again on the same object replaces the single voice with four, 0 to 3.
    ASSERT_EQ(wave.CreateEmpty(&engine, &f, 10, 0, 3), 1);
    EXPECT_EQ(wave.GetLastVoiceIndex(), 3u);
    EXPECT_EQ(wave.Update(), 0);
    wave.ReleaseVoices();
}

TEST(SoundSource, FreeVoicesAndRestartOfVoiceZero) {
    CKolvarSoundEngine engine;
    CKolvarSoundWave wave;
    CKolvarSoundFormat f = Format(22050, 16, 1);
    ASSERT_EQ(wave.CreateEmpty(&engine, &f, 2000, 0, 2), 1);
    EXPECT_EQ(wave.Play(0, 0, KE_SOUND_FIND_FREE_VOICE), 1);
    EXPECT_EQ(wave.FindFreeVoice(), 1u);
    // With this flag the index argument 0 gives way: voice 0 plays, so voice 1 is taken, and it
    // gets the loop argument.
    EXPECT_EQ(wave.Resume(1, 0, KE_SOUND_FIND_FREE_VOICE), 1);
    EXPECT_EQ(wave.IsPlaying(1), 1);
    EXPECT_EQ(wave.GetVoice(1)->IsLooping(), 1);
    EXPECT_EQ(wave.Play(0, 0, KE_SOUND_FIND_FREE_VOICE), 1);
    EXPECT_EQ(wave.IsPlaying(2), 1);
    // All play: voice 0 starts again from the beginning.
    ASSERT_EQ(wave.SetPosition(900, 0), 1);
    // 0 is also the answer when no voice is free, so the result alone does not tell the two cases
    // apart.
    EXPECT_EQ(wave.FindFreeVoice(), 0u);
    EXPECT_EQ(wave.Play(0, 0, KE_SOUND_FIND_FREE_VOICE), 1);
    EXPECT_EQ(wave.GetPosition(0), 0);
    EXPECT_EQ(wave.IsPlaying(0), 1);
    wave.ReleaseVoices();
}

TEST(SoundSource, StopKeepsTheCursorRewindDoesNot) {
    CKolvarSoundEngine engine;
    CKolvarSoundWave wave;
    CKolvarSoundFormat f = Format(22050, 16, 1);
    ASSERT_EQ(wave.CreateEmpty(&engine, &f, 2000, 0, 0), 1);
    ASSERT_EQ(wave.Play(0, 0, 0), 1);
    ASSERT_EQ(wave.SetPosition(600, 0), 1);
    EXPECT_EQ(wave.Stop(0), 1);
    EXPECT_EQ(wave.IsPlaying(0), 0);
    EXPECT_EQ(wave.Resume(0, 0, 0), 1);
    EXPECT_EQ(wave.GetPosition(0), 600);
    EXPECT_EQ(wave.IsPlaying(0), 1);
    EXPECT_EQ(wave.Rewind(0), 1);
    EXPECT_EQ(wave.IsPlaying(0), 0);
    EXPECT_EQ(wave.GetPosition(0), 0);
    // Rewind left the cursor at 0; it is moved again to show that Play resets it, where Resume
    // kept it.
    ASSERT_EQ(wave.SetPosition(600, 0), 1);
    EXPECT_EQ(wave.Play(0, 0, 0), 1);
    EXPECT_EQ(wave.GetPosition(0), 0);
    wave.ReleaseVoices();
}

// A voice that played to its end was left at 0 by the mixer, so Resume starts it over.
TEST(SoundSource, ResumeAfterTheEndStartsOver) {
    soundtest::AlsaSandbox alsa;
    alsa.UseNull();
    CKolvarSoundEngine engine;
    ASSERT_EQ(engine.Start(nullptr, 22050, 16, 2, 0, KE_SOUND_CALLER_DRIVEN, 0), 1);
    CKolvarSoundWave wave;
    CKolvarSoundFormat f = Format(22050, 16, 2);
    ASSERT_EQ(wave.CreateEmpty(&engine, &f, 400, 0, 0), 1);
    ASSERT_EQ(wave.Play(0, 0, 0), 1);
    // 400 bytes are 100 frames of 4 bytes. The limit of three mixes makes a voice that never ends
    // fail below instead of hanging the test.
    for (int i = 0; i < 3 && wave.IsPlaying(0); ++i) engine.Pump();
    EXPECT_EQ(wave.IsPlaying(0), 0);
    EXPECT_EQ(wave.GetPosition(0), 0);
    ASSERT_EQ(wave.Resume(0, 0, 0), 1);
    EXPECT_EQ(wave.GetPosition(0), 0);
    EXPECT_EQ(wave.IsPlaying(0), 1);
    wave.ReleaseVoices();
    engine.Shutdown();
}

TEST(SoundSource, ThreeDOnAVoice) {
    CKolvarSoundEngine engine;
    CKolvarSoundWave wave;
    CKolvarSoundFormat f = Format(22050, 16, 1);
    ASSERT_EQ(wave.CreateEmpty(&engine, &f, 100, KE_SOUND_BUFFER_3D, 1), 1);
    CKolvarSound3DParams params;
    params.minDistance = 3;
    params.maxDistance = 30;
    EXPECT_EQ(wave.Set3DParameters(params, 1), 1);
    CKolvarSound3DParams back;
    ASSERT_EQ(wave.GetVoice(1)->Get3DParameters(&back), 1);
    EXPECT_EQ(back.minDistance, 3);
    EXPECT_EQ(back.maxDistance, 30);
    CKolvarMatrix4 sound, listener;
    // Indexes 0, 5, 10 and 15 are the diagonal, so both start as identity matrices. m[12] then
    // holds the x translation, which the position read back below must equal.
    for (int i = 0; i < 16; ++i) sound.m[i] = listener.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    sound.m[12] = 5;
    CKolvarVector3 still;
    still.Set(0, 0, 0);
    EXPECT_EQ(wave.Set3DPosition(still, sound, still, listener, 0), 1);
    ASSERT_EQ(wave.GetVoice(0)->Get3DParameters(&back), 1);
    EXPECT_EQ(back.position.x, 5);
    wave.ReleaseVoices();
}

// Sharing voices leave the mix list before voice 0's samples are freed, while the mixer thread
// reads them (ASan and TSan watch the reads).
TEST(SoundSourceTSan, ReleaseWhileMixing) {
    soundtest::AlsaSandbox alsa;
    alsa.UseNull();
    CKolvarSoundEngine engine;
    // Flags of 0 instead of KE_SOUND_CALLER_DRIVEN leave the mixing to the engine's own thread,
    // which runs alongside the rounds below.
    ASSERT_EQ(engine.Start(nullptr, 22050, 16, 2, 0, 0, 0), 1);
    CKolvarSoundFormat f = Format(22050, 16, 2);
    for (int round = 0; round < 2000; ++round) {
        CKolvarSoundWave* wave = CKolvarSoundWave::New();
        ASSERT_NE(wave, nullptr);
        ASSERT_EQ(wave->CreateEmpty(&engine, &f, 4096, 0, 3), 1);
        // Looped, so that no voice ends by itself before ReleaseVoices takes it away from the
        // mixer.
        for (unsigned int v = 0; v < 4; ++v) wave->Play(1, v, 0);
        wave->ReleaseVoices();
        delete wave;
    }
    engine.Shutdown();
}

}  // namespace
