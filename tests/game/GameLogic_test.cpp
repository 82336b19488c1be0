/*
 * Checks the board logic against hand-worked tables: the colour generator, seeding, filling,
 * re-initialising, swaps, captures and the end of a game. StateBefore runs the generator backwards
 * so a test can choose the exact state a draw arrives at, while the painted board and its pictures
 * let a test set up cells directly and compare whole grids. A move is tested in two stages,
 * because DoSwap only exchanges the gems and ResolveStep then captures, drops and refills. The C
 * library's rand() state is shared by the whole process, so tests that predict a new seed call
 * srand immediately before the draws they compare.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdint.h>
#include <stdlib.h>

#include "GameLogic.h"
#include "GameLogicTestBoard.h"
#include "KolvarStatus.h"

namespace {

// NewSeed must pass over these values, but SetSeed must still accept them unchanged; both halves
// of that rule are tested below.
const int kAvoided[] = {2434, 5711, 8988, 12265, 15542};

// The state whose next multiply-add gives exactly target (79 is odd, so it has an inverse).
uint32_t StateBefore(uint32_t target) {
    // Newton's iteration modulo 2^32: each round doubles the number of correct low bits. An odd
    // number squared is 1 modulo 8, so 79 starts as its own inverse in at least 3 bits, and 3, 6,
    // 12, 24, 48 shows that five rounds more than cover 32.
    uint32_t inverse = 79;
    for (int k = 0; k < 5; ++k) inverse *= 2 - 79 * inverse;
    // Undoes state * 79 + 3491 in wrapping 32-bit arithmetic, so the result may be any 32-bit
    // value, well beyond the range of a reduced state.
    return (target - 3491u) * inverse;
}

// The reduction as a plain loop, to hold the constant-time form against.
uint32_t ReducedByLoop(uint32_t s) {
    while (s > 16384) s -= 16384;
    // The result lies in 0..16384 inclusive. A non-zero multiple of 16384 stays at 16384 instead
    // of becoming 0, which is where this differs from a plain remainder: 32768 gives 16384, 16385
    // gives 1, and only 0 gives 0.
    return s;
}

// A 5 x 5 board without any run: colour (i + 2j) mod 5.
const std::vector<std::string> kQuiet = {"34012", "12340", "40123", "23401", "01234"};

bool IsAvoided(uint32_t seed) {
    for (int bad : kAvoided)
        if (seed == static_cast<uint32_t>(bad)) return true;
    return false;
}

}  // namespace

TEST(GameLogicGenerator, SequenceFromZero) {
    CGameLogic logic;
    logic.SetSeed(0);
    // From 0 the first state is 3491, and 3491 mod 5 is colour 1. Next, 3491 * 79 + 3491 = 279280,
    // less 17 * 16384 leaves 752, which is colour 2.
    const uint32_t states[] = {3491, 752, 13747, 8160, 9155, 5840};
    const int colours[] = {1, 2, 2, 0, 0, 0, 4, 1, 4, 4, 0, 3};
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(colours[k], logic.NextColour()) << "draw " << k;
        // Only six states are listed; the later draws are checked by colour alone, and the guard
        // keeps the index inside the array.
        if (k < 6) {
            EXPECT_EQ(states[k], logic.GetSeed()) << "draw " << k;
        }
    }
}

TEST(GameLogicGenerator, ReductionEdges) {
    struct Case { uint32_t product; uint32_t state; int colour; };
    // Each product is the multiply-add before reduction. The cases sit on both sides of 16384, on
    // its multiples, and above 2^31, where signed arithmetic would see a negative number and
    // reduce it differently.
    const Case cases[] = {
        {16384, 16384, 4}, {16385, 1, 1}, {49152, 16384, 4}, {32768, 16384, 4},
        {16383, 16383, 3}, {0, 0, 0}, {0xFFFFFFFFu, 16383, 3}, {0x80000001u, 1, 1},
    };
    for (const Case& c : cases) {
        CGameLogic logic;
        logic.SetSeed(StateBefore(c.product));
        EXPECT_EQ(c.colour, logic.NextColour()) << c.product;
        EXPECT_EQ(c.state, logic.GetSeed()) << c.product;
    }
}

TEST(GameLogicGenerator, AnySeedMatchesTheSubtractionLoop) {
    srand(11);
    for (int k = 0; k < 64; ++k) {
        // rand() need not set the top bit, so one draw is shifted up and mixed with a second to
        // reach seeds over the whole 32-bit range.
        const uint32_t seed = (static_cast<uint32_t>(rand()) << 1) ^ static_cast<uint32_t>(rand());
        CGameLogic logic;
        logic.SetSeed(seed);
        logic.NextColour();
        EXPECT_EQ(ReducedByLoop(seed * 79u + 3491u), logic.GetSeed()) << seed;
    }
}

TEST(GameLogicSeed, NewSeedSkipsTheAvoidedValues) {
    // For each avoided value, a C library seed whose first draw is that value: the logic must
    // take the next draw instead.
    for (int bad : kAvoided) {
        // Zero means not found, which is why the search starts at 1; the assertion after the loop
        // stops the test if no library seed fits.
        unsigned found = 0;
        for (unsigned s = 1; s < 2000000 && !found; ++s) {
            srand(s);
            if (rand() % 16384 == bad) found = s;
        }
        ASSERT_NE(0u, found) << bad;
        // Replays the same library sequence by hand: drop the avoided first draw, then take the
        // first later one that is allowed. The second srand below rewinds it so that NewSeed sees
        // identical draws.
        srand(found);
        rand();
        int expected;
        do expected = rand() % 16384; while (IsAvoided(expected));

        CGameLogic logic;
        srand(found);
        logic.NewSeed();
        EXPECT_EQ(static_cast<uint32_t>(expected), logic.GetSeed()) << bad;
    }
}

TEST(GameLogicSeed, NewSeedStaysInRange) {
    CGameLogic logic;
    srand(3);
    for (int k = 0; k < 100000; ++k) {
        logic.NewSeed();
        // A new seed stays below 16384, although the generator's own state can reach 16384 after a
        // draw.
        ASSERT_LT(logic.GetSeed(), 16384u);
        ASSERT_FALSE(IsAvoided(logic.GetSeed()));
    }
}

TEST(GameLogicSeed, SetSeedTakesAnyValue) {
    CGameLogic logic;
    for (uint32_t seed : {2434u, 5711u, 8988u, 12265u, 15542u, 16384u, 0xFFFFFFFFu}) {
        // The seed is stored as given, neither reduced nor skipped. The tests that start from
        // StateBefore depend on this.
        logic.SetSeed(seed);
        EXPECT_EQ(seed, logic.GetSeed());
    }
}

TEST(GameLogicFill, FromSeedZero) {
    CTestBoard logic;
    ASSERT_EQ(KE_OK, logic.Init(nullptr, 10));
    logic.SetSeed(0);
    // Counts the resolve steps that FillBoard itself runs, which reach the counter through the
    // virtual ResolveStep.
    logic.captures = 0;
    logic.FillBoard();
    EXPECT_EQ(2, logic.captures);
    const std::vector<std::string> picture = Picture(logic.GetGems(), 10);
    EXPECT_EQ("3043424144", picture.front());
    EXPECT_EQ("1010140342", picture.back());
    EXPECT_EQ(0, logic.HasMatch());
    // The fill needed two capturing steps, yet no cell may end up owned: captures made while
    // filling belong to nobody.
    EXPECT_EQ(std::vector<std::string>(10, "----------"), Picture(logic.GetOwners(), 10, '-'));
    EXPECT_EQ(std::vector<std::string>(10, ".........."), Picture(logic.GetMatched(), 10));
    EXPECT_EQ(0, logic.CountOwnedLocal());
    EXPECT_EQ(0, logic.CountOwnedOpponent());
    EXPECT_EQ(0, logic.IsGameOver());
}

TEST(GameLogicInit, SizesAndReinit) {
    struct Case { int size; int status; };
    const Case cases[] = {{0, KE_BAD_ARGUMENT}, {-1, KE_BAD_ARGUMENT}, {256, KE_BAD_ARGUMENT},
                          {INT_MIN, KE_BAD_ARGUMENT}, {INT_MAX, KE_BAD_ARGUMENT},
                          {1, KE_OK}, {10, KE_OK}, {255, KE_OK}};
    int context = 0;
    for (const Case& c : cases) {
        CGameLogic logic;
        // Starts from a working 6 x 6 board, so a refused size must be seen to drop the old grid
        // and report size 0, not leave the earlier board in place. The context is kept either way.
        ASSERT_EQ(KE_OK, logic.Init(&context, 6));
        EXPECT_EQ(c.status, logic.Init(&context, c.size)) << c.size;
        EXPECT_EQ(&context, logic.GetContext());
        const int size = c.status == KE_OK ? c.size : 0;
        EXPECT_EQ(size, logic.GetSize());
        // Whatever the outcome, every operation stays safe.
        logic.FillBoard();
        EXPECT_EQ(0, logic.HasMatch());
        // Direction 2 from column 0 leaves the board at any size, so the answer is 0 for the
        // refused sizes and the accepted ones alike.
        EXPECT_EQ(0, logic.DoSwap(1, 0, 0, 2));
        logic.Reset();
        EXPECT_EQ(0, logic.CountOwnedLocal() + logic.CountOwnedOpponent());
        if (size == 0) {
            EXPECT_EQ(nullptr, logic.GetGems());
        }
    }
}

TEST(GameLogicInit, UnfilledBoardHasNothingToSwapOrCapture) {
    CGameLogic logic;
    ASSERT_EQ(KE_OK, logic.Init(nullptr, 10));
    // Neighbouring empty cells hold equal values but must not count as a run; otherwise
    // ResolveStep would capture them and refill the board.
    EXPECT_EQ(0, logic.HasMatch());
    EXPECT_EQ(0, logic.IsValidSwap(4, 4, 0));
    EXPECT_EQ(0, logic.DoSwap(1, 4, 4, 0));
    EXPECT_EQ(0, logic.ResolveStep());
    EXPECT_EQ(std::vector<std::string>(10, ".........."), Picture(logic.GetGems(), 10));
    EXPECT_EQ(0, logic.CountOwnedLocal());
}

TEST(GameLogicSwap, RejectedSwapsChangeNothing) {
    struct Case { int i, j, direction; };
    // Directions are 0 right, 1 down, 2 left and 3 up, with j = 0 as the bottom row. The INT_MAX
    // and INT_MIN cells need a range check before the neighbour is computed, since stepping beyond
    // them overflows a signed int.
    const Case cases[] = {
        {9, 0, 0}, {9, 5, 0}, {9, 9, 0},   // rightmost column to the right
        {0, 9, 3}, {5, 9, 3}, {9, 9, 3},   // top row upwards
        {0, 0, 2}, {0, 5, 2}, {0, 9, 2},   // leftmost column to the left
        {0, 0, 1}, {5, 0, 1}, {9, 0, 1},   // bottom row downwards
        {4, 4, -1}, {4, 4, 4}, {4, 4, 255}, {4, 4, INT_MIN}, {4, 4, INT_MAX},
        {-1, 4, 0}, {10, 4, 2}, {4, -1, 3}, {4, 10, 1},
        {INT_MAX, 4, 0}, {INT_MIN, 4, 2}, {4, INT_MAX, 3}, {4, INT_MIN, 1},
    };
    CTestBoard logic;
    ASSERT_EQ(KE_OK, logic.Init(nullptr, 10));
    logic.SetSeed(77);
    logic.FillBoard();
    const std::vector<std::string> before = Picture(logic.GetGems(), 10);
    for (const Case& c : cases) {
        for (int mover : {0, 1}) {
            // Sets the other player first, so the check after DoSwap proves that even a rejected
            // swap records its mover. The gems are what must stay unchanged.
            logic.SetMover(1 - mover);
            EXPECT_EQ(0, logic.IsValidSwap(c.i, c.j, c.direction)) << c.i << "," << c.j << "," << c.direction;
            EXPECT_EQ(0, logic.DoSwap(mover, c.i, c.j, c.direction)) << c.i << "," << c.j << "," << c.direction;
            EXPECT_EQ(mover, logic.Mover());
            EXPECT_EQ(before, Picture(logic.GetGems(), 10));
        }
    }
}

TEST(GameLogicSwap, ValidSwapStaysAndCapturesForTheMover) {
    CTestBoard logic;
    ASSERT_EQ(KE_OK, logic.Init(nullptr, 5));
    logic.PaintGems({"34012", "12340", "40123", "23401", "44234"});
    const std::vector<std::string> before = Picture(logic.GetGems(), 5);
    ASSERT_EQ(0, logic.HasMatch());

    EXPECT_EQ(0, logic.IsValidSwap(0, 0, 0));  // two gems of one colour
    EXPECT_EQ(0, logic.DoSwap(1, 0, 0, 0));
    EXPECT_EQ(0, logic.IsValidSwap(3, 3, 1));  // makes no run
    // Raising the 2 at the bottom of column 2 brings down the 4 above it, turning the bottom row
    // 44234 into 44434, a run of three.
    EXPECT_EQ(1, logic.IsValidSwap(2, 0, 3));
    EXPECT_EQ(1, logic.IsValidSwap(2, 1, 1));  // the same pair seen from above
    // Testing a swap must leave no trace, whether the answer was yes or no.
    EXPECT_EQ(before, Picture(logic.GetGems(), 5));

    EXPECT_EQ(1, logic.DoSwap(0, 2, 0, 3));
    EXPECT_EQ((std::vector<std::string>{"34012", "12340", "40123", "23201", "44434"}),
              Picture(logic.GetGems(), 5));
    EXPECT_EQ(0, logic.CountOwnedOpponent());  // the swap itself captures nothing
    EXPECT_EQ(1, logic.ResolveStep());
    EXPECT_EQ((std::vector<std::string>{".....", ".....", ".....", ".....", "444.."}),
              Picture(logic.GetMatched(), 5));
    EXPECT_EQ((std::vector<std::string>{"-----", "-----", "-----", "-----", "000--"}),
              Picture(logic.GetOwners(), 5, '-'));
    EXPECT_EQ(3, logic.CountOwnedOpponent());
    EXPECT_EQ(0, logic.CountOwnedLocal());
}

TEST(GameLogicCapture, Shapes) {
    // gems: the board before the step; matched: what the step captures; after: the gems after
    // gravity, '?' where the refill puts a new gem.
    struct Case {
        const char* name;
        std::vector<std::string> gems, matched, after;
    };
    // In the L, the corner belongs to both the row and the column but is captured once, giving
    // five cells. Column 0 then keeps only its upper 1 and 3, which fall to the two lowest cells,
    // with three new gems above them.
    const Case cases[] = {
        {"row of five",
         {"34012", "12340", "40123", "23401", "44444"},
         {".....", ".....", ".....", ".....", "44444"},
         {"?????", "34012", "12340", "40123", "23401"}},
        {"column of five",
         {"04012", "02340", "00123", "03401", "01234"},
         {"0....", "0....", "0....", "0....", "0...."},
         {"?4012", "?2340", "?0123", "?3401", "?1234"}},
        {"L",
         {"34012", "12340", "40123", "43401", "44434"},
         {".....", ".....", "4....", "4....", "444.."},
         {"???12", "?4040", "?2323", "30101", "13434"}},
        {"T",
         {"34012", "12340", "41113", "23101", "01134"},
         {".....", ".....", ".111.", "..1..", "..1.."},
         {"3???2", "14?10", "42?43", "23001", "01334"}},
        {"column of four and a separate row of three",
         {"34011", "12341", "40121", "23401", "22234"},
         {"....1", "....1", "....1", "....1", "222.."},
         {"???1?", "3404?", "1232?", "4010?", "23434"}},
    };
    for (const Case& c : cases) {
        // Runs each shape for both players: the gems must come out the same, and only the owner
        // and the count that grows may differ.
        for (int mover : {1, 0}) {
            CTestBoard logic;
            ASSERT_EQ(KE_OK, logic.Init(nullptr, 5));
            logic.PaintGems(c.gems);
            logic.SetMover(mover);
            const uint32_t seed = 1234;
            logic.SetSeed(seed);
            ASSERT_EQ(1, logic.HasMatch()) << c.name;
            ASSERT_EQ(1, logic.ResolveStep()) << c.name;
            EXPECT_EQ(c.matched, Picture(logic.GetMatched(), 5)) << c.name;

            int captured = 0;
            for (int r = 0; r < 5; ++r)
                for (int i = 0; i < 5; ++i) {
                    const bool hit = c.matched[r][i] != '.';
                    captured += hit;
                    // Ownership belongs to the cell, not the gem, so it is compared at the matched
                    // positions even though the gems above have since fallen.
                    EXPECT_EQ(hit ? (mover ? '1' : '0') : '-', Picture(logic.GetOwners(), 5, '-')[r][i])
                        << c.name << " row " << r << " column " << i;
                }
            EXPECT_EQ(mover ? captured : 0, logic.CountOwnedLocal()) << c.name;
            EXPECT_EQ(mover ? 0 : captured, logic.CountOwnedOpponent()) << c.name;

            // The refill runs column by column from the left, bottom to top.
            CGameLogic generator;
            generator.SetSeed(seed);
            const std::vector<std::string> after = Picture(logic.GetGems(), 5);
            for (int i = 0; i < 5; ++i)
                for (int r = 4; r >= 0; --r) {
                    // A colour is drawn only for a '?', so one extra or missing draw would shift
                    // the ones after it. Seed 1234 leads to 100977, reduced to 2673, so the first
                    // new gem is colour 3.
                    const char expected = c.after[r][i] == '?'
                                              ? static_cast<char>('0' + generator.NextColour())
                                              : c.after[r][i];
                    EXPECT_EQ(expected, after[r][i]) << c.name << " row " << r << " column " << i;
                }
        }
    }
}

TEST(GameLogicCapture, RecaptureMovesACellBetweenTheCounts) {
    CTestBoard logic;
    ASSERT_EQ(KE_OK, logic.Init(nullptr, 5));
    logic.PaintGems({"34012", "12340", "40123", "23401", "44444"});
    logic.SetMover(1);
    ASSERT_EQ(1, logic.ResolveStep());
    ASSERT_EQ(5, logic.CountOwnedLocal());

    // Repainting replaces the gems but leaves the owners, so the five local cells of the bottom
    // row are still owned when the opponent captures an L over three of them.
    logic.PaintGems({"34012", "12340", "40123", "43401", "44434"});
    logic.SetMover(0);
    ASSERT_EQ(1, logic.ResolveStep());
    EXPECT_EQ((std::vector<std::string>{"-----", "-----", "0----", "0----", "00011"}),
              Picture(logic.GetOwners(), 5, '-'));
    // Local drops from 5 to 2, while the opponent gains those three cells and two unowned ones,
    // making 5.
    EXPECT_EQ(2, logic.CountOwnedLocal());
    EXPECT_EQ(5, logic.CountOwnedOpponent());
}

TEST(GameLogicEnd, CountsAndWinner) {
    struct Case { int local, opponent, forced, over, winner; };
    // Either side ends the game at 45 cells, and 44 each is still open. With both at 45 the local
    // player, 1, wins. A forced end below 45 has no winner, even at 10 to 20.
    const Case cases[] = {
        {0, 0, 0, 0, -1},   {44, 44, 0, 0, -1}, {45, 0, 0, 1, 1},   {0, 45, 0, 1, 0},
        {45, 44, 0, 1, 1},  {44, 45, 0, 1, 0},  {45, 45, 0, 1, 1},  {100, 0, 0, 1, 1},
        {0, 100, 0, 1, 0},  {10, 20, 1, 1, -1}, {0, 0, 1, 1, -1},   {45, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        CTestBoard logic;
        ASSERT_EQ(KE_OK, logic.Init(nullptr, 10));
        logic.FillBoard();
        logic.SetOwnerCounts(c.local, c.opponent);
        if (c.forced) logic.ForceEnd();
        EXPECT_EQ(c.local, logic.CountOwnedLocal());
        EXPECT_EQ(c.opponent, logic.CountOwnedOpponent());
        EXPECT_EQ(c.over, logic.IsGameOver()) << c.local << "/" << c.opponent << "/" << c.forced;
        EXPECT_EQ(c.winner, logic.GetWinner()) << c.local << "/" << c.opponent << "/" << c.forced;
    }
}

TEST(GameLogicEnd, ResetClearsAForcedEndAndDrawsANewSeed) {
    int context = 0;
    CGameLogic logic;
    ASSERT_EQ(KE_OK, logic.Init(&context, 10));
    logic.SetSeed(5);
    logic.FillBoard();
    logic.ForceEnd();
    EXPECT_EQ(1, logic.IsGameOver());
    EXPECT_EQ(-1, logic.GetWinner());

    // Predicts the seed with the rule NewSeed follows, then rewinds rand() so that Reset makes the
    // same draws.
    srand(42);
    int expected;
    do expected = rand() % 16384; while (IsAvoided(expected));
    srand(42);
    logic.Reset();
    EXPECT_EQ(0, logic.IsGameOver());
    EXPECT_EQ(static_cast<uint32_t>(expected), logic.GetSeed());
    EXPECT_EQ(std::vector<std::string>(10, ".........."), Picture(logic.GetGems(), 10));
    EXPECT_EQ(std::vector<std::string>(10, ".........."), Picture(logic.GetMatched(), 10));
    EXPECT_EQ(std::vector<std::string>(10, "----------"), Picture(logic.GetOwners(), 10, '-'));
    EXPECT_EQ(&context, logic.GetContext());
}

TEST(GameLogicFill, EverySeedSettles) {
    // Whatever 32-bit seed the peer sends, the first colour leaves the generator at one of these
    // states, so filling from each of them covers every seed: each must settle to a quiet board.
    for (uint32_t first = 0; first <= 16384; ++first) {
        CTestBoard logic;
        ASSERT_EQ(KE_OK, logic.Init(nullptr, 10));
        logic.SetSeed(StateBefore(first));
        logic.captures = 0;
        logic.FillBoard();
        // Limits how many capturing steps a fill may take, and the failing state is printed so
        // that board can be rebuilt.
        ASSERT_LE(logic.captures, 20) << first;
        ASSERT_EQ(0, logic.HasMatch()) << first;
        ASSERT_EQ(0, logic.CountOwnedLocal() + logic.CountOwnedOpponent()) << first;
    }
}
