// Settings files from disk: Load must answer every input with a status, never read past the file
// nor allocate for lengths it does not hold; whatever it accepted saves and loads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFolderHost.h"
#include "FuzzInputFile.h"
#include "KivoStats.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFolderPlatformHost& host = FuzzFolderHost("fuzz_stats", "stats.dat");
    const std::string path = host.m_folder + "/stats.dat";
    WriteFuzzFile(path.c_str(), data, size);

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
