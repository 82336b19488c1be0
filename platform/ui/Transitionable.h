// CTransitionable: the mix-in that owns a widget's transitions (the page view's "in" and "out"
// slides) and starts, advances and ends them. One transition per key: adding another replaces it.
#pragma once

#include "KolvarPtrArray.h"

class CTransition;
class CWidget;

class CTransitionable {
public:
    CTransitionable() = default;
    // Frees the list's storage only; owners call DeleteTransitions.
    virtual ~CTransitionable();

    CTransitionable(const CTransitionable&) = delete;
    CTransitionable& operator=(const CTransitionable&) = delete;

    // Virtual operations, in their fixed order.
    // Frees the list's storage without deleting the transitions. 1.
    virtual int ForgetTransitions();
    // Reset and delete of every transition, then the storage is freed.
    virtual void DeleteTransitions();
    // Step of every transition, first to last.
    virtual void UpdateTransitions(float dt);

    // Null is ignored; a transition of the same key is taken out, reset and deleted first.
    void AddTransition(CTransition* transition);
    CTransition* FindTransition(int key) const;
    // Every transition of the key gets the two widgets and starts.
    void StartTransitions(int key, CWidget* out, CWidget* in);
    // JumpToEnd of every transition, or of those of one key.
    void FinishTransitions();
    void FinishTransitionsWithKey(int key);
    bool IsTransitionRunning() const;
    // The progress of the first transition, 0 without one.
    float GetFirstTransitionParam() const;
    int GetTransitionCount() const { return m_transitions.count; }

private:
    CKolvarPtrArray m_transitions;
};
