// The application a fuzzed network session runs in: the game's identity, no language, no folders
// (so nothing from the input is ever written), and a runnable host that only marks registrations.
#pragma once

#include "KivoSessionHost.h"
#include "KolvarRunnable.h"
#include "KolvarRunnableHost.h"
#include "KolvarString.h"

// One object plays both roles: GetRunnableHost hands out this same host, so a session's
// registrations come back here. The answers are fixed, which keeps a run dependent on the fuzz
// input and not on the machine.
class CFuzzHost : public IKivoSessionHost, public IKolvarRunnableHost {
public:
    int GetGameId() override { return 28; }
    CKolvarString GetGameVersion() override { return CKolvarString("2.15"); }
    int IsFullVersion() override { return 0; }
    int GetMinPlayers() override { return 2; }
    int GetMaxPlayers() override { return 2; }
    CKolvarString GetApplicationKey() override { return CKolvarString(); }
    CKolvarString GetResellerId() override { return CKolvarString("Ravu"); }
    CKivoLanguage* GetGameLanguage() override { return nullptr; }
    CKivoLanguage* GetLanguage() override { return nullptr; }
    // Returns a reference, so the empty string has to be a member that lives as long as the host.
    const CKolvarString& GetText(int) override { return m_empty; }
    CKivoDeviceInfo* GetDeviceInfo() override { return nullptr; }
    int GetScreenWidth() override { return 800; }
    int GetScreenHeight() override { return 480; }
    int GetThemeName(CKolvarString& name) override
    {
        name.Clear();
        return 0;
    }
    int GetUserDataPath(CKolvarString& out, const CKolvarString&) override
    {
        // Emptied before the non-zero return, so a caller that ignores the result finds no stale
        // path in it.
        out.Clear();
        return 9;
    }
    IKolvarRunnableHost* GetRunnableHost() override { return this; }
    void ShowChatMessage(const CKivoChatRecord&, int) override {}
    void RedirectLogin(const CKolvarString&, int) override {}
    void SetLanguage(const CKolvarString&) override {}
    void SetTheme(const CKolvarString&) override {}
    // Keeps no pointer and runs nothing: the flag on the runnable is the whole registration, and
    // ownership stays with the caller.
    void AddRunnable(IKolvarRunnable* runnable) override { runnable->m_registered = 1; }
    void RemoveRunnable(IKolvarRunnable* runnable) override { runnable->m_registered = 0; }

private:
    CKolvarString m_empty;
};
