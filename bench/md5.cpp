// CMD5::HashFile over a 256 MiB file in the page cache beside md5sum and openssl md5 on the same
// file, alternating: medians of seven rounds, and our speed as a share of md5sum's (counter
// "speed_vs_md5sum", 1 = as fast).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "KolvarFile.h"
#include "KolvarMD5.h"
#include "KolvarString.h"

namespace {

const size_t kSize = 256u << 20;
const int kRounds = 7;

const std::string& DataPath()
{
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/bench_md5.XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            abort();
        std::mt19937 rng(5);
        std::vector<uint32_t> block(1 << 16);
        for (size_t done = 0; done < kSize; done += block.size() * 4) {
            for (auto& w : block)
                w = rng();
            if (write(fd, block.data(), block.size() * 4) != ssize_t(block.size() * 4))
                abort();
        }
        close(fd);
        path = name;
        atexit([] { unlink(path.c_str()); });
    }
    return path;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds one run of the command line takes, with the first 32 hex digits of what it prints.
double CommandSeconds(const std::string& command, std::string& digest)
{
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    char line[256] = {};
    if (!pipe || !fgets(line, sizeof line, pipe)) {
        if (pipe)
            pclose(pipe);
        return 0;
    }
    const int status = pclose(pipe);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // md5sum prints "digest  name", openssl "MD5(name)= digest".
    std::string text(line);
    const size_t equals = text.find("= ");
    digest = equals == std::string::npos ? text.substr(0, 32) : text.substr(equals + 2, 32);
    return status == 0 ? seconds : 0;
}

std::string Hex(const CMD5& md5)
{
    CKolvarString hex;
    CMD5::DigestToHex(md5.GetDigest(), hex);
    std::string out;
    for (int i = 0; i < hex.GetLength(); i++)
        out += char(hex.GetBuffer()[i]);
    return out;
}

void BM_HashFile256MiB(benchmark::State& state)
{
    const std::string path = DataPath();
    CKolvarFile file;
    if (file.Open(CKolvarString(path.c_str()), KE_FILE_READ) != 1) {
        state.SkipWithError("cannot open the data file");
        return;
    }
    CMD5 md5;
    std::vector<double> ours, md5sum, openssl;
    std::string expected, digest;
    bool agree = true;
    for (auto _ : state) {
        // One untimed pass brings the file into the page cache for all three.
        md5.HashFile(&file);
        for (int round = 0; round < kRounds; round++) {
            md5sum.push_back(CommandSeconds("md5sum '" + path + "'", expected));
            const auto start = std::chrono::steady_clock::now();
            md5.HashFile(&file);
            ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            agree = agree && Hex(md5) == expected;
            const double seconds = CommandSeconds("openssl md5 '" + path + "' 2>/dev/null", digest);
            if (seconds > 0)
                openssl.push_back(seconds);
        }
    }
    if (!agree || Median(md5sum) <= 0) {
        state.SkipWithError("digest differs from md5sum's");
        return;
    }
    const double mib = double(kSize) / (1 << 20);
    state.counters["ours_MiB_per_s"] = mib / Median(ours);
    state.counters["md5sum_MiB_per_s"] = mib / Median(md5sum);
    if (!openssl.empty())
        state.counters["openssl_MiB_per_s"] = mib / Median(openssl);
    state.counters["speed_vs_md5sum"] = Median(md5sum) / Median(ours);
}
BENCHMARK(BM_HashFile256MiB)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
