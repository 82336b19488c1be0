// Language packs from outside (downloaded into the user data folder): the input is the text of a
// pack's first entry. The header, the digest and the table must be read without a crash, a hang or
// a read past the text, and every number must give a text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzFolderHost.h"
#include "FuzzInputFile.h"
#include "KivoLanguage.h"
#include "KivoStats.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The pack lies in the user data folder, as a downloaded one would; no settings store.
    CFolderPlatformHost& host = FuzzFolderHost("fuzz_language", "kivolanguage_en.kmp");
    // A pack of one entry holding the input: "KMP2", count, {name length, name, offset}, then the
    // block {4 reserved bytes, size, data}.
    static const char kName[] = "/kivolanguage_en.txt";
    std::vector<uint8_t> pack = {'K', 'M', 'P', '2'};
    Put32(pack, 1);
    const uint16_t nameLength = sizeof kName - 1;
    pack.push_back(static_cast<uint8_t>(nameLength));
    pack.push_back(static_cast<uint8_t>(nameLength >> 8));
    pack.insert(pack.end(), kName, kName + nameLength);
    Put32(pack, static_cast<uint32_t>(pack.size() + 4));
    Put32(pack, 0);
    Put32(pack, static_cast<uint32_t>(size));
    pack.insert(pack.end(), data, data + size);
    WriteFuzzFile((host.m_folder + "/kivolanguage_en.kmp").c_str(), pack.data(), pack.size());

    CKivoLanguage language;
    const int status = language.Init(&host, CKolvarString(L"kivolanguage"));
    if (status == KE_OK) {
        if (language.GetStringCount() > CKivoLanguage::MAX_TEXTS || !language.GetCurrent())
            abort();
        unsigned sum = 0;
        for (int i = -1; i <= language.GetStringCount(); ++i)
            sum += language.GetString(i).GetLength();
        CKolvarString name(L"x");
        sum += language.Format(0, 1, name.GetBuffer(), 2.5).GetLength();
        (void)sum;
        language.SortLanguages(CKivoLanguage::SORT_BY_NAME);
    }
    return 0;
}
