// The screen loader on descriptions held in memory and on fixture packs built with the pack tool:
// sizes, alignment and rounding, colours, templates, action sequences, import conditions, import
// loops, reloads that keep unique widgets, and the area choice of screen-layout files.
#include <gtest/gtest.h>

#include "GameXMLLoader.h"
#include "LoaderTestSupport.h"
#include "RaviZudaz.h"
#include "UIActionMap.h"
#include "UIActionSequence.h"
#include "UIXMLLoader.h"
#include "WebView.h"

namespace {

typedef std::vector<std::string> Lines;

// Playing only writes a line into the shared log, so a test sees when a sound started relative to
// actions and vibrations. The log is borrowed and must outlive the sound.
class CFakeSound : public IKolvarSoundSource {
public:
    CFakeSound(const char* n, Lines* l) : name(n), log(l) {}
    int Play(int, unsigned int, unsigned int) override
    {
        log->push_back("sound " + name);
        return 1;
    }
    int Update() override { return 1; }
    std::string name;
    Lines* log;
};

// The handler behind every action registered in the fixture. The user pointer must be a Lines,
// because the cast cannot check it, and the widget named in the line is the one the event was
// called with.
int Record(CWidget* w, void* user)
{
    ((Lines*)user)->push_back("action from " + (w ? Narrow(w->GetName()) : std::string("null")));
    return 1;
}

// Holds all that a loader needs for one test. The tree in root belongs to the fixture, and the
// action map keeps a pointer to the sequence list next to it. Widgets, sequences and loaders refer
// to owner, so they must be gone before the members are destroyed.
class Loader : public ::testing::Test {
protected:
    Lines log;
    CFakeOwner owner;
    CUIActionSequenceList sequences;
    CUIActionMap actions;
    CWidget* root = nullptr;

    // The list is connected before any document is loaded, so that sequences read from a
    // description can be found by name through the action map. Only these two names are
    // registered, which is what makes "nothing" and "unknown" in the tests unknown actions.
    void SetUp() override
    {
        actions.SetSequenceList(&sequences);
        actions.Register("show_shop", WidgetEventHandler(Record, &log), 1);
        actions.Register("go", WidgetEventHandler(Record, &log), 1);
    }
    void TearDown() override
    {
        // Shutdown comes before delete, here and wherever a test takes a tree or template apart
        // itself.
        if (root) {
            root->Shutdown();
            delete root;
        }
        // Sequences hold references to sounds of the provider, so they are deleted while owner is
        // still alive.
        sequences.DeleteAll();
    }
    // Builds the elements of body (inside a document root) under a fresh 800 x 480 root.
    CWidget* Build(const std::string& body, const CUIElementFactoryMap* extras = nullptr)
    {
        // The previous tree goes first, so a test may build many times in a row. Any widget
        // pointer from an earlier Build is dead after this.
        if (root) {
            root->Shutdown();
            delete root;
        }
        // The same name is overwritten on every call. The provider looks at in-memory entries
        // first, so neither a pack nor a file on disk can get in the way.
        owner.provider.files["t.xml"] = "<screen>" + body + "</screen>";
        root = new CWidget();
        root->Init(&owner, nullptr, R(0, 0, 800, 480));
        root->SetName("root");
        CUIXMLLoader loader;
        // The last argument is the old tree to take kept widgets from, and there is none here.
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a pointer.
        EXPECT_EQ(1, loader.Init(&owner, &actions, extras, root, nullptr, nullptr));
        EXPECT_EQ(1, loader.LoadFileDocument("t.xml"));
        loader.Release();
        return root;
    }
    // Answers a word instead of dereferencing null, so a widget that was not built fails the
    // comparison with a readable text.
    std::string RectOf(const char* path) const
    {
        CWidget* w = root->FindByPath(path);
        return w ? Rect(w->GetRect()) : "missing";
    }
};

}  // namespace

