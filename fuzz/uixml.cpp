// Fuzz target of the screen loaders and the theme reader: any bytes as a screen-layout file (which
// may import itself as "fuzz.xml"), built for two window sizes, then rebuilt as a reload of the
// first tree, and read again as a theme document. Each must finish, free what it made and never
// read outside its input.
#include <stdint.h>
#include <stddef.h>

#include <string>

#include "../tests/ui/UITestSupport.h"
#include "GameXMLLoader.h"
#include "RaviZudaz.h"
#include "UIActionMap.h"
#include "UIActionSequence.h"
#include "UIXMLLoader.h"

namespace {

int Nothing(CWidget*, void*)
{
    return 1;
}

void Destroy(CWidget* w)
{
    if (w) {
        w->Shutdown();
        delete w;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFakeOwner owner;
    owner.provider.files["fuzz.xml"] = std::string(reinterpret_cast<const char*>(data), size);
    CUIActionSequenceList sequences;
    CUIActionMap actions;
    actions.SetSequenceList(&sequences);
    actions.Register("fuzz.xml", WidgetEventHandler(Nothing, nullptr), 1);

    CGameXMLLoader game;
    game.SetContext(&owner, &actions, nullptr);
    if (game.Load("fuzz.xml") == 1) {
        CWidget* first = game.CreateUI(800, 480, nullptr);
        CWidget* again = game.CreateUI(480, 800, first);  // takes the first tree apart
        if (again)
            again->Update(0.5f);
        sequences.UpdateAll(1.0f);
        Destroy(again);
    }
    game.Release();

    // The same bytes as a plain description and as a theme document.
    CRaviZudaz theme;
    CWidget root;
    CKolvarRect rect;
    rect.Set(0, 0, 800, 480);
    root.Init(&owner, nullptr, rect);
    CUIXMLLoader loader;
    if (loader.Init(&owner, &actions, nullptr, &root, nullptr, nullptr) == 1) {
        loader.LoadFileDocument("fuzz.xml");
        // A theme that was never named reads "theme_.xml".
        owner.provider.files["theme_.xml"] = owner.provider.files["fuzz.xml"];
        loader.LoadTheme(&theme);
    }
    loader.Release();
    root.Shutdown();
    uint32_t value;
    theme.LookupColor("x", value);
    theme.ClearColors();
    sequences.DeleteAll();
    return 0;
}
