// The widget tree's own cost per frame: Update and Render of a tree of 2000 image-drawing widgets
// (40 groups of 50) on the GLES2 screen, beside the same 2000 images drawn straight through the
// screen; the difference over 2000 is what the toolkit adds per widget. And FindByPath("//x") on
// that tree, with "x" the last widget a depth-first search reaches.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include "BenchScreen.h"
#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarSurface.h"
#include "Widget.h"

namespace {

enum { GROUPS = 40, PER_GROUP = 50, IMAGES = GROUPS * PER_GROUP };

// What an image widget does per frame at its simplest: one stretched draw of its image.
class CBenchImageWidget : public CWidget {
public:
    CKolvarSurface* image = nullptr;
    int DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect) override
    {
        return context->DrawImageStretched(&screenRect, image, nullptr, KE_BLT_ALPHA);
    }
};

CKolvarSurface* NewImage()
{
    CKolvarSurface* s = CKolvarSurface::New();
    CKolvarSurfaceDesc desc(32, 32, KE_PIXELFORMAT_RGBA8888);
    s->Create(nullptr, &desc);
    uint8_t* p = s->GetPixels();
    for (int i = 0; i < s->GetBufferSize(); ++i)
        p[i] = static_cast<uint8_t>(i * 13 + 5);
    s->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0);
    return s;
}

// Groups are 400 x 240 quarters of the screen, so every image lies inside its group's rect.
CWidget* NewTree(CKolvarSurface* image)
{
    CWidget* root = new CWidget();
    CKolvarRect screenRect;
    screenRect.Set(0, 0, 800, 480);
    root->Init(nullptr, nullptr, screenRect);
    for (int g = 0; g < GROUPS; ++g) {
        CWidget* group = new CWidget();
        CKolvarRect gr;
        gr.Set((g % 2) * 400, (g / 2 % 2) * 240, (g % 2) * 400 + 400, (g / 2 % 2) * 240 + 240);
        group->Init(nullptr, nullptr, gr);
        root->AddChild(group);
        for (int k = 0; k < PER_GROUP; ++k) {
            CBenchImageWidget* w = new CBenchImageWidget();
            int i = g * PER_GROUP + k;
            CKolvarRect r;
            r.Set((i * 7) % 380, (i * 3) % 220, (i * 7) % 380 + 12, (i * 3) % 220 + 12);
            w->Init(nullptr, nullptr, r);
            w->image = image;
            w->SetName(i == IMAGES - 1 ? "x" : "image");
            group->AddChild(w);
        }
    }
    return root;
}

void BareImages(benchmark::State& state, bool clipLikeTheTree)
{
    CKolvarGraphicsExt_GLES2* screen = BenchScreen();
    if (!screen) {
        state.SkipWithError("no X display");
        return;
    }
    CKolvarSurface* image = NewImage();
    CKolvarRect rects[IMAGES];
    for (int g = 0; g < GROUPS; ++g) {
        for (int k = 0; k < PER_GROUP; ++k) {
            int i = g * PER_GROUP + k;
            int gx = (g % 2) * 400, gy = (g / 2 % 2) * 240;
            rects[i].Set(gx + (i * 7) % 380, gy + (i * 3) % 220, gx + (i * 7) % 380 + 12, gy + (i * 3) % 220 + 12);
        }
    }
    for (auto _ : state) {
        for (int g = 0; g < GROUPS; ++g) {
            CKolvarRect clip;
            clip.Set((g % 2) * 400, (g / 2 % 2) * 240, (g % 2) * 400 + 400, (g / 2 % 2) * 240 + 240);
            if (clipLikeTheTree)
                screen->SetClipRect(&clip);
            for (int k = 0; k < PER_GROUP; ++k)
                screen->DrawImageStretched(&rects[g * PER_GROUP + k], image, nullptr, KE_BLT_ALPHA);
            if (clipLikeTheTree)
                screen->SetClipRect(nullptr);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * IMAGES);
    image->Release();
    delete image;
}

void BM_BareImages2000(benchmark::State& state)
{
    BareImages(state, false);
}
BENCHMARK(BM_BareImages2000)->Unit(benchmark::kMillisecond);

// The same draws under the clip changes the tree makes (one per group), to tell the driver's
// cost of clipping from the toolkit's own.
void BM_BareImagesClipped2000(benchmark::State& state)
{
    BareImages(state, true);
}
BENCHMARK(BM_BareImagesClipped2000)->Unit(benchmark::kMillisecond);

void BM_WidgetTree2000(benchmark::State& state)
{
    CKolvarGraphicsExt_GLES2* screen = BenchScreen();
    if (!screen) {
        state.SkipWithError("no X display");
        return;
    }
    CKolvarSurface* image = NewImage();
    CWidget* root = NewTree(image);
    for (auto _ : state) {
        root->Update(1.0f / 60);
        root->Render(screen);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * IMAGES);
    root->Shutdown();
    delete root;
    image->Release();
    delete image;
}
BENCHMARK(BM_WidgetTree2000)->Unit(benchmark::kMillisecond);

void BM_FindByPathSubtree(benchmark::State& state)
{
    CWidget* root = NewTree(nullptr);
    CKolvarString path("//x");
    for (auto _ : state)
        benchmark::DoNotOptimize(root->FindByPath(path));
    state.SetItemsProcessed(state.iterations() * (IMAGES + GROUPS));
    root->Shutdown();
    delete root;
}
BENCHMARK(BM_FindByPathSubtree)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
