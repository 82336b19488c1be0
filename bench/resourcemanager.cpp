// The resource manager: indexing a pack of 5000 entries (AddMediaPack, then Clear), name lookups
// per second over 5000 names (hits and misses of both scopes), and the main thread's cost of one
// UpdateLoaders frame: idle, with eight loaders queued behind a running one, the frame that starts
// a loader's thread and the frame that collects a finished one.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "KivoResourceManager.h"
#include "KolvarPlatform.h"
#include "KolvarSoundEngine.h"
#include "KolvarSurface.h"

namespace {

const int kEntries = 5000;

std::string g_dir;

void RemoveDir()
{
    if (!g_dir.empty())
        std::system(("rm -rf '" + g_dir + "'").c_str());
}

const std::string& Dir()
{
    if (g_dir.empty()) {
        char dir[] = "/tmp/bench_resourcemanager.XXXXXX";
        if (!mkdtemp(dir))
            abort();
        g_dir = dir;
        atexit(RemoveDir);
    }
    return g_dir;
}

// 5000 entries of every kind the index knows (images, sounds, fonts, raw files), by the pack tool.
const std::string& IndexPack()
{
    static std::string path;
    if (path.empty()) {
        const std::string src = Dir() + "/src";
        std::system(("mkdir -p '" + src + "/img' '" + src + "/snd' '" + src + "/fnt' '" + src + "/xml'").c_str());
        const char* kinds[][2] = {{"img", "png"}, {"snd", "wav"}, {"fnt", "fnt"}, {"xml", "xml"}, {"img", "jpg"}};
        for (int i = 0; i < kEntries; i++) {
            char name[96];
            snprintf(name, sizeof name, "/%s/entry_%04d.%s", kinds[i % 5][0], i, kinds[i % 5][1]);
            FILE* f = fopen((src + name).c_str(), "wb");
            if (!f)
                abort();
            fprintf(f, "entry %d", i);
            fclose(f);
        }
        path = Dir() + "/index.kmp";
        const std::string command = std::string(KOLVAR_PYTHON) + " " KOLVAR_SOURCE_DIR "/tools/assets/mkkmp build '" +
                                    path + "' '" + src + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            abort();
    }
    return path;
}

// A pack of one short WAV (Python's wave module), for the loader frames.
const std::string& SoundPack()
{
    static std::string path;
    if (path.empty()) {
        const std::string wav = Dir() + "/beep.wav";
        const std::string make = std::string(KOLVAR_PYTHON) +
                                 " -c \"import wave; w = wave.open('" + wav +
                                 "', 'wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050); "
                                 "w.writeframes(bytes(4410)); w.close()\"";
        if (std::system(make.c_str()) != 0)
            abort();
        std::string args;
        for (int i = 0; i < 9; ++i)
            args += " --entry /s" + std::to_string(i) + ".wav='" + wav + "'";
        path = Dir() + "/sounds.kmp";
        if (std::system((std::string(KOLVAR_PYTHON) + " " KOLVAR_SOURCE_DIR "/tools/assets/mkkmp build '" + path +
                         "'" + args).c_str()) != 0)
            abort();
    }
    return path;
}

void BM_Index5000(benchmark::State& state)
{
    const CKolvarString path(IndexPack().c_str());
    CKivoResourceManager manager;
    manager.Init(nullptr, nullptr);
    for (auto _ : state) {
        if (manager.AddMediaPack(path, 1, 0) != 1) {
            state.SkipWithError("pack did not open");
            return;
        }
        state.PauseTiming();
        manager.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_Index5000)->Unit(benchmark::kMillisecond);

// Lookups by name: every name is indexed (scope 0) and registered surfaces answer Find; misses
// search both scopes and every kind LoadFile would.
void BM_Lookups(benchmark::State& state)
{
    const bool hits = state.range(0) != 0;
    CKivoResourceManager manager;
    manager.Init(nullptr, nullptr);
    std::vector<CKolvarString> names;
    for (int i = 0; i < kEntries; i++) {
        char name[48];
        snprintf(name, sizeof name, "player_avatar_icon_%d", i);
        if (hits)
            manager.AddSurface(CKolvarString(name), new CKolvarSurface());
        snprintf(name, sizeof name, "player_avatar_icon_%d", (i * 7919) % kEntries);
        names.emplace_back(name);
    }
    for (auto _ : state) {
        int found = 0;
        for (const CKolvarString& name : names)
            found += manager.FindSurface(name, nullptr) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    manager.Clear();
}
BENCHMARK(BM_Lookups)->Arg(1)->Arg(0)->ArgName("hits");

// Loaders in their 5 ms sleep stay there while held, so a frame finds one running.
std::atomic<int> g_hold{0};
void HoldingSleep(int ms)
{
    while (g_hold.load())
        usleep(200);
    usleep(ms * 1000);
}

void BM_UpdateLoadersIdle(benchmark::State& state)
{
    CKivoResourceManager manager;
    manager.Init(nullptr, nullptr);
    manager.UpdateLoaders();
    for (auto _ : state)
        manager.UpdateLoaders();
}
BENCHMARK(BM_UpdateLoadersIdle);

void BM_UpdateLoadersQueued(benchmark::State& state)
{
    KE_SetSleepForTesting(HoldingSleep);
    g_hold = 1;
    CKolvarSoundEngine engine;
    CKivoResourceManager manager;
    manager.Init(nullptr, &engine);
    manager.AddMediaPack(CKolvarString(SoundPack().c_str()), 1, 0);
    for (int i = 0; i < 9; ++i)
        manager.GetSound(CKolvarString(("s" + std::to_string(i) + ".wav").c_str()), 0, 0);
    manager.UpdateLoaders();
    manager.UpdateLoaders();  // the first runs (held); eight wait behind it
    for (auto _ : state)
        manager.UpdateLoaders();
    g_hold = 0;
    manager.Clear();
    KE_SetSleepForTesting(nullptr);
}
BENCHMARK(BM_UpdateLoadersQueued);

// The frame that starts a loader's thread, and the frame that joins and frees a finished one.
void BM_UpdateLoadersStartAndCollect(benchmark::State& state)
{
    const bool collect = state.range(0) != 0;
    KE_SetSleepForTesting([](int) {});
    CKolvarSoundEngine engine;
    CKivoResourceManager manager;
    manager.Init(nullptr, &engine);
    manager.AddMediaPack(CKolvarString(SoundPack().c_str()), 1, 0);
    manager.UpdateLoaders();
    const CKolvarString name("s0.wav");
    for (auto _ : state) {
        state.PauseTiming();
        IKolvarSoundSource* sound = manager.GetSound(name, 0, 0);
        if (collect) {
            manager.UpdateLoaders();
            while (manager.FindLoader(sound) && manager.FindLoader(sound)->done.load() == 0)
                usleep(50);
            while (manager.FindLoader(sound) && manager.FindLoader(sound)->IsRunning())
                usleep(50);
        }
        state.ResumeTiming();
        manager.UpdateLoaders();
        state.PauseTiming();
        manager.ReleaseSound(sound);  // joins a started thread outside the timing
        state.ResumeTiming();
    }
    manager.Clear();
    KE_SetSleepForTesting(nullptr);
}
BENCHMARK(BM_UpdateLoadersStartAndCollect)->Arg(0)->Arg(1)->ArgName("collect")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
