// Software surface throughput on an 800 × 480 target: FillRect (whole surface, a non-zero colour
// so the clear fast path is not taken) per pixel format, and 32-bit alpha blits of a full-size
// image, reported as megapixels per second beside a plain memcpy of the same bytes as the limit.
// The alpha blit runs alternately with its peers in the same loop, memcpy of the same bytes and
// pixman's OVER of the same premultiplied image (loaded at run time when libpixman is there), and
// prints each one's speed as a ratio: vs_memcpy is the blit's speed over memcpy's (goal 0.25).
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "KolvarPaletteProvider.h"
#include "KolvarSurface.h"

namespace {

const int kWidth = 800, kHeight = 480;

class CBenchPalette : public IKolvarPaletteProvider {
public:
    CBenchPalette()
    {
        for (uint32_t i = 0; i < 256; ++i)
            m_palette[i] = 0xFF000000u | i * 0x010101u;
        for (uint32_t i = 0; i < 4096; ++i)
            m_lookup[i] = static_cast<uint8_t>(i >> 4);
    }
    uint32_t* GetPalette() override { return m_palette; }
    uint8_t* GetPaletteLookup() override { return m_lookup; }
    int GetDisplayFormat() override { return KE_PIXELFORMAT_RGBA8888; }

private:
    uint32_t m_palette[256];
    uint8_t m_lookup[4096];
};

CBenchPalette g_palette;

void MakeSurface(CKolvarSurface& s, int format)
{
    CKolvarSurfaceDesc desc(kWidth, kHeight, format);
    if (s.Create(&g_palette, &desc) != 1)
        std::abort();
}

void SetMegapixels(benchmark::State& state)
{
    state.counters["Mpx/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6,
                                                 benchmark::Counter::kIsRate);
}

void BM_FillRect(benchmark::State& state)
{
    CKolvarSurface s;
    MakeSurface(s, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.FillRect(0xFF336699, nullptr);
        benchmark::DoNotOptimize(s.GetPixels());
        benchmark::ClobberMemory();
    }
    SetMegapixels(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * s.GetBufferSize());
    s.Release();
}
BENCHMARK(BM_FillRect)->DenseRange(1, 7)->ArgName("format");

// Premultiplied source with a mix of transparent, opaque and partial pixels, as decoded images are.
void MakeAlphaSource(CKolvarSurface& s, int format, int opaquePercent)
{
    MakeSurface(s, format);
    std::mt19937 rng(3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t roll = rng() % 100;
            const uint32_t a = roll < uint32_t(opaquePercent) ? 255 : roll < 90 ? rng() % 255 : 0;
            const uint8_t c = static_cast<uint8_t>(a * (rng() & 0xFF) / 255);
            uint8_t* p = s.GetPixels() + y * s.GetPitch() + x * 4;
            p[0] = c;
            p[1] = c;
            p[2] = c;
            p[3] = static_cast<uint8_t>(a);
        }
}

// pixman's OVER, through dlopen so that the benchmark needs no more than the system has.
class CPixman {
public:
    CPixman()
    {
        void* library = dlopen("libpixman-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        m_create = reinterpret_cast<Create>(dlsym(library, "pixman_image_create_bits"));
        m_composite = reinterpret_cast<Composite>(dlsym(library, "pixman_image_composite32"));
        m_unref = reinterpret_cast<Unref>(dlsym(library, "pixman_image_unref"));
    }
    bool Ready() const { return m_create && m_composite && m_unref; }
    // OVER of a premultiplied a8r8g8b8 image (format 6) onto another of the same size.
    void Over(uint8_t* dst, const uint8_t* src, int pitch)
    {
        const int kA8R8G8B8 = 0x20028888;   // PIXMAN_a8r8g8b8
        const int kOpOver = 3;              // PIXMAN_OP_OVER
        void* s = m_create(kA8R8G8B8, kWidth, kHeight, reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(src)),
                           pitch);
        void* d = m_create(kA8R8G8B8, kWidth, kHeight, reinterpret_cast<uint32_t*>(dst), pitch);
        m_composite(kOpOver, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        m_unref(s);
        m_unref(d);
    }

private:
    typedef void* (*Create)(int, int, int, uint32_t*, int);
    typedef void (*Composite)(int, void*, void*, void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              int32_t, int32_t);
    typedef int (*Unref)(void*);
    Create m_create = nullptr;
    Composite m_composite = nullptr;
    Unref m_unref = nullptr;
};

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

void BM_AlphaBlit32(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    CKolvarSurface dest, source;
    MakeSurface(dest, format);
    MakeAlphaSource(source, format, static_cast<int>(state.range(1)));
    static CPixman pixman;
    std::vector<uint8_t> copy(static_cast<size_t>(dest.GetBufferSize()));
    std::vector<uint8_t> pixmanDest(copy.size());
    double ours = 0, memcpyTime = 0, pixmanTime = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        dest.DrawImage(0, 0, &source, nullptr, KE_BLT_ALPHA);
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        state.PauseTiming();
        const auto t2 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), source.GetPixels(), copy.size());
        benchmark::ClobberMemory();
        const auto t3 = std::chrono::steady_clock::now();
        if (pixman.Ready())
            pixman.Over(pixmanDest.data(), source.GetPixels(), source.GetPitch());
        benchmark::ClobberMemory();
        const auto t4 = std::chrono::steady_clock::now();
        state.ResumeTiming();
        ours += Seconds(t0, t1);
        memcpyTime += Seconds(t2, t3);
        pixmanTime += Seconds(t3, t4);
    }
    SetMegapixels(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * dest.GetBufferSize());
    if (ours > 0) {
        state.counters["vs_memcpy"] = memcpyTime / ours;
        if (pixman.Ready() && pixmanTime > 0) {
            state.counters["pixman_vs_memcpy"] = memcpyTime / pixmanTime;
            state.counters["vs_pixman"] = pixmanTime / ours;
        }
    }
    dest.Release();
    source.Release();
}
BENCHMARK(BM_AlphaBlit32)->ArgsProduct({{6, 7}, {0, 50, 90}})->ArgNames({"format", "opaque%"});

