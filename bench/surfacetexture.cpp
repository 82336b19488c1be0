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

// The peer: the same frame written straight against GLES2, as a hand-made renderer would, with the
// screen's own programs (their locations looked up once, before the frame) and the same vertex
// layouts, blending and binds only where they change.
struct CDirectPrograms {
    GLuint textured = 0, tinted = 0;
    GLint texturedPosition = -1, texturedUv = -1, tintedPosition = -1, tintedUv = -1, tintedColor = -1;
    explicit CDirectPrograms(CKolvarGraphicsExt_GLES2& screen)
    {
        textured = screen.GetTexturedProgram()->GetProgram();
        tinted = screen.GetTintedProgram()->GetProgram();
        texturedPosition = glGetAttribLocation(textured, "position");
        texturedUv = glGetAttribLocation(textured, "uv");
        tintedPosition = glGetAttribLocation(tinted, "position");
        tintedUv = glGetAttribLocation(tinted, "uv");
        tintedColor = glGetAttribLocation(tinted, "color");
    }
};

__attribute__((noinline)) void DirectQuadFrame(const CDirectPrograms& p, CQuadScene& scene)
{
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    static float vertices[4 * 8];
    GLuint program = 0, texture = 0;
    for (int i = 0; i < 300; ++i) {
        CKolvarSurface* image = scene.images[(i / 10) % scene.images.size()];
        const float x0 = 2.0f * ((i * 37) % 780) / 800.0f - 1.0f, y0 = 1.0f - 2.0f * ((i * 53) % 460) / 480.0f;
        const float x1 = x0 + 2.0f * image->GetWidth() / 800.0f, y1 = y0 - 2.0f * image->GetHeight() / 480.0f;
        const float corners[4][4] = {{x0, y0, 0, 0}, {x0, y1, 0, 1}, {x1, y1, 1, 1}, {x1, y0, 1, 0}};
        const bool tint = i % 3 == 2;
        const int stride = tint ? 8 : 5;
        for (int c = 0; c < 4; ++c) {
            float* v = vertices + c * stride;
            v[0] = corners[c][0];
            v[1] = corners[c][1];
            if (tint) {
                v[2] = corners[c][2];
                v[3] = corners[c][3];
                v[4] = 1.0f, v[5] = 0.5f, v[6] = 0.25f, v[7] = 0.75f;
            } else {
                v[2] = 0.0f;
                v[3] = corners[c][2];
                v[4] = corners[c][3];
            }
        }
        const GLuint wanted = tint ? p.tinted : p.textured;
        if (wanted != program) {
            program = wanted;
            glUseProgram(program);
            if (tint) {
                glEnableVertexAttribArray(p.tintedPosition);
                glVertexAttribPointer(p.tintedPosition, 2, GL_FLOAT, GL_FALSE, 32, vertices);
                glEnableVertexAttribArray(p.tintedUv);
                glVertexAttribPointer(p.tintedUv, 2, GL_FLOAT, GL_FALSE, 32, vertices + 2);
                glEnableVertexAttribArray(p.tintedColor);
                glVertexAttribPointer(p.tintedColor, 4, GL_FLOAT, GL_FALSE, 32, vertices + 4);
            } else {
                glDisableVertexAttribArray(p.tintedColor);
                glEnableVertexAttribArray(p.texturedPosition);
                glVertexAttribPointer(p.texturedPosition, 3, GL_FLOAT, GL_FALSE, 20, vertices);
                glEnableVertexAttribArray(p.texturedUv);
                glVertexAttribPointer(p.texturedUv, 2, GL_FLOAT, GL_FALSE, 20, vertices + 3);
            }
        }
        if (i % 3 == 0) {
            glDisable(GL_BLEND);
        } else {
            glEnable(GL_BLEND);
            glBlendFunc(tint ? GL_SRC_ALPHA : GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        if (image->GetTexture() != texture) {
            texture = image->GetTexture();
            glBindTexture(GL_TEXTURE_2D, texture);
        }
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    glUseProgram(0);
    CKolvarGraphicsExt_GLES2::ForgetBindings();
}

// The screen's frame; with owned set, the screen trusts its own bindings (no raw GL in the frame).
void ImageQuadFrame(benchmark::State& state, bool owned)
{
    CKolvarGraphicsExt_GLES2* screen = BenchScreen();
    if (!screen) {
        state.SkipWithError("no X display");
        return;
    }
    CQuadScene scene;
    screen->SetBindingsOwned(owned);
    for (auto _ : state) {
        DrawQuadFrame(*screen, scene);
        glFinish();
    }
    screen->SetBindingsOwned(false);
    state.SetItemsProcessed(state.iterations() * 300);
}

void BM_ImageQuadFrame(benchmark::State& state)
{
    ImageQuadFrame(state, false);
}
BENCHMARK(BM_ImageQuadFrame)->Unit(benchmark::kMillisecond);

void BM_ImageQuadFrameOwned(benchmark::State& state)
{
    ImageQuadFrame(state, true);
}
BENCHMARK(BM_ImageQuadFrameOwned)->Unit(benchmark::kMillisecond);

void BM_DirectQuadFrame(benchmark::State& state)
{
    CKolvarGraphicsExt_GLES2* screen = BenchScreen();
    if (!screen) {
        state.SkipWithError("no X display");
        return;
    }
    CQuadScene scene;
    const CDirectPrograms programs(*screen);
    for (auto _ : state) {
        DirectQuadFrame(programs, scene);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_DirectQuadFrame)->Unit(benchmark::kMillisecond);

// Fixed numbers of frames for the callgrind counts of bench/imagequads_callgrind.sh.
BENCHMARK(BM_ImageQuadFrame)->Name("BM_ImageQuadFrameFixed")->Iterations(20);
BENCHMARK(BM_ImageQuadFrameOwned)->Name("BM_ImageQuadFrameOwnedFixed")->Iterations(20);
BENCHMARK(BM_DirectQuadFrame)->Name("BM_DirectQuadFrameFixed")->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
