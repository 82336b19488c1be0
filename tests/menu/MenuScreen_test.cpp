// The shipped menu screen: the program's own packs ("zodozuvarav.kmp" with "menu_root.xml", the
// lobby pictures and the fonts) loaded by the real application at 800 x 480 and 480 x 800. Every
// lookup of assets/menu/lookups.txt reaches a widget of its class, and every page, shown in turn,
// keeps its widgets on screen and its texts inside their boxes; each page is written to
// build/screenshots/menu/ for review.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <X11/Xlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Bubble.h"
#include "Expandable.h"
#include "Button.h"
#include "ImageWidget.h"
#include "InfiniteList.h"
#include "KolvarBitmapFont.h"
#include "MenuTestSupport.h"
#include "PageButton.h"
#include "PageView.h"
#include "PieWidget.h"
#include "RotatingImageWidget.h"
#include "RunningList.h"
#include "TextWidget.h"
#include "ToggleButton.h"
#include "WebButton.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MENU_TEST_WITH_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MENU_TEST_WITH_LSAN 1
#endif
#ifdef MENU_TEST_WITH_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace menutest;

std::vector<std::string> ShippedPacks()
{
    const std::string bin = std::string(KOLVAR_BINARY_DIR) + "/bin/";
    return {bin + "zodozuvarav.kmp", bin + "dezezerad_480.kmp", bin + "zuredorav_480.kmp"};
}

// The class a lookup must reach, by the element type the screen description names.
const std::map<std::string, std::function<bool(CWidget*)>>& Casts()
{
    static const std::map<std::string, std::function<bool(CWidget*)>> casts = {
        {"widget", [](CWidget* w) { return w != nullptr; }},
        {"image", [](CWidget* w) { return CImageWidget::Cast(w) != nullptr; }},
        {"button", [](CWidget* w) { return CButton::Cast(w) != nullptr; }},
        {"toggle_button", [](CWidget* w) { return CToggleButton::Cast(w) != nullptr; }},
        {"page_button", [](CWidget* w) { return CPageButton::Cast(w) != nullptr; }},
        {"web_button", [](CWidget* w) { return CWebButton::Cast(w) != nullptr; }},
        {"text", [](CWidget* w) { return CTextWidget::Cast(w) != nullptr; }},
        {"page_layout", [](CWidget* w) { return CPageView::Cast(w) != nullptr; }},
        {"infinite_list", [](CWidget* w) { return CInfiniteList::Cast(w) != nullptr; }},
        {"running_list", [](CWidget* w) { return CRunningList::Cast(w) != nullptr; }},
        {"bubble", [](CWidget* w) { return CBubble::Cast(w) != nullptr; }},
        {"pie", [](CWidget* w) { return CPieWidget::Cast(w) != nullptr; }},
        {"rotating_image", [](CWidget* w) { return CRotatingImageWidget::Cast(w) != nullptr; }},
        {"expand_layout", [](CWidget* w) { return CExpandable::Cast(w) != nullptr; }},
    };
    return casts;
}

struct CLookup {
    int line;
    std::string path, start, type;
};

std::vector<CLookup> ReadLookups()
{
    std::ifstream in(std::string(KOLVAR_SOURCE_DIR) + "/assets/menu/lookups.txt");
    std::vector<CLookup> out;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream fields(text);
        CLookup l{line, "", "", ""};
        fields >> l.path >> l.start >> l.type;
        out.push_back(l);
    }
    return out;
}

// The application with the shipped packs, its session and menu, in a private home.
class CShippedMenu {
public:
    CShippedMenu(int width, int height) : m_factory(log), m_width(width), m_height(height)
    {
        IKolvarApplication::SetUserHomeForTesting(m_home.Path().c_str());
        IKivoSessionFactory::Install(&m_factory);
        app.reset(new CMenuTestApplication(ShippedPacks()));
        game = new CRecordingGame(log);
        started = app->Init(nullptr, width, height, game) == KE_OK;
        if (!started) {
            delete game;
            return;
        }
        app->CreateSession();
        menu = dynamic_cast<CKivoMenuState*>(app->GetMenu());
        // The window opens at the device's 800 x 480; another size is a turn of the device: the
        // window and the screen take the new size and the menu builds its screen again.
        if (menu && (width != 800 || height != 480)) {
            XResizeWindow(app->GetDisplay(), app->GetWindow(), unsigned(width), unsigned(height));
            XSync(app->GetDisplay(), False);
            app->OnResize(width, height);
            rebuilt = menu->RebuildMenu();
        }
    }
    ~CShippedMenu()
    {
        if (started)
            app->Close();
        app.reset();
        IKivoSessionFactory::Install(nullptr);
        IKolvarApplication::SetUserHomeForTesting(nullptr);
    }
    CWidget* Start(const std::string& start)
    {
        if (start == "root")
            return menu->GetUIRoot();
        if (start == "pages")
            return menu->GetPageView();
        return menu->GetPageView() ? menu->GetPageView()->FindChild(CKolvarString(start.c_str()), -1) : nullptr;
    }
    void Settle()
    {
        for (int k = 0; k < 40; ++k)
            menu->Update(1.0f / 30);
        menu->GetPageView()->FinishTransitions();
        menu->Update(1.0f / 30);
    }
    // Drawn into a framebuffer of the screen's size: a window taller than the test's X screen has
    // no pixels below the screen's edge.
    void Screenshot(const std::string& file)
    {
        GLuint framebuffer = 0, colour = 0;
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGenFramebuffers(1, &framebuffer);
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
        glViewport(0, 0, m_width, m_height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        menu->Render();
        std::vector<uint8_t> pixels(size_t(m_width) * m_height * 4);
        glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &colour);
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << m_width << " " << m_height << "\n255\n";
        for (int y = m_height - 1; y >= 0; --y)
            for (int x = 0; x < m_width; ++x)
                out.write(reinterpret_cast<const char*>(&pixels[(size_t(y) * m_width + x) * 4]), 3);
    }

