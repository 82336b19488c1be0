// Flicking through the players page's list of 10,000 players inside the real platform application
// with the shipped packs: the menu state's own handlers load, fill and forget the items as the
// list scrolls, and a session of the benchmark's own answers the list's queries from a table of
// 10,000 records at the next frame, as a server on the same machine would. Measured: the time of
// one menu update (the engine side of a frame) and of one whole frame with its drawing, and the
// heap allocations of an update once the list has been flicked through its first thousand players
// and back (counted by this program's global operator new). Needs $DISPLAY and the packs of the
// build (build/bin).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "../tests/app/FakeNetworkSession.h"
#include "InfiniteList.h"
#include "KivoHostedGame.h"
#include "KivoMenuState.h"
#include "KivoNetConnection.h"
#include "KivoResourceManager.h"
#include "KivoSessionFactory.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "PageView.h"

namespace {

std::atomic<long long> g_allocations{0};

enum { PLAYERS = 10000, STEP = 40, WARM_ENTRIES = 1000 };

// The list's queries, answered at the next frame from the table: a header with the total for the
// first (offset -1), the records of a batch for the others.
class CBenchSession : public CFakeNetworkSession {
public:
    CBenchSession()
    {
        m_records.resize(PLAYERS);
        const char* names[] = {"Amber", "Basalt", "Coral", "Dune", "Ember", "Frost", "Garnet", "Hazel"};
        for (int i = 0; i < PLAYERS; ++i) {
            PlayerListItem& p = m_records[size_t(i)];
            p.playerId = 1000 + i;
            p.name = CKolvarString((std::string(names[i % 8]) + std::to_string(i)).c_str());
            p.location = CKolvarString("Tampere, Finland");
            p.comment = CKolvarString("Hearts are my favourite gems.");
            p.flags = i % 3 == 0 ? 0x01 : 0;
            p.rank = i + 1;
            p.score = 20000 - i;
            p.wins = i % 17;
            p.ties = i % 5;
            p.losses = i % 11;
            p.followers = i % 9;
            p.followers2 = 9;
        }
        // Room enough that a steady flick never grows the queue.
        m_pending.reserve(64);
        m_answering.reserve(64);
    }
    int64_t QueryPlayers(int kind, const CKolvarString&, int, int, int offset, int count, PlayerQueryCallback callback,
                         void* user) override
    {
        m_pending.push_back({kind, offset, count, callback, user});
        return 1;
    }
    void CancelPlayerQueries() override { m_pending.clear(); }
    void Answer()
    {
        m_answering.swap(m_pending);
        for (const Query& q : m_answering) {
            if (!q.callback)
                continue;
            if (q.offset < 0) {
                q.callback(q.user, q.kind, -1, PLAYERS, nullptr, nullptr, nullptr, 0);
                continue;
            }
            for (int i = q.offset; i < q.offset + q.count && i < PLAYERS; ++i) {
                q.callback(q.user, q.kind, i, PLAYERS, nullptr, &m_records[size_t(i)], nullptr, 0);
                ++answered;
            }
        }
        m_answering.clear();
    }
    long long answered = 0;

private:
    struct Query {
        int kind, offset, count;
        PlayerQueryCallback callback;
        void* user;
    };
    std::vector<PlayerListItem> m_records;
    std::vector<Query> m_pending, m_answering;
};

class CQuietConnection : public IKivoNetConnection {
public:
    int Connect() override { return 1; }
    int EnsureConnected() override { return 1; }
    void Disconnect() override {}
};

class CBenchFactory : public IKivoSessionFactory {
public:
    IKivoNetConnection* CreateNetConnection() override { return new CQuietConnection; }
    IKivoNetworkSession* CreateNetworkSession() override { return new CBenchSession; }
    IKivoMenu* CreateMenuState() override { return new CKivoMenuState; }
};

// The application over the shipped menu packs of the build, its settings in memory.
class CBenchApplication : public CKivoplayApplication {
public:
    int OnInit() override
    {
        CKivoResourceManager::Init(this, nullptr);
        const std::string bin = std::string(KOLVAR_BINARY_DIR) + "/bin/";
        for (const char* pack : {"zodozuvarav.kmp", "dezezerad_480.kmp", "zuredorav_480.kmp"}) {
            if (AddMediaPack(CKolvarString((bin + pack).c_str()), 1, 0) != 1)
                return 8;
        }
        if (!GetStats()) {
            CKivoStats* stats = new CKivoStats;
            stats->Init(this);
            SetStatsForTesting(stats);
        }
        return KE_OK;
    }
    void Quit() override {}
};

struct CFlick {
    CBenchApplication* app = nullptr;
    CKivoMenuState* menu = nullptr;
    CBenchSession* session = nullptr;
    CInfiniteList* list = nullptr;
    int direction = STEP;
    int furthest = 0;

