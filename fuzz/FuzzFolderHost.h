// The platform host of a fuzz target that reads one file from the user data folder: the folder is
// made once per process under /tmp and removed, with that file, at exit. One such host per target.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "../tests/app/FolderPlatformHost.h"

// The host over "/tmp/<stem>.XXXXXX"; fileName is the file the target writes there.
inline CFolderPlatformHost& FuzzFolderHost(const char* stem, const char* fileName)
{
    static CFolderPlatformHost* host = nullptr;
    static std::string file;
    if (!host) {
        std::string pattern = std::string("/tmp/") + stem + ".XXXXXX";
        if (!mkdtemp(&pattern[0]))
            abort();
        host = new CFolderPlatformHost(pattern);
        file = host->m_folder + "/" + fileName;
        atexit([] {
            unlink(file.c_str());
            rmdir(host->m_folder.c_str());
        });
    }
    return *host;
}
