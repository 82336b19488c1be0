#include <errno.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <new>

#include "KolvarPlatform.h"
#include "SocketEngine.h"

namespace {

const int kSendAttempts = 5;
// Taking a packet moves the queue's head; the spent front is dropped once it is this long and at
// least half the storage.
const int kCompactAfter = 256;

std::atomic<void (*)()> g_emptyQueueHook{nullptr};

}  // namespace

CSocketEngine::SendThread::SendThread()
{
    pthread_mutex_init(&m_wakeMutex, nullptr);
    pthread_cond_init(&m_wakeCondition, nullptr);
}

CSocketEngine::SendThread::~SendThread()
{
    Stop();
    delete[] m_buffer;
    pthread_cond_destroy(&m_wakeCondition);
    pthread_mutex_destroy(&m_wakeMutex);
}

int CSocketEngine::SendThread::Start(CSocketEngine* engine)
{
    m_engine = engine;
    m_stopping.store(0);
    return IKolvarThread::Start(KE_PRIORITY_DEFAULT);
}

void CSocketEngine::SendThread::Stop()
{
    pthread_mutex_lock(&m_wakeMutex);
    m_stopping.store(1);
    pthread_cond_broadcast(&m_wakeCondition);
    pthread_mutex_unlock(&m_wakeMutex);
    IKolvarThread::Stop();
    pthread_mutex_lock(&m_wakeMutex);
    m_wakes = 0;
    pthread_mutex_unlock(&m_wakeMutex);
    m_engine = nullptr;
}

void CSocketEngine::SendThread::SetEmptyQueueHookForTesting(void (*hook)())
{
    g_emptyQueueHook.store(hook);
}

void CSocketEngine::SendThread::Wake()
{
    pthread_mutex_lock(&m_wakeMutex);
    ++m_wakes;
    pthread_cond_signal(&m_wakeCondition);
    pthread_mutex_unlock(&m_wakeMutex);
}

void CSocketEngine::SendThread::WaitForWake()
{
    pthread_mutex_lock(&m_wakeMutex);
    while (m_wakes == 0 && !m_stopping.load() && IsRunning())
        pthread_cond_wait(&m_wakeCondition, &m_wakeMutex);
    if (m_wakes > 0)
        --m_wakes;
    pthread_mutex_unlock(&m_wakeMutex);
}

void CSocketEngine::SendThread::Run()
{
    CSocketEngine* const engine = m_engine;
    // The pause after each packet sets the send rate; the default 50 us of timer slack on every
    // 1 ms sleep would cost a twentieth of it.
    prctl(PR_SET_TIMERSLACK, 1UL);
    while (IsRunning() && !m_stopping.load()) {
        if (engine->m_closing.load())
            return;

        engine->m_sendMutex.Lock();
        if (engine->SendQueueLength() == 0) {
            engine->m_sendMutex.Unlock();
            if (void (*hook)() = g_emptyQueueHook.load())
                hook();
            WaitForWake();
            continue;
        }
        SSocketQueueEntry& entry = engine->m_sendQueue.data[engine->m_sendHead];
        const int length = entry.length;
        if (length > m_capacity) {
            delete[] m_buffer;
            m_buffer = new (std::nothrow) char[length];
            m_capacity = m_buffer ? length : 0;
            if (!m_buffer) {
                engine->m_sendMutex.Unlock();
                return;
            }
        }
        std::memcpy(m_buffer, entry.data, static_cast<size_t>(length));
        delete[] entry.data;
        entry.data = nullptr;
        CKolvarArray<SSocketQueueEntry>& queue = engine->m_sendQueue;
        if (++engine->m_sendHead == queue.count) {
            queue.RemoveAt(0, queue.count);  // keeps the storage for the next packets
            engine->m_sendHead = 0;
        } else if (engine->m_sendHead >= kCompactAfter && engine->m_sendHead * 2 >= queue.count) {
            queue.RemoveAt(0, engine->m_sendHead);
            engine->m_sendHead = 0;
        }
        m_sending.store(1);
        engine->m_sendMutex.Unlock();

        if (engine->m_closing.load()) {
            m_sending.store(0);
            return;
        }
        const int sent = SendBuffer(length);
        m_sending.store(0);
        if (!sent)
            return;
        KE_Sleep(1);
    }
}

int CSocketEngine::SendThread::SendBuffer(int length)
{
    CSocketEngine* const engine = m_engine;
    const int fd = engine->m_socket.load();
    int sent = 0;
    int failures = 0;
    int status = 0;
    int code = 0;
    while (sent < length) {
        // poll rewrites revents, so the set is re-armed from the engine's copy before each wait.
        pollfd writable = engine->m_writeSet[0];
        writable.revents = 0;
        const int ready = poll(&writable, 1, TimeoutMilliseconds(engine->m_sendTimeout.load()));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            status = 0;
            code = 5;
            break;
        }
        if (ready == 0) {
            status = 3;
            code = 9;
            break;
        }
        // Never blocks: a peer that stops reading must run into the writable wait's time-out,
        // not hold the thread inside send for good. No SIGPIPE for a closed peer either.
        const ssize_t written =
            send(fd, m_buffer + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            sent += static_cast<int>(written);
            continue;
        }
        if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (++failures >= kSendAttempts) {
            status = 2;
            code = 10;
            break;
        }
    }
    if (sent >= length)
        return 1;
    engine->ClearSendQueue();
    engine->PostEvent(status, code);
    return 0;
}
