// CKolvarSoundLock: a hold on the sound engine's lock, the one process-wide mutex every
// CKolvarCriticalSection stands for, released at the end of its scope. Taken as
// `const CKolvarSoundLock lock = LockSoundEngine();`. It is not re-entrant.
#pragma once

#include "KolvarCriticalSection.h"

class CKolvarSoundLock {
public:
    CKolvarSoundLock() { m_mutex.Enter(); }
    ~CKolvarSoundLock() { m_mutex.Leave(); }

    CKolvarSoundLock(const CKolvarSoundLock&) = delete;
    CKolvarSoundLock& operator=(const CKolvarSoundLock&) = delete;

private:
    CKolvarCriticalSection m_mutex;
};

inline CKolvarSoundLock LockSoundEngine() { return CKolvarSoundLock(); }
