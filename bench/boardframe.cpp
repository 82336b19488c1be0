// A full frame of the board scene during a cascade (CZuzudeveRoot: Update of 1/60 s, then Render)
// against the same quads of a mid-cascade frame drawn straight through CGameRenderer::DrawQuad.
// The scene plays seed 0's (6, 6)-to-the-right move, which cascades for over a second; when it is
// over, a fresh scene is built outside the timing. Items are frames; "quads" the quads the
// direct version draws. bench/boardframe_callgrind.sh counts the engine's instructions per frame.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchScreen.h"
#include "GameLogic.h"
#include "GameRenderer.h"
#include "KolvarGraphicsProvider.h"
#include "KolvarSurface.h"
#include "KolvarSurfaceDesc.h"
#include "Quarnel.h"
#include "ZuzudeveGameHost.h"
#include "ZuzudeveRoot.h"

namespace {

// Hands out one screen both as the context and as the GLES2 extension. The pointer is borrowed
// from the caller and is not released here.
class CBenchApplication : public IKolvarGraphicsProvider {
public:
    explicit CBenchApplication(CKolvarGraphicsExt_GLES2* screen) : m_screen(screen) {}
    IKolvarGraphicsContext* GetGraphicsContext() override { return m_screen; }
    CKolvarGraphicsExt_GLES2* GetGraphicsExt() const override { return m_screen; }

private:
    CKolvarGraphicsExt_GLES2* m_screen;
};

// Flat textured pictures at the sizes of the 480 pack; no sounds, no match around the board.
class CFlatPictureHost : public IZuzudeveGameHost {
public:
    CFlatPictureHost()
    {
        const struct {
            const char* name;
            int width, height;
            uint32_t rgba;
        } pictures[] = {
            {"board.jpg", 480, 480, 0xFF303030},         {"areas.png", 88, 44, 0xFF806040},
            {"zuzudeve.png", 220, 44, 0xFFFFFFFF},       {"arrows.png", 88, 88, 0xFFFF00FF},
            {"quarnel-selection.jpg", 280, 224, 0xFF00FFFF}, {"quarnel-vanish.png", 448, 56, 0xFF0080FF},
            {"combo.png", 255, 90, 0xFF20C020},          {"icon-loading-opengl.png", 64, 64, 0xFF808080},
            {"black.png", 8, 8, 0xFF000000},
        };
        for (const auto& p : pictures) {
            // The map builds the surface in place and its nodes never move, so pointers given out
            // by GetSurface stay valid until the host is destroyed.
            CKolvarSurface& s = m_surfaces[p.name];
            CKolvarSurfaceDesc desc(p.width, p.height, KE_PIXELFORMAT_RGBA8888);
            s.Create(nullptr, &desc);
            // Pixel i starts at byte 4 * i. On a little-endian machine 0xFF806040 is stored as the
            // bytes 40 60 80 FF, so in RGBA order red is 0x40 and blue is 0x80.
            for (int i = 0; i < p.width * p.height; ++i)
                std::memcpy(s.GetPixels() + i * 4, &p.rgba, 4);
            s.CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0);
        }
    }
    // Scenes hold pointers into the map, so they have to be gone by now; both benchmarks declare
    // the host before the scene for that reason.
    ~CFlatPictureHost() override
    {
        for (auto& entry : m_surfaces)
            entry.second.Release();
    }
    // Narrows the name one unit at a time to match the map's keys, which works because the picture
    // names are plain ASCII. A name outside the table gives null.
    CKolvarSurface* GetSurface(const CKolvarString& name) override
    {
        std::string bare;
        for (int k = 0; k < name.GetLength(); ++k)
            bare += static_cast<char>(name.GetBuffer()[k]);
        auto it = m_surfaces.find(bare);
        return it == m_surfaces.end() ? nullptr : &it->second;
    }
    int AddRefSurface(CKolvarSurface*) override { return 1; }
    // There is no reference counting: the map owns the surfaces for the host's whole life, and a
    // release only clears the caller's pointer.
    int ReleaseSurface(CKolvarSurface*& surface) override
    {
        surface = nullptr;
        return 1;
    }
    int HasSoundEngine() override { return 0; }
    IKolvarSoundSource* GetSound(const CKolvarString&, int) override { return nullptr; }
    int ReleaseSound(IKolvarSoundSource*& sound) override
    {
        sound = nullptr;
        return 1;
    }
    void StopTurnTimer() override {}
    void SendMoveData(const void*, int) override {}
    void ClearLocalTimeOuts() override {}
    void NextTurn(int) override {}
    void SetScoreBars(float, float) override {}
    void ShowNotice(int, int, int) override {}

private:
    std::map<std::string, CKolvarSurface> m_surfaces;
};

