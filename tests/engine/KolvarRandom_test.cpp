/*
 * Ties the random helpers to the C library's rand(): the tests reseed with srand, draw the number
 * themselves and predict what the helper makes of it. They therefore depend on each helper call
 * taking the next draw of that shared sequence. The overloads with a leading pointer must give the
 * same results as the plain ones.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdlib.h>

#include "KolvarRandom.h"

TEST(KolvarRandom, IntFollowsTheCLibraryDraw) {
    struct Case { int min, max; };
    const Case cases[] = {{10, 20}, {0, 16383}, {-5, 5}, {0, 0}, {3, 3}, {INT_MIN, INT_MAX},
                          {INT_MIN, INT_MIN}, {INT_MAX - 1, INT_MAX}, {-1000000, 1000000}};
    for (const Case& c : cases) {
        for (unsigned seed : {1u, 2u, 99u}) {
            srand(seed);
            const long long draw = rand();
            // The width needs 64 bits, since INT_MIN to INT_MAX spans 4294967296 values. For 10 to
            // 20 it is 11, so a draw of 25 gives 10 + 25 % 11 = 13.
            const long long width = static_cast<long long>(c.max) - c.min + 1;
            srand(seed);
            EXPECT_EQ(c.min + draw % width, KE_RandomInt(c.min, c.max)) << c.min << ".." << c.max;
            srand(seed);
            EXPECT_EQ(c.min + draw % width, KE_RandomInt(nullptr, c.min, c.max)) << c.min << ".." << c.max;
        }
    }
}

TEST(KolvarRandom, IntEmptyRangeGivesTheLowerBound) {
    srand(5);
    for (int k = 0; k < 100; ++k) {
        ASSERT_EQ(3, KE_RandomInt(3, 3));
        ASSERT_EQ(5, KE_RandomInt(5, 4));  // would divide by zero
        ASSERT_EQ(5, KE_RandomInt(5, 3));
        ASSERT_EQ(INT_MAX, KE_RandomInt(INT_MAX, INT_MIN));
    }
}

TEST(KolvarRandom, FloatStaysBetweenTheBounds) {
    struct Case { float min, max; };
    const Case cases[] = {{0, 1}, {-3.14f, 3.14f}, {-100, -435}, {200, -200}, {2, 2}};
    srand(17);
    for (const Case& c : cases) {
        // The bounds may come in either order, as in -100 to -435, so they are sorted before
        // comparing.
        const float low = c.min < c.max ? c.min : c.max;
        const float high = c.min < c.max ? c.max : c.min;
        for (int k = 0; k < 10000; ++k) {
            const float v = k % 2 ? KE_RandomFloat(c.min, c.max) : KE_RandomFloat(nullptr, c.min, c.max);
            ASSERT_GE(v, low);
            ASSERT_LE(v, high);
        }
    }
}

TEST(KolvarRandom, FloatTopDrawsGiveExactlyTheMaximum) {
    // Find a draw of the C library's sequence at or above 2147483584, then replay up to it.
    const unsigned seed = 131;
    srand(seed);
    int before = -1;
    for (int k = 0; k < 2000000 && before < 0; ++k)
        if (rand() >= 2147483584) before = k;
    ASSERT_GE(before, 0);
    srand(seed);
    for (int k = 0; k < before; ++k) rand();
    EXPECT_EQ(1.0f, KE_RandomFloat(0.0f, 1.0f));

    srand(seed);
    for (int k = 0; k < before; ++k) rand();
    // With swapped bounds the top draw still lands on the second argument: 9 + 1 * (-7 - 9) = -7.
    EXPECT_EQ(-7.0f, KE_RandomFloat(nullptr, 9.0f, -7.0f));
}

// Both seedings can fall within the same second, so the seed must change faster than that. Three
// draws are compared because a single one could match by chance.
TEST(KolvarRandom, SeedingFromTheClockStartsDifferentSequences) {
    KE_SeedRandomFromClock();
    const int a[3] = {rand(), rand(), rand()};
    KE_SeedRandomFromClock();
    const int b[3] = {rand(), rand(), rand()};
    EXPECT_FALSE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]);
}
