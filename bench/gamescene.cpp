// A frame of the gem game's scene (about 210 image quads: board background, 100 cell backgrounds,
// 100 gems, cursors, arrow and a few effects) through CGameRenderer, against the same quads drawn
// with the screen's own DrawImageStretched. Items are quads; "gl_calls" is the GL entry points a
// frame calls (counted in this program, see below).
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "BenchScreen.h"
#include "GameElement.h"
#include "GameElementRoot.h"
#include "GameRenderer.h"
#include "KolvarGraphicsProvider.h"
#include "KolvarSurface.h"
#include "KolvarSurfaceDesc.h"

// GL calls of the frame, counted by wrappers of the calls the two paths make per quad.
static long g_glCalls = 0;

// Defines a function with the GL entry point's own name, so calls bound to it pass through here
// first. RTLD_NEXT looks the name up in the libraries after this one; an ordinary lookup could
// find the wrapper itself and recurse forever. The address is resolved on the first call and kept
// in the static. Returning the call also works for void functions, as C++ allows returning a void
// expression.
#define COUNTED(ret, name, params, args)                                                  \
    extern "C" GL_APICALL ret GL_APIENTRY name params                                     \
    {                                                                                     \
        static auto real = reinterpret_cast<ret(*) params>(dlsym(RTLD_NEXT, #name));      \
        ++g_glCalls;                                                                      \
        return real args;                                                                 \
    }

// The parameter and argument lists carry their own parentheses, so their commas do not split them
// into further macro arguments. Only the calls listed here are counted; glFinish, for one, is not.
COUNTED(void, glDrawArrays, (GLenum m, GLint f, GLsizei c), (m, f, c))
COUNTED(void, glUseProgram, (GLuint p), (p))
COUNTED(void, glBindTexture, (GLenum t, GLuint x), (t, x))
COUNTED(void, glActiveTexture, (GLenum t), (t))
COUNTED(void, glUniformMatrix4fv, (GLint l, GLsizei c, GLboolean t, const GLfloat* v), (l, c, t, v))
COUNTED(void, glUniform4f, (GLint l, GLfloat a, GLfloat b, GLfloat c, GLfloat d), (l, a, b, c, d))
COUNTED(void, glUniform1i, (GLint l, GLint v), (l, v))
COUNTED(void, glVertexAttribPointer,
        (GLuint i, GLint s, GLenum t, GLboolean n, GLsizei st, const void* p), (i, s, t, n, st, p))
COUNTED(void, glEnableVertexAttribArray, (GLuint i), (i))
COUNTED(void, glDisableVertexAttribArray, (GLuint i), (i))
COUNTED(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
COUNTED(void, glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
COUNTED(void, glEnable, (GLenum c), (c))
COUNTED(void, glDisable, (GLenum c), (c))
COUNTED(void, glBlendFunc, (GLenum s, GLenum d), (s, d))
COUNTED(void, glGetIntegerv, (GLenum p, GLint* v), (p, v))
COUNTED(GLboolean, glIsEnabled, (GLenum c), (c))

namespace {

// Serves the one screen through both getters and does not own it.
class CBenchApplication : public IKolvarGraphicsProvider {
public:
    explicit CBenchApplication(CKolvarGraphicsExt_GLES2* screen) : m_screen(screen) {}
    IKolvarGraphicsContext* GetGraphicsContext() override { return m_screen; }
    CKolvarGraphicsExt_GLES2* GetGraphicsExt() const override { return m_screen; }

private:
    CKolvarGraphicsExt_GLES2* m_screen;
};

// Makes a picture of a single colour, four bytes per pixel, and uploads it only after the fill.
// The caller has to release the surface.
void Flat(CKolvarSurface& surface, int w, int h, uint32_t rgba)
{
    CKolvarSurfaceDesc desc(w, h, KE_PIXELFORMAT_RGBA8888);
    surface.Create(nullptr, &desc);
    for (int i = 0; i < w * h; ++i)
        std::memcpy(surface.GetPixels() + i * 4, &rgba, 4);
    surface.CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0);
}

// The board of the game at 800 x 480 (scene scale 0.75) with every quad the match shows.
struct CBoardScene {
    // The pictures and the application come before the root, whose elements and setup point to
    // them, so they are also destroyed after it.
    CKolvarSurface board, areas, gems, selection, arrows, particle;
    CBenchApplication application;
    CGameElementRoot root;

    explicit CBoardScene(CKolvarGraphicsExt_GLES2* screen) : application(screen)
    {
        // The sizes follow from the frame grids set below: 295 x 59 in a 5 x 1 grid gives 59 x 59
        // gems, 295 x 236 in 5 x 4 gives 59 x 59 cursors, and 60 x 60 in 2 x 2 gives 30 x 30
        // arrows.
        Flat(board, 620, 620, 0xFF303030);
        Flat(areas, 118, 59, 0xFF806040);
        Flat(gems, 295, 59, 0xFFFFFFFF);
        Flat(selection, 295, 236, 0xFF00FFFF);
        Flat(arrows, 60, 60, 0xFFFF00FF);
        Flat(particle, 59, 59, 0xFF0080FF);
        root.Init(&application, nullptr, nullptr);
        // At 0.75 the 480-pixel height is 640 scene units, so the y of 320 given to the background
        // and layers is the middle of the screen.
        root.SetScale(0.75f);
        CGameElement* bg = Add(&root, "BoardBg", &board, 640, 320);
        (void)bg;
        // The layers have no picture and so add no quad; they only group their children. Their
        // side of 590 is ten cells of 59.
        CGameElement* cells = Add(&root, "QuarnelBgLayer", nullptr, 640, 320, 590, 590);
        CGameElement* cursors = Add(&root, "CursorLayer", nullptr, 640, 320, 590, 590);
        CGameElement* gemLayer = Add(&root, "Board", nullptr, 640, 320, 590, 590);
        CGameElement* effects = Add(&root, "Effects1", nullptr, 640, 320, 590, 590);
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                // Positions are cell centres, 59 units apart from 29 to 560. The row is mirrored
                // by 9 - j, so j = 0 lies at y = 560 and j = 9 at y = 29.
                CGameElement* cell = Add(cells, "QrlBg", &areas, 29 + i * 59, 29 + (9 - j) * 59);
                cell->SetFrameGrid(2, 1);
                // The parity of i + j gives a checkerboard of the two frames.
                cell->SetFrame((i + j) % 2);
                CGameElement* gem = Add(gemLayer, "Qrl", &gems, 29 + i * 59, 29 + (9 - j) * 59);
                gem->SetFrameGrid(5, 1);
                // The remainder stays within the five frames of the grid, and neighbours always
                // differ: a step in j moves the frame by 1, a step in i by 3. Cell (2, 4) gets 10
                // % 5 = 0.
                gem->SetFrame((i * 3 + j) % 5);
            }
        for (int n = 0; n < 2; ++n)
            Add(cursors, "Cursor", &selection, 30 + n * 60, 30)->SetFrameGrid(5, 4);
        Add(gemLayer, "Arrow", &arrows, 60, 30)->SetFrameGrid(2, 2);
        for (int n = 0; n < 5; ++n) {
            // Five particles from x = 100 to 380, turned by 0 to 120 degrees and partly
            // transparent, so the renderer also meets rotated and tinted quads.
            CGameElement* p = Add(effects, "Particle", &particle, 100 + n * 70, 200);
            p->SetRotation(n * 30.0f);
            p->SetColor(1.0f, 1.0f, 1.0f, 0.6f);
        }
    }
    ~CBoardScene()
    {
        // The tree goes first, because its elements still point to the surfaces released next.
        root.Release();
        for (CKolvarSurface* s : {&board, &areas, &gems, &selection, &arrows, &particle})
            s->Release();
    }
    CGameElement* Add(CGameElement* parent, const char* name, CKolvarSurface* image, int x, int y,
                      int w = 0, int h = 0)
    {
        // The scene keeps no list of its elements: after Create they are reached through their
        // parent, and the destructor only releases the root.
        CGameElement* e = new CGameElement;
        e->Create(parent, name, image, x, y, w, h);
        return e;
    }
    void Render()
    {
        root.GetRenderer()->ResetState();
        root.Render();
    }
};

int CountQuads(CGameElement* e)
{
    // Counts an element only if it has a picture and a size in pixels. For this scene that is 1
    // background, 100 cells, 100 gems, 2 cursors, 1 arrow and 5 particles, 209 in all.
    int quads = e->GetImage() && e->GetPixelWidth() && e->GetPixelHeight() ? 1 : 0;
    for (int i = 0; i < e->GetChildCount(); ++i)
        quads += CountQuads(e->GetChild(i));
    return quads;
}

// The same quads as destination rectangles and frame rectangles for the screen's own draws.
struct CQuad {
    // Only rectangles and the picture are kept; the rotation and colour of the particles have no
    // place in this path.
    CKolvarRect dest, source;
    IKolvarGraphicsContext* image;
};

void CollectQuads(CGameElement* e, std::vector<CQuad>& out)
{
    // The same test as in CountQuads, so both benchmarks report the same number of quads.
    if (e->GetImage() && e->GetPixelWidth() && e->GetPixelHeight()) {
        CQuad q;
        // Goes from the centre to the top left corner, cutting to whole pixels. The right and
        // bottom edges are added from there, so the cut shifts a quad but never changes its size.
        const int left = static_cast<int>(e->GetScreenX() - e->GetPixelWidth() * 0.5);
        const int top = static_cast<int>(e->GetScreenY() - e->GetPixelHeight() * 0.5);
        q.dest.Set(left, top, left + e->GetPixelWidth(), top + e->GetPixelHeight());
        // The frame stays in picture pixels here, not in fractions of the picture.
        e->GetImage()->GetFrameRect(e->GetFrame(), &q.source);
        q.image = e->GetImage();
        out.push_back(q);
    }
    for (int i = 0; i < e->GetChildCount(); ++i)
        CollectQuads(e->GetChild(i), out);
}

void BM_SceneFrameThroughGameRenderer(benchmark::State& state)
{
    CKolvarGraphicsExt_GLES2* screen = BenchScreen();
    if (!screen) {
        state.SkipWithError("no X display");
        return;
    }
    CBoardScene scene(screen);
    const int quads = CountQuads(&scene.root);
    // A first frame takes the one-time work, so the count of the second shows what a repeated
    // frame costs.
    scene.Render();
    g_glCalls = 0;
    scene.Render();
    // Copied before the loop, because the timed frames go on raising the counter.
    const long calls = g_glCalls;
    // Each frame is finished: llvmpipe rasterises on threads of its own, which the time must see.
    for (auto _ : state) {
        scene.Render();
        glFinish();
    }
    // Scaled by the quads of a frame, so the rate is in quads per second and both paths can be
    // compared.
    state.SetItemsProcessed(state.iterations() * quads);
    state.counters["quads"] = quads;
    state.counters["gl_calls"] = static_cast<double>(calls);
}
BENCHMARK(BM_SceneFrameThroughGameRenderer)->UseRealTime();

void BM_SceneFrameThroughScreenDrawImage(benchmark::State& state)
{
    CKolvarGraphicsExt_GLES2* screen = BenchScreen();
    if (!screen) {
        state.SkipWithError("no X display");
        return;
    }
    CBoardScene scene(screen);
    std::vector<CQuad> quads;
    // The tree is walked once, before timing; the loop below pays only for the draws.
    CollectQuads(&scene.root, quads);
    auto frame = [&]() {
        for (const CQuad& q : quads)
            screen->DrawImageStretched(&q.dest, q.image, &q.source, 0x80);
    };
    // Set once ahead of the warm-up frame, so it is in neither the count nor the time.
    screen->SetClipRect(nullptr);
    frame();
    g_glCalls = 0;
    frame();
    const long calls = g_glCalls;
    for (auto _ : state) {
        frame();
        glFinish();
    }
    // The cast keeps the product signed, since size() is unsigned and the iteration count is not.
    state.SetItemsProcessed(state.iterations() * static_cast<long>(quads.size()));
    state.counters["quads"] = static_cast<double>(quads.size());
    state.counters["gl_calls"] = static_cast<double>(calls);
}
// Wall time is used because CPU time of this thread alone would miss rasterising done on other
// threads.
BENCHMARK(BM_SceneFrameThroughScreenDrawImage)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
