// The hosted game's local achievements: one achievement (its definition, whether and when it was
// unlocked, its icon) and the group of one game id's achievements in definition order.
#pragma once

#include "KolvarPtrArray.h"
#include "KolvarString.h"

class CKivoAchievementStation;
class CKolvarDateTime;
class CKolvarSurface;

class CKivoAchievement {
public:
    // Icon states.
    enum : int {
        ICON_MISSING = 4,  // the pack or its entry is missing
        ICON_BROKEN = 5,   // the entry does not decode
        ICON_NOT_LOADED = 6
    };

    CKivoAchievement(CKivoAchievementStation* station, int gameId, int id);
    ~CKivoAchievement();
    CKivoAchievement(const CKivoAchievement&) = delete;
    CKivoAchievement& operator=(const CKivoAchievement&) = delete;

    void SetUnlocked(int unlocked) { m_unlocked = unlocked; }
    // Copies every field of the time.
    void SetUnlockTime(const CKolvarDateTime& time);
    void SetIcon(int hasIcon, const CKolvarString& surfaceName);
    void SetName(const CKolvarString& name) { m_name = name; }
    void SetDescription(const CKolvarString& description) { m_description = description; }
    // Decodes the icon from the station's pack: nothing when it is loaded already, has no icon or
    // no surface name. A missing pack or entry sets ICON_MISSING, a failed decode ICON_BROKEN.
    void LoadIcon();
    void ReleaseIcon();

    int GetGameId() const { return m_gameId; }
    int GetId() const { return m_id; }
    const CKolvarString& GetName() const { return m_name; }
    const CKolvarString& GetDescription() const { return m_description; }
    int IsUnlocked() const { return m_unlocked; }
    // Year, month 0..11, day, hour, minute, second; all 0 until unlocked.
    const CKolvarDateTime& GetUnlockTime() const { return *m_unlockTime; }
    int GetIconState() const { return m_iconState; }
    int HasIcon() const { return m_hasIcon; }
    const CKolvarString& GetIconSurfaceName() const { return m_iconSurfaceName; }
    CKolvarSurface* GetIconSurface() const { return m_iconSurface; }

private:
    CKivoAchievementStation* m_station;
    int m_gameId;
    int m_id;
    CKolvarString m_name;
    CKolvarString m_description;
    int m_unlocked = 0;
    CKolvarDateTime* m_unlockTime; // owned
    int m_iconState = ICON_NOT_LOADED;
    int m_hasIcon = 0;
    CKolvarString m_iconSurfaceName;
    CKolvarSurface* m_iconSurface = nullptr; // owned
};

class CKivoAchievementGroup {
public:
    CKivoAchievementGroup(CKivoAchievementStation* station, int gameId) : m_station(station), m_gameId(gameId) {}
    // Deletes the achievements.
    ~CKivoAchievementGroup();
    CKivoAchievementGroup(const CKivoAchievementGroup&) = delete;
    CKivoAchievementGroup& operator=(const CKivoAchievementGroup&) = delete;

    int GetGameId() const { return m_gameId; }
    // The first achievement with that id, or null.
    CKivoAchievement* FindAchievement(int id) const;
    // Appends a new achievement; null only when memory runs out.
    CKivoAchievement* AddAchievement(int id, const CKolvarString& name, const CKolvarString& description, int unlocked);
    int GetCount() const { return m_achievements.count; }
    // Null outside the list.
    CKivoAchievement* GetAt(int index) const;
    // Takes the achievement out of the list without deleting it; the caller owns it then.
    void RemoveAt(int index);
    // Takes out, without deleting it, the first achievement whose id read as a flag (1 for id 0,
    // else 0) equals value; 1, or 0 when there is none.
    int RemoveFirstByIdFlag(int value);
    // Deletes every achievement.
    void Clear();

private:
    CKivoAchievementStation* m_station;
    int m_gameId;
    CKolvarPtrArray m_achievements; // owned CKivoAchievement pointers, in definition order
};
