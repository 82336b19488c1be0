// Broken and unusual sound images: every one answers with a status and leaves no voice; the IMA
// ADPCM codec's sizes and its guard against step indexes outside the table.
#include <gtest/gtest.h>

#include <string>

#include "KolvarFile.h"
#include "KolvarSoundCodecImaAdpcm.h"
#include "KolvarSoundEngine.h"
#include "KolvarSoundWave.h"
#include "SoundFixtures.h"

using namespace soundfixture;

namespace {

// Builds WAV images field by field, damages them or an encoded Ogg stream, and checks how the
// loaders and the IMA ADPCM codec answer. The helpers append little-endian fields and chunks to a
// byte vector, and the tests then patch sizes, cut the end or add stray chunks. An image passes
// through LoadMemory, which tries LoadFromMemory and, on request, LoadWav on the same bytes. The
// two are checked separately because LoadWav tells causes apart with 2, 9 and 11 where
// LoadFromMemory answers 9 for the same image. The codec tests call the codec directly, without a
// wave.
void Add16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xff);
    b.push_back((v >> 8) & 0xff);
}
// The low half goes first, so 0x7FFFF024 is stored as 24 F0 FF 7F.
void Add32(Bytes& b, uint32_t v) {
    Add16(b, v & 0xffff);
    Add16(b, v >> 16);
}
// Exactly four characters are copied and no terminator, so id must have at least four.
void AddId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }
// The size counts the body alone, without the 8 bytes of id and size. No pad byte follows an odd
// body; a test that wants one appends it.
void AddChunk(Bytes& b, const char* id, const Bytes& body) {
    AddId(b, id);
    Add32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
}

// The defaults describe plain 16-bit mono PCM, which loads; a test changes just the field it is
// about.
struct WavFormat {
    unsigned int tag = 1, channels = 1, rate = 8000, align = 2, bits = 16, fmtSize = 16;
};

// RIFF, WAVE and a "fmt " chunk; the chunks follow.
Bytes Header(const WavFormat& s) {
    Bytes b;
    AddId(b, "RIFF");
    // This RIFF size is far larger than any image built here, yet some of them must load, so the
    // loader cannot depend on it as the true length.
    Add32(b, 0x7FFFF024);
    AddId(b, "WAVE");
    AddId(b, "fmt ");
    Add32(b, s.fmtSize);
    Add16(b, s.tag);
    Add16(b, s.channels);
    Add32(b, s.rate);
    Add32(b, s.rate * s.align);
    Add16(b, s.align);
    Add16(b, s.bits);
    // The fields above take 16 bytes. A larger fmtSize is filled up with zeros, while 14 declares
    // two bytes fewer than are written.
    for (unsigned int i = 16; i < s.fmtSize; ++i) b.push_back(0);
    return b;
}

Bytes Wav(const WavFormat& s, const Bytes& data) {
    Bytes b = Header(s);
    AddChunk(b, "data", data);
    return b;
}

// The last argument of LoadFromMemory asks for one voice more, hence 2 on success against 1 from
// LoadWav, which has no such request. If the stream cannot be opened, *wavStatus keeps the
// caller's value; callers start it at 0, which no case expects, so that failure shows.
int LoadMemory(const Bytes& image, int* wavStatus = nullptr) {
    CKolvarSoundEngine engine;
    CKolvarSoundWave wave;
    const int status = wave.LoadFromMemory(&engine, image.data(), unsigned(image.size()), 0, 1);
    EXPECT_EQ(wave.GetVoiceCount(), status == 1 ? 2 : 0);
    // The same wave is used again below, so it must be emptied for the second count to speak for
    // LoadWav alone.
    wave.ReleaseVoices();
    if (wavStatus) {
        CKolvarFile stream;
        if (stream.OpenMemory(const_cast<unsigned char*>(image.data()), int(image.size()), 1) == 1) {
            *wavStatus = wave.LoadWav(&engine, &stream, uint32_t(image.size()), 0);
            EXPECT_EQ(wave.GetVoiceCount(), *wavStatus == 1 ? 1 : 0);
            wave.ReleaseVoices();
        }
    }
    return status;
}

// Also used for images that load: a wavStatus of 1 marks those.
struct BadCase {
    const char* what;
    Bytes image;
    int wavStatus;  // of LoadWav itself
};

