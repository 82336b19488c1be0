// Whole matches between two game states on one application, joined by the loop-back relay and
// never drawn (GameMatchDriver.h): after every move, once both boards are still, both sides hold
// the same gems and the same owners seen from either side; both sides end the match, with
// opposite results, by captures or by three time-outs in a row.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GameMatchDriver.h"
#include "GameStateTestSupport.h"

using namespace gamestatetest;

namespace {

struct MatchCase {
    int seatOfFirstState;
    int seedSender;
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

class GameMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(GameMatchTest, BothSidesKeepOneBoardToTheEnd)
{
    const MatchCase c = GetParam();
    CGameTestApplication app(800, 480);
    CGameMatchDriver driver(app);
    ASSERT_TRUE(driver.IsReady());
    CMatchOptions options;
    options.seatOfFirstState = c.seatOfFirstState;
    options.seedSender = c.seedSender;
    options.duplicateTurnControl = c.duplicateTurnControl;

    const int seeds = 25;
    int byCells = 0, byTimeOuts = 0;
    for (int n = c.part * seeds; n < (c.part + 1) * seeds; ++n) {
        const unsigned seed = 1000u * (c.seatOfFirstState + 2 * c.seedSender) + n;
        SCOPED_TRACE("seed " + std::to_string(seed));
        const CMatchReport r = driver.Play(seed, options);
        if (std::getenv("GAME_MATCH_TRACE"))
            std::printf("seed %u: %d moves, %d frames, %s\n", seed, r.moves, r.frames, r.byCells ? "cells" : "time-outs");
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(0, r.mismatches) << r.firstMismatch;
        EXPECT_EQ(0, r.movesBeforeCheck);
        EXPECT_GE(r.checks, r.moves);
        EXPECT_EQ(c.duplicateTurnControl, r.duplicated);
        ASSERT_EQ(1, r.results[0]);
        ASSERT_EQ(1, r.results[1]);
        EXPECT_EQ(-r.result[0], r.result[1]);
        EXPECT_NE(0, r.result[0]);
        if (r.byCells) {
            // The winner by cells is the side told it won; the other board agrees, mirrored.
            EXPECT_EQ(1 - r.winner[0], r.winner[1]);
            EXPECT_EQ(r.result[0] == 1 ? 1 : 0, r.winner[0]);
        } else {
            EXPECT_EQ(-1, r.winner[1]);
            if (r.idler >= 0)
                EXPECT_EQ(-1, r.result[r.idler]);
        }
        (r.byCells ? byCells : byTimeOuts)++;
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

INSTANTIATE_TEST_SUITE_P(SeatsAndSeedSenders, GameMatchTest, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
