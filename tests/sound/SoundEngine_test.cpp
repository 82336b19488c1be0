// The engine's start, format choice, lists, master controls and pause in caller-driven mode.
#include <gtest/gtest.h>

#include <vector>

#include "KolvarSoundEngine.h"
#include "KolvarString.h"
#include "SoundTestSupport.h"

using soundtest::AlsaSandbox;

namespace {

// One row gives the arguments of Start and what must come back. The out fields are compared only
// when status is 1, but periodBytes also counts in refused rows, where its 0 means an empty
// capture.
struct FormatCase {
    const char* name;
    unsigned int rate;
    unsigned short bits, channels;
    // In bytes. 0 leaves the period to the engine; any other value is rounded up to a multiple of
    // 16, so 1000 becomes 1008 (63 * 16).
    unsigned int bufferBytes;
    int status;
    // periodFrames is periodBytes over the frame size, 8384 / 4 = 2096. The accumulator holds two
    // values per frame even for mono output, so 1952 mono frames need 3904.
    unsigned int outRate, outBits, outChannels, periodBytes, periodFrames, accumulator;
    unsigned int suggested;
};

// A requested rate or layout outside the supported list falls back to 44100 Hz stereo 16-bit,
// while a zero rate or zero bits is refused with 11. The last row asks for 0xfffffff8 bytes, which
// has no next multiple of 16 in 32 bits, and expects 2.
const FormatCase kFormats[] = {
    {"Default44100", 44100, 16, 2, 0, 1, 44100, 16, 2, 8384, 2096, 4192, 50000},
    {"Request48000Gives44100", 48000, 16, 2, 0, 1, 44100, 16, 2, 8384, 2096, 4192, 50000},
    {"Request22050Mono8", 22050, 8, 1, 0, 1, 22050, 8, 1, 1952, 1952, 3904, 50000},
    {"Request11025Stereo16", 11025, 16, 2, 0, 1, 11025, 16, 2, 2864, 716, 1432, 50000},
    {"SurroundGivesStereo16", 96000, 24, 6, 0, 1, 44100, 16, 2, 8384, 2096, 4192, 50000},
    {"GivenBufferRoundedTo16", 44100, 16, 2, 1000, 1, 44100, 16, 2, 1008, 252, 504, 50000},
    {"LargeBufferSuggestsFour", 44100, 16, 2, 20000, 1, 44100, 16, 2, 20000, 5000, 10000, 80000},
    {"RateZeroHasNoCandidate", 0, 16, 2, 0, 11, 0, 0, 0, 0, 0, 0, 50000},
    {"BitsZeroHasNoCandidate", 44100, 0, 2, 0, 11, 0, 0, 0, 0, 0, 0, 50000},
    {"HugePeriodRefused", 44100, 16, 2, 0xfffffff8u, 2, 0, 0, 0, 0, 0, 0, 50000},
};

class SoundEngineFormat : public testing::TestWithParam<FormatCase> {};

// googletest finds this overload through the namespace of FormatCase, so it must stay beside the
// struct. Without it a failing row would be printed as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

TEST_P(SoundEngineFormat, ChoosesOutput) {
    const FormatCase& c = GetParam();
    // Declared before the engine, so the sandbox is destroyed after it.
    AlsaSandbox alsa;
    alsa.UseFileCapture();
    CKolvarSoundEngine engine;
    ASSERT_EQ(engine.Start(nullptr, c.rate, c.bits, c.channels, 0, KE_SOUND_CALLER_DRIVEN,
                           c.bufferBytes),
              c.status);
    if (c.status == 1) {
        EXPECT_EQ(engine.GetFormat()->rate, c.outRate);
        EXPECT_EQ(engine.GetFormat()->bits, c.outBits);
        EXPECT_EQ(engine.GetFormat()->channels, c.outChannels);
        EXPECT_EQ(engine.GetFormat()->bytesPerFrame, c.outBits * c.outChannels / 8);
        EXPECT_EQ(engine.GetPeriodBytes(), c.periodBytes);
        EXPECT_EQ(engine.GetPeriodFrames(), c.periodFrames);
        EXPECT_EQ(engine.GetAccumulatorCount(), c.accumulator);
        EXPECT_EQ(engine.GetSuggestedBufferSize(), c.suggested);
        // Each Pump writes one period in caller-driven mode; these two account for the factor 2 in
        // the size check after Shutdown.
        EXPECT_EQ(engine.Pump(), 1);
        EXPECT_EQ(engine.Pump(), 1);
    } else {
        // A refused Start leaves the engine answering 3, as one that was never started does.
        EXPECT_EQ(engine.Mix(0), 3);
    }
    engine.Shutdown();
    EXPECT_EQ(alsa.ReadCapture().size(), 2u * c.periodBytes);
}

// The generator's names become part of the test names, so each must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SoundEngineFormat, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// Sources and listeners follow different rules. A second AddSource of the same pointer returns 0
// and adds nothing, so one removal empties the list. A listener added twice is held twice and
// needs two removals before 8, not found, comes back.
TEST(SoundEngine, ListsRegisterOnce) {
    CKolvarSoundEngine engine;
    CKolvarSoundBuffer a, b;
    EXPECT_EQ(engine.AddSource(nullptr), 2);
    EXPECT_EQ(engine.RemoveSource(nullptr), 2);
    EXPECT_EQ(engine.AddSource(&a), 1);
    EXPECT_EQ(engine.AddSource(&a), 0);
    EXPECT_EQ(engine.RemoveSource(&b), 8);
    EXPECT_EQ(engine.RemoveSource(&a), 1);
    EXPECT_EQ(engine.RemoveSource(&a), 8);
    EXPECT_EQ(engine.AddListener(&a), 1);
    EXPECT_EQ(engine.AddListener(&a), 1);  // no duplicate test
    EXPECT_EQ(engine.RemoveListener(&a), 1);
    EXPECT_EQ(engine.RemoveListener(&a), 1);
    EXPECT_EQ(engine.RemoveListener(&a), 8);
}

// Mixing calls report 3 before Start, but SetPaused succeeds in both directions and Shutdown may
// be repeated.
TEST(SoundEngine, NotStartedMixesNothing) {
    CKolvarSoundEngine engine;
    EXPECT_EQ(engine.Mix(0), 3);
    EXPECT_EQ(engine.Update(), 3);
    EXPECT_EQ(engine.Pump(), 3);
    EXPECT_EQ(engine.SetPaused(1), 1);
    EXPECT_EQ(engine.SetPaused(0), 1);
    engine.Shutdown();
    engine.Shutdown();
}

TEST(SoundEngine, MasterVolumeClampsAndSurvivesMute) {
    CKolvarSoundEngine engine;
    EXPECT_EQ(engine.GetVolume(), 100);
    engine.SetVolume(150);
    EXPECT_EQ(engine.GetVolume(), 100);
    engine.SetVolume(-5);
    EXPECT_EQ(engine.GetVolume(), 0);
    engine.SetVolume(60);
    // Muting is kept apart from the volume: GetVolume still gives 60 here, and the 30 set below
    // must survive a second SetMuted(1). Saving the volume on mute and restoring it on unmute
    // would bring back 60.
    engine.SetMuted(1);
    EXPECT_EQ(engine.IsMuted(), 1);
    EXPECT_EQ(engine.GetVolume(), 60);
    engine.SetVolume(30);
    EXPECT_EQ(engine.GetVolume(), 30);
    engine.SetMuted(1);  // muting again keeps the volume set while muted
    engine.SetMuted(0);
    EXPECT_EQ(engine.GetVolume(), 30);
    engine.SetPan(-250);  // stored as given
    EXPECT_EQ(engine.GetPan(), -250);
}

// A volume set while muted is what is heard after unmuting.
TEST(SoundEngine, VolumeSetWhileMutedHeardAfterUnmute) {
    AlsaSandbox alsa;
    alsa.UseFileCapture();
    CKolvarSoundEngine engine;
    ASSERT_EQ(engine.Start(nullptr, 44100, 16, 2, 0, KE_SOUND_CALLER_DRIVEN, 0), 1);
    CKolvarSoundBuffer voice;
    // 20000 frames of 4 bytes outlast the two periods of 2096 frames, so the voice cannot end
    // before the last sample checked.
    ASSERT_EQ(voice.Create(&engine, nullptr, 20000 * 4, 0), 1);
    soundtest::Fill(voice, [](unsigned int, unsigned int) { return 32767; });
    voice.Play(0);
    engine.SetMuted(1);
    engine.SetVolume(50);
    EXPECT_EQ(engine.Pump(), 1);
    engine.SetMuted(0);
    EXPECT_EQ(engine.Pump(), 1);
    voice.FreeData();
    engine.Shutdown();
    std::vector<unsigned char> bytes = alsa.ReadCapture();
    ASSERT_EQ(bytes.size(), 2u * 8384);
    // Sample16 is indexed by sample, not by frame. A stereo period has 2096 * 2 = 4192 samples, so
    // 0 to 4191 come from the muted pump and 4192 to 8383 from the one after unmuting.
    EXPECT_EQ(soundtest::Sample16(bytes, 0), 0);
    EXPECT_EQ(soundtest::Sample16(bytes, 4191), 0);
    // 32765 in the accumulator times the master gain of volume 50 (16382).
    EXPECT_EQ(soundtest::Sample16(bytes, 4192), 16380);
    EXPECT_EQ(soundtest::Sample16(bytes, 8383), 16380);
}

// Pausing and resuming stop every buffer; nothing is written while paused.
TEST(SoundEngine, PauseStopsBuffersInCallerDrivenMode) {
    AlsaSandbox alsa;
    alsa.UseFileCapture();
    CKolvarSoundEngine engine;
    ASSERT_EQ(engine.Start(nullptr, 44100, 16, 2, 0, KE_SOUND_CALLER_DRIVEN, 0), 1);
    CKolvarSoundBuffer voice;
    ASSERT_EQ(voice.Create(&engine, nullptr, 20000 * 4, 0), 1);
    soundtest::Fill(voice, [](unsigned int, unsigned int) { return 32767; });
    voice.Play(1);
    EXPECT_EQ(engine.Pump(), 1);
    EXPECT_EQ(engine.SetPaused(1), 1);
    EXPECT_EQ(engine.IsPaused(), 1);
    EXPECT_EQ(voice.IsPlaying(), 0);
    // Playing during the pause does not carry over: the voice is stopped again by SetPaused(0), so
    // a caller has to start its sounds after resuming.
    voice.Play(1);
    EXPECT_EQ(engine.Pump(), 3);
    EXPECT_EQ(engine.SetPaused(0), 1);
    EXPECT_EQ(voice.IsPlaying(), 0);
    EXPECT_EQ(engine.Pump(), 1);
    voice.FreeData();
    engine.Shutdown();
    std::vector<unsigned char> bytes = alsa.ReadCapture();
    // Three pumps but two periods: the one made while paused returned 3 and wrote nothing. The
    // second captured period is silent because the voice was not restarted after the resume.
    ASSERT_EQ(bytes.size(), 2u * 8384);
    EXPECT_EQ(soundtest::Sample16(bytes, 0), 32763);
    EXPECT_EQ(soundtest::Sample16(bytes, 4192), 0);
}

TEST(SoundEngine, RestartWithAnotherFormat) {
    AlsaSandbox alsa;
    alsa.UseFileCapture();
    CKolvarSoundEngine engine;
    ASSERT_EQ(engine.Start(nullptr, 44100, 16, 2, 0, KE_SOUND_CALLER_DRIVEN, 0), 1);
    // Start is called again without Shutdown in between. The new format must replace the old one
    // completely, which shows in the period dropping from 8384 to 1952 bytes.
    ASSERT_EQ(engine.Start(nullptr, 22050, 8, 1, 0, KE_SOUND_CALLER_DRIVEN, 0), 1);
    EXPECT_EQ(engine.GetFormat()->rate, 22050u);
    EXPECT_EQ(engine.GetPeriodBytes(), 1952u);
    EXPECT_EQ(engine.Pump(), 1);
    EXPECT_EQ(engine.Mix(1), 2);
    engine.Shutdown();
}

TEST(SoundEngine, SupportedFormatsInPreferenceOrder) {
    CKolvarSoundEngine engine;
    CKolvarPtrArray formats;
    EXPECT_EQ(engine.GetSupportedFormats(nullptr), 2);
    ASSERT_EQ(engine.GetSupportedFormats(&formats), 1);
    ASSERT_EQ(formats.count, 12);
    // The order is stereo before mono, then 16 bits before 8, then falling rate, giving 2 * 2 * 3
    // = 12 entries.
    const unsigned int expected[12][3] = {
        {2, 16, 44100}, {2, 16, 22050}, {2, 16, 11025}, {2, 8, 44100}, {2, 8, 22050}, {2, 8, 11025},
        {1, 16, 44100}, {1, 16, 22050}, {1, 16, 11025}, {1, 8, 44100}, {1, 8, 22050}, {1, 8, 11025}};
    for (int i = 0; i < 12; ++i) {
        CKolvarSoundFormat* f = static_cast<CKolvarSoundFormat*>(formats.data[i]);
        EXPECT_EQ(f->channels, expected[i][0]) << i;
        EXPECT_EQ(f->bits, expected[i][1]) << i;
        EXPECT_EQ(f->rate, expected[i][2]) << i;
        EXPECT_EQ(f->GetBytesPerSecond(), expected[i][2] * expected[i][0] * expected[i][1] / 8) << i;
        // The array holds plain pointers and the caller owns the formats, so each one is deleted
        // here.
        delete f;
    }
    EXPECT_EQ(engine.AddFormat(nullptr, 44100, 16, 2), 0);
}

TEST(SoundEngine, EnumeratesOneDevice) {
    CKolvarSoundEngine engine;
    CKolvarPtrArray devices;
    EXPECT_EQ(engine.EnumerateDevices(nullptr), 2);
    ASSERT_EQ(engine.EnumerateDevices(&devices), 1);
    ASSERT_EQ(devices.count, 1);
    CKolvarString* name = static_cast<CKolvarString*>(devices.data[0]);
    EXPECT_EQ(name->Compare(CKolvarString("ALSA KolvarSound device for Linux")), 0);
    // As with the formats, the caller owns the returned name.
    delete name;
}

}  // namespace
