/*
 * Runs a slide through a pointer to the step routine that SetDirection picks. Start arms it and
 * takes a step of no time; each later Step adds its time until the duration is reached, and Finish
 * then settles which widget is visible. Both widgets and both curves must be set before Start, or
 * the first step finishes at once. Finish forgets the widgets but keeps the curves, so another run
 * needs SetWidgets again.
 */
#include "Transition.h"

#include <cmath>

#include "EasingCurve.h"
#include "Widget.h"

// The pointer has a valid routine from the start, so a step before Setup has something to call.
CTransition::CTransition() : m_stepRoutine(&CTransition::StepNone)
{
}

CTransition::~CTransition()
{
    // Reset is the documented release; this only keeps a transition deleted without it from
    // leaking its curves.
    delete m_inCurve;
    delete m_outCurve;
}

int CTransition::Setup(int moveOther, int direction, int key, float duration)
{
    m_key = key;
    m_moveOther = moveOther;
    m_duration = duration;
    SetDirection(direction);
    return 1;
}

void CTransition::SetDirection(int direction)
{
    // A routine swapped in during a slide would find m_firstStep already cleared and skip its own
    // preparation.
    if (m_running)
        return;
    m_direction = direction;
    // The routines are virtual, so a call through these pointers still reaches an override in a
    // derived class.
    switch (direction) {
    case DIR_UP:
        m_stepRoutine = &CTransition::StepUp;
        break;
    case DIR_DOWN:
        m_stepRoutine = &CTransition::StepDown;
        break;
    case DIR_RIGHT:
        m_stepRoutine = &CTransition::StepSlideIn;
        break;
    case DIR_LEFT:
        m_stepRoutine = &CTransition::StepSlideOut;
        break;
    case DIR_CENTER:
        m_stepRoutine = &CTransition::StepCenter;
        break;
    default:
        m_stepRoutine = &CTransition::StepNone;
        break;
    }
}

void CTransition::SetInCurve(IEasingCurve* curve)
{
    // Setting the curve already held must not delete it, or the stored pointer would dangle.
    if (curve != m_inCurve)
        delete m_inCurve;
    m_inCurve = curve;
}

void CTransition::SetOutCurve(IEasingCurve* curve)
{
    if (curve != m_outCurve)
        delete m_outCurve;
    m_outCurve = curve;
}

void CTransition::Reset()
{
    // The running flag is left as it is; a transition reset while running ends at its next Step,
    // which finds the widgets missing.
    m_out = nullptr;
    m_in = nullptr;
    delete m_inCurve;
    m_inCurve = nullptr;
    delete m_outCurve;
    m_outCurve = nullptr;
}

void CTransition::Start()
{
    m_firstStep = 1;
    m_running = 1;
    // Places the widgets at their starting positions before any time passes. A duration of 0
    // finishes right here.
    Step(0.0f);
}

void CTransition::Step(float dt)
{
    if (!m_running)
        return;
    if (!m_out || !m_in || !m_inCurve || !m_outCurve) {
        Finish();
        return;
    }
    (this->*m_stepRoutine)(dt);
    if (m_running && m_elapsed >= m_duration)
        Finish();
}

void CTransition::Finish()
{
    m_running = 0;
    m_travelLimit = 0;
    m_elapsed = 0.0f;
    m_progress = 0.0f;
    // The members are cleared before the visibility changes, so code reached from SetVisible finds
    // the transition idle. The incoming widget comes last and stays visible if both are the same.
    CWidget* out = m_out;
    CWidget* in = m_in;
    m_out = nullptr;
    m_in = nullptr;
    if (out)
        out->SetVisible(false);
    if (in)
        in->SetVisible(true);
}

void CTransition::JumpToEnd()
{
    if (!m_running)
        return;
    // With the time at its end, the step evaluates the curve at 1, places the widgets there and
    // then finishes.
    m_elapsed = m_duration;
    Step(0.0f);
    // A duration that is not a number never compares as reached; end it all the same.
    if (m_running)
        Finish();
}

float CTransition::Fraction() const
{
    // Written as a negated comparison so that a duration that is not a number also gives 1, and
    // nothing is divided by 0.
    if (!(m_duration > 0.0f))
        return 1.0f;
    return m_elapsed / m_duration;
}

void CTransition::StepSlideIn(float dt)
{
    m_elapsed += dt;
    if (m_key != KEY_IN)
        return;
    const int width = m_in->GetWidth();
    if (m_firstStep) {
        m_in->SetVisible(true);
        m_travelLimit = 0;
        m_travelStart = width;
        m_in->SetPosition(width, m_in->GetRect().top);
        if (m_moveOther)
            m_out->SetVisible(true);
        m_firstStep = 0;
    }
    // A late frame is cut back to the end, so the curve is not asked for a fraction above 1.
    if (m_elapsed >= m_duration)
        m_elapsed = m_duration;
    const float v = m_inCurve->Evaluate(Fraction());
    m_progress = v * width;
    // Rounds to the nearest pixel: a width of 321 at curve value 0.5 gives 160.5, so x is 161. A
    // value that is not finite gives 0, the resting place.
    float fx = std::floor(width - v * width + 0.5f);
    int x = std::isfinite(fx) && fx > 0.0f ? (fx < (float)width ? (int)fx : width) : 0;
    // Curves overshoot a little; x stays within 0..width so a NaN or a wild value cannot fling it.
    m_in->SetPosition(x, m_in->GetRect().top);
    // The outgoing widget's right edge stays on the incoming widget's left edge.
    if (m_moveOther)
        m_out->SetPosition(x - m_out->GetWidth(), m_out->GetRect().top);
}

void CTransition::StepSlideOut(float dt)
{
    m_elapsed += dt;
    if (m_key != KEY_OUT)
        return;
    const int width = m_out->GetWidth();
    if (m_firstStep) {
        m_out->SetVisible(true);
        m_travelStart = 0;
        m_travelLimit = width;
        if (m_moveOther) {
            m_in->SetVisible(true);
            const CKolvarRect& r = m_in->GetRect();
            // Left minus right is the negative width: a widget from 0 to 320 starts at -320, just
            // outside on the left.
            m_in->SetPosition(r.left - r.right, r.top);
        }
        m_firstStep = 0;
    }
    if (m_elapsed >= m_duration)
        m_elapsed = m_duration;
    const float v = m_outCurve->Evaluate(Fraction());
    m_progress = v * width;
    float fx = std::floor(v * width + 0.5f);
    // The mirror of the slide in: a value that is not finite gives the full width, which is the
    // end position here.
    int x = std::isfinite(fx) && fx < (float)width ? (fx > 0.0f ? (int)fx : 0) : width;
    m_out->SetPosition(x, m_out->GetRect().top);
    if (m_moveOther)
        m_in->SetPosition(x - m_in->GetWidth(), m_in->GetRect().top);
}

// These directions move nothing; they still let the time run so that the transition ends after
// its duration instead of holding its page view forever.
void CTransition::StepUp(float dt)
{
    m_elapsed += dt;
}

void CTransition::StepDown(float dt)
{
    m_elapsed += dt;
}

void CTransition::StepCenter(float dt)
{
    m_elapsed += dt;
}

void CTransition::StepNone(float dt)
{
    m_elapsed += dt;
}
