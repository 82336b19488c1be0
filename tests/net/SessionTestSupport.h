// Helpers of the network session tests: a session host standing in for the application (the
// shipped English language pack, a device of fixed strings, the game's identity), observers that
// record what reaches them, a frame loop with chosen deltas and BER messages of a chosen size.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../app/FolderPlatformHost.h"
#include "KivoChatRecord.h"
#include "KivoDevice.h"
#include "KivoLanguage.h"
#include "KivoNetworkSession.h"
#include "KivoSessionHost.h"
#include "SocketEngine.h"
#include "SocketEngineTestSupport.h"

inline std::string SessionText(const CKolvarString& text)
{
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i)
        out += char(text.GetBuffer()[i] & 0xFF);
    return out;
}

class CFakeSessionHost : public IKivoSessionHost {
public:
    // A test value of the application key's shape; the shipped key is a setting of the build.
    static constexpr const char* kTestKey = "k3y0f7h1rtyon3l0w3rcas3ch4rs00x";

    CFakeSessionHost() : m_platform("/nonexistent", std::string(KOLVAR_BINARY_DIR) + "/bin")
    {
        m_platform.m_stats.Init(&m_platform);
        m_languageReady = m_language.Init(&m_platform, CKolvarString(L"kivolanguage")) == 1;
        m_device.model = CKolvarString("N900");
        m_device.maker = CKolvarString("Kivo");
        m_device.deviceId = CKolvarString("__Kivo_UID0123456789abcdef0123456789ab");
        m_device.systemName = CKolvarString("Maemo");
        m_device.systemVersion = CKolvarString("5.0");
    }

    int GetGameId() override { return gameId; }
    CKolvarString GetGameVersion() override { return CKolvarString("2.15"); }
    int IsFullVersion() override { return fullVersion; }
    int GetMinPlayers() override { return 2; }
    int GetMaxPlayers() override { return 2; }
    CKolvarString GetApplicationKey() override { return CKolvarString(kTestKey); }
    CKolvarString GetResellerId() override { return CKolvarString("Ravu"); }
    CKivoLanguage* GetGameLanguage() override { return gameLanguage; }
    CKivoLanguage* GetLanguage() override { return m_languageReady ? &m_language : nullptr; }
    const CKolvarString& GetText(int number) override { return m_language.GetString(number); }
    CKivoDeviceInfo* GetDeviceInfo() override { return &m_device; }
    int GetScreenWidth() override { return 800; }
    int GetScreenHeight() override { return 480; }
    int GetThemeName(CKolvarString& name) override
    {
        name = CKolvarString("devudizu-rizad");
        return 1;
    }
    int GetUserDataPath(CKolvarString& out, const CKolvarString& fileName) override
    {
        if (userDataFolder.empty())
            return m_platform.GetUserDataPath(out, fileName);
        out = CKolvarString((userDataFolder + "/").c_str());
        out.Append(fileName);
        return 1;
    }
    IKolvarRunnableHost* GetRunnableHost() override { return &runnables; }
    void ShowChatMessage(const CKivoChatRecord& record, int incoming) override
    {
        chats.push_back({record.kind, SessionText(record.text), record.playerId, incoming});
    }
    void RedirectLogin(const CKolvarString& host, int port) override { redirects.push_back(SessionText(host) + ":" + std::to_string(port)); }
    void SetLanguage(const CKolvarString& code) override { languages.push_back(SessionText(code)); }
    void SetTheme(const CKolvarString& name) override { themes.push_back(SessionText(name)); }

    bool LanguageReady() const { return m_languageReady; }

    struct SChat {
        int kind;
        std::string text;
        int playerId;
        int incoming;
    };
    int gameId = 28;
    // A test's own user data folder (empty: the platform host's) and the game's language pack.
    std::string userDataFolder;
    CKivoLanguage* gameLanguage = nullptr;
    int fullVersion = 0;
    CTestRunnableHost runnables;
    std::vector<SChat> chats;
    std::vector<std::string> redirects;
    std::vector<std::string> languages;
    std::vector<std::string> themes;

private:
    CFolderPlatformHost m_platform;
    CKivoLanguage m_language;
    bool m_languageReady = false;
    CKivoDeviceInfo m_device;
};

