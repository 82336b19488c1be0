// What the platform's stores and services need of the application that owns them: the user data
// folder, the program's folder, the settings store and the palette that icons are decoded with. CKivoplayApplication
// implements it; tests use a small fake that points the user data folder at a scratch directory.
#pragma once

class CKivoStats;
class CKolvarString;
class IKolvarPaletteProvider;

class IKivoPlatformHost {
public:
    virtual ~IKivoPlatformHost() {}

    // out = the user data folder joined with fileName; 1, or a failure status with out emptied.
    virtual int GetUserDataPath(CKolvarString& out, const CKolvarString& fileName) = 0;
    // The application's settings store, or null while it has none.
    virtual CKivoStats* GetStats() = 0;
    // out = the program's own folder with its trailing "/", then name (KE_ResolveAppPath).
    virtual void ResolveAppPath(CKolvarString& out, const CKolvarString& name) = 0;
    // The palette provider images are decoded with, or null where none exists.
    virtual IKolvarPaletteProvider* GetPaletteProvider() = 0;
};