// 16-bit alpha blits take their alpha from the source's alpha plane; the same mix of transparent,
// opaque and partial pixels, beside memcpy of the same bytes.
void BM_AlphaBlit16(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    CKolvarSurface dest, source;
    MakeSurface(dest, format);
    MakeSurface(source, format);
    if (source.CreateAlphaPlane() != 1)
        std::abort();
    std::mt19937 rng(3);
    const int opaque = static_cast<int>(state.range(1));
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const uint32_t roll = rng() % 100;
        source.GetAlphaPlane()[i] = static_cast<uint8_t>(roll < uint32_t(opaque) ? 255 : roll < 90 ? rng() % 255 : 0);
        const uint16_t v = static_cast<uint16_t>(rng());
        std::memcpy(source.GetPixels() + 2 * i, &v, 2);
    }
    std::vector<uint8_t> copy(static_cast<size_t>(dest.GetBufferSize()));
    double ours = 0, memcpyTime = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        dest.DrawImage(0, 0, &source, nullptr, KE_BLT_ALPHA);
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        state.PauseTiming();
        const auto t2 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), source.GetPixels(), copy.size());
        benchmark::ClobberMemory();
        const auto t3 = std::chrono::steady_clock::now();
        state.ResumeTiming();
        ours += Seconds(t0, t1);
        memcpyTime += Seconds(t2, t3);
    }
    SetMegapixels(state);
    if (ours > 0)
        state.counters["vs_memcpy"] = memcpyTime / ours;
    dest.Release();
    source.Release();
}
BENCHMARK(BM_AlphaBlit16)->ArgsProduct({{2, 3, 4}, {0, 50, 90}})->ArgNames({"format", "opaque%"});

// A plain 32-bit copy blit (rows as blocks), between the memcpy limit and the alpha blit.
void BM_CopyBlit32(benchmark::State& state)
{
    CKolvarSurface dest, source;
    MakeSurface(dest, KE_PIXELFORMAT_RGBA8888);
    MakeAlphaSource(source, KE_PIXELFORMAT_RGBA8888, 50);
    for (auto _ : state) {
        dest.DrawImage(0, 0, &source, nullptr, KE_BLT_MIRROR_Y);
        benchmark::ClobberMemory();
    }
    SetMegapixels(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * dest.GetBufferSize());
    dest.Release();
    source.Release();
}
BENCHMARK(BM_CopyBlit32);

// The limit: the same bytes moved by memcpy.
void BM_Memcpy32(benchmark::State& state)
{
    std::vector<uint8_t> from(size_t(kWidth) * kHeight * 4, 0x5A), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    SetMegapixels(state);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size()));
}
BENCHMARK(BM_Memcpy32);

} // namespace

BENCHMARK_MAIN();
