// The demo screen that uses every element type (tests/ui/data/all_elements.xml with the product's
// own pictures, packed by mkkmp), built at 800 x 480 and 480 x 800 and drawn on the GLES2 screen
// of a window on the test display: every type builds its class, web_view builds nothing, an
// unknown type is a plain transparent widget, a reload reuses the kept widgets, every widget
// survives Clone with an equal property dump, and the frame is written to build/screenshots for
// review.
#include "../graphics/FakePaletteProvider.h"
#include "../graphics/GlesTestWindow.h"

#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "Alignment.h"
#include "AspectLayout.h"
#include "Bubble.h"
#include "Divider.h"
#include "Expandable.h"
#include "FrameWidget.h"
#include "GameXMLLoader.h"
#include "GradientWidget.h"
#include "InfiniteList.h"
#include "KolvarBitmapFont.h"
#include "KolvarGraphicsProvider.h"
#include "LoaderTestSupport.h"
#include "PageButton.h"
#include "PageView.h"
#include "PieWidget.h"
#include "ProgressBar.h"
#include "RatioDivider.h"
#include "RotatingImageWidget.h"
#include "RunningList.h"
#include "Slider.h"
#include "TextWidget.h"
#include "WebButton.h"

namespace {

// Builds the demo screen from a pack made for each test, draws it in a real GLES2 window and
// checks the widget tree and some pixels. The AllElements fixture opens window, screen, font, pack
// and loader in that order and takes them down after the widgets that use them. CDemoProvider
// supplies pictures and the font while the loader builds the tree. Properties turns a widget into
// one line of text, which lets the clone test compare whole subtrees as strings. Each test runs
// once in landscape and once in portrait.
class CScreenGraphics : public IKolvarGraphicsProvider {
public:
    explicit CScreenGraphics(CKolvarGraphicsExt_GLES2* screen) : m_screen(screen) {}
    IKolvarGraphicsContext* GetGraphicsContext() override { return m_screen; }
    CKolvarGraphicsExt_GLES2* GetGraphicsExt() const override { return m_screen; }

private:
    CKolvarGraphicsExt_GLES2* m_screen;
};

// The fake provider that also decodes the pack's pictures into textured surfaces on first use and
// hands out the engine's default font for every font name.
class CDemoProvider : public CFakeProvider {
public:
    // Set by the fixture before the user interface is built and freed in its TearDown; the
    // provider only hands it out.
    CKolvarBitmapFont* font = nullptr;

