/*
 * Checks the untyped pointer array through its public fields: count is the number of pointers in
 * use, spare the free slots behind them, and their sum the capacity. The tests follow that sum as
 * the array grows, shifts and reserves. They also show that the array owns its buffer but not the
 * objects pointed to.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KolvarPtrArray.h"

namespace {

// The destructor clears the flag, so an object destroyed through the array would show up as false.
struct Alive {
    bool alive = true;
    ~Alive() { alive = false; }
};

std::vector<void*> Contents(const CKolvarPtrArray& a)
{
    return std::vector<void*>(a.data, a.data + a.count);
}

}  // namespace

TEST(KolvarPtrArray, GrowsByFive)
{
    CKolvarPtrArray a;
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.spare, 0);
    EXPECT_EQ(a.data, nullptr);
    int slots[12];
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(a.Append(&slots[i]), i + 1);
        // The capacity is a multiple of five: 5 for i = 0 to 4, 10 for 5 to 9, then 15. A growing
        // append uses one new slot and leaves 4.
        EXPECT_EQ(a.count + a.spare, (i / 5 + 1) * 5);
        if (i == 0 || i == 5) {
            EXPECT_EQ(a.spare, 4);
        }
    }
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(a.data[i], &slots[i]);
}

TEST(KolvarPtrArray, InsertRemoveAndSet)
{
    int a, b, c, p;
    CKolvarPtrArray l;
    l.Append(&a);
    l.Append(&b);
    l.InsertAt(0, &p);
    EXPECT_EQ(Contents(l), (std::vector<void*>{&p, &a, &b}));
    // An insert at index == count appends. Beyond that, or below zero, the call is ignored, while
    // RemoveAt and SetAt already ignore index == count.
    l.InsertAt(3, &c);
    EXPECT_EQ(Contents(l), (std::vector<void*>{&p, &a, &b, &c}));
    l.InsertAt(7, &c);
    l.InsertAt(-1, &c);
    EXPECT_EQ(l.count, 4);
    l.RemoveAt(0);
    EXPECT_EQ(Contents(l), (std::vector<void*>{&a, &b, &c}));
    // Removing keeps the buffer: a capacity of 5 with 3 in use leaves 2.
    EXPECT_EQ(l.spare, 2);
    l.RemoveAt(3);
    l.RemoveAt(-1);
    EXPECT_EQ(l.count, 3);
    l.SetAt(1, &p);
    l.SetAt(3, &p);
    EXPECT_EQ(Contents(l), (std::vector<void*>{&a, &p, &c}));
    // Inserting into a full list grows it by five.
    l.Append(&a);
    l.Append(&a);
    ASSERT_EQ(l.spare, 0);
    l.InsertAt(1, &b);
    EXPECT_EQ(l.count, 6);
    EXPECT_EQ(l.spare, 4);
    EXPECT_EQ(Contents(l), (std::vector<void*>{&a, &b, &p, &c, &a, &a}));
}

TEST(KolvarPtrArray, NeverDeletesWhatItPointsTo)
{
    Alive objects[3];
    CKolvarPtrArray* l = CKolvarPtrArray::New();
    ASSERT_NE(l, nullptr);
    for (Alive& o : objects)
        l->Append(&o);
    l->RemoveAt(0);
    // RemoveAll, unlike RemoveAt, gives the buffer back, and the array can be filled again
    // afterwards.
    l->RemoveAll();
    EXPECT_EQ(l->count, 0);
    EXPECT_EQ(l->spare, 0);
    EXPECT_EQ(l->data, nullptr);
    for (Alive& o : objects)
        l->Append(&o);
    delete l;
    for (Alive& o : objects)
        EXPECT_TRUE(o.alive);
}

TEST(KolvarPtrArray, ReserveKeepsThePointersAndAppendsWithoutRegrowing)
{
    int slots[8];
    CKolvarPtrArray a;
    EXPECT_EQ(a.Reserve(0), 1);
    EXPECT_EQ(a.data, nullptr);
    for (int i = 0; i < 3; ++i)
        a.Append(&slots[i]);
    void** before = a.data;
    // Room that is already there changes nothing.
    EXPECT_EQ(a.Reserve(5), 1);
    EXPECT_EQ(a.data, before);
    EXPECT_EQ(a.spare, 2);
    EXPECT_EQ(a.Reserve(100), 1);
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(a.spare, 97);
    EXPECT_EQ(Contents(a), (std::vector<void*>{&slots[0], &slots[1], &slots[2]}));
    void** reserved = a.data;
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(a.Append(&slots[i]), i + 1);
    EXPECT_EQ(a.data, reserved);
    EXPECT_EQ(a.spare, 92);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a.data[i], &slots[i]);
}
