/*
 * Tests the sorted array's order, its duplicate handling and its search for several element types.
 * Small cases fix the order at the values where a signed and an unsigned comparison disagree, then
 * a long random run compares three arrays with std::set step by step. Find, AddUnique and Remove
 * all rely on the same order, so a wrong comparison shows up as a missed element or a wrong
 * position.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "KolvarMap.h"
#include "KolvarSortedArray.h"

namespace {

template <class T>
std::vector<T> Contents(const CKolvarArray<T>& a)
{
    return std::vector<T>(a.data, a.data + a.count);
}

}  // namespace

TEST(KolvarSortedArray, AddUniqueKeepsOrderAndRefusesDuplicates)
{
    CKolvarSortedArray<int> a;
    // Find gives the index or -1, while AddUnique and Remove give 1 when they changed the array
    // and 0 when they did not.
    EXPECT_EQ(a.Find(5), -1);
    EXPECT_EQ(a.AddUnique(5), 1);
    EXPECT_EQ(a.AddUnique(3), 1);
    EXPECT_EQ(a.AddUnique(5), 0);
    EXPECT_EQ(a.AddUnique(9), 1);
    EXPECT_EQ(Contents(a), (std::vector<int>{3, 5, 9}));
    EXPECT_EQ(a.Find(9), 2);
    EXPECT_EQ(a.Find(4), -1);
    EXPECT_EQ(a.Remove(4), 0);
    EXPECT_EQ(a.Remove(3), 1);
    EXPECT_EQ(Contents(a), (std::vector<int>{5, 9}));
}

TEST(KolvarSortedArray, IntOrderIsSigned)
{
    CKolvarSortedArray<int> a;
    for (int v : {0, -1, INT32_MAX, INT32_MIN, 1})
        a.Insert(v);
    EXPECT_EQ(Contents(a), (std::vector<int>{INT32_MIN, -1, 0, 1, INT32_MAX}));
}

TEST(KolvarSortedArray, PointerOrderIsUnsigned)
{
    CKolvarSortedArray<void*> a;
    void* high = (void*)(uintptr_t)0x80000000u;
    void* low = (void*)(uintptr_t)0x7FFFFFFFu;
    // Read as signed, this all-ones address would be -1 and sort before null; as an address it
    // must come last.
    void* top = (void*)UINTPTR_MAX;
    a.Insert(high);
    a.Insert(top);
    a.Insert(low);
    a.Insert(nullptr);
    EXPECT_EQ(Contents(a), (std::vector<void*>{nullptr, low, high, top}));
}

TEST(KolvarSortedArray, Int64OrderIsSigned)
{
    CKolvarSortedArray<int64_t> a;
    // 0x100000000 has 32 zero low bits, so a comparison cut down to 32 bits would take it for 0.
    for (int64_t v : {int64_t(0), int64_t(-1), int64_t(0xFFFFFFFF), int64_t(0x100000000), INT64_MIN, INT64_MAX,
                      -int64_t(0x100000000)})
        a.Insert(v);
    EXPECT_EQ(Contents(a), (std::vector<int64_t>{INT64_MIN, -int64_t(0x100000000), -1, 0, int64_t(0xFFFFFFFF),
                                                 int64_t(0x100000000), INT64_MAX}));
}

TEST(KolvarSortedArray, InsertGoesInFrontOfTheEqualElementMet)
{
    // Entries are ordered by key alone, so the value shows which of two equal keys came first.
    // Insert, unlike AddUnique, accepts the duplicate.
    typedef CKolvarMapEntry<int, char> E;
    CKolvarSortedArray<E> a;
    a.Insert(E(5, 'a'));
    a.Insert(E(5, 'b'));
    ASSERT_EQ(a.count, 2);
    EXPECT_EQ(a.GetAt(0)->value, 'b');
    EXPECT_EQ(a.GetAt(1)->value, 'a');

    CKolvarSortedArray<E> c;
    c.Insert(E(1, 'x'));
    c.Insert(E(5, 'a'));
    c.Insert(E(9, 'y'));
    c.Insert(E(5, 'b'));  // bisection meets the 5 at index 1 first
    EXPECT_EQ(c.GetAt(1)->value, 'b');
    EXPECT_EQ(c.GetAt(2)->value, 'a');
}

TEST(KolvarSortedArray, RandomOperationsAgainstStdSet)
{
    std::mt19937 rng(7);
    // Values cluster around the points where a signed and an unsigned reading part ways.
    const int64_t centres[] = {0, -1, 0x7FFFFFFF, (int64_t)0x80000000, 0xFFFFFFFF, INT64_MIN, INT64_MAX, 1000};
    // Adds an offset of -3 to 3. The sum is done unsigned because INT64_MAX + 3 would overflow a
    // signed type, while here it wraps round. At most 8 * 7 = 56 values can occur, so duplicates
    // and successful removals are frequent.
    auto pick = [&]() -> int64_t { return (int64_t)((uint64_t)centres[rng() % 8] + rng() % 7 - 3); };
    CKolvarSortedArray<int> ints;
    CKolvarSortedArray<void*> ptrs;
    CKolvarSortedArray<int64_t> wides;
    std::set<int> refInts;
    std::set<uintptr_t> refPtrs;
    std::set<int64_t> refWides;
    for (int step = 0; step < 100000; ++step) {
        int64_t v = pick();
        // Two steps in three add, so the arrays stay well filled while removals still happen
        // throughout.
        bool add = rng() % 3 != 0;
        // Keeps the low 32 bits, so 0xFFFFFFFF becomes -1 here but stays a large positive number
        // in the 64-bit array.
        int i = (int)(uint32_t)v;
        void* p = (void*)(uintptr_t)(uint64_t)v;
        if (add) {
            ASSERT_EQ(ints.AddUnique(i), refInts.insert(i).second ? 1 : 0);
            ASSERT_EQ(ptrs.AddUnique(p), refPtrs.insert((uintptr_t)p).second ? 1 : 0);
            ASSERT_EQ(wides.AddUnique(v), refWides.insert(v).second ? 1 : 0);
        } else {
            ASSERT_EQ(ints.Remove(i), (int)refInts.erase(i));
            ASSERT_EQ(ptrs.Remove(p), (int)refPtrs.erase((uintptr_t)p));
            ASSERT_EQ(wides.Remove(v), (int)refWides.erase(v));
        }
        ASSERT_EQ(ints.Find(i) >= 0, refInts.count(i) == 1);
    }
    // std::set iterates in ascending order, so this checks the order of the elements as well as
    // their presence.
    EXPECT_EQ(Contents(ints), std::vector<int>(refInts.begin(), refInts.end()));
    std::vector<void*> expectPtrs;
    // The reference set holds uintptr_t, which gives the unsigned order expected of the pointer
    // array.
    for (uintptr_t u : refPtrs)
        expectPtrs.push_back((void*)u);
    EXPECT_EQ(Contents(ptrs), expectPtrs);
    EXPECT_EQ(Contents(wides), std::vector<int64_t>(refWides.begin(), refWides.end()));
}