    CKolvarSurface* GetSurface(const CKolvarString& name, CKolvarRect* rect) override
    {
        // The base class knows the surfaces added earlier, so each picture is decoded once and
        // later requests get the same surface.
        if (CKolvarSurface* held = CFakeProvider::GetSurface(name, rect))
            return held;
        uint8_t* bytes = nullptr;
        // LoadFile allocates the buffer, and this method has to free it with delete[] once the
        // picture is decoded.
        const int size = LoadFile(name, bytes);
        if (size <= 0)
            return nullptr;
        CKolvarSurface* s = CKolvarSurface::New();
        CFakePaletteProvider palette;
        CKolvarSurfaceDesc options(0, 0, KE_PIXELFORMAT_RGBA8888);
        // The texture is only made when decoding worked, and it needs the fixture's GL context.
        const bool ok = s->LoadImageFromMemory(&palette, bytes, size, &options) == 1 &&
                        s->CreateTexture(GL_RGBA, GL_UNSIGNED_BYTE, 0) == 1;
        delete[] bytes;
        if (!ok) {
            // A picture that is in the pack but does not decode fails the test by name; returning
            // null alone could pass as a widget without a picture.
            ADD_FAILURE() << Narrow(name);
            delete s;
            return nullptr;
        }
        AddSurface(name, s);
        // This counts the reference handed to the caller, as GetFont does for the font. AddSurface
        // only makes the picture findable for the next request.
        AddRef(s);
        return s;
    }
    CKolvarBitmapFont* GetFont(const CKolvarString&) override
    {
        AddRef(font);
        return font;
    }
};

class CDemoOwner : public CFakeOwner {
public:
    CDemoProvider demo;
    // The loader asks the owner for its provider, so this override is what brings the pack's
    // pictures and the font into the tree.
    IKivoUIResourceProvider* GetResourceProvider() override { return &demo; }
};

// Every widget below root (itself included) in tree order.
void Walk(CWidget* w, const std::function<void(CWidget*)>& visit)
{
    // A parent is visited before its children. The child list is read again at each step, so a
    // visitor must not add or remove children.
    visit(w);
    for (int i = 0; i < w->GetChildren().count; ++i)
        Walk(w->GetChildren().data[i], visit);
}

// The widget's rect on the screen: rects are kept in their parent's coordinates.
CKolvarRect ScreenRect(CWidget* w)
{
    CKolvarRect r = w->GetRect();
    // Each ancestor adds its left and top edge. A widget at (10, 5) in a parent at (100, 50) under
    // a root at (0, 0) ends up at (110, 55).
    for (CWidget* p = w->GetParent(); p; p = p->GetParent())
        r.Translate(p->GetRect().left, p->GetRect().top);
    return r;
}

std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

std::string Num(float v)
{
    // The g format keeps six significant digits, so differences beyond those do not show up in a
    // property dump.
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// What a copy must keep of a widget: its kind, rect, flags and name, and each class's own settings.
// asCopy gives what a copy of the widget is: the infinite and running lists copy as plain grid
// layouts. A scrolling area's hit flags follow its scroll setting in a copy, so the setting stands
// for them.
std::string Properties(CWidget* w, bool asCopy = false)
{
    // Both lists lose their own kind when cloned, so with asCopy they are written under the name
    // of the plain grid their copy will be.
    const bool list = CInfiniteList::Cast(w) || CRunningList::Cast(w);
    const char* kind = asCopy && list ? "grid_layout" : nullptr;
    std::string flags = FlagText(w);
    // The first two flag characters are kept and the hit flags after them dropped; the scroll
    // setting is added further down.
    if (CSlideArea::Cast(w))
        flags = flags.substr(0, 2);
    std::string p = (kind ? std::string(kind) : Narrow(w->GetType()->GetName().GetText())) + " " +
                    Narrow(w->GetName()) + " " + Rect(w->GetRect()) + " " + flags + " blend " +
                    Hex(w->GetBlendColor());
    // The checks are separate ifs, not a chain, so a widget that several Casts accept gets the
    // settings of each. For images, masks and fonts the dump says only whether one is set.
    if (CImageWidget* i = CImageWidget::Cast(w))
        p += " image " + std::to_string(i->GetImage() != nullptr) + " flags " + Hex(i->GetDrawFlags()) +
             " frame " + Num(i->GetFrameDuration());
    if (CButton* b = CButton::Cast(w))
        p += " hit " + Num(b->GetHitAreaSize()) + " delay " + Num(b->GetClickDelay()) + " cancel " +
             std::to_string(b->IsCancellable());
    if (CWebButton* b = CWebButton::Cast(w))
        p += " url " + Narrow(b->GetUrl());
    if (CPageButton* b = CPageButton::Cast(w))
        p += " target " + Narrow(b->GetTarget()) + " page " + Narrow(b->GetPageName());
    if (CExpandable* e = CExpandable::Cast(w))
        p += " presets " + std::to_string(e->GetPresetCount()) + " time " + Num(e->GetTransitionTime());
    if (CBubble* b = CBubble::Cast(w))
        p += " arrow " + std::to_string(b->GetArrow());
    if (CFrameWidget* f = CFrameWidget::Cast(w))
        p += " mask " + std::to_string(f->GetMaskImage() != nullptr) + " border " +
             std::to_string(f->GetBorderImage() != nullptr);
    if (CGradientWidget* g = CGradientWidget::Cast(w))
        p += " colours " + Hex(g->GetColor1()) + " " + Hex(g->GetColor2());
    if (CProgressBar* b = CProgressBar::Cast(w))
        p += " value " + Num(b->GetValue()) + " low " + Num(b->GetLowLimit()) + " side " + std::to_string(b->GetSide()) +
             " bars " + std::to_string(b->GetProgressImage() != nullptr);
    if (CRotatingImageWidget* r = CRotatingImageWidget::Cast(w))
        p += " speed " + Num(r->GetSpeed()) + " steps " + std::to_string(r->GetSteps());
    if (CPieWidget* pie = CPieWidget::Cast(w))
        p += " pie " + Hex(pie->GetColor()) + " " + Num(pie->GetAngle()) + " " + std::to_string(pie->GetSegments());
    if (CTextWidget* t = CTextWidget::Cast(w))
        p += " text " + Narrow(t->GetShownText()) + " " + Hex(t->GetColor()) + " " + Hex(t->GetDisplayColor()) + " " +
             Hex(t->GetAlignment()) + " input " + std::to_string(t->GetInputType()) + " font " +
             std::to_string(t->GetFont() != nullptr);
    if (CSlider* s = CSlider::Cast(w))
        p += " range " + Num(s->GetMin()) + ".." + Num(s->GetMax()) + " value " + Num(s->GetValue());
    if (CSlideArea* s = CSlideArea::Cast(w))
        p += " scroll " + std::to_string(s->IsScrollEnabled());
    if (CGridLayout* g = CGridLayout::Cast(w))
        p += " grid " + std::to_string(g->GetColumns()) + "x" + std::to_string(g->GetRows()) + " mode " +
             std::to_string(g->GetLayoutMode()) + " spacing " + std::to_string(g->GetSpacingY());
    // A list's copy still has the grid settings written just above but no item limit or batch
    // size, so the expected text has to end here.
    if (asCopy && list)
        return p;
    if (CRunningList* r = CRunningList::Cast(w))
        p += " max " + std::to_string(r->GetMaxItemCount()) + " to " + std::to_string(r->GetExpandsTo());
    if (CInfiniteList* l = CInfiniteList::Cast(w))
        p += " batch " + std::to_string(l->GetBatchSize());
    if (CDivider* d = CDivider::Cast(w))
        p += " divider " + std::to_string(d->GetOrientation()) + " " + Num(d->GetAspect());
    if (CRatioDivider* r = CRatioDivider::Cast(w))
        p += " ratio " + Num(r->GetRatio()) + " " + std::to_string(r->GetOrientation());
    if (CAspectLayout* a = CAspectLayout::Cast(w))
        p += " aspect " + Num(a->GetAspect()) + " " + Num(a->GetPositioning());
    if (CAlignment* a = CAlignment::Cast(w))
        p += " alignment " + std::to_string(a->GetAlignment());
    if (CPageView* v = CPageView::Cast(w))
        p += " history " + std::to_string(v->GetHistoryMaxSize());
    return p;
}

std::string SubtreeProperties(CWidget* root, bool asCopy)
{
    std::string out;
    // One line per widget in tree order means that equal texts also prove the same number and
    // order of children.
    Walk(root, [&](CWidget* w) { out += Properties(w, asCopy) + "\n"; });
    return out;
}

// Each path is used twice: below assets/images for the source file, and with a leading slash as
// the entry name. A picture the screen needs has to be listed here to get into the pack.
const char* const kPictures[] = {
    "ui/panel.png",          "ui/panel-raised.png",     "ui/frame.png",           "ui/button-normal.png",
    "ui/button-secondary.png", "ui/scrollbar-thumb.png", "ui/loading.png",        "ui/list-row.png",
    "ui/toast.png",          "match/timerbar-track.png", "match/timerbar-fill.png", "icons/icon-trophy.png",
    "icons/icon-sound-on.png", "icons/icon-player.png",  "icons/icon-music-on.png", "icons/icon-chat.png",
    "icons/icon-gift.png",   "icons/icon-coin.png",     "icons/icon-shop.png",    "icons/icon-message.png",
    "icons/icon-follow.png",
};

class AllElements : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    CTestWindow window;
    CKolvarGraphicsExt_GLES2 screen;
    // Keeps only a pointer to the screen, so it is declared after it.
    CScreenGraphics graphics{&screen};
    CDemoOwner owner;
    CGameXMLLoader game;
    // Stays null until SetUp has built the tree. TearDown also runs after a skipped or failed
    // SetUp and uses this to tell what there is to delete.
    CWidget* root = nullptr;
    std::string scratch;
    int width = 0, height = 0;

    void SetUp() override
    {
        KOLVAR_SKIP_WITHOUT_DISPLAY();
        width = GetParam().first;
        height = GetParam().second;
        // The order matters from here on: the screen is initialised on an open window, and the
        // font is loaded through that screen.
        ASSERT_TRUE(window.Open(width, height));
        ASSERT_EQ(1, screen.Init(&window));
        PinGlDriver();
        ASSERT_EQ(1, screen.Resize(width, height));
        owner.demo.font = CKolvarBitmapFont::New();
        ASSERT_EQ(1, owner.demo.font->LoadDefault(&graphics));
        owner.demo.Hold(owner.demo.font);

        scratch = ScratchDir();
        ASSERT_FALSE(scratch.empty());
        // Pairs of entry name and source file, with the layout first and the pictures added in the
        // loop.
        std::vector<std::pair<std::string, std::string>> entries = {
            {"/all_elements.xml", std::string(KOLVAR_TEST_DIR) + "/data/all_elements.xml"}};
        for (const char* p : kPictures)
            entries.push_back({std::string("/") + p, std::string(KOLVAR_BINARY_DIR) + "/assets/images/" + p});
        ASSERT_TRUE(BuildPack(scratch + "/all_elements.kmp", entries));
        ASSERT_EQ(1, owner.demo.AddMediaPack((scratch + "/all_elements.kmp").c_str(), 1, 0));
        // The owner has to be known before CreateUI, because building the widgets asks it for
        // pictures and fonts.
        ASSERT_EQ(1, game.SetContext(&owner, nullptr, nullptr));
        ASSERT_EQ(1, game.Load("all_elements.xml"));
        root = game.CreateUI(width, height, nullptr);
        ASSERT_NE(nullptr, root);
    }
    void TearDown() override
    {
        // The widgets go first, since they use the programs, pictures and font that are released
        // after them.
        if (root) {
            root->Shutdown();
            delete root;
        }
        game.Release();
        for (auto& p : owner.demo.programs) {
            p.second->Release();
            delete p.second;
        }
        // The fake provider only counts: what it holds (pictures, radial gradients) goes here.
        std::set<CKolvarSurface*> held;
        // The same surface can be held under more than one name; the set makes sure each is
        // deleted once.
        for (auto& s : owner.demo.surfaces)
            held.insert(s.second);
        for (CKolvarSurface* s : held) {
            s->Release();
            delete s;
        }
        if (owner.demo.font) {
            owner.demo.font->Unload();
            delete owner.demo.font;
        }
        // The screen and window close last, so the textures and programs above are released while
        // their context still exists.
        screen.Shutdown();
        window.Close();
        // An empty path means no directory was made, and there is nothing to remove.
        if (!scratch.empty())
            std::system(("rm -rf '" + scratch + "'").c_str());
    }
    // The tests pass paths that start with two slashes, which find a name at any depth below the
    // root.
    CWidget* Find(const char* path) { return root->FindByPath(CKolvarString(path)); }

    // Updates and draws a few frames (first updates take templates and build the frame program).
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            root->Update(0.05f);
            // Opaque black covers the previous frame, so the pixels read later come from the last
            // Render alone.
            screen.FillRect(0xFF000000u, nullptr);
            root->Render(&screen);
        }
    }
    CRGB Read(int x, int y)
    {
        uint8_t p[4] = {0, 0, 0, 0};
        // GL counts rows from the bottom and widgets from the top, so the row is turned over: with
        // a height of 480, y = 0 reads row 479.
        glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return CRGB{p[0], p[1], p[2]};
    }
    // The frame as a PNG in build/screenshots, by way of a PPM and ImageMagick.
    std::string Save()
    {
        // The cast comes first, so the product is computed in size_t. Rows of 4-byte pixels need
        // no padding under GL's default alignment, so this size is exact.
        std::vector<uint8_t> rgba((size_t)width * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        const std::string dir = std::string(KOLVAR_BINARY_DIR) + "/screenshots";
        std::system(("mkdir -p '" + dir + "'").c_str());
        const std::string stem = dir + "/all_elements_" + std::to_string(width) + "x" + std::to_string(height);
        FILE* f = std::fopen((stem + ".ppm").c_str(), "wb");
        if (!f)
            return "";
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        // Rows are written from the last to the first because GL delivers the bottom row first.
        // PPM has no alpha, so 3 of each 4 bytes are written.
        for (int y = height - 1; y >= 0; --y)
            for (int x = 0; x < width; ++x)
                std::fwrite(&rgba[((size_t)y * width + x) * 4], 1, 3, f);
        std::fclose(f);
        // If the conversion fails, the PPM stays as the result, so the picture does not depend on
        // ImageMagick being installed.
        if (std::system(("convert '" + stem + ".ppm' '" + stem + ".png' 2>/dev/null").c_str()) == 0)
            return stem + ".png";
        return stem + ".ppm";
    }
};

}  // namespace

