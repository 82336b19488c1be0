// The menu's frame that checks one 20 MiB game-data file (its size, then MD5 over 16384-byte
// blocks through the transfer buffer) beside md5sum on the same file, alternating: medians of
// seven rounds, and our speed as a share of md5sum's (counter "speed_vs_md5sum", 1 = as fast).
// The menu runs in the real application over the shipped packs. Needs DISPLAY.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "../tests/menu/MenuTestApplication.h"
#include "KivoHostedGame.h"
#include "KivoMenuFactory.h"
#include "KivoMenuState.h"
#include "KivoplayApplication.h"
#include "KolvarApplication.h"
#include "KolvarString.h"

namespace {

const int kSize = 20 << 20;
const int kRounds = 7;
const int kFileId = 7;

// The menu's application over the shipped packs, as the menu's tests start it.
menutest::CMenuTestApplication* NewApplication()
{
    const std::string bin = std::string(KOLVAR_BINARY_DIR) + "/bin/";
    menutest::CMenuAppSetup setup;
    for (const char* pack : {"zodozuvarav.kmp", "dezezerad_480.kmp", "zuredorav_480.kmp"})
        setup.packs.push_back(bin + pack);
    setup.frameMode = -1;
    return new menutest::CMenuTestApplication(setup);
}

std::string Narrow(const CKolvarString& text)
{
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i)
        out += char(text.GetBuffer()[i]);
    return out;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds md5sum takes on the file, with the digest it prints.
double Md5sumSeconds(const std::string& path, std::string& digest)
{
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(("md5sum '" + path + "'").c_str(), "r");
    char line[256] = {};
    const bool read = pipe && fgets(line, sizeof line, pipe);
    const int status = pipe ? pclose(pipe) : -1;
    digest.assign(line, 32);
    return read && status == 0 ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : 0;
}

void BM_VerifyGameData20MiB(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display");
        return;
    }
    char home[] = "/tmp/bench_gamedata.XXXXXX";
    if (!mkdtemp(home)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    IKolvarApplication::SetUserHomeForTesting(home);
    static CKivoMenuFactory factory;
    IKivoSessionFactory::Install(&factory);
    menutest::CMenuTestApplication* app = NewApplication();
    CKivoHostedGame* game = new CKivoHostedGame;
    CKivoMenuState* menu = nullptr;
    if (app->Init(nullptr, 800, 480, game) == KE_OK && app->CreateSession() == 1)
        menu = dynamic_cast<CKivoMenuState*>(app->GetMenu());
    else
        delete game;
    CKolvarString path;
    if (menu)
        menu->GetGameDataPath(kFileId, path);
    const std::string file = Narrow(path);
    if (!menu || file.empty()) {
        state.SkipWithError("no menu");
    } else {
        {
            std::mt19937 rng(3);
            std::vector<uint32_t> bytes(kSize / 4);
            for (auto& w : bytes)
                w = rng();
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), kSize);
        }
        ItemData record;
        record.fileId = kFileId;
        record.size = kSize;
        std::string digest;
        Md5sumSeconds(file, digest);  // untimed: the file in the page cache for both
        for (int i = 0; i < 16; ++i)
            record.digest[i] = static_cast<unsigned char>(std::stoi(digest.substr(2 * i, 2), nullptr, 16));
        std::vector<double> ours, theirs;
        bool verified = true;
        for (auto _ : state) {
            for (int round = 0; round < kRounds; ++round) {
                theirs.push_back(Md5sumSeconds(file, digest));
                // A new version of the same file: the next frame checks it again.
                record.version = round + 1;
                CKolvarArray<ItemData> list;
                list.SetAtGrow(0, record);
                menu->OnGameDataFileList(list);
                const auto start = std::chrono::steady_clock::now();
                menu->Update(0.0f);
                ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                verified = verified && menu->GetGameDataState(kFileId) == 1;
            }
        }
        if (!verified || Median(theirs) <= 0) {
            state.SkipWithError("the file was not found complete");
        } else {
            const double mib = double(kSize) / (1 << 20);
            state.counters["frame_MiB_per_s"] = mib / Median(ours);
            state.counters["md5sum_MiB_per_s"] = mib / Median(theirs);
            state.counters["speed_vs_md5sum"] = Median(theirs) / Median(ours);
        }
    }
    app->Close();
    delete app;
    IKivoSessionFactory::Install(nullptr);
    IKolvarApplication::SetUserHomeForTesting(nullptr);
    std::system(("rm -rf '" + std::string(home) + "'").c_str());
}
BENCHMARK(BM_VerifyGameData20MiB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