// "C3" for OnConnectionStateChanged(3), "G256" for OnGameConnectionStateChanged(256).
class CRecordingStatusObserver : public IKivoNetworkSession::StatusObserver {
public:
    void OnConnectionStateChanged(IKivoNetworkSession*, int state) override
    {
        calls.push_back("C" + std::to_string(state));
    }
    void OnGameConnectionStateChanged(IKivoNetworkSession*, int state) override
    {
        calls.push_back("G" + std::to_string(state));
    }
    void OnNotification(IKivoNetworkSession*, int, int, const CKolvarString& text) override
    {
        calls.push_back("N" + SessionText(text));
    }
    std::vector<std::string> calls;
};

class CRecordingLoginObserver : public IKivoNetworkSession::LoginObserver {
public:
    void OnUpdateRequired(IKivoNetworkSession*, const CKolvarString& url) override { calls.push_back("update " + SessionText(url)); }
    void OnLoginError(IKivoNetworkSession*, const CKolvarString& text) override
    {
        calls.push_back("error " + SessionText(text));
    }
    void OnLoginNonce(IKivoNetworkSession* session, const CKolvarString& nonce) override
    {
        calls.push_back("nonce");
        this->nonce = SessionText(nonce);
        if (onNonce)
            onNonce(session, nonce);
    }
    void OnLoggedIn(IKivoNetworkSession*, int ownPlayerId, const CKolvarString& name, const CKolvarString&,
                    const CKolvarString&, const CKolvarString&, int) override
    {
        calls.push_back("in " + std::to_string(ownPlayerId) + " " + SessionText(name));
    }
    void OnConfirmUserNameResult(IKivoNetworkSession*, int result, const CKolvarString&) override
    {
        calls.push_back("name " + std::to_string(result));
    }
    void OnConfirmEmailResult(IKivoNetworkSession*, int result, const CKolvarString&) override
    {
        calls.push_back("mail " + std::to_string(result));
    }
    void OnLoginEvent6(IKivoNetworkSession*) override {}
    void OnLoginEvent7(IKivoNetworkSession*) override {}
    void OnUserNameRequired(IKivoNetworkSession*) override {}

    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    std::vector<std::string> calls;
    std::string nonce;
    std::function<void(IKivoNetworkSession*, const CKolvarString&)> onNonce;
};

// One frame as the application runs it: the runnables (the socket engines) first, then the
// session, with the same delta.
inline void SessionFrame(CFakeSessionHost& host, CKivoNetworkSession& session, float seconds)
{
    std::vector<IKolvarRunnable*> list = host.runnables.list;
    for (IKolvarRunnable* runnable : list)
        runnable->Update(seconds);
    session.Update(seconds);
}

// Frames of 1 ms until done() or the deadline (real time): true when done() held.
inline bool PumpSessionUntil(CFakeSessionHost& host, CKivoNetworkSession& session, const std::function<bool()>& done,
                             double seconds = 10.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        SessionFrame(host, session, 0.001f);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// A message of exactly total octets (2 or more): identifier, definite length in its shortest form,
// content octets counting up from seed; identifier 0xA0 | type (type below 31). Where no one-octet identifier gives that total (259 octets: a content of 256
// takes three length octets, one of 255 two), the two-octet identifier 0xBF, n is used.
inline std::string SizedMessage(int type, int total, int seed = 0)
{
    auto lengthSize = [](int content) {
        return content < 128 ? 1 : content < 256 ? 2 : content < 65536 ? 3 : content < (1 << 24) ? 4 : 5;
    };
    int tagSize = 1, lengthOctets = 1;
    for (tagSize = 1; tagSize <= 2; ++tagSize) {
        for (lengthOctets = 1; lengthOctets <= 5; ++lengthOctets)
            if (lengthSize(total - tagSize - lengthOctets) == lengthOctets)
                break;
        if (lengthOctets <= 5)
            break;
    }
    const int content = total - tagSize - lengthOctets;
    std::string out;
    if (tagSize == 1) {
        out += char(0xA0 | (type & 0x1F));
    } else {
        out += char(0xBF);
        out += char(32 + type % 90);
    }
    if (lengthOctets == 1) {
        out += char(content);
    } else {
        out += char(0x80 | (lengthOctets - 1));
        for (int i = lengthOctets - 2; i >= 0; --i)
            out += char((content >> (8 * i)) & 0xFF);
    }
    out.reserve(size_t(total));
    for (int i = 0; i < content; ++i)
        out += char((seed + i) & 0xFF);
    return out;
}