TEST_F(Loader, SizesAlignmentAndRounding)
{
    // Attribute v works on the horizontal axis and h on the vertical one. In the first case the
    // size is 400 x 120, so v="center" gives (800 - 400) / 2 = 200, h="bottom" gives 480 - 120 =
    // 360, and the position is ignored. With v="middle", no horizontal word, x counts again: 0.1 *
    // 800 = 80. With h="center", no vertical word, the top is 0 and not 0.5 * 480 = 240.
    struct Case {
        const char* element;
        const char* rect;
    } cases[] = {
        {"<size w=\"0.5\" h=\"0.25\"/><align v=\"center\" h=\"bottom\"/><position x=\"0.9\" y=\"0.9\"/>", "200,360,600,480"},
        {"<size w=\"0.5\" h=\"0.25\"/><align v=\"middle\" h=\"bottom\"/><position x=\"0.1\" y=\"0.9\"/>", "80,360,480,480"},
        {"<size w=\"0.3344\"/><position x=\"0.3344\"/>", "267,0,535,0"},
        {"<size w=\"0.25\" h=\"0.25\"/><align h=\"center\"/><position x=\"0.1\" y=\"0.5\"/>", "80,0,280,120"},
        {"<size w=\"0.25\" h=\"0.25\"/><align v=\"right\" h=\"middle\"/>", "600,180,800,300"},
        {"<size w=\"0.25\" h=\"0.25\"/><align v=\"left\" h=\"top\"/><position x=\"0.5\" y=\"0.5\"/>", "0,0,200,120"},
        {"<size w=\"0.00125\" h=\"0.003125\"/>", "0,0,1,2"},  // 1.0 and 1.5: halves go away from zero
        {"<position x=\"-0.00124\"/><size w=\"0.1\"/>", "0,0,80,0"},  // -0.99 truncates to 0
        {"", "0,0,0,0"},
    };
    // Each case gets a fresh root, so no element is influenced by the one before. The third case
    // shows the two roundings together: 0.3344 * 800 = 267.52 is cut to 267 as a position but
    // rounded to 268 as a width, and 267 + 268 = 535.
    for (const Case& c : cases) {
        Build(std::string("<element name=\"e\">") + c.element + "</element>");
        EXPECT_EQ(c.rect, RectOf("e")) << c.element;
    }
    // Fractions are of the root's size at every depth; a child's place is in its parent.
    Build("<element name=\"panel\"><position x=\"0.125\"/><size w=\"0.25\" h=\"0.5\"/>"
          "<element name=\"inner\"><size w=\"0.5\" h=\"0.5\"/><position x=\"0.1\"/></element></element>");
    // 0.125 * 800 = 100 for the left edge, 0.25 * 800 = 200 for the width and 0.5 * 480 = 240 for
    // the height.
    EXPECT_EQ("100,0,300,240", RectOf("panel"));
    // Half of the root's 800 is 400, so the inner element is twice as wide as its 200 wide panel.
    // Its left edge of 80 is likewise a tenth of 800, but is counted from the panel's own edge.
    EXPECT_EQ("80,0,480,240", RectOf("panel/inner"));
}

TEST_F(Loader, FlagsEventsTypesAndTemplates)
{
    Build("<element name=\"plain\" display=\"0\"><flags enabled=\"0\" transparent=\"0\"/>"
          "<events><onshow action=\"show_shop\"/><onhide action=\"nothing\"/><onclick action=\"go\"/>"
          "<oncloned action=\"go\"/></events></element>"
          "<element name=\"hidden_by_flags\" type=\"no_such_type\"><flags visible=\"0\"/></element>"
          "<element type=\"web_view\" name=\"web\"><element name=\"inside\"/></element>"
          "<element name=\"list\"><element name=\"item_template\"><size w=\"0.25\" h=\"0.1\"/>"
          "<element name=\"label\"/></element></element>");
    CWidget* plain = root->FindByPath("plain");
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ("----", FlagText(plain)) << "display 0, enabled 0, and transparent cleared";
    EXPECT_EQ("onshow,oncloned", HandlerText(plain)) << "unregistered actions and onclick bind nothing";
    // Calls the bound event by hand, which proves that the handler found through the map is the
    // registered one and receives the element as its widget.
    plain->GetOnShow().Call(plain);
    EXPECT_EQ((Lines{"action from plain"}), log);
    CWidget* unknown = root->FindByPath("hidden_by_flags");
    ASSERT_NE(nullptr, unknown);
    EXPECT_EQ("widget", Narrow(unknown->GetType()->GetName().GetText()));
    EXPECT_EQ("-ET-", FlagText(unknown)) << "an unknown type is a plain transparent widget";
    EXPECT_EQ(nullptr, root->FindByPath("//web"));
    EXPECT_EQ(nullptr, root->FindByPath("//inside")) << "a web view builds nothing, children included";

    // An element whose name ends in "_template" is put inside a wrapper of the same name, so this
    // path finds the wrapper and the element proper is its only child.
    CWidget* wrapper = root->FindByPath("list/item_template");
    ASSERT_NE(nullptr, wrapper);
    ASSERT_EQ(1, wrapper->GetChildren().count);
    CWidget* element = wrapper->GetChildren().data[0];
    EXPECT_EQ("item_template", Narrow(element->GetName()));
    // The wrapper takes the element's size: 0.25 * 800 = 200 and 0.1 * 480 = 48.
    EXPECT_EQ("0,0,200,48", Rect(wrapper->GetRect()));
    CWidget* taken = root->TakeTemplate("item_template");
    EXPECT_EQ(element, taken) << "TakeTemplate undoes the wrapper";
    EXPECT_NE(nullptr, taken->FindChild("label", 0));
    // The wrapper has left the list along with the template. The element now belongs to the test,
    // which has to shut it down and delete it.
    EXPECT_EQ(0, root->FindByPath("list")->GetChildren().count);
    taken->Shutdown();
    delete taken;
}

