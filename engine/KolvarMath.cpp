#include "KolvarMath.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

float KE_Sin(float a) { return sinf(a); }
float KE_Cos(float a) { return cosf(a); }
float KE_Tan(float a) { return tanf(a); }
float KE_Asin(float a) { return asinf(a); }
float KE_Acos(float a) { return acosf(a); }
float KE_Atan(float a) { return atanf(a); }
float KE_Atan2(float y, float x) { return (float)atan2((double)y, (double)x); }
float KE_Sqrt(float a) { return sqrtf(a); }
float KE_Pow(float base, float exponent) { return powf(base, exponent); }
float KE_Log(float a) { return logf(a); }
float KE_Exp(float a) { return expf(a); }

float KE_Fabs(float a)
{
    uint32_t bits;
    memcpy(&bits, &a, sizeof bits);
    bits &= 0x7FFFFFFFu;
    memcpy(&a, &bits, sizeof a);
    return a;
}

int KE_Abs(int a)
{
    // Negated in unsigned arithmetic so the most negative value maps to itself without overflow.
    return a < 0 ? (int)(0u - (unsigned)a) : a;
}

int KE_IsPowerOfTwo(int a)
{
    unsigned u = (unsigned)a;
    return u != 0 && (u & (u - 1)) == 0 ? 1 : 0;
}

static int SaturateToInt(long long v)
{
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int)v;
}

int KE_FixedDiv(int a, int b)
{
    if (a == 0 || b == 0)
        return 0;
    if (b == 256)
        return a;
    if (a == b)
        return 256;
    // a * 256 overflows 32 bits from |a| >= 2^23 on; the quotient saturates when it does not fit.
    return SaturateToInt((long long)a * 256 / b);
}

int KE_FixedPow(int a, int b)
{
    float r = powf((float)a / 256.0f, (float)b / 256.0f) * 256.0f + 0.5f;
    // Not-a-number (a negative base with a fractional exponent) and results beyond the 32-bit
    // range have no 8.8 form: 0 and the range's ends.
    if (std::isnan(r))
        return 0;
    if (r >= 2147483648.0f)
        return INT_MAX;
    if (r <= -2147483648.0f)
        return INT_MIN;
    return (int)r;
}

int KE_FixedSqrt(int a)
{
    if (a <= 0)
        return 0;
    uint32_t rest = (uint32_t)a, root = 0;
    uint32_t bit = 1u << 30;
    while (bit > rest)
        bit >>= 2;
    while (bit != 0) {
        if (rest >= root + bit) {
            rest -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return (int)(root << 4);
}

int KE_QuickSortPartition(void* data, void* user, int lo, int hi, KE_QuickSortCompare compare,
                          KE_QuickSortSwap swap)
{
    if (lo >= hi) {
        swap(data, user, lo, hi);
        return hi;
    }
    int i = lo, j = hi;
    for (;;) {
        while (compare(data, i, lo) >= 0 && i < hi)
            ++i;
        while (compare(data, j, lo) < 0 && j > lo)
            --j;
        if (i >= j)
            break;
        swap(data, user, i, j);
    }
    swap(data, user, lo, j);
    return j;
}

namespace {

// Element a belongs after element b: the same test the partition applies against its pivot.
inline bool After(void* data, KE_QuickSortCompare compare, int a, int b)
{
    return compare(data, a, b) < 0;
}

void SiftDown(void* data, void* user, int lo, int root, int count, KE_QuickSortCompare compare,
              KE_QuickSortSwap swap)
{
    for (;;) {
        int child = 2 * root + 1;
        if (child >= count)
            return;
        if (child + 1 < count && After(data, compare, lo + child + 1, lo + child))
            ++child;
        if (!After(data, compare, lo + child, lo + root))
            return;
        swap(data, user, lo + root, lo + child);
        root = child;
    }
}

// The fallback once partitions keep coming out one-sided: n log n whatever the input.
void HeapSort(void* data, void* user, int lo, int hi, KE_QuickSortCompare compare, KE_QuickSortSwap swap)
{
    const int count = hi - lo + 1;
    for (int root = count / 2 - 1; root >= 0; --root)
        SiftDown(data, user, lo, root, count, compare, swap);
    for (int last = count - 1; last > 0; --last) {
        swap(data, user, lo, lo + last);
        SiftDown(data, user, lo, 0, last, compare, swap);
    }
}

// Moves the median of the first, middle and last elements to lo, where the partition takes its pivot,
// so sorted and reversed input split evenly.
void MedianToFront(void* data, void* user, int lo, int hi, KE_QuickSortCompare compare, KE_QuickSortSwap swap)
{
    const int mid = lo + (hi - lo) / 2;
    int median;
    if (After(data, compare, mid, lo))
        median = After(data, compare, hi, mid) ? mid : (After(data, compare, hi, lo) ? hi : lo);
    else
        median = After(data, compare, hi, lo) ? lo : (After(data, compare, hi, mid) ? hi : mid);
    if (median != lo)
        swap(data, user, lo, median);
}

void IntroSort(void* data, void* user, int lo, int hi, int depth, KE_QuickSortCompare compare,
               KE_QuickSortSwap swap)
{
    // Recursing only into the smaller side and looping on the larger keeps the stack depth
    // logarithmic. Equal elements all go to the pivot's left, so all-equal input stays one-sided
    // whatever the pivot: past the depth budget the rest is heap sorted.
    while (lo < hi) {
        if (depth-- <= 0) {
            HeapSort(data, user, lo, hi, compare, swap);
            return;
        }
        if (hi - lo >= 2)
            MedianToFront(data, user, lo, hi, compare, swap);
        int p = KE_QuickSortPartition(data, user, lo, hi, compare, swap);
        if (p - lo < hi - p) {
            IntroSort(data, user, lo, p - 1, depth, compare, swap);
            lo = p + 1;
        } else {
            IntroSort(data, user, p + 1, hi, depth, compare, swap);
            hi = p - 1;
        }
    }
}

}  // namespace

void KE_QuickSort(void* data, void* user, int lo, int hi, KE_QuickSortCompare compare, KE_QuickSortSwap swap)
{
    if (lo >= hi)
        return;
    int log2 = 0;
    for (unsigned n = (unsigned)(hi - lo) + 1u; n > 1u; n >>= 1)
        ++log2;
    IntroSort(data, user, lo, hi, 2 * log2, compare, swap);
}
