// CKolvarDateTime: a calendar date and time of day whose setters carry whole units into the
// next larger field (seconds into minutes, ... months into years), with Gregorian leap years.
#pragma once

#include <stdint.h>

class CKolvarDateTime {
public:
    CKolvarDateTime();
    virtual ~CKolvarDateTime();
    CKolvarDateTime(const CKolvarDateTime& other) = default;
    CKolvarDateTime& operator=(const CKolvarDateTime& other);

    // The local time now.
    void SetNow();

    void SetYear(int year);
    void SetMonth(int month);    // 0..11; others carry into the year
    void SetDay(int day);        // from 1; others carry into the month, also backwards
    void SetHour(int hour);
    void SetMinute(int minute);
    void SetSecond(int second);
    // Every setter carries by division, however large the value; a carry that would take the year
    // beyond the int range is refused and leaves the date unchanged.

    static bool IsLeapYear(int year);
    // Days of month 0..11 of the year.
    static int DaysInMonth(int year, int month);

    int m_year;
    int m_month;
    int m_day;
    int m_hour;
    int m_minute;
    int m_second;

private:
    enum { kSecond, kMinute, kHour, kDay, kMonth };
    // Stores the fields after carrying upwards from the field the setter named.
    void Carry(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second,
               int from);
};