TEST_F(Loader, Colours)
{
    CRaviZudaz theme;
    theme.SetColor("accent", 0x80123456);
    // The owner only borrows this local theme, so the pointer has to be cleared again before the
    // test returns: TearDown still uses the owner.
    owner.theme = &theme;
    // No elements are needed, only a root to hand to the loader.
    Build("");
    CUIXMLLoader loader;
    loader.Init(&owner, nullptr, nullptr, root, nullptr, nullptr);
    // The first reader adds full opacity to a text of at most six characters, the second returns
    // the number as it stands. "  ff" has four characters, so it is 0xFF0000FF for the one and
    // 0xFF for the other. "nope" starts with no hex digit and reads as 0, which opacity turns into
    // 0xFF000000, while "missing" with seven characters stays 0.
    struct Case {
        const char* text;
        uint32_t withAlpha;
        bool asIsRead;
        uint32_t asIs;
    } cases[] = {
        {"FF0000", 0xFFFF0000, true, 0x00FF0000},
        {"80112233", 0x80112233, true, 0x80112233},
        {"  ff", 0xFF0000FF, true, 0xFF},
        {"#FF0000", 0, true, 0},                   // seven characters, no leading digit
        {"missing", 0, true, 0},                   // a name the theme lacks, more than six characters
        {"nope", 0xFF000000, true, 0},             // at most six: opaque black
        {"accent", 0x80123456, true, 0x80123456},  // the theme wins over hex digits
        {"Accent", 0xFF00ACCE, true, 0xACCE},     // names are exact: read as hex up to the "n"
        {"", 0, false, 0x11111111},
        {nullptr, 0, false, 0x11111111},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.withAlpha, loader.ReadColorWithAlpha(c.text)) << (c.text ? c.text : "null");
        // A marker that no valid case yields. For an empty or null text the reader must answer
        // false and leave the variable alone, which only a value set beforehand can show.
        uint32_t value = 0x11111111;
        EXPECT_EQ(c.asIsRead, loader.ReadColorAsIs(c.text, value)) << (c.text ? c.text : "null");
        EXPECT_EQ(c.asIs, value) << (c.text ? c.text : "null");
    }
    loader.Release();
    owner.theme = nullptr;
    theme.ClearColors();
}

