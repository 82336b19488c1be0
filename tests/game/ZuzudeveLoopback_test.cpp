// Two seats of a match, each a game state with its own board scene and real turn logic, joined by
// the loop-back relay: the seed, taps on the scene, the move packets, the received move played as
// the opponent's, and the turn passing only once the cascades are over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KivoPeerPacketHeader.h"
#include "LoopbackGameState.h"

namespace {

// The first valid swap of the board in scan order, as i * 40 + j * 4 + direction; -1 when none.
int FirstValidSwap(CGameLogic& logic)
{
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            for (int d = 0; d < 4; ++d)
                if (logic.IsValidSwap(i, j, d) == 1)
                    return i * 40 + j * 4 + d;
    return -1;
}

struct SMatch {
    CLoopbackRelay relay;
    CLoopbackGameState seat0{relay, 0};
    CLoopbackGameState seat1{relay, 1};

    CLoopbackGameState& At(int seat) { return seat == 0 ? seat0 : seat1; }

    // Frames until the relay is empty and neither scene animates; the frames run.
    int Settle(int limit = 3000)
    {
        int frames = 0;
        do {
            relay.Frame();
            seat0.Frame();
            seat1.Frame();
            ++frames;
        } while ((relay.Pending() > 0 || seat0.Busy() || seat1.Busy()) && frames < limit);
        return frames;
    }
};

void ExpectEqualBoards(CLoopbackGameState& a, CLoopbackGameState& b)
{
    const uint8_t* const* ga = a.Logic().GetGems();
    const uint8_t* const* gb = b.Logic().GetGems();
    const uint8_t* const* oa = a.Logic().GetOwners();
    const uint8_t* const* ob = b.Logic().GetOwners();
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            ASSERT_EQ(ga[i][j], gb[i][j]) << i << "," << j;
            EXPECT_EQ(a.Root().GetQuarnel(i, j)->GetFrame(), b.Root().GetQuarnel(i, j)->GetFrame());
            // One device's own cells are the other's opponent's.
            const uint8_t mirrored = oa[i][j] == CGameLogic::OWNER_NOBODY ? uint8_t(CGameLogic::OWNER_NOBODY)
                                                                        : uint8_t(1 - oa[i][j]);
            EXPECT_EQ(mirrored, ob[i][j]) << i << "," << j;
        }
}

}  // namespace

TEST(ZuzudeveLoopback, TappedMovesCrossTheRelayAndTheTurnPassesAfterTheCascades)
{
    for (int firstSeat : {0, 1}) {
        SCOPED_TRACE("first seat " + std::to_string(firstSeat));
        SMatch match;
        match.seat0.Start(firstSeat == 0, 0);
        match.seat1.Start(firstSeat == 1, 0);
        match.Settle();
        ASSERT_TRUE(match.seat0.Built());
        ASSERT_TRUE(match.seat1.Built());
        ExpectEqualBoards(match.seat0, match.seat1);
        // Seat 0 moves first whoever sent the seed.
        EXPECT_EQ(0, match.seat0.Turn().GetCurrentTurn());
        EXPECT_EQ(0, match.seat1.Turn().GetCurrentTurn());

        for (int move = 0; move < 6; ++move) {
            SCOPED_TRACE("move " + std::to_string(move));
            CLoopbackGameState& mover = match.At(move % 2);
            CLoopbackGameState& other = match.At(1 - move % 2);
            ASSERT_EQ(1, mover.Root().GetCurrentPlayer());
            ASSERT_EQ(0, other.Root().GetCurrentPlayer());
            ASSERT_GT(mover.Turn().GetTimeLeft(), 0.0f);
            const int swap = FirstValidSwap(mover.Logic());
            ASSERT_GE(swap, 0);
            const int i = swap / 40, j = swap / 4 % 10, d = swap % 4;
            const size_t sentBefore = mover.TurnHost().Sent().size();
            const int receivedBefore = other.movesReceived;

            mover.TapSwap(i, j, d);
            // The timer stops with the swap, before any frame animates it.
            EXPECT_EQ(-1.0f, mover.Turn().GetTimeLeft());
            ASSERT_EQ(sentBefore + 1, mover.TurnHost().Sent().size());
            const std::vector<unsigned char>& packet = mover.TurnHost().Sent().back();
            ASSERT_EQ(28u, packet.size());
            CKivoPeerPacketHeader header;
            ASSERT_EQ(1, header.Read(packet.data(), int(packet.size())));
            EXPECT_EQ(CLoopbackRelay::PlayerId(mover.Seat()), header.sender);
            EXPECT_EQ(2, header.type);
            const int32_t expected[4] = {1, i, j, d};
            EXPECT_EQ(0, std::memcmp(packet.data() + 12, expected, sizeof expected));

            match.Settle();
            EXPECT_EQ(receivedBefore + 1, other.movesReceived);
            ExpectEqualBoards(mover, other);
            // The turn passed once the other device had played the move out.
            EXPECT_EQ(other.Seat(), mover.Turn().GetCurrentTurn());
            EXPECT_EQ(other.Seat(), other.Turn().GetCurrentTurn());
            EXPECT_EQ(0, mover.Root().GetCurrentPlayer());
            EXPECT_EQ(1, other.Root().GetCurrentPlayer());
            EXPECT_EQ(mover.Logic().CountOwnedLocal(), other.Logic().CountOwnedOpponent());
            EXPECT_GT(mover.Logic().CountOwnedLocal(), 0);
        }
        // Only the device whose turn begins asks for it, once per received move.
        int asked = 0;
        for (const std::string& e : match.seat0.events)
            asked += e == "next-turn -1";
        EXPECT_EQ(3, asked);
    }
}

TEST(ZuzudeveLoopback, AnInvalidTapSwapSendsNothingAndKeepsTheTurn)
{
    SMatch match;
    match.seat0.Start(1, 0);
    match.seat1.Start(0, 0);
    match.Settle();
    CGameLogic& logic = match.seat0.Logic();
    int bad = -1;
    for (int i = 0; i < 9 && bad < 0; ++i)
        for (int j = 0; j < 10 && bad < 0; ++j)
            if (logic.IsValidSwap(i, j, CQuarnel::DIR_RIGHT) == 0 && logic.GetGems()[i][j] != logic.GetGems()[i + 1][j])
                bad = i * 10 + j;
    ASSERT_GE(bad, 0);
    const size_t sent = match.seat0.TurnHost().Sent().size();
    match.seat0.TapSwap(bad / 10, bad % 10, CQuarnel::DIR_RIGHT);
    match.Settle();
    EXPECT_EQ(sent, match.seat0.TurnHost().Sent().size());
    EXPECT_EQ(0, match.seat1.movesReceived);
    EXPECT_EQ(1, match.seat0.Root().GetCurrentPlayer());
    EXPECT_EQ(0, match.seat0.Turn().GetCurrentTurn());
    EXPECT_GT(match.seat0.Turn().GetTimeLeft(), 0.0f);
    ExpectEqualBoards(match.seat0, match.seat1);
}
