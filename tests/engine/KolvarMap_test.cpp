/*
 * Checks CKolvarMap as a container sorted by key, whose entries can be reached by index as well as
 * by key. Small cases fix the return values: Add and RemoveKey tell whether the map changed, and
 * Find gives an index. RunAgainstStdMap then applies the same random operations to the map and to
 * a std::map and compares each answer and the final contents.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "KolvarMap.h"

TEST(KolvarMap, AddKeepsTheFirstValue)
{
    CKolvarMap<int, int> m;
    EXPECT_EQ(m.Add(7, 1), 1);
    EXPECT_EQ(m.Add(7, 2), 0);
    ASSERT_EQ(m.Find(7), 0);
    EXPECT_EQ(m.GetAt(0)->value, 1);
    EXPECT_EQ(m.Contains(7), 1);
    EXPECT_EQ(m.Contains(8), 0);
}

TEST(KolvarMap, GetOrAddAddsADefaultValue)
{
    CKolvarMap<int, int> m;
    m.Add(1, 10);
    m.Add(3, 30);
    int* v = m.GetOrAdd(2);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, 0);
    EXPECT_EQ(m.GetCount(), 3);
    // Key 2 belongs between 1 and 3, and the returned pointer must refer to the stored value
    // itself, so that writing through it changes the map.
    EXPECT_EQ(v, &m.GetAt(1)->value);
    *v = 20;
    EXPECT_EQ(*m.GetOrAdd(2), 20);
    EXPECT_EQ(m.GetCount(), 3);

    CKolvarMap<int, void*> pointers;
    EXPECT_EQ(*pointers.GetOrAdd(5), nullptr);
    CKolvarMap<int, std::string> strings;
    EXPECT_EQ(*strings.GetOrAdd(5), "");
}

TEST(KolvarMap, RemoveKey)
{
    CKolvarMap<int, int> m;
    m.Add(1, 10);
    m.Add(2, 20);
    EXPECT_EQ(m.RemoveKey(5), 0);
    EXPECT_EQ(m.GetCount(), 2);
    EXPECT_EQ(m.RemoveKey(1), 1);
    EXPECT_EQ(m.GetCount(), 1);
    EXPECT_EQ(m.GetAt(0)->key, 2);
}

TEST(KolvarMap, EntriesAreVisitedInKeyOrder)
{
    CKolvarMap<int, int> m;
    // The extreme keys expose an order found by subtraction: INT32_MIN - 5 does not fit in 32
    // bits.
    for (int k : {INT32_MIN, 0, -1, INT32_MAX, 5})
        m.Add(k, k / 2);
    int expect[] = {INT32_MIN, -1, 0, 5, INT32_MAX};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m.GetAt(i)->key, expect[i]);
    CKolvarMap<int64_t, int> w;
    w.Add(0, 0);
    w.Add(-1, 0);
    EXPECT_EQ(w.GetAt(0)->key, -1);
}

template <class K, class Pick>
void RunAgainstStdMap(Pick pick, unsigned seed)
{
    std::mt19937 rng(seed);
    CKolvarMap<K, int> m;
    std::map<K, int> ref;
    for (int step = 0; step < 100000; ++step) {
        K k = pick(rng);
        int v = (int)rng();
        switch (rng() % 4) {
        case 0:
            ASSERT_EQ(m.Add(k, v), ref.emplace(k, v).second ? 1 : 0);
            break;
        case 1:
            ASSERT_EQ(m.RemoveKey(k), (int)ref.erase(k));
            break;
        case 2: {
            int* got = m.GetOrAdd(k);
            ASSERT_NE(got, nullptr);
            // Indexing the reference inserts a zero value just as GetOrAdd does, so both gain the
            // key together.
            ASSERT_EQ(*got, ref[k]);
            *got = v;
            ref[k] = v;
            break;
        }
        default: {
            int at = m.Find(k);
            auto it = ref.find(k);
            // Any index from 0 up means found, and a negative one means absent.
            ASSERT_EQ(at >= 0, it != ref.end());
            if (at >= 0) {
                ASSERT_EQ(m.GetAt(at)->value, it->second);
            }
        }
        }
    }
    ASSERT_EQ(m.GetCount(), (int)ref.size());
    int i = 0;
    for (const auto& kv : ref) {
        EXPECT_EQ(m.GetAt(i)->key, kv.first);
        EXPECT_EQ(m.GetAt(i)->value, kv.second);
        ++i;
    }
}

TEST(KolvarMap, RandomIntOperationsAgainstStdMap)
{
    RunAgainstStdMap<int>(
        [](std::mt19937& rng) {
            // Offsets of -20 to 20 around each centre overlap and leave 125 distinct keys, so
            // repeats are frequent. The sum is unsigned because 0x7FFFFFFF + 20 has to wrap to the
            // negative end without signed overflow.
            static const int centres[] = {0, -1, 0x7FFFFFFF, (int)0x80000000u, 12345};
            return (int)((unsigned)centres[rng() % 5] + (unsigned)(rng() % 41) - 20u);
        },
        1);
}

TEST(KolvarMap, RandomInt64OperationsAgainstStdMap)
{
    RunAgainstStdMap<int64_t>(
        [](std::mt19937& rng) {
            // 0 and -0x100000000 share their low 32 bits, so a comparison cut to 32 bits would
            // confuse their neighbours. The outermost centres lie 20 inside the limits, which lets
            // the offsets reach INT64_MIN and INT64_MAX without wrapping.
            static const int64_t centres[] = {0, -1, 0x7FFFFFFF, 0x80000000LL, 0xFFFFFFFFLL, -0x100000000LL,
                                              INT64_MIN + 20, INT64_MAX - 20};
            return (int64_t)((uint64_t)centres[rng() % 8] + rng() % 41 - 20);
        },
        2);
}
