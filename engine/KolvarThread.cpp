#include "KolvarThread.h"

#include <errno.h>
#include <sched.h>
#include <time.h>

namespace {

void* ThreadEntry(void* arg) { return KE_ThreadMain(static_cast<IKolvarThread*>(arg)); }

void SleepMilliseconds(long ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Non-default priorities go to the scheduler with the plain time-sharing policy; a refusal is
// harmless (the thread keeps the default scheduling), so the result is not checked.
void ApplyPriority(pthread_t thread, int priority) {
    sched_param param{};
    param.sched_priority = priority;
    (void)pthread_setschedparam(thread, SCHED_OTHER, &param);
}

}  // namespace

void* KE_ThreadMain(IKolvarThread* thread) {
    // Start() holds the mutex until the id is stored, so Run() always sees its own id.
    pthread_mutex_lock(&thread->m_mutex);
    pthread_mutex_unlock(&thread->m_mutex);
    thread->Run();
    thread->m_running.store(0);
    thread->m_alive.store(0);
    return nullptr;
}

IKolvarThread::IKolvarThread()
    : m_running(0), m_thread(0), m_suspended(0), m_alive(0), m_priority(KE_PRIORITY_DEFAULT) {
    pthread_mutex_init(&m_mutex, nullptr);
    pthread_cond_init(&m_condition, nullptr);
}

IKolvarThread::~IKolvarThread() {
    Stop();
    pthread_cond_destroy(&m_condition);
    pthread_mutex_destroy(&m_mutex);
}

int IKolvarThread::Start(int priority) {
    if (m_thread.load() != 0) Stop();

    m_alive.store(-1);
    m_running.store(1);
    pthread_t id;
    pthread_mutex_lock(&m_mutex);
    if (pthread_create(&id, nullptr, ThreadEntry, this) != 0) {
        pthread_mutex_unlock(&m_mutex);
        m_alive.store(0);
        m_running.store(0);
        return 0;
    }
    m_thread.store(id);
    pthread_mutex_unlock(&m_mutex);
    if (priority != KE_PRIORITY_DEFAULT) {
        m_priority.store(priority);
        ApplyPriority(id, priority);
    }
    return 1;
}

void IKolvarThread::Stop() {
    pthread_t self = m_thread.load();
    if (self != 0 && pthread_equal(self, pthread_self())) {
        // Stop() from the thread's own body cannot join itself: it only asks the loop to end,
        // and the owner's later Stop() joins, so the object outlives the thread.
        m_running.store(0);
        return;
    }
    // Whoever takes the id owns the join, so two threads stopping at once never join twice.
    pthread_t id = m_thread.exchange(0);
    if (id != 0) {
        // Clearing running under the suspend mutex closes the window in which the thread has
        // tested running but not yet gone to sleep in Suspend(): it either sees running cleared
        // there or is already waiting and gets this signal.
        pthread_mutex_lock(&m_mutex);
        m_running.store(0);
        m_suspended.store(0);
        pthread_cond_broadcast(&m_condition);
        pthread_mutex_unlock(&m_mutex);

        if (pthread_join(id, nullptr) != 0) {
            for (int step = 0; step < 200 && m_alive.load() != 0; ++step) {
                m_running.store(0);
                SleepMilliseconds(10);
            }
        }
    }
    m_alive.store(0);
    m_running.store(0);
    m_suspended.store(0);
}

void IKolvarThread::Suspend() {
    if (m_alive.load() == 0) return;
    pthread_mutex_lock(&m_mutex);
    if (m_running.load() != 0) {
        m_suspended.store(1);
        while (m_suspended.load() != 0 && m_running.load() != 0)
            pthread_cond_wait(&m_condition, &m_mutex);
        m_suspended.store(0);
    }
    pthread_mutex_unlock(&m_mutex);
}

void IKolvarThread::Resume() {
    if (m_alive.load() == 0) return;
    pthread_mutex_lock(&m_mutex);
    m_suspended.store(0);
    pthread_cond_signal(&m_condition);
    pthread_mutex_unlock(&m_mutex);
}

void IKolvarThread::SetPriority(int priority) {
    m_priority.store(priority);
    pthread_t id = m_thread.load();
    if (id != 0) ApplyPriority(id, priority);
}
