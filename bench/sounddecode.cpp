// CKolvarSoundWave::LoadFromMemory of a 30 s stereo 44100 Hz Ogg Vorbis file (made at start with
// sox and oggenc in /tmp). Counters: "realtime_x" is the sound's playing time divided by the decode
// time; "peak_MiB" is how far one decode in a fresh child process raises its peak resident size
// above where it started (the output array and the buffer are both held for a moment);
// "decoded_MiB" is the PCM size.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KolvarSoundEngine.h"
#include "KolvarSoundWave.h"

namespace {

const double kSeconds = 30.0;

const std::vector<unsigned char>& OggImage() {
    static std::vector<unsigned char> image;
    if (!image.empty()) return image;
    char dir[] = "/tmp/bench_sounddecode.XXXXXX";
    if (!mkdtemp(dir)) abort();
    const std::string wav = std::string(dir) + "/s.wav", ogg = std::string(dir) + "/s.ogg";
    const std::string make = "sox -n -r 44100 -c 2 -b 16 '" + wav +
                             "' synth 30 sine 440 pinknoise vol 0.4 >/dev/null 2>&1 && oggenc -Q -o '" +
                             ogg + "' '" + wav + "' >/dev/null 2>&1";
    if (system(make.c_str()) != 0) abort();
    std::ifstream in(ogg, std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    unlink(wav.c_str());
    unlink(ogg.c_str());
    rmdir(dir);
    if (image.empty()) abort();
    return image;
}

long MaxRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One decode in a child, which reports how much its peak resident size grew.
double PeakMiB(const std::vector<unsigned char>& image) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const long before = MaxRssKiB();
        CKolvarSoundEngine engine;
        CKolvarSoundWave wave;
        if (wave.LoadFromMemory(&engine, image.data(), unsigned(image.size()), 0, 0) != 1) _exit(1);
        wave.ReleaseVoices();
        const long grown = MaxRssKiB() - before;
        if (write(fds[1], &grown, sizeof grown) != sizeof grown) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    long grown = -1;
    if (read(fds[0], &grown, sizeof grown) != sizeof grown) grown = -1;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return grown < 0 ? -1 : grown / 1024.0;
}

void BM_DecodeOgg30s(benchmark::State& state) {
    const std::vector<unsigned char>& image = OggImage();
    CKolvarSoundEngine engine;
    unsigned int decoded = 0;
    for (auto _ : state) {
        CKolvarSoundWave wave;
        if (wave.LoadFromMemory(&engine, image.data(), unsigned(image.size()), 0, 0) != 1) {
            state.SkipWithError("decode failed");
            break;
        }
        decoded = wave.GetSize();
        wave.ReleaseVoices();
    }
    state.counters["realtime_x"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["decoded_MiB"] = decoded / 1048576.0;
    state.counters["peak_MiB"] = PeakMiB(image);
    state.counters["ogg_KiB"] = image.size() / 1024.0;
}
BENCHMARK(BM_DecodeOgg30s)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
