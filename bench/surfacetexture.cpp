// Texture refreshes of a 512 × 512 surface with and without its mip chain (the chain is rebuilt with
// the smooth stretch on every refresh), and frames of 300 image quads on the GLES2 screen. The
// engine-side instruction count of a frame is taken with callgrind by bench/imagequads_callgrind.sh,
// which runs BM_ImageQuadFrameFixed.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "BenchScreen.h"
#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarSurface.h"

namespace {

CKolvarSurface* NewImage(int side, uint32_t seed)
{
    CKolvarSurface* s = CKolvarSurface::New();
    CKolvarSurfaceDesc desc(side, side, KE_PIXELFORMAT_RGBA8888);
    s->Create(nullptr, &desc);
    uint8_t* p = s->GetPixels();
    for (int i = 0; i < s->GetBufferSize(); ++i)
        p[i] = static_cast<uint8_t>(i * 7 + seed);
    return s;
}

void Destroy(CKolvarSurface* s)
{
    s->Release();
    delete s;
}

void UpdateTexture512(benchmark::State& state, int mipmaps)
{
    if (!BenchScreen()) {
        state.SkipWithError("no X display");
        return;
    }
    CKolvarSurface* s = NewImage(512, 1);
    if (s->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, mipmaps) != 1) {
        state.SkipWithError("no texture");
        Destroy(s);
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(s->UpdateTexture());
    glFinish();
    state.SetBytesProcessed(state.iterations() * 512 * 512 * 4);
    Destroy(s);
}

void BM_UpdateTexture512(benchmark::State& state)
{
    UpdateTexture512(state, 0);
}
BENCHMARK(BM_UpdateTexture512)->Unit(benchmark::kMillisecond);

void BM_UpdateTextureMipmapped512(benchmark::State& state)
{
    UpdateTexture512(state, 1);
}
BENCHMARK(BM_UpdateTextureMipmapped512)->Unit(benchmark::kMillisecond);

struct CQuadScene {
    std::vector<CKolvarSurface*> images;
    CQuadScene()
    {
        for (uint32_t i = 0; i < 8; ++i) {
            images.push_back(NewImage(32, i * 31));
            images.back()->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0);
        }
    }
    ~CQuadScene()
    {
        for (CKolvarSurface* s : images)
            Destroy(s);
    }
};

// One frame as a screen of the game draws it: a clear, then 300 quads of eight images in runs of
// the same image (so some quads bind a texture and most do not), plain, alpha-blended and tinted.
__attribute__((noinline)) void DrawQuadFrame(CKolvarGraphicsExt_GLES2& screen, CQuadScene& scene)
{
    screen.FillRect(0xFF000000, nullptr);
    for (int i = 0; i < 300; ++i) {
        CKolvarSurface* image = scene.images[(i / 10) % scene.images.size()];
        const int x = (i * 37) % 780, y = (i * 53) % 460;
        if (i % 3 == 0)
            screen.DrawImage(x, y, image, nullptr, 0);
        else if (i % 3 == 1)
            screen.DrawImage(x, y, image, nullptr, KE_BLT_ALPHA);
        else
            screen.DrawImageTinted(x, y, image, nullptr, 0xC0FF8040, 0);
    }
}

void BM_ImageQuadFrame(benchmark::State& state)
{
    CKolvarGraphicsExt_GLES2* screen = BenchScreen();
    if (!screen) {
        state.SkipWithError("no X display");
        return;
    }
    CQuadScene scene;
    for (auto _ : state) {
        DrawQuadFrame(*screen, scene);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_ImageQuadFrame)->Unit(benchmark::kMillisecond);

// A fixed number of frames for the callgrind count.
BENCHMARK(BM_ImageQuadFrame)->Name("BM_ImageQuadFrameFixed")->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