TEST_P(AllElements, EveryTypeBuildsItsClassAndTheScreenDraws)
{
    // Each element type of the table, by the class its factory makes.
    const std::vector<std::pair<const char*, const CWidgetType*>> kinds = {
        {"sound", CWidgetTypes::ToggleButton()},       {"help", CWidgetTypes::WebButton()},
        {"backdrop", CWidgetTypes::Gradient()},        {"title", CWidgetTypes::TextWidget()},
        {"pages", CWidgetTypes::PageView()},           {"tab_news", CWidgetTypes::PageButton()},
        {"friends_scroll", CWidgetTypes::SlideArea()}, {"friend_grid", CWidgetTypes::GridLayout()},
        {"volume_row", CWidgetTypes::Divider()},       {"level_row", CWidgetTypes::RatioDivider()},
        {"avatar_box", CWidgetTypes::AspectLayout()},  {"actions", CWidgetTypes::Alignment()},
        {"more", CWidgetTypes::Expandable()},          {"profile_panel", CWidgetTypes::Frame()},
        {"archive", CWidgetTypes::InfiniteList()},     {"news_feed", CWidgetTypes::RunningList()},
        {"volume", CWidgetTypes::Slider()},            {"level_bar", CWidgetTypes::ProgressBar()},
        {"turn_timer", CWidgetTypes::Pie()},           {"spinner", CWidgetTypes::RotatingImage()},
        {"tip", CWidgetTypes::Bubble()},               {"play", CWidgetTypes::Button()},
        {"trophy", CWidgetTypes::Image()},
    };
    std::map<std::string, CWidget*> byName;
    // A name that occurs twice keeps the widget visited last, so the names in the table are meant
    // to be unique on the screen.
    Walk(root, [&](CWidget* w) { byName[Narrow(w->GetName())] = w; });
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.first);
        ASSERT_EQ(1u, byName.count(k.first));
        // Types are compared by address, which asks for exactly this class; a widget of a derived
        // class would not pass.
        EXPECT_EQ(k.second, byName[k.first]->GetType());
    }
    EXPECT_EQ(0u, byName.count("login_view")) << "web_view builds nothing";
    EXPECT_EQ(0u, byName.count("never_built")) << "nor anything inside it";
    ASSERT_EQ(1u, byName.count("badge"));
    EXPECT_EQ(CWidgetTypes::Widget(), byName["badge"]->GetType()) << "an unknown type is a plain widget";
    EXPECT_TRUE(byName["badge"]->IsTransparent());
    EXPECT_EQ(2, CPageView::Cast(byName["pages"])->GetTransitionCount());
    EXPECT_EQ(2, CExpandable::Cast(byName["more"])->GetPresetCount());

    // The bar gets a value before the first frame, so its fill is visible in the screenshot.
    CProgressBar::Cast(byName["level_bar"])->SetValue(0.65f);
    Frames(3);
    EXPECT_NE(nullptr, CFrameWidget::Cast(byName["profile_panel"])->GetProgram()) << "drawn by its shader";
    EXPECT_EQ(1u, owner.demo.programs.size()) << "both panels share one program";

    // A few landmarks: the pie's amber, the panels' dark glass over the backdrop.
    const CKolvarRect pie = ScreenRect(byName["turn_timer"]);
    // The point lies a quarter of the width in from the left at half height, away from the centre.
    // For a pie from x = 100 to 140 that is x = 110.
    const CRGB amber = Read(pie.left + (pie.right - pie.left) / 4, (pie.top + pie.bottom) / 2);
    EXPECT_TRUE(Near(amber, CRGB{255, 181, 59}, 6)) << amber;
    const CKolvarRect panel = ScreenRect(byName["profile_panel"]);
    // This point is 30 pixels in from the right edge and a quarter of the way down: with top 100
    // and bottom 300 it is y = 150.
    const CRGB glass = Read(panel.right - 30, (panel.top * 3 + panel.bottom) / 4);
    // The glass lets the backdrop through, so its colour is only bounded: little red, and more
    // blue than red.
    EXPECT_LT(glass.r, 90) << glass;
    EXPECT_GT(glass.b, glass.r) << glass;
    const std::string shot = Save();
    EXPECT_FALSE(shot.empty());
    std::printf("screenshot: %s\n", shot.c_str());
}

