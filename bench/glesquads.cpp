// Cost per quad on the GLES2 screen (llvmpipe here): coloured and tinted quads drawn back to back,
// the case the bind checks make cheap, and alternating programs, the case they cannot.
#include <X11/Xlib.h>
#undef None
#undef Status
#undef Bool
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarWindowProvider.h"

namespace {

class CBenchWindow : public IKolvarWindowProvider {
public:
    bool Open()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return false;
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, 800, 480, 0,
                                       0, 0);
        XMapWindow(m_display, m_window);
        XSync(m_display, 0);
        return true;
    }
    ~CBenchWindow() override
    {
        if (m_display) {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }
    unsigned long GetNativeWindow() override { return m_window; }

    Display* m_display = nullptr;
    unsigned long m_window = 0;
};

// One screen for the whole program: setting one up costs far more than what is measured.
CKolvarGraphicsExt_GLES2* Screen()
{
    static CBenchWindow window;
    static CKolvarGraphicsExt_GLES2 screen;
    static bool ready = std::getenv("DISPLAY") && window.Open() && screen.Init(&window) == 1 &&
                        screen.Resize(800, 480) == 1;
    return ready ? &screen : nullptr;
}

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
    CKolvarGraphicsExt_GLES2* screen = Screen();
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
    CKolvarGraphicsExt_GLES2* screen = Screen();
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
    CKolvarGraphicsExt_GLES2* screen = Screen();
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
