// Fixtures of the game-state tests: an application that is never shown (a software screen of any
// size, the program's packs from a folder of the test's choice, no sound engine), a game state
// whose session operations are the test's own (a lobby of players 101 and 202, game data to a
// sink, results recorded), and the board checks both sides of a match must agree on.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "GameLogic.h"
#include "GameState.h"
#include "GameTestApplication.h"
#include "KivoDezeZerad.h"

namespace gamestatetest {

// The packs the build made.
inline std::string BinFolder() { return std::string(KOLVAR_BINARY_DIR) + "/bin"; }

// The never-shown application over the packs the build made, by default.
class CGameTestApplication : public CPackFolderApplication {
public:
    CGameTestApplication(int width, int height, const std::string& packFolder = BinFolder())
        : CPackFolderApplication(width, height, packFolder)
    {
        EXPECT_TRUE(HasScreen());
    }
};

// A result the turn logic handed to the session.
struct CSubmitted {
    std::vector<int> ids, outcomes;
    int leaving = 0;
};

// The game state with the session replaced: players 101 and 202 in list order, this side's own id,
// game data to a sink.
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

// The MD5 of the bytes as Python's hashlib gives it.
inline std::string PythonMd5(const std::vector<unsigned char>& bytes)
{
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    const std::string command = std::string(KOLVAR_PYTHON) +
                                " -c \"import hashlib,sys; print(hashlib.md5(bytes.fromhex(sys.argv[1])).hexdigest())\" " + hex;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    char line[64] = {0};
    const char* got = std::fgets(line, sizeof line, pipe);
    pclose(pipe);
    std::string out = got ? line : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The 16-byte move and 8-byte seed records as the opponent sends them.
inline std::vector<unsigned char> Record(std::initializer_list<int32_t> fields)
{
    std::vector<unsigned char> out;
    for (int32_t v : fields) {
        unsigned char bytes[4];
        CGameMoveQueue::PutInt32(bytes, v);
        out.insert(out.end(), bytes, bytes + 4);
    }
    return out;
}

}  // namespace gamestatetest
