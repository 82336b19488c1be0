#include "KolvarDateTime.h"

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

void CKolvarDateTime::SetYear(int year) { m_year = year; }

void CKolvarDateTime::SetMonth(int month) {
    m_month = month;
    while (m_month > 11) {
        m_month -= 12;
        ++m_year;
    }
    while (m_month < 0) {
        m_month += 12;
        --m_year;
    }
}

void CKolvarDateTime::SetDay(int day) {
    m_day = day;
    while (m_day > DaysInMonth(m_year, m_month)) {
        m_day -= DaysInMonth(m_year, m_month);
        SetMonth(m_month + 1);
    }
    // A day of 0 or below (a negative carry from SetHour) borrows from the months before.
    while (m_day < 1) {
        SetMonth(m_month - 1);
        m_day += DaysInMonth(m_year, m_month);
    }
}

void CKolvarDateTime::SetHour(int hour) {
    m_hour = hour;
    while (m_hour > 23) {
        m_hour -= 24;
        SetDay(m_day + 1);
    }
    while (m_hour < 0) {
        m_hour += 24;
        SetDay(m_day - 1);
    }
}

void CKolvarDateTime::SetMinute(int minute) {
    m_minute = minute;
    while (m_minute > 59) {
        m_minute -= 60;
        SetHour(m_hour + 1);
    }
    while (m_minute < 0) {
        m_minute += 60;
        SetHour(m_hour - 1);
    }
}

void CKolvarDateTime::SetSecond(int second) {
    m_second = second;
    while (m_second > 59) {
        m_second -= 60;
        SetMinute(m_minute + 1);
    }
    while (m_second < 0) {
        m_second += 60;
        SetMinute(m_minute - 1);
    }
}