TEST_P(AllElements, EveryWidgetSurvivesClone)
{
    // One update runs first, so that the widgets are cloned in the state they have on a running
    // screen.
    Frames(1);
    int checked = 0;
    std::set<std::string> kinds;
    Walk(root, [&](CWidget* w) {
        // This return, like a failed assertion in the lambda, leaves only the current visit; the
        // walk goes on with the next widget.
        if (w == root)
            return;
        CWidget* copy = w->Clone();
        ASSERT_NE(nullptr, copy) << Narrow(w->GetName());
        // The original is written as its copy should look, and the copy as it is. A running list
        // is thus expected to match a plain grid layout. As every widget is cloned with its
        // subtree, inner widgets are checked again as part of their parents.
        EXPECT_EQ(SubtreeProperties(w, true), SubtreeProperties(copy, false));
        kinds.insert(Narrow(w->GetType()->GetName().GetText()));
        // The copy was never put into the tree, so the test owns it and has to shut it down before
        // deleting it.
        copy->Shutdown();
        delete copy;
        ++checked;
    });
    // A minimum count keeps the test from passing on a screen that came out nearly empty.
    EXPECT_GT(checked, 60);
    EXPECT_EQ(24u, kinds.size()) << "the 23 classes of the element types and plain widgets";
}

