// Cost per quad on the GLES2 screen (llvmpipe here): coloured and tinted quads drawn back to back,
// the case the bind checks make cheap, and alternating programs, the case they cannot.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "BenchScreen.h"
#include "KolvarGraphicsExt_GLES2.h"

namespace {

CKolvarRectF Cell(int i)
{
    CKolvarRectF r;
    r.left = (i % 80) / 80.0f;
    r.top = (i / 80 % 48) / 48.0f;
    r.right = r.left + 0.01f;
    r.bottom = r.top + 0.02f;
    return r;
}

void BM_GradientQuads(benchmark::State& state)
{
    CKolvarGraphicsExt_GLES2* screen = BenchScreen();
    if (!screen) {
        state.SkipWithError("no X display");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        const CKolvarRectF r = Cell(i++);
        screen->FillGradientUnit(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, &r);
    }
    glFinish();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GradientQuads);

void BM_AlternatingPrograms(benchmark::State& state)
{
    CKolvarGraphicsExt_GLES2* screen = BenchScreen();
    if (!screen) {
        state.SkipWithError("no X display");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        const CKolvarRectF r = Cell(i++);
        screen->FillGradientUnit(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, &r);
        // Another part's program between two of the screen's draws forces a rebind each time.
        glUseProgram(screen->GetGlyphProgram()->GetProgram());
    }
    glFinish();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AlternatingPrograms);

void BM_Lines(benchmark::State& state)
{
    CKolvarGraphicsExt_GLES2* screen = BenchScreen();
    if (!screen) {
        state.SkipWithError("no X display");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        ++i;
        screen->DrawLine(i % 800, 0, 799 - i % 800, 479, 0xFFFFFFFF, 0xFF00FFFF);
    }
    glFinish();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Lines);

}  // namespace

BENCHMARK_MAIN();
