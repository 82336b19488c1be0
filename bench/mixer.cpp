// CKolvarSoundEngine::Mix of one default period (2096 frames at 44100 Hz, 16-bit stereo) with 1, 8
// and 32 playing voices, written to ALSA's null PCM. Counters: "realtime_share" is the time one
// Mix takes divided by the period's playing time (47.5 ms); "allocs_per_mix" counts operator new
// calls made inside Mix and must stay 0.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "KolvarSoundEngine.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long long> g_allocations{0};

// ALSA's "default" becomes a null sink for this process.
void UseNullPcm() {
    static std::string config;
    if (!config.empty()) return;
    char dir[] = "/tmp/bench_mixer.XXXXXX";
    if (!mkdtemp(dir)) abort();
    config = std::string(dir) + "/asound.conf";
    FILE* f = fopen(config.c_str(), "w");
    if (!f) abort();
    fputs("pcm.!default { type null }\n", f);
    fclose(f);
    setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + config).c_str(), 1);
    static std::string folder = dir;
    atexit([] {
        unlink(config.c_str());
        rmdir(folder.c_str());
    });
}

void BM_Mix(benchmark::State& state) {
    UseNullPcm();
    const int voices = static_cast<int>(state.range(0));
    CKolvarSoundEngine engine;
    if (engine.Start(nullptr, 44100, 16, 2, 0, KE_SOUND_CALLER_DRIVEN, 0) != 1) {
        state.SkipWithError("no null PCM");
        return;
    }
    // A mix of what the game plays: stereo and mono, 16- and 8-bit, resampled, panned, looping,
    // and every fourth voice placed in 3-D.
    std::vector<std::unique_ptr<CKolvarSoundBuffer>> buffers;
    for (int i = 0; i < voices; ++i) {
        CKolvarSoundFormat format;
        format.Set(i % 3 == 0 ? 22050 : 44100, i % 5 == 4 ? 8 : 16, i % 2 ? 1 : 2);
        buffers.emplace_back(new CKolvarSoundBuffer);
        CKolvarSoundBuffer& b = *buffers.back();
        unsigned int flags = i % 4 == 3 ? KE_SOUND_BUFFER_3D : 0;
        if (b.Create(&engine, &format, format.GetBytesPerSecond(), flags) != 1) abort();
        b.SetVolume(60 + i % 40);
        b.SetPan((i * 37) % 201 - 100);
        if (flags) {
            CKolvarSound3DParams p;
            b.Get3DParameters(&p);
            p.position.Set(static_cast<float>(i), 0.0f, -30.0f);
            p.velocity.Set(0.0f, 0.0f, -5.0f);
            b.Set3DParameters(p);
        }
        b.Play(1);
    }

    const double periodSeconds = static_cast<double>(engine.GetPeriodFrames()) / engine.GetFormat()->rate;
    double seconds = 0;
    long long allocations = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        g_allocations = 0;
        g_counting = true;
        benchmark::DoNotOptimize(engine.Mix(0));
        g_counting = false;
        allocations += g_allocations;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double mixes = static_cast<double>(state.iterations());
    state.counters["realtime_share"] = seconds / mixes / periodSeconds;
    state.counters["allocs_per_mix"] = static_cast<double>(allocations) / mixes;
    for (auto& b : buffers) b->FreeData();
    engine.Shutdown();
}

BENCHMARK(BM_Mix)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

void* operator new(size_t size) {
    if (g_counting) ++g_allocations;
    void* p = malloc(size ? size : 1);
    if (!p) abort();  // built without exceptions
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (g_counting) ++g_allocations;
    return malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

BENCHMARK_MAIN();
