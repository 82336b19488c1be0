// Parse time and memory of the engine's XML reader on a generated 2 MB screen description.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdio.h>
#include <sys/resource.h>

#include <string>

#include "KolvarXML.h"

namespace {

// Screen areas full of nested widgets with attributes, texts and comments, about 2 MB in all.
std::string MakeScreen(size_t target) {
    std::string s = "<?xml version=\"1.0\"?>\n<!-- generated screen description -->\n<layout>\n";
    char line[512];
    // The size is tested only between areas, so the text passes the target by up to one area and
    // the closing tag, and every area is complete.
    for (int area = 0; s.size() < target; ++area) {
        // The sizes cycle with area % 3: 800 x 480, 640 x 640, then 480 x 800.
        snprintf(line, sizeof line, "  <area width=\"%d\" height=\"%d\">\n", 800 - area % 3 * 160,
                 480 + area % 3 * 160);
        s += line;
        for (int e = 0; e < 40; ++e) {
            // snprintf cuts a line that does not fit, which would leave broken XML; with e at most
            // 39 these lines stay far below 512 bytes.
            snprintf(line, sizeof line,
                     "    <element type=\"frame\" name=\"panel_%d_%d\" x=\"%d\" y=\"%d\" w=\"200\" "
                     "h=\"64\" color=\"0xFF203040\" onclick=\"app:open_%d\">\n",
                     area, e, e * 8, e * 12, e);
            s += line;
            snprintf(line, sizeof line,
                     "      <element type=\"text\" name=\"label_%d\" x=\"8\" y=\"8\" w=\"184\" "
                     "h=\"24\" font=\"normal\" text=\"Room &amp; table %d\">Label %d</element>\n",
                     e, e, e);
            s += line;
            s += "      <!-- icon of the panel -->\n";
            s += "      <element type=\"image\" name=\"icon\" src=\"/ui/icon.png\" blend=\"0xFFFFFFFF\" />\n";
            s += "    </element>\n";
        }
        s += "  </area>\n";
    }
    s += "</layout>\n";
    return s;
}

// Built on the first call and then shared by both benchmarks; each parses its own copy, since
// parsing writes into the buffer.
const std::string& Screen() {
    static const std::string screen = MakeScreen(2 * 1024 * 1024);
    return screen;
}

void BM_ParseScreen(benchmark::State& state) {
    const std::string& screen = Screen();
    std::string work = screen;
    size_t treeBytes = 0;
    {
        // The working copy is allocated before this reading and doc is still alive at the second
        // one, so the difference covers what parsing leaves allocated, not the text.
        size_t before = mallinfo2().uordblks;
        CKolvarXMLDataNode doc;
        doc.ParseBuffer(&work[0], static_cast<unsigned>(work.size()));
        treeBytes = mallinfo2().uordblks - before;
    }
    for (auto _ : state) {
        state.PauseTiming();
        work = screen;  // the reader blanks comments in place
        state.ResumeTiming();

        // Declared inside the loop, so each pass starts with an empty tree and its destruction is
        // timed along with the parse.
        CKolvarXMLDataNode doc;
        int rc = doc.ParseBuffer(&work[0], static_cast<unsigned>(work.size()));
        benchmark::DoNotOptimize(rc);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * screen.size()));
    state.counters["input_MB"] = static_cast<double>(screen.size()) / (1024.0 * 1024.0);
    // The tree is all the reader keeps, and it only grows while parsing: its size is the peak.
    state.counters["tree_MB"] = static_cast<double>(treeBytes) / (1024.0 * 1024.0);
    // Linux gives ru_maxrss in kilobytes; it is the peak of the whole process, including the text
    // copies and whatever ran earlier.
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ParseScreen)->Unit(benchmark::kMillisecond);

void BM_FindPath(benchmark::State& state) {
    std::string work = Screen();
    CKolvarXMLDataNode doc;
    // Parsed once before the loop, so only the lookup is timed; work is declared before doc and
    // therefore outlives it.
    doc.ParseBuffer(&work[0], static_cast<unsigned>(work.size()));
    for (auto _ : state) benchmark::DoNotOptimize(doc.FindChild("icon", 1));
}
BENCHMARK(BM_FindPath);

}  // namespace

BENCHMARK_MAIN();
