// Whole matches of the real session against the development server's bot: the client side keeps its
// board with the game's own CGameLogic and plays the peer packets through a small turn layer of the
// test's own (turn start, move, turn end, time-out, acknowledgements). After every move the MD5 of
// its gems and of its owners (as seats) must equal what the bot logged for its own board, and the
// result the client sends must be the one the server expects from the bot's board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DevServerFixture.h"
#include "GameLogic.h"
#include "KivoDezeZerad.h"
#include "KolvarMD5.h"
#include "SessionTestSupport.h"

namespace {

const int kBotId = 900;
const int kSize = 10;

// One line of the match table.
struct SMatchCase {
    std::string mode;          // the bot's --bot-mode
    std::string seat0;         // --seat0: "client" or "bot"
    std::string first;         // --first: who sends the seed
    int number;                // seeds the bot, the client's seed and its move choice
    bool clientTimesOut;       // the client lets its turns run out instead of moving
    std::vector<std::string> fault;  // --fault arguments of the server, on every link
};

std::string CaseName(const ::testing::TestParamInfo<SMatchCase>& info)
{
    std::string name = info.param.mode + "_seat0" + info.param.seat0 + "_first" + info.param.first + "_" +
                       std::to_string(info.param.number);
    if (info.param.clientTimesOut)
        name += "_clienttimeouts";
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

void PrintTo(const SMatchCase& c, std::ostream* out)
{
    *out << c.mode << " seat0 " << c.seat0 << " first " << c.first << " #" << c.number
         << (c.clientTimesOut ? " client times out" : "");
}

std::vector<SMatchCase> AllMatches()
{
    std::vector<SMatchCase> cases;
    int number = 1;
    const char* seats[] = {"client", "bot"};
    // Modes that play on until the board or the time-outs end the match: two matches of each
    // seat and first choice. The rest end in a few packets: one of each.
    struct SMode {
        const char* mode;
        int matches;
        bool clientTimesOut;
    } modes[] = {{"first", 2, false},  {"random", 2, false}, {"greedy", 2, false}, {"invalid", 2, false},
                 {"first", 2, true},   {"timeout", 1, false}, {"leave", 1, false}, {"never-ready", 1, false}};
    for (const SMode& m : modes)
        for (const char* seat0 : seats)
            for (const char* first : seats)
                for (int k = 0; k < m.matches; ++k)
                    cases.push_back({m.mode, seat0, first, number++, m.clientTimesOut, {}});
    return cases;
}

// The client's side of a match: a game observer on the session that plays the turn rules.
class CBotMatchClient : public IKivoNetworkSession::GameObserver {
public:
    CBotMatchClient(CKivoNetworkSession& session, int seed, int choice, bool timesOut)
        : m_session(session), m_seed(uint32_t(seed)), m_choice(uint32_t(choice)), m_timesOut(timesOut)
    {
        m_board.Init(nullptr, kSize);
        m_session.AddGameObserver(this);
    }
    ~CBotMatchClient() override { m_session.RemoveGameObserver(this); }

    void OnGameStarted(IKivoNetworkSession*, int ownPlayerId, int first) override
    {
        m_started = true;
        m_ownId = ownPlayerId;
        m_first = first;
        CDezeZerad* lobby = m_session.GetLobby();
        for (int k = 0; lobby && k < lobby->GetPlayerCount(); ++k)
            m_ids.push_back(lobby->GetPlayer(k)->playerId);
        for (size_t k = 0; k < m_ids.size(); ++k)
            if (m_ids[k] == m_ownId)
                m_seat = int(k);
        if (m_first) {
            m_board.SetSeed(m_seed);
            const int32_t payload[2] = {0, int32_t(m_seed)};
            Send(2, 0, 1, payload, sizeof payload);
            StartBoard();
        }
    }

    void OnGameData(IKivoNetworkSession*, const char* data, int length) override
    {
        if (length < 12 || m_result >= -1)
            return;
        int32_t sequence, sender;
        int16_t count;
        std::memcpy(&sequence, data, 4);
        std::memcpy(&sender, data + 4, 4);
        const int type = uint8_t(data[8]), subtype = uint8_t(data[9]);
        std::memcpy(&count, data + 10, 2);
        const char* payload = data + 12;
        const int size = length - 12;
        if (sender == m_ownId)
            ++m_echoes;
        if (type == 2 || type == 3)
            OnMove(payload, size);
        else if ((type == 4 || type == 5) && subtype == 1 && m_current != m_seat && m_filled)
            NextTurn();
        else if ((type == 4 || type == 5) && subtype == 2 && ++m_opponentTimeouts >= 3)
            Finish(m_seat, "time-outs");
        if (type == 1 || type == 3 || type == 5) {
            char ack[12];
            Header(ack, sequence, m_ownId, 6, 0, count);
            m_session.SendGameData(ack, sizeof ack);
        }
    }

    void OnPlayerLeft(IKivoNetworkSession*, int playerId) override { m_left.push_back(playerId); }

    // The seat that won (-1 nobody), -2 while the match runs.
    int Result() const { return m_result; }
    const std::string& Why() const { return m_why; }
    bool Started() const { return m_started; }
    int Seat() const { return m_seat; }
    int First() const { return m_first; }
    const std::vector<int>& Ids() const { return m_ids; }
    const std::vector<int>& Left() const { return m_left; }
    const std::vector<std::string>& Digests() const { return m_digests; }
    int Echoes() const { return m_echoes; }
    int Owned(int seat) const { return seat == m_seat ? m_board.CountOwnedLocal() : m_board.CountOwnedOpponent(); }

private:
    static void Header(char* out, int sequence, int sender, int type, int subtype, int count)
    {
        const int32_t s = sequence, p = sender;
        const int16_t c = int16_t(count);
        std::memcpy(out, &s, 4);
        std::memcpy(out + 4, &p, 4);
        out[8] = char(type);
        out[9] = char(subtype);
        std::memcpy(out + 10, &c, 2);
    }

    void Send(int type, int subtype, int count, const void* payload = nullptr, int size = 0)
    {
        char packet[64];
        Header(packet, ++m_sequence, m_ownId, type, subtype, count);
        if (size > 0)
            std::memcpy(packet + 12, payload, size_t(size));
        m_session.SendGameData(packet, 12 + size);
    }

    void StartBoard()
    {
        m_board.FillBoard();
        m_filled = true;
        NextTurn();
    }

    void OnMove(const char* payload, int size)
    {
        int32_t v[4];
        if (size == 8 && !m_filled) {
            std::memcpy(v, payload, 8);
            if (v[0] == 0) {
                m_board.SetSeed(uint32_t(v[1]));
                StartBoard();
            }
        } else if (size == 16 && m_filled) {
            std::memcpy(v, payload, 16);
            // The bot's deliberate invalid move is refused here as by any client.
            if (v[0] != 1 || !Apply(CGameLogic::OWNER_OPPONENT, v[1], v[2], v[3]))
                return;
            m_opponentTimeouts = 0;
            if (m_board.IsGameOver())
                Finish(Winner(), "cells");
        }
    }

    bool Apply(int mover, int i, int j, int direction)
    {
        if (!m_board.IsValidSwap(i, j, direction) || !m_board.DoSwap(mover, i, j, direction))
            return false;
        while (m_board.ResolveStep()) {
        }
        Record();
        return true;
    }

    // The MD5 of the gems and of the owners as seats, n * n bytes each, cell (i, j) at i * n + j.
    void Record()
    {
        std::vector<uint8_t> gems, owners;
        for (int i = 0; i < kSize; ++i)
            for (int j = 0; j < kSize; ++j) {
                gems.push_back(m_board.GetGems()[i][j]);
                const uint8_t owner = m_board.GetOwners()[i][j];
                owners.push_back(owner == CGameLogic::OWNER_LOCAL      ? uint8_t(m_seat)
                                 : owner == CGameLogic::OWNER_OPPONENT ? uint8_t(1 - m_seat)
                                                                       : uint8_t(255));
            }
        m_digests.push_back(Md5(gems) + " " + Md5(owners));
    }

    static std::string Md5(const std::vector<uint8_t>& bytes)
    {
        CMD5 md5;
        md5.HashBuffer(bytes.data(), bytes.size());
        CKolvarString hex;
        CMD5::DigestToHex(md5.GetDigest(), hex);
        return SessionText(hex);
    }

    int Winner() const
    {
        const int w = m_board.GetWinner();
        return w == 1 ? m_seat : w == 0 ? 1 - m_seat : -1;
    }

    // The turn passes to the next seat; the own turn is played at once.
    void NextTurn()
    {
        m_current = m_current + 1 >= 2 ? 0 : m_current + 1;
        if (m_current != m_seat)
            return;
        Send(5, 0, 0);
        int move[3];
        if (m_timesOut || !ChooseMove(move)) {
            Send(5, 2, 0);
            if (++m_ownTimeouts >= 3) {
                Finish(1 - m_seat, "time-outs");
                return;
            }
            Send(5, 1, 0);
            m_current = 1 - m_seat;
            return;
        }
        const int32_t payload[4] = {1, move[0], move[1], move[2]};
        Send(2, 0, 1, payload, sizeof payload);
        Apply(CGameLogic::OWNER_LOCAL, move[0], move[1], move[2]);
        m_ownTimeouts = 0;
        if (m_board.IsGameOver()) {
            Finish(Winner(), "cells");
            return;
        }
        Send(5, 1, 1);
        m_current = 1 - m_seat;
    }

    // A valid swap of the board, picked by a small generator of the case's own.
    bool ChooseMove(int* move)
    {
        std::vector<int> valid;
        for (int i = 0; i < kSize; ++i)
            for (int j = 0; j < kSize; ++j)
                for (int d = 0; d < 4; ++d)
                    if (m_board.IsValidSwap(i, j, d))
                        valid.push_back((i * kSize + j) * 4 + d);
        if (valid.empty())
            return false;
        m_choice = m_choice * 1103515245u + 12345u;
        const int pick = valid[(m_choice >> 16) % valid.size()];
        move[0] = pick / 4 / kSize;
        move[1] = pick / 4 % kSize;
        move[2] = pick % 4;
        return true;
    }

    void Finish(int winnerSeat, const char* why)
    {
        m_result = winnerSeat;
        m_why = why;
        CKolvarArray<int> ids, outcomes;
        for (size_t k = 0; k < m_ids.size(); ++k) {
            ids.SetAtGrow(ids.count, m_ids[k]);
            outcomes.SetAtGrow(outcomes.count, int(k) == winnerSeat ? 1 : 2);
        }
        m_session.SendGameResult(ids, outcomes, 0);
    }

    CKivoNetworkSession& m_session;
    CGameLogic m_board;
    uint32_t m_seed;
    uint32_t m_choice;
    bool m_timesOut;
    bool m_started = false;
    bool m_filled = false;
    int m_ownId = -1;
    int m_first = 0;
    int m_seat = -1;
    int m_current = -1;
    int m_sequence = -1;
    int m_ownTimeouts = 0;
    int m_opponentTimeouts = 0;
    int m_echoes = 0;
    int m_result = -2;
    std::string m_why;
    std::vector<int> m_ids;
    std::vector<int> m_left;
    std::vector<std::string> m_digests;
};

// A seed of 0..16383 other than the five the generator avoids, as NewSeed draws them.
int ClientSeed(int number)
{
    static const int kAvoided[] = {2434, 5711, 8988, 12265, 15542};
    int seed = int((uint32_t(number) * 2654435761u) % 16384u);
    for (int avoided : kAvoided)
        if (seed == avoided)
            ++seed;
    return seed;
}

// The value of "key": "text" or "key": number in one JSON line, without the quotes.
std::string JsonField(const std::string& line, const std::string& key)
{
    const std::string pattern = "\"" + key + "\": ";
    const size_t at = line.find(pattern);
    if (at == std::string::npos)
        return std::string();
    size_t begin = at + pattern.size();
    if (line[begin] == '"')
        return line.substr(begin + 1, line.find('"', begin + 1) - begin - 1);
    const size_t end = line.find_first_of(",}", begin);
    return line.substr(begin, end - begin);
}

class MatchAgainstBotTest : public ::testing::TestWithParam<SMatchCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_host.LanguageReady()) << "the English pack is built into " KOLVAR_BINARY_DIR "/bin";
        ASSERT_EQ(1, m_session.Init(&m_host, &m_status));
    }
    void TearDown() override { m_session.Shutdown(); }

    bool Pump(const std::function<bool()>& done, double seconds = 20.0)
    {
        return PumpSessionUntil(m_host, m_session, done, seconds);
    }

    // The server's log events of that name, one line each.
    std::vector<std::string> Events(const std::string& name)
    {
        std::vector<std::string> lines;
        std::ifstream in(m_server.LogPath());
        std::string line;
        while (std::getline(in, line))
            if (JsonField(line, "event") == name)
                lines.push_back(line);
        return lines;
    }

    std::string LogTail(size_t count)
    {
        std::vector<std::string> lines;
        std::ifstream in(m_server.LogPath());
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        std::string out;
        for (size_t k = lines.size() > count ? lines.size() - count : 0; k < lines.size(); ++k)
            out += lines[k] + "\n";
        return out;
    }

    std::vector<std::string> BotDigests()
    {
        std::vector<std::string> digests;
        for (const std::string& line : Events("bot-board"))
            digests.push_back(JsonField(line, "gems") + " " + JsonField(line, "owners"));
        return digests;
    }

    // Logs in as a guest, takes quick play and plays the match the server starts with the bot.
    void Play(CBotMatchClient& client)
    {
        m_session.Connect(CKolvarString("127.0.0.1"), m_server.Port("lobby"), &m_login);
        ASSERT_TRUE(Pump([&] { return (m_session.GetStatus() & 0xFF) == 3; }));
        ASSERT_EQ(1, m_session.SendLogin(CKolvarString("guest"), CKolvarString(""), &m_login));
        ASSERT_TRUE(Pump([&] { return (m_session.GetStatus() & 0xFF) == 5; }));
        ASSERT_EQ(1, m_session.SendEnterRoom(1, 2));
        ASSERT_TRUE(Pump([&] { return (m_session.GetStatus() & 256) != 0; })) << "no game link";
        m_session.SendGameReady();
        ASSERT_TRUE(Pump([&] { return client.Result() >= -1 || !client.Left().empty(); }, 30.0))
            << "the match did not end; the client made " << client.Digests().size() << " moves; the server's log ends\n"
            << LogTail(8);
    }

    std::vector<std::string> ServerArguments(const SMatchCase& c)
    {
        std::vector<std::string> args = {"--bot", "--bot-wait", "0.05", "--bot-think", "0", "--bot-mode", c.mode,
                                         "--seat0", c.seat0, "--first", c.first, "--bot-seed",
                                         std::to_string(c.number), "--ready-timeout", c.fault.empty() ? "1" : "20", "--bot-turn-time",
                                         "0.05", "--bot-leave-after", "3"};
        // A coalesced write waits up to a second for its companions: a lone GameStart is late.
        for (const std::string& f : c.fault) {
            args.push_back("--fault");
            args.push_back(f);
        }
        return args;
    }

    CFakeSessionHost m_host;
    CRecordingStatusObserver m_status;
    CRecordingLoginObserver m_login;
    CKivoNetworkSession m_session;
    DevServerFixture m_server;
};