WavFormat Fmt(unsigned int tag, unsigned int channels, unsigned int align, unsigned int bits) {
    WavFormat s;
    s.tag = tag;
    s.channels = channels;
    s.align = align;
    s.bits = bits;
    // Formats other than PCM carry an extension after the 16 bytes; its four bytes stay zero here.
    if (tag != 1) s.fmtSize = 20;
    return s;
}

TEST(SoundDecodeErrors, WaveHeadersAndFormats) {
    const Bytes pcm(64, 0x10);
    Bytes noFmt = Wav(WavFormat(), pcm);
    // Offset 12 is the id of the first chunk, after RIFF, the size and WAVE; offset 8, patched
    // below, is the WAVE type itself.
    memcpy(noFmt.data() + 12, "JUNK", 4);
    Bytes noWave = Wav(WavFormat(), pcm);
    memcpy(noWave.data() + 8, "AVI ", 4);
    Bytes noData = Header(WavFormat());
    AddChunk(noData, "fact", Bytes(4, 0));
    WavFormat shortFmt;
    shortFmt.fmtSize = 14;
    WavFormat rateZero;
    rateZero.rate = 0;
    Bytes tiny = Wav(WavFormat(), pcm);
    // The format tag sits at bytes 20 and 21. A cut at 19 loses the last byte of the chunk size,
    // and a cut at 21 leaves half of the tag.
    tiny.resize(19);
    Bytes noTag = Wav(WavFormat(), pcm);
    noTag.resize(21);
    // An IMA block is a 4-byte header per channel, then 4-byte words for each channel in turn.
    // Align 258 leaves 254 bytes, no whole number of words; stereo 8 is headers alone; stereo 12
    // leaves one word for two channels. Their data sizes are whole blocks (516 = 2 * 258), so it
    // is the align that is refused.
    const BadCase cases[] = {
        {"19 bytes", tiny, 2},
        {"format tag cut", noTag, 2},
        {"not WAVE", noWave, 11},
        {"no fmt", noFmt, 11},
        {"no data chunk", noData, 9},
        {"empty data", Wav(WavFormat(), Bytes()), 9},
        {"float", Wav(Fmt(3, 1, 4, 32), pcm), 9},
        {"mp3", Wav(Fmt(85, 1, 1, 0), pcm), 9},
        {"24-bit", Wav(Fmt(1, 1, 3, 24), pcm), 9},
        {"4-bit pcm", Wav(Fmt(1, 1, 1, 4), pcm), 9},
        {"3 channels", Wav(Fmt(1, 3, 6, 16), pcm), 9},
        {"0 channels", Wav(Fmt(1, 0, 2, 16), pcm), 9},
        {"block align 0", Wav(Fmt(1, 1, 0, 16), pcm), 9},
        {"rate 0", Wav(rateZero, pcm), 9},
        {"fmt of 14 bytes", Wav(shortFmt, pcm), 9},
        {"ima align 258", Wav(Fmt(17, 1, 258, 4), Bytes(516, 0)), 9},
        {"ima align of headers only", Wav(Fmt(17, 2, 8, 4), Bytes(64, 0)), 9},
        {"ima align 12 stereo", Wav(Fmt(17, 2, 12, 4), Bytes(48, 0)), 9},
    };
    for (const BadCase& c : cases) {
        int wavStatus = 0;
        EXPECT_EQ(LoadMemory(c.image, &wavStatus), 9) << c.what;
        EXPECT_EQ(wavStatus, c.wavStatus) << c.what;
    }
    // Three bytes cannot hold a four-byte magic and count as a bad argument, while eight bytes
    // with an unknown magic are an unusable image.
    EXPECT_EQ(LoadMemory(Bytes{'R', 'I', 'F'}), 2);
    EXPECT_EQ(LoadMemory(Bytes{'A', 'B', 'C', 'D', 0, 0, 0, 0}), 9);
    CKolvarSoundEngine engine;
    CKolvarSoundWave wave;
    EXPECT_EQ(wave.LoadFromMemory(&engine, nullptr, 100, 0, 0), 2);
    EXPECT_EQ(wave.LoadFromFile(&engine, CKolvarString("/nonexistent/x.wav"), 0, 0), 10);
}