TEST_F(Loader, ActionSequencesFromTheDescription)
{
    CFakeSound* tick = new CFakeSound("tick", &log);
    owner.provider.sounds["tick.wav"] = tick;
    // The sound starts with one reference, the test's own. It has to be held before Build, because
    // the loader fetches it while reading the sequence.
    owner.provider.Hold(tick);
    // Vibrations now go into the same list as actions and sounds, which the check of their order
    // below needs.
    owner.device.log = &log;
    Build("<actions>"
          "<action name=\"show_shop\"><trigger time=\"0\" action=\"show_shop\"/></action>"
          "<action name=\"seq\"><vibrate time=\"0.25\"/><trigger time=\"0.5\" action=\"go\"/>"
          "<trigger time=\"0\" action=\"unknown\"/><sound time=\"0.5\" path=\"tick.wav\"/>"
          "<sound time=\"0\" path=\"missing.wav\"/></action>"
          "<noname/><action><trigger action=\"go\"/></action>"
          "</actions>"
          "<element name=\"button\"><events><onshow action=\"show_shop\"/></events></element>");
    // The two are "show_shop" and "seq", in document order, so index 1 is "seq".
    ASSERT_EQ(2, sequences.GetCount()) << "an action without a name makes no sequence";
    CUIActionSequence* seq = sequences.GetAt(1);
    // The trigger for "unknown" is dropped while reading. Likewise the sound with the missing file
    // leaves only one of two.
    EXPECT_EQ(1, seq->GetTriggerCount());
    EXPECT_EQ(1, seq->GetSoundCount());
    // The five are the vibrate step itself and the two triggers and two sounds after it. None of
    // them gives a strength, so each logs "vibrate 0" at its own time.
    EXPECT_EQ(5, seq->GetVibrationCount()) << "the vibration pass reads every later sibling";
    // One reference of the test and one of the sequence.
    EXPECT_EQ(2, owner.provider.RefsOf(tick));

    // The sequence shadows "show_shop": the element's event starts it, its trigger calls "app:".
    CWidget* button = root->FindByPath("button");
    // No update follows before the check: a step at time 0 has run by the time the call returns.
    button->GetOnShow().Call(button);
    EXPECT_EQ((Lines{"action from button"}), log);
    log.clear();
    actions.Lookup("seq").Call(button);
    // Two steps of 0.25 add up to exactly 0.5 in floating point, so the steps at 0.5 are due in
    // the second update and not one later.
    sequences.UpdateAll(0.25f);
    sequences.UpdateAll(0.25f);
    // At 0: the vibrations of the two steps at 0; at 0.25: the vibrate step; at 0.5: the trigger,
    // the sound, and the vibrations of the trigger and sound steps at 0.5.
    EXPECT_EQ((Lines{"vibrate 0", "vibrate 0", "vibrate 0", "action from button", "sound tick", "vibrate 0",
                     "vibrate 0"}),
              log);
    // Must come before the sound is deleted, since the sequence still points to it. The DeleteAll
    // in TearDown then finds an empty list.
    sequences.DeleteAll();
    EXPECT_EQ(1, owner.provider.RefsOf(tick)) << "the sequence gave its reference back";
    delete tick;
}

TEST_F(Loader, ImportConditions)
{
    owner.provider.files["part.xml"] = "<part><element name=\"imported\"/></part>";
    // The platform lists are compared by whole numbers: "13" does not match 3, and "1 33" does not
    // exclude it. The renderer must match in case, while the device's "Linux (Maemo)" is matched
    // without regard to case.
    struct Case {
        const char* attributes;
        bool loaded;
    } cases[] = {
        {"platform_id=\"1 3 7\"", true},
        {"platform_id=\"3\"", true},
        {"platform_id=\"13\"", false},
        {"platform_id=\"2 4\"", false},
        {"platform_id_not=\"3\"", false},
        {"platform_id_not=\"1 33\"", true},
        {"renderer=\"gles2\"", true},
        {"renderer=\"GLES2\"", false},
        {"device_os=\"Linux (MAEMO) 5\"", true},
        {"device_os=\"android\"", false},
        {"", true},
    };
    for (const Case& c : cases) {
        Build(std::string("<import path=\"part.xml\" ") + c.attributes + "><element name=\"inline\"/></import>");
        EXPECT_EQ(c.loaded, root->FindByPath("imported") != nullptr) << c.attributes;
        // Elements written inside the import follow the same condition as the imported file, so
        // both appear or neither does.
        EXPECT_EQ(c.loaded, root->FindByPath("inline") != nullptr) << c.attributes;
    }
    // use_parent: the top-level elements go under the named widget, placed for the import's
    // parent and moved by it; use_root_coordinates and aspect change the reference size.
    owner.provider.files["part.xml"] =
        "<part><element name=\"imported\"><size w=\"0.5\" h=\"0.5\"/><position x=\"0.5\"/></element></part>";
    Build("<element name=\"target\"><position x=\"0.25\" y=\"0.25\"/></element>"
          "<element name=\"box\"><position x=\"0.125\"/><size w=\"0.5\" h=\"0.5\"/>"
          "<import path=\"part.xml\" use_parent=\"target\"/>"
          "<import path=\"part.xml\"/>"
          "<import path=\"part.xml\" use_root_coordinates=\"1\"/>"
          "<import path=\"part.xml\" aspect=\"2\"/></element>");
    CWidget* target = root->FindByPath("target");
    ASSERT_EQ(1, target->GetChildren().count);
    // The import stands in the box, 400 x 240 at 100,0. The element is therefore 200 x 120 with
    // its left edge at 200, and moving it by the box's 100 gives 300. The target's own place at
    // 200,120 plays no part.
    EXPECT_EQ("300,0,500,120", Rect(target->GetChildren().data[0]->GetRect()));
    CWidget* box = root->FindByPath("box");
    // Of the four imports the first went to the target, so three stay here in document order.
    ASSERT_EQ(3, box->GetChildren().count);
    // Half of 400 is 200 for both the left edge and the width, and half of 240 is 120.
    EXPECT_EQ("200,0,400,120", Rect(box->GetChildren().data[0]->GetRect())) << "of the 400 x 240 box";
    // The same file measured against the root: 0.5 * 800 = 400 and 0.5 * 480 = 240, still placed
    // inside the box.
    EXPECT_EQ("400,0,800,240", Rect(box->GetChildren().data[1]->GetRect())) << "of the 800 x 480 root";
    // An aspect of 2 keeps the width of 400 and reduces the height to 400 / 2 = 200, so half the
    // height is 100.
    EXPECT_EQ("200,0,400,100", Rect(box->GetChildren().data[2]->GetRect())) << "400 x 240 fitted to 400 x 200";
}