    Log log;
    std::unique_ptr<CMenuTestApplication> app;
    CRecordingGame* game = nullptr;
    CKivoMenuState* menu = nullptr;
    bool started = false;
    int rebuilt = 1;

private:
    CScratchFolder m_home;
    CMenuTestFactory m_factory;
    int m_width, m_height;
};

// Every visible widget under w: off screen, or a text that does not fit its box, is a fault.
// Rects count from the parent's corner; (ox, oy) is that corner on screen.
void CheckOnScreen(CWidget* w, int width, int height, const std::string& where, std::vector<std::string>& faults,
                   int ox = 0, int oy = 0)
{
    if (!w || !w->IsVisible())
        return;
    CKolvarRect r = w->GetRect();
    r.Translate(ox, oy);
    const std::string name = where + "/" + Narrow(w->GetName());
    if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height)
        faults.push_back(name + " is off screen");
    if (CTextWidget* text = CTextWidget::Cast(w)) {
        const CKolvarString& shown = text->GetShownText();
        if (text->GetFont() && shown.GetLength() > 0) {
            // Measured as drawn: broken at the box's width, so a text too long grows in height.
            CKolvarRect box;
            box.Set(0, 0, r.right - r.left, 100000);
            text->GetFont()->MeasureText(box, shown);
            if (box.right - box.left > r.right - r.left || box.bottom - box.top > r.bottom - r.top + 4)
                faults.push_back(name + " does not fit: " + Narrow(shown));
        }
    }
    CKolvarArray<CWidget*>& children = w->GetChildren();
    for (int i = 0; i < children.count; ++i)
        CheckOnScreen(children.data[i], width, height, name, faults, r.left, r.top);
}

struct CSize {
    int width, height;
};
const CSize kSizes[] = {{800, 480}, {480, 800}};

}  // namespace

TEST(MenuScreen, BothAreasBuildAndEveryLookupReachesItsClass)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    const std::vector<CLookup> lookups = ReadLookups();
    ASSERT_GT(lookups.size(), 20u);
    for (const CSize& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        CShippedMenu run(size.width, size.height);
        ASSERT_TRUE(run.started);
        ASSERT_NE(nullptr, run.menu);
        EXPECT_EQ(0, run.app->quits);
        EXPECT_EQ(1, run.rebuilt);
        ASSERT_NE(nullptr, run.menu->GetUIRoot());
        EXPECT_EQ(size.width, run.menu->GetUIRoot()->GetWidth());
        EXPECT_EQ(size.height, run.menu->GetUIRoot()->GetHeight());
        EXPECT_EQ(1, run.menu->BuildMenuUI(nullptr));
        // Before any navigation the page view shows its first page, the login page; the build
        // itself opens the loading dialog.
        EXPECT_EQ("loginscreen_root", Narrow(run.menu->GetPageView()->GetChildren().data[0]->GetName()));
        for (const CLookup& l : lookups) {
            SCOPED_TRACE("lookups.txt:" + std::to_string(l.line) + " " + l.path);
            auto cast = Casts().find(l.type);
            ASSERT_NE(Casts().end(), cast) << "unknown type " << l.type;
            CWidget* start = run.Start(l.start);
            ASSERT_NE(nullptr, start) << "no start " << l.start;
            CWidget* found = start->FindByPath(CKolvarString(l.path.c_str()));
            EXPECT_TRUE(cast->second(found)) << (found ? "wrong class" : "not found");
        }
        // A rebuild over the tree keeps the page view by its unique name.
        CWidget* view = run.menu->GetPageView();
        EXPECT_EQ(1, run.menu->RebuildMenu());
        EXPECT_EQ(view, run.menu->GetPageView());
    }
}

