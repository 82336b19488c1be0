// Media pack directories from outside: Open must answer every input with a status, and lookups and
// entry reads on a pack it accepted must stay inside the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzInputFile.h"
#include "KolvarFile.h"
#include "KolvarMediaPack.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = WriteFuzzInputFile("fuzz_mediapack", data, size);

    CKolvarMediaPack pack;
    const int status = pack.Open(CKolvarString(path), CKolvarString(""));
    if (status != KE_OK) {
        // A refused pack has to look empty: KE_BAD_FORMAT is the one error allowed, with no
        // entries and no stream left behind.
        if (status != KE_BAD_FORMAT || pack.GetEntryCount() != 0 || pack.GetStream())
            abort();
        return 0;
    }
    const int count = pack.GetEntryCount();
    std::vector<uint8_t> buffer;
    for (int i = 0; i < count && i < 64; i++) {
        const CKolvarMediaPackEntry* entry = pack.GetEntry(i);
        if (!entry)
            abort();
        // By name first, then by index with an empty name. The name's answer is checked only for
        // its sign; the size by index is the one used below.
        const int bySize = pack.GetEntrySize(entry->m_name, 0);
        const int byIndex = pack.GetEntrySize(CKolvarString(""), i);
        // The 8 octets before the data are the block's reserved field and size. Summed in 64 bits,
        // a huge offset cannot wrap: offset 20 with size 5 needs a file of 33 octets.
        if (bySize < 0 || byIndex < 0 || int64_t(entry->m_offset) + 8 + byIndex > int64_t(size))
            abort();
        CKolvarFile stream;
        if (stream.ShareStream(pack.GetStream()) != KE_OK)
            abort();
        buffer.resize(byIndex + 1);
        // There is no seek here, so the shared stream must already stand at this entry's data. The
        // lookup by index has to stay the last pack call before the read.
        if (stream.Read(buffer.data(), byIndex) != byIndex)
            abort();
        if (byIndex && memcmp(buffer.data(), data + entry->m_offset + 8, byIndex) != 0)
            abort();
    }
    // One past the last index must give size 0 and no entry, also for a pack of no entries.
    if (pack.GetEntrySize(CKolvarString(""), count) != 0 || pack.GetEntry(count) != nullptr)
        abort();
    return 0;
}