// Sizes that cannot be trusted and chunks that walk oddly still end in a status.
TEST(SoundDecodeErrors, ChunkWalk) {
    const Bytes pcm(40, 0x22);
    // The walk moves on by the exact chunk size. After 3 bytes of junk it finds "data" at once;
    // with a pad byte in between it reads a zero and "dat" as the id and finds no samples.
    Bytes oddUnpadded = Header(WavFormat());
    AddChunk(oddUnpadded, "junk", Bytes(3, 1));
    AddChunk(oddUnpadded, "data", pcm);
    Bytes oddPadded = Header(WavFormat());
    AddChunk(oddPadded, "junk", Bytes(3, 1));
    oddPadded.push_back(0);
    AddChunk(oddPadded, "data", pcm);
    Bytes bigData = Wav(WavFormat(), pcm);
    PutU32(bigData, FindChunk(bigData, "data") + 4, 0x7FFFF000);
    Bytes hugeData = Wav(WavFormat(), pcm);
    // The samples start at offset 44, and 44 + 0xFFFFFFF0 wraps to 28 in 32 bits, back inside the
    // fmt chunk.
    PutU32(hugeData, FindChunk(hugeData, "data") + 4, 0xFFFFFFF0);
    Bytes endlessCue = Wav(WavFormat(), pcm);
    AddId(endlessCue, "cue ");
    // 28 bytes are the count and one 24-byte cue point. The count claims 0xFFFFFFFF points while
    // 30 bytes follow it, so reading has to stop with the data.
    Add32(endlessCue, 28);
    Add32(endlessCue, 0xFFFFFFFF);
    endlessCue.resize(endlessCue.size() + 30, 0);
    Bytes backwardsList = Header(WavFormat());
    AddId(backwardsList, "LIST");
    // A LIST size includes its 4-byte type, so 0 less 4 would send the walk backwards; it must
    // still reach the data chunk behind.
    Add32(backwardsList, 0);
    AddId(backwardsList, "INFO");
    AddChunk(backwardsList, "data", pcm);
    Bytes endlessAdtl = Wav(WavFormat(), pcm);
    AddId(endlessAdtl, "LIST");
    Add32(endlessAdtl, 0xFFFFFFFF);
    AddId(endlessAdtl, "adtl");
    AddId(endlessAdtl, "labl");
    // The label declares 8 bytes, a 4-byte cue id and 4 of text, but the image ends after "a" and
    // its terminating zero.
    Add32(endlessAdtl, 8);
    Add32(endlessAdtl, 1);
    endlessAdtl.push_back('a');
    endlessAdtl.push_back(0);
    Bytes cutLabel = Wav(WavFormat(), pcm);
    AddId(cutLabel, "LIST");
    Add32(cutLabel, 100);
    AddId(cutLabel, "adtl");
    AddId(cutLabel, "note");
    Add32(cutLabel, 8);
    Add32(cutLabel, 1);
    // Here the text ends without a terminating zero, and the image is refused.
    cutLabel.push_back('a');
    Bytes prMr = Header(WavFormat());
    AddId(prMr, "PrMr");
    Add32(prMr, 0);
    AddChunk(prMr, "data", pcm);
    Bytes hugeSkip = Header(WavFormat());
    AddChunk(hugeSkip, "data", pcm);
    AddId(hugeSkip, "junk");
    // Skipping 0xFFFFFFFF bytes in 32-bit arithmetic would step back by one; the samples were
    // already read, so the load still succeeds.
    Add32(hugeSkip, 0xFFFFFFFF);
    const BadCase cases[] = {
        {"odd chunk, no pad", oddUnpadded, 1},
        {"odd chunk, RIFF pad", oddPadded, 9},
        {"data size from a pipe", bigData, 1},
        {"data size near 4 GiB", hugeData, 1},
        {"cue count beyond the data", endlessCue, 1},
        {"LIST shorter than its type", backwardsList, 1},
        {"adtl list beyond the data", endlessAdtl, 1},
        {"note text cut short", cutLabel, 9},
        {"PrMr", prMr, 1},
        {"chunk size near 4 GiB", hugeSkip, 1},
    };
    for (const BadCase& c : cases) {
        int wavStatus = 0;
        EXPECT_EQ(LoadMemory(c.image, &wavStatus), c.wavStatus == 1 ? 1 : 9) << c.what;
        EXPECT_EQ(wavStatus, c.wavStatus) << c.what;
    }
    // Only the bytes present are samples.
    CKolvarSoundEngine engine;
    CKolvarSoundWave wave;
    ASSERT_EQ(wave.LoadFromMemory(&engine, bigData.data(), unsigned(bigData.size()), 0, 0), 1);
    EXPECT_EQ(wave.GetSize(), pcm.size());
    EXPECT_EQ(VoiceBytes(wave), pcm);
    wave.ReleaseVoices();
}

