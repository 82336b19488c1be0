// Settings files from disk: Load must answer every input with a status, never read past the file
// nor allocate for lengths it does not hold; whatever it accepted saves and loads back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "../tests/app/FolderPlatformHost.h"
#include "KivoStats.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

namespace {


CFolderPlatformHost& Host()
{
    static CFolderPlatformHost* host = nullptr;
    if (!host) {
        char pattern[] = "/tmp/fuzz_stats.XXXXXX";
        if (!mkdtemp(pattern))
            abort();
        host = new CFolderPlatformHost(pattern);
        atexit([] {
            unlink((host->m_folder + "/stats.dat").c_str());
            rmdir(host->m_folder.c_str());
        });
    }
    return *host;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFolderPlatformHost& host = Host();
    const std::string path = host.m_folder + "/stats.dat";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);

    CKivoStats stats;
    stats.Init(&host);
    const int status = stats.Load();
    if (status != KE_OK && status != KE_BAD_FORMAT && status != KE_UNSUPPORTED && status != KE_OUT_OF_MEMORY)
        abort();
    int named = 0;
    for (int i = 0; i < stats.GetCount(); ++i)
        named += stats.GetAt(i)->GetName().GetLength() > 0;
    if (stats.Save() != KE_OK)
        abort();
    CKivoStats again;
    again.Init(&host);
    if (again.Load() != KE_OK || again.GetCount() != named)
        abort();
    return 0;
}
