// Building engine strings from UTF-8 text: the decoder measures, decodes into one scratch block and
// stores once, so the time per byte stays flat up to the longest text a string is built from
// (the reported complexity should be O(N)). Also the formatter and reader on everyday formats.
#include <benchmark/benchmark.h>

#include <string>

#include "KolvarString.h"

namespace {

std::string MixedUtf8(int units)
{
    // Two ASCII letters, an 'é' and a '€' in turn: one, one, two and three bytes.
    std::string text;
    static const char* const kPieces[] = {"a", "b", "\xC3\xA9", "\xE2\x82\xAC"};
    for (int i = 0; i < units; i++)
        text += kPieces[i % 4];
    return text;
}

void BM_AssignUtf8(benchmark::State& state)
{
    const int units = static_cast<int>(state.range(0));
    const std::string text = MixedUtf8(units);
    CKolvarString s;
    for (auto _ : state) {
        s.AssignUtf8(text.c_str(), -1);
        benchmark::DoNotOptimize(s.GetBuffer());
    }
    if (s.GetLength() != units)
        state.SkipWithError("wrong length");
    state.SetComplexityN(units);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_AssignUtf8)->RangeMultiplier(4)->Range(1000, 500000)->Complexity(benchmark::oN);

void BM_ToUtf8(benchmark::State& state)
{
    CKolvarString s;
    const std::string text = MixedUtf8(static_cast<int>(state.range(0)));
    s.AssignUtf8(text.c_str(), -1);
    std::string out(s.ToUtf8(nullptr), '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(s.ToUtf8(&out[0]));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ToUtf8)->RangeMultiplier(4)->Range(1000, 500000)->Complexity(benchmark::oN);

void BM_FormatDate(benchmark::State& state)
{
    CKolvarString s;
    for (auto _ : state) {
        s.Format(L"%04d-%02d-%02d, %02d:%02d:%02d", 2026, 12, 17, 9, 37, 5);
        benchmark::DoNotOptimize(s.GetBuffer());
    }
}
BENCHMARK(BM_FormatDate);

void BM_ScanHostPort(benchmark::State& state)
{
    const CKolvarString text("lobby.example.org:5000");
    char16_t host[64];
    int port = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(text.Scan(L"%s:%d", KE_ScanText(host), &port));
}
BENCHMARK(BM_ScanHostPort);

} // namespace

BENCHMARK_MAIN();