// The codec takes its block size from bytesPerFrame, so that field holds the block align here and
// not the size of one sample frame.
CKolvarSoundFormat ImaInput(unsigned int channels, unsigned int align) {
    CKolvarSoundFormat f;
    f.Set(22050, 4, channels);
    f.bytesPerFrame = align;
    return f;
}

TEST(SoundDecodeErrors, ImaSizes) {
    CKolvarSoundCodecImaAdpcm codec;
    EXPECT_EQ(codec.GetType(), 6);
    // Until SetFormats succeeds there is no block size to reckon with: the decoded size is 0 and
    // Decode answers 3.
    EXPECT_EQ(codec.GetDecodedSize(512), 0u);
    Bytes in(512, 0), out(4096, 0);
    EXPECT_EQ(codec.Decode(in.data(), 512, out.data(), out.size()), 3);
    CKolvarSoundFormat output;
    output.Set(22050, 16, 1);
    CKolvarSoundFormat mono = ImaInput(1, 512), stereo = ImaInput(2, 1024);
    EXPECT_EQ(codec.SetFormats(nullptr, &mono), 2);
    ASSERT_EQ(codec.SetFormats(&output, &mono), 1);
    // The 4-byte header gives one sample and the other 508 bytes two each: 1 + 1016 = 1017
    // samples, or 2034 bytes.
    EXPECT_EQ(codec.GetDecodedSize(512), 2034u);
    // 1280 bytes are two and a half blocks, and the half block is not counted.
    EXPECT_EQ(codec.GetDecodedSize(512 * 5 / 2), 2 * 2034u);
    // This is a plain quarter, 2034 / 4 rounded down, without the block header, so it does not
    // lead back to 512.
    EXPECT_EQ(codec.GetEncodedSize(2034), 508u);
    output.Set(22050, 16, 2);
    ASSERT_EQ(codec.SetFormats(&output, &stereo), 1);
    // Two headers take 8 bytes; the other 1016 hold 1016 samples per channel. With the header
    // sample that is 1017 frames of 4 bytes.
    EXPECT_EQ(codec.GetDecodedSize(1024), 4068u);
    EXPECT_EQ(codec.GetDecodedSize(2560), 2 * 4068u);
}

// Step indexes are one byte in the file; beyond 88 they decode as 88.
TEST(SoundDecodeErrors, ImaStepIndexOutsideTheTable) {
    CKolvarSoundCodecImaAdpcm codec;
    CKolvarSoundFormat output, input = ImaInput(1, 64);
    output.Set(22050, 16, 1);
    ASSERT_EQ(codec.SetFormats(&output, &input), 1);
    Bytes block(64);
    // Varied bytes give varied nibbles, so a wrong step would change the output. Bytes 0 and 1,
    // the starting sample, are then zeroed, and byte 2 is the step index under test.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 37 + 11);
    block[0] = 0;
    block[1] = 0;
    Bytes at88 = block, at200 = block, at255 = block;
    at88[2] = 88;
    at200[2] = 200;
    at255[2] = 255;
    const size_t size = codec.GetDecodedSize(64);
    // 64 bytes are a header and 15 words of 8 samples, which gives 121 samples or 242 bytes.
    ASSERT_EQ(size, 2u * (15 * 8 + 1));
    Bytes out88(size), out200(size), out255(size);
    ASSERT_EQ(codec.Decode(at88.data(), 64, out88.data(), size), 1);
    ASSERT_EQ(codec.Decode(at200.data(), 64, out200.data(), size), 1);
    ASSERT_EQ(codec.Decode(at255.data(), 64, out255.data(), size), 1);
    EXPECT_EQ(out200, out88);
    EXPECT_EQ(out255, out88);
    // An output too small for a block decodes nothing into it rather than past it.
    Bytes small(10, 0xee);
    // The status is 1 even though 10 bytes cannot take the block's 242, so a caller must compare
    // sizes itself; only the untouched 0xee shows that nothing was written.
    ASSERT_EQ(codec.Decode(at88.data(), 64, small.data(), small.size()), 1);
    EXPECT_EQ(small, Bytes(10, 0xee));
}

