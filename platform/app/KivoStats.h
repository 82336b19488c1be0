// The platform's persistent settings: named, typed entries in memory, in the order they were added,
// loaded from and saved to "stats.dat" in the user data folder.
//
// "stats.dat", little-endian: int32 version 1, int32 count, then per entry an int32 name length in
// UTF-16 units, the units, an int16 type and the value (int32 for types 0, 1 and 3; for type 2 an
// int32 length and the units). Entries with an empty name are not written; duplicate names are kept
// and the first one wins on lookup.
#pragma once

#include "KivoStat.h"
#include "KolvarPtrArray.h"

class CKolvarString;
class IKivoPlatformHost;

class CKivoStats {
public:
    CKivoStats() = default;
    ~CKivoStats();
    CKivoStats(const CKivoStats&) = delete;
    CKivoStats& operator=(const CKivoStats&) = delete;

    // Remembers the application and runs Load; 1 whatever Load reported.
    int Init(IKivoPlatformHost* application);

    // 1; 10 when the file cannot be opened and 11 for a version other than 1, both with the
    // entries unchanged; 4 for a count that the file cannot hold (entries unchanged) or for an
    // entry cut short or with an impossible length (the entries before it are kept); 9 when there
    // is no application or user data folder.
    int Load();
    // Replaces the file by way of a temporary file, mode 0600 (it holds the saved login). 1, 9 when
    // there is no user data folder, else the atomic write's status; the entries stay in memory.
    int Save();

    // The first entry named exactly so, or null.
    CKivoStat* FindStat(const CKolvarString& name) const;
    // Appends a new type-0 entry with that name, without looking for one of the same name; null
    // only when memory runs out.
    CKivoStat* AddStat(const CKolvarString& name);
    void Clear();

    int GetCount() const { return m_entries.count; }
    // The entry at index, or null outside the list.
    CKivoStat* GetAt(int index) const;
    void RemoveAt(int index);
    void Remove(CKivoStat* stat);
    // Removes the first entry of that name.
    void RemoveByName(const CKolvarString& name);

private:
    int GetPath(CKolvarString& out) const;

    IKivoPlatformHost* m_application = nullptr;
    CKolvarPtrArray m_entries; // owned CKivoStat pointers
};
