// The smooth (area-average) stretch of a 1024 × 1024 image into 480 × 480, the way loaded images are
// scaled and mipmaps built, beside the nearest-pixel row stretch of the same draw.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "KolvarSurface.h"

namespace {

// Holds one source and one destination surface in the same pixel format, so a run measures scaling
// within that format. The destructor releases both surfaces.
struct CStretchPair {
    CKolvarSurface source, dest;

    explicit CStretchPair(int format)
    {
        CKolvarSurfaceDesc big(1024, 1024, format), small(480, 480, format);
        source.Create(nullptr, &big);
        dest.Create(nullptr, &small);
        uint8_t* p = source.GetPixels();
        // The product wraps at 32 bits and its top byte is kept, which scatters values yet repeats
        // them on every run: i = 0 gives 0, 1 gives 158, 2 gives 60.
        for (int i = 0; i < source.GetBufferSize(); ++i)
            p[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    }
    ~CStretchPair()
    {
        source.Release();
        dest.Release();
    }
};

void Stretch(benchmark::State& state, int format, uint32_t flags)
{
    // Built before the loop, so creating and filling the surfaces stays out of the timing.
    CStretchPair pair(format);
    for (auto _ : state)
        benchmark::DoNotOptimize(pair.dest.DrawImageStretched(nullptr, &pair.source, nullptr, flags));
    // The library multiplies this per-draw count by the iterations and divides by the time: 230400
    // pixels over 100 draws in 0.5 s reads as 46080000.
    state.counters["dest_pixels_per_s"] =
        benchmark::Counter(480.0 * 480.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SmoothStretchRgba(benchmark::State& state)
{
    Stretch(state, KE_PIXELFORMAT_RGBA8888, KE_BLT_SMOOTH);
}

void BM_SmoothStretch565(benchmark::State& state)
{
    Stretch(state, KE_PIXELFORMAT_RGB565, KE_BLT_SMOOTH);
}

void BM_NearestStretchRgba(benchmark::State& state)
{
    Stretch(state, KE_PIXELFORMAT_RGBA8888, 0);
}

} // namespace

BENCHMARK(BM_SmoothStretchRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothStretch565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestStretchRgba)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
