/*
 * Checks which names KE_IsSafeFileName accepts, comparing its result with exactly 1 or 0. The
 * accepted samples are 1 to 32 ASCII letters, digits, hyphens and underscores; rejected ones
 * include separators, dots, spaces and wide characters that narrowing would turn into other ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "KolvarFileName.h"
#include "KolvarString.h"

namespace {

// Keeps just the low byte of each character, which is enough for failure messages.
std::string ToStd(const CKolvarString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); i++)
        out += char(s.GetBuffer()[i]);
    return out;
}

} // namespace

TEST(KolvarFileName, SafeNames)
{
    const struct {
        const char16_t* name;
        int safe;
    } cases[] = {
        {u"devudizu-rizad", 1},
        {u"EN", 1},
        {u"data_28_1", 1},
        {u"a", 1},
        {u"abcdefghijklmnopqrstuvwxyz012345", 1}, // 32
        {u"abcdefghijklmnopqrstuvwxyz0123456", 0}, // 33
        {u"", 0},
        {u"..", 0},
        {u"../stats", 0},
        {u"a/b", 0},
        {u"a\\b", 0},
        {u"a.kmp", 0},
        {u"a b", 0},
        {u"\u012e", 0},          // narrows to '.'
        {u"ok\u0141", 0},        // narrows to 'A'
        {u"\u002f", 0},
        {u"\u00e9t\u00e9", 0},
    };
    for (const auto& c : cases) {
        const CKolvarString name(c.name);
        EXPECT_EQ(KE_IsSafeFileName(name), c.safe) << ToStd(name);
    }
}
