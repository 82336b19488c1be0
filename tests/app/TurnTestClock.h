// The engine clock under a test's control: while a CTurnTestClock lives, every engine clock reading
// (and so every CKolvarTimer) gives the time the test set, in milliseconds.
#pragma once

#include <stdint.h>

#include "KolvarTimer.h"

class CTurnTestClock {
public:
    explicit CTurnTestClock(int64_t startMilliseconds = 1000)
    {
        Nanoseconds() = startMilliseconds * 1000000;
        KE_SetClockSourceForTesting(&Read);
    }
    ~CTurnTestClock() { KE_SetClockSourceForTesting(nullptr); }
    CTurnTestClock(const CTurnTestClock&) = delete;
    CTurnTestClock& operator=(const CTurnTestClock&) = delete;

    void Set(int64_t milliseconds) { Nanoseconds() = milliseconds * 1000000; }
    void Advance(int64_t milliseconds) { Nanoseconds() += milliseconds * 1000000; }
    int64_t Milliseconds() const { return Nanoseconds() / 1000000; }

private:
    static int64_t& Nanoseconds()
    {
        static int64_t now = 0;
        return now;
    }
    static int64_t Read() { return Nanoseconds(); }
};
