#include "KolvarTimer.h"

#include <time.h>

#include <atomic>

namespace {

std::atomic<int64_t (*)()> g_clockSource{nullptr};

int64_t MonotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // A function-local static is initialised exactly once even when threads race to it.
    static const int64_t base = static_cast<int64_t>(now.tv_sec);
    return (static_cast<int64_t>(now.tv_sec) - base) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int64_t KE_GetClockNanoseconds() {
    int64_t (*source)() = g_clockSource.load();
    return source ? source() : MonotonicNanoseconds();
}

void KE_SetClockSourceForTesting(int64_t (*source)()) { g_clockSource.store(source); }

CKolvarTimer::CKolvarTimer()
    : m_secondsFactor(0),
      m_millisecondsFactor(0),
      m_microsecondsFactor(0),
      m_elapsedSeconds(0),
      m_elapsedMilliseconds(0),
      m_elapsedMicroseconds(0),
      m_lastReset(0) {}

CKolvarTimer::~CKolvarTimer() {}

void CKolvarTimer::Start() {
    m_secondsFactor = 1e-9;
    m_millisecondsFactor = 1e-6;
    m_microsecondsFactor = 1e-3;
}

void CKolvarTimer::Stop() {}

void CKolvarTimer::Reset() { m_lastReset = KE_GetClockNanoseconds(); }

void CKolvarTimer::Update() {
    int64_t elapsed = KE_GetClockNanoseconds() - m_lastReset;
    // An unstarted timer converts with factors of 0 and so reads 0, even for an empty interval.
    if (elapsed == 0 && m_secondsFactor != 0) {
        m_elapsedSeconds = 0.000001f;
        m_elapsedMilliseconds = 0;
        m_elapsedMicroseconds = 1;
        return;
    }
    m_elapsedSeconds = static_cast<float>(static_cast<double>(elapsed) * m_secondsFactor);
    m_elapsedMilliseconds = static_cast<float>(static_cast<double>(elapsed) * m_millisecondsFactor);
    m_elapsedMicroseconds = static_cast<float>(static_cast<double>(elapsed) * m_microsecondsFactor);
}

uint32_t CKolvarTimer::GetMilliseconds() const {
    double ms = static_cast<double>(KE_GetClockNanoseconds()) * m_millisecondsFactor;
    // Truncated to 64 bits first, then wrapped to 32, as an unsigned counter does.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(ms)));
}
