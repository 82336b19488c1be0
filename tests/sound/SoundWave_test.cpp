// Sound waves loaded from WAVE (PCM, IMA ADPCM) and Ogg Vorbis images made at test time by sox and
// oggenc, and checked against what sox and oggdec decode from the same files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "KolvarFile.h"
#include "KolvarMediaPack.h"
#include "KolvarSoundEngine.h"
#include "KolvarSoundWave.h"
#include "KolvarString.h"
#include "SoundFixtures.h"

using namespace soundfixture;

namespace {

// Checks the loaders of CKolvarSoundWave by having command-line tools make an audio image in a
// scratch directory, loading it, and comparing the samples of a voice with a reference. Many tests
// go through LoadFile, which copies status, samples and format out of the wave before its voices
// are released. PCM and IMA ADPCM have to match byte for byte, while Ogg Vorbis goes through
// ExpectCloseToOggdec and its small tolerance. Other tests patch chunk sizes, join streams, load
// through packs or count voices. Paths reach the shell in single quotes, so they must not contain
// one themselves.
std::string Q(const std::string& path) { return "'" + path + "'"; }

// The 32 hex digits md5sum prints for a file.
std::string Md5(const std::string& path) {
    // The file goes in on stdin, so the digest stands first on the printed line and the first 32
    // characters are all of it. If the file cannot be opened nothing is printed and the result is
    // an empty string, which callers have to tell from a digest.
    FILE* pipe = popen(("md5sum < " + Q(path)).c_str(), "r");
    if (!pipe) return "";
    char line[128] = "";
    // After a read error the buffer's content is undefined, so it is reset before it becomes a
    // string.
    if (!fgets(line, sizeof line, pipe)) line[0] = 0;
    pclose(pipe);
    return std::string(line).substr(0, 32);
}

// Loads a file into a fresh wave and returns voice 0's bytes (empty when the load failed).
struct Loaded {
    // 1 means loaded; the tests below expect other numbers for particular failures, such as 9 for
    // an image that is not a usable sound.
    int status;
    Bytes pcm;
    unsigned int rate, bits, channels;
};

Loaded LoadFile(CKolvarSoundEngine& engine, const std::string& path) {
    CKolvarSoundWave wave;
    // The load runs inside the initialiser, so it is done before the lines below ask the wave for
    // its bytes and format. The last argument counts extra voices; 0 gives voice 0 alone.
    Loaded result{wave.LoadFromFile(&engine, CKolvarString(path.c_str()), 0, 0), Bytes(), 0, 0, 0};
    result.pcm = VoiceBytes(wave);
    result.rate = wave.GetFormat()->rate;
    result.bits = wave.GetFormat()->bits;
    result.channels = wave.GetFormat()->channels;
    // Both outcomes are checked on every load: a good one reports exactly the size of voice 0's
    // data, and a failed one leaves no voice behind.
    if (result.status == 1) EXPECT_EQ(wave.GetSize(), result.pcm.size());
    else EXPECT_EQ(wave.GetVoiceCount(), 0);
    wave.ReleaseVoices();
    return result;
}

struct PcmCase {
    unsigned int rate, bits, channels;
};

TEST(SoundWave, PcmMatchesSox) {
    // Both sample widths meet both channel counts, and each case has its own rate, so a mixed-up
    // header field shows.
    const PcmCase cases[] = {{8000, 8, 1}, {11025, 8, 2}, {22050, 16, 1}, {44100, 16, 2}};
    ScratchDir dir;
    CKolvarSoundEngine engine;
    for (const PcmCase& c : cases) {
        const std::string wav = dir.Path("pcm.wav"), raw = dir.Path("pcm.raw");
        // WAVE keeps 8-bit samples unsigned, with silence at 128, and 16-bit samples signed. sox
        // has to be told the matching encoding.
        const std::string encoding = c.bits == 8 ? "unsigned" : "signed";
        // With two channels each sine goes to its own channel, so swapped channels would not
        // compare equal.
        ASSERT_TRUE(Shell("sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                        " -b " + std::to_string(c.bits) + " -e " + encoding + " " + Q(wav) +
                        " synth 0.3 sine 440 sine 660"));
        // The raw type has no header, so the reference file is nothing but samples and can be
        // compared whole.
        ASSERT_TRUE(Shell("sox " + Q(wav) + " -t raw " + Q(raw)));
        Loaded got = LoadFile(engine, wav);
        ASSERT_EQ(got.status, 1) << c.bits << "/" << c.channels;
        EXPECT_EQ(got.rate, c.rate);
        EXPECT_EQ(got.bits, c.bits);
        EXPECT_EQ(got.channels, c.channels);
        EXPECT_EQ(got.pcm, ReadBytes(raw)) << c.bits << "/" << c.channels;
    }
}

// sox on a pipe cannot go back to write the sizes and leaves 0x7FFFF000 as the data size.
TEST(SoundWave, PipeSizesReadOnlyTheBytesThere) {
    ScratchDir dir;
    const std::string wav = dir.Path("pipe.wav"), raw = dir.Path("pipe.raw");
    ASSERT_TRUE(Shell("sox -n -r 22050 -c 2 -b 16 -t wav - synth 0.25 sine 300 | cat > " + Q(wav)));
    ASSERT_TRUE(Shell("sox " + Q(wav) + " -t raw " + Q(raw)));
    Bytes image = ReadBytes(wav);
    // Guards the fixture: if sox wrote a true size here, the test would pass without testing
    // anything. FindChunk gives the offset of the chunk's id, so the size is 4 bytes on and the
    // data 8. The claim is nearly 2 GiB, while a quarter second of 16-bit stereo at 22050 Hz is
    // about 22 KB.
    ASSERT_EQ(GetU32(image, FindChunk(image, "data") + 4), 0x7FFFF000u);
    CKolvarSoundEngine engine;
    Loaded got = LoadFile(engine, wav);
    ASSERT_EQ(got.status, 1);
    EXPECT_EQ(got.pcm, ReadBytes(raw));
}

TEST(SoundWave, PartialFrameStaysSilent) {
    ScratchDir dir;
    const std::string wav = dir.Path("odd.wav");
    // 0.1 s at 8000 Hz is 800 frames of 4 bytes, so the size sox writes is 3200.
    ASSERT_TRUE(Shell("sox -n -r 8000 -c 2 -b 16 " + Q(wav) + " synth 0.1 sine 300 vol 0.9"));
    Bytes image = ReadBytes(wav);
    const size_t data = FindChunk(image, "data");
    const uint32_t size = GetU32(image, data + 4);
    // Three more bytes than whole frames: they are not read.
    image.push_back(0x55);
    // The filler is not zero, so a loader that did copy these bytes would fail the checks for
    // silence below.
    image.push_back(0x55);
    image.push_back(0x55);
    // Only the data chunk's size is raised, from 3200 to 3203; the RIFF size at the front stays as
    // sox wrote it.
    PutU32(image, data + 4, size + 3);
    WriteBytes(wav, image);
    CKolvarSoundEngine engine;
    Loaded got = LoadFile(engine, wav);
    ASSERT_EQ(got.status, 1);
    // The voice is as large as the chunk claims and is not rounded down to whole frames. Just the
    // last 3 bytes, which make no frame, stay at zero, the silence of 16-bit samples.
    ASSERT_EQ(got.pcm.size(), size + 3);
    EXPECT_TRUE(std::equal(got.pcm.begin(), got.pcm.begin() + size, image.begin() + data + 8));
    EXPECT_EQ(got.pcm[size], 0);
    EXPECT_EQ(got.pcm[size + 1], 0);
    EXPECT_EQ(got.pcm[size + 2], 0);
}

TEST(SoundWave, ImaAdpcmMatchesSoxBitForBit) {
    const PcmCase cases[] = {{22050, 16, 1}, {44100, 16, 2}, {8000, 16, 1}};
    ScratchDir dir;
    CKolvarSoundEngine engine;
    for (const PcmCase& c : cases) {
        const std::string src = dir.Path("src.wav"), ima = dir.Path("ima.wav");
        const std::string ref = dir.Path("ref.raw");
        ASSERT_TRUE(Shell("sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                        " -b 16 " + Q(src) + " synth 0.7 sine 440 sine 2000 noise vol 0.5"));
        // The lossy step happens once, and both decoders then read the same file. Decoding IMA
        // ADPCM is integer arithmetic, so the results can be compared exactly.
        ASSERT_TRUE(Shell("sox " + Q(src) + " -e ima-adpcm " + Q(ima)));
        ASSERT_TRUE(Shell("sox " + Q(ima) + " -e signed -b 16 -t raw " + Q(ref)));
        Loaded got = LoadFile(engine, ima);
        ASSERT_EQ(got.status, 1) << c.rate;
        // The file holds 4-bit codes, but the wave reports the width of the decoded samples.
        EXPECT_EQ(got.bits, 16u);
        EXPECT_EQ(got.channels, c.channels);
        EXPECT_EQ(got.rate, c.rate);
        EXPECT_EQ(got.pcm, ReadBytes(ref)) << c.rate << "/" << c.channels;
    }
}

TEST(SoundWave, ImaAdpcmDecodesOnlyWholeBlocks) {
    ScratchDir dir;
    const std::string src = dir.Path("src.wav"), ima = dir.Path("ima.wav");
    const std::string ref = dir.Path("ref.raw");
    ASSERT_TRUE(Shell("sox -n -r 22050 -c 1 -b 16 " + Q(src) + " synth 1 sine 440"));
    ASSERT_TRUE(Shell("sox " + Q(src) + " -e ima-adpcm " + Q(ima)));
    ASSERT_TRUE(Shell("sox " + Q(ima) + " -e signed -b 16 -t raw " + Q(ref)));
    Bytes image = ReadBytes(ima);
    // The block size is the little-endian 16-bit field 12 bytes into the fmt chunk's body. With 12
    // bytes of RIFF header and 8 of chunk header before it, that is offset 32, which holds as long
    // as fmt is the first chunk.
    const uint32_t align = image[32] | image[33] << 8;
    const size_t data = FindChunk(image, "data");
    // Two and a half blocks, with the size field telling the truth.
    image.resize(data + 8 + align * 5 / 2);
    // The size agrees with the shortened image, so the half block is the only irregular thing
    // about it. With an align of 256 this is 640 bytes.
    PutU32(image, data + 4, align * 5 / 2);
    WriteBytes(ima, image);
    CKolvarSoundEngine engine;
    Loaded got = LoadFile(engine, ima);
    ASSERT_EQ(got.status, 1);
    // A mono block opens with a 4-byte header that carries one sample, and each further 4 bytes
    // hold 8 codes. For an align of 256 that gives 63 * 8 + 1 = 505 samples, or 1010 bytes.
    const size_t perBlock = ((align / 4 - 1) * 8 + 1) * 2;
    ASSERT_EQ(got.pcm.size(), 2 * perBlock);
    Bytes expected = ReadBytes(ref);
    // The reference was decoded from the untouched file, so it is cut to the two blocks the loader
    // should have kept.
    expected.resize(2 * perBlock);
    EXPECT_EQ(got.pcm, expected);
}

// oggdec through libvorbisfile is the reference; float rounding may differ by a step or two.
void ExpectCloseToOggdec(const Bytes& got, const Bytes& ref, size_t offset = 0) {
    ASSERT_GE(ref.size(), 2u);
    // The offset is in bytes, must be even and must not exceed the size of got. It skips the part
    // that belongs to an earlier stream. The shorter side sets how many samples are compared.
    const size_t n = std::min(got.size() - offset, ref.size()) / 2;
    // Up to 4095 samples may be missing at the end. The subtraction is unsigned, so the reference
    // needs at least 4096 samples; the shortest one used, half a second at 22050 Hz, has 11025.
    ASSERT_GT(n, ref.size() / 2 - 4096) << "decoded too little";
    // Keeping the largest difference gives one failure with a useful number instead of one for
    // each sample.
    int worst = 0;
    for (size_t i = 0; i < n; ++i) {
        const int d = std::abs(Sample(got, offset / 2 + i) - Sample(ref, i));
        if (d > worst) worst = d;
    }
    EXPECT_LE(worst, 2);
}

TEST(SoundWave, OggMatchesOggdecAndGrowsPastOneMiB) {
    ScratchDir dir;
    const std::string src = dir.Path("src.wav"), ogg = dir.Path("a.ogg"), ref = dir.Path("a.raw");
    // 7 s of stereo at 44100 Hz decode to about 1.2 MiB.
    ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 16 " + Q(src) + " synth 7 sine 440 sine 550 vol 0.7"));
    ASSERT_TRUE(Shell("oggenc -Q -q 4 -o " + Q(ogg) + " " + Q(src)));
    ASSERT_TRUE(Shell("oggdec -Q -R -b 16 -o " + Q(ref) + " " + Q(ogg)));
    CKolvarSoundEngine engine;
    Loaded got = LoadFile(engine, ogg);
    ASSERT_EQ(got.status, 1);
    EXPECT_EQ(got.rate, 44100u);
    EXPECT_EQ(got.bits, 16u);
    EXPECT_EQ(got.channels, 2u);
    // 1048576 is one MiB. The sound needs 7 * 44100 * 4 = 1234800 bytes, so a decode that stopped
    // at that mark would fail here.
    EXPECT_GT(got.pcm.size(), 1048576u);
    // A stereo frame of 16-bit samples takes 4 bytes, so the buffer must end on a whole frame.
    EXPECT_EQ(got.pcm.size() % 4, 0u);
    ExpectCloseToOggdec(got.pcm, ReadBytes(ref));
}

// A full-scale square wave overshoots after lossy coding: the samples clamp instead of wrapping.
TEST(SoundWave, OggOvershootClamps) {
    ScratchDir dir;
    const std::string ogg = dir.Path("sq.ogg");
    // The gain step normalises the wave to full scale, which leaves no headroom for the ripple
    // that coding adds at the edges.
    ASSERT_TRUE(Shell("sox -n -r 22050 -c 1 -b 16 " + Q(dir.Path("sq.wav")) + " synth 0.5 square 200 gain -n"));
    ASSERT_TRUE(Shell("oggenc -Q -o " + Q(ogg) + " " + Q(dir.Path("sq.wav"))));
    CKolvarSoundEngine engine;
    Loaded got = LoadFile(engine, ogg);
    ASSERT_EQ(got.status, 1);
    int low = 0, high = 0;
    for (size_t i = 0; i < got.pcm.size() / 2; ++i) {
        low = std::min(low, Sample(got.pcm, i));
        high = std::max(high, Sample(got.pcm, i));
    }
    // Both limits have to be reached exactly, since every overshoot is cut to the nearest one.
    EXPECT_EQ(high, 32767);
    EXPECT_EQ(low, -32768);
}

TEST(SoundWave, ChainedOggKeepsBothStreamsInTheLastFormat) {
    ScratchDir dir;
    const std::string a = dir.Path("a.ogg"), b = dir.Path("b.ogg"), ab = dir.Path("ab.ogg");
    ASSERT_TRUE(Shell("sox -n -r 22050 -c 1 -b 16 " + Q(dir.Path("a.wav")) + " synth 1 sine 440"));
    ASSERT_TRUE(Shell("sox -n -r 22050 -c 1 -b 16 " + Q(dir.Path("b.wav")) + " synth 0.5 square 220 vol 0.3"));
    ASSERT_TRUE(Shell("oggenc -Q -o " + Q(a) + " " + Q(dir.Path("a.wav"))));
    // A different serial number makes the second a new logical stream.
    ASSERT_TRUE(Shell("oggenc -Q -s 4242 -o " + Q(b) + " " + Q(dir.Path("b.wav"))));
    // Ogg allows whole streams to follow each other in one file, so plain concatenation makes a
    // valid chain.
    ASSERT_TRUE(Shell("cat " + Q(a) + " " + Q(b) + " > " + Q(ab)));
    ASSERT_TRUE(Shell("oggdec -Q -R -b 16 -o " + Q(dir.Path("a.raw")) + " " + Q(a)));
    ASSERT_TRUE(Shell("oggdec -Q -R -b 16 -o " + Q(dir.Path("b.raw")) + " " + Q(b)));
    CKolvarSoundEngine engine;
    // Loading the first stream alone gives the byte length at which the second one starts inside
    // the chained result.
    Loaded first = LoadFile(engine, a);
    Loaded both = LoadFile(engine, ab);
    ASSERT_EQ(first.status, 1);
    ASSERT_EQ(both.status, 1);
    EXPECT_EQ(both.rate, 22050u);
    EXPECT_EQ(both.channels, 1u);
    Loaded second = LoadFile(engine, b);
    ASSERT_EQ(second.status, 1);
    ASSERT_EQ(both.pcm.size(), first.pcm.size() + second.pcm.size());
    // The reference for the first stream is shorter than the chained samples, so the comparison
    // ends before the second stream begins.
    ExpectCloseToOggdec(both.pcm, ReadBytes(dir.Path("a.raw")));
    ExpectCloseToOggdec(both.pcm, ReadBytes(dir.Path("b.raw")), first.pcm.size());
}

TEST(SoundWave, ChainOfTwoFormatsTakesTheSecond) {
    ScratchDir dir;
    ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 16 " + Q(dir.Path("a.wav")) + " synth 0.3 sine 440"));
    ASSERT_TRUE(Shell("sox -n -r 16000 -c 1 -b 16 " + Q(dir.Path("b.wav")) + " synth 0.3 sine 440"));
    ASSERT_TRUE(Shell("oggenc -Q -o " + Q(dir.Path("a.ogg")) + " " + Q(dir.Path("a.wav"))));
    ASSERT_TRUE(Shell("oggenc -Q -s 77 -o " + Q(dir.Path("b.ogg")) + " " + Q(dir.Path("b.wav"))));
    ASSERT_TRUE(Shell("cat " + Q(dir.Path("a.ogg")) + " " + Q(dir.Path("b.ogg")) + " > " +
                    Q(dir.Path("ab.ogg"))));
    CKolvarSoundEngine engine;
    Loaded got = LoadFile(engine, dir.Path("ab.ogg"));
    ASSERT_EQ(got.status, 1);
    // The wave has one format for its whole buffer. The second stream's 16000 Hz mono therefore
    // replaces the first one's 44100 Hz stereo, and only the format is checked, not the samples.
    EXPECT_EQ(got.rate, 16000u);
    EXPECT_EQ(got.channels, 1u);
}

TEST(SoundWave, CueAndAssociatedDataListLoad) {
    ScratchDir dir;
    const std::string wav = dir.Path("adtl.wav"), raw = dir.Path("adtl.raw");
    ASSERT_TRUE(Shell(std::string(KOLVAR_PYTHON) + " " KOLVAR_TEST_DIR "/make_adtl_wav.py " + Q(wav) +
                    " " + Q(raw)));
    CKolvarSoundEngine engine;
    Loaded got = LoadFile(engine, wav);
    ASSERT_EQ(got.status, 1);
    EXPECT_EQ(got.rate, 8000u);
    // The script also writes the expected samples, so bytes from the cue or label chunks that
    // slipped into the voice would show.
    EXPECT_EQ(got.pcm, ReadBytes(raw));

    ASSERT_TRUE(Shell(std::string(KOLVAR_PYTHON) + " " KOLVAR_TEST_DIR "/make_adtl_wav.py " + Q(wav) +
                    " " + Q(raw) + " --unterminated-label"));
    // The second run overwrites the same file with a label that lacks its terminator, and the
    // whole load has to fail even though the sound data is there.
    EXPECT_EQ(LoadFile(engine, wav).status, 9);
}

// The same sound from a file, from memory, from a pack and from a pack opened with a key gives the
// same samples; a WAVE entry that claims more data than it holds stops at its own end.
TEST(SoundWave, EverySourceGivesTheSamePcm) {
    ScratchDir dir;
    const std::string wav = dir.Path("s.wav"), ogg = dir.Path("s.ogg"), raw = dir.Path("s.raw");
    // Writing through a pipe leaves the oversized data size in the header. Inside a pack the
    // loader must then stop at the entry's end and not run on into the next entry.
    ASSERT_TRUE(Shell("sox -n -r 22050 -c 2 -b 16 -t wav - synth 0.4 sine 500 | cat > " + Q(wav)));
    ASSERT_TRUE(Shell("sox " + Q(wav) + " -t raw " + Q(raw)));
    ASSERT_TRUE(Shell("oggenc -Q -o " + Q(ogg) + " " + Q(wav)));
    // Something after the sound entries that must not leak into them.
    WriteBytes(dir.Path("tail.bin"), Bytes(8192, 0x7f));
    const std::string mkkmp = std::string(KOLVAR_PYTHON) + " " KOLVAR_SOURCE_DIR "/tools/assets/mkkmp";
    ASSERT_TRUE(Shell(mkkmp + " build " + Q(dir.Path("plain.kmp")) + " --entry /s.wav=" + Q(wav) +
                    " --entry /s.ogg=" + Q(ogg) + " --entry /tail.bin=" + Q(dir.Path("tail.bin"))));
    const CKolvarString key("zuzu-test-key");
    for (const char* name : {"s.wav", "s.ogg", "tail.bin"}) {
        Bytes bytes = ReadBytes(dir.Path(name));
        // Each file is scrambled whole and in place on a copy in memory, so the files for the
        // plain pack stay readable. The tail goes through the same step, which keeps the two packs
        // alike in layout.
        ASSERT_EQ(CKolvarDataScrambler::Apply(key, bytes.data(), int(bytes.size())), 1);
        WriteBytes(dir.Path(std::string("k.") + name), bytes);
    }
    // Entry names stay the same as in the plain pack; only the contents differ, so one lookup name
    // serves both.
    ASSERT_TRUE(Shell(mkkmp + " build " + Q(dir.Path("keyed.kmp")) + " --entry /s.wav=" +
                    Q(dir.Path("k.s.wav")) + " --entry /s.ogg=" + Q(dir.Path("k.s.ogg")) +
                    " --entry /tail.bin=" + Q(dir.Path("k.tail.bin"))));

    CKolvarSoundEngine engine;
    for (const char* name : {"s.wav", "s.ogg"}) {
        const std::string path = dir.Path(name);
        std::vector<Bytes> results;
        // One wave takes all four loads in turn. Each load has to replace the voice of the one
        // before, which is why the count is still 1 after a pack load.
        CKolvarSoundWave wave;
        ASSERT_EQ(wave.LoadFromFile(&engine, CKolvarString(path.c_str()), 0, 0), 1);
        results.push_back(VoiceBytes(wave));
        Bytes image = ReadBytes(path);
        ASSERT_EQ(wave.LoadFromMemory(&engine, image.data(), unsigned(image.size()), 0, 0), 1);
        results.push_back(VoiceBytes(wave));
        for (const char* packName : {"plain.kmp", "keyed.kmp"}) {
            CKolvarMediaPack pack;
            const std::string packPath = dir.Path(packName);
            // The first letter of the pack's name picks the key, which has to be the one the files
            // were scrambled with above.
            ASSERT_EQ(pack.Open(CKolvarString(packPath.c_str()),
                                CKolvarString(packName[0] == 'k' ? "zuzu-test-key" : "")), 1);
            ASSERT_EQ(wave.LoadFromMediaPack(&engine, &pack, CKolvarString(name), 0, 0, 0), 1)
                << packName;
            results.push_back(VoiceBytes(wave));
            EXPECT_EQ(wave.GetVoiceCount(), 1);
        }
        wave.ReleaseVoices();
        // md5sum of what each way decoded; a WAVE decodes to exactly sox's raw samples.
        const std::string want = std::string(name) == "s.wav" ? Md5(raw) : "";
        std::string first;
        // The order is file, memory, plain pack, keyed pack, so the number in a failure message
        // tells which way differed. The Ogg sound has no exact reference and is only checked for
        // agreement among the four.
        for (size_t i = 0; i < results.size(); ++i) {
            WriteBytes(dir.Path("out.raw"), results[i]);
            const std::string sum = Md5(dir.Path("out.raw"));
            // Without this check, digests that all came back empty would compare equal and the
            // test would pass.
            ASSERT_EQ(sum.size(), 32u);
            if (i == 0) first = sum;
            EXPECT_EQ(sum, first) << name << " way " << i;
            if (!want.empty()) {
                EXPECT_EQ(sum, want) << name << " way " << i;
            }
        }
    }

    CKolvarSoundWave wave;
    CKolvarMediaPack pack;
    ASSERT_EQ(pack.Open(CKolvarString(dir.Path("plain.kmp").c_str()), CKolvarString("")), 1);
    // Three different failures keep their own status: 8 for a name the pack lacks, 2 for a null
    // pack and 9 for an entry that is not a sound. None of them may leave a voice.
    EXPECT_EQ(wave.LoadFromMediaPack(&engine, &pack, CKolvarString("missing"), 0, 0, 2), 8);
    EXPECT_EQ(wave.LoadFromMediaPack(&engine, nullptr, CKolvarString("s.wav"), 0, 0, 2), 2);
    // The tail entry is no sound.
    EXPECT_EQ(wave.LoadFromMediaPack(&engine, &pack, CKolvarString("tail"), 0, 0, 2), 9);
    EXPECT_EQ(wave.GetVoiceCount(), 0);
}

TEST(SoundWave, ExtraVoicesShareOneBufferFreedOnce) {
    ScratchDir dir;
    const std::string wav = dir.Path("v.wav");
    ASSERT_TRUE(Shell("sox -n -r 22050 -c 1 -b 16 " + Q(wav) + " synth 0.2 sine 500"));
    CKolvarSoundEngine engine;
    CKolvarSoundWave* wave = CKolvarSoundWave::New();
    ASSERT_NE(wave, nullptr);
    // Three extra voices join voice 0, so the count is 4 and the last index 3.
    ASSERT_EQ(wave->LoadFromFile(&engine, CKolvarString(wav.c_str()), 0, 3), 1);
    ASSERT_EQ(wave->GetVoiceCount(), 4);
    EXPECT_EQ(wave->GetLastVoiceIndex(), 3u);
    const void* data = VoiceData(*wave, 0);
    ASSERT_NE(data, nullptr);
    for (unsigned int i = 1; i < 4; ++i) {
        // The voices are separate objects that point at the same samples, so the data has to be
        // freed once and not once per voice.
        EXPECT_EQ(VoiceData(*wave, i), data);
        EXPECT_NE(wave->GetVoice(i), wave->GetVoice(0));
    }
    // The size is that of the one shared buffer, not four times as much.
    EXPECT_EQ(wave->GetSize(), wave->GetVoice(0)->GetSize());
    EXPECT_EQ(wave->GetSampleRate(), 22050u);
    // Every voice is registered once: removing it again finds nothing.
    wave->ReleaseVoices();
    EXPECT_EQ(wave->GetVoiceCount(), 0);
    EXPECT_EQ(wave->GetSize(), 0u);
    delete wave;  // ASan reports a second free or a leak of the shared data
}

TEST(SoundWave, CreateEmptyIsSilentWithSharedVoices) {
    CKolvarSoundEngine engine;
    CKolvarSoundFormat format;
    format.Set(11025, 8, 1);
    CKolvarSoundWave wave;
    // Two extra voices plus voice 0 make three, all on one buffer of 300 bytes.
    ASSERT_EQ(wave.CreateEmpty(&engine, &format, 300, 0, 2), 1);
    EXPECT_EQ(wave.GetVoiceCount(), 3);
    EXPECT_EQ(wave.GetSize(), 300u);
    EXPECT_EQ(wave.GetFormat()->bits, 8u);
    // Reading the last voice shows that the extra ones see the silence too. For 8-bit samples that
    // is 128, as a zero byte would be the lowest level.
    EXPECT_EQ(VoiceBytes(wave, 2), Bytes(300, 128));
    // A call without an engine fails with 2 and still drops the three voices of the call before.
    EXPECT_EQ(wave.CreateEmpty(nullptr, &format, 300, 0, 2), 2);
    EXPECT_EQ(wave.GetVoiceCount(), 0);
}

}  // namespace