TEST_P(AllElements, AReloadReusesTheKeptWidgets)
{
    // The widgets with a unique name keep their state over a reload; the others are built anew.
    const char* const kept[] = {"//pages", "//news_feed", "//volume", "//level_bar"};
    std::map<std::string, CWidget*> before;
    for (const char* path : kept) {
        // The addresses are the evidence for reuse, so they are taken before the reload and
        // compared with what the same paths find after it.
        before[path] = Find(path);
        ASSERT_NE(nullptr, before[path]) << path;
    }
    // Both values differ from what the reload is expected to show for a fresh element, so the
    // checks below can tell a kept value from one applied again.
    CSlider::Cast(Find("//volume"))->SetValue(3.0f);
    CProgressBar::Cast(Find("//level_bar"))->SetValue(0.25f);
    CWidget* play = Find("//play");
    CWidget* old = root;
    // The old tree is handed to the loader, which takes the kept widgets out of it. The test does
    // not touch or delete it afterwards, and TearDown only deletes the new root.
    root = game.CreateUI(width, height, old);
    ASSERT_NE(nullptr, root);
    for (const char* path : kept)
        EXPECT_EQ(before[path], Find(path)) << path;
    // The two kept widgets behave differently: the bar stays at the 0.25 set above, while the
    // slider goes from 3 back to 7.
    EXPECT_FLOAT_EQ(0.25f, CProgressBar::Cast(Find("//level_bar"))->GetValue()) << "state kept";
    EXPECT_FLOAT_EQ(7.0f, CSlider::Cast(Find("//volume"))->GetValue()) << "the element's value applied again";
    ASSERT_NE(nullptr, Find("//play"));
    // Only the class is checked, not the address, since a new widget may happen to get the memory
    // of a deleted one.
    EXPECT_NE(nullptr, CButton::Cast(Find("//play")));
    (void)play;
    // Updating and drawing the new tree exercises the kept widgets under their new parents.
    Frames(2);
}

INSTANTIATE_TEST_SUITE_P(BothOrientations, AllElements,
                         ::testing::Values(std::make_pair(800, 480), std::make_pair(480, 800)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& info) {
                             // The size becomes the end of the test's name, such as 800x480.
                             // GoogleTest accepts only letters, digits and underscores there.
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });
