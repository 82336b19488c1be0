/*
 * Pins down KE_Hash, the string hash that agrees with it, and CKolvarHashKey, whose order goes by
 * hash first and by text on a tie. Fixed values come first, then a Python script run through a
 * pipe supplies inputs with their expected hashes. The later tests use such keys, and plain
 * strings, as keys of CKolvarMap and compare the outcome with computed orders or with std::map.
 * Text and Units convert between standard and engine strings on the way in and out.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "KolvarHashKey.h"
#include "KolvarMap.h"

namespace {

CKolvarString Text(const std::u16string& s)
{
    // Just a pointer is passed, so a zero unit inside s would end the text early; callers keep
    // such units out.
    return CKolvarString(s.c_str());
}

std::u16string Units(const CKolvarString& s)
{
    // The buffer is not touched for an empty string, so the result does not depend on what
    // GetBuffer returns then.
    return s.GetLength() ? std::u16string(s.GetBuffer(), s.GetLength()) : std::u16string();
}

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    // A lone dash stands for the empty input, because fscanf's %s cannot read an empty field.
    if (hex == "-")
        return bytes;
    // Two digits make one byte, so "61ff" gives 0x61, 0xFF; an odd last digit would be dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back((uint8_t)std::stoul(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

}  // namespace

TEST(KolvarHashKey, PublishedVectors)
{
    EXPECT_EQ(KE_Hash(nullptr, 0), 0x811C1CD9u);
    EXPECT_EQ(KE_Hash("abc", 3), 0x56AED2D7u);
    // A negative length has to give the same value as empty input.
    EXPECT_EQ(KE_Hash("abc", -1), 0x811C1CD9u);
    EXPECT_EQ(CKolvarString().Hash(), 0x811C1CD9u);
    // The string hash covers both bytes of each 16-bit unit, so "a" is hashed as 61 00 and not as
    // the single byte 61.
    EXPECT_EQ(CKolvarString("a").Hash(), 0x3F2855D4u);
    EXPECT_EQ(CKolvarString("abcd").Hash(), 0xBD387CD2u);
    EXPECT_EQ(CKolvarHashKey().GetHash(), 0x811C1CD9u);
    EXPECT_EQ(CKolvarHashKey(CKolvarString("abcd")).GetHash(), 0xBD387CD2u);
}

// Every input the independent Python model lists, lengths 0..17 among them, unaligned as well.
TEST(KolvarHashKey, MatchesTheIndependentModel)
{
    std::string command = std::string(KOLVAR_PYTHON) + " " + KOLVAR_TEST_DIR + "/kolvar_hash.py";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char hex[512];
    unsigned expected;
    int lines = 0, texts = 0;
    // The width 511 leaves room for the terminator in hex and limits an input to 255 bytes. The
    // loop ends at the first line that does not yield both fields, which the line count below then
    // exposes.
    while (fscanf(pipe, "%511s %x", hex, &expected) == 2) {
        std::vector<uint8_t> bytes = FromHex(hex);
        // One spare byte in front moves the copy to an odd address, so a hash that reads whole
        // words is also tried on unaligned data.
        std::vector<uint8_t> shifted(bytes.size() + 1);
        std::copy(bytes.begin(), bytes.end(), shifted.begin() + 1);
        ASSERT_EQ(KE_Hash(bytes.data(), (int)bytes.size()), expected) << hex;
        ASSERT_EQ(KE_Hash(shifted.data() + 1, (int)bytes.size()), expected) << hex;
        // Even lengths without a zero unit are also the text of a string, read low byte first.
        std::u16string units;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            units.push_back((char16_t)(bytes[i] | bytes[i + 1] << 8));
        // A zero unit would cut the text short in Text, and an odd length leaves half a unit over;
        // both cases are left to the byte comparison above.
        if (bytes.size() % 2 == 0 && units.find(u'\0') == std::u16string::npos) {
            ASSERT_EQ(Text(units).Hash(), expected) << hex;
            ++texts;
        }
        ++lines;
    }
    // A script that fails halfway would otherwise look like a shorter list of inputs.
    EXPECT_EQ(pclose(pipe), 0);
    // 18 lengths, 0 to 17, four times each plus 200 more make 272 lines.
    EXPECT_EQ(lines, 18 * 4 + 200);
    EXPECT_GT(texts, 100);
}

TEST(KolvarHashKey, OrderIsByHashThenText)
{
    CKolvarHashKey a(CKolvarString("a")), b(CKolvarString("b"));
    // Differing hashes are a precondition here: with equal ones the text would decide and the next
    // two checks would not apply.
    ASSERT_NE(a.GetHash(), b.GetHash());
    EXPECT_EQ(a < b, a.GetHash() < b.GetHash());
    EXPECT_EQ(b < a, b.GetHash() < a.GetHash());
    CKolvarHashKey copy(a);
    EXPECT_EQ(copy.GetHash(), a.GetHash());
    EXPECT_EQ(copy.GetText().Compare(a.GetText()), 0);
    EXPECT_TRUE(copy == a);
    CKolvarHashKey assigned;
    assigned = b;
    EXPECT_TRUE(assigned == b);
    EXPECT_TRUE(assigned != a);

    // Hashes of a few hundred keys ordered as unsigned numbers, whatever their texts.
    CKolvarMap<CKolvarHashKey, int> map;
    for (int i = 0; i < 300; ++i)
        map.Add(CKolvarString(("key" + std::to_string(i)).c_str()), i);
    // The strict comparison also requires that no two of these keys share a hash.
    for (int i = 1; i < map.GetCount(); ++i)
        ASSERT_LT(map.GetAt(i - 1)->key.GetHash(), map.GetAt(i)->key.GetHash());
}

TEST(KolvarHashKey, EqualHashesAreOrderedByText)
{
    // Two names whose hashes collide, found with the Python model (kolvar_hash.text_hash).
    std::string first = "n182268", second = "n1206161";
    CKolvarHashKey x(CKolvarString(first.c_str())), y(CKolvarString(second.c_str()));
    ASSERT_EQ(x.GetHash(), 0x925B81DAu);
    ASSERT_EQ(y.GetHash(), 0x925B81DAu);
    // The expected order is taken from Compare itself, so the test demands agreement with the text
    // order without fixing which name is smaller.
    bool xFirst = CKolvarString(first.c_str()).Compare(CKolvarString(second.c_str())) < 0;
    EXPECT_EQ(x < y, xFirst);
    EXPECT_EQ(y < x, !xFirst);
    EXPECT_FALSE(x == y);

    CKolvarMap<CKolvarHashKey, int> map;
    EXPECT_EQ(map.Add(y, 2), 1);
    EXPECT_EQ(map.Add(x, 1), 1);
    ASSERT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map.GetAt(xFirst ? 0 : 1)->value, 1);
    EXPECT_EQ(map.GetAt(map.Find(x))->value, 1);
    EXPECT_EQ(map.GetAt(map.Find(y))->value, 2);
    // Removing one of two colliding keys must leave the other, which fails if the lookup stops at
    // the hash.
    EXPECT_EQ(map.RemoveKey(x), 1);
    EXPECT_EQ(map.Contains(y), 1);
    EXPECT_EQ(map.Contains(x), 0);
}

TEST(KolvarHashKey, StringKeysOrderByCompare)
{
    CKolvarMap<CKolvarString, int> map;
    // The byte 0xE9 must widen to the unit 0x00E9 and sort last; sign extension would turn it into
    // 0xFFE9.
    for (const char* s : {"abd", "ab", "", "abc", "b", "\xe9"})
        map.Add(CKolvarString(s), 0);
    std::vector<std::u16string> order;
    for (int i = 0; i < map.GetCount(); ++i)
        order.push_back(Units(map.GetAt(i)->key));
    EXPECT_EQ(order, (std::vector<std::u16string>{u"", u"ab", u"abc", u"abd", u"b", u"\u00e9"}));
    CKolvarSortedArray<CKolvarString> sorted;
    EXPECT_EQ(sorted.AddUnique(CKolvarString("x")), 1);
    EXPECT_EQ(sorted.AddUnique(CKolvarString("x")), 0);
}

TEST(KolvarHashKey, RandomOperationsAgainstStdMap)
{
    std::mt19937 rng(4);
    // Short texts over a small alphabet repeat often; units above 0x7FFF check the unsigned order.
    const char16_t alphabet[] = {u'a', u'b', u'Z', u'\u00e9', u'\u8000', u'\uffff'};
    // Lengths 0 to 3 over six units allow 1 + 6 + 36 + 216 = 259 texts, so 100000 steps meet both
    // present and absent keys many times.
    auto pick = [&]() {
        std::u16string s;
        for (int n = rng() % 4; n > 0; --n)
            s.push_back(alphabet[rng() % 6]);
        return s;
    };
    CKolvarMap<CKolvarHashKey, int> hashed;
    CKolvarMap<CKolvarString, int> named;
    // A pair compares its hash first and its text second, both unsigned, which is the order
    // demanded of CKolvarHashKey.
    std::map<std::pair<uint32_t, std::u16string>, int> refHashed;
    std::map<std::u16string, int> refNamed;
    for (int step = 0; step < 100000; ++step) {
        std::u16string s = pick();
        CKolvarString text = Text(s);
        CKolvarHashKey key(text);
        auto hk = std::make_pair(key.GetHash(), s);
        int v = (int)rng();
        switch (rng() % 3) {
        case 0:
            ASSERT_EQ(hashed.Add(key, v), refHashed.emplace(hk, v).second ? 1 : 0);
            ASSERT_EQ(named.Add(text, v), refNamed.emplace(s, v).second ? 1 : 0);
            break;
        case 1:
            ASSERT_EQ(hashed.RemoveKey(key), (int)refHashed.erase(hk));
            ASSERT_EQ(named.RemoveKey(text), (int)refNamed.erase(s));
            break;
        default:
            // Both sides insert a zero value when the key is absent, so the containers stay in
            // step.
            ASSERT_EQ(*hashed.GetOrAdd(key), refHashed[hk]);
            ASSERT_EQ(*named.GetOrAdd(text), refNamed[s]);
        }
    }
    ASSERT_EQ(hashed.GetCount(), (int)refHashed.size());
    ASSERT_EQ(named.GetCount(), (int)refNamed.size());
    // The references iterate in key order, so comparing by index checks order as well as content.
    int i = 0;
    for (const auto& kv : refHashed) {
        EXPECT_EQ(hashed.GetAt(i)->key.GetHash(), kv.first.first);
        EXPECT_EQ(Units(hashed.GetAt(i)->key.GetText()), kv.first.second);
        EXPECT_EQ(hashed.GetAt(i)->value, kv.second);
        ++i;
    }
    i = 0;
    for (const auto& kv : refNamed) {
        EXPECT_EQ(Units(named.GetAt(i)->key), kv.first);
        EXPECT_EQ(named.GetAt(i)->value, kv.second);
        ++i;
    }
}
