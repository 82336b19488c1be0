/*
 * Runs one TCP link with two worker threads beside the main thread. Outgoing packets are copied
 * into a send queue under the send mutex; incoming chunks and events go into one of two receive
 * queues under the receive mutex, and Update swaps those queues and makes the queued callbacks on
 * its own thread. A pipe wakes the receive thread from its wait. Init comes before Connect, which
 * puts the pipe's read end into the poll set, and Disconnect comes before Release, which leaves
 * the socket alone.
 */
#include "SocketEngine.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <new>

#include "KolvarPlatform.h"
#include "KolvarRunnableHost.h"

CSocketEngine::CSocketEngine()
{
    // poll skips entries with a negative descriptor, so the sets are harmless until Connect fills
    // them.
    for (pollfd& entry : m_readSet)
        entry = pollfd{-1, POLLIN, 0};
    m_writeSet[0] = pollfd{-1, POLLOUT, 0};
}

CSocketEngine::~CSocketEngine()
{
    // The threads use the socket, the queues and the pipe, so they end before any of these goes
    // away.
    StopThreads();
    CloseSocket();
    FreeReceiveQueues();
    ClearSendQueue();
    for (int& end : m_pipe) {
        if (end >= 0)
            close(end);
        end = -1;
    }
}

int CSocketEngine::Init(IKolvarRunnableHost* application, ISocketEngineObserver* observer)
{
    if (!application)
        return 0;
    m_application = application;
    m_observer.store(observer);
    m_idleTime = 0.0f;
    if (!m_registered)
        application->AddRunnable(this);
    // Each Init puts the default waits back, so a test has to call the time-out setters after it.
    m_receiveTimeout.store(30000000);
    m_sendTimeout.store(1000000);
    // A repeated Init keeps the pipe it has. If creating one fails, the engine is already on the
    // runnable list, so the next Update can still deliver the event.
    if (m_pipe[0] < 0) {
        if (pipe2(m_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
            m_pipe[0] = m_pipe[1] = -1;
            PostEvent(0, 8);
            return 0;
        }
    }
    return 1;
}

int CSocketEngine::Connect(const CKolvarString& hostName, int port)
{
    const CKolvarString host(hostName);  // the caller may pass GetHost(), which Disconnect empties
    // A second Connect on an open link would lose its socket and leave its threads running.
    if (m_socket.load() >= 0 || m_sendThread || m_receiveThread) {
        Disconnect(0);
        StopThreads();
        CloseSocket();
    }

    m_port = port;
    m_idleTime = 0.0f;
    m_host = host;

    const int nameSize = host.ToAscii(nullptr);
    char* name = new (std::nothrow) char[nameSize > 0 ? nameSize : 1];
    if (!name) {
        PostEvent(2, 2);
        return 0;
    }
    // Gives the emptiness test below a defined first character even if the conversion writes
    // nothing.
    name[0] = 0;
    host.ToAscii(name);
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = name[0] ? getaddrinfo(name, nullptr, &hints, &found) : EAI_NONAME;
    delete[] name;
    // The range is tested before the cast to 16 bits, which would turn port 70000 into 4464 and
    // connect to the wrong place. A bad port is reported like a host that does not resolve.
    if (resolved != 0 || !found || port < 1 || port > 65535) {
        if (found)
            freeaddrinfo(found);
        PostEvent(2, 2);
        return 0;
    }
    sockaddr_in address;
    // The hints ask for AF_INET only, so the result fits a sockaddr_in. Only the first address
    // found is tried.
    std::memcpy(&address, found->ai_addr, sizeof(address));
    freeaddrinfo(found);
    address.sin_port = htons(static_cast<uint16_t>(port));

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        PostEvent(0, 1);
        return 0;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        PostEvent(2, 2);
        return 0;
    }
    m_socket.store(fd);

    m_readSet[0] = pollfd{m_pipe[0], POLLIN, 0};
    m_readSet[1] = pollfd{fd, POLLIN, 0};
    m_writeSet[0] = pollfd{fd, POLLOUT, 0};
    m_receiveMutex.Lock();
    m_receiveIndex = 0;
    m_receiveMutex.Unlock();
    // A wake left over from an earlier link would look like a wake without data to the new
    // receive thread.
    DrainPipe();

    m_receiveThread = new (std::nothrow) ReceiveThread();
    if (!m_receiveThread || !m_receiveThread->Start(this)) {
        delete m_receiveThread;
        m_receiveThread = nullptr;
        CloseSocket();
        PostEvent(0, 4);
        return 0;
    }
    m_sendThread = new (std::nothrow) SendThread();
    if (!m_sendThread || !m_sendThread->Start(this)) {
        delete m_sendThread;
        m_sendThread = nullptr;
        // The receive thread is already waiting on the socket, so it is joined before the
        // descriptor closes.
        m_receiveThread->Stop();
        delete m_receiveThread;
        m_receiveThread = nullptr;
        CloseSocket();
        PostEvent(0, 4);
        return 0;
    }

    // Both threads exist by now, so the observer may call Send from inside this callback.
    if (ISocketEngineObserver* observer = m_observer.load())
        observer->OnSocketStatus(1, 0);
    return 1;
}

