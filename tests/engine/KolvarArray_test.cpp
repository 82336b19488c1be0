/*
 * Checks the storage rules of CKolvarArray by calling its methods and then reading its public
 * data, count and capacity. Many tests fill an array, reshape it and compare the elements in use,
 * copied out by Contents, with a literal list. Count and capacity move apart: shrinking keeps the
 * slots, so growing back over them has to reset them. Tracked shows that object lifetimes follow
 * the storage and not the count, and a long random run compares the array with std::vector.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "KolvarArray.h"

namespace {

// Counts live objects so tests can see when the storage constructs and destroys its slots.
struct Tracked {
    // Shared by every Tracked object, the test's own local included, which is why the expected
    // counts carry an extra 1.
    static int live;
    int v = -1;
    Tracked() { ++live; }
    Tracked(const Tracked& o) : v(o.v) { ++live; }
    Tracked& operator=(const Tracked& o)
    {
        v = o.v;
        return *this;
    }
    ~Tracked() { --live; }
};
int Tracked::live = 0;

// Copies the count elements in use and leaves out spare capacity. An empty array has null data and
// count 0, which gives an empty vector.
std::vector<int> Contents(const CKolvarArray<int>& a)
{
    return std::vector<int>(a.data, a.data + a.count);
}

}  // namespace

TEST(KolvarArray, NewArrayIsEmpty)
{
    CKolvarArray<int> a;
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.growBy, 0);
    EXPECT_EQ(a.data, nullptr);
}

TEST(KolvarArray, AutomaticGrowthSequence)
{
    CKolvarArray<int> a;
    std::vector<int> capacities;
    for (int i = 0; i < 72; ++i) {
        a.SetAtGrow(i, i);
        if (capacities.empty() || capacities.back() != a.capacity)
            capacities.push_back(a.capacity);
    }
    // With no explicit step, the first allocation is exact; after that a full array grows by count
    // / 8, but by at least 4: 1 + 4 = 5, 41 + 5 = 46, 64 + 8 = 72.
    std::vector<int> expected = {1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 46, 51, 57, 64, 72};
    EXPECT_EQ(capacities, expected);
    for (int i = 0; i < 72; ++i)
        EXPECT_EQ(*a.GetAt(i), i);
}

TEST(KolvarArray, AutomaticStepIsCappedAt1024)
{
    CKolvarArray<int> a;
    a.SetSize(9000);
    a.SetSize(9001);  // past the exact first allocation: step count / 8 = 1125, capped
    EXPECT_EQ(a.capacity, 9000 + 1024);
    // One more capped step would reach only 10024 + 1024 = 11048.
    a.SetSize(20000);  // more than capacity + step: exactly what is asked
    EXPECT_EQ(a.capacity, 20000);
}

TEST(KolvarArray, ExplicitGrowStep)
{
    CKolvarArray<int> a;
    a.SetSize(3, 10);
    EXPECT_EQ(a.growBy, 10);
    EXPECT_EQ(a.capacity, 3);
    // Leaving the step out keeps the 10 set before, so 3 + 10 = 13. The later 40 is above 13 + 10
    // = 23 and is therefore allocated exactly.
    a.SetSize(4);
    EXPECT_EQ(a.capacity, 13);
    a.SetSize(40);
    EXPECT_EQ(a.capacity, 40);
}

TEST(KolvarArray, SetSizeKeepsCapacityUntilZero)
{
    CKolvarArray<int> a;
    a.SetAtGrow(0, 1);
    a.SetAtGrow(1, 2);
    a.SetAtGrow(2, 3);
    ASSERT_EQ(a.capacity, 5);
    a.SetSize(100);
    EXPECT_EQ(a.capacity, 100);
    EXPECT_EQ(a.count, 100);
    EXPECT_EQ(Contents(a)[2], 3);
    // A shrink to a nonzero size lowers count and keeps the storage; size 0 releases it.
    a.SetSize(2);
    EXPECT_EQ(a.capacity, 100);
    EXPECT_EQ(a.count, 2);
    a.SetSize(0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.SetSize(-3), KE_BAD_ARGUMENT);
    EXPECT_EQ(a.count, 0);
}

TEST(KolvarArray, InsertAt)
{
    CKolvarArray<int> a;
    a.SetAtGrow(0, 10);
    a.SetAtGrow(1, 20);
    EXPECT_EQ(a.InsertAt(-1, 99), KE_BAD_ARGUMENT);
    EXPECT_EQ(Contents(a), (std::vector<int>{10, 20}));
    a.InsertAt(0, 5);
    a.InsertAt(2, 15);
    a.InsertAt(4, 25);  // at the count: appends
    EXPECT_EQ(Contents(a), (std::vector<int>{5, 10, 15, 20, 25}));
}

TEST(KolvarArray, InsertPastTheEndFillsTheGapWithDefaults)
{
    CKolvarArray<int> a;
    a.SetAtGrow(0, 1);
    a.SetAtGrow(1, 2);
    // Index 5 on 2 elements makes the count 6: slots 2 to 4 become 0 and slot 5 takes the 9.
    a.InsertAt(5, 9);
    EXPECT_EQ(Contents(a), (std::vector<int>{1, 2, 0, 0, 0, 9}));

    // Slots that held elements before a shrink must not show their old values again.
    CKolvarArray<int> b;
    b.SetSize(10);
    for (int i = 0; i < 10; ++i)
        *b.GetAt(i) = 7;
    // Slots 2 to 9 still lie within the capacity and last held 7, so the insert at 6 has to reset
    // slots 2 to 5.
    b.SetSize(2);
    b.InsertAt(6, 3);
    EXPECT_EQ(Contents(b), (std::vector<int>{7, 7, 0, 0, 0, 0, 3}));
    b.SetSize(2);
    b.SetAtGrow(4, 5);
    EXPECT_EQ(Contents(b), (std::vector<int>{7, 7, 0, 0, 5}));

    CKolvarArray<std::string> s;
    s.SetAtGrow(3, "x");
    s.SetSize(0);
    s.SetAtGrow(0, "a");
    s.SetAtGrow(1, "stale");
    // Slot 1 stays allocated after this shrink, and the insert at 3 must turn slots 1 and 2 into
    // empty strings.
    s.SetSize(1);
    s.InsertAt(3, "z");
    ASSERT_EQ(s.count, 4);
    EXPECT_EQ(*s.GetAt(1), "");
    EXPECT_EQ(*s.GetAt(2), "");
    EXPECT_EQ(*s.GetAt(3), "z");
}

TEST(KolvarArray, FreshSlotsOfPlainTypesAreZero)
{
    struct Record {
        int a;
        void* p;
    };
    CKolvarArray<Record> a;
    a.SetSize(3);
    a.SetSize(50);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(a.GetAt(i)->a, 0);
        EXPECT_EQ(a.GetAt(i)->p, nullptr);
    }
}

TEST(KolvarArray, ElementsTakenFromTheArrayItselfSurviveGrowth)
{
    CKolvarArray<std::string> a;
    a.SetAtGrow(0, std::string(100, 'a'));
    ASSERT_EQ(a.capacity, 1);
    a.SetAtGrow(1, *a.GetAt(0));  // reallocates while the value lives in the old storage
    EXPECT_EQ(*a.GetAt(1), std::string(100, 'a'));
    a.SetAtGrow(2, "b");
    a.InsertAt(0, *a.GetAt(2));  // the shift moves the element being inserted
    EXPECT_EQ(*a.GetAt(0), "b");
    EXPECT_EQ(*a.GetAt(3), "b");
    // The index lies beyond the capacity, so this one call has to reallocate and fill a gap while
    // its argument still refers to an element of the old storage.
    a.InsertAt(a.capacity + 2, *a.GetAt(1));
    EXPECT_EQ(*a.GetAt(a.count - 1), std::string(100, 'a'));
}

TEST(KolvarArray, RemoveAt)
{
    CKolvarArray<int> a;
    for (int i = 0; i < 4; ++i)
        a.SetAtGrow(i, 'a' + i);
    a.RemoveAt(1, 2);
    EXPECT_EQ(Contents(a), (std::vector<int>{'a', 'd'}));
    a.RemoveAt(0, 0);
    a.RemoveAt(0, -1);
    a.RemoveAt(5);
    a.RemoveAt(-1);
    EXPECT_EQ(Contents(a), (std::vector<int>{'a', 'd'}));
    a.RemoveAt(1, 10);  // cut at the end
    EXPECT_EQ(Contents(a), (std::vector<int>{'a'}));
}

TEST(KolvarArray, AppendAndAssign)
{
    CKolvarArray<int> a, b;
    a.SetAtGrow(0, 1);
    a.SetAtGrow(1, 2);
    b.SetAtGrow(0, 3);
    // Append returns the index of the first added element, which is the old count. Appending an
    // array to itself changes nothing and returns the current count.
    EXPECT_EQ(a.Append(b), 2);
    EXPECT_EQ(Contents(a), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(a.Append(a), 3);
    EXPECT_EQ(Contents(a), (std::vector<int>{1, 2, 3}));
    b.Assign(a);
    EXPECT_EQ(Contents(b), (std::vector<int>{1, 2, 3}));
    b.Assign(b);
    EXPECT_EQ(Contents(b), (std::vector<int>{1, 2, 3}));
    CKolvarArray<int> c(a);
    EXPECT_EQ(Contents(c), (std::vector<int>{1, 2, 3}));
    CKolvarArray<int> empty;
    c = empty;
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.data, nullptr);
}

TEST(KolvarArray, SlotsLiveAndDieWithTheStorage)
{
    ASSERT_EQ(Tracked::live, 0);
    {
        CKolvarArray<Tracked> a;
        Tracked t;
        t.v = 4;
        a.SetAtGrow(0, t);
        // One for t plus one for each slot of the storage, whether or not it is in use.
        EXPECT_EQ(Tracked::live, 1 + 1);
        a.SetAtGrow(1, t);  // storage of 5 slots
        EXPECT_EQ(Tracked::live, 1 + 5);
        a.SetSize(4);  // within the capacity: nothing is constructed
        EXPECT_EQ(Tracked::live, 1 + 5);
        a.SetSize(1);
        EXPECT_EQ(Tracked::live, 1 + 5);
        EXPECT_EQ(a.GetAt(0)->v, 4);
        a.RemoveAll();
        EXPECT_EQ(Tracked::live, 1);
        // Starting from no storage, the allocation is exact: index 2 needs 3 slots.
        a.SetAtGrow(2, t);
        EXPECT_EQ(Tracked::live, 1 + 3);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(KolvarArray, RandomOperationsAgainstVector)
{
    // The fixed seed makes each run replay the same operations.
    std::mt19937 rng(12345);
    CKolvarArray<int> a;
    std::vector<int> ref;
    for (int step = 0; step < 100000; ++step) {
        int op = rng() % 6;
        int v = (int)rng();
        int n = (int)ref.size();
        if (op == 0 || op == 1) {
            // Reaches up to two places past the end, so gaps occur; ref gets matching zeros from
            // resize before its own insert.
            int at = n ? (int)(rng() % (n + 3)) : (int)(rng() % 3);
            a.InsertAt(at, v);
            if (at > n)
                ref.resize(at, 0);
            ref.insert(ref.begin() + at, v);
        } else if (op == 2) {
            int at = (int)(rng() % (n + 2));
            a.SetAtGrow(at, v);
            if (at >= n)
                ref.resize(at + 1, 0);
            ref[at] = v;
        } else if (op == 3 && n) {
            int at = (int)(rng() % n), k = 1 + (int)(rng() % 3);
            a.RemoveAt(at, k);
            // RemoveAt cuts a count that runs past the end, but erase needs a valid range, hence
            // the min.
            ref.erase(ref.begin() + at, ref.begin() + std::min(n, at + k));
        } else if (op == 4 && n > 200) {
            // Shrinking waits for more than 200 elements, which lets the array grow through
            // several reallocations between cuts.
            int keep = (int)(rng() % n);
            a.SetSize(keep);
            ref.resize(keep);
        } else if (op == 5 && rng() % 500 == 0) {
            a.RemoveAll();
            ref.clear();
        }
        ASSERT_EQ(a.count, (int)ref.size());
        ASSERT_GE(a.capacity, a.count);
    }
    EXPECT_EQ(Contents(a), ref);
}

TEST(KolvarArray, ReserveKeepsCountAndElements)
{
    CKolvarArray<int> a;
    EXPECT_EQ(a.Reserve(-1), KE_BAD_ARGUMENT);
    EXPECT_EQ(a.Reserve(0), KE_OK);
    EXPECT_EQ(a.data, nullptr);
    for (int i = 0; i < 3; ++i)
        a.SetAtGrow(i, 10 + i);
    const int capacity = a.capacity;
    int* before = a.data;
    // Asking for the capacity already there must not move the data, so pointers into it stay
    // valid.
    EXPECT_EQ(a.Reserve(capacity), KE_OK);
    EXPECT_EQ(a.data, before);
    EXPECT_EQ(a.Reserve(100), KE_OK);
    EXPECT_EQ(a.capacity, 100);
    EXPECT_EQ(Contents(a), (std::vector<int>{10, 11, 12}));
    // Appending into reserved room takes no new storage.
    int* reserved = a.data;
    for (int i = 3; i < 100; ++i)
        a.SetAtGrow(i, 10 + i);
    EXPECT_EQ(a.data, reserved);
    EXPECT_EQ(a.GetCount(), 100);
    EXPECT_EQ(*a.GetAt(99), 109);

    CKolvarArray<std::string> s;
    s.SetAtGrow(0, "kept");
    EXPECT_EQ(s.Reserve(50), KE_OK);
    EXPECT_EQ(s.GetCount(), 1);
    EXPECT_EQ(*s.GetAt(0), "kept");
}
