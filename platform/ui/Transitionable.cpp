/*
 * Holds the transitions as untyped pointers and passes starting, stepping and ending on to them,
 * by key or to the whole list. StartTransitions hands over the widgets, UpdateTransitions then
 * moves the time along, and each transition ends by itself or through the Finish methods. The
 * loops skip null entries.
 */
#include "Transitionable.h"

#include "Transition.h"

CTransitionable::~CTransitionable()
{
    m_transitions.RemoveAll();
}

int CTransitionable::ForgetTransitions()
{
    m_transitions.RemoveAll();
    return 1;
}

void CTransitionable::DeleteTransitions()
{
    for (int i = 0; i < m_transitions.count; ++i) {
        CTransition* t = (CTransition*)m_transitions.data[i];
        if (!t)
            continue;
        // The slot is emptied first, so a walk through the list during the reset or delete cannot
        // meet a dying transition.
        m_transitions.data[i] = nullptr;
        t->Reset();
        delete t;
    }
    m_transitions.RemoveAll();
}

void CTransitionable::UpdateTransitions(float dt)
{
    for (int i = 0; i < m_transitions.count; ++i) {
        if (CTransition* t = (CTransition*)m_transitions.data[i])
            t->Step(dt);
    }
}

void CTransitionable::AddTransition(CTransition* transition)
{
    if (!transition)
        return;
    for (int i = 0; i < m_transitions.count; ++i) {
        CTransition* t = (CTransition*)m_transitions.data[i];
        if (t && t != transition && t->GetKey() == transition->GetKey()) {
            // The loop ends after this removal, so the shifted indexes do not matter. The
            // replacement goes to the end: with keys 0 and 1, a new 0 leaves the order 1, 0, which
            // changes whose progress GetFirstTransitionParam reports.
            m_transitions.RemoveAt(i);
            t->Reset();
            delete t;
            break;
        }
    }
    m_transitions.Append(transition);
}

CTransition* CTransitionable::FindTransition(int key) const
{
    for (int i = 0; i < m_transitions.count; ++i) {
        CTransition* t = (CTransition*)m_transitions.data[i];
        if (t && t->GetKey() == key)
            return t;
    }
    return nullptr;
}

void CTransitionable::StartTransitions(int key, CWidget* out, CWidget* in)
{
    for (int i = 0; i < m_transitions.count; ++i) {
        CTransition* t = (CTransition*)m_transitions.data[i];
        if (t && t->GetKey() == key) {
            // The widgets come first because Start takes a step at once and would finish without
            // them.
            t->SetWidgets(out, in);
            t->Start();
        }
    }
}

void CTransitionable::FinishTransitions()
{
    for (int i = 0; i < m_transitions.count; ++i) {
        // Idle transitions are unaffected, as JumpToEnd returns at once for them.
        if (CTransition* t = (CTransition*)m_transitions.data[i])
            t->JumpToEnd();
    }
}

void CTransitionable::FinishTransitionsWithKey(int key)
{
    for (int i = 0; i < m_transitions.count; ++i) {
        CTransition* t = (CTransition*)m_transitions.data[i];
        if (t && t->GetKey() == key)
            t->JumpToEnd();
    }
}

bool CTransitionable::IsTransitionRunning() const
{
    for (int i = 0; i < m_transitions.count; ++i) {
        CTransition* t = (CTransition*)m_transitions.data[i];
        if (t && t->IsRunning())
            return true;
    }
    return false;
}

float CTransitionable::GetFirstTransitionParam() const
{
    if (m_transitions.count == 0 || !m_transitions.data[0])
        return 0.0f;
    // This is the first in the list, running or not; a finished transition reports 0.
    return ((CTransition*)m_transitions.data[0])->GetProgress();
}