TEST_P(MatchAgainstBotTest, TheBoardsStayEqualAndTheResultIsAgreed)
{
    const SMatchCase& c = GetParam();
    ASSERT_TRUE(m_server.Start(ServerArguments(c))) << m_server.ErrorText();
    const int seed = ClientSeed(c.number);
    CBotMatchClient client(m_session, seed, c.number, c.clientTimesOut);
    Play(client);
    if (HasFatalFailure())
        return;
    const bool botSeat0 = c.seat0 == "bot";
    const bool clientFirst = c.first == "client";

    if (c.mode == "never-ready") {
        // Nobody is ready in time: no GameStart, and the bot is reported gone.
        EXPECT_FALSE(client.Started());
        EXPECT_EQ(client.Left(), std::vector<int>{kBotId});
        ASSERT_EQ(Events("ready-timeout").size(), 1u);
        EXPECT_EQ(JsonField(Events("ready-timeout")[0], "players"), "[900]");
    } else {
        ASSERT_TRUE(client.Started());
        ASSERT_EQ(client.Ids().size(), 2u);
        EXPECT_EQ(client.Ids()[0] == kBotId, botSeat0);
        EXPECT_EQ(client.Seat(), botSeat0 ? 1 : 0);
        EXPECT_EQ(client.First() == 1, clientFirst);
        EXPECT_EQ(client.Echoes(), 0) << "game data came back to its sender";
        // The bot logs after the client's packets arrive; give the last ones a moment.
        const size_t moves = client.Digests().size();
        EXPECT_GT(moves, 0u);
        Pump([&] { return BotDigests().size() >= moves; }, 5.0);
        EXPECT_EQ(BotDigests(), client.Digests());
        EXPECT_TRUE(Events("bot-desync").empty());
        if (c.mode == "invalid") {
            EXPECT_EQ(Events("bot-invalid-move").size(), 1u);
        }

        if (c.mode == "leave") {
            EXPECT_EQ(client.Left(), std::vector<int>{kBotId});
            EXPECT_EQ(Events("bot-leaving").size(), 1u);
        } else {
            ASSERT_GE(client.Result(), -1);
            ASSERT_TRUE(Pump([&] { return !Events("result").empty(); }, 5.0)) << "no result was checked";
            const std::vector<std::string> over = Events("bot-over");
            ASSERT_EQ(over.size(), 1u);
            EXPECT_EQ(JsonField(over[0], "why"), client.Why());
            EXPECT_EQ(JsonField(over[0], "winner"), std::to_string(client.Result()));
            const std::vector<std::string> results = Events("result");
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(JsonField(results[0], "agreed"), "true") << results[0];
            if (client.Why() == std::string("cells")) {
                EXPECT_GT(std::max(client.Owned(0), client.Owned(1)), 44);
            } else {
                EXPECT_EQ(client.Why(), std::string("time-outs"));
                // Three time-outs in a row lose the match.
                EXPECT_EQ(client.Result(), c.clientTimesOut ? 1 - client.Seat() : client.Seat());
            }
        }
    }

    m_session.LeaveGame(0);
    EXPECT_EQ(m_session.GetStatus() & 256, 0);
    EXPECT_EQ(m_status.calls.back(), "G0");
}

