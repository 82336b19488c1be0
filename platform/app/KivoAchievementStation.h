// The hosted game's local achievements: definitions read from "ach_EN.txt" in the achievements
// pack, and which of them the player unlocked and when, kept in "ach.dat" in the user data folder.
//
// "ach_EN.txt": UTF-16LE (a leading byte-order mark is skipped, the text ends at a zero unit),
// tokens separated by spaces, tabs and line feeds:
//     achievement <id> { name "..." description "..." surfaceName "..." }
// Other tokens are ignored, other blocks skipped; a definition whose "{" does not follow its id is
// dropped, one without a name adds nothing. Ids may repeat; look-ups find the first.
//
// "ach.dat", little-endian: uint32 version 1, int32 count, then per unlocked achievement its int32
// id and six uint16 fields: year, month 0..11, day, hour, minute, second.
#pragma once

#include "KivoAchievement.h"
#include "KolvarPtrArray.h"
#include "KolvarString.h"

class CKolvarDateTime;
class IKivoPlatformHost;

// What the station needs of an observer; nothing in the platform registers one.
class IKivoAchievementObserver {
public:
    virtual ~IKivoAchievementObserver() {}
    // Frees what the observer holds; the station deletes it afterwards.
    virtual void Release() = 0;
    virtual const CKolvarString& GetName() const = 0;
    virtual void OnNotifyAll(int value) = 0;
    virtual void OnNotify(int value) = 0;
};

class CKivoAchievementStation {
public:
    // Entries of "ach.dat" beyond this many are not read.
    enum : int { MAX_UNLOCKED_ENTRIES = 65536 };

    CKivoAchievementStation() = default;
    virtual ~CKivoAchievementStation();
    CKivoAchievementStation(const CKivoAchievementStation&) = delete;
    CKivoAchievementStation& operator=(const CKivoAchievementStation&) = delete;

    // Stores the three, creates the game's group and loads the definitions (their status is
    // returned when it is not 1: 10 for a missing pack, 4 for a file that is no pack), then the
    // unlocked ones (1 also without "ach.dat"; 11 for a version other than 1).
    virtual int Init(IKivoPlatformHost* application, int gameId, const CKolvarString& packPath);
    // Deletes the groups with their achievements and releases and deletes the observers.
    virtual void Clear();

    // 1, or the pack's open status; a missing or empty "ach_EN.txt" defines nothing.
    int LoadDefinitions();
    // 1; the open status (10 without the file); 11 for a version other than 1. Entries of ids the
    // group does not know are skipped; the count is capped to the entries the file holds.
    int LoadUnlocked();
    // Replaces "ach.dat" (temporary file and rename): 1; 8 without the game's group (the file is
    // then left as it was); 9 without a user data folder; the write's status.
    int SaveUnlocked();
    // Unlocks an achievement of the game's group at the local time now (the caller's clock,
    // CKolvarDateTime::SetNow in the game) and saves at once; an achievement that is unlocked
    // already keeps its first time and nothing is written. 1 when the achievement exists, else 0.
    int Unlock(int id, const CKolvarDateTime& now);

    CKivoAchievementGroup* FindGroup(int gameId) const;
    void AddObserver(IKivoAchievementObserver* observer);
    int GetGroupCount() const { return m_groups.count; }
    int GetObserverCount() const { return m_observers.count; }
    // Null outside the lists.
    CKivoAchievementGroup* GetGroupAt(int index) const;
    IKivoAchievementObserver* GetObserverAt(int index) const;
    IKivoAchievementObserver* FindObserver(const CKolvarString& name) const;
    void NotifyObservers(int value);
    void NotifyAll(int value);

    IKivoPlatformHost* GetApplication() const { return m_application; }
    int GetGameId() const { return m_gameId; }
    const CKolvarString& GetPackPath() const { return m_packPath; }

    // Reads definitions from a text (the units of "ach_EN.txt", a byte-order mark allowed) into the
    // game's group.
    void ParseDefinitions(const char16_t* units, int length);

private:
    IKivoPlatformHost* m_application = nullptr;
    int m_gameId = 0;
    CKolvarString m_packPath;
    CKolvarPtrArray m_groups;    // owned CKivoAchievementGroup pointers
    CKolvarPtrArray m_observers; // owned observers
};