namespace {

// A widget class of the image kind, built by the extra factories below.
struct CImageKind : public CWidget {
    // Reports the image type while deriving straight from CWidget. Only this answer makes the
    // loader treat it as another kind.
    const CWidgetType* GetType() const override { return CWidgetTypes::Image(); }
    CWidget* CreateInstance() override { return new CImageKind(); }
};

// The kept widget that ImageFactory was last called with, null included.
CWidget* g_handed;

// Follows the contract of an element factory: a kept widget is returned as it is, otherwise a new
// one is made and initialised with the parent's local rect.
CWidget* ImageFactory(CUIXMLLoader* loader, CKolvarXMLDataNode*, CWidget* parent, CWidget* kept)
{
    g_handed = kept;
    if (kept)
        return kept;
    CWidget* w = new CImageKind();
    w->Init(loader->GetOwner(), loader->GetResourceProvider(), parent->GetLocalRect());
    return w;
}

int g_nullCalls;

// Counts its calls and builds nothing, so a test can tell "was asked" from "made a widget".
CWidget* NullFactory(CUIXMLLoader*, CKolvarXMLDataNode*, CWidget*, CWidget*)
{
    ++g_nullCalls;
    return nullptr;
}

}  // namespace

TEST_F(Loader, KeptWidgetsOfAnotherClassAreBuiltAnew)
{
    CUIElementFactoryMap extras;
    // The type given beside the function is what a kept widget has to match before it is handed to
    // this factory.
    extras.Add(CKolvarHashKey(CKolvarString("picture")), CUIElementFactory(ImageFactory, CWidgetTypes::Image()));

    // Plays the part of the previous screen. It goes to Init as the last argument, and the test
    // does not touch it afterwards.
    CWidget* old = new CWidget();
    old->Init(&owner, nullptr, R(0, 0, 800, 480));
    CWidget* plainKept = new CWidget();
    plainKept->Init(&owner, nullptr, R(0, 0, 1, 1));
    plainKept->SetUniqueName("one");
    old->AddChild(plainKept);
    CWidget* imageKept = new CImageKind();
    imageKept->Init(&owner, nullptr, R(0, 0, 1, 1));
    imageKept->SetUniqueName("two");
    old->AddChild(imageKept);

    // The unique names are crossed on purpose: "one" was a plain widget and is now a picture,
    // "two" was an image and is now plain. Both names are found in the old tree, and both kinds
    // are wrong.
    owner.provider.files["t.xml"] =
        "<s><element type=\"picture\" uniquename=\"one\" name=\"a\"/><element uniquename=\"two\" name=\"b\"/></s>";
    root = new CWidget();
    root->Init(&owner, nullptr, R(0, 0, 800, 480));
    // Any address that is not null will do, since it is never dereferenced. Without it the check
    // for null below would also pass if the factory had never been called.
    g_handed = (CWidget*)&log;
    CUIXMLLoader loader;
    ASSERT_EQ(1, loader.Init(&owner, &actions, &extras, root, nullptr, old));
    loader.LoadFileDocument("t.xml");
    loader.Release();
    EXPECT_EQ(nullptr, g_handed) << "a plain widget is not handed to an image factory";
    ASSERT_EQ(2, root->GetChildren().count);
    EXPECT_EQ("image", Narrow(root->GetChildren().data[0]->GetType()->GetName().GetText()));
    EXPECT_EQ("widget", Narrow(root->GetChildren().data[1]->GetType()->GetName().GetText()))
        << "an image-kind widget is not reused as a plain one";
    // The widget built anew takes over the unique name, so a later reload can find it again.
    EXPECT_EQ("one", Narrow(root->GetChildren().data[0]->GetUniqueName()->GetText()));
}

