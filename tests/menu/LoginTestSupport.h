// The login controller's test bench: the platform application without a window (its settings in
// a scratch home, the session host's answers from the network tests' host), the real network
// session made by the real factory, a development server of the test's own, a controller whose
// screens record what they are asked to show, and a frame loop with chosen deltas.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../platform/net/KivoSessionFactory.h"
#include "../net/DevServerFixture.h"
#include "../net/SessionTestSupport.h"
#include "KivoStats.h"
#include "KivoplayApplication.h"
#include "LoginController.h"

class CRecordingLoginController;

// The application with the session host's answers of the network tests: the English pack, a
// device of fixed strings, a test application key, a runnable list the test steps.
class CLoginTestApplication : public CKivoplayApplication {
public:
    int GetGameId() override { return host.GetGameId(); }
    CKolvarString GetGameVersion() override { return host.GetGameVersion(); }
    int IsFullVersion() override { return host.IsFullVersion(); }
    int GetMinPlayers() override { return 2; }
    int GetMaxPlayers() override { return 2; }
    CKolvarString GetApplicationKey() override { return host.GetApplicationKey(); }
    CKolvarString GetResellerId() override { return host.GetResellerId(); }
    CKivoLanguage* GetGameLanguage() override { return nullptr; }
    CKivoLanguage* GetLanguage() override { return host.GetLanguage(); }
    const CKolvarString& GetText(int number) override { return host.GetText(number); }
    CKivoDeviceInfo* GetDeviceInfo() override { return host.GetDeviceInfo(); }
    int GetScreenWidth() override { return 800; }
    int GetScreenHeight() override { return 480; }
    int GetThemeName(CKolvarString& name) override { return host.GetThemeName(name); }
    IKolvarRunnableHost* GetRunnableHost() override { return &host.runnables; }
    void ShowChatMessage(const CKivoChatRecord&, int) override {}
    // The menu state hands a redirect to its controller; here the test's controller takes it.
    void RedirectLogin(const CKolvarString& host, int port) override;
    void SetLanguage(const CKolvarString&) override {}
    void SetTheme(const CKolvarString&) override {}

    CFakeSessionHost host;
    CLoginController* controller = nullptr;
};

inline void CLoginTestApplication::RedirectLogin(const CKolvarString& redirectHost, int port)
{
    if (controller)
        controller->Redirect(redirectHost, port);
}

// The controller with screens that write one line per call: "error T/M/F" with the language text
// numbers of title and message (or the message itself in quotes when it is no text of the pack),
// "ok NAME new", "checked OK T", "update URL", "reset", "loggedout", "screen", "page".
class CRecordingLoginController : public CLoginController {
public:
    explicit CRecordingLoginController(CLoginTestApplication* application) : m_application(application) {}

    void OnLoginSucceeded(const CKolvarString& name, const CKolvarString&, int newAccount) override
    {
        calls.push_back("ok " + SessionText(name) + " " + std::to_string(newAccount));
    }
    void ShowLoginError(const CKolvarString& title, const CKolvarString& message, int flags,
                        const CKolvarString& url) override
    {
        calls.push_back("error " + Number(title) + "/" + Number(message) + "/" + std::to_string(flags) +
                        (url.GetLength() ? " " + SessionText(url) : std::string()));
    }
    void ShowLoginScreen() override { calls.push_back("screen"); }
    void ShowUpdateRequired(const CKolvarString& url) override { calls.push_back("update " + SessionText(url)); }
    void ResetLoginScreen() override { calls.push_back("reset"); }
    void OnUserNameChecked(int ok, const CKolvarString& text) override
    {
        calls.push_back("checked " + std::to_string(ok) + " " + (ok ? SessionText(text) : Number(text)));
    }
    void OnLoggedOut() override
    {
        calls.push_back("loggedout");
        if (onLoggedOut)
            onLoggedOut();
    }
    void ShowExternalLoginPage() override { calls.push_back("page"); }

    // The calls that begin with prefix.
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& call : calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                out.push_back(call);
        return out;
    }

    std::vector<std::string> calls;
    std::function<void()> onLoggedOut;

private:
    // The number of the pack text equal to text, or the text in quotes.
    std::string Number(const CKolvarString& text) const
    {
        if (text.GetLength() > 0)
            for (int n = 1; n < 200; ++n)
                if (m_application->GetText(n).Compare(text) == 0)
                    return std::to_string(n);
        return "\"" + SessionText(text) + "\"";
    }

    CLoginTestApplication* m_application;
};

class LoginControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_app.host.LanguageReady()) << "the English pack is built into " KOLVAR_BINARY_DIR "/bin";
        char folder[] = "/tmp/kivomenu_homeXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_home = folder;
        IKolvarApplication::SetUserHomeForTesting(m_home.c_str());
        m_app.SetTitle(CKolvarString("Zuzudeve Capture"));
        IKivoSessionFactory::Install(&m_factory);
        m_stats = new CKivoStats;
        m_stats->Init(&m_app);
        m_app.SetStatsForTesting(m_stats);
    }
    void TearDown() override
    {
        m_controller.reset();
        m_app.controller = nullptr;
        m_app.OnExit();
        IKivoSessionFactory::Install(nullptr);
        IKolvarApplication::SetUserHomeForTesting(nullptr);
        std::system(("rm -rf '" + m_home + "'").c_str());
    }

    bool StartServer(const std::vector<std::string>& arguments = {})
    {
        if (!m_server.Start(arguments)) {
            ADD_FAILURE() << m_server.ErrorText();
            return false;
        }
        return true;
    }

    // A new controller on the application, aimed at the test's server (first Deinit of the last).
    CRecordingLoginController& NewController()
    {
        m_controller.reset();
        m_controller.reset(new CRecordingLoginController(&m_app));
        m_app.controller = m_controller.get();
        m_controller->SetDefaultServer(CKolvarString("127.0.0.1"), m_server.Port("lobby"));
        EXPECT_EQ(1, m_controller->Init(&m_app));
        return *m_controller;
    }

    // One frame: the runnables (the links' engines, the relogin timer), then the session.
    void Frame(float seconds)
    {
        std::vector<IKolvarRunnable*>& list = m_app.host.runnables.list;
        // Read again after every call: a runnable may add or remove runnables, the timer may make
        // a new session.
        for (size_t i = 0; i < list.size(); ++i)
            list[i]->Update(seconds);
        m_app.UpdateSession(seconds);
    }
    // Frames of the given delta (0: the timers stand still) until done() or the real deadline.
    bool Pump(const std::function<bool()>& done, float delta = 0.0f, double seconds = 10.0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            Frame(delta);
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    void Settle(double seconds = 0.3)
    {
        Pump([] { return false; }, 0.0f, seconds);
    }
    int State()
    {
        IKivoNetworkSession* session = m_app.GetNetworkSession();
        return session ? (session->GetStatus() & 0xFF) : -1;
    }
    size_t CallCount(const std::string& prefix) { return m_controller->Calls(prefix).size(); }
    bool WaitCalls(const std::string& prefix, size_t count, double seconds = 10.0)
    {
        return Pump([&] { return CallCount(prefix) >= count; }, 0.0f, seconds);
    }

    // The server's view of the next message of that type, its elements after "ok LINK ".
    std::string Elements(int type, double seconds = 5.0)
    {
        char line[64];
        std::snprintf(line, sizeof line, "wait %d %g", type, seconds);
        // The server's wait blocks its control channel only: frames go on meanwhile on this side
        // only between commands, so a short wait is polled.
        std::string answer;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            std::snprintf(line, sizeof line, "wait %d 0.05", type);
            answer = m_server.Control(line);
            if (answer != "timeout" || std::chrono::steady_clock::now() > end)
                break;
            Frame(0.0f);
        }
        if (answer.compare(0, 3, "ok ") != 0)
            return answer;
        const size_t space = answer.find(' ', 3);
        return space == std::string::npos ? std::string() : answer.substr(space + 1);
    }
    // The types of the messages the server received, in order, from its log.
    std::vector<int> ReceivedTypes(const std::string& log)
    {
        std::vector<int> types;
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            if (line.find("\"direction\": \"in\"") == std::string::npos)
                continue;
            const size_t at = line.find("\"type\": ");
            if (at != std::string::npos)
                types.push_back(std::atoi(line.c_str() + at + 8));
        }
        return types;
    }
    std::vector<int> ReceivedTypes() { return ReceivedTypes(m_server.LogPath()); }
    // Lobby connections the server accepted so far.
    int Connections(const std::string& log)
    {
        std::ifstream in(log);
        std::string line;
        int count = 0;
        while (std::getline(in, line))
            if (line.find("\"event\": \"open\"") != std::string::npos && line.find("\"lobby\"") != std::string::npos)
                ++count;
        return count;
    }
    int Connections() { return Connections(m_server.LogPath()); }

    std::string StatsPath() const { return m_home + "/.Zuzudeve_Capture/stats.dat"; }
    // What the checker prints of stats.dat (Python's struct): the modes, then entry -> "TYPE VALUE".
    std::map<std::string, std::string> ReadStats()
    {
        std::map<std::string, std::string> out;
        std::istringstream lines(RunChecker("stats '" + StatsPath() + "'"));
        std::string line;
        while (std::getline(lines, line)) {
            const size_t space = line.find(' ');
            if (space != std::string::npos)
                out[line.substr(0, space)] = line.substr(space + 1);
        }
        return out;
    }
    // "match" when the saved digest is MD5(password + the server's salt for name), by hashlib.
    std::string CheckSavedDigest(const std::string& name, const std::string& password)
    {
        std::string out = RunChecker("digest '" + StatsPath() + "' " + std::to_string(m_server.Port("lobby")) + " '" +
                                     name + "' '" + password + "'");
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    std::string RunChecker(const std::string& arguments)
    {
        const std::string command = std::string("KOLVAR_SOURCE_DIR='" KOLVAR_SOURCE_DIR "' " KOLVAR_PYTHON " '")
                                    + KOLVAR_TEST_DIR + "/stats_check.py' " + arguments;
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            size_t got;
            while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                out.append(buffer, got);
            pclose(pipe);
        }
        return out;
    }
    std::string FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    CLoginTestApplication m_app;
    CKivoSessionFactory m_factory;
    CKivoStats* m_stats = nullptr;
    DevServerFixture m_server;
    std::unique_ptr<CRecordingLoginController> m_controller;
    std::string m_home;
};
