// Sound images that decode to far more than they hold: a hostile Ogg of one-octet packets (made by
// make_hostile_ogg.py from a file of oggenc's) and an IMA ADPCM WAV past the decode limit are
// refused with 7 before their samples are held, with the peak memory of one decode bounded.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "KolvarFile.h"
#include "KolvarSoundEngine.h"
#include "KolvarSoundWave.h"
#include "SoundFixtures.h"

using namespace soundfixture;

namespace {

std::string Q(const std::string& s) { return "'" + s + "'"; }

// pages pages of 255 one-octet packets behind the headers of a short stereo file.
Bytes HostileOgg(const ScratchDir& dir, int pages) {
    const std::string wav = dir.Path("s.wav"), ogg = dir.Path("s.ogg"),
                      out = dir.Path("hostile" + std::to_string(pages) + ".ogg");
    if (!Shell("sox -n -r 44100 -c 2 -b 16 " + Q(wav) + " synth 1 sine 440") ||
        !Shell("oggenc -Q -o " + Q(ogg) + " " + Q(wav)) ||
        // 02: an audio packet of the second mode, the long block oggenc gives mode 1.
        !Shell(std::string(KOLVAR_PYTHON) + " " KOLVAR_TEST_DIR "/make_hostile_ogg.py " + Q(ogg) +
               " " + Q(out) + " " + std::to_string(pages) + " 02"))
        return Bytes();
    return ReadBytes(out);
}

struct Outcome {
    int status = -1;
    long peakKiB = -1;  // how far the decode raised the peak resident size
};

// One load from memory in a child process, so that its peak resident size is its own.
Outcome LoadInChild(const Bytes& image, int (*load)(const Bytes&)) {
    int fds[2];
    if (pipe(fds) != 0) return Outcome();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long before = usage.ru_maxrss;
        Outcome o;
        o.status = load(image);
        getrusage(RUSAGE_SELF, &usage);
        o.peakKiB = usage.ru_maxrss - before;
        _exit(write(fds[1], &o, sizeof o) == sizeof o ? 0 : 1);
    }
    close(fds[1]);
    Outcome o;
    if (read(fds[0], &o, sizeof o) != sizeof o) o = Outcome();
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return o;
}

int DecodeOggOnce(const Bytes& image) {
    CKolvarSoundEngine engine;
    CKolvarSoundWave wave;
    CKolvarFile stream;
    if (stream.OpenMemory(const_cast<unsigned char*>(image.data()), int(image.size()), 1) != 1)
        return -1;
    return wave.DecodeOgg(&engine, &stream, uint32_t(image.size()), 0);
}

int LoadWavOnce(const Bytes& image) {
    CKolvarSoundEngine engine;
    CKolvarSoundWave wave;
    CKolvarFile stream;
    if (stream.OpenMemory(const_cast<unsigned char*>(image.data()), int(image.size()), 1) != 1)
        return -1;
    return wave.LoadWav(&engine, &stream, uint32_t(image.size()), 0);
}

const long kLimitKiB = KE_SOUND_MAX_DECODED_BYTES / 1024;

// AddressSanitizer keeps freed blocks in quarantine: its resident size says nothing of ours.
#if defined(__SANITIZE_ADDRESS__)
const bool kRealAllocator = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kRealAllocator = false;
#else
const bool kRealAllocator = true;
#endif
#else
const bool kRealAllocator = true;
#endif

}  // namespace

// 70 pages (41 KB) decode to about 73 MB: grown a MiB at a time and copied again at every step it
// took many seconds and held the samples twice. The packets are counted before anything is
// decoded, so it is refused at once.
TEST(SoundDecodeBounds, HostileOggPastTheLimitIsRefused) {
    ScratchDir dir;
    const Bytes image = HostileOgg(dir, 70);
    ASSERT_GT(image.size(), 30000u);
    ASSERT_LT(image.size(), 60000u);
    const Outcome o = LoadInChild(image, DecodeOggOnce);
    EXPECT_EQ(o.status, 7);
    EXPECT_GE(o.peakKiB, 0);
    if (kRealAllocator) {
        EXPECT_LT(o.peakKiB, kLimitKiB / 8) << "refused before the samples are decoded";
    }

    CKolvarSoundEngine engine;
    CKolvarSoundWave wave;
    EXPECT_EQ(wave.LoadFromMemory(&engine, image.data(), unsigned(image.size()), 0, 0), 9);
    EXPECT_EQ(wave.GetVoiceCount(), 0);
}

// Below the limit the same kind of stream loads, as the silence it is.
TEST(SoundDecodeBounds, HostileOggBelowTheLimitLoadsAsSilence) {
    ScratchDir dir;
    const Bytes image = HostileOgg(dir, 8);
    ASSERT_FALSE(image.empty());
    CKolvarSoundEngine engine;
    CKolvarSoundWave wave;
    ASSERT_EQ(wave.LoadFromMemory(&engine, image.data(), unsigned(image.size()), 0, 0), 1);
    const Bytes samples = VoiceBytes(wave);
    EXPECT_GT(samples.size(), 4u * 1024 * 1024);
    EXPECT_LT(samples.size(), size_t(KE_SOUND_MAX_DECODED_BYTES));
    size_t loud = 0;
    for (unsigned char b : samples) loud += b != 0;
    EXPECT_EQ(loud, 0u);
    wave.ReleaseVoices();
}

// IMA ADPCM decodes to about four times its data: 17 MB of blocks would be 68 MB of samples.
TEST(SoundDecodeBounds, ImaAdpcmWavPastTheLimitIsRefused) {
    const unsigned int align = 512, channels = 1;
    const uint32_t dataSize = 17u * 1024 * 1024 / align * align;
    Bytes b;
    auto add = [&b](uint32_t v, int octets) {
        for (int i = 0; i < octets; ++i) b.push_back((v >> (8 * i)) & 0xff);
    };
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    add(uint32_t(4 + 8 + 20 + 8 + dataSize), 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    add(20, 4);
    add(0x11, 2);
    add(channels, 2);
    add(22050, 4);
    add(22050 * align / 1017, 4);
    add(align, 2);
    add(4, 2);
    add(2, 2);
    add(1017, 2);  // samples per block
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    add(dataSize, 4);
    b.resize(b.size() + dataSize, 0);
    const Outcome o = LoadInChild(b, LoadWavOnce);
    EXPECT_EQ(o.status, 7);
    if (kRealAllocator) {
        EXPECT_LT(o.peakKiB, kLimitKiB / 8) << "refused before the samples are allocated";
    }
}
