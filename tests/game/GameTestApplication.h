// An application for the game state that is never shown: a software screen of any size, no sound
// engine, no GL, and the packs named without a folder opened from a folder of the caller's choice.
// Shared by the game-state tests, the fuzz target and the benchmark.
#pragma once

#include <string>
#include <vector>

#include "KivoplayApplication.h"
#include "KolvarSurface.h"
#include "KolvarSurfaceDesc.h"

// Packs named without a folder (plain 0) are opened in the given folder instead of the program's.
class CPackFolderApplication : public CKivoplayApplication {
public:
    CPackFolderApplication(int width, int height, const std::string& packFolder) : m_folder(packFolder)
    {
        const CKolvarSurfaceDesc desc(width, height, KE_PIXELFORMAT_RGBA8888);
        m_hasScreen = m_screen.Create(nullptr, &desc) == 1;
        CKivoResourceManager::Init(this, nullptr);
    }
    ~CPackFolderApplication() override
    {
        CKivoResourceManager::Clear();
        m_screen.Release();
    }
    IKolvarGraphicsContext* GetGraphicsContext() override { return &m_screen; }
    // Never shown: the scene draws in software and makes no GL call.
    CKolvarGraphicsExt_GLES2* GetGraphicsExt() const override { return nullptr; }
    int AddMediaPack(const CKolvarString& path, int plain, int scope) override
    {
        added.push_back(Narrow(path));
        return CKivoplayApplication::AddMediaPack(Resolve(path, plain), 1, scope);
    }
    int RemoveMediaPack(const CKolvarString& path, int plain) override
    {
        removed.push_back(Narrow(path));
        return CKivoplayApplication::RemoveMediaPack(Resolve(path, plain), 1);
    }
    // A pack the program finds beside itself (a language pack) is looked for in the folder too.
    void ResolveAppPath(CKolvarString& out, const CKolvarString& name) override
    {
        const std::string bare = Narrow(name);
        if (bare.size() > 4 && bare.compare(bare.size() - 4, 4, ".kmp") == 0)
            out = Resolve(name, 0);
        else
            CKivoplayApplication::ResolveAppPath(out, name);
    }
    // 1 while the pack of that bare name is added.
    int HasPack(const std::string& name) { return HasMediaPack(CKolvarString((m_folder + "/" + name).c_str())); }
    void ResetIdle() override { ++idleResets; }
    int HasScreen() const { return m_hasScreen; }

    static std::string Narrow(const CKolvarString& text)
    {
        std::string out;
        for (int k = 0; k < text.GetLength(); ++k)
            out += static_cast<char>(text.GetBuffer()[k]);
        return out;
    }

    std::vector<std::string> added, removed;
    int idleResets = 0;

private:
    CKolvarString Resolve(const CKolvarString& path, int plain)
    {
        return plain ? path : CKolvarString((m_folder + "/" + Narrow(path)).c_str());
    }
    std::string m_folder;
    CKolvarSurface m_screen;
    int m_hasScreen = 0;
};