// The board at 800 x 480 with the move started.
struct CCascadeScene {
    // Declared before the root, which keeps working with its address, so that it is destroyed
    // after it.
    CGameLogic logic;
    CZuzudeveRoot root;

    CCascadeScene(CBenchApplication* application, CFlatPictureHost* host)
    {
        logic.Init(nullptr, 10);
        // The seed has to be set before the fill, which draws the gems from it. With the same seed
        // and move each time, every rebuilt scene plays the same cascade.
        logic.SetSeed(0);
        logic.FillBoard();
        root.Init(application, host, &logic);
        // The two scales are reciprocals, 480 / 640 = 0.75 and 640 / 480 = 1.333, so their product
        // is 1 and pictures already sized for 480 are not scaled twice.
        root.SetScale(480 / 640.0f);
        root.SetImageScale(640.0f / 480);
        root.SetScreenSize(480);
        root.BuildScene();
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
                root.GetQuarnel(i, j)->SetVisible(1);
        // The swap comes last, once the gems exist and are visible; from here Busy reports the
        // scene as active.
        root.GetQuarnel(6, 6)->StartSwap(CQuarnel::DIR_RIGHT, 1);
    }
    ~CCascadeScene()
    {
        // Taken down from the outside in: the root lets go of its pictures, then of its tree, and
        // only then is the logic it refers to freed.
        root.ReleaseResources();
        root.Release();
        logic.Free();
    }
    // True while anything still moves. The first active gem ends the scan, so only a board whose
    // gems are all at rest costs the full 100 checks.
    bool Busy() const
    {
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                CQuarnel* gem = root.GetQuarnel(i, j);
                if (gem->IsSwapping() || gem->IsFalling() || gem->IsChecking() || gem->IsTurnEnd())
                    return true;
            }
        // With every gem at rest, an animator that is still running keeps the scene in use.
        return root.CountAnimators(-1) > 0;
    }
};

// One recorded DrawQuad call: the target in whole pixels, the frame as fractions of the image,
// then colour and rotation. The image is borrowed from the host.
struct CQuad {
    CKolvarSurface* image;
    int left, top, width, height;
    float u, v, du, dv, r, g, b, a, rotation;
};

// The quads a frame of the tree draws, as its elements hand them to the renderer.
void CollectQuads(CGameElement* e, std::vector<CQuad>& out)
{
    // Returning before the loop below leaves out the whole subtree of a hidden element, not just
    // its own quad.
    if (!e->IsVisible())
        return;
    CKolvarSurface* image = e->GetImage();
    // An element without a picture adds no quad, but its children are still visited. The size test
    // also keeps the divisions by w and h away from zero.
    if (image && image->GetWidth() > 0 && image->GetHeight() > 0) {
        CKolvarRect rect;
        image->GetFrameRect(e->GetFrame(), &rect);
        const float w = static_cast<float>(image->GetWidth()), h = static_cast<float>(image->GetHeight());
        // The screen position is the centre, so half the size is taken off and the result cut to
        // whole pixels: centre 240 with width 45 gives 217.5, stored as 217. A 56-pixel frame
        // starting at x = 56 in a 280-pixel image gets u = 0.2 and du = 0.2.
        out.push_back({image, static_cast<int>(e->GetScreenX() - e->GetPixelWidth() * 0.5),
                       static_cast<int>(e->GetScreenY() - e->GetPixelHeight() * 0.5), e->GetPixelWidth(),
                       e->GetPixelHeight(), rect.left / w, rect.top / h, rect.Width() / w, rect.Height() / h,
                       e->GetRed(), e->GetGreen(), e->GetBlue(), e->GetAlpha(), e->GetRotation()});
    }
    // Children follow their parent in the list, so replaying it in order paints them over it.
    for (int i = 0; i < e->GetChildCount(); ++i)
        CollectQuads(e->GetChild(i), out);
}

