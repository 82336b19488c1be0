// CKolvarString number text, formatter and reader.
#include "KolvarString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Units(const CKolvarString& s)
{
    return s.GetLength() ? std::u16string(s.GetBuffer(), s.GetLength()) : std::u16string();
}

} // namespace

TEST(KolvarStringFormat, Basics)
{
    CKolvarString s;
    s.Format(L"%02d:%02d", 5, 7);
    EXPECT_EQ(Units(s), u"05:07");
    s.Format(L"%s_%d.kmp", u"pack", 3);
    EXPECT_EQ(Units(s), u"pack_3.kmp");
    s.FormatUtf16(u"%d of %d", 1);
    EXPECT_EQ(Units(s), u"1 of ");
    int port = 0;
    char16_t host[16];
    EXPECT_EQ(CKolvarString("host:5000").Scan(L"%s:%d", KE_ScanText(host), &port), 2);
    EXPECT_EQ(std::u16string(host), u"host");
    EXPECT_EQ(port, 5000);
}