TEST_F(Loader, BuiltInNamesKeepTheirFactories)
{
    // The counter is a global and keeps its value between tests.
    g_nullCalls = 0;
    CUIElementFactoryMap extras;
    // Registers an extra factory under a name the loader already knows. If the extra one won, the
    // count would be 2.
    extras.Add(CKolvarHashKey(CKolvarString("web_view")), CUIElementFactory(NullFactory, nullptr));
    extras.Add(CKolvarHashKey(CKolvarString("mine")), CUIElementFactory(NullFactory, nullptr));
    Build("<element type=\"web_view\"/><element type=\"mine\"/>", &extras);
    EXPECT_EQ(1, g_nullCalls) << "only the extra type reaches the extra factory";
    // Neither element leaves a child behind: a web view builds nothing, and a null answer from a
    // factory adds nothing.
    EXPECT_EQ(0, root->GetChildren().count);
}

namespace {

// Runs the screen-layout loader on real files. They are packed into a scratch directory for each
// test, so reading goes through the pack branch of the provider.
class Screens : public Loader {
protected:
    std::string scratch;
    CGameXMLLoader game;

    void SetUp() override
    {
        // The base comes first, because the actions have to be registered before they are given to
        // the game loader.
        Loader::SetUp();
        scratch = ScratchDir();
        ASSERT_FALSE(scratch.empty());
        std::vector<std::pair<std::string, std::string>> entries;
        // The leading slash is part of the entry name, as the provider's LoadFile asks for it. An
        // entry without it would not be found.
        for (const char* f : {"screen.xml", "part.xml", "plain.xml", "loop_a.xml", "loop_b.xml", "loop_screen.xml"})
            entries.push_back({std::string("/") + f, FixtureDir() + "/" + f});
        ASSERT_TRUE(BuildPack(scratch + "/screens.kmp", entries));
        ASSERT_EQ(1, owner.provider.AddMediaPack((scratch + "/screens.kmp").c_str(), 1, 0));
        // The context has to be set before the first Load. The actions are those of the base
        // fixture, so events in the files are recorded in log.
        ASSERT_EQ(1, game.SetContext(&owner, &actions, nullptr));
    }
    void TearDown() override
    {
        // The loader is released first, while the tree, the owner and the actions it was given
        // still exist.
        game.Release();
        Loader::TearDown();
        std::system(("rm -rf '" + scratch + "'").c_str());
    }
    // Makes a tree and puts it in root, so TearDown deletes it. With an old tree, the pointers
    // into that tree are only good for widgets the loader kept.
    CWidget* Create(int w, int h, CWidget* old = nullptr)
    {
        CWidget* made = game.CreateUI(w, h, old);
        if (old && old == root)
            root = nullptr;  // the loader took the old tree apart
        if (root) {
            root->Shutdown();
            delete root;
        }
        // May become null when no tree was made. The tree before it is gone in that case too.
        root = made;
        return made;
    }
};

}  // namespace

TEST_F(Screens, TreesMatchTheirExpectedDumps)
{
    struct Case {
        const char* file;
        int w, h;
        const char* dump;
    } cases[] = {
        {"screen.xml", 800, 480, "screen_800x480.dump"},
        {"screen.xml", 480, 800, "screen_480x800.dump"},
        {"plain.xml", 800, 480, "plain_800x480.dump"},
        {"loop_screen.xml", 800, 480, "loop_800x480.dump"},  // the import loop is cut
    };
    for (const Case& c : cases) {
        // Each case starts from an empty loader. Load works again after Release without another
        // SetContext.
        game.Release();
        ASSERT_EQ(1, game.Load(c.file)) << c.file;
        Create(c.w, c.h);
        // Has to stop the test here, because Dump is given the tree next.
        ASSERT_NE(nullptr, root) << c.file;
        EXPECT_EQ(ReadText(FixtureDir() + "/" + c.dump), Dump(root)) << c.file;
    }
}

