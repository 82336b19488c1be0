// The application's run loop: X events first, a frame whenever none is pending, then pacing.
#include <X11/Xlib.h>

#include <unistd.h>

#include <new>

#include "KolvarAppTimer.h"
#include "KolvarApplication.h"
#include "KolvarGraphicsExt_GLES2.h"
#include "KolvarPlatform.h"

namespace {

const int kIdleFrameSleepMs = 250;
const int kFrameWaitLimitMs = 1000;
const int kInactiveSleepMs = 2000;

}  // namespace

int IKolvarApplication::Run()
{
    m_running = 1;
    for (;;) {
        while (!m_display || !XPending(m_display)) {
            if (!m_running)
                return 0;
            if (m_active) {
                Frame();
            } else {
                if (m_graphicsExt)
                    m_graphicsExt->Present();
                KE_Sleep(kInactiveSleepMs);
            }
            if (!m_running)
                return 0;
        }
        XEvent event;
        XNextEvent(m_display, &event);
        HandleEvent(&event);
        if (!m_running)
            return 0;
    }
}

void IKolvarApplication::Frame()
{
    if (!m_active || !m_initialised)
        return;

    for (int i = 0; i < m_timers.count; ++i) {
        CKolvarAppTimer* timer = static_cast<CKolvarAppTimer*>(m_timers.data[i]);
        uint32_t now = m_frameTimer.GetMilliseconds();
        if (timer->IsDue(now)) {
            timer->lastFired = now;
            m_partialNext = 0;
            OnTimer(timer->id);
            break;
        }
    }
    // A timer or a runnable may close the application; Render then must not walk what Close freed.
    if (!m_initialised)
        return;

    UpdateFrameTime();

    // The count is read again after every call: a runnable may remove itself or add another.
    float delta = m_frameDelta;
    for (int i = 0; i < m_runnables.count; ++i)
        static_cast<IKolvarRunnable*>(m_runnables.data[i])->Update(delta);
    if (!m_initialised)
        return;

    // After a wait that held, only what the previous frame said would change is drawn again.
    if (m_partialNext && !m_idleActivity && m_graphicsExt &&
        m_graphicsExt->BeginPartialFrame(m_frameDamage))
        ++m_partialFrames;
    m_partialNext = 0;

    Render();

    if (m_initialised && m_active && m_graphicsExt)
        m_graphicsExt->Present();
    const int damaged = m_frameDamageSet;
    m_frameDamageSet = 0;

    switch (m_frameMode) {
    case KE_FRAME_MODE_PERIOD: {
        int rest = m_frameValue - m_frameTimer.GetElapsedMilliseconds();
        if (rest > 0)
            KE_Sleep(rest);
        break;
    }
    case KE_FRAME_MODE_IDLE: {
        // The frame's wait holds only when nothing came since the previous frame: an event or an
        // animation's reset gets the next frame at once.
        int wait = m_idleActivity ? 0 : LimitFrameWait(m_frameWait);
        m_frameWait = 0;
        m_idleActivity = 0;
        bool waits = wait > 0;
        if (m_idle) {
            if (!waits)
                KE_Sleep(kIdleFrameSleepMs);
        } else {
            uint32_t now = m_frameTimer.GetMilliseconds();
            if (CKolvarTimer::IntervalElapsed(now, m_idleStart, static_cast<uint32_t>(m_frameValue))) {
                m_idle = 1;
                waits = false;
            }
        }
        if (waits) {
            // An event or a ResetIdle from here on sets m_idleActivity, which the next frame
            // checks; the wait clears this on a thread's wake.
            m_partialNext = damaged;
            WaitForEvent(wait);
        }
        break;
    }
    default:
        break;
    }
}

void IKolvarApplication::UpdateFrameTime()
{
    m_frameTimer.Update();
    float delta = m_frameTimer.GetElapsedSeconds();
    m_frameDelta = delta > 1.0f ? 1.0f : delta;
    m_frameTimer.Reset();
}

void IKolvarApplication::AddRunnable(IKolvarRunnable* runnable)
{
    if (!runnable)
        return;
    runnable->m_registered = 1;
    m_runnables.Append(runnable);
}

