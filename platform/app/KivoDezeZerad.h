// CDezeZerad: the players of the current room or match, kept by the network session and refilled
// from every player list the lobby or game server sends; the turn order of a match is its order.
// CKivoPlayer is one player of it.
#pragma once

#include "KolvarPtrArray.h"
#include "KolvarString.h"

class CKivoPlayer {
public:
    CKivoPlayer() = default;
    virtual ~CKivoPlayer() = default;

    // Takes the values of a received player record: elements [0], [1], [2], [4], [5], [7].
    void Update(int playerId, const CKolvarString& name, const CKolvarString& secondText, int number,
                const CKolvarString& thirdText, int flag);

    int playerId = 0;
    CKolvarString name;
    CKolvarString secondText;
    int number = 0;
    CKolvarString thirdText;
    int flag = 0;
    int listPosition = 0;  // index of the record in the last list received; set by the session
};

class CDezeZerad {
public:
    CDezeZerad() = default;
    // Frees only the list storage: the players go with Clear.
    virtual ~CDezeZerad() = default;
    CDezeZerad(const CDezeZerad&) = delete;
    CDezeZerad& operator=(const CDezeZerad&) = delete;

    // Stores the player limits; 1.
    virtual int Init(int minPlayers, int maxPlayers);
    // Deletes every player and empties the list.
    virtual void Clear();

    int GetPlayerCount() const { return m_players.count; }
    // No range check: index must be below the count.
    CKivoPlayer* GetPlayer(int index) const { return static_cast<CKivoPlayer*>(m_players.data[index]); }
    // 1 appended (the list owns the player), 0 when the list holds the maximum already or has no
    // room (the player is then not taken).
    int AddPlayer(CKivoPlayer* player);
    // The first player with that id, or null.
    CKivoPlayer* FindPlayer(int playerId) const;
    // The first player whose name is equal, or null.
    CKivoPlayer* FindPlayerByName(const CKolvarString& name) const;
    void RemoveAllPlayers() { Clear(); }

    int GetMinPlayers() const { return m_minPlayers; }
    int GetMaxPlayers() const { return m_maxPlayers; }

private:
    CKolvarPtrArray m_players;
    int m_minPlayers = 0;
    int m_maxPlayers = 0;
};
