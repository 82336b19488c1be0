// What the UI toolkit needs of the platform above it. The platform application implements
// IKivoUIOwner (and hands out its language and device through IKivoUILanguage and IKivoUIDevice);
// its resource manager implements IKivoUIResourceProvider. The toolkit includes nothing of the
// platform itself, and tests drive it with small fakes of these interfaces.
#pragma once

#include <cstdint>

#include "KolvarString.h"

class CKolvar3DProgram;
class CKolvarBitmapFont;
class CKolvarRect;
class CKolvarSurface;
class CRaviZudaz;
class IKolvarApplication;
class IKolvarSoundSource;

// The device's six information strings, in the device's order; the platform's device fills it, the
// screen loader reads systemName.
struct CKivoDeviceInfo {
    CKolvarString model;
    CKolvarString maker;
    CKolvarString deviceId;
    CKolvarString systemName;     // "Linux (Maemo)" on the handheld
    CKolvarString systemVersion;
    CKolvarString extra;
};

// The device services the toolkit calls: timed vibrations of action sequences, the web button's
// page, the screen loader's device condition. Failures are the device's to swallow.
class IKivoUIDevice {
public:
    virtual ~IKivoUIDevice() {}
    virtual CKivoDeviceInfo GetInfo() = 0;
    // Nothing for an empty text.
    virtual void OpenUrl(const CKolvarString& url) = 0;
    // Only while vibration is switched on; the value is passed through.
    virtual void Vibrate(int value) = 0;
};

// The current language: numbered texts, its code and the text flags its pack names
// (KE_TEXT_RIGHT, KE_TEXT_RIGHT_TO_LEFT, KE_BLT_CENTER_Y).
class IKivoUILanguage {
public:
    virtual ~IKivoUILanguage() {}
    // "X-X" for an index outside the table.
    virtual CKolvarString GetString(int index) = 0;
    virtual CKolvarString GetCode() = 0;
    virtual uint32_t GetFlags() = 0;
};

// Shared images, fonts, sounds, programs, files and packs, reference-counted by the provider. A
// Release* that answers 0 means the provider does not know the object: the caller still owns it and
// releases and deletes it itself. A Release* that drops the last reference frees the object and sets
// the caller's pointer to null.
class IKivoUIResourceProvider {
public:
    virtual ~IKivoUIResourceProvider() {}

    // plain 1 takes the path as given, 0 resolves it next to the program. 1, or 0 when it cannot
    // be opened.
    virtual int AddMediaPack(const CKolvarString& path, int plain, int scope) = 0;
    // The whole entry or file in a new[] buffer the caller delete[]s; its size, or 0 and no buffer.
    virtual int LoadFile(const CKolvarString& name, uint8_t*& buffer) = 0;

    // Null for an empty or unknown name; otherwise one reference more for the caller.
    virtual CKolvarSurface* GetSurface(const CKolvarString& name, CKolvarRect* rect) = 0;
    // Registers a surface the caller made, with one reference.
    virtual void AddSurface(const CKolvarString& name, CKolvarSurface* surface) = 0;
    // 1 for null or a held surface (one reference more); 0 when it is not held.
    virtual int AddRefSurface(CKolvarSurface* surface) = 0;
    virtual int ReleaseSurface(CKolvarSurface*& surface) = 0;

    virtual CKolvarBitmapFont* GetFont(const CKolvarString& name) = 0;
    virtual int AddRefFont(CKolvarBitmapFont* font) = 0;
    virtual int ReleaseFont(CKolvarBitmapFont*& font) = 0;

    virtual IKolvarSoundSource* GetSound(const CKolvarString& name, int flags, int parameter) = 0;
    virtual int ReleaseSound(IKolvarSoundSource*& sound) = 0;

    virtual CKolvar3DProgram* GetProgram(const CKolvarString& name) = 0;
    virtual void SetProgram(const CKolvarString& name, CKolvar3DProgram* program) = 0;
    virtual int ReleaseProgram(CKolvar3DProgram*& program) = 0;
};

// The owner of a screen: the platform application. Widgets and loaders reach the theme, the
// language, the device, the identities that links carry and the engine application through it.
class IKivoUIOwner {
public:
    virtual ~IKivoUIOwner() {}

    // The engine application: graphics context, palette, idle clock.
    virtual IKolvarApplication* GetApplication() = 0;
    // The resource manager that widgets the loaders build get as their provider.
    virtual IKivoUIResourceProvider* GetResourceProvider() = 0;
    // Null before the first theme is loaded.
    virtual CRaviZudaz* GetTheme() = 0;
    virtual IKivoUILanguage* GetLanguage() = 0;
    virtual IKivoUIDevice* GetDevice() = 0;
    virtual int GetGameId() = 0;
    virtual int GetReleaseId() = 0;
    // "Ravu" when the game names none.
    virtual CKolvarString GetResellerId() = 0;
    // Empty before login. Never printed.
    virtual CKolvarString GetSessionToken() = 0;
    virtual CKolvarString GetLinkCheck() = 0;
    // out = fileName in the user data folder (created when missing): the engine application's
    // GetUserDataPath. 1, or 9 with out emptied when the user has no home.
    virtual int GetUserDataPath(CKolvarString& out, const CKolvarString& fileName) = 0;
};
