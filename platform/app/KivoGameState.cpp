/*
 * Gives the hosted game its default answers and passes its requests on to the platform. Requests
 * start at the stored application; Session() asks it for the network session, which leads on to
 * the lobby's players, the own id and the game data. Either may be null, so the methods test what
 * they get and answer with 0, -1, null or an empty text. Achievements take a separate path, from
 * the application's station through the group of this game's id.
 */
#include "KivoGameState.h"

#include "KivoAchievementStation.h"
#include "KivoDezeZerad.h"
#include "KivoGameHost.h"
#include "KivoLanguage.h"
#include "KivoNetworkSession.h"
#include "KolvarDateTime.h"
#include "KolvarStatus.h"

namespace {

// Bit 0 of the session's status word: the lobby link is up.
const int kLobbyLinkUp = 1;

// Stops at the first missing link. A non-null result implies a non-null station, which is why
// UnlockAchievement uses the station without testing it.
CKivoAchievement* FindOwnAchievement(IKivoGameHost* application, int gameId, int id,
                                     CKivoAchievementStation** stationOut)
{
    CKivoAchievementStation* station = application ? application->GetAchievementStation() : nullptr;
    CKivoAchievementGroup* group = station ? station->FindGroup(gameId) : nullptr;
    if (stationOut)
        *stationOut = station;
    return group ? group->FindAchievement(id) : nullptr;
}

}  // namespace

int IKivoGameState::OnLanguageChanged(const CKolvarString& code)
{
    if (!m_ownLanguage)
        return KE_NOT_READY;
    return m_ownLanguage->Load(code);
}

CKolvarString IKivoGameState::GetResellerId() { return CKolvarString("Ravu"); }

int IKivoGameState::FindMatch()
{
    if (!m_application) {
        StopWaiting();
        return 0;
    }
    // The running match is ended before its game link is cut, and the lobby is asked for a new
    // room only after both.
    m_application->LeaveMatch();
    IKivoNetworkSession* session = Session();
    if (session) {
        session->DisconnectGame();
        // While the lobby link is up the game is left waiting, since StopWaiting is not called on
        // this path. Only bit 0 counts: a status of 3 passes, 2 does not.
        if (session->GetStatus() & kLobbyLinkUp)
            return session->SendEnterRoom(1, GetMaxPlayers());
    }
    // Also reached when there is no session at all.
    StopWaiting();
    m_application->ReturnToMenu(1);
    return 1;
}

int IKivoGameState::LeaveQueue()
{
    IKivoNetworkSession* session = Session();
    return session ? session->SendLeaveRoom() : 0;
}

int IKivoGameState::IsMatchActive() { return 0; }

int IKivoGameState::IsModalShown() { return 0; }

void IKivoGameState::SendGameData(const void* data, int length)
{
    IKivoNetworkSession* session = Session();
    if (session)
        session->SendGameData(static_cast<const char*>(data), length);
}

void IKivoGameState::SubmitMatchResult(const CKolvarArray<int>& playerIds, const CKolvarArray<int>& outcomes,
                                       int leaving)
{
    if (m_application)
        m_application->SubmitMatchResult(playerIds, outcomes, leaving);
}

CKolvarString IKivoGameState::GetUrlSuffix()
{
    IKivoNetworkSession* session = Session();
    return session ? CKolvarString(session->GetUrlSuffix()) : CKolvarString();
}

int IKivoGameState::GetOwnPlayerId()
{
    IKivoNetworkSession* session = Session();
    return session ? session->GetOwnPlayerId() : -1;
}

int IKivoGameState::GetPlayerCount()
{
    IKivoNetworkSession* session = Session();
    CDezeZerad* lobby = session ? session->GetLobby() : nullptr;
    return lobby ? lobby->GetPlayerCount() : 0;
}

CKivoPlayer* IKivoGameState::GetPlayer(int index)
{
    IKivoNetworkSession* session = Session();
    CDezeZerad* lobby = session ? session->GetLobby() : nullptr;
    // The lobby's own GetPlayer has no range check, so the index is tested here.
    if (!lobby || index < 0 || index >= lobby->GetPlayerCount())
        return nullptr;
    return lobby->GetPlayer(index);
}

int IKivoGameState::UnlockAchievement(int id)
{
    CKivoAchievementStation* station = nullptr;
    CKivoAchievement* achievement = FindOwnAchievement(m_application, GetGameId(), id, &station);
    if (!achievement)
        return 0;
    if (achievement->IsUnlocked())
        return 1;
    CKolvarDateTime now;
    now.SetNow();
    // The flag and the time are both set before the station saves.
    achievement->SetUnlocked(1);
    achievement->SetUnlockTime(now);
    station->SaveUnlocked();
    return 1;
}

int IKivoGameState::IsAchievementUnlocked(int id)
{
    CKivoAchievement* achievement = FindOwnAchievement(m_application, GetGameId(), id, nullptr);
    return achievement ? achievement->IsUnlocked() : 0;
}

int IKivoGameState::OfferChatRecord(const CKivoChatRecord& record, int incoming) { return 0; }

void IKivoGameState::OnGameDataReady() {}

int IKivoGameState::RebuildUI() { return 1; }

void IKivoGameState::SetApplication(IKivoGameHost* application)
{
    // The first application stays; a later call, even with null, changes nothing.
    if (!m_application)
        m_application = application;
}

IKivoNetworkSession* IKivoGameState::Session() const
{
    // Fetched on every call and not kept, because the application may create its session later.
    return m_application ? m_application->GetNetworkSession() : nullptr;
}
