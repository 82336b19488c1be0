/*
 * Receives a connection's bytes on a thread of its own and hands each chunk to the engine through
 * PostData. Each pass waits on two of the engine's descriptors at once: a pipe that wakes the
 * thread and the one that signals incoming data. Run works on the engine given to Start, which
 * must outlive it. A close, a stop or a missing observer ends the loop silently, while a failure,
 * repeated time-outs or the peer's close posts one event first.
 */
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <new>

#include "SocketEngine.h"

CSocketEngine::ReceiveThread::ReceiveThread() : m_buffer(new (std::nothrow) char[kBufferSize]) {}

CSocketEngine::ReceiveThread::~ReceiveThread()
{
    Stop();
    delete[] m_buffer;
}

int CSocketEngine::ReceiveThread::Start(CSocketEngine* engine)
{
    if (!m_buffer)
        return 0;
    m_engine = engine;
    m_stopping.store(0);
    return IKolvarThread::Start(KE_PRIORITY_DEFAULT);
}

void CSocketEngine::ReceiveThread::Stop()
{
    // Raised before the pipe value is written, so the woken thread finds it set.
    m_stopping.store(1);
    // The thread may sit in its wait for up to the receive time-out; the pipe ends that at once.
    if (m_engine && IsRunning())
        m_engine->WritePipeValue(-1);
    IKolvarThread::Stop();
    m_engine = nullptr;
}

void CSocketEngine::ReceiveThread::Run()
{
    CSocketEngine* const engine = m_engine;
    const int fd = engine->m_socket.load();
    int timeouts = 0;
    while (IsRunning() && !m_stopping.load()) {
        if (engine->m_closing.load())
            return;

        pollfd set[2] = {engine->m_readSet[0], engine->m_readSet[1]};
        set[0].revents = set[1].revents = 0;
        const int ready = poll(set, 2, TimeoutMilliseconds(engine->m_receiveTimeout.load()));
        const int waitError = ready < 0 ? errno : 0;

        if (ready > 0 && (set[0].revents & POLLIN)) {
            int value;
            // Empties the pipe one whole int at a time; a blocking descriptor would hang here once
            // it is drained.
            while (read(set[0].fd, &value, sizeof(value)) == static_cast<ssize_t>(sizeof(value))) {
                if (value == -1 && engine->m_closing.load())
                    return;
            }
        }
        if (!engine->m_observer.load() || engine->m_closing.load() || m_stopping.load())
            return;

        if (ready < 0) {
            if (waitError == EINTR)
                continue;
            engine->PostEvent(0, 5);
            return;
        }
        if (ready == 0) {
            if (++timeouts >= kTimeoutsInARow) {
                engine->PostEvent(3, 6);
                return;
            }
            continue;
        }
        // A hang-up or error passes too, so that recv itself reports what happened.
        if (!(set[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            engine->PostEvent(0, 7);
            return;
        }

        const ssize_t got = recv(fd, m_buffer, kBufferSize, 0);
        // Comes before the result is judged, so a close during recv posts no event.
        if (engine->m_closing.load())
            return;
        if (got == 0) {
            engine->PostEvent(4, 0);
            return;
        }
        if (got < 0) {
            if (errno == EINTR)
                continue;
            engine->PostEvent(0, 7);
            return;
        }
        if (!engine->PostData(m_buffer, static_cast<int>(got))) {
            engine->PostEvent(0, 7);
            return;
        }
        timeouts = 0;
    }
}
