// Bitmap-font text of one 60-character chat line with the default font: width, wrapped extent
// and the software draw into an 800 x 480 back buffer, plain and blended, with and without tags.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "KolvarBitmapFont.h"
#include "KolvarGraphicsProvider.h"
#include "KolvarSurface.h"

namespace {

// Both getters answer null, so the font and surface below work without a window or a GL context.
class CSoftwareOnly : public IKolvarGraphicsProvider {
public:
    IKolvarGraphicsContext* GetGraphicsContext() override { return nullptr; }
    CKolvarGraphicsExt_GLES2* GetGraphicsExt() const override { return nullptr; }
};

const char16_t kLine[] = u"Player two captured four gems and scores 1250 points. Go on!";
// The closing tag sets 0xFFFFFFFF, the same colour DrawSoftware passes as the base, so the rest of
// the line looks as it would untagged.
const char16_t kTagged[] = u"Player two $COLOR=0xFF40FF40captured$COLOR=0xFFFFFFFF four gems. Go on!";

struct CFontFixture {
    // Declared before the font, which is loaded with its address: members die in reverse order, so
    // the provider outlives the font.
    CSoftwareOnly app;
    CKolvarBitmapFont font;
    CKolvarSurface screen;

    CFontFixture()
    {
        font.LoadDefault(&app);
        CKolvarSurfaceDesc desc(800, 480, KE_PIXELFORMAT_ARGB8888);
        screen.Create(nullptr, &desc);
    }
    ~CFontFixture()
    {
        screen.Release();
        font.Unload();
    }
};

void TextWidth(benchmark::State& state)
{
    CFontFixture f;
    const CKolvarString text(kLine);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.font.GetTextWidth(text, 0));
}
BENCHMARK(TextWidth);

void MeasureWrapped(benchmark::State& state)
{
    CFontFixture f;
    const CKolvarString text(kLine);
    for (auto _ : state) {
        // MeasureText writes its result into the rectangle, so each pass needs a fresh 120 x 480
        // one; reusing it would measure against the previous result.
        CKolvarRect rect;
        rect.Set(0, 0, 120, 480);
        f.font.MeasureText(rect, text);
        benchmark::DoNotOptimize(rect.bottom);
    }
}
BENCHMARK(MeasureWrapped);

void DrawSoftware(benchmark::State& state, const char16_t* units, uint32_t flags)
{
    CFontFixture f;
    const CKolvarString text(units);
    CKolvarGlyphBatch batch;
    CKolvarRect rect;
    rect.Set(10, 10, 790, 470);
    for (auto _ : state)
        f.font.DrawText(rect, &f.screen, text, 0xFFFFFFFF, flags, &batch);
    // Items are characters of the whole string, so in the tagged run the $COLOR markup counts too,
    // and its rate is not one of visible glyphs.
    state.SetItemsProcessed(state.iterations() * text.GetLength());
}
BENCHMARK_CAPTURE(DrawSoftware, plain, kLine, 0u);
BENCHMARK_CAPTURE(DrawSoftware, blended, kLine, static_cast<uint32_t>(KE_BLT_ALPHA));
BENCHMARK_CAPTURE(DrawSoftware, tagged_wrapped, kTagged, static_cast<uint32_t>(KE_TEXT_WRAP));

} // namespace

BENCHMARK_MAIN();
