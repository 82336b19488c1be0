/*
 * Starts the timer's clock and counts creation as its first firing.
 */
#include "KolvarAppTimer.h"

CKolvarAppTimer::CKolvarAppTimer(int timerId, uint32_t intervalMs)
    : id(timerId), lastFired(0), interval(intervalMs)
{
    timer.Start();
    timer.Reset();
    lastFired = timer.GetMilliseconds();
}
