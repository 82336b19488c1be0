// CKolvarTimer: the engine's stopwatch on the engine clock (the monotonic clock counted from the
// whole second of the process's first reading). A timer reads 0 until Start() sets its factors.
#pragma once

#include <stdint.h>

// The engine clock in nanoseconds. The base is taken once, by the first reading in the process.
int64_t KE_GetClockNanoseconds();

// Test seam: replaces the engine clock with the given source (engine-clock nanoseconds);
// null restores the monotonic clock.
void KE_SetClockSourceForTesting(int64_t (*source)());

class CKolvarTimer {
public:
    CKolvarTimer();
    virtual ~CKolvarTimer();

    void Start();
    void Stop();
    void Reset();
    // Measures the interval since the last Reset(); an interval of exactly 0 reads as 1 µs.
    void Update();

    float GetElapsedSeconds() const { return m_elapsedSeconds; }
    int GetElapsedMilliseconds() const { return static_cast<int>(m_elapsedMilliseconds); }
    // The engine clock in milliseconds, truncated to 32 bits: it wraps after about 49.7 days,
    // so compare readings only through IntervalElapsed().
    uint32_t GetMilliseconds() const;

    // True once interval milliseconds have passed from last to now, across a wrap of the clock.
    static bool IntervalElapsed(uint32_t now, uint32_t last, uint32_t interval) {
        return static_cast<uint32_t>(now - last) >= interval;
    }

    double m_secondsFactor;
    double m_millisecondsFactor;
    double m_microsecondsFactor;
    float m_elapsedSeconds;
    float m_elapsedMilliseconds;
    float m_elapsedMicroseconds;
    int64_t m_lastReset;
};
