// What the menu state's tests share: a game state and a session that record what reaches them, a
// quiet connection, the menu layer's factory and an application that holds only the given packs
// and a settings store in the private home.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../app/AppTestSupport.h"
#include "../app/FakeNetworkSession.h"
#include "KivoHostedGame.h"
#include "KivoMenuState.h"
#include "KivoNetConnection.h"
#include "KivoSessionFactory.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "KolvarApplication.h"

using Log = std::vector<std::string>;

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

// The application with only what the menu needs: the test's pack, a settings store in the private
// home; the quits and idle resets are counted, not acted on.
class CMenuTestApplication : public CKivoplayApplication {
public:
    explicit CMenuTestApplication(const std::string& pack) : m_packs{pack} {}
    explicit CMenuTestApplication(const std::vector<std::string>& packs) : m_packs(packs) {}
    int OnInit() override
    {
        SetFrameMode(KE_FRAME_MODE_IDLE, 3000);
        CKivoResourceManager::Init(this, nullptr);
        for (const std::string& pack : m_packs) {
            if (AddMediaPack(CKolvarString(pack.c_str()), 1, 0) != 1)
                return 8;
        }
        CKivoStats* stats = new CKivoStats;
        stats->Init(this);
        SetStatsForTesting(stats);
        return KE_OK;
    }
    void Quit() override { ++quits; }
    void ResetIdle() override { ++idleResets; }
    int quits = 0;
    int idleResets = 0;

private:
    std::vector<std::string> m_packs;
};

inline bool HaveDisplay()
{
    return std::getenv("DISPLAY") != nullptr;
}

#define MENU_SKIP_WITHOUT_DISPLAY()                                               \
    do {                                                                          \
        if (!HaveDisplay()) {                                                     \
            if (std::getenv("KOLVAR_REQUIRE_DISPLAY"))                            \
                FAIL() << "no X display, though this run requires one";          \
            GTEST_SKIP() << "no X display";                                       \
        }                                                                         \
    } while (0)
