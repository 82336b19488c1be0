// Whole matches between two game states on one application, joined by the loop-back relay and
// never drawn: each side picks its moves from its own board logic (now and then letting its turn
// run out), and after every move, once both boards are still, both sides hold the same gems and
// the same owners seen from either side.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../app/LoopbackRelay.h"
#include "../app/TurnTestClock.h"
#include "GameElement.h"
#include "GameLogic.h"
#include "GameStateTestSupport.h"
#include "KivoMiniGameTurnLogic.h"
#include "KivoPeerPacketHeader.h"
#include "KolvarMD5.h"
#include "Quarnel.h"
#include "ZuzudeveRoot.h"

using namespace gamestatetest;

namespace {

const float kDelta = 0.05f;
const int kDeltaMs = 50;
const int kFrameLimit = 40000;

struct MatchCase {
    int seatOfFirstState;  // the seat (0 moves first) of state 0
    int seedSender;        // the state that opens the match and sends the seed
    int duplicateTurnControl;
    int part;  // which 25 of the 50 seeds of the seat order and sender
};

std::vector<MatchCase> AllCases()
{
    std::vector<MatchCase> cases;
    for (int duplicate = 0; duplicate < 2; ++duplicate)
        for (int seat = 0; seat < 2; ++seat)
            for (int sender = 0; sender < 2; ++sender)
                for (int part = 0; part < 2; ++part)
                    cases.push_back(MatchCase{seat, sender, duplicate, part});
    return cases;
}

std::string Md5Hex(const std::vector<unsigned char>& bytes)
{
    CMD5 md5;
    md5.HashBuffer(bytes.data(), bytes.size());
    CKolvarString hex;
    CMD5::DigestToHex(md5.GetDigest(), hex);
    return CGameTestApplication::Narrow(hex);
}

// How a match ended, seen from one side.
struct Outcome {
    int result = 0;      // OnGameOver's result: 1 won, -1 lost
    int byCells = 0;     // the board was won by captures (else by time-outs)
};

class GameMatchTest : public ::testing::TestWithParam<MatchCase> {
protected:
    void SetUp() override
    {
        app.reset(new CGameTestApplication(800, 480));
        for (int k = 0; k < 2; ++k) {
            states[k].reset(new CTestGameState(101));
            ASSERT_EQ(1, states[k]->Init(app.get()));
            states[k]->Enter();
        }
    }
    void TearDown() override
    {
        for (auto& s : states)
            s.reset();
        app.reset();
    }

    // One whole match; the outcomes of both states.
    void PlayMatch(unsigned seed, Outcome out[2])
    {
        const MatchCase c = GetParam();
        CLoopbackRelay relay;
        int seatOf[2];
        seatOf[0] = c.seatOfFirstState;
        seatOf[1] = 1 - c.seatOfFirstState;
        std::mt19937 rng(seed);
        // A side that never moves loses by time-outs; otherwise a turn runs out now and then.
        const int idler = seed % 7 == 3 ? int(seed / 7 % 2) : -1;
        int duplicateAfter = c.duplicateTurnControl ? int(rng() % 6) : -1;
        for (int k = 0; k < 2; ++k) {
            CTestGameState* s = states[k].get();
            s->SetOwnId(CLoopbackRelay::PlayerId(seatOf[k]));
            s->results.clear();
            s->movesReceived = 0;
            relay.Attach(seatOf[k], [s](const void* data, int length) { s->OnGameData(data, length); });
            const int seat = seatOf[k];
            s->sink = [&relay, &duplicateAfter, seat](const void* data, int length) {
                CKivoPeerPacketHeader header;
                if (duplicateAfter >= 0 && header.Read(data, length) == 1 &&
                    (header.type == CKivoPeerPacketHeader::TYPE_TURN ||
                     header.type == CKivoPeerPacketHeader::TYPE_TURN_ACKED) &&
                    duplicateAfter-- == 0)
                    relay.DuplicateNext(seat);
                relay.Send(seat, data, length);
            };
        }
        std::srand(seed);
        // The waiting side first, so that the seed never reaches a match that has not started.
        states[1 - c.seedSender]->OnMatchStarted(0);
        states[c.seedSender]->OnMatchStarted(1);

        int decided[2] = {0, 0};
        int moves = 0, checks = 0, unchecked = 0;
        int made[2] = {0, 0};
        int frame = 0;
        for (; frame < kFrameLimit; ++frame) {
            relay.Frame();
            clock.Advance(kDeltaMs);
            for (auto& s : states)
                s->UpdateGame(kDelta);
            if (states[0]->IsResultSent() && states[1]->IsResultSent() && relay.Pending() == 0)
                break;

            if (Quiet(made)) {
                if (unchecked) {
                    ExpectSameBoards(seed, moves);
                    ++checks;
                    unchecked = 0;
                }
            }
            for (int k = 0; k < 2; ++k) {
                CTestGameState* s = states[k].get();
                CZuzudeveRoot* root = s->GetRoot();
                if (root->GetCurrentPlayer() != 1) {
                    decided[k] = 0;
                    continue;
                }
                if (decided[k] || s->GetLogic()->IsGameOver() || !root->IsInputEnabled() ||
                    !s->GetMatchTurnLogic()->IsTurnOf(s->GetOwnPlayerId()))
                    continue;
                decided[k] = 1;
                int i, j, direction;
                const int idle = k == idler || rng() % 20 == 0;
                if (idle || !PickSwap(*s->GetLogic(), rng, i, j, direction)) {
                    // The turn runs out on the engine clock.
                    clock.Advance(31000);
                    continue;
                }
                ASSERT_EQ(0, unchecked) << "seed " << seed << ": a move before the boards were compared; frame " << frame
                                        << " side " << k << " pending " << relay.Pending() << " q " << states[0]->GetMoveQueue().Count()
                                        << "/" << states[1]->GetMoveQueue().Count() << " idle " << states[0]->GetBoardIdleFrames()
                                        << "/" << states[1]->GetBoardIdleFrames() << " moves " << moves;
                root->GetQuarnel(i, j)->StartSwap(direction, 1);
                ++moves;
                ++made[k];
                unchecked = 1;
            }
        }
        ASSERT_LT(frame, kFrameLimit) << "seed " << seed << " did not end";
        if (c.duplicateTurnControl)
            EXPECT_EQ(-1, duplicateAfter) << "seed " << seed << ": no turn-control packet was duplicated";
        ExpectSameBoards(seed, moves);
        ++checks;
        if (std::getenv("GAME_MATCH_TRACE"))
            std::printf("seed %u: %d moves, %d frames, cells %d/%d\n", seed, moves, frame,
                        states[0]->GetLogic()->CountOwnedLocal(), states[0]->GetLogic()->CountOwnedOpponent());
        EXPECT_GE(checks, moves) << "seed " << seed;
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(1u, states[k]->results.size()) << "seed " << seed;
            out[k].result = states[k]->results[0].first;
            out[k].byCells = states[k]->GetLogic()->GetWinner() >= 0;
        }
        EXPECT_EQ(-out[0].result, out[1].result) << "seed " << seed;
        EXPECT_EQ(out[0].byCells, out[1].byCells) << "seed " << seed;
        if (idler >= 0 && !out[0].byCells)
            EXPECT_EQ(-1, out[idler].result) << "seed " << seed;
        if (out[0].byCells)
            for (int k = 0; k < 2; ++k)
                EXPECT_EQ(out[k].result == 1 ? 1 : 0, states[k]->GetLogic()->GetWinner()) << "seed " << seed;
    }

