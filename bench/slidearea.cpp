// Drawing a slide area of 1000 children: children outside the view are culled before their draw,
// so the cost follows the visible children (the area's height), not the child count. Each child
// fills its rect on an 800 x 480 software surface.
#include <benchmark/benchmark.h>

#include "KolvarSurface.h"
#include "SlideArea.h"

namespace {

enum { CHILDREN = 1000, ROW = 20 };

class CFillWidget : public CWidget {
public:
    int DrawSelf(IKolvarGraphicsContext* context, const CKolvarRect& screenRect) override
    {
        return context->FillRect(0xFF406080, &screenRect);
    }
};

void DrawArea(benchmark::State& state)
{
    const int height = (int)state.range(0);
    CKolvarSurface* screen = CKolvarSurface::New();
    CKolvarSurfaceDesc desc(800, 480, KE_PIXELFORMAT_RGBA8888);
    screen->Create(nullptr, &desc);
    CKolvarRect r;
    r.Set(0, 0, 200, height);
    CSlideArea* area = new CSlideArea();
    area->Init(nullptr, nullptr, r);
    area->SetScrollEnabled(true);
    for (int i = 0; i < CHILDREN; ++i) {
        CFillWidget* w = new CFillWidget();
        r.Set(0, i * ROW, 200, i * ROW + ROW);
        w->Init(nullptr, nullptr, r);
        area->AddChild(w);
    }
    area->ScrollBy(0, CHILDREN * ROW / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(area->Render(screen));
    state.counters["visible"] = (double)(height / ROW + 1);
    area->Shutdown();
    delete area;
    screen->Release();
    delete screen;
}

}  // namespace

BENCHMARK(DrawArea)->Arg(40)->Arg(120)->Arg(240)->Arg(480);

BENCHMARK_MAIN();
