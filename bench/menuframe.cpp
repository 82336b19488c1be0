// One frame (Update and Render) of the menu with the login page at 800 x 480, inside the real
// platform application with the shipped packs and English texts, beside a frame of the same
// number of bare image and glyph quads drawn straight through the screen: each picture the page
// draws, unstretched at its corner, and each character's glyph from its font's page picture.
// The network is quiet, so the page stays as the loading dialog's time-out leaves it. Needs
// $DISPLAY and the packs of the build (build/bin). bench/menuframe_callgrind.sh counts the
// engine-side instructions of the two fixed benchmarks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "ImageWidget.h"
#include "KivoHostedGame.h"
#include "KivoMenuState.h"
#include "KivoNetConnection.h"
#include "KivoNetworkSession.h"
#include "KivoSessionFactory.h"
#include "KivoStat.h"
#include "KivoStats.h"
#include "BenchBinApplication.h"
#include "KivoplayApplication.h"
#include "KolvarApplication.h"
#include "KolvarBitmapFont.h"
#include "KolvarGraphicsContext.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "KolvarSurface.h"
#include "PageView.h"
#include "ProgressBar.h"
#include "TextWidget.h"
#include "Widget.h"

namespace {

// The bench application; the menu comes from CreateSession, as after the intro and title.
class CBenchApplication : public CBenchBinApplication {
public:
    void Quit() override {}
};

// A connection that never reaches a server: the login's requests go unanswered.
class CQuietConnection : public IKivoNetConnection {
public:
    int Connect() override { return 1; }
    int EnsureConnected() override { return 1; }
    void Disconnect() override {}
};

class CQuietFactory : public IKivoSessionFactory {
public:
    IKivoNetConnection* CreateNetConnection() override { return new CQuietConnection; }
    IKivoNetworkSession* CreateNetworkSession() override { return new CKivoNetworkSession; }
    IKivoMenu* CreateMenuState() override { return new CKivoMenuState; }
};

// What the peer draws: a picture at a corner, or a glyph's rectangle of a font page.
struct CBareQuad {
    int x, y;
    CKolvarSurface* image;
    CKolvarRect source;
    bool glyph;
};

CKivoMenuState* g_menu = nullptr;
IKolvarGraphicsContext* g_screen = nullptr;
std::vector<CBareQuad> g_quads;

// The quads a tree draws, by the culling of CWidget::Draw: a picture each (a progress bar two), a
// glyph per character its font has. `screen` is the widget's rectangle on screen.
void CollectQuads(CWidget* widget, const CKolvarRect& screen, std::vector<CBareQuad>& out)
{
    if (!widget || !widget->IsVisible())
        return;
    if (CTextWidget* text = CTextWidget::Cast(widget)) {
        CKolvarBitmapFont* font = text->GetFont();
        const CKolvarString& shown = text->GetShownText();
        int pen = screen.left;
        for (int i = 0; font && i < shown.GetLength(); ++i) {
            const CKolvarGlyph* g = font->FindGlyph(shown.GetBuffer()[i]);
            CKolvarFontPage* page = g ? font->GetPage(g->page) : nullptr;
            if (!page || !page->image)
                continue;
            CBareQuad q{pen, screen.top, page->image, CKolvarRect(), true};
            q.source.Set(g->x, g->y, g->x + g->width, g->y + g->height);
            out.push_back(q);
            pen += g->xadvance;
        }
    } else if (CImageWidget* image = CImageWidget::Cast(widget)) {
        if (image->GetImage()) {
            out.push_back(CBareQuad{screen.left, screen.top, image->GetImage(), CKolvarRect(), false});
            if (CProgressBar* bar = CProgressBar::Cast(widget))
                out.push_back(CBareQuad{screen.left, screen.top, bar->GetImage(), CKolvarRect(), false});
        }
    }
    CKolvarArray<CWidget*>& children = widget->GetChildren();
    for (int i = 0; i < children.count; ++i) {
        CWidget* child = children.data[i];
        if (!child)
            continue;
        CKolvarRect r = child->GetRect();
        r.Translate(screen.left, screen.top);
        if (r.right < screen.left || r.left > screen.right || r.bottom < screen.top || r.top > screen.bottom)
            continue;
        CollectQuads(child, r, out);
    }
}

int CountOf(bool glyphs)
{
    int n = 0;
    for (const CBareQuad& q : g_quads)
        n += q.glyph == glyphs ? 1 : 0;
    return n;
}

__attribute__((noinline)) void DrawMenuFrame(CKivoMenuState& menu)
{
    menu.Update(1.0f / 60.0f);
    menu.Render();
}

// The peer: the page's quads, drawn straight through the screen.
__attribute__((noinline)) void DrawBareQuads(IKolvarGraphicsContext& screen, const std::vector<CBareQuad>& quads)
{
    for (const CBareQuad& q : quads)
        screen.DrawImage(q.x, q.y, q.image, q.glyph ? &q.source : nullptr, KE_BLT_ALPHA);
}

void BM_LoginPageFrame(benchmark::State& state)
{
    if (!g_menu) {
        state.SkipWithError("no menu");
        return;
    }
    DrawMenuFrame(*g_menu);
    for (auto _ : state)
        DrawMenuFrame(*g_menu);
    state.counters["images"] = CountOf(false);
    state.counters["glyphs"] = CountOf(true);
}

void BM_BareQuadFrame(benchmark::State& state)
{
    if (!g_screen || g_quads.empty()) {
        state.SkipWithError("no screen or quads");
        return;
    }
    g_screen->SetClipRect(nullptr);
    DrawBareQuads(*g_screen, g_quads);
    for (auto _ : state)
        DrawBareQuads(*g_screen, g_quads);
    state.counters["images"] = CountOf(false);
    state.counters["glyphs"] = CountOf(true);
}

BENCHMARK(BM_LoginPageFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareQuadFrame)->Unit(benchmark::kMicrosecond);
// Fixed counts for the callgrind script.
BENCHMARK(BM_LoginPageFrame)->Name("BM_LoginPageFrameFixed")->Iterations(20);
BENCHMARK(BM_BareQuadFrame)->Name("BM_BareQuadFrameFixed")->Iterations(20);

std::string Narrow(const CKolvarString& text)
{
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i)
        out += char(text.GetBuffer()[i]);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!std::getenv("DISPLAY")) {
        std::printf("no X display: nothing measured\n");
        return 0;
    }
    // A private home, whose settings and stats are the benchmark's own.
    char home[] = "/tmp/bench_menuframe.XXXXXX";
    if (!mkdtemp(home))
        return 1;
    IKolvarApplication::SetUserHomeForTesting(home);
    CQuietFactory factory;
    IKivoSessionFactory::Install(&factory);
    CBenchApplication* app = new CBenchApplication;
    CKivoHostedGame* game = new CKivoHostedGame;
    int status = 0;
    if (app->Init(nullptr, 800, 480, game) != KE_OK) {
        delete game;
        game = nullptr;
    } else if (CKivoStat* launched = app->GetStats() ? app->GetStats()->FindStat(CKolvarString("__Kivo_TimesLaunched"))
                                                     : nullptr) {
        // A program that ran before: no first launch's language choice before the login.
        launched->SetInt(3);
    }
    if (game && app->CreateSession() == 1) {
        g_menu = dynamic_cast<CKivoMenuState*>(app->GetMenu());
        g_screen = app->GetGraphicsContext();
    }
    if (g_menu && g_menu->GetPageView()) {
        // The loading dialog's time-out runs out unanswered and the page's transition ends.
        for (int k = 0; k < 4; ++k)
            g_menu->Update(10.0f);
        for (int k = 0; k < 40; ++k)
            g_menu->Update(1.0f / 30);
        g_menu->GetPageView()->FinishTransitions();
        g_menu->Update(1.0f / 30);
        CWidget* page = g_menu->GetPageView()->GetCurrentPage();
        const std::string shown = page ? Narrow(page->GetName()) : std::string();
        CWidget* root = g_menu->GetUIRoot();
        if (root)
            CollectQuads(root, root->GetRect(), g_quads);
        std::printf("page %s: %d image quads, %d glyph quads\n", shown.c_str(), CountOf(false), CountOf(true));
        if (shown == "loginscreen_root")
            benchmark::RunSpecifiedBenchmarks();
        else
            status = 1;
    } else {
        status = 1;
    }
    g_menu = nullptr;
    g_screen = nullptr;
    app->Close();
    delete app;
    IKivoSessionFactory::Install(nullptr);
    IKolvarApplication::SetUserHomeForTesting(nullptr);
    std::system(("rm -rf '" + std::string(home) + "'").c_str());
    return status;
}
