#include "KolvarDateTime.h"

#include <stdint.h>
#include <time.h>

CKolvarDateTime::CKolvarDateTime()
    : m_year(0), m_month(0), m_day(0), m_hour(0), m_minute(0), m_second(0) {}

CKolvarDateTime::~CKolvarDateTime() {}

CKolvarDateTime& CKolvarDateTime::operator=(const CKolvarDateTime& other) {
    m_year = other.m_year;
    m_month = other.m_month;
    m_day = other.m_day;
    m_hour = other.m_hour;
    m_minute = other.m_minute;
    m_second = other.m_second;
    return *this;
}

void CKolvarDateTime::SetNow() {
    time_t now = time(nullptr);
    tm local{};
    if (!localtime_r(&now, &local)) return;
    m_year = local.tm_year + 1900;
    m_month = local.tm_mon;
    m_day = local.tm_mday;
    m_hour = local.tm_hour;
    m_minute = local.tm_min;
    m_second = local.tm_sec;
}

bool CKolvarDateTime::IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int CKolvarDateTime::DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 0 || month > 11) return 31;
    return month == 1 && IsLeapYear(year) ? 29 : kDays[month];
}

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return a % b < 0 ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12), and back: 400 years are
// always 146097 days, so a carry of any size takes a few divisions.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

// Moves whole units of value outside 0..limit-1 into next; true when anything moved.
bool CarryInto(int64_t& value, int64_t limit, int64_t& next) {
    if (value >= 0 && value < limit) return false;
    const int64_t whole = FloorDiv(value, limit);
    value -= whole * limit;
    next += whole;
    return true;
}

}  // namespace

void CKolvarDateTime::Carry(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                            int64_t second, int from) {
    // Each field carries into the next only when it is out of range, as one unit at a time would;
    // the whole sum is worked in 64 bits, so nothing wraps on the way.
    bool carried = from == kSecond;
    if (carried) carried = CarryInto(second, 60, minute);
    if (carried || from == kMinute) carried = CarryInto(minute, 60, hour);
    if (carried || from == kHour) carried = CarryInto(hour, 24, day);
    if (carried || from == kDay) {
        if (day < 1 || day > DaysInMonth(static_cast<int>(year), static_cast<int>(month))) {
            CarryInto(month, 12, year);
            CivilFromDays(DaysFromCivil(year, month + 1, 1) + day - 1, year, month, day);
            --month;
        }
    } else if (from == kMonth) {
        CarryInto(month, 12, year);
    }
    // A year that does not fit leaves the date as it was.
    if (year < INT32_MIN || year > INT32_MAX) return;
    m_year = static_cast<int>(year);
    m_month = static_cast<int>(month);
    m_day = static_cast<int>(day);
    m_hour = static_cast<int>(hour);
    m_minute = static_cast<int>(minute);
    m_second = static_cast<int>(second);
}

void CKolvarDateTime::SetYear(int year) { m_year = year; }

void CKolvarDateTime::SetMonth(int month) {
    Carry(m_year, month, m_day, m_hour, m_minute, m_second, kMonth);
}

void CKolvarDateTime::SetDay(int day) {
    // A day of 0 or below (a negative carry from SetHour) borrows from the months before.
    Carry(m_year, m_month, day, m_hour, m_minute, m_second, kDay);
}

void CKolvarDateTime::SetHour(int hour) {
    Carry(m_year, m_month, m_day, hour, m_minute, m_second, kHour);
}

void CKolvarDateTime::SetMinute(int minute) {
    Carry(m_year, m_month, m_day, m_hour, minute, m_second, kMinute);
}

void CKolvarDateTime::SetSecond(int second) {
    Carry(m_year, m_month, m_day, m_hour, m_minute, second, kSecond);
}
