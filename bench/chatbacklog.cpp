// The match chat's frame step with 1000 lines queued and the backlog full: the engine's side of
// one line into the backlog (the template's clone, the wrapped measure in four rows, the text and
// colour, the running list's add that drops its oldest, the list's update) and the heap
// allocations one step makes (counted by the global operator new of this program).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "KivoMenuState.h"
#include "KolvarBitmapFont.h"
#include "KolvarGraphicsProvider.h"
#include "RunningList.h"
#include "TextWidget.h"

namespace {

std::atomic<long long> g_allocations{0};

enum { QUEUED = 1000, MAX_ITEMS = 40, WIDTH = 476, ROW = 28 };

class CSoftwareOnly : public IKolvarGraphicsProvider {
public:
    IKolvarGraphicsContext* GetGraphicsContext() override { return nullptr; }
    CKolvarGraphicsExt_GLES2* GetGraphicsExt() const override { return nullptr; }
};

void QueuedLineIntoAFullBacklog(benchmark::State& state)
{
    CSoftwareOnly app;
    // The template owns the font (there is no resource provider); its clones measure with it here.
    CKolvarBitmapFont& font = *new CKolvarBitmapFont();
    font.LoadDefault(&app);
    CKolvarRect r;
    r.Set(0, 0, WIDTH, 236);
    CRunningList* backlog = new CRunningList();
    backlog->Init(nullptr, nullptr, r);
    backlog->SetMaxItemCount(MAX_ITEMS);
    CTextWidget* pattern = new CTextWidget();
    r.Set(0, 0, WIDTH, ROW);
    pattern->InitWithFont(nullptr, nullptr, r, &font);
    pattern->SetName(CKolvarString("item_template"));
    backlog->AddChild(pattern);
    backlog->Update(0.0f);

    CKolvarArray<CKivoChatLine> lines;
    CKolvarArray<int> queue;
    for (int i = 0; i < QUEUED; ++i) {
        CKivoChatLine line;
        line.text.Format(L"guest%d: a chat line of a match, long enough to wrap once in the backlog", i);
        line.color = i % 2 ? 0xFFFFFFFF : 0xFFFFC000;
        lines.SetAtGrow(i, line);
    }
    auto refill = [&]() {
        queue.RemoveAll();
        for (int i = 0; i < QUEUED; ++i)
            queue.SetAtGrow(i, i);
    };
    const int rows = int(font.GetLineHeight() * font.GetScale());
    auto step = [&]() {
        const CKivoChatLine& line = lines.data[queue.data[0]];
        CTextWidget* clone = CTextWidget::Cast(backlog->GetItemTemplate()->Clone());
        CKolvarRect rect = clone->GetRect();
        CKolvarRect measured;
        measured.Set(0, 0, rect.Width(), 4 * rows);
        font.MeasureText(measured, line.text);
        rect.right = rect.left + measured.Width();
        rect.bottom = rect.top + (measured.Height() < 4 * rows ? measured.Height() : 4 * rows);
        clone->SetRect(rect);
        clone->SetText(line.text);
        clone->SetDisplayColor(line.color);
        clone->SetColor(line.color);
        backlog->AddItem(clone);
        queue.RemoveAt(0);
        backlog->Update(1.0f / 60.0f);
    };
    // The backlog full before the measure.
    refill();
    for (int i = 0; i < 2 * MAX_ITEMS; ++i)
        step();
    refill();
    long long steps = 0, allocations = 0;
    for (auto _ : state) {
        if (queue.count == 0) {
            state.PauseTiming();
            refill();
            state.ResumeTiming();
        }
        const long long before = g_allocations.load();
        step();
        allocations += g_allocations.load() - before;
        ++steps;
    }
    state.counters["allocations_per_line"] = steps ? (double)allocations / (double)steps : 0.0;
    state.counters["items"] = (double)backlog->GetChildren().count;
    backlog->Shutdown();
    delete backlog;
}
BENCHMARK(QueuedLineIntoAFullBacklog);

}  // namespace

void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    std::abort();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
