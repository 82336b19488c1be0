/*
 * Holds an animator back until its waits are over and carries its completion callback. Tick uses
 * up the frame skip, then the start delay, before it reaches the virtual Update. WaitBeforeStart
 * gives subclasses a second wait with counters of its own.
 */
#include "GameElementAnimator.h"

#include "GameElement.h"

CGameElementAnimator::CGameElementAnimator()
    : m_element(nullptr), m_frameSkip(0), m_frameCount(0), m_startDelay(0.0f), m_waited(0.0f),
      m_done(0), m_callback(nullptr), m_userData(nullptr), m_delay(0.0f), m_waitedDelay(0.0f),
      m_counted(0)
{
}

CGameElementAnimator::~CGameElementAnimator() {}

int CGameElementAnimator::Attach(CGameElement* element)
{
    m_element = element;
    if (element)
        element->AddAnimator(this);
    return 1;
}

void CGameElementAnimator::Tick(float seconds)
{
    if (m_frameCount < m_frameSkip) {
        ++m_frameCount;
        return;
    }
    if (m_waited < m_startDelay) {
        // The step that completes the delay is used up here; Update first runs on the following
        // tick.
        m_waited += seconds;
        return;
    }
    Update(seconds);
}

int CGameElementAnimator::WaitBeforeStart(float seconds)
{
    if (m_counted < 2) {
        ++m_counted;
        return 1;
    }
    // With m_delay 0.5 and steps of 0.25, calls 1 and 2 are counted, 3 to 5 wait, and call 6
    // returns 0.
    if (!(m_waitedDelay > m_delay)) {
        m_waitedDelay += seconds;
        return 1;
    }
    return 0;
}

void CGameElementAnimator::SetCompletionCallback(CompletionCallback callback, void* userData)
{
    m_callback = callback;
    m_userData = userData;
}

void CGameElementAnimator::CallCompletion()
{
    if (m_callback)
        m_callback(m_userData);
}

void RemoveFinishedElement(void* element)
{
    CGameElement* finished = static_cast<CGameElement*>(element);
    if (finished && finished->GetParent())
        finished->GetParent()->ScheduleRemoval(finished);
}
