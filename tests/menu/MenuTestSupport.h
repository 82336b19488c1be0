// What the menu tests share: the real application on the test X server with a private home and a
// pack of the test's own "menu_root.xml", a game state and a network session that record what
// reaches them, and the run that holds them together.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../app/AppTestSupport.h"
#include "../app/FakeNetworkSession.h"
#include "KivoHostedGame.h"
#include "KivoMenuState.h"
#include "KivoNetConnection.h"
#include "KivoNetworkSession.h"
#include "KivoSessionFactory.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "KolvarApplication.h"
#include "KivoOverlay.h"
#include "MenuTestApplication.h"
#include "PageView.h"
#include "TextWidget.h"

namespace menutest {

using Log = std::vector<std::string>;

// The ids as "1,2,3".
inline std::string Ids(const CKolvarArray<int>& ids)
{
    std::string out;
    for (int i = 0; i < ids.count; ++i)
        out += (i ? "," : "") + std::to_string(ids.data[i]);
    return out;
}

// A 2x2 RGBA picture.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x11, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x84, 0x41, 0x08, 0x0c, 0x01, 0x45, 0xcc, 0x07,
    0xf9, 0xca, 0x27, 0x19, 0xcf, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Every call the menu makes on the game, one line each.
class CRecordingGame : public CKivoHostedGame {
public:
    explicit CRecordingGame(Log& log) : m_log(log) {}
    int Enter() override
    {
        m_log.push_back("enter");
        return 1;
    }
    void Leave() override { m_log.push_back("leave"); }
    int IsFullVersion() override { return full; }
    int IsMatchActive() override { return 0; }
    int IsModalShown() override { return modal; }
    void OnMenuOpened() override { m_log.push_back("opened"); }
    void OnMenuClosed() override { m_log.push_back("closed"); }
    void OnGameDataReady() override { m_log.push_back("data ready"); }
    void Render() override { m_log.push_back("render"); }
    int OnPointerDown(int, int x, int y) override { return Pointer("down", x, y); }
    int OnPointerMove(int, int x, int y) override { return Pointer("move", x, y); }
    int OnPointerUp(int, int x, int y) override { return Pointer("up", x, y); }
    int OnChar(int c) override
    {
        m_log.push_back("char " + std::to_string(c));
        return 1;
    }
    int OnKeyDown(int keysym) override
    {
        m_log.push_back("key " + std::to_string(keysym));
        return 1;
    }
    int full = 0;
    int modal = 0;  // the game's box over the screen

private:
    int Pointer(const char* kind, int x, int y)
    {
        m_log.push_back(std::string(kind) + " " + std::to_string(x) + " " + std::to_string(y));
        return 1;
    }
    Log& m_log;
};

// The session's answers to challenges and room requests, into the test's log.
class CRecordingSession : public CFakeNetworkSession {
public:
    explicit CRecordingSession(Log& log) : m_log(log) {}
    void AnswerChallenge(int challengerId, int answer, const CKolvarString& text) override
    {
        m_log.push_back("answer " + std::to_string(challengerId) + " " + std::to_string(answer) + " '" +
                        Narrow(text) + "'");
    }
    int SendLeaveRoom() override
    {
        m_log.push_back("leave room");
        return 1;
    }
    void RequestCoinBalance() override { m_log.push_back("coin balance"); }
    void RequestKeyValue(const CKolvarString& key, KeyValueCallback callback, void* user) override
    {
        m_log.push_back("value " + Narrow(key));
        lastCallback = callback;
        lastUser = user;
    }
    KeyValueCallback lastCallback = nullptr;
    void* lastUser = nullptr;
    void Connect(const CKolvarString& host, int port, LoginObserver*) override
    {
        m_log.push_back("connect " + Narrow(host) + " " + std::to_string(port));
    }
    // The login messages as "net ..." lines: [5], [57], [107], [109], [111], [59].
    int SendLogin(const CKolvarString& name, const CKolvarString& digest, LoginObserver*) override
    {
        m_log.push_back("net login " + Narrow(name) + " " + Narrow(digest));
        return 1;
    }
    int RequestLoginNonce(const CKolvarString& name, LoginObserver*) override
    {
        m_log.push_back("net nonce " + Narrow(name));
        return 1;
    }
    void SendConfirmUserName(const CKolvarString& name, LoginObserver*) override
    {
        m_log.push_back("net check " + Narrow(name));
    }
    void SendConfirmEmail(const CKolvarString& account, const CKolvarString& email, const CKolvarString& digest,
                          int type, const CKolvarString& token, const CKolvarString& id, LoginObserver*) override
    {
        m_log.push_back("net account " + Narrow(account) + " " + Narrow(email) + " " + Narrow(digest) + " " +
                        std::to_string(type) + " " + Narrow(token) + " " + Narrow(id));
    }
    int SendExternalLogin(int type, const CKolvarString& a, const CKolvarString& b, const CKolvarString& c,
                          const CKolvarString& d, LoginObserver*) override
    {
        m_log.push_back("net external " + std::to_string(type) + " " + Narrow(a) + " " + Narrow(b) + " " +
                        Narrow(c) + " " + Narrow(d));
        return 1;
    }
    void SendLogout() override { m_log.push_back("net logout"); }
    void RequestItemList(int kind) override { m_log.push_back("net items " + std::to_string(kind)); }
    void RequestImageAndLink(const CKolvarString& key, const CKolvarString& text) override
    {
        m_log.push_back("net image " + Narrow(key) + " '" + Narrow(text) + "'");
    }

private:
    Log& m_log;
};

class CQuietConnection : public IKivoNetConnection {
public:
    int Connect() override { return 1; }
    int EnsureConnected() override { return 1; }
    void Disconnect() override {}
};

// The menu layer's factory with recording stand-ins for the network parts.
class CMenuTestFactory : public IKivoSessionFactory {
public:
    explicit CMenuTestFactory(Log& log) : m_log(log) {}
    IKivoNetConnection* CreateNetConnection() override { return new CQuietConnection; }
    IKivoNetworkSession* CreateNetworkSession() override { return new CRecordingSession(m_log); }
    IKivoMenu* CreateMenuState() override { return new CKivoMenuState; }

private:
    Log& m_log;
};

// The menu layer's factory with quiet connections and a recording session of the test's own kind,
// or the real session once `real` is set (for the runs against the development server).
template <class Session>
class CSessionFactory : public IKivoSessionFactory {
public:
    explicit CSessionFactory(Log& log) : m_log(log) {}
    IKivoNetConnection* CreateNetConnection() override { return new CQuietConnection; }
    IKivoNetworkSession* CreateNetworkSession() override
    {
        if (real)
            return new CKivoNetworkSession;
        return new Session(m_log);
    }
    IKivoMenu* CreateMenuState() override { return new CKivoMenuState; }
    bool real = false;

private:
    Log& m_log;
};

// The toasts as lines of a log that outlives them, in the test's own form of a line.
class CRecordingToasts : public IKivoToastOverlay {
public:
    using Line = std::string (*)(const CKolvarString& text, int kind, float seconds);
    CRecordingToasts(Log& log, Line line) : m_log(log), m_line(line) {}
    void Update(float) override {}
    void Render() override {}
    int IsFinished() override { return 0; }
    int IsShowing() override { return 0; }
    void Release() override {}
    void OnResize(int, int) override {}
    int OnPointerDown(int, int, int) override { return 0; }
    int OnPointerMove(int, int, int) override { return 0; }
    int OnPointerUp(int, int, int) override { return 0; }
    int GetShownKind() override { return 0; }
    void AddToast(const CKolvarString& text, int kind, float seconds) override
    {
        m_log.push_back(m_line(text, kind, seconds));
    }

private:
    Log& m_log;
    Line m_line;
};

inline std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline bool HaveDisplay()
{
    return std::getenv("DISPLAY") != nullptr;
}

#define MENU_SKIP_WITHOUT_DISPLAY()                                               \
    do {                                                                          \
        if (!::menutest::HaveDisplay()) {                                         \
            if (std::getenv("KOLVAR_REQUIRE_DISPLAY"))                            \
                FAIL() << "no X display, though this run requires one";          \
            GTEST_SKIP() << "no X display";                                       \
        }                                                                         \
    } while (0)

// What a run starts with besides its screen.
struct CMenuRunSetup {
    IKivoSessionFactory* factory = nullptr;  // the parts the application makes; null: the recording ones
    bool withTexts = false;  // the English texts built into the build's "bin" folder are loaded
    // The application's frame pacing and texts (see CMenuAppSetup).
    int frameMode = KE_FRAME_MODE_IDLE;
    int framePeriod = 3000;
    TextFormat texts = nullptr;
    // The game the menu hosts, the run's to hand over; null: a recording game over the log.
    CKivoHostedGame* game = nullptr;
    // The log the recording parts write into, where the test's own parts write too; null: the run's.
    Log* log = nullptr;
    // Toasts on the state stack for the run's life.
    IKivoToastOverlay* toasts = nullptr;
};

// A run of the test's own parts, all writing into its log, the texts its own and frames 5 ms apart.
inline CMenuRunSetup OwnPartsSetup(IKivoSessionFactory* factory, Log& log, TextFormat texts, CKivoHostedGame* game)
{
    CMenuRunSetup setup;
    setup.factory = factory;
    setup.frameMode = KE_FRAME_MODE_PERIOD;
    setup.framePeriod = 5;
    setup.texts = texts;
    setup.game = game;
    setup.log = &log;
    return setup;
}

// One application with its window, session and menu over a pack of the given "menu_root.xml".
class CMenuRun {
public:
    // factory: the parts the application makes (null: the recording ones).
    // withTexts: the English texts built into the build's "bin" folder are loaded.
    explicit CMenuRun(const std::string& screen, IKivoSessionFactory* factory = nullptr, bool withTexts = false)
        : CMenuRun(screen, BasicSetup(factory, withTexts))
    {
    }
    CMenuRun(const std::string& screen, const CMenuRunSetup& setup)
        : log(setup.log ? *setup.log : m_ownLog), m_factory(log), m_toasts(setup.toasts)
    {
        IKolvarApplication::SetUserHomeForTesting(m_home.Path().c_str());
        IKivoSessionFactory::Install(setup.factory ? setup.factory : &m_factory);
        pack = m_home.Path("menu.kmp");
        BuildPack(pack, "/menu_root.xml", Bytes(screen));
        CMenuAppSetup appSetup;
        appSetup.packs = {pack};
        appSetup.frameMode = setup.frameMode;
        appSetup.framePeriod = setup.framePeriod;
        appSetup.texts = setup.texts;
        app.reset(new CMenuTestApplication(appSetup));
        if (setup.withTexts)
            app->programFolder = KOLVAR_BINARY_DIR "/bin/";
        CKivoHostedGame* hosted = setup.game;
        if (!hosted)
            hosted = game = new CRecordingGame(log);
        started = app->Init(nullptr, 800, 480, hosted) == KE_OK;
        if (!started) {
            delete hosted;
            game = nullptr;
            return;
        }
        sessionStatus = app->CreateSession();
        menu = dynamic_cast<CKivoMenuState*>(app->GetMenu());
        if (m_toasts)
            app->GetStateStack().SetToasts(m_toasts);
    }
    ~CMenuRun()
    {
        if (started) {
            if (m_toasts)
                app->GetStateStack().SetToasts(nullptr);
            app->Close();
        }
        app.reset();
        IKivoSessionFactory::Install(nullptr);
        IKolvarApplication::SetUserHomeForTesting(nullptr);
    }
    // A pack of another "menu_root.xml" in place of the first.
    void SwapScreen(const std::string& screen, const char* name)
    {
        std::string next = m_home.Path(name);
        BuildPack(next, "/menu_root.xml", Bytes(screen));
        app->RemoveMediaPack(CKolvarString(pack.c_str()), 1);
        ASSERT_EQ(1, app->AddMediaPack(CKolvarString(next.c_str()), 1, 0));
        pack = next;
    }
    CWidget* Find(const char* name) { return menu->GetUIRoot()->FindChild(CKolvarString(name), -1); }
    std::string Page()
    {
        CWidget* page = menu->GetPageView() ? menu->GetPageView()->GetCurrentPage() : nullptr;
        return page ? Narrow(page->GetName()) : "";
    }
    void Go(const char* page) { menu->GetPageView()->NavigateTo(CKolvarString(page)); }
    void Tap(int x, int y)
    {
        EXPECT_EQ(1, menu->OnPointerDown(0, x, y));
        EXPECT_EQ(1, menu->OnPointerMove(0, x, y));
        EXPECT_EQ(1, menu->OnPointerUp(0, x, y));
    }
    std::string Text(const char* path)
    {
        CTextWidget* text = CTextWidget::Cast(menu->GetPageView()->FindByPath(CKolvarString(path)));
        return text ? Narrow(text->GetText()) : "<none>";
    }
    // The loading dialog of Enter closed and the overlay hidden: the game's own screen.
    void CloseOverlay()
    {
        menu->HideLoadingDialog();
        menu->ShowMenu(false);
        log.clear();
    }
    // The application's own frames (its runnables: the links, the session, the states) until
    // done() or the real deadline.
    bool Pump(const std::function<bool()>& done, double seconds = 10.0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            app->Frame();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    Log m_ownLog;

public:
    Log& log;
    std::string pack;
    std::unique_ptr<CMenuTestApplication> app;
    CRecordingGame* game = nullptr;  // the menu's from its Init on; null when the test gave its own
    CKivoMenuState* menu = nullptr;
    bool started = false;
    int sessionStatus = 0;

private:
    static CMenuRunSetup BasicSetup(IKivoSessionFactory* factory, bool withTexts)
    {
        CMenuRunSetup setup;
        setup.factory = factory;
        setup.withTexts = withTexts;
        return setup;
    }
    CScratchFolder m_home;
    CMenuTestFactory m_factory;
    IKivoToastOverlay* m_toasts;
};

}  // namespace menutest
