// IKolvarThread: the base of every worker thread of the engine and the platform (POSIX threads).
// A derived class implements Run(), which loops while IsRunning() is true.
//
// Rule for derived classes: call Stop() in your own destructor. By the time the base destructor
// runs, the derived part is gone and a thread still inside Run() would use a destroyed object;
// the base destructor's Stop() is only a last resort for threads that already left Run().
#pragma once

#include <pthread.h>

#include <atomic>

class IKolvarThread {
public:
    enum { KE_PRIORITY_DEFAULT = 251, KE_PRIORITY_MIXER = 252 };

    IKolvarThread();
    virtual ~IKolvarThread();

    // The thread's body, executed on the new thread.
    virtual void Run() = 0;

    // Returns 1 when the thread was created, else 0. A thread that still exists is stopped first.
    int Start(int priority);
    // Ends and joins the thread; callable from any thread, a no-op without a thread. Called by
    // the thread itself it only clears running: the owner stops (joins) it later.
    void Stop();
    // Called by the thread itself: blocks until Resume() or Stop().
    void Suspend();
    // Called by another thread: wakes a thread blocked in Suspend(). A Resume() that comes before
    // the thread suspends is not remembered.
    void Resume();
    void SetPriority(int priority);

    bool IsRunning() const { return m_running.load() != 0; }
    bool IsSuspended() const { return m_suspended.load() != 0; }
    // -1 from Start until Run() has returned, then 0.
    int GetAlive() const { return m_alive.load(); }
    int GetPriority() const { return m_priority.load(); }

    IKolvarThread(const IKolvarThread&) = delete;
    IKolvarThread& operator=(const IKolvarThread&) = delete;

private:
    friend void* KE_ThreadMain(IKolvarThread* thread);

    std::atomic<int> m_running;
    pthread_mutex_t m_mutex;
    pthread_cond_t m_condition;
    std::atomic<pthread_t> m_thread;  // 0 while no thread exists
    std::atomic<int> m_suspended;
    std::atomic<int> m_alive;
    std::atomic<int> m_priority;
};

// The start routine given to pthread_create.
void* KE_ThreadMain(IKolvarThread* thread);
