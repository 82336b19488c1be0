// IKivoSessionHost: what the network session needs of the application that owns it: the hosted
// game's identity, language texts and tables, device strings, screen size, theme and folders, and
// the few application services the received messages call. CKivoplayApplication implements it
// (the game identity from its game state); tests use a small fake.
#pragma once

#include "KolvarString.h"

class CKivoLanguage;
class IKolvarRunnableHost;
struct CKivoChatRecord;
struct CKivoDeviceInfo;

class IKivoSessionHost {
public:
    virtual ~IKivoSessionHost() {}

    // ---- The hosted game ----
    virtual int GetGameId() = 0;
    virtual CKolvarString GetGameVersion() = 0;
    // Non-zero for the full edition.
    virtual int IsFullVersion() = 0;
    virtual int GetMinPlayers() = 0;
    virtual int GetMaxPlayers() = 0;
    // The game's application key (31 lower-case letters and digits, a setting); never printed.
    virtual CKolvarString GetApplicationKey() = 0;
    // The game state's reseller id, or "Ravu" when that is empty.
    virtual CKolvarString GetResellerId() = 0;
    // The game's own language pack, or null when it has none.
    virtual CKivoLanguage* GetGameLanguage() = 0;

    // ---- Platform ----
    // The platform language (current language and its table of packs).
    virtual CKivoLanguage* GetLanguage() = 0;
    // Text number of the current language; an empty text for a number it does not hold.
    virtual const CKolvarString& GetText(int number) = 0;
    // The device's information strings; never null once the application is initialised.
    virtual CKivoDeviceInfo* GetDeviceInfo() = 0;
    // Size of the application's graphics context in pixels.
    virtual int GetScreenWidth() = 0;
    virtual int GetScreenHeight() = 0;
    // 1 with the current theme's name in name; 0 and name emptied without a theme.
    virtual int GetThemeName(CKolvarString& name) = 0;
    // out = the user data folder joined with fileName; 1, or a failure status with out emptied.
    virtual int GetUserDataPath(CKolvarString& out, const CKolvarString& fileName) = 0;
    // Where the socket engines register their per-frame update.
    virtual IKolvarRunnableHost* GetRunnableHost() = 0;

    // ---- Services the received messages call ----
    // A chat line: incoming 1 for a received record, 0 for the player's own.
    virtual void ShowChatMessage(const CKivoChatRecord& record, int incoming) = 0;
    // The lobby sent the login elsewhere.
    virtual void RedirectLogin(const CKolvarString& host, int port) = 0;
    // Applies a language again (after its pack was stored).
    virtual void SetLanguage(const CKolvarString& code) = 0;
    // Loads and applies a theme (after its pack was stored).
    virtual void SetTheme(const CKolvarString& name) = 0;
};