INSTANTIATE_TEST_SUITE_P(EveryModeSeatAndFirst, MatchAgainstBotTest, ::testing::ValuesIn(AllMatches()), CaseName);

// One match, replayed under one-byte writes and under coalesced writes on every link.
class MatchUnderWriteFaultsTest : public MatchAgainstBotTest {};

TEST_F(MatchUnderWriteFaultsTest, OneByteAndCoalescedWritesGiveTheSameDigests)
{
    std::vector<std::vector<std::string>> runs;
    const std::vector<std::vector<std::string>> faults = {{"coalesce 3"}, {}, {"bytewise"}};
    for (const std::vector<std::string>& fault : faults) {
        SCOPED_TRACE(fault.empty() ? "plain" : fault[0]);
        SMatchCase c = {"first", "client", "client", 7, false, fault};
        ASSERT_TRUE(m_server.Start(ServerArguments(c))) << m_server.ErrorText();
        CBotMatchClient client(m_session, 4321, 7, false);
        Play(client);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(client.Why(), std::string("cells"));
        const size_t moves = client.Digests().size();
        Pump([&] { return BotDigests().size() >= moves; }, 5.0);
        EXPECT_EQ(BotDigests(), client.Digests());
        ASSERT_TRUE(Pump([&] { return !Events("result").empty(); }, 5.0));
        EXPECT_EQ(JsonField(Events("result")[0], "agreed"), "true");
        runs.push_back(client.Digests());
        m_session.Disconnect();
        m_server.Stop();
    }
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_FALSE(runs[0].empty());
    EXPECT_EQ(runs[1], runs[0]);
    EXPECT_EQ(runs[2], runs[0]);
}

}  // namespace
