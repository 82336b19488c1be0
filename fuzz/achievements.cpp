// "ach.dat" from the user data folder and "ach_EN.txt" from an achievements pack: the input is
// read as both. Each must be read without a crash or a read past its bytes; what LoadUnlocked
// accepted saves and loads back to the same unlocked set.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFolderHost.h"
#include "FuzzInputFile.h"
#include "KivoAchievementStation.h"
#include "KolvarStatus.h"
#include "KolvarString.h"

namespace {

const char16_t kDefinitions[] = u"achievement 1 { name \"a\" } achievement 2 { name \"b\" } achievement 3 { name \"c\" }";

std::vector<int> Unlocked(const CKivoAchievementStation& station)
{
    std::vector<int> ids;
    const CKivoAchievementGroup* group = station.FindGroup(1);
    for (int i = 0; i < group->GetCount(); ++i)
        if (group->GetAt(i)->IsUnlocked())
            ids.push_back(group->GetAt(i)->GetId());
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFolderPlatformHost& host = FuzzFolderHost("fuzz_achievements", "ach.dat");
    // The definitions parser over the input as UTF-16 units.
    {
        std::vector<char16_t> units(size / 2);
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
        CKivoAchievementStation station;
        station.Init(&host, 1, CKolvarString(L"/nonexistent/achievements.kmp"));
        station.ParseDefinitions(units.data(), static_cast<int>(units.size()));
    }
    // The unlocked list over the input as "ach.dat".
    const std::string path = host.m_folder + "/ach.dat";
    WriteFuzzFile(path.c_str(), data, size);
    CKivoAchievementStation station;
    if (station.Init(&host, 1, CKolvarString(L"/nonexistent/achievements.kmp")) != KE_CANNOT_OPEN)
        abort();
    station.ParseDefinitions(kDefinitions, sizeof kDefinitions / 2 - 1);
    const int status = station.LoadUnlocked();
    if (status != KE_OK && status != KE_UNSUPPORTED)
        abort();
    if (status == KE_OK) {
        const std::vector<int> before = Unlocked(station);
        if (station.SaveUnlocked() != KE_OK)
            abort();
        CKivoAchievementStation again;
        again.Init(&host, 1, CKolvarString(L"/nonexistent/achievements.kmp"));
        again.ParseDefinitions(kDefinitions, sizeof kDefinitions / 2 - 1);
        if (again.LoadUnlocked() != KE_OK || Unlocked(again) != before)
            abort();
    }
    return 0;
}
