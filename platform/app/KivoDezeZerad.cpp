/*
 * Keeps the players in an array of untyped pointers, in the order they were added; both searches
 * run from the front, so the earliest match wins.
 */
#include "KivoDezeZerad.h"

void CKivoPlayer::Update(int id, const CKolvarString& playerName, const CKolvarString& second, int value,
                         const CKolvarString& third, int playerFlag)
{
    playerId = id;
    name = playerName;
    secondText = second;
    number = value;
    thirdText = third;
    flag = playerFlag;
}

int CDezeZerad::Init(int minPlayers, int maxPlayers)
{
    m_minPlayers = minPlayers;
    m_maxPlayers = maxPlayers;
    return 1;
}

void CDezeZerad::Clear()
{
    // The array holds bare pointers, so the players have to be deleted before it forgets them.
    for (int i = 0; i < m_players.count; i++)
        delete static_cast<CKivoPlayer*>(m_players.data[i]);
    m_players.RemoveAll();
}

int CDezeZerad::AddPlayer(CKivoPlayer* player)
{
    // Before Init the maximum is 0, so no player is taken.
    if (!player || m_players.count >= m_maxPlayers)
        return 0;
    const int before = m_players.count;
    // With 2 players held, a result of 3 means stored; 2 or less means the caller still owns the
    // player.
    return m_players.Append(player) > before ? 1 : 0;
}

CKivoPlayer* CDezeZerad::FindPlayer(int playerId) const
{
    for (int i = 0; i < m_players.count; i++) {
        CKivoPlayer* player = GetPlayer(i);
        if (player->playerId == playerId)
            return player;
    }
    return nullptr;
}

CKivoPlayer* CDezeZerad::FindPlayerByName(const CKolvarString& name) const
{
    for (int i = 0; i < m_players.count; i++) {
        CKivoPlayer* player = GetPlayer(i);
        if (player->name.Compare(name) == 0)
            return player;
    }
    return nullptr;
}
