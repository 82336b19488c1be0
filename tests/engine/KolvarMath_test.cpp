/*
 * Checks the fixed-point helpers, in which 256 stands for 1.0, the integer and float helpers, and
 * the callback-driven quicksort. KE_QuickSort never sees the elements: it passes indices to a
 * compare and a swap function along with an opaque data pointer, here a vector of int. Wrappers
 * around the compare function count calls or record stack addresses, so that the tests can limit
 * time and depth as well as check the order. The counter and the lowest address are globals and
 * have to be reset before each sort.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <random>
#include <vector>

#include "KolvarMath.h"

namespace {

// Ascending when compare returns element j minus element i (pivot minus element).
int CompareInts(void* data, int i, int j)
{
    const std::vector<int>& v = *static_cast<std::vector<int>*>(data);
    // Comparing, not subtracting, keeps the result right for values far apart.
    return v[j] < v[i] ? -1 : (v[j] > v[i] ? 1 : 0);
}

void SwapInts(void* data, void* user, int i, int j)
{
    std::vector<int>& v = *static_cast<std::vector<int>*>(data);
    std::swap(v[i], v[j]);
    // The user pointer is an optional swap counter; null means nobody counts.
    if (user)
        ++*static_cast<long*>(user);
}

void Sort(std::vector<int>& v, long* swaps = nullptr)
{
    // Both bounds are inclusive, so an empty vector is passed as 0 to -1.
    KE_QuickSort(&v, swaps, 0, (int)v.size() - 1, CompareInts, SwapInts);
}

long IntegerSqrt(long a)
{
    // The double root is just a first guess; the two loops correct it to the exact floor. For the
    // largest int the second loop computes 46341 * 46341 = 2147488281, which is beyond 32 bits and
    // relies on a wider long.
    long r = (long)std::sqrt((double)a);
    while (r * r > a)
        --r;
    while ((r + 1) * (r + 1) <= a)
        ++r;
    return r;
}

}  // namespace

TEST(KolvarMath, FixedDiv)
{
    // The result is a * 256 / b cut toward zero: 100 / 3 gives 25600 / 3 = 8533, and -1 / 512
    // gives 0. Division by zero gives 0 here and does not saturate.
    struct {
        int a, b, expect;
    } cases[] = {
        {512, 256, 512}, {512, 512, 256},  {384, 128, 768}, {0, 5, 0},      {5, 0, 0},
        {-512, 256, -512}, {100, 3, 8533}, {-100, 3, -8533}, {7, 7, 256},   {-1, 512, 0},
        // a * 256 overflows 32 bits here; computed in 64 bits the quotient is still exact
        {1 << 24, 1 << 20, 4096}, {INT_MAX, INT_MAX - 1, 256}, {INT_MIN, 1 << 16, -(1 << 23)},
        // quotients beyond the 32-bit range saturate
        {INT_MAX, 1, INT_MAX}, {INT_MIN, 1, INT_MIN}, {INT_MIN, -1, INT_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KE_FixedDiv(c.a, c.b), c.expect) << c.a << " / " << c.b;
}

TEST(KolvarMath, FixedSqrt)
{
    // The root of a / 256, scaled by 256 again, is 16 times the root of a. It is cut to an integer
    // before the scaling, so 512 gives 16 * 22 = 352 where the exact value is about 362.
    struct {
        int a, expect;
    } cases[] = {{256, 256}, {512, 352}, {1024, 512}, {-5, 0}, {0, 0}, {1, 16}, {INT_MAX, 741440}, {INT_MIN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(KE_FixedSqrt(c.a), c.expect) << c.a;
    // All inputs up to 4096.0 are tried, then random ones over the rest of the non-negative range.
    for (long a = 0; a <= (1 << 20); ++a)
        ASSERT_EQ(KE_FixedSqrt((int)a), 16 * IntegerSqrt(a)) << a;
    std::mt19937 rng(3);
    for (int k = 0; k < 100000; ++k) {
        long a = (long)(rng() & 0x7FFFFFFF);
        ASSERT_EQ(KE_FixedSqrt((int)a), 16 * IntegerSqrt(a)) << a;
    }
}

TEST(KolvarMath, FixedPow)
{
    // In real numbers this is 2 to the power 2, which is 4 or 1024 in fixed point.
    EXPECT_EQ(KE_FixedPow(512, 512), 1024);
    for (int b : {-1024, -256, 0, 1, 128, 256, 5000})
        EXPECT_EQ(KE_FixedPow(256, b), 256) << b;
    EXPECT_EQ(KE_FixedPow(1024, 128), 512);  // sqrt(4)
    EXPECT_EQ(KE_FixedPow(-512, 128), 0);   // no real root
    EXPECT_EQ(KE_FixedPow(INT_MAX, 1024), INT_MAX);
    EXPECT_EQ(KE_FixedPow(0, -256), INT_MAX);  // 1 / 0
}

TEST(KolvarMath, IntegerHelpers)
{
    EXPECT_EQ(KE_Abs(-5), 5);
    EXPECT_EQ(KE_Abs(5), 5);
    // 2147483648 does not fit in an int, so the smallest value has to come back unchanged.
    EXPECT_EQ(KE_Abs(INT_MIN), INT_MIN);
    // The test is for exactly one set bit: INT_MIN has one and passes, while 0 has none and -4 has
    // many.
    struct {
        int a, expect;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {6, 0}, {1024, 1}, {-4, 0}, {INT_MIN, 1}, {INT_MAX, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(KE_IsPowerOfTwo(c.a), c.expect) << c.a;
}

TEST(KolvarMath, FloatWrappers)
{
    EXPECT_NEAR(KE_Atan2(1, -1), 2.3561945f, 1e-6f);
    EXPECT_FLOAT_EQ(KE_Fabs(-2.5f), 2.5f);
    // -0.0 compares equal to 0.0, so the sign bit has to be looked at directly.
    EXPECT_FALSE(std::signbit(KE_Fabs(-0.0f)));
    EXPECT_TRUE(std::isnan(KE_Sqrt(-1.0f)));
    EXPECT_FLOAT_EQ(KE_Sqrt(9.0f), 3.0f);
    EXPECT_FLOAT_EQ(KE_Pow(2.0f, 10.0f), 1024.0f);
    EXPECT_NEAR(KE_Exp(KE_Log(5.0f)), 5.0f, 1e-5f);
    EXPECT_NEAR(KE_Sin(KE_Asin(0.5f)), 0.5f, 1e-6f);
    EXPECT_NEAR(KE_Cos(KE_Acos(0.5f)), 0.5f, 1e-6f);
    EXPECT_NEAR(KE_Tan(KE_Atan(2.0f)), 2.0f, 1e-5f);
}

TEST(KolvarMath, QuickSortSmallCases)
{
    std::vector<int> v = {3, 1, 4, 2};
    Sort(v);
    EXPECT_EQ(v, (std::vector<int>{1, 2, 3, 4}));
    std::vector<int> sorted = {1, 2, 3, 4};
    Sort(sorted);
    EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4}));
    std::vector<int> one = {7};
    long swaps = 0;
    Sort(one, &swaps);
    EXPECT_EQ(one, std::vector<int>{7});
    EXPECT_EQ(swaps, 0);
    std::vector<int> empty;
    Sort(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(KolvarMath, QuickSortPartitionKeepsEqualsLeftOfThePivot)
{
    // The first, middle and last elements are all 5, so the pivot value is 5 if it is picked from
    // among them. Four elements are at most 5, which puts the pivot at index 3 once its equals
    // stand to its left.
    std::vector<int> v = {5, 8, 5, 1, 9, 5};
    int p = KE_QuickSortPartition(&v, nullptr, 0, 5, CompareInts, SwapInts);
    EXPECT_EQ(v[p], 5);
    for (int i = 0; i < p; ++i)
        EXPECT_LE(v[i], 5);
    for (int i = p + 1; i < 6; ++i)
        EXPECT_GT(v[i], 5);
    EXPECT_EQ(p, 3);
}

TEST(KolvarMath, QuickSortRandomAgainstStdSort)
{
    std::mt19937 rng(99);
    std::vector<int> v(100000);
    // 100000 draws from 50000 values guarantee duplicates.
    for (int& x : v)
        x = (int)(rng() % 50000) - 25000;
    std::vector<int> ref = v;
    std::sort(ref.begin(), ref.end());
    Sort(v);
    EXPECT_EQ(v, ref);
    // Lengths 0 to 39 with five values cover empty, single and heavily repeated input.
    for (int round = 0; round < 200; ++round) {
        std::vector<int> w(rng() % 40);
        for (int& x : w)
            x = (int)(rng() % 5);
        std::vector<int> r = w;
        std::sort(r.begin(), r.end());
        Sort(w);
        ASSERT_EQ(w, r);
    }
}

namespace {
// The compare callback has no parameter for a counter, hence the global.
long comparisons;

int CompareIntsCounting(void* data, int i, int j)
{
    ++comparisons;
    return CompareInts(data, i, j);
}
}  // namespace

// Sorted, reversed and all-equal input (a table of players with 0 points) were quadratic with the
// first element as pivot; every shape must stay within a small multiple of n log2 n comparisons.
TEST(KolvarMath, QuickSortComparisonsStayNLogN)
{
    const int n = 100000;
    // For 100000 elements this is about 1.66 million, so the limit below is about 6.6 million;
    // quadratic behaviour would take billions.
    const double nLogN = n * std::log2((double)n);
    std::mt19937 rng(7);
    struct Shape {
        const char* name;
        // A plain function pointer suffices because the lambdas capture nothing; n is a constant
        // and can be used without a capture.
        int (*value)(int i, std::mt19937& rng);
    } shapes[] = {
        {"sorted", [](int i, std::mt19937&) { return i; }},
        {"reversed", [](int i, std::mt19937&) { return n - i; }},
        {"equal", [](int, std::mt19937&) { return 0; }},
        {"two values", [](int, std::mt19937& r) { return (int)(r() & 1); }},
        {"organ pipe", [](int i, std::mt19937&) { return i < n / 2 ? i : n - i; }},
        {"random", [](int, std::mt19937& r) { return (int)(r() % 1000000); }},
    };
    for (const Shape& shape : shapes) {
        std::vector<int> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = shape.value(i, rng);
        std::vector<int> ref = v;
        std::sort(ref.begin(), ref.end());
        // The count of the previous shape must not be carried into this one.
        comparisons = 0;
        KE_QuickSort(&v, nullptr, 0, n - 1, CompareIntsCounting, SwapInts);
        EXPECT_EQ(v, ref) << shape.name;
        EXPECT_LT(comparisons, 4 * nLogN) << shape.name;
    }
}

// The depth fallback sorts small ranges of few distinct values too.
TEST(KolvarMath, QuickSortHeapFallbackOnSmallRanges)
{
    std::mt19937 rng(3);
    for (int size = 2; size < 200; ++size)
        for (int distinct : {1, 2, 3, size}) {
            std::vector<int> v(size);
            for (int& x : v)
                x = (int)(rng() % distinct);
            std::vector<int> ref = v;
            std::sort(ref.begin(), ref.end());
            Sort(v);
            ASSERT_EQ(v, ref) << size << " " << distinct;
        }
}

namespace {
uintptr_t lowestFrame;

int CompareIntsWatchingTheStack(void* data, int i, int j)
{
    // The frame address of the callback shows how deep the sort is at this moment. The stack is
    // taken to grow downward, so the lowest address marks the deepest call.
    uintptr_t frame = (uintptr_t)__builtin_frame_address(0);
    if (frame < lowestFrame)
        lowestFrame = frame;
    return CompareInts(data, i, j);
}
}  // namespace

// Already sorted input makes every partition one-sided; the stack must not grow with the input.
TEST(KolvarMath, QuickSortOfSortedInputKeepsTheStackShallow)
{
    for (bool descending : {false, true}) {
        // Small enough for the quadratic time of one-sided partitions, large enough that one frame
        // per element would show.
        std::vector<int> v(4000);
        for (int i = 0; i < 4000; ++i)
            v[i] = descending ? 4000 - i : i;
        uintptr_t start = (uintptr_t)__builtin_frame_address(0);
        // The starting point has to be set before the sort, or the minimum of the previous round
        // would remain.
        lowestFrame = start;
        KE_QuickSort(&v, nullptr, 0, (int)v.size() - 1, CompareIntsWatchingTheStack, SwapInts);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
        // Logarithmic depth needs a few kilobytes; one frame per element would need far more.
        EXPECT_LT(start - lowestFrame, 8u * 1024u) << (descending ? "descending" : "ascending");
    }
}