    // Every move made has reached the other side and been played out there.
    bool Quiet(const int made[2]) const
    {
        for (int k = 0; k < 2; ++k) {
            const CTestGameState& s = *states[k];
            if (!s.IsBoardReady() || s.GetMoveQueue().Count() || s.GetBoardIdleFrames() < 3 ||
                s.movesReceived != made[1 - k])
                return false;
        }
        return true;
    }

    void ExpectSameBoards(unsigned seed, int moves)
    {
        const CGameLogic& a = *states[0]->GetLogic();
        const CGameLogic& b = *states[1]->GetLogic();
        EXPECT_EQ(Md5Hex(GridBytes(a, 0)), Md5Hex(GridBytes(b, 0))) << "seed " << seed << " after move " << moves;
        EXPECT_EQ(Md5Hex(GridBytes(a, 1)), Md5Hex(GridBytes(b, 1, 1))) << "seed " << seed << " after move " << moves;
    }

    // A swap the logic accepts, drawn from all of them.
    static bool PickSwap(CGameLogic& logic, std::mt19937& rng, int& i, int& j, int& direction)
    {
        std::vector<int> valid;
        const int n = logic.GetSize();
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                for (int d = 0; d < 4; ++d)
                    if (logic.IsValidSwap(a, b, d))
                        valid.push_back((a * n + b) * 4 + d);
        if (valid.empty())
            return false;
        const int pick = valid[rng() % valid.size()];
        direction = pick % 4;
        j = pick / 4 % n;
        i = pick / 4 / n;
        return true;
    }

    CTurnTestClock clock;
    std::unique_ptr<CGameTestApplication> app;
    std::unique_ptr<CTestGameState> states[2];
};

TEST_P(GameMatchTest, BothSidesKeepOneBoardToTheEnd)
{
    const int seeds = 25;
    int byCells = 0, byTimeOuts = 0;
    for (int n = GetParam().part * seeds; n < (GetParam().part + 1) * seeds; ++n) {
        const unsigned seed = 1000u * (GetParam().seatOfFirstState + 2 * GetParam().seedSender) + n;
        Outcome out[2];
        PlayMatch(seed, out);
        if (HasFatalFailure())
            return;
        (out[0].byCells ? byCells : byTimeOuts)++;
    }
    // Both ways a match ends came up.
    EXPECT_GT(byCells, 0);
    EXPECT_GT(byTimeOuts, 0);
}

std::string CaseName(const ::testing::TestParamInfo<MatchCase>& info)
{
    return std::string(info.param.seatOfFirstState ? "SecondSeat" : "FirstSeat") +
           (info.param.seedSender ? "OtherSendsSeed" : "SendsSeed") +
           (info.param.duplicateTurnControl ? "DuplicatedTurnControl" : "") + "Part" +
           std::to_string(info.param.part);
}

INSTANTIATE_TEST_SUITE_P(SeatsAndSeedSenders, GameMatchTest,
                         ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
