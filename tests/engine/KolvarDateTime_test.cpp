/*
 * Checks the carrying setters of CKolvarDateTime, whose months count from 0 and days from 1. A
 * setter replaces one field, and a value outside that field's range moves the larger fields
 * forward or back as the calendar requires. Expected results come from tables run by ExpectCarries
 * and from a Python script whose output is read record by record. Dates are compared as the text
 * made by Str, so a failure prints both in full.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <climits>
#include <string>

#include "KolvarDateTime.h"

namespace {

// Stores the fields directly without going through the setters, so nothing is carried; mo is
// zero-based.
CKolvarDateTime Make(int y, int mo, int d, int h, int mi, int s) {
    CKolvarDateTime t;
    t.m_year = y;
    t.m_month = mo;
    t.m_day = d;
    t.m_hour = h;
    t.m_minute = mi;
    t.m_second = s;
    return t;
}

std::string Str(const CKolvarDateTime& t) {
    char buf[96];
    snprintf(buf, sizeof buf, "%d-%d-%d %d:%d:%d", t.m_year, t.m_month, t.m_day, t.m_hour,
             t.m_minute, t.m_second);
    return buf;
}

// One setter called on a start date, and the date it must leave.
struct CarryCase {
    const char* setter;
    CKolvarDateTime start;
    int value;
    const char* expected;
};

// N is deduced from the table. A setter name without a line here calls nothing and leaves the
// start date to be compared, so a new name needs its own line.
template <size_t N>
void ExpectCarries(const CarryCase (&cases)[N]) {
    for (const CarryCase& c : cases) {
        CKolvarDateTime t = c.start;
        if (!strcmp(c.setter, "day")) t.SetDay(c.value);
        if (!strcmp(c.setter, "month")) t.SetMonth(c.value);
        if (!strcmp(c.setter, "hour")) t.SetHour(c.value);
        if (!strcmp(c.setter, "second")) t.SetSecond(c.value);
        EXPECT_EQ(c.expected, Str(t)) << c.setter << " " << c.value << " on " << Str(c.start);
    }
}

}  // namespace

TEST(DateTime, ConstructsZeroAndCopies) {
    CKolvarDateTime a;
    EXPECT_EQ("0-0-0 0:0:0", Str(a));
    CKolvarDateTime b;
    b = Make(2011, 4, 6, 7, 8, 9);
    a = b;
    EXPECT_EQ("2011-4-6 7:8:9", Str(a));
}

TEST(DateTime, DocumentedCarries) {
    // Month 1 is February: day 30 lands on 1 March in the leap years 2012 and 2000, and on 2 March
    // in 2100, which has 28 days there. 3659 seconds are 60 minutes and 59 seconds, so 23:30 on 31
    // December becomes 0:30:59 on 1 January.
    const CarryCase cases[] = {
        {"day", Make(2012, 1, 1, 0, 0, 0), 30, "2012-2-1 0:0:0"},
        {"day", Make(2100, 1, 1, 0, 0, 0), 30, "2100-2-2 0:0:0"},
        {"day", Make(2000, 1, 1, 0, 0, 0), 30, "2000-2-1 0:0:0"},
        {"month", Make(2010, 0, 1, 0, 0, 0), 14, "2011-2-1 0:0:0"},
        {"month", Make(2010, 0, 1, 0, 0, 0), -1, "2009-11-1 0:0:0"},
        {"second", Make(2010, 5, 10, 3, 0, 0), 3659, "2010-5-10 4:0:59"},
        {"second", Make(2010, 11, 31, 23, 30, 0), 3659, "2011-0-1 0:30:59"},
        // Below the first day the date borrows from the month before.
        {"hour", Make(2012, 2, 1, 0, 0, 0), -1, "2012-1-29 23:0:0"},
        {"day", Make(2011, 0, 5, 0, 0, 0), 0, "2010-11-31 0:0:0"},
    };
    ExpectCarries(cases);
}

// The last year an int holds carries no further: the setter is refused and nothing changes
// (stepping a unit at a time overflowed the year).
TEST(DateTime, CarryBeyondTheIntYearIsRefused) {
    // A refusal must leave the smaller fields alone too: setting second 60 keeps 59. Month 23
    // still fits, as it reaches December of the last year. INT_MIN months from year 0 round down
    // to year -178956971, and 178956971 * 12 - 2147483648 = 4 gives the month.
    const CarryCase cases[] = {
        {"month", Make(INT_MAX, 11, 31, 23, 59, 59), 12, "2147483647-11-31 23:59:59"},
        {"second", Make(INT_MAX, 11, 31, 23, 59, 59), 60, "2147483647-11-31 23:59:59"},
        {"day", Make(INT_MAX, 11, 31, 0, 0, 0), 32, "2147483647-11-31 0:0:0"},
        {"month", Make(INT_MAX - 1, 0, 1, 0, 0, 0), 23, "2147483647-11-1 0:0:0"},
        {"month", Make(INT_MIN, 0, 1, 0, 0, 0), -1, "-2147483648-0-1 0:0:0"},
        {"month", Make(INT_MAX, 0, 1, 0, 0, 0), INT_MAX, "2147483647-0-1 0:0:0"},
        {"month", Make(0, 0, 1, 0, 0, 0), INT_MIN, "-178956971-4-1 0:0:0"},
        {"hour", Make(INT_MIN, 0, 1, 0, 0, 0), -1, "-2147483648-0-1 0:0:0"},
    };
    ExpectCarries(cases);
}

TEST(DateTime, CarriesMatchPythonDatetime) {
    std::string cmd = std::string(KOLVAR_PYTHON) + " " + KOLVAR_TEST_DIR + "/datetime_cases.py";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, p);
    char setter[16];
    int f[6], value, e[6];
    int count = 0;
    // A record is a setter name, six start fields, the value and six expected fields, 14
    // conversions in all. Anything less, end of output included, ends the loop. The width 15
    // leaves room for the terminator in setter.
    while (fscanf(p, "%15s %d %d %d %d %d %d %d %d %d %d %d %d %d", setter, &f[0], &f[1], &f[2],
                  &f[3], &f[4], &f[5], &value, &e[0], &e[1], &e[2], &e[3], &e[4], &e[5]) == 14) {
        CKolvarDateTime t = Make(f[0], f[1], f[2], f[3], f[4], f[5]);
        std::string s = setter;
        if (s == "second") t.SetSecond(value);
        else if (s == "minute") t.SetMinute(value);
        else if (s == "hour") t.SetHour(value);
        else if (s == "day") t.SetDay(value);
        else if (s == "month") t.SetMonth(value);
        else ADD_FAILURE() << "unknown setter " << s;
        // Make stores the numbers as read, so the script has to print months counted from 0.
        CKolvarDateTime want = Make(e[0], e[1], e[2], e[3], e[4], e[5]);
        EXPECT_EQ(Str(want), Str(t)) << s << "(" << value << ") on "
                                     << Str(Make(f[0], f[1], f[2], f[3], f[4], f[5]));
        ++count;
    }
    EXPECT_EQ(0, pclose(p));
    // Catches output that is too short or stops being readable early, which would otherwise pass
    // after few comparisons.
    EXPECT_GT(count, 5000);
}

TEST(DateTime, SetNowIsTheLocalTime) {
    // With UTC as the local zone, gmtime_r gives the same fields that local time does.
    setenv("TZ", "UTC", 1);
    tzset();
    time_t before = time(nullptr);
    CKolvarDateTime t;
    t.SetNow();
    time_t after = time(nullptr);
    tm a{}, b{};
    gmtime_r(&before, &a);
    gmtime_r(&after, &b);
    // Either reading may be the one taken if the second turned over in between.
    bool matchesBefore = t.m_year == a.tm_year + 1900 && t.m_month == a.tm_mon &&
                         t.m_day == a.tm_mday && t.m_hour == a.tm_hour &&
                         t.m_minute == a.tm_min && t.m_second == a.tm_sec;
    bool matchesAfter = t.m_year == b.tm_year + 1900 && t.m_month == b.tm_mon &&
                        t.m_day == b.tm_mday && t.m_hour == b.tm_hour &&
                        t.m_minute == b.tm_min && t.m_second == b.tm_sec;
    EXPECT_TRUE(matchesBefore || matchesAfter) << Str(t);
}
