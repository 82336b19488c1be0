// Sound loading beside the tools that decode the same files: CKolvarSoundWave::LoadFromMemory of a
// 45 s stereo 44100 Hz Ogg Vorbis file against `oggdec -o /dev/null`, and of the same sound as an
// IMA ADPCM WAV against `sox` writing raw samples (files made at start with sox and oggenc in
// /tmp). Every iteration runs ours and the peer's once, alternating; the counters give the median
// of each ("ours_ms", "peer_ms") and "speed_x_peer" = peer / ours (1 is as fast as the peer).
// "peak_x_decoded" is how far one decode in a child process raises its resident size at its
// highest, over the decoded size.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KolvarSoundEngine.h"
#include "KolvarSoundWave.h"

namespace {

const int kSeconds = 45;

struct Fixture {
    std::string dir, ogg, ima;
    std::vector<unsigned char> oggImage, imaImage;
};

std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

const Fixture& Files() {
    static Fixture f;
    if (!f.dir.empty()) return f;
    char dir[] = "/tmp/bench_sounddecode.XXXXXX";
    if (!mkdtemp(dir)) abort();
    f.dir = dir;
    const std::string wav = f.dir + "/s.wav";
    f.ogg = f.dir + "/s.ogg";
    f.ima = f.dir + "/ima.wav";
    const std::string make = "sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth " +
                             std::to_string(kSeconds) +
                             " sine 440 pinknoise vol 0.4 >/dev/null 2>&1 && oggenc -Q -o '" + f.ogg +
                             "' '" + wav + "' >/dev/null 2>&1 && sox '" + wav +
                             "' -e ima-adpcm '" + f.ima + "' >/dev/null 2>&1";
    if (system(make.c_str()) != 0) abort();
    unlink(wav.c_str());
    f.oggImage = ReadAll(f.ogg);
    f.imaImage = ReadAll(f.ima);
    if (f.oggImage.empty() || f.imaImage.empty()) abort();
    atexit([] {
        unlink(Files().ogg.c_str());
        unlink(Files().ima.c_str());
        rmdir(Files().dir.c_str());
    });
    return f;
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), -1 when it cannot be read.
long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, strlen(field), field) == 0) return atol(line.c_str() + strlen(field));
    return -1;
}

// One decode in a child, which reports how far its resident size rose above where it started:
// the parent's freed heap is handed back first and the child's high-water mark reset, so that
// neither hides what the decode touches.
double PeakMiB(const std::vector<unsigned char>& image) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKiB("VmRSS:");
        CKolvarSoundEngine engine;
        CKolvarSoundWave wave;
        if (wave.LoadFromMemory(&engine, image.data(), unsigned(image.size()), 0, 0) != 1) _exit(1);
        const long grown = StatusKiB("VmHWM:") - before;
        wave.ReleaseVoices();
        if (before < 0 || write(fds[1], &grown, sizeof grown) != sizeof grown) _exit(1);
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

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void DecodeBesidePeer(benchmark::State& state, const std::vector<unsigned char>& image,
                      const std::string& peer) {
    CKolvarSoundEngine engine;
    unsigned int decoded = 0;
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CKolvarSoundWave wave;
        if (wave.LoadFromMemory(&engine, image.data(), unsigned(image.size()), 0, 0) != 1) {
            state.SkipWithError("decode failed");
            break;
        }
        decoded = wave.GetSize();
        wave.ReleaseVoices();
        ours.push_back(MillisecondsSince(start));

        state.PauseTiming();
        const auto peerStart = std::chrono::steady_clock::now();
        if (system(peer.c_str()) != 0) {
            state.SkipWithError("the peer failed");
            break;
        }
        theirs.push_back(MillisecondsSince(peerStart));
        state.ResumeTiming();
    }
    const double oursMs = Median(ours), peerMs = Median(theirs);
    state.counters["ours_ms"] = oursMs;
    state.counters["peer_ms"] = peerMs;
    state.counters["speed_x_peer"] = oursMs > 0 ? peerMs / oursMs : 0;
    state.counters["decoded_MiB"] = decoded / 1048576.0;
    const double peak = PeakMiB(image);
    state.counters["peak_x_decoded"] = decoded ? peak * 1048576.0 / decoded : 0;
}

void BM_Ogg45sBesideOggdec(benchmark::State& state) {
    const Fixture& f = Files();
    DecodeBesidePeer(state, f.oggImage, "oggdec -Q -o /dev/null '" + f.ogg + "'");
}
BENCHMARK(BM_Ogg45sBesideOggdec)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImaAdpcm45sBesideSox(benchmark::State& state) {
    const Fixture& f = Files();
    DecodeBesidePeer(state, f.imaImage, "sox '" + f.ima + "' -t raw /dev/null");
}
BENCHMARK(BM_ImaAdpcm45sBesideSox)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
