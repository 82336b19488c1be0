// A platform host for tests, fuzz targets and benchmarks: the user data folder and the program's
// folder are folders of the caller's choice, and the settings store is its own.
#pragma once

#include <string>

#include "KivoPlatformHost.h"
#include "KivoStats.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

class CFolderPlatformHost : public IKivoPlatformHost {
public:
    explicit CFolderPlatformHost(const std::string& folder, const std::string& programFolder = "/nonexistent")
        : m_folder(folder), m_programFolder(programFolder)
    {
    }
    int GetUserDataPath(CKolvarString& out, const CKolvarString& fileName) override
    {
        if (m_folder.empty()) {
            out = CKolvarString();
            return KE_SYSTEM_FAILED;
        }
        out = CKolvarString(m_folder.c_str());
        out.AppendChar(u'/');
        out.Append(fileName);
        return KE_OK;
    }
    CKivoStats* GetStats() override { return &m_stats; }
    void ResolveAppPath(CKolvarString& out, const CKolvarString& name) override
    {
        out = CKolvarString(m_programFolder.c_str());
        out.AppendChar(u'/');
        out.Append(name);
    }
    IKolvarPaletteProvider* GetPaletteProvider() override { return nullptr; }

    std::string m_folder;
    std::string m_programFolder;
    CKivoStats m_stats;
};
