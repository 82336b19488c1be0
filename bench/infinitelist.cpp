// An infinite list of 10,000 entries scrolled down and back at 60 updates per second (about 1000
// pixels a second): the time of one update, and the heap allocations an update makes once the
// window is full (counted by the global operator new of this program).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "InfiniteList.h"

namespace {

std::atomic<long long> g_allocations{0};

enum { ENTRIES = 10000, ITEM = 60, STEP = 17 };

int Fill(CWidget* w, void*)
{
    benchmark::DoNotOptimize(CInfiniteList::FindAncestor(w));
    return 1;
}

void ScrollList(benchmark::State& state)
{
    CKolvarRect r;
    r.Set(0, 0, 320, 480);
    CInfiniteList* list = new CInfiniteList();
    list->Init(nullptr, nullptr, r);
    CWidget* item = new CWidget();
    r.Set(0, 0, 320, ITEM);
    item->Init(nullptr, nullptr, r);
    CWidget* label = new CWidget();
    r.Set(4, 4, 200, 20);
    label->Init(nullptr, nullptr, r);
    item->AddChild(label);
    CWidget* wrapper = new CWidget();
    wrapper->Init(nullptr, nullptr, r);
    wrapper->SetName(CKolvarString("item_template"));
    wrapper->AddChild(item);
    list->AddChild(wrapper);
    list->SetOnLoadItem(WidgetEventHandler(&Fill, nullptr));
    list->SetOnForgetItem(WidgetEventHandler(&Fill, nullptr));
    list->SetItemCount(ENTRIES);
    const long long setup = g_allocations.load();
    list->Update(0.0f);
    state.counters["initial_load_allocations"] = (double)(g_allocations.load() - setup);
    // Warm up: one pass down and back so every array has reached its size.
    const long long loading = g_allocations.load();
    int direction = STEP;
    auto step = [&]() {
        if (list->GetFirstEntry() + 5 * list->GetBatchSize() >= ENTRIES &&
            list->GetScrollY() + 480 >= list->GetChildren().data[list->GetChildren().count - 1]->GetRect().bottom)
            direction = -STEP;
        else if (list->GetFirstEntry() == 0 && list->GetScrollY() <= 0)
            direction = STEP;
        list->SetScrollY(list->GetScrollY() + direction);
        list->Update(1.0f / 60.0f);
    };
    for (int i = 0; i < 2000; ++i)
        step();
    const long long before = g_allocations.load();
    state.counters["warmup_allocations"] = (double)(before - loading);
    long long updates = 0;
    for (auto _ : state) {
        step();
        ++updates;
    }
    state.counters["allocations_per_update"] =
        updates ? (double)(g_allocations.load() - before) / (double)updates : 0.0;
    state.counters["first_entry"] = (double)list->GetFirstEntry();
    list->Shutdown();
    delete list;
}

}  // namespace

void* operator new(std::size_t n)
{
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    std::abort();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK(ScrollList);

BENCHMARK_MAIN();
