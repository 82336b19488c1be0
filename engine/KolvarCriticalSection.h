// CKolvarCriticalSection: a lock object of which every instance locks the same process-wide mutex.
// The mutex is not re-entrant: a thread never enters while it is already inside.
#pragma once

class CKolvarCriticalSection {
public:
    CKolvarCriticalSection();
    virtual ~CKolvarCriticalSection();

    void Enter();
    void Leave();
};