TEST_F(Screens, AreaChoice)
{
    ASSERT_EQ(1, game.Load("screen.xml"));
    EXPECT_EQ(3, game.GetAreaCount()) << "the second 800 x 480 area is ignored";
    // The areas have the aspects 480 / 800 = 0.6, 800 / 480 = 1.667 and 854 / 480 = 1.779. A
    // window of 1024 x 600 has 1.707, so 1.667 is the widest that is not wider. 640 x 360 has
    // 1.778 and misses "wide" by a hair. 360 x 640 has 0.5625, and 0.6 is the narrowest that is
    // not narrower.
    struct Case {
        int w, h;
        const char* area;
    } cases[] = {
        {800, 480, "landscape"},   // exact
        {854, 480, "wide"},        // exact
        {1024, 600, "landscape"},  // 1.707: the widest not wider
        {640, 360, "landscape"},   // 1.778: 1.779 is wider
        {360, 640, "portrait"},    // the narrowest not narrower
        {600, 600, "landscape"},   // square: the middle area
        {480, 800, "portrait"},
    };
    for (const Case& c : cases) {
        CLayoutArea* area = game.SelectArea(c.w, c.h);
        ASSERT_NE(nullptr, area) << c.w << "x" << c.h;
        EXPECT_EQ(c.area, Narrow(area->m_name)) << c.w << "x" << c.h;
    }
    // A size of zero gives no aspect to compare, so no area is chosen, and Create below passes
    // that on as a null tree.
    EXPECT_EQ(nullptr, game.SelectArea(0, 480));
    EXPECT_EQ(nullptr, Create(800, 0)) << "zero size gets no tree";
    // Loading another file replaces the areas, which point into the document it frees.
    ASSERT_EQ(1, game.Load("plain.xml"));
    EXPECT_EQ(1, game.GetAreaCount());
    EXPECT_EQ("plain", Narrow(Create(1024, 600)->GetName())) << "a single area suits every window";
    // A failed load also drops the areas of the file before it, so no old screen can be built by
    // mistake.
    EXPECT_EQ(8, game.Load("no_such_file.xml"));
    EXPECT_EQ(0, game.GetAreaCount());
    EXPECT_EQ(nullptr, Create(800, 480));

    CLayoutArea flat;
    flat.Set(800, 0);
    EXPECT_EQ(0.0f, flat.GetAspect()) << "no division by zero";
    flat.Set(800, -5);
    EXPECT_EQ(0.0f, flat.GetAspect());
}

namespace {
// A global, because the handler below is a lambda without captures and cannot reach a local
// variable.
int g_shutdowns;
}

