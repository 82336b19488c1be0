// Texts above Latin-1: what a cache miss costs (Pango layout, X pixmap drawn and read back, the
// per-pixel conversion) against a cached redraw (one lookup and one image draw), and how much memory
// a full cache holds. Needs an X display (the test run's Xvfb); without one every case is skipped.
#include <benchmark/benchmark.h>

#include <gtk/gtk.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "KolvarGraphicsContext.h"
#include "KolvarPangoText.h"
#include "KolvarSurface.h"

namespace {

bool HaveDisplay()
{
    static const bool ok = gtk_init_check(nullptr, nullptr);
    return ok;
}

CKolvarString Utf8(const std::string& text)
{
    CKolvarString s;
    s.AssignUtf8(text.c_str());
    return s;
}

// 40 units: a chat line in Russian.
const char kLine[] = "Съешь ещё этих мягких французских булок!";

struct CScreen {
    CScreen(int w, int h)
    {
        CKolvarSurfaceDesc desc(w, h, KE_PIXELFORMAT_RGBA8888);
        surface.Create(nullptr, &desc);
    }
    ~CScreen() { surface.Release(); }
    CKolvarSurface surface;
};

void Draw(CKolvarPangoText& pango, CScreen& screen, const CKolvarString& text, int size = 20,
          int width = 780)
{
    CKolvarRect rect;
    rect.Set(10, 10, 10 + width, 470);
    pango.DrawTextPango(&screen.surface, &screen.surface, rect, "Arial", size, text, 0xFFFFFFFF, 0);
}

long PeakRssKiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_PangoFirstRender(benchmark::State& state)
{
    if (!HaveDisplay()) {
        state.SkipWithError("no X display");
        return;
    }
    CScreen screen(800, 480);
    CKolvarPangoText pango;
    const CKolvarString line = Utf8(kLine);
    for (auto _ : state) {
        state.PauseTiming();
        pango.ClearTextCache();
        state.ResumeTiming();
        Draw(pango, screen, line);
    }
    state.counters["renders"] = pango.GetRenderCount();
}
BENCHMARK(BM_PangoFirstRender)->Unit(benchmark::kMicrosecond);

void BM_PangoCachedRedraw(benchmark::State& state)
{
    if (!HaveDisplay()) {
        state.SkipWithError("no X display");
        return;
    }
    CScreen screen(800, 480);
    CKolvarPangoText pango;
    const CKolvarString line = Utf8(kLine);
    Draw(pango, screen, line);
    for (auto _ : state)
        Draw(pango, screen, line);
    if (pango.GetRenderCount() != 1)
        state.SkipWithError("the cached text was rendered again");
}
BENCHMARK(BM_PangoCachedRedraw)->Unit(benchmark::kMicrosecond);

// Distinct texts until the cache flushes; range(0) is the display's larger side (800: a 512² cache
// growing to at most 1024; 1920: 1024² growing to 2048), range(1) the rect width of each text and
// range(2) its lines.
void BM_PangoFullCache(benchmark::State& state)
{
    if (!HaveDisplay()) {
        state.SkipWithError("no X display");
        return;
    }
    const int side = static_cast<int>(state.range(0));
    const int width = static_cast<int>(state.range(1));
    const int lines = static_cast<int>(state.range(2));
    CScreen screen(side, side * 9 / 16);
    int entries = 0;
    long cacheBytes = 0;
    for (auto _ : state) {
        CKolvarPangoText pango;
        std::string wide;
        while (static_cast<int>(wide.size()) < width / 4)
            wide += kLine;
        std::string text;
        for (int n = 0; n < lines; ++n)
            text += wide + "\n";
        for (int i = 0;; ++i) {
            char number[16];
            std::snprintf(number, sizeof(number), " %d", i);
            const int before = pango.GetEntryCount();
            Draw(pango, screen, Utf8(text + number), 20, width);
            if (pango.GetEntryCount() <= before) {
                entries = before;
                break;
            }
        }
        const CKolvarSurface* cache = pango.GetCacheSurface();
        cacheBytes = static_cast<long>(cache->GetPitch()) * cache->GetHeight();
    }
    state.counters["entries"] = entries;
    state.counters["cache_KiB"] = static_cast<double>(cacheBytes / 1024);
    state.counters["peak_rss_KiB"] = static_cast<double>(PeakRssKiB());
}
BENCHMARK(BM_PangoFullCache)->Args({800, 400, 1})->Args({800, 4000, 1})->Args({1920, 8000, 80})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
