// One frame (Update and Render) of the mini-game shell's start screen and of its match screen,
// inside the real platform application with the shipped packs, beside a frame of as many bare
// image quads drawn straight through the screen. The quad count is that of the shell's frame: a
// quad per visible picture (two for a progress bar) and per visible character. Needs $DISPLAY and
// the packs of the build (build/bin). bench/minigameframe_callgrind.sh counts the engine-side
// instructions of the three fixed benchmarks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ImageWidget.h"
#include "KivoMiniGameState.h"
#include "BenchBinApplication.h"
#include "KivoplayApplication.h"
#include "KolvarGraphicsContext.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "KolvarSurface.h"
#include "ProgressBar.h"
#include "TextWidget.h"
#include "Widget.h"

namespace {

// The bench application; the benchmarks run at the end of its start-up, while its graphics
// are current.
class CBenchApplication : public CBenchBinApplication {
public:
    int OnInit() override;
};

// A game that draws nothing of its own, so the frame is the shell's.
class CBenchGame : public CKivoMiniGameState {
public:
    int GetGameId() override { return 77; }
    CKolvarString GetGameVersion() override { return CKolvarString("1.0"); }
    CKolvarString GetGameTitle() override { return CKolvarString("Frame bench"); }
    int GetMinPlayers() override { return 2; }
    int GetMaxPlayers() override { return 2; }
    int IsFullVersion() override { return 1; }
    CKolvarString GetApplicationKey() override { return CKolvarString(); }
    int LoadGame() override { return 1; }
    void UnloadGame() override {}
    int UpdateGame(float) override { return 1; }
    void RenderGame() override {}
    void StartMatch(int) override {}
    int OnGamePointerDown(int, int, int) override { return 0; }
    int OnGamePointerMove(int, int, int) override { return 0; }
    int OnGamePointerUp(int, int, int) override { return 0; }
    int OnGameKeyDown(int) override { return 0; }
    int OnGameResize(int, int) override { return 1; }
    int IsGameAnimating() override { return 0; }
};

CBenchApplication* g_app = nullptr;
CBenchGame* g_game = nullptr;

// Quads a tree draws: a picture each (a progress bar two), a character each.
int CountQuads(CWidget* widget)
{
    if (!widget || !widget->IsVisible())
        return 0;
    int quads = 0;
    if (CTextWidget* text = CTextWidget::Cast(widget)) {
        const CKolvarString& shown = text->GetShownText();
        for (int i = 0; i < shown.GetLength(); ++i)
            quads += shown.GetBuffer()[i] != u' ' ? 1 : 0;
    } else if (CProgressBar* bar = CProgressBar::Cast(widget)) {
        quads += (bar->GetImage() ? 1 : 0) + 1;
    } else if (CImageWidget* image = CImageWidget::Cast(widget)) {
        quads += image->GetImage() ? 1 : 0;
    }
    CKolvarArray<CWidget*>& children = widget->GetChildren();
    for (int i = 0; i < children.count; ++i)
        quads += CountQuads(children.data[i]);
    return quads;
}

int ShellQuads()
{
    int quads = CountQuads(g_game->GetBackgroundTree());
    quads += g_game->IsInMatch() ? CountQuads(g_game->GetMatchTree()) : CountQuads(g_game->GetStartTree());
    return quads;
}

__attribute__((noinline)) void DrawShellFrame(CBenchGame& game)
{
    game.Update(1.0f / 60.0f);
    game.Render();
}

// The peer: as many quads of one picture, drawn straight through the screen.
__attribute__((noinline)) void DrawBareQuads(IKolvarGraphicsContext& screen, CKolvarSurface* image, int quads)
{
    for (int i = 0; i < quads; ++i)
        screen.DrawImage((i * 37) % 760, (i * 53) % 440, image, nullptr, KE_BLT_ALPHA);
}

void RunShellBenchmark(benchmark::State& state, int inMatch)
{
    if (!g_game) {
        state.SkipWithError("no application");
        return;
    }
    if (inMatch && !g_game->IsInMatch())
        g_game->OnMatchStarted(1);
    if (!inMatch && g_game->IsInMatch())
        g_game->OnGameConnectionClosed(1);
    DrawShellFrame(*g_game);
    for (auto _ : state)
        DrawShellFrame(*g_game);
    state.counters["quads"] = ShellQuads();
}

void BM_StartScreenFrame(benchmark::State& state) { RunShellBenchmark(state, 0); }
void BM_MatchScreenFrame(benchmark::State& state) { RunShellBenchmark(state, 1); }

void BM_BareQuadFrame(benchmark::State& state)
{
    IKolvarGraphicsContext* screen = g_app ? g_app->GetGraphicsContext() : nullptr;
    CKolvarSurface* image = g_app ? g_app->GetSurface(CKolvarString("minigame-help.png"), nullptr) : nullptr;
    if (!screen || !image) {
        state.SkipWithError("no screen or picture");
        return;
    }
    const int quads = (int)state.range(0);
    DrawBareQuads(*screen, image, quads);
    for (auto _ : state)
        DrawBareQuads(*screen, image, quads);
    g_app->ReleaseSurface(image);
    state.counters["quads"] = quads;
}

BENCHMARK(BM_StartScreenFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchScreenFrame)->Unit(benchmark::kMicrosecond);
// Fixed counts for the callgrind script; the peers of the two screens, with their quad counts,
// are registered once the screens are built.
BENCHMARK(BM_StartScreenFrame)->Name("BM_StartScreenFrameFixed")->Iterations(20);
BENCHMARK(BM_MatchScreenFrame)->Name("BM_MatchScreenFrameFixed")->Iterations(20);

int CBenchApplication::OnInit()
{
    int status = CKivoplayApplication::OnInit();
    if (status != KE_OK)
        return status;
    g_app = this;
    if (g_game->Init(this) == 1 && g_game->Enter() == 1) {
        // The platform music would start at the first frame: the benchmark keeps it off.
        SetMusicMute(1);
        const int startQuads = ShellQuads();
        g_game->OnMatchStarted(1);
        const int matchQuads = ShellQuads();
        g_game->OnGameConnectionClosed(1);
        std::printf("quads: start screen %d, match screen %d\n", startQuads, matchQuads);
        benchmark::RegisterBenchmark("BM_BareQuadFrame", BM_BareQuadFrame)
            ->Arg(startQuads)
            ->Arg(matchQuads)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_BareQuadFrameStartFixed", BM_BareQuadFrame)->Arg(startQuads)->Iterations(20);
        benchmark::RegisterBenchmark("BM_BareQuadFrameMatchFixed", BM_BareQuadFrame)->Arg(matchQuads)->Iterations(20);
        benchmark::RunSpecifiedBenchmarks();
        g_game->Leave();
    }
    g_game->Deinit();
    g_app = nullptr;
    return KE_OK;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!std::getenv("DISPLAY")) {
        std::printf("no X display: nothing measured\n");
        return 0;
    }
    CBenchGame game;
    g_game = &game;
    CBenchApplication app;
    // The benchmarks ran inside Init. No event loop after them: a focus change on the X server
    // would leave it waiting for events that never come, and the run would never end.
    if (app.Init(nullptr, 800, 480, &game) == KE_OK)
        app.Close();
    g_game = nullptr;
    return 0;
}
