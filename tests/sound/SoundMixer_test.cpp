// The mixer in caller-driven mode, captured byte for byte through ALSA's file PCM.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KolvarSoundEngine.h"
#include "SoundTestSupport.h"

using soundtest::AlsaSandbox;

namespace {

enum Shape { kDc, kRamp };

// A ramp (at most 2047 frames) holds 16 k in the left (or only) channel and -16 k in the right one at frame k, so every
// output sample names the source frame it came from.
struct Voice {
    unsigned int rate;
    unsigned int bits, channels;
    // A ramp stops at 2047 frames because 16 * 2047 = 32752 still fits a signed 16-bit sample,
    // while 16 * 2048 = 32768 does not.
    unsigned int frames;
    Shape shape;
    int left, right;  // the constant samples of kDc (raw: bytes for 8-bit data)
    int volume, pan, loop;
    // The position and velocity below reach the buffer only when this holds KE_SOUND_BUFFER_3D;
    // otherwise the test ignores them.
    unsigned int flags;
    float x, y, z;     // 3-D position
    float vz;          // 3-D velocity along z
};

// The values are matched to the fields by position, so a field added to or moved within Voice must
// be changed here and in Ramp too. At 44100 Hz the voice matches the default output rate, one
// source frame per output frame.
Voice Dc(unsigned int frames, int left, int right) {
    return {44100, 16, 2, frames, kDc, left, right, 100, 0, 0, 0, 0, 0, 0, 0};
}
Voice Ramp(unsigned int rate, unsigned int frames) {
    return {rate, 16, 2, frames, kRamp, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0};
}
// These helpers take a copy and return it changed, so they can be nested around Dc or Ramp within
// a table row.
Voice WithPan(Voice v, int pan) { v.pan = pan; return v; }
Voice WithVolume(Voice v, int volume) { v.volume = volume; return v; }
Voice Looping(Voice v) { v.loop = 1; return v; }
Voice WithRate(Voice v, unsigned int rate) { v.rate = rate; return v; }
Voice Mono(Voice v) { v.channels = 1; return v; }
Voice Bytes(Voice v, unsigned int channels, unsigned int rate) {
    v.bits = 8; v.channels = channels; v.rate = rate; return v;
}
Voice At(Voice v, float x, float y, float z, float vz = 0) {
    v.flags = KE_SOUND_BUFFER_3D; v.x = x; v.y = y; v.z = z; v.vz = vz; return v;
}

// Output frames [first, first + count): either constant samples, or, for ramps, source frame
// start + (j × num) / den at relative frame j.
struct Segment {
    unsigned int first, count;
    bool constant;
    int left, right;
    // Integer division picks the source frame: with num 1 and den 2, relative frames 4 and 5 both
    // read start + 2. In the clamped Doppler row 1000 * 256 / 44100 gives 5, so the last frame of
    // the period, 2095, reads only source frame 2095 * 5 / 256 = 40.
    unsigned int start, num, den;
};
Segment Const(unsigned int first, unsigned int count, int left, int right) {
    return {first, count, true, left, right, 0, 0, 0};
}
Segment Frames(unsigned int first, unsigned int count, unsigned int start, unsigned int num = 1,
               unsigned int den = 1) {
    return {first, count, false, 0, 0, start, num, den};
}

struct VoiceAfter {
    unsigned int voice;
    int playing;
    // In bytes, as GetPosition returns it. At equal rates a period of 2096 frames leaves the
    // cursor at frame 2097, hence 4 * 2097 in the table.
    int cursor;
};

struct MixCase {
    const char* name;
    unsigned int rate;
    unsigned short bits, channels;  // requested output
    std::vector<Voice> voices;
    int master;
    int muted;
    int pumps;
    unsigned int periodBytes;  // expected bytes per pump
    // Segments must be listed in order and cover the whole capture without gaps or overlap, or the
    // test fails.
    std::vector<Segment> expect;
    std::vector<VoiceAfter> after;
    int soxLeft, soxRight;  // expected peak per channel, -1: not measured
};

// Each gain multiplies by 32766 / 32768 and rounds down: 32767 becomes 32765, then 32763. Rounding
// down also holds below zero, so -32768 becomes -32766 and then -32765.
const int kFull = 32763;   // full scale through source and master gains of 32766
// A source gain of 16382 takes 32767 to 16381, and the master gain then takes that to 16380.
const int kHalf = 16380;   // half scale (pan 50's left; 3-D at twice the minimum distance)
const unsigned int kP = 2096;  // frames per default period

// Voices are scaled and summed before the master gain: 8000 and 4000 become 7999 + 3999 = 11998,
// then 11997. Clipping comes last. Four voices at volume 80 add up to about 104,000, and master 80
// still leaves about 83,000, so 32767 is expected; clipping the sum first would give about 26,200.
// In the loop row the first period uses 1000 + 1000 + 96 frames, and the second starts at frame
// 97, so 903 frames remain before the wrap.
const MixCase kCases[] = {
    {"SilenceWithoutVoices", 44100, 16, 2, {}, 100, 0, 3, 8384, {Const(0, 3 * kP, 0, 0)}, {}, 0, 0},
    {"FullScaleGain32766", 44100, 16, 2, {Dc(10000, 32767, 32767)}, 100, 0, 2, 8384,
     {Const(0, 2 * kP, kFull, kFull)}, {{0, 1, 4 * 2 * 2097}}, kFull, kFull},
    {"NegativeFullScale", 44100, 16, 2, {Dc(10000, -32768, -32768)}, 100, 0, 1, 8384,
     {Const(0, kP, -32765, -32765)}, {}, -1, -1},
    {"Pan100SilencesLeft", 44100, 16, 2, {WithPan(Dc(10000, 32767, 32767), 100)}, 100, 0, 1, 8384,
     {Const(0, kP, 0, kFull)}, {}, 0, kFull},
    {"Pan50HalvesLeft", 44100, 16, 2, {WithPan(Dc(10000, 32767, 32767), 50)}, 100, 0, 1, 8384,
     {Const(0, kP, kHalf, kFull)}, {}, kHalf, kFull},
    {"MonoPanMinus100LeftOnly", 44100, 16, 2, {WithPan(Mono(Dc(10000, 32767, 0)), -100)}, 100, 0,
     1, 8384, {Const(0, kP, kFull, 0)}, {}, kFull, 0},
    {"Rate22050ReadsEachFrameTwice", 44100, 16, 2, {Ramp(22050, 2000)}, 100, 0, 1, 8384,
     {Frames(0, kP, 0, 1, 2)}, {{0, 1, 4 * 1048}}, -1, -1},
    {"EndInsidePeriod", 44100, 16, 2, {Dc(1000, 8000, 8000), Dc(10000, 4000, 4000)}, 100, 0, 1,
     8384, {Const(0, 1000, 11997, 11997), Const(1000, kP - 1000, 3998, 3998)},
     {{0, 0, 0}, {1, 1, 4 * 2097}}, -1, -1},
    {"LoopWrapsInsidePeriod", 44100, 16, 2, {Looping(Ramp(44100, 1000))}, 100, 0, 2, 8384,
     {Frames(0, 1000, 0), Frames(1000, 1000, 0), Frames(2000, 96, 0), Frames(kP, 903, 97),
      Frames(kP + 903, 1000, 0), Frames(kP + 1903, 193, 0)},
     {{0, 1, 4 * 194}}, -1, -1},
    // One frame at 8000 Hz: the last pass of each period asks for a frame beyond the data, and
    // the cursor rests at size - 1, off the frame grid.
    {"TinyLoopStaysInsideData", 44100, 16, 2, {Looping(WithRate(Dc(1, 32767, 32767), 8000))}, 100,
     0, 2, 8384, {Const(0, 2 * kP, kFull, kFull)}, {{0, 1, 3}}, -1, -1},
    // One frame at 88200 Hz gives no output frame at all: it ends its share and stays playing.
    {"LoopTooShortEndsItsShare", 44100, 16, 2,
     {Looping(WithRate(Dc(1, 32767, 32767), 88200)), Dc(10000, 8000, 8000)}, 100, 0, 1, 8384,
     {Const(0, kP, 7998, 7998)}, {{0, 1, 0}}, -1, -1},
    {"MutedSilenceCursorsAdvance", 44100, 16, 2, {Dc(1000, 32767, 32767), Dc(10000, 32767, 32767)},
     100, 1, 1, 8384, {Const(0, kP, 0, 0)}, {{0, 0, 0}, {1, 1, 4 * 2097}}, 0, 0},
    {"FourVoicesClipCleanly", 44100, 16, 2,
     {WithVolume(Dc(10000, 32767, -32768), 80), WithVolume(Dc(10000, 32767, -32768), 80),
      WithVolume(Dc(10000, 32767, -32768), 80), WithVolume(Dc(10000, 32767, -32768), 80)},
     80, 0, 1, 8384, {Const(0, kP, 32767, -32768)}, {}, -1, -1},
    {"ThreeDTwiceMinimumIsHalf", 44100, 16, 2, {At(Dc(10000, 32767, 32767), 0, 0, -40)}, 100, 0, 1,
     8384, {Const(0, kP, kHalf, kHalf)}, {}, kHalf, kHalf},
    {"ThreeDWithinMinimumIsFull", 44100, 16, 2, {At(Dc(10000, 32767, 32767), 0, 0, -20)}, 100, 0,
     1, 8384, {Const(0, kP, kFull, kFull)}, {}, kFull, kFull},
    {"ThreeDRightSide", 44100, 16, 2, {At(Dc(10000, 32767, 32767), 10, 0, 0)}, 100, 0, 1, 8384,
     {Const(0, kP, 0, kFull)}, {}, 0, kFull},
    {"DopplerAwayHalvesRate", 44100, 16, 2, {At(Ramp(44100, 2000), 0, 0, -10, -170)}, 100, 0, 1,
     8384, {Frames(0, kP, 0, 1, 2)}, {}, -1, -1},
    {"DopplerBeyondSoundSpeedClamps", 44100, 16, 2, {At(Ramp(44100, 2000), 0, 0, -10, -1e6f)}, 100,
     0, 1, 8384, {Frames(0, kP, 0, 1000 * 256 / 44100, 256)}, {}, -1, -1},
    {"Mono16Output", 44100, 16, 1, {Dc(10000, 32767, 32767)}, 100, 0, 2, 4704,
     {Const(0, 2 * 2352, kFull, kFull)}, {}, -1, -1},
    {"Stereo8Output", 44100, 8, 2, {Bytes(Dc(10000, 255, 0), 2, 44100)}, 100, 0, 1, 4704,
     {Const(0, 2352, 254, 0)}, {}, -1, -1},
    {"Mono8Output", 22050, 8, 1, {Bytes(Dc(10000, 255, 0), 1, 22050)}, 100, 0, 2, 1952,
     {Const(0, 2 * 1952, 254, 254)}, {}, -1, -1},
    {"Silence8Bit", 22050, 8, 1, {}, 100, 0, 1, 1952, {Const(0, 1952, 128, 128)}, {}, -1, -1},
};

void PrintTo(const MixCase& c, std::ostream* os) { *os << c.name; }

class SoundMixer : public testing::TestWithParam<MixCase> {};

// Supplies the samples written into a voice. The comparison at the end of the test repeats the
// factor 16 for ramps, so the two must change together.
int SourceValue(const Voice& v, unsigned int frame, unsigned int channel) {
    if (v.shape == kRamp) return channel == 0 ? 16 * static_cast<int>(frame) : -16 * static_cast<int>(frame);
    return channel == 0 ? v.left : v.right;
}

// Plays a row's voices for the given number of pumps, checks where their cursors stopped, then
// compares every captured sample with the expected segments.
TEST_P(SoundMixer, CapturedOutput) {
    const MixCase& c = GetParam();
    AlsaSandbox alsa;
    alsa.UseFileCapture();

    CKolvarSoundEngine engine;
    ASSERT_EQ(engine.Start(nullptr, c.rate, c.bits, c.channels, 0, KE_SOUND_CALLER_DRIVEN, 0), 1);
    const CKolvarSoundFormat* out = engine.GetFormat();
    // The segments are counted in frames of this period size, so a different period ends the test
    // here instead of failing sample by sample.
    ASSERT_EQ(engine.GetPeriodBytes(), c.periodBytes);
    engine.SetVolume(c.master);

    // Held through pointers so that a buffer keeps its address when the vector grows. Being
    // declared after the engine, the buffers are also destroyed before it.
    std::vector<std::unique_ptr<CKolvarSoundBuffer>> voices;
    for (const Voice& v : c.voices) {
        voices.emplace_back(new CKolvarSoundBuffer);
        CKolvarSoundBuffer& b = *voices.back();
        CKolvarSoundFormat format;
        format.Set(v.rate, v.bits, v.channels);
        ASSERT_EQ(b.Create(&engine, &format, v.frames * format.bytesPerFrame, v.flags), 1);
        soundtest::Fill(b, [&](unsigned int f, unsigned int ch) { return SourceValue(v, f, ch); });
        b.SetVolume(v.volume);
        b.SetPan(v.pan);
        if (v.flags & KE_SOUND_BUFFER_3D) {
            // Read first, so that the parameters a row does not set keep the values the buffer
            // already has.
            CKolvarSound3DParams p;
            b.Get3DParameters(&p);
            p.position.Set(v.x, v.y, v.z);
            p.velocity.Set(0, 0, v.vz);
            b.Set3DParameters(p);
        }
        b.Play(v.loop);
    }
    // Muting comes after the voices have started. It silences the output only: a voice of 1000
    // frames still runs to its end within the period.
    if (c.muted) engine.SetMuted(1);
    for (int i = 0; i < c.pumps; ++i) EXPECT_EQ(engine.Pump(), 1);

    // Playing state and cursors have to be read before FreeData releases the voices.
    for (const VoiceAfter& a : c.after) {
        EXPECT_EQ(voices[a.voice]->IsPlaying(), a.playing) << "voice " << a.voice;
        EXPECT_EQ(voices[a.voice]->GetPosition(), a.cursor) << "voice " << a.voice;
    }
    for (auto& v : voices) v->FreeData();
    // Copied now because out points at the engine's own format, and the values are needed after
    // Shutdown.
    const unsigned int outChannels = out->channels, outBits = out->bits, outRate = out->rate;
    engine.Shutdown();

    std::vector<unsigned char> bytes = alsa.ReadCapture();
    ASSERT_EQ(bytes.size(), c.pumps * c.periodBytes);
    const unsigned int frames = bytes.size() / (outChannels * outBits / 8);
    // Samples are interleaved: frame 3, channel 1 of stereo is sample 7. 8-bit output is compared
    // as unsigned bytes, with silence at 128.
    auto sample = [&](unsigned int frame, unsigned int ch) {
        size_t i = static_cast<size_t>(frame) * outChannels + ch;
        return outBits == 8 ? static_cast<int>(bytes[i]) : soundtest::Sample16(bytes, i);
    };
    unsigned int covered = 0;
    for (const Segment& s : c.expect) {
        ASSERT_EQ(s.first, covered) << "segments must tile the capture";
        covered += s.count;
        for (unsigned int j = 0; j < s.count; ++j) {
            const unsigned int frame = s.first + j;
            for (unsigned int ch = 0; ch < outChannels; ++ch) {
                const int got = sample(frame, ch);
                if (s.constant) {
                    // An ASSERT, so one wrong frame ends the test instead of reporting thousands
                    // of mismatches.
                    ASSERT_EQ(got, ch == 0 ? s.left : s.right) << "frame " << frame << " channel " << ch;
                } else {
                    const int k = static_cast<int>(s.start + j * s.num / s.den);
                    // Two gains of 32766 / 32768 lose at most 6; neighbours are 16 apart.
                    const int want = ch == 0 ? 16 * k : -16 * k;
                    ASSERT_NEAR(got, want, 7) << "frame " << frame << " channel " << ch;
                }
            }
        }
    }
    // The check inside the loop rules out gaps between segments; this one rules out captured
    // frames after the last segment.
    EXPECT_EQ(covered, frames);

    // A negative soxLeft skips both channels, whatever soxRight holds. 0 is a real expectation,
    // used by the silent rows, so the test must be >= 0.
    if (c.soxLeft >= 0) {
        // sox reads the same file as a second measurement, independent of the decoding above. Its
        // channels are numbered from 1.
        EXPECT_EQ(soundtest::SoxPeak(alsa.CapturePath(), outRate, outChannels, 1), c.soxLeft);
        EXPECT_EQ(soundtest::SoxPeak(alsa.CapturePath(), outRate, outChannels, 2), c.soxRight);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundMixer, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MixCase>& info) { return info.param.name; });

}  // namespace