void CSocketEngine::Send(const char* data, int length)
{
    if (length < 1 || !data)
        return;
    if (!IsConnected(0)) {
        if (ISocketEngineObserver* observer = m_observer.load())
            observer->OnSocketStatus(2, 10);
        return;
    }
    m_sendMutex.Lock();
    // Only the first packet into an empty queue gives a wake. The mutex stays held until the
    // packet is appended, so a thread taking the same mutex cannot look in between.
    if (SendQueueLength() == 0)
        m_sendThread->Wake();
    char* copy = new (std::nothrow) char[length];
    if (copy) {
        std::memcpy(copy, data, static_cast<size_t>(length));
        const SSocketQueueEntry entry = {copy, length, 0, 0};
        if (m_sendQueue.SetAtGrow(m_sendQueue.count, entry) != KE_OK)
            delete[] copy;
    }
    m_sendMutex.Unlock();
}

// Takes over the entry's bytes: they are freed here if the queue cannot grow, otherwise Update
// frees them after delivery. The index is read under the mutex because Update flips it.
void CSocketEngine::AppendReceiveEntry(const SSocketQueueEntry& entry)
{
    m_receiveMutex.Lock();
    CKolvarArray<SSocketQueueEntry>& queue = m_receiveQueues[m_receiveIndex];
    const int status = queue.SetAtGrow(queue.count, entry);
    m_receiveMutex.Unlock();
    if (status != KE_OK)
        delete[] entry.data;
    else if (m_application)
        m_application->WakeFromThread();  // a waiting frame loop handles it at once
}

// The status must not be -1, since Update takes that value as the mark of a data entry.
void CSocketEngine::PostEvent(int status, int code)
{
    AppendReceiveEntry(SSocketQueueEntry{nullptr, 0, status, code});
}

int CSocketEngine::PostData(const char* data, int length)
{
    if (!data || length < 1)
        return 0;
    char* copy = new (std::nothrow) char[length];
    if (!copy)
        return 0;
    std::memcpy(copy, data, static_cast<size_t>(length));
    AppendReceiveEntry(SSocketQueueEntry{copy, length, -1, 0});
    return 1;
}

int CSocketEngine::IsConnected(int notify)
{
    if (m_closing.load())
        return 0;
    if (m_socket.load() >= 0 && m_sendThread && m_receiveThread)
        return 1;
    if (notify) {
        if (ISocketEngineObserver* observer = m_observer.load())
            observer->OnSocketStatus(4, 0);
    }
    return 0;
}

// Sending does not reset the idle time; delivering a received chunk to an observer does. Answering
// 1 resets it too, so on a silent link the next 1 comes after another 30 seconds.
int CSocketEngine::IsKeepAliveDue()
{
    if (m_idleTime >= 30.0f) {
        m_idleTime = 0.0f;
        return 1;
    }
    return 0;
}