    // One flick step: the answers due, the scroll, the menu's update.
    void Step(int lastEntry)
    {
        session->Answer();
        // Back up once the loaded window reaches lastEntry; down again at the top.
        if (direction > 0 && list->GetFirstEntry() + list->GetChildren().count >= lastEntry)
            direction = -STEP;
        else if (direction < 0 && list->GetFirstEntry() == 0 && list->GetScrollY() <= 0)
            direction = STEP;
        list->SetScrollY(list->GetScrollY() + direction);
        menu->Update(1.0f / 60.0f);
        if (list->GetFirstEntry() > furthest)
            furthest = list->GetFirstEntry();
    }
};

CFlick g_flick;

void BM_FlickUpdate(benchmark::State& state)
{
    if (!g_flick.list) {
        state.SkipWithError("no players list");
        return;
    }
    const int lastEntry = (int)state.range(0);
    g_flick.furthest = 0;
    // Down to lastEntry and back once, so every array and cache has reached its size.
    const long long warming = g_allocations.load();
    g_flick.direction = STEP;
    bool turned = false;
    for (int i = 0; i < 60000 && !(turned && g_flick.direction == STEP); ++i) {
        g_flick.Step(lastEntry);
        turned = turned || g_flick.direction < 0;
    }
    state.counters["warmup_allocations"] = (double)(g_allocations.load() - warming);
    const long long before = g_allocations.load();
    const long long answeredBefore = g_flick.session->answered;
    long long updates = 0;
    for (auto _ : state) {
        g_flick.Step(lastEntry);
        ++updates;
    }
    const long long allocations = g_allocations.load() - before;
    const long long players = g_flick.session->answered - answeredBefore;
    state.counters["allocations_per_update"] = updates ? (double)allocations / (double)updates : 0.0;
    // A player brought into view is filled from a copy of its record with its texts: what an
    // update allocates comes with those.
    state.counters["players_shown_per_update"] = updates ? (double)players / (double)updates : 0.0;
    state.counters["allocations_per_player_shown"] = players ? (double)allocations / (double)players : 0.0;
    state.counters["furthest_entry"] = (double)g_flick.furthest;
    state.counters["first_entry"] = (double)g_flick.list->GetFirstEntry();
    state.counters["loaded_items"] = (double)g_flick.menu->GetGlobalItems().count;
}

void BM_FlickFrame(benchmark::State& state)
{
    if (!g_flick.list) {
        state.SkipWithError("no players list");
        return;
    }
    // The first drawings build the software GL driver's code for the pictures and type.
    for (int i = 0; i < 5; ++i) {
        g_flick.Step(PLAYERS);
        g_flick.app->Render();
    }
    for (auto _ : state) {
        g_flick.Step(PLAYERS);
        g_flick.app->Render();
    }
    state.counters["furthest_entry"] = (double)g_flick.furthest;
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

// The first thousand players and back, then the whole list.
BENCHMARK(BM_FlickUpdate)->Arg(WARM_ENTRIES)->Arg(PLAYERS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlickFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!std::getenv("DISPLAY")) {
        std::printf("no X display: nothing measured\n");
        return 0;
    }
    CBenchFactory factory;
    IKivoSessionFactory::Install(&factory);
    CKivoHostedGame* game = new CKivoHostedGame;
    CBenchApplication app;
    if (app.Init(nullptr, 800, 480, game) != KE_OK) {
        delete game;
        std::printf("the application did not start\n");
        IKivoSessionFactory::Install(nullptr);
        return 1;
    }
    app.CreateSession();
    CKivoMenuState* menu = dynamic_cast<CKivoMenuState*>(app.GetMenu());
    if (menu && menu->GetPageView()) {
        menu->HideLoadingDialog();
        menu->ShowPage(CKolvarString("players_root"), true);
        g_flick.app = &app;
        g_flick.menu = menu;
        g_flick.session = static_cast<CBenchSession*>(app.GetNetworkSession());
        g_flick.list = CInfiniteList::Cast(menu->GetPageView()->FindByPath(CKolvarString("//players_root//playerlist_global")));
        // The header's answer and the first batches.
        for (int i = 0; i < 10; ++i)
            g_flick.Step(PLAYERS);
        std::printf("players list: %d items loaded of %d\n", menu->GetGlobalItems().count, PLAYERS);
    }
    benchmark::RunSpecifiedBenchmarks();
    g_flick = CFlick();
    app.Close();
    IKivoSessionFactory::Install(nullptr);
    return 0;
}
