/*
 * Holds one game's achievements in memory and decodes their icons on demand. A group creates each
 * achievement with its own station pointer and game id and later deletes it, unless a removal call
 * hands it out first. The station fills the group, definitions first and unlocks after. LoadIcon
 * goes back through the station for the pack path and the palette provider, so the station has to
 * outlive the achievements that use it.
 */
#include "KivoAchievement.h"

#include <new>

#include "KivoAchievementStation.h"
#include "KivoPlatformHost.h"
#include "KolvarDateTime.h"
#include "KolvarMediaPack.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"

CKivoAchievement::CKivoAchievement(CKivoAchievementStation* station, int gameId, int id)
    : m_station(station), m_gameId(gameId), m_id(id), m_unlockTime(new CKolvarDateTime())
{
}

CKivoAchievement::~CKivoAchievement()
{
    ReleaseIcon();
    delete m_unlockTime;
}

void CKivoAchievement::SetUnlockTime(const CKolvarDateTime& time)
{
    *m_unlockTime = time;
}

// Leaves a decoded surface in place: after a load, ReleaseIcon has to run before LoadIcon picks up
// the new name.
void CKivoAchievement::SetIcon(int hasIcon, const CKolvarString& surfaceName)
{
    m_hasIcon = hasIcon;
    m_iconSurfaceName = surfaceName;
}

void CKivoAchievement::LoadIcon()
{
    if (m_iconSurface || !m_hasIcon || m_iconSurfaceName.GetLength() == 0 || !m_station)
        return;
    CKolvarMediaPack pack;
    const int opened = pack.Open(m_station->GetPackPath(), CKolvarString());
    // A pack that fails to open with another status leaves the icon state as it was.
    if (opened != KE_OK) {
        if (opened == KE_CANNOT_OPEN)
            m_iconState = ICON_MISSING;
        return;
    }
    CKolvarSurface* surface = new (std::nothrow) CKolvarSurface();
    if (!surface)
        return;
    IKivoPlatformHost* application = m_station->GetApplication();
    const int status = surface->LoadImageFromPack(application ? application->GetPaletteProvider() : nullptr, &pack,
                                                  m_iconSurfaceName, 0, nullptr);
    pack.Close();
    // The surface is given up here because m_iconSurface takes ownership only of a decoded one; as
    // it stays null, a later call tries again.
    if (status != KE_OK) {
        surface->Release();
        delete surface;
        m_iconState = status == KE_NOT_FOUND ? ICON_MISSING : ICON_BROKEN;
        return;
    }
    m_iconSurface = surface;
}

void CKivoAchievement::ReleaseIcon()
{
    if (!m_iconSurface)
        return;
    m_iconSurface->Release();
    delete m_iconSurface;
    m_iconSurface = nullptr;
}

CKivoAchievementGroup::~CKivoAchievementGroup()
{
    Clear();
}

CKivoAchievement* CKivoAchievementGroup::FindAchievement(int id) const
{
    for (int i = 0; i < m_achievements.count; ++i) {
        CKivoAchievement* achievement = GetAt(i);
        if (achievement->GetId() == id)
            return achievement;
    }
    return nullptr;
}

CKivoAchievement* CKivoAchievementGroup::AddAchievement(int id, const CKolvarString& name,
                                                        const CKolvarString& description, int unlocked)
{
    CKivoAchievement* achievement = new (std::nothrow) CKivoAchievement(m_station, m_gameId, id);
    if (!achievement)
        return nullptr;
    achievement->SetName(name);
    achievement->SetDescription(description);
    achievement->SetUnlocked(unlocked);
    const int before = m_achievements.count;
    // An unchanged count means the append failed; no list owns the achievement then, so it is
    // deleted here.
    if (m_achievements.Append(achievement) == before) {
        delete achievement;
        return nullptr;
    }
    return achievement;
}

CKivoAchievement* CKivoAchievementGroup::GetAt(int index) const
{
    if (index < 0 || index >= m_achievements.count)
        return nullptr;
    return static_cast<CKivoAchievement*>(m_achievements.data[index]);
}

void CKivoAchievementGroup::RemoveAt(int index)
{
    m_achievements.RemoveAt(index);
}

int CKivoAchievementGroup::RemoveFirstByIdFlag(int value)
{
    for (int i = 0; i < m_achievements.count; ++i) {
        // With ids 5, 0, 7, value 1 takes out the 0 and value 0 takes out the 5; a value of 2
        // matches none.
        if ((GetAt(i)->GetId() == 0 ? 1 : 0) == value) {
            m_achievements.RemoveAt(i);
            return 1;
        }
    }
    return 0;
}

void CKivoAchievementGroup::Clear()
{
    // The array holds bare pointers, so the objects go first, while GetAt can still reach them.
    for (int i = 0; i < m_achievements.count; ++i)
        delete GetAt(i);
    m_achievements.RemoveAll();
}