TEST(MenuScreen, EveryPageStaysOnScreenWithItsTextsInside)
{
    MENU_SKIP_WITHOUT_DISPLAY();
    const std::string dir = std::string(KOLVAR_BINARY_DIR) + "/screenshots/menu";
    std::filesystem::create_directories(dir);
    for (const CSize& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        CShippedMenu run(size.width, size.height);
        ASSERT_TRUE(run.started);
        ASSERT_NE(nullptr, run.menu);
        run.menu->HideLoadingDialog();
        CPageView* view = run.menu->GetPageView();
        ASSERT_NE(nullptr, view);
        // The pages as a logged-in player sees them: with the platform button, which must stay
        // whole on the screen over every page.
        CWidget* kivo = run.menu->GetUIRoot()->FindChild(CKolvarString("kivo_button_root"), -1);
        ASSERT_NE(nullptr, kivo);
        kivo->SetVisible(true);
        std::vector<std::string> names;
        for (int i = 0; i < view->GetChildren().count; ++i)
            names.push_back(Narrow(view->GetChildren().data[i]->GetName()));
        ASSERT_EQ(24u, names.size());
        std::vector<std::string> faults;
        CheckOnScreen(kivo, size.width, size.height, "", faults);
        for (const std::string& name : names) {
#ifdef MENU_TEST_WITH_LSAN
            // The software GL driver compiles the draws of a page's pictures and type into code of
            // its own on first use, and the leak checker cannot trace those blocks to the driver:
            // each page is drawn once unchecked; the drawing that is read back is checked.
            __lsan_disable();
            run.menu->ShowPage(CKolvarString(name.c_str()), true);
            run.Settle();
            run.menu->Render();
            __lsan_enable();
#endif
            run.menu->ShowPage(CKolvarString(name.c_str()), true);
            run.Settle();
            CWidget* page = view->GetCurrentPage();
            ASSERT_NE(nullptr, page);
            EXPECT_EQ(name, Narrow(page->GetName()));
            // The error page's text is the error's own: one as long as the server's is shown,
            // so that its box is checked and seen.
            if (name == "generic_error_dialog") {
                CTextWidget* error = CTextWidget::Cast(page->FindChild(CKolvarString("error-text"), -1));
                ASSERT_NE(nullptr, error);
                error->SetText(CKolvarString("The connection to the server was lost. Check your network "
                                             "and try again."));
                run.Settle();
            }
            CheckOnScreen(page, size.width, size.height, "", faults);
            run.Screenshot(dir + "/" + name + "-" + std::to_string(size.width) + "x" + std::to_string(size.height) +
                           ".ppm");
        }
        // The game's own screen (the overlay closed) with the platform button, its join bubble and
        // the dialog box over it; then the confirm box.
        run.menu->ShowMenu(false);
        const std::string suffix = "-" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".ppm";
        CWidget* root = run.menu->GetUIRoot();
        for (const std::vector<const char*>& shown : std::vector<std::vector<const char*>>{
                 {"kivo_button_root", "bubble_join", "dialog_box"}, {"kivo_button_root", "confirm_box"}}) {
            for (const char* name : shown) {
                CWidget* w = root->FindChild(CKolvarString(name), -1);
                ASSERT_NE(nullptr, w) << name;
                w->SetVisible(true);
            }
            CTextWidget* bubble = CTextWidget::Cast(root->FindByPath(CKolvarString("//bubble_join//bubble-text")));
            ASSERT_NE(nullptr, bubble);
            bubble->SetText(CKolvarString("Ann is waiting for a match"));
            run.Settle();
            for (const char* name : {"kivo_button_root", "dialog_box", "confirm_box"})
                CheckOnScreen(root->FindChild(CKolvarString(name), 0), size.width, size.height, "", faults);
            run.Screenshot(dir + "/overlay-" + shown.back() + suffix);
            for (const char* name : shown)
                root->FindChild(CKolvarString(name), -1)->SetVisible(false);
        }
        EXPECT_EQ(std::vector<std::string>{}, faults);
    }
}

TEST(MenuScreen, TheScreenChecksActionListIsTheMenusOwn)
{
    std::ifstream in(std::string(KOLVAR_SOURCE_DIR) + "/tools/assets/menu-actions.txt");
    std::vector<std::string> listed;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            listed.push_back(line);
    std::vector<std::string> registered;
    for (int i = 0; i < CKivoMenuState::kActionCount; ++i)
        registered.push_back(CKivoMenuState::kActions[i].name);
    EXPECT_EQ(registered, listed);
}