void CSocketEngine::Disconnect(int detach)
{
    if (m_closing.load() || !IsConnected(0))
        return;

    // This blocks the caller for up to 15 seconds (150 passes of 100 ms), but stops early when the
    // send thread has ended or has nothing left to do.
    for (int pass = 0; pass < kDrainPasses; ++pass) {
        m_sendMutex.Lock();
        const int waiting = SendQueueLength();
        m_sendMutex.Unlock();
        // A packet the thread has taken but not yet written counts as queued.
        if (!m_sendThread || !m_sendThread->IsRunning() ||
            (waiting == 0 && !m_sendThread->IsSending()))
            break;
        m_sendThread->Wake();
        KE_Sleep(kDrainSleepMs);
    }

    // The first call delivers the queue being filled and flips to the other; the second delivers
    // what the threads added there while the first ran its callbacks. Zero seconds leave the idle
    // time unchanged.
    Update(0.0f);
    Update(0.0f);

    // Set only after the deliveries above, so their callbacks still see a connected engine. From
    // here on IsConnected answers 0 without telling the observer.
    m_closing.store(1);
    const int fd = m_socket.load();
    if (fd >= 0) {
        if (m_receiveThread && m_receiveThread->IsRunning())
            WritePipeValue(-1);
        if (m_receiveThread) {
            m_receiveThread->Stop();
            delete m_receiveThread;
            m_receiveThread = nullptr;
        }
        // The send thread ends before the descriptor closes: it may be inside a send on it, and
        // the number may come back with the next descriptor the process opens. A write still
        // waiting for room is cut short instead of sitting out its time-out.
        if (m_sendThread) {
            if (m_sendThread->IsSending())
                shutdown(fd, SHUT_RDWR);
            m_sendThread->Stop();
            delete m_sendThread;
            m_sendThread = nullptr;
        }
        CloseSocket();
    }
    StopThreads();
    DrainPipe();
    // Packets the drain could not send (the send thread had ended) and what the threads queued
    // after the last delivery belong to the link just closed; left in place, the packets would go
    // out first on the next link and the entries reach the observer as news of it.
    ClearSendQueue();
    m_receiveMutex.Lock();
    FreeEntries(m_receiveQueues[0], 0);
    FreeEntries(m_receiveQueues[1], 0);
    m_receiveMutex.Unlock();

    m_port = 0;
    if (detach)
        m_observer.store(nullptr);
    m_host.Clear();
    m_closing.store(0);
}

void CSocketEngine::Update(float seconds)
{
    if (IsConnected(0))
        m_idleTime += seconds;

    m_receiveMutex.Lock();
    CKolvarArray<SSocketQueueEntry>& drained = m_receiveQueues[m_receiveIndex];
    m_receiveIndex ^= 1;
    m_receiveMutex.Unlock();

    // The threads now fill the other queue; this one is emptied before any callback runs, so a
    // nested Update (which flips back to it) finds it empty and free for the threads.
    for (int i = 0; i < drained.count; ++i) {
        const SSocketQueueEntry& entry = drained.data[i];
        // Chunks and events are split here, and all waiting chunks go out before any event. A
        // close event therefore reaches the observer after the data that arrived ahead of it.
        CKolvarArray<SSocketQueueEntry>& pending = entry.status == -1 ? m_pendingData : m_pendingEvents;
        if (pending.SetAtGrow(pending.count, entry) != KE_OK)
            delete[] entry.data;
    }
    drained.RemoveAll();

    ++m_updateDepth;
    while (m_nextData < m_pendingData.count) {
        // The entry is copied out because a nested Update may grow the array and move its storage.
        // Clearing the stored pointer and advancing the place before the callback leaves this call
        // as the only owner of the bytes.
        SSocketQueueEntry entry = m_pendingData.data[m_nextData];
        m_pendingData.data[m_nextData].data = nullptr;
        ++m_nextData;
        if (ISocketEngineObserver* observer = m_observer.load()) {
            m_idleTime = 0.0f;
            observer->OnSocketData(entry.data, entry.length);
        }
        delete[] entry.data;
    }
    while (m_nextEvent < m_pendingEvents.count) {
        const SSocketQueueEntry entry = m_pendingEvents.data[m_nextEvent];
        ++m_nextEvent;
        if (ISocketEngineObserver* observer = m_observer.load())
            observer->OnSocketStatus(entry.status, entry.code);
    }
    // Only the outermost call empties the lists and resets the places that nested calls share.
    if (--m_updateDepth == 0) {
        m_pendingData.RemoveAll();
        m_pendingEvents.RemoveAll();
        m_nextData = 0;
        m_nextEvent = 0;
    }
}

