// CKolvarAppTimer: one application timer: its id, interval and the engine-clock millisecond at
// which it last fired. The application owns its timers and fires at most one per frame.
#pragma once

#include <stdint.h>

#include "KolvarTimer.h"

class CKolvarAppTimer {
public:
    CKolvarAppTimer(int timerId, uint32_t intervalMs);

    // True when the interval has passed since the last firing (counted across a clock wrap).
    bool IsDue(uint32_t now) const { return CKolvarTimer::IntervalElapsed(now, lastFired, interval); }

    CKolvarTimer timer;
    int32_t id;
    uint32_t lastFired;  // engine-clock milliseconds; the creation time at first
    uint32_t interval;   // milliseconds
};