void IKolvarApplication::RemoveRunnable(IKolvarRunnable* runnable)
{
    for (int i = 0; i < m_runnables.count; ++i) {
        if (m_runnables.data[i] == runnable) {
            runnable->m_registered = 0;
            m_runnables.RemoveAt(i);
            return;
        }
    }
}

void IKolvarApplication::AddTimer(int id, unsigned intervalMs)
{
    CKolvarAppTimer* timer = new (std::nothrow) CKolvarAppTimer(id, intervalMs);
    if (!timer)
        return;
    int before = m_timers.count;
    if (m_timers.Append(timer) == before)
        delete timer;
}

void IKolvarApplication::RemoveTimer(int id)
{
    for (int i = 0; i < m_timers.count; ++i) {
        CKolvarAppTimer* timer = static_cast<CKolvarAppTimer*>(m_timers.data[i]);
        if (timer->id == id) {
            delete timer;
            m_timers.RemoveAt(i);
            return;
        }
    }
}

void IKolvarApplication::FreeTimers()
{
    for (int i = 0; i < m_timers.count; ++i)
        delete static_cast<CKolvarAppTimer*>(m_timers.data[i]);
    m_timers.RemoveAll();
}

void IKolvarApplication::SetFrameMode(int mode, int value)
{
    m_frameMode = mode;
    m_frameValue = mode == KE_FRAME_MODE_FREE ? 10 : value;
    m_idle = 0;
    m_idleStart = m_frameTimer.GetMilliseconds();
}

void IKolvarApplication::ResetIdle()
{
    if (!m_initialised || m_frameMode != KE_FRAME_MODE_IDLE)
        return;
    ResetIdleState();
}

void IKolvarApplication::SetFrameDamage(const CKolvarRect* rect)
{
    m_frameDamageSet = rect != nullptr;
    if (rect)
        m_frameDamage = *rect;
}

void IKolvarApplication::SetFrameWait(int ms)
{
    m_frameWait = ms > 0 ? ms : 0;
}

int IKolvarApplication::LimitFrameWait(int ms) const
{
    if (ms > kFrameWaitLimitMs)
        ms = kFrameWaitLimitMs;
    // A timer is fired by a frame: the wait ends when the next one is due.
    const uint32_t now = m_frameTimer.GetMilliseconds();
    for (int i = 0; i < m_timers.count && ms > 0; ++i) {
        const CKolvarAppTimer* timer = static_cast<const CKolvarAppTimer*>(m_timers.data[i]);
        const uint32_t since = now - timer->lastFired;
        const int due = since >= timer->interval ? 0 : static_cast<int>(timer->interval - since);
        if (due < ms)
            ms = due;
    }
    return ms;
}

void IKolvarApplication::WaitForEvent(int ms)
{
    const int fds[2] = {m_display ? ConnectionNumber(m_display) : -1, m_wakePipe[0]};
    const uint32_t start = m_frameTimer.GetMilliseconds();
    // The connection also carries what the GL driver's present gets back: that wakes the poll
    // but queues no event, and the wait goes on. The rounds are counted so that a connection
    // that stays readable cannot spin.
    for (int round = 0; round < 16; ++round) {
        if (m_display && XPending(m_display))
            return;
        const int spent = static_cast<int>(m_frameTimer.GetMilliseconds() - start);
        if (spent >= ms)
            return;
        KE_SleepUntilReadable(fds, 2, ms - spent);
        char drained[64];
        int woken = 0;
        if (m_wakePipe[0] >= 0)
            while (read(m_wakePipe[0], drained, sizeof drained) > 0)
                woken = 1;
        if (woken) {
            // What the thread queued may change anything on the screen.
            m_partialNext = 0;
            return;
        }
    }
}

void IKolvarApplication::WakeFromThread()
{
    // A full pipe already holds a wake; the write may fail.
    const int end = m_wakePipe[1];
    if (end >= 0) {
        const char byte = 1;
        ssize_t written = write(end, &byte, 1);
        (void)written;
    }
}

void IKolvarApplication::ResetIdleState()
{
    m_idleActivity = 1;
    // The first fast frame must not count the idle sleep it follows.
    if (m_idle)
        m_frameTimer.Reset();
    m_idleStart = m_frameTimer.GetMilliseconds();
    m_idle = 0;
}
