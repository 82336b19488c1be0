// Loading a language pack of 3000 texts (probing, the pack's MD5 and the table), with md5sum of the
// same file plus a Python parse of its text as the yardstick (counter "vs_reference": our time
// divided by the two together; the goal is below 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "../tests/app/FolderPlatformHost.h"
#include "KivoLanguage.h"
#include "KolvarString.h"

namespace {

// Times CKivoLanguage loading a generated pack and relates the best run to two external commands
// reading the same file. Folder() has to come first, because it writes the source text and runs
// the pack tool that produces the file all three read. The yardsticks are then measured once,
// before the benchmark loop starts.
const int kTexts = 3000;

const std::string& Folder()
{
    static std::string folder;
    // Only the first call builds the pack; later calls return the stored path.
    if (folder.empty()) {
        char pattern[] = "/tmp/bench_language.XXXXXX";
        if (!mkdtemp(pattern))
            abort();
        folder = pattern;
        const std::string source = folder + "/src.txt";
        FILE* f = fopen(source.c_str(), "w");
        if (!f)
            abort();
        fprintf(f, "NAME=English\nCODE=en\n");
        // The doubled percent sign and backslash leave a literal %s and a two-character \n in the
        // text, so each entry stays on one source line, as in "7=Text number 7 of ...".
        for (int i = 0; i < kTexts; i++)
            fprintf(f, "%d=Text number %d of the benchmark pack, with a %%s and a line\\nbreak\n", i, i);
        // Closing flushes the buffered text to disk before the pack tool reads it.
        fclose(f);
        const std::string command = std::string(KOLVAR_PYTHON) + " " + KOLVAR_SOURCE_DIR + "/tools/assets/mklang build " +
                                    source + " " + folder + "/kivolanguage_en.kmp";
        if (system(command.c_str()) != 0)
            abort();
        // Registered after the static string was constructed, so at exit this handler runs before
        // the string is destroyed and can still read it.
        atexit([] { system(("rm -rf '" + folder + "'").c_str()); });
    }
    return folder;
}

double BestOfThree(const std::string& command)
{
    double best = 1e9;
    for (int run = 0; run < 3; run++) {
        const auto start = std::chrono::steady_clock::now();
        // The time includes starting the shell and the program. A failing command ends the series
        // with 0.
        if (system(command.c_str()) != 0)
            return 0;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_LoadPack3000(benchmark::State& state)
{
    const std::string pack = Folder() + "/kivolanguage_en.kmp";
    const double md5sum = BestOfThree("md5sum '" + pack + "' > /dev/null");
    // The Python side reads the pack's one entry and splits its text into numbered lines.
    const double python = BestOfThree(std::string(KOLVAR_PYTHON) + " -c \"import struct,sys\n"
                                      "d=open(sys.argv[1],'rb').read()\n"
                                      "n=struct.unpack_from('<H',d,8)[0]\n"
                                      "o=struct.unpack_from('<I',d,10+n)[0]\n"
                                      "s=struct.unpack_from('<I',d,o+4)[0]\n"
                                      "t=d[o+8:o+8+s].decode('utf-16-le')\n"
                                      "table=dict(l.split('=',1) for l in t.split('\\r\\n') if l)\" '" +
                                      pack + "'");
    CFolderPlatformHost host(Folder());
    // The loop keeps its own minimum, so the ratio compares best run with best run instead of the
    // library's average with a minimum.
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CKivoLanguage language;
        if (language.Init(&host, CKolvarString(L"kivolanguage")) != 1 || language.GetStringCount() != kTexts) {
            state.SkipWithError("the pack did not load");
            return;
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(language.GetString(kTexts - 1).GetBuffer());
    }
    state.counters["md5sum_ms"] = md5sum * 1000;
    state.counters["python_ms"] = python * 1000;
    // With a best load of 12 ms, md5sum at 4 ms and Python at 20 ms this gives 12 / 24 = 0.5; if
    // both commands returned 0, the counter is 0 instead of a division by zero.
    state.counters["vs_reference"] = md5sum + python > 0 ? best / (md5sum + python) : 0;
}
BENCHMARK(BM_LoadPack3000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