void CSocketEngine::Release()
{
    FreeReceiveQueues();
    ClearSendQueue();
    if (m_application)
        m_application->RemoveRunnable(this);
    StopThreads();
    // Setting both ends to -1 makes a later Init create a new pipe.
    for (int& end : m_pipe) {
        if (end >= 0)
            close(end);
        end = -1;
    }
    m_port = 0;
    m_application = nullptr;
}

void CSocketEngine::ClearSendQueue()
{
    m_sendMutex.Lock();
    FreeEntries(m_sendQueue, m_sendHead);
    m_sendHead = 0;
    m_sendMutex.Unlock();
}

void CSocketEngine::SetReceiveTimeout(int seconds, int microseconds)
{
    m_receiveTimeout.store(static_cast<long long>(seconds) * 1000000 + microseconds);
}

void CSocketEngine::SetSendTimeout(int seconds, int microseconds)
{
    m_sendTimeout.store(static_cast<long long>(seconds) * 1000000 + microseconds);
}

int CSocketEngine::TimeoutMilliseconds(long long microseconds)
{
    if (microseconds <= 0)
        return 0;
    // Rounds up so that a short wait does not become no wait: 1 microsecond gives 1 ms and 1500
    // give 2. Values beyond the int range are capped.
    const long long ms = (microseconds + 999) / 1000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

void CSocketEngine::CloseSocket()
{
    // The exchange hands the descriptor to one caller only, so repeated calls do not close a
    // number the process may have reused.
    const int fd = m_socket.exchange(-1);
    if (fd >= 0)
        close(fd);
}

void CSocketEngine::StopThreads()
{
    if (m_receiveThread) {
        m_receiveThread->Stop();
        delete m_receiveThread;
        m_receiveThread = nullptr;
    }
    if (m_sendThread) {
        m_sendThread->Stop();
        delete m_sendThread;
        m_sendThread = nullptr;
    }
}

void CSocketEngine::WritePipeValue(int value)
{
    if (m_pipe[1] < 0)
        return;
    ssize_t written;
    do {
        // The pipe does not block, so a full one makes the write fail and the value is dropped.
        // The unread bytes already keep the read end readable, which is all a wake needs.
        written = write(m_pipe[1], &value, sizeof(value));
    } while (written < 0 && errno == EINTR);
}

void CSocketEngine::DrainPipe()
{
    if (m_pipe[0] < 0)
        return;
    int value;
    for (;;) {
        // The loop ends because the read end does not block: once the pipe is empty, read fails
        // with EAGAIN instead of waiting.
        const ssize_t got = read(m_pipe[0], &value, sizeof(value));
        if (got > 0 || (got < 0 && errno == EINTR))
            continue;
        break;
    }
}

void CSocketEngine::FreeEntries(CKolvarArray<SSocketQueueEntry>& entries, int from)
{
    // Entries before the start index have been taken already and their bytes belong to whoever
    // took them, so freeing those here would free them twice.
    for (int i = from; i < entries.count; ++i)
        delete[] entries.data[i].data;
    entries.RemoveAll();
}

void CSocketEngine::FreeReceiveQueues()
{
    m_receiveMutex.Lock();
    FreeEntries(m_receiveQueues[0], 0);
    FreeEntries(m_receiveQueues[1], 0);
    m_receiveMutex.Unlock();
    // The worker threads append only to the two receive queues, so the pending lists need no
    // mutex.
    FreeEntries(m_pendingData, m_nextData);
    FreeEntries(m_pendingEvents, m_nextEvent);
    m_nextData = 0;
    m_nextEvent = 0;
}
