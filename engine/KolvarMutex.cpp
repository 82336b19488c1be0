#include "KolvarMutex.h"

#include <errno.h>

#include "KolvarStatus.h"

CKolvarMutex::CKolvarMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

CKolvarMutex::~CKolvarMutex() { pthread_mutex_destroy(&m_mutex); }

int CKolvarMutex::Lock() {
    // A deadlock report means this thread holds the mutex already; waiting for it would never end.
    int rc = pthread_mutex_lock(&m_mutex);
    if (rc == 0) return KE_OK;
    return rc == EDEADLK ? KE_LOCKED : KE_SYSTEM_FAILED;
}

int CKolvarMutex::Unlock() {
    return pthread_mutex_unlock(&m_mutex) == 0 ? KE_OK : KE_BAD_ARGUMENT;
}
