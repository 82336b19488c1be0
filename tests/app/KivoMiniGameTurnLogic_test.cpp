/*
 * Drives one turn logic, or two joined by a relay, and compares the calls made on the host with
 * expected text lines. A test hands packets or method calls to the logic; the recording host logs
 * its reactions as lines, and Take returns the lines so far and empties the log, so a Take with an
 * unused result only clears it for the next check. A line such as "send 7/101/6/0/2" reads
 * sequence/sender/type/subtype/count, with any payload in hex after a colon. Time comes from a
 * clock moved by hand and from the frame delta given to Update.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KivoMiniGameTurnLogic.h"
#include "KivoPeerPacketHeader.h"
#include "LoopbackRelay.h"
#include "MirrorPeer.h"
#include "TurnTestClock.h"
#include "TurnTestHost.h"

namespace {

typedef std::vector<std::string> Lines;

std::vector<unsigned char> Packet(int sequence, int sender, int type, int subtype, int count,
                                  const std::string& payload = "")
{
    std::vector<unsigned char> bytes(CKivoPeerPacketHeader::SIZE);
    CKivoPeerPacketHeader(sequence, sender, type, subtype, count).Write(bytes.data());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// A negative length stands for the whole buffer. A given one may be shorter, so a case can claim a
// cut-off packet while the bytes behind it still exist.
void Deliver(CKivoMiniGameTurnLogic& logic, const std::vector<unsigned char>& bytes, int length = -1)
{
    logic.OnPeerPacket(bytes.data(), length < 0 ? static_cast<int>(bytes.size()) : length);
}

// One client of a two-player match with no relay: seat 0 is 101, seat 1 is 202.
struct Client {
    explicit Client(int ownId, std::vector<int> ids = {101, 202}) : host(ids, ownId)
    {
        logic.Init(&host, &host, 0);
        host.Take();
    }
    // Members are destroyed in reverse order, so the logic goes before the host whose address Init
    // gave it, and the clock outlasts both.
    CTurnTestClock clock;
    CRecordingTurnHost host;
    CKivoMiniGameTurnLogic logic;
};

TEST(KivoMiniGameTurnLogic, StartsStoppedAndInitTakesTheLobbyOrder)
{
    CKivoMiniGameTurnLogic fresh;
    EXPECT_EQ(fresh.GetCurrentTurn(), -1);
    EXPECT_EQ(fresh.GetSequence(), -1);
    EXPECT_FLOAT_EQ(fresh.GetTurnTime(), 30.0f);
    EXPECT_FLOAT_EQ(fresh.GetTimeLeft(), -1.0f);
    EXPECT_FLOAT_EQ(fresh.GetHurryTime(), 5.0f);
    EXPECT_EQ(fresh.IsHurryArmed(), 0);
    EXPECT_EQ(fresh.GetOwnPlayerId(), 0);
    EXPECT_EQ(fresh.GetFirst(), 0);
    EXPECT_EQ(fresh.GetMoveCount(), 0);
    EXPECT_EQ(fresh.IsGameOver(), 0);
    EXPECT_EQ(fresh.GetPlayerCount(), 0);

    CRecordingTurnHost host({303, 101, 202}, 101);
    CKivoMiniGameTurnLogic logic;
    // A value other than the default is set before Init, or the reset checked at the end could not
    // be told from a value left alone.
    logic.SetTurnTime(12.0f);
    EXPECT_EQ(logic.Init(&host, &host, 1), 1);
    EXPECT_EQ(host.TurnLogic(), &logic);
    EXPECT_EQ(host.Take(), Lines({"bind"}));
    EXPECT_EQ(logic.GetPlayerCount(), 3);
    EXPECT_EQ(logic.FindPlayerIndex(303), 0);
    EXPECT_EQ(logic.FindPlayerIndex(202), 2);
    EXPECT_EQ(logic.FindPlayerIndex(999), -1);
    EXPECT_EQ(logic.GetOwnPlayerId(), 101);
    EXPECT_EQ(logic.GetFirst(), 1);
    EXPECT_FLOAT_EQ(logic.GetTurnTime(), 30.0f);  // Init resets the turn length
}

// Leaving a match frees the lobby's player records while the shell still draws frames that ask
// for the turn: the turn logic keeps the ids it was given, never the records.
TEST(KivoMiniGameTurnLogic, TurnQuestionsOutliveTheLobbysPlayerRecords)
{
    CRecordingTurnHost host({303, 101}, 101);
    CKivoMiniGameTurnLogic logic;
    ASSERT_EQ(logic.Init(&host, &host, 1), 1);
    host.FreeLobbyPlayers();
    EXPECT_EQ(logic.GetPlayerCount(), 2);
    EXPECT_EQ(logic.FindPlayerIndex(101), 1);
    // Seat 1 is first to play, yet no turn has begun, so even the player in that seat does not
    // hold the turn.
    EXPECT_EQ(logic.IsTurnOf(101), 0);
}

// 0.001 is kept as given, which puts the limit at zero and not at some smallest useful time.
TEST(KivoMiniGameTurnLogic, SettersStoreTheDefaultForZeroOrLess)
{
    struct Case {
        float given;
        float turn;
        float hurry;
    } cases[] = {{12.5f, 12.5f, 12.5f}, {0.0f, 30.0f, 5.0f}, {-3.0f, 30.0f, 5.0f}, {0.001f, 0.001f, 0.001f}};
    for (const Case& c : cases) {
        CKivoMiniGameTurnLogic logic;
        logic.SetTurnTime(c.given);
        logic.SetHurryTime(c.given);
        EXPECT_FLOAT_EQ(logic.GetTurnTime(), c.turn) << c.given;
        EXPECT_FLOAT_EQ(logic.GetHurryTime(), c.hurry) << c.given;
    }
}

// Types 1, 3, 5 and 7 are answered with a type 6 packet that repeats the received sequence and
// count but names the own id as sender. The request, type 7, is the one answered with subtype 3,
// and id 77 shows that its sender need not be in the player list. Moves reach the observer here
// because no turn is set yet; during a turn the sender's seat matters.
TEST(KivoMiniGameTurnLogic, AnswersReceivedPacketsByType)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int length;  // -1: all of them
        Lines expected;
    } cases[] = {
        {"11 bytes", Packet(5, 202, 5, 0, 0), 11, {}},
        {"empty move", Packet(4, 202, 2, 0, 1), -1, {"observer move 0"}},
        {"move", Packet(4, 202, 2, 0, 1, "xy"), -1, {"observer move 2 7879"}},
        {"acked move: effect, then ack", Packet(7, 202, 3, 0, 2, "z"), -1, {"observer move 1 7a", "send 7/101/6/0/2"}},
        {"turn control subtype 9", Packet(9, 202, 5, 9, 3), -1, {"send 9/101/6/0/3"}},
        {"unacked turn control subtype 9", Packet(9, 202, 4, 9, 3), -1, {}},
        {"acknowledgement", Packet(3, 202, 6, 0, 0), -1, {}},
        {"acknowledgement request", Packet(41, 77, 7, 0, 2), -1, {"send 41/77/6/3/2"}},
        {"plain", Packet(1, 202, 0, 0, 0), -1, {}},
        {"plain acked", Packet(1, 202, 1, 0, 0), -1, {"send 1/101/6/0/0"}},
        {"type 8", Packet(1, 202, 8, 0, 0), -1, {}},
        {"type 255", Packet(1, 202, 255, 0, 0), -1, {}},
        {"negative count", Packet(-5, 202, 1, 0, -2), -1, {"send -5/101/6/0/-2"}},
    };
    for (const Case& c : cases) {
        Client a(101);
        Deliver(a.logic, c.bytes, c.length);
        EXPECT_EQ(a.host.Take(), c.expected) << c.name;
        EXPECT_EQ(a.logic.GetSequence(), -1) << c.name << ": acknowledgements take no sequence";
    }
}

TEST(KivoMiniGameTurnLogic, SequenceStartsAtZeroAndRisesPerPacketSentOnly)
{
    // The logic's own packets take 0, 1, 2 and 3, while the two answers in between carry 50 and 51
    // from the packets they reply to. The count rises with the moves, 1 then 2, and the turn end
    // repeats the 2.
    Client a(101);
    ASSERT_EQ(a.logic.NextTurn(0), 1);  // own turn start
    a.logic.SendMoveData("s", 1);
    Deliver(a.logic, Packet(50, 202, 7, 0, 0));  // answered, no sequence
    Deliver(a.logic, Packet(51, 202, 1, 0, 0));
    a.logic.SendMoveData("m", 1);
    ASSERT_EQ(a.logic.NextTurn(-1), 1);  // turn end
    std::vector<std::string> sent;
    for (const auto& p : a.host.Sent())
        sent.push_back(DescribePacket(p.data(), static_cast<int>(p.size())));
    EXPECT_EQ(sent, Lines({"0/101/5/0/0", "1/101/2/0/1:73", "50/202/6/3/0", "51/101/6/0/0", "2/101/2/0/2:6d",
                           "3/101/5/1/2"}));
}

// An empty move may come with a null pointer, but null with a length, or a negative length, is
// refused: nothing is sent and the move count stays at 1.
TEST(KivoMiniGameTurnLogic, MovePacketsRefuseImpossibleLengths)
{
    Client a(101);
    a.logic.SendMoveData(nullptr, 0);
    a.logic.SendMoveData(nullptr, 4);
    a.logic.SendMoveData("abc", -1);
    EXPECT_EQ(a.host.Take(), Lines({"send 0/101/2/0/1"}));
    EXPECT_EQ(a.logic.GetMoveCount(), 1);
}

// The table of turn passing and match ends.
TEST(KivoMiniGameTurnLogic, NextTurnOnlyToTheNextSeat)
{
    // After seat 1 of two the next seat wraps round to 0, so asking for seat 1 again is refused,
    // though "stop 1" is logged before the refusal. An argument of -1 asks for whichever seat is
    // next, here (1 + 1) modulo 2 = 0.
    Client b(202);
    ASSERT_EQ(b.logic.SetTurn(1), 1);
    b.host.Take();
    EXPECT_EQ(b.logic.NextTurn(1), 0);
    EXPECT_EQ(b.host.Take(), Lines({"stop 1"}));
    EXPECT_EQ(b.logic.GetCurrentTurn(), 1);
    EXPECT_EQ(b.logic.NextTurn(-1), 1);
    EXPECT_EQ(b.logic.GetCurrentTurn(), 0);
    // Seat 1 was the own one: its end is told with the move count of that turn (none).
    EXPECT_EQ(b.host.Take(), Lines({"stop 1", "indicator 0", "send 0/202/5/1/0"}));
    EXPECT_EQ(b.logic.SetTurn(2), 0);
    EXPECT_EQ(b.logic.SetTurn(-1), 0);
}

// With no turn yet, seat 0 is next, so the start packet from 101 sets the turn before this
// client's game has called NextTurn. That later call names seat 0 when seat 1 is next, and is
// refused without disturbing the running turn.
TEST(KivoMiniGameTurnLogic, EarlyTurnStartTakesSeatZeroAndTheLaterNextTurnIsRejected)
{
    Client b(202);
    Deliver(b.logic, Packet(0, 101, 5, 0, 0));
    EXPECT_EQ(b.host.Take(), Lines({"reset idle", "stop 1", "indicator 0", "notice 4", "send 0/202/6/0/0"}));
    EXPECT_EQ(b.logic.GetCurrentTurn(), 0);
    EXPECT_FLOAT_EQ(b.logic.GetTimeLeft(), 30.0f);
    EXPECT_EQ(b.logic.NextTurn(0), 0);
    EXPECT_EQ(b.host.Take(), Lines({"stop 1"}));
    EXPECT_EQ(b.logic.GetCurrentTurn(), 0);
}

TEST(KivoMiniGameTurnLogic, TurnStartFromASeatNotNextIsNotFollowed)
{
    CTurnTestClock clock;
    CRecordingTurnHost host({101, 202, 303}, 101);
    CKivoMiniGameTurnLogic logic;
    logic.Init(&host, &host, 0);
    host.Take();
    // The start is acknowledged and its notice shown, but no indicator line follows "stop 1",
    // because the seat was refused.
    Deliver(logic, Packet(0, 303, 5, 0, 0));  // seat 2, while seat 0 is next
    EXPECT_EQ(host.Take(), Lines({"reset idle", "stop 1", "notice 4", "send 0/101/6/0/0"}));
    EXPECT_EQ(logic.GetCurrentTurn(), -1);
}

// The result is seen from the own player: 1 gives the own id code 1 and the others 2, -1 gives the
// reverse, and 0 or 7 gives everyone 1. The last case changes the own id, so the codes must follow
// that id and not a fixed seat.
TEST(KivoMiniGameTurnLogic, EndGameOutcomesPerSeat)
{
    struct Case {
        int own;
        int result;
        const char* expected;
    } cases[] = {
        {101, 0, "game over 0 [303=1 101=1 202=1] leaving 0"},
        {101, 7, "game over 7 [303=1 101=1 202=1] leaving 0"},
        {101, -1, "game over -1 [303=1 101=2 202=1] leaving 0"},
        {101, 1, "game over 1 [303=2 101=1 202=2] leaving 0"},
        {202, 1, "game over 1 [303=2 101=2 202=1] leaving 0"},
    };
    for (const Case& c : cases) {
        CRecordingTurnHost host({303, 101, 202}, c.own);
        CKivoMiniGameTurnLogic logic;
        logic.Init(&host, &host, 0);
        host.Take();
        EXPECT_EQ(logic.EndGame(c.result, 0), 1);
        EXPECT_EQ(host.Take(), Lines({"stop 1", "indicator -1", c.expected})) << c.result;
        EXPECT_EQ(logic.IsGameOver(), 1);
    }
}

// The first end decides the match. A later call returns 0 whatever its result; with the leaving
// flag it still submits, but with an empty outcome list.
TEST(KivoMiniGameTurnLogic, SecondEndGameOnlySubmitsWhenLeaving)
{
    Client a(101);
    ASSERT_EQ(a.logic.EndGame(1, 0), 1);
    a.host.Take();
    EXPECT_EQ(a.logic.EndGame(-1, 0), 0);
    EXPECT_EQ(a.host.Take(), Lines());
    EXPECT_EQ(a.logic.EndGame(-1, 1), 0);
    EXPECT_EQ(a.host.Take(), Lines({"submit [] leaving 1"}));
}

TEST(KivoMiniGameTurnLogic, PlayerLeftAndResign)
{
    {
        // The pair "stop 1", "indicator -1" appears twice because the leave stops the timer and
        // EndGame then does so again. A second report of the same player stops the timer once more
        // but neither ends the game nor tells the observer.
        Client a(101);
        a.logic.NextTurn(0);
        a.host.Take();
        a.logic.OnPlayerLeft(202);
        EXPECT_EQ(a.host.Take(), Lines({"stop 1", "indicator -1", "stop 1", "indicator -1",
                                        "game over 1 [101=1 202=2] leaving 0", "observer left 202"}));
        a.logic.OnPlayerLeft(202);
        EXPECT_EQ(a.host.Take(), Lines({"stop 1", "indicator -1"}));
    }
    {
        Client a(101);
        a.logic.OnPlayerLeft(101);  // the own id: no end, the game is told
        EXPECT_EQ(a.host.Take(), Lines({"stop 1", "indicator -1", "observer left 101"}));
        EXPECT_EQ(a.logic.IsGameOver(), 0);
        // Resign can still end the match because the own id leaving did not. It reports result -1
        // with the leaving flag set.
        a.logic.Resign();
        EXPECT_EQ(a.host.Take(), Lines({"stop 1", "indicator -1", "stop 1", "indicator -1",
                                        "game over -1 [101=2 202=1] leaving 1"}));
    }
}

TEST(KivoMiniGameTurnLogic, EmptyListIsNeverIndexed)
{
    CTurnTestClock clock;
    CRecordingTurnHost host({}, 101);
    CKivoMiniGameTurnLogic logic;
    logic.Init(&host, &host, 1);
    host.Take();
    // With no seats there is no next one, and a seat taken modulo the player count would divide by
    // zero, so these calls have to refuse.
    EXPECT_EQ(logic.NextTurn(0), 0);
    EXPECT_EQ(logic.NextTurn(-1), 0);
    EXPECT_EQ(logic.IsTurnOf(101), 0);
    EXPECT_EQ(logic.SetTurn(0), 0);
    EXPECT_EQ(logic.GetCurrentTurn(), -1);
    logic.RestartTimer();
    // 30 - 40 is below zero, so the time runs out in this one step; with the current seat at -1
    // the log gets a stop and no player.
    logic.Update(40.0f);  // not the own turn: frame time; no one to report
    Deliver(logic, Packet(0, 202, 5, 0, 0));
    Deliver(logic, Packet(1, 202, 5, 2, 0));
    EXPECT_EQ(logic.EndGame(1, 0), 1);
    EXPECT_EQ(host.Take(), Lines({"stop 1", "stop 1", "stop 1", "indicator -1", "stop 1", "send 0/101/6/0/0",
                                  "send 1/101/6/0/0", "stop 1", "indicator -1", "game over 1 [] leaving 0"}));
}

// Packets that claim a seat they do not hold change nothing; the acknowledgements stay.
TEST(KivoMiniGameTurnLogic, ForgedTurnControlAndMovesChangeNothing)
{
    // In this table the answer depends on the type alone: types 3 and 5 are acknowledged even when
    // refused, types 2 and 4 are not.
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        Lines expected;
    } cases[] = {
        {"opponent's time-out during the own turn", Packet(3, 202, 5, 2, 0), {"send 3/101/6/0/0"}},
        {"opponent's turn end during the own turn", Packet(3, 202, 5, 1, 0), {"send 3/101/6/0/0"}},
        {"turn start with the own id", Packet(3, 101, 5, 0, 0), {"send 3/101/6/0/0"}},
        {"time-out with the own id", Packet(3, 101, 5, 2, 0), {"send 3/101/6/0/0"}},
        {"turn end with the own id", Packet(3, 101, 5, 1, 0), {"send 3/101/6/0/0"}},
        {"turn start from id 999", Packet(3, 999, 5, 0, 0), {"send 3/101/6/0/0"}},
        {"time-out from id 999", Packet(3, 999, 4, 2, 0), {}},
        {"move from id 999", Packet(3, 999, 2, 0, 1, "q"), {}},
        {"acked move from id 999", Packet(3, 999, 3, 0, 1, "q"), {"send 3/101/6/0/1"}},
        {"move with the own id", Packet(3, 101, 2, 0, 1, "q"), {}},
        {"opponent's move during the own turn", Packet(3, 202, 2, 0, 1, "q"), {}},
        {"opponent's acked move during the own turn", Packet(3, 202, 3, 0, 1, "q"), {"send 3/101/6/0/1"}},
    };
    for (const Case& c : cases) {
        Client a(101);
        // The own seat is put two seconds into its turn, with 30 - 2 = 28 left. A packet that
        // restarted the timer would show 30, one that stopped it -1.
        ASSERT_EQ(a.logic.NextTurn(0), 1);
        a.clock.Advance(2000);
        a.logic.Update(2.0f);
        a.host.Take();
        Deliver(a.logic, c.bytes);
        EXPECT_EQ(a.host.Take(), c.expected) << c.name;
        EXPECT_EQ(a.logic.GetCurrentTurn(), 0) << c.name;
        EXPECT_FLOAT_EQ(a.logic.GetTimeLeft(), 28.0f) << c.name;
        EXPECT_EQ(a.logic.IsHurryArmed(), 1) << c.name;
    }
}

TEST(KivoMiniGameTurnLogic, MovesAreTakenInTheSendersTurnUntilItsTurnEnd)
{
    Client a(101);
    ASSERT_EQ(a.logic.NextTurn(0), 1);
    ASSERT_EQ(a.logic.NextTurn(1), 1);
    a.host.Take();
    Deliver(a.logic, Packet(1, 202, 2, 0, 1, "q"));
    EXPECT_EQ(a.host.Take(), Lines({"observer move 1 71"}));
    // The count of 1 matches the one move received, so this turn end closes the turn to further
    // moves and time-outs. The seat stays with 202 until NextTurn passes it on.
    Deliver(a.logic, Packet(2, 202, 4, 1, 1));
    a.host.Take();
    Deliver(a.logic, Packet(3, 202, 2, 0, 1, "q"));
    Deliver(a.logic, Packet(4, 202, 3, 0, 1, "q"));
    EXPECT_EQ(a.host.Take(), Lines({"send 4/101/6/0/1"})) << "after the turn end only the acknowledgement";
    Deliver(a.logic, Packet(8, 202, 5, 2, 0));
    EXPECT_EQ(a.host.Take(), Lines({"send 8/101/6/0/0"})) << "no time-out after the turn end";
    // The sender's next turn takes its moves again, and a late turn end of its last turn (no move
    // before it in this turn) does not end this one.
    ASSERT_EQ(a.logic.NextTurn(0), 1);
    Deliver(a.logic, Packet(5, 202, 4, 0, 0));
    a.host.Take();
    ASSERT_EQ(a.logic.GetCurrentTurn(), 1);
    Deliver(a.logic, Packet(6, 202, 4, 1, 1));
    a.host.Take();
    Deliver(a.logic, Packet(7, 202, 2, 0, 1, "q"));
    EXPECT_EQ(a.host.Take(), Lines({"observer move 1 71"}));
}

TEST(KivoMiniGameTurnLogic, OwnTurnRunsOnTheWallClockOthersOnTheFrameDelta)
{
    Client a(101);
    ASSERT_EQ(a.logic.NextTurn(0), 1);
    a.clock.Advance(3000);
    a.logic.Update(1.0f);  // the capped delta the engine reports for a 3 s frame
    EXPECT_FLOAT_EQ(a.logic.GetTimeLeft(), 27.0f);

    // The same two steps gave 30 - 3 = 27 on the own turn, where the delta was ignored; here they
    // give 30 - 1 = 29, with the clock ignored.
    ASSERT_EQ(a.logic.NextTurn(-1), 1);  // seat 1: the opponent's turn
    a.clock.Advance(3000);
    a.logic.Update(1.0f);
    EXPECT_FLOAT_EQ(a.logic.GetTimeLeft(), 29.0f);
    EXPECT_FLOAT_EQ(a.logic.GetTimerFraction(1), 29.0f / 30.0f);
    EXPECT_FLOAT_EQ(a.logic.GetTimerFraction(0), 0.0f);
}

TEST(KivoMiniGameTurnLogic, WallClockWrapCostsOnlyTheRealInterval)
{
    Client a(101);
    // After 2500 ms the low 32 bits have gone from 4294966296 round to 1500. Their unsigned 32-bit
    // difference is still 2500, hence 30 - 2.5 = 27.5. The frame delta of 0 shows that the clock
    // alone supplies the time.
    a.clock.Set(0xFFFFFC18LL);  // 1 s before the 32-bit millisecond counter wraps
    ASSERT_EQ(a.logic.NextTurn(0), 1);
    a.clock.Advance(2500);
    a.logic.Update(0.0f);
    EXPECT_FLOAT_EQ(a.logic.GetTimeLeft(), 27.5f);
}

TEST(KivoMiniGameTurnLogic, HurryFiresOnceOnTheOwnTurnOnly)
{
    Client a(101);
    ASSERT_EQ(a.logic.NextTurn(0), 1);
    a.host.Take();
    a.clock.Advance(25000);  // 5.0 left: not below the threshold yet
    a.logic.Update(0.016f);
    EXPECT_EQ(a.host.Take(), Lines());
    // One more millisecond leaves 4.999 s. The comparison is strict, so the signal comes now and
    // not at exactly 5.0, and it disarms itself.
    a.clock.Advance(1);
    a.logic.Update(0.016f);
    EXPECT_EQ(a.host.Take(), Lines({"vibrate", "play 1 looped", "notice 2"}));
    a.clock.Advance(1000);
    a.logic.Update(0.016f);
    EXPECT_EQ(a.host.Take(), Lines());

    // The opponent's turn: its timer runs here too, silently, and its time-out is its own to tell.
    ASSERT_EQ(a.logic.NextTurn(-1), 1);
    a.host.Take();
    // 29 frames of one second leave 1.0 and cross the 5 second threshold in silence. The 30th
    // reaches 0, which stops the timer here but sends no time-out packet.
    for (int frame = 0; frame < 29; frame++)
        a.logic.Update(1.0f);
    EXPECT_EQ(a.host.Take(), Lines());
    a.logic.Update(1.0f);
    EXPECT_EQ(a.host.Take(), Lines({"stop 1"}));
    EXPECT_FLOAT_EQ(a.logic.GetTimeLeft(), -1.0f);
}

TEST(KivoMiniGameTurnLogic, LocalTimeOutThenTurnEndWithCountZero)
{
    Client a(101);
    ASSERT_EQ(a.logic.NextTurn(0), 1);
    a.logic.SendMoveData("a", 1);
    a.host.Take();
    // One long frame jumps from 30 s to below zero, so hurry and time-out fall in a single Update,
    // in that order. The time-out packet still counts the move sent before it; the count is then
    // reset, so the turn end says 0. The time-out itself does not pass the turn: NextTurn does.
    a.clock.Advance(31000);
    a.logic.Update(1.0f);
    EXPECT_EQ(a.host.Take(), Lines({"vibrate", "play 1 looped", "notice 2", "stop 1", "send 2/101/5/2/1",
                                    "play 2 once", "notice 3", "observer timed out 101"}));
    ASSERT_EQ(a.logic.NextTurn(-1), 1);
    EXPECT_EQ(a.host.Take(), Lines({"stop 1", "indicator 1", "send 3/101/5/1/0"}));
}

TEST(KivoMiniGameTurnLogic, TimerPinnedAtZeroAfterEndGame)
{
    Client a(101);
    ASSERT_EQ(a.logic.NextTurn(0), 1);
    // Once the game is over, Update holds the time at 0 in place of the -1 of a stopped timer. In
    // a running game the restart below would leave a fraction near 1.
    ASSERT_EQ(a.logic.EndGame(1, 0), 1);
    a.clock.Advance(1000);
    a.logic.Update(1.0f);
    EXPECT_FLOAT_EQ(a.logic.GetTimeLeft(), 0.0f);
    EXPECT_FLOAT_EQ(a.logic.GetTimerFraction(0), 0.0f);
    a.logic.RestartTimer();
    a.logic.Update(0.5f);
    EXPECT_FLOAT_EQ(a.logic.GetTimerFraction(0), 0.0f);
}

TEST(KivoMiniGameTurnLogic, RestartAndStopTimer)
{
    Client a(101);
    // SetTurn names the seat without arming the hurry signal; RestartTimer arms it and fills the
    // time. StopTimer undoes both, and the fraction then reads 0, not a negative value.
    ASSERT_EQ(a.logic.SetTurn(1), 1);
    EXPECT_EQ(a.logic.IsHurryArmed(), 0);  // SetTurn leaves the flag
    a.host.Take();
    a.logic.RestartTimer();
    EXPECT_EQ(a.host.Take(), Lines({"indicator 1"}));
    EXPECT_EQ(a.logic.IsHurryArmed(), 1);
    EXPECT_FLOAT_EQ(a.logic.GetTimerFraction(1), 1.0f);
    a.logic.StopTimer();
    EXPECT_EQ(a.host.Take(), Lines({"stop 1", "indicator -1"}));
    EXPECT_FLOAT_EQ(a.logic.GetTimeLeft(), -1.0f);
    EXPECT_EQ(a.logic.IsHurryArmed(), 0);
    EXPECT_FLOAT_EQ(a.logic.GetTimerFraction(1), 0.0f);
}

// The two clients of a match over the relay: the turn of A (seat 0, 101), then B's (202), which runs out.
class TurnExchange : public ::testing::Test {
protected:
    // Members are built in the order declared below, so the relay must stay ahead of the two peers
    // that take it. The Takes drop what binding logged.
    TurnExchange() : a(relay, 0, "A"), b(relay, 1, "B")
    {
        a.Bind(1);
        b.Bind(0);
        a.host.Take();
        b.host.Take();
    }

    // Runs the six steps; before each step the hook may arm a relay fault. Both logs, A's first
    // per step.
    Lines Play(const std::function<void(int step)>& beforeStep)
    {
        Lines log;
        // A's lines are taken before B's at each call, so the log order depends on where collect
        // is called, not on which peer acted first.
        auto collect = [&] {
            for (CMirrorPeer* peer : {&a, &b})
                for (const std::string& line : peer->host.Take())
                    log.push_back(line);
        };
        auto frame = [&] {
            relay.Frame();
            collect();
        };
        beforeStep(1);
        a.logic.NextTurn(0);
        b.logic.NextTurn(0);
        collect();
        beforeStep(2);
        frame();  // B gets A's turn start
        beforeStep(3);
        a.logic.StopTimer();
        a.logic.SendMoveData("mv", 2);
        collect();
        frame();  // B gets the move, A the acknowledgement
        beforeStep(4);
        a.logic.NextTurn(-1);
        collect();
        frame();  // B gets the turn end
        beforeStep(5);
        b.logic.NextTurn(-1);
        collect();
        frame();  // A gets B's turn start
        beforeStep(6);
        // 26 s leave 4, under the 5 second threshold, and fire the hurry signal; the further 4 s
        // reach 0 and bring the time-out.
        clock.Advance(26000);
        b.logic.Update(0.016f);
        clock.Advance(4000);
        b.logic.Update(0.016f);
        b.logic.NextTurn(-1);  // B's game, told of the time-out
        collect();
        frame();  // A gets the time-out and the turn end
        frame();  // B gets the acknowledgements
        while (relay.Pending() > 0)
            frame();
        return log;
    }

    // What each of the six steps logs, A's lines first within a step.
    static std::vector<Lines> ExpectedSteps()
    {
        // The lists count from 0, so step 4 is element 3. Acknowledgements take no number of their
        // own, so B's first own packet in step 5 has sequence 0 although B has already answered
        // two packets.
        return {
            {"A: stop 1", "A: indicator 0", "A: send 0/101/5/0/0", "A: clear notices", "A: play 0 once", "A: vibrate",
             "A: notice 1", "B: stop 1", "B: indicator 0"},
            {"B: reset idle", "B: notice 4", "B: send 0/202/6/0/0"},
            {"A: stop 1", "A: indicator -1", "A: send 1/101/2/0/1:6d76", "B: observer move 2 6d76"},
            {"A: stop 1", "A: indicator 1", "A: send 2/101/5/1/1", "B: stop 1", "B: indicator -1",
             "B: send 2/202/6/0/1"},
            {"B: stop 1", "B: indicator 1", "B: send 0/202/5/0/0", "B: clear notices", "B: play 0 once", "B: vibrate",
             "B: notice 1", "A: reset idle", "A: notice 4", "A: send 0/101/6/0/0"},
            {"B: vibrate", "B: play 1 looped", "B: notice 2", "B: stop 1", "B: send 1/202/5/2/0", "B: play 2 once",
             "B: notice 3", "B: observer timed out 202", "B: stop 1", "B: indicator 0", "B: send 2/202/5/1/0",
             "A: stop 1", "A: indicator -1", "A: observer timed out 202", "A: send 1/101/6/0/0", "A: stop 1",
             "A: indicator -1", "A: send 2/101/6/0/0"},
        };
    }
    static Lines Flatten(const std::vector<Lines>& steps)
    {
        Lines out;
        for (const Lines& step : steps)
            out.insert(out.end(), step.begin(), step.end());
        return out;
    }

    CTurnTestClock clock;
    CLoopbackRelay relay;
    CMirrorPeer a;
    CMirrorPeer b;
};

TEST_F(TurnExchange, ReplaysOneTurnEachWay)
{
    EXPECT_EQ(Play([](int) {}), Flatten(ExpectedSteps()));
    // The clients end on different seats: B's game has passed the turn to seat 0, while A has only
    // received the turn end and has not called NextTurn since.
    EXPECT_EQ(a.logic.GetCurrentTurn(), 1);
    EXPECT_EQ(b.logic.GetCurrentTurn(), 0);
    EXPECT_EQ(relay.Pending(), 0);
}

TEST_F(TurnExchange, DuplicatedTurnEndAndLateTurnStartChangeNothingButTheirAnswers)
{
    Lines log = Play([&](int step) {
        // The hook runs before the step's packet is sent and the fault takes that sender's next
        // packet, so the numbers must follow the steps in Play.
        if (step == 4)
            relay.DuplicateNext(0);  // A's turn end arrives twice
        if (step == 5)
            relay.DelayNext(1, 1);  // B's turn start a frame late
    });
    std::vector<Lines> steps = ExpectedSteps();
    // The second copy of the turn end: B stops its (stopped) timer again and answers again.
    steps[3].insert(steps[3].end(), {"B: stop 1", "B: indicator -1", "B: send 2/202/6/0/1"});
    // The late turn start reaches A in the first frame of step 6, ahead of B's time-out.
    Lines late(steps[4].end() - 3, steps[4].end());
    steps[4].erase(steps[4].end() - 3, steps[4].end());
    // Step 6 opens with 11 lines from B, so index 11 is the first of A's.
    steps[5].insert(steps[5].begin() + 11, late.begin(), late.end());
    const Lines expected = Flatten(steps);
    EXPECT_EQ(log, expected);
    // A had already moved to seat 1 by its own NextTurn in step 4, so the late start has no seat
    // left to change.
    EXPECT_EQ(a.logic.GetCurrentTurn(), 1);
    EXPECT_EQ(b.logic.GetCurrentTurn(), 0);
}

TEST_F(TurnExchange, DroppedTurnStartIsNotResent)
{
    // B's game does not call NextTurn here, so the lost packet was its one way to learn of the
    // turn. A sequence still at 0 shows that A sent no second, newly numbered start.
    relay.DropNext(0);
    a.logic.NextTurn(0);
    relay.Drain();
    EXPECT_EQ(relay.Dropped(), 1);
    for (const std::string& line : b.host.Take())
        EXPECT_EQ(line.find("notice 4"), std::string::npos) << line;
    EXPECT_EQ(a.logic.GetSequence(), 0);
}

}  // namespace