TEST_F(Screens, ReloadKeepsUniqueWidgets)
{
    ASSERT_EQ(1, game.Load("screen.xml"));
    CWidget* first = Create(800, 480);
    ASSERT_NE(nullptr, first);
    CWidget* panel = first->FindByPath("//panel");
    ASSERT_NE(nullptr, panel);
    // The address is kept, not the text: the later comparison shows that the very same key is
    // still in place, not an equal one made again.
    const CKolvarHashKey* unique = panel->GetUniqueName();
    CWidget* oldChild = panel->GetChildren().data[0];
    // Rect and name are set by the description and have to be put right by the reload. The user
    // data is not part of it and has to survive.
    panel->SetRect(R(1, 1, 2, 2));
    panel->SetName("renamed");
    panel->SetUserData(&log);
    // A unique widget that the new description no longer has: deleted at Release.
    g_shutdowns = 0;
    CWidget* gone = new CWidget();
    gone->Init(&owner, nullptr, R(0, 0, 1, 1));
    gone->SetUniqueName("gone");
    gone->SetOnShutdown(WidgetEventHandler([](CWidget*, void*) { return ++g_shutdowns; }, nullptr));
    // Hangs the widget below a child of the panel, so it is found only if the loader also searches
    // inside a widget that it keeps.
    oldChild->AddChild(gone);

    // Here first is the fixture's root, so Create forgets it instead of deleting it a second time.
    // Of the old tree only panel may be used from now on.
    CWidget* second = Create(800, 480, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(panel, second->FindByPath("//panel")) << "the kept widget is reused";
    EXPECT_EQ(unique, panel->GetUniqueName()) << "no second unique name";
    EXPECT_EQ(&log, panel->GetUserData()) << "it keeps its own state";
    // Exactly one shutdown: the widget that is no longer described is neither forgotten nor shut
    // down twice.
    EXPECT_EQ(1, g_shutdowns);
    // Compared with the same dump as a first load, so neither the changed name and rect nor the
    // added widget may leave a trace.
    EXPECT_EQ(ReadText(FixtureDir() + "/screen_800x480.dump"), Dump(second))
        << "name, rect, flags, events and children are set again";
}

TEST_F(Loader, ImageReferences)
{
    CKolvarSurface* image = CKolvarSurface::New();
    CKolvarSurfaceDesc desc(64, 32, KE_PIXELFORMAT_RGBA8888);
    ASSERT_EQ(1, image->Create(nullptr, &desc));
    // Registers the surface with one reference, which stands for the test's own.
    owner.provider.AddSurface("img.png", image);
    Build("");
    CXMLLoaderWrapper doc;
    std::string text =
        "<e><a><image path=\"img.png\" frames_x=\"4\" frames_y=\"0\" animation_duration=\"2\" frame=\"3\"/></a>"
        "<b><image path=\"img.png\"/></b><c><image path=\"none.png\"/></c><d><image/></d></e>";
    ASSERT_EQ(1, doc.Parse(&text[0], (int)text.size()));
    CKolvarXMLDataNode* e = doc.GetDocumentRoot();
    CUIXMLLoader loader;
    loader.Init(&owner, nullptr, nullptr, root, nullptr, nullptr);
    // Neither start value is a possible result of the reads below. For the frame -1 already means
    // "none given", hence -2, so a variable left unwritten is noticed.
    float duration = -1;
    int frame = -2;
    EXPECT_EQ(image, loader.ReadImage(XMLNodeFindChild(e, "a"), "image", &duration, &frame));
    EXPECT_EQ(16, image->GetFrameWidth()) << "64 / 4, and a frames_y below 2 counts as 1";
    EXPECT_EQ(32, image->GetFrameHeight());
    EXPECT_FLOAT_EQ(0.5f, duration) << "2 seconds over 4 frames";
    EXPECT_EQ(3, frame);
    EXPECT_EQ(image, loader.ReadImage(XMLNodeFindChild(e, "b"), "image", &duration, &frame));
    // Without the attributes the results are set to 1 second and no frame, overwriting the 0.5 and
    // 3 left by the read before.
    EXPECT_FLOAT_EQ(1.0f, duration);
    EXPECT_EQ(-1, frame);
    // One from AddSurface and one from each of the two successful reads.
    EXPECT_EQ(3, owner.provider.RefsOf(image)) << "each read carries a reference for the caller";
    // Null is accepted for both results. The three failures differ: a path the provider does not
    // know, an image without a path, and no child of the name asked for.
    EXPECT_EQ(nullptr, loader.ReadImage(XMLNodeFindChild(e, "c"), "image", nullptr, nullptr));
    EXPECT_EQ(nullptr, loader.ReadImage(XMLNodeFindChild(e, "d"), "image", nullptr, nullptr));
    EXPECT_EQ(nullptr, loader.ReadImage(XMLNodeFindChild(e, "a"), "picture", nullptr, nullptr));
    loader.Release();

    // The document wrapper: a second parse frees the first; attribute nodes have no children.
    std::string second = "<x a=\"1\"/>";
    // The nodes reached through e belong to the first document and must not be used after this.
    ASSERT_EQ(1, doc.Parse(&second[0], (int)second.size()));
    EXPECT_STREQ("x", XMLNodeGetName(doc.GetDocumentRoot()));
    // Attributes come as child nodes, so the first child of an element without content is its
    // attribute. Read by path, the same attribute is written "$a".
    CKolvarXMLDataNode* attribute = XMLNodeFirstChild(doc.GetDocumentRoot());
    ASSERT_NE(nullptr, attribute);
    EXPECT_EQ(nullptr, XMLNodeFirstChild(attribute));
    EXPECT_EQ(1, XMLNodeGetInt(doc.GetDocumentRoot(), "$a", 0));
    doc.SetOwner(&owner);
    // The failed load also drops the document parsed before, and FreeDocument may then be called
    // with nothing left to free.
    EXPECT_EQ(8, doc.LoadFile("nowhere.xml"));
    EXPECT_FALSE(doc.HasDocument());
    doc.FreeDocument();
    // The provider frees nothing, so the surface is released and deleted here by the test that
    // created it.
    image->Release();
    delete image;
}
