#include "KolvarCriticalSection.h"

#include <pthread.h>

namespace {
// Statically initialised and never destroyed, so it is usable before main and during exit.
pthread_mutex_t g_criticalSection = PTHREAD_MUTEX_INITIALIZER;
}  // namespace

CKolvarCriticalSection::CKolvarCriticalSection() {}

CKolvarCriticalSection::~CKolvarCriticalSection() {}

void CKolvarCriticalSection::Enter() { pthread_mutex_lock(&g_criticalSection); }

void CKolvarCriticalSection::Leave() { pthread_mutex_unlock(&g_criticalSection); }
