// CKolvarMutex: an error-checking, non-re-entrant mutex object.
// Lock() by the thread that already holds it is reported as KE_LOCKED instead of deadlocking.
#pragma once

#include <pthread.h>

class CKolvarMutex {
public:
    CKolvarMutex();
    virtual ~CKolvarMutex();

    // KE_OK once the mutex is held; KE_LOCKED when the calling thread already holds it;
    // KE_SYSTEM_FAILED for any other refusal.
    int Lock();
    // KE_OK; KE_BAD_ARGUMENT when the calling thread does not hold the mutex.
    int Unlock();

    CKolvarMutex(const CKolvarMutex&) = delete;
    CKolvarMutex& operator=(const CKolvarMutex&) = delete;

private:
    pthread_mutex_t m_mutex;
};
