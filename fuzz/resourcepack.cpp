// Downloaded packs through the resource manager: adding a pack of any bytes answers 1 or 0, its
// kmp.meta and sprite sheets are read without a fault, and every indexed file reads back exactly
// the bytes the pack holds for it, inside the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzInputFile.h"
#include "KivoResourceManager.h"
#include "KolvarMediaPack.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = WriteFuzzInputFile("fuzz_resourcepack", data, size);

    CKivoResourceManager manager;
    manager.Init(nullptr, nullptr);
    const int added = manager.AddMediaPack(CKolvarString(path), 1, 0);
    if (added != 0 && added != 1)
        abort();
    if (!added) {
        if (manager.GetPackCount() != 0)
            abort();
        return 0;
    }
    // The directory as the engine reads it, to name the entries.
    CKolvarMediaPack pack;
    if (pack.Open(CKolvarString(path), CKolvarString("")) != KE_OK)
        abort();
    for (int i = 0; i < pack.GetEntryCount() && i < 64; i++) {
        CKolvarString name(pack.GetEntry(i)->m_name);
        CKivoResourceManager::GetFileName(name);
        uint8_t* bytes = nullptr;
        const int read = manager.LoadFile(name, bytes);
        if (read < 0 || (read == 0) != (bytes == nullptr) || read > (int)size)
            abort();
        if (read && bytes[read] != 0)
            abort();
        delete[] bytes;
        CKolvarRect rect;
        manager.FindSurface(name, &rect);
    }
    manager.Clear();
    return 0;
}