// Kept out of line so that a profiler sees the frame as a function of its own and can charge
// instructions to it.
__attribute__((noinline)) void SceneTreeFrame(CCascadeScene& scene)
{
    // The step is fixed rather than taken from the clock, so a slow machine goes through the same
    // animation frames as a fast one.
    scene.root.Update(1.0f / 60);
    scene.root.GetRenderer()->ResetState();
    scene.root.Render();
}

__attribute__((noinline)) void DirectQuadFrame(CGameRenderer& renderer, const std::vector<CQuad>& quads)
{
    // Without the root's Render, the state reset, the viewport and the final restore are done by
    // hand around the draws. No Update and no tree walk run here, which is the difference being
    // measured.
    renderer.ResetState();
    renderer.SetViewport(0, 0, renderer.GetScreenWidth(), renderer.GetScreenHeight());
    for (const CQuad& q : quads)
        renderer.DrawQuad(q.image, q.left, q.top, q.width, q.height, q.u, q.v, q.du, q.dv, q.r, q.g, q.b, q.a,
                          q.rotation);
    renderer.RestoreOuterState();
}

void BM_BoardFrameDuringCascade(benchmark::State& state)
{
    CKolvarGraphicsExt_GLES2* screen = BenchScreen();
    if (!screen) {
        // SkipWithError only marks the run as failed; the return is what keeps the null screen
        // from being used.
        state.SkipWithError("no X display");
        return;
    }
    CBenchApplication application(screen);
    CFlatPictureHost host;
    // Declared after the application and the host, so it is destroyed before them.
    std::unique_ptr<CCascadeScene> scene(new CCascadeScene(&application, &host));
    long rebuilt = 0;
    for (auto _ : state) {
        if (!scene->Busy()) {
            state.PauseTiming();
            // Emptied first because the argument of a reset is evaluated before the old object is
            // deleted; a single call would have two scenes alive at once.
            scene.reset();
            scene.reset(new CCascadeScene(&application, &host));
            ++rebuilt;
            state.ResumeTiming();
        }
        SceneTreeFrame(*scene);
        // Waits until GL has finished the frame, so the time includes the drawing and not just the
        // queuing of commands.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
    // The scene built before the loop counts as well: two rebuilds mean three cascades.
    state.counters["cascades"] = static_cast<double>(rebuilt + 1);
}
BENCHMARK(BM_BoardFrameDuringCascade)->UseRealTime();
// Exactly 20 frames, for the instruction counts (the cascade lasts longer than that).
BENCHMARK(BM_BoardFrameDuringCascade)->Iterations(20);

void BM_SameQuadsThroughGameRenderer(benchmark::State& state)
{
    CKolvarGraphicsExt_GLES2* screen = BenchScreen();
    if (!screen) {
        state.SkipWithError("no X display");
        return;
    }
    CBenchApplication application(screen);
    CFlatPictureHost host;
    CCascadeScene scene(&application, &host);
    // Twenty frames in: the swap is over and the first captures are flashing and falling.
    for (int k = 0; k < 20; ++k)
        SceneTreeFrame(scene);
    std::vector<CQuad> quads;
    // The list is taken once and holds raw surface pointers, so the scene and host must stay alive
    // through the loop. Every iteration draws this same frozen frame.
    CollectQuads(&scene.root, quads);
    CGameRenderer& renderer = *scene.root.GetRenderer();
    for (auto _ : state) {
        DirectQuadFrame(renderer, quads);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["quads"] = static_cast<double>(quads.size());
}
BENCHMARK(BM_SameQuadsThroughGameRenderer)->UseRealTime();
// The same 20 frames as the scene's fixed run, so the two instruction counts compare directly.
BENCHMARK(BM_SameQuadsThroughGameRenderer)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
