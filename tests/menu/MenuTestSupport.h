// What the menu tests share: the real application on the test X server with a private home and a
// pack of the test's own "menu_root.xml", a game state and a network session that record what
// reaches them, and the run that holds them together.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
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

// The application with only what the menu needs: the test's pack, a settings store in the private
// home; the quits and idle resets are counted, not acted on.
class CMenuTestApplication : public CKivoplayApplication {
public:
    explicit CMenuTestApplication(const std::string& pack) : m_packs{pack} {}
    // Several packs, added in order: the shipped screen with its pictures and fonts.
    explicit CMenuTestApplication(const std::vector<std::string>& packs) : m_packs(packs) {}
    int OnInit() override
    {
        SetFrameMode(KE_FRAME_MODE_IDLE, 3000);
        CKivoResourceManager::Init(this, nullptr);
        // With a program folder, the platform's settings store and language come first; its own
        // packs are not there, so its status is not this start's.
        if (!programFolder.empty())
            LoadPlatform();
        for (const std::string& pack : m_packs) {
            if (AddMediaPack(CKolvarString(pack.c_str()), 1, 0) != 1)
                return 8;
        }
        if (!GetStats()) {
            CKivoStats* stats = new CKivoStats;
            stats->Init(this);
            SetStatsForTesting(stats);
        }
        return KE_OK;
    }
    // With a program folder set, the program's own files (the language packs) come from there.
    void ResolveAppPath(CKolvarString& out, const CKolvarString& name) override
    {
        if (programFolder.empty()) {
            CKivoplayApplication::ResolveAppPath(out, name);
            return;
        }
        out = CKolvarString(programFolder.c_str());
        out.Append(name);
    }
    // With drawing off a frame steps the application without drawing it.
    void Render() override
    {
        if (drawing)
            CKivoplayApplication::Render();
    }
    void Quit() override { ++quits; }
    std::string programFolder;
    bool drawing = true;
    void ResetIdle() override { ++idleResets; }
    int quits = 0;
    int idleResets = 0;

private:
    std::vector<std::string> m_packs;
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

// One application with its window, session and menu over a pack of the given "menu_root.xml".
class CMenuRun {
public:
    // factory: the parts the application makes (null: the recording ones).
    // withTexts: the English texts built into the build's "bin" folder are loaded.
    explicit CMenuRun(const std::string& screen, IKivoSessionFactory* factory = nullptr, bool withTexts = false)
        : m_factory(log)
    {
        IKolvarApplication::SetUserHomeForTesting(m_home.Path().c_str());
        IKivoSessionFactory::Install(factory ? factory : &m_factory);
        pack = m_home.Path("menu.kmp");
        BuildPack(pack, "/menu_root.xml", Bytes(screen));
        app.reset(new CMenuTestApplication(pack));
        if (withTexts)
            app->programFolder = KOLVAR_BINARY_DIR "/bin/";
        game = new CRecordingGame(log);
        started = app->Init(nullptr, 800, 480, game) == KE_OK;
        if (!started) {
            delete game;
            return;
        }
        sessionStatus = app->CreateSession();
        menu = dynamic_cast<CKivoMenuState*>(app->GetMenu());
    }
    ~CMenuRun()
    {
        if (started)
            app->Close();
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

    Log log;
    std::string pack;
    std::unique_ptr<CMenuTestApplication> app;
    CRecordingGame* game = nullptr;  // the menu's from its Init on
    CKivoMenuState* menu = nullptr;
    bool started = false;
    int sessionStatus = 0;

private:
    CScratchFolder m_home;
    CMenuTestFactory m_factory;
};

}  // namespace menutest
