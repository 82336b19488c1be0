// Texts above Latin-1: what a cache miss costs (Pango layout, X pixmap drawn and read back, the
// per-pixel conversion) against a cached redraw (one lookup and one image draw), and how much memory
// a full cache holds. Needs an X display (the test run's Xvfb); without one every case is skipped.
#include <benchmark/benchmark.h>

#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <sys/resource.h>

#include <chrono>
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
// 60 units (with the six-digit number a first draw puts after it): a longer one.
const char kLine60[] = "Съешь же ещё этих мягких французских булок, выпей ча";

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

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The peer: plain pangocairo, a layout of the same text and font made and rendered into an image
// surface of the same size.
void PangocairoRender(cairo_t* cr, const char* text, int size, int width)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    char description[64];
    CKolvarPangoText::FormatFontDescription(description, sizeof(description), "Arial", size, 0);
    PangoFontDescription* font = pango_font_description_from_string(description);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_text(layout, text, -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(cairo_get_target(cr));
    g_object_unref(layout);
}

// A first draw (cache miss) alternating with the peer in the same loop; vs_pangocairo is this
// path's time over the peer's (goal: at most 3).
void BM_PangoFirstRender(benchmark::State& state)
{
    if (!HaveDisplay()) {
        state.SkipWithError("no X display");
        return;
    }
    CScreen screen(800, 480);
    CKolvarPangoText pango;
    CKolvarRect extent;
    extent.Set(0, 0, 780, 460);
    pango.DrawTextPango(&screen.surface, &screen.surface, extent, "Arial", 20, Utf8(kLine60), 0xFFFFFFFF,
                        KE_TEXT_MEASURE);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, extent.Width() + 40, extent.Height());
    cairo_t* cr = cairo_create(image);
    double ours = 0, peer = 0;
    int n = 0;
    for (auto _ : state) {
        // A text never seen before each time: neither rendered nor measured.
        state.PauseTiming();
        pango.ClearTextCache();
        char text[160];
        std::snprintf(text, sizeof(text), "%s %06d", kLine60, n++ % 1000000);
        const CKolvarString line = Utf8(text);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        Draw(pango, screen, line);
        const auto t1 = std::chrono::steady_clock::now();
        state.PauseTiming();
        const auto t2 = std::chrono::steady_clock::now();
        PangocairoRender(cr, text, 20, 780);
        const auto t3 = std::chrono::steady_clock::now();
        state.ResumeTiming();
        ours += Seconds(t0, t1);
        peer += Seconds(t2, t3);
    }
    state.counters["renders"] = pango.GetRenderCount();
    state.counters["pangocairo_us"] = state.iterations() ? peer * 1e6 / double(state.iterations()) : 0;
    state.counters["vs_pangocairo"] = peer > 0 ? ours / peer : 0;
    cairo_destroy(cr);
    cairo_surface_destroy(image);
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
