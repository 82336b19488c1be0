// A game state whose session operations are the caller's own: a lobby of players 101 and 202 in
// list order, this side's id, game data to a sink, the results and outcomes recorded; and the grids
// of a board logic as bytes. Shared by the game-state tests, the match driver and the benchmark.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "GameLogic.h"
#include "GameState.h"
#include "GameTestApplication.h"
#include "KivoDezeZerad.h"

namespace gamestatetest {

// A result the turn logic handed to the session.
struct CSubmitted {
    std::vector<int> ids, outcomes;
    int leaving = 0;
};

class CTestGameState : public CGameState {
public:
    typedef std::function<void(const void* data, int length)> Sink;

    explicit CTestGameState(int ownId) : m_ownId(ownId)
    {
        m_lobby.Init(2, 2);
        for (int id : {101, 202}) {
            CKivoPlayer* player = new CKivoPlayer();
            player->playerId = id;
            m_lobby.AddPlayer(player);
        }
    }
    ~CTestGameState() override
    {
        Deinit();
        m_lobby.Clear();
    }

    // Takes effect at the next match start.
    void SetOwnId(int ownId) { m_ownId = ownId; }
    int GetOwnPlayerId() override { return m_ownId; }
    int GetPlayerCount() override { return m_lobby.GetPlayerCount(); }
    CKivoPlayer* GetPlayer(int index) override
    {
        return index >= 0 && index < m_lobby.GetPlayerCount() ? m_lobby.GetPlayer(index) : nullptr;
    }
    void SendGameData(const void* data, int length) override
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        sent.push_back(std::vector<unsigned char>(bytes, bytes + length));
        if (sink)
            sink(data, length);
    }
    void SubmitMatchResult(const CKolvarArray<int>& ids, const CKolvarArray<int>& outcomes, int leaving) override
    {
        CSubmitted s;
        for (int k = 0; k < ids.count; ++k)
            s.ids.push_back(ids.data[k]);
        for (int k = 0; k < outcomes.count; ++k)
            s.outcomes.push_back(outcomes.data[k]);
        s.leaving = leaving;
        submitted.push_back(s);
    }
    void OnGameOver(int result, const CKolvarArray<int>& ids, const CKolvarArray<int>& outcomes,
                    int leaving) override
    {
        results.push_back({result, leaving});
        CSubmitted s;
        for (int k = 0; k < ids.count; ++k)
            s.ids.push_back(ids.data[k]);
        for (int k = 0; k < outcomes.count; ++k)
            s.outcomes.push_back(outcomes.data[k]);
        s.leaving = leaving;
        this->outcomes.push_back(s);
        CGameState::OnGameOver(result, ids, outcomes, leaving);
    }

    void OnMoveData(const void* data, int length) override
    {
        if (length == CGameMoveQueue::MOVE_LENGTH && CGameMoveQueue::ReadInt32(static_cast<const uint8_t*>(data)) == 1)
            ++movesReceived;
        CGameState::OnMoveData(data, length);
    }

    Sink sink;
    int movesReceived = 0;  // move messages handed over by the turn logic
    std::vector<std::vector<unsigned char>> sent;
    std::vector<CSubmitted> submitted;
    std::vector<std::pair<int, int>> results;  // OnGameOver's result and leaving
    std::vector<CSubmitted> outcomes;           // OnGameOver's seats and outcomes

private:
    int m_ownId;
    CDezeZerad m_lobby;
};

// The grids as bytes, column by column; owners seen from the other side when mirrored.
inline std::vector<unsigned char> GridBytes(const CGameLogic& logic, int owners, int mirrored = 0)
{
    std::vector<unsigned char> out;
    const uint8_t* const* grid = owners ? logic.GetOwners() : logic.GetGems();
    const int n = logic.GetSize();
    for (int i = 0; i < n && grid; ++i)
        for (int j = 0; j < n; ++j) {
            unsigned char v = grid[i][j];
            if (mirrored && v != CGameLogic::OWNER_NOBODY)
                v = static_cast<unsigned char>(1 - v);
            out.push_back(v);
        }
    return out;
}

}  // namespace gamestatetest
