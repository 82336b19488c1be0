// Building a 1000-element screen (ten imports of a 100-element part, each element sized, placed,
// aligned and with events) from its parsed description and releasing it again: the cost of a
// screen rebuild on a resize, a theme or a language change.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/ui/UITestSupport.h"
#include "GameXMLLoader.h"
#include "UIActionMap.h"
#include "UIActionSequence.h"

namespace {

// Stands behind both action names the items use, "show" and "hide", and does no work, so the
// handler adds next to nothing to the measured time.
int Nothing(CWidget*, void*)
{
    return 1;
}

// Ten groups of one element plus nine items make 10 * (1 + 9) = 100 elements, and ten imports of
// them make the 1000 that the item count relies on.
std::string Part()
{
    std::string xml = "<part>\n";
    for (int g = 0; g < 10; ++g) {
        xml += "  <element name=\"group" + std::to_string(g) + "\">\n"
               "    <position x=\"0.1\" y=\"0.05\"/><size w=\"0.5\" h=\"0.1\"/>\n";
        for (int k = 0; k < 9; ++k)
            xml += "    <element name=\"item" + std::to_string(k) +
                   "\"><position x=\"0.01\" y=\"0.02\"/><size w=\"0.05\" h=\"0.05\"/>"
                   "<align v=\"right\" h=\"middle\"/><flags enabled=\"1\"/>"
                   "<events><onshow action=\"show\"/><onhide action=\"hide\"/></events></element>\n";
        xml += "  </element>\n";
    }
    return xml + "</part>\n";
}

void BM_BuildAndRelease1000Elements(benchmark::State& state)
{
    CFakeOwner owner;
    owner.provider.files["part.xml"] = Part();
    std::string screen = "<layout><area width=\"800\" height=\"480\" name=\"root\">\n";
    for (int i = 0; i < 10; ++i)
        screen += "<import path=\"part.xml\" platform_id=\"3\"/>\n";
    owner.provider.files["screen.xml"] = screen + "</area></layout>\n";
    CUIActionSequenceList sequences;
    CUIActionMap actions;
    actions.SetSequenceList(&sequences);
    actions.Register("show", WidgetEventHandler(Nothing, nullptr), 1);
    actions.Register("hide", WidgetEventHandler(Nothing, nullptr), 1);
    CGameXMLLoader game;
    game.SetContext(&owner, &actions, nullptr);
    // Loading happens once, ahead of the loop, so reading and parsing the description stay out of
    // the measured time.
    if (game.Load("screen.xml") != 1) {
        state.SkipWithError("screen did not load");
        return;
    }
    int widgets = 0;
    for (auto _ : state) {
        CWidget* root = game.CreateUI(800, 480, nullptr);
        widgets = root ? root->GetChildren().count : 0;
        if (root) {
            // The tree is released inside the loop because its release is part of the measured
            // rebuild; no two trees are alive at once.
            root->Shutdown();
            delete root;
        }
    }
    game.Release();
    // Holds the root's direct children from the last pass, not all elements; 0 can also mean that
    // CreateUI returned null.
    state.counters["top_level"] = widgets;
    // A fixed number: change it together with the loops in Part and the import count.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BuildAndRelease1000Elements)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