TEST(SoundDecodeErrors, BrokenOgg) {
    ScratchDir dir;
    const std::string ogg = dir.Path("a.ogg");
    // Noise compresses badly, which keeps the stream long enough for the fixed cuts below to fall
    // well before its end.
    ASSERT_TRUE(Shell("sox -n -r 22050 -c 2 -b 16 " + dir.Path("a.wav") + " synth 2 pinknoise vol 0.5"));
    ASSERT_TRUE(Shell("oggenc -Q -o " + ogg + " " + dir.Path("a.wav")));
    const Bytes image = ReadBytes(ogg);
    ASSERT_GT(image.size(), 8000u);
    struct Cut {
        size_t bytes;
        int status;
    };
    // The first page holds the identification header; the next ones the other two.
    const Cut cuts[] = {{4, 9}, {27, 9}, {58, 9}, {100, 9}, {3000, 9}, {image.size() / 2, 1},
                        {image.size() - 1, 1}, {image.size(), 1}};
    CKolvarSoundEngine engine;
    // The cuts are in ascending order, so a longer piece of the stream may never give fewer
    // decoded bytes than a shorter one.
    size_t previous = 0;
    for (const Cut& c : cuts) {
        CKolvarSoundWave wave;
        EXPECT_EQ(wave.LoadFromMemory(&engine, image.data(), unsigned(c.bytes), 0, 0), c.status)
            << c.bytes;
        if (c.status == 1) {
            EXPECT_GE(wave.GetSize(), previous) << c.bytes;
            previous = wave.GetSize();
        }
        wave.ReleaseVoices();
    }
    // Garbage after the magic, corrupt pages, and a damaged header page.
    Bytes zeros(5000, 0);
    memcpy(zeros.data(), "OggS", 4);
    Bytes shortGarbage(100, 0x5a);
    memcpy(shortGarbage.data(), "OggS", 4);
    Bytes flipped = image;
    // One byte in 97 is damaged, starting at 200 and so beyond the first page. Whether enough
    // survives depends on the encoder's output, hence either 1 or 9 is accepted below.
    for (size_t i = 200; i < flipped.size(); i += 97) flipped[i] ^= 0x41;
    Bytes badHeader = image;
    badHeader[30] ^= 0xff;  // inside the first packet: page checksum fails
    const struct {
        const char* what;
        const Bytes& bytes;
        int status;
    } broken[] = {{"zeros", zeros, 9}, {"short garbage", shortGarbage, 9},
                  {"bad header page", badHeader, 9}};
    for (const auto& b : broken) {
        CKolvarSoundWave wave;
        EXPECT_EQ(wave.LoadFromMemory(&engine, b.bytes.data(), unsigned(b.bytes.size()), 0, 0),
                  b.status)
            << b.what;
        EXPECT_EQ(wave.GetVoiceCount(), 0);
    }
    CKolvarSoundWave wave;
    const int status = wave.LoadFromMemory(&engine, flipped.data(), unsigned(flipped.size()), 0, 0);
    EXPECT_TRUE(status == 1 || status == 9) << status;
    wave.ReleaseVoices();
    // DecodeOgg's own statuses.
    CKolvarFile stream;
    ASSERT_EQ(stream.OpenMemory(const_cast<unsigned char*>(image.data()), 3000, 1), 1);
    // LoadFromMemory answers 9 for these same 3000 bytes; DecodeOgg itself separates headers cut
    // short, 4, from a magic with no usable page behind it, 11.
    EXPECT_EQ(wave.DecodeOgg(&engine, &stream, 3000, 0), 4);
    stream.Close();
    ASSERT_EQ(stream.OpenMemory(zeros.data(), int(zeros.size()), 1), 1);
    EXPECT_EQ(wave.DecodeOgg(&engine, &stream, unsigned(zeros.size()), 0), 11);
    EXPECT_EQ(wave.GetVoiceCount(), 0);
}

}  // namespace
