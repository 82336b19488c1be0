// CSocketEngine: one TCP client connection with a send thread and a receive thread. The threads
// never call the owner: what they produce waits in a queue until the main thread's Update hands it
// over, so the observer only ever runs on the main thread.
//
// (status, code) pairs that reach ISocketEngineObserver::OnSocketStatus:
//   1, 0   Connect, directly: connected, both threads run
//   2, 2   Connect: the host did not resolve, or the TCP connect failed
//   0, 1   Connect: no socket could be created
//   0, 4   Connect: no thread can be created or started
//   0, 8   Init: no wake pipe can be created
//   0, 5   send or receive thread: waiting on the socket failed
//   3, 9   send thread: the socket did not become writable within the send time-out
//   2, 10  send thread: five send attempts failed; Send, directly: the engine is not connected
//   3, 6   receive thread: the fourth receive time-out in a row without data
//   4, 0   receive thread: the peer closed; IsConnected(1), directly: the engine is not connected
//   0, 7   receive thread: receiving failed, no memory for the copy, or a wake without data
// "Directly" pairs arrive inside the call on the caller's thread; the others come with the next
// Update. An event a thread posts is its last act: that thread has ended, the other runs on until
// Disconnect, and IsConnected still answers 1 until then.
#pragma once

#include <poll.h>

#include <atomic>

#include "ASN1SendSink.h"
#include "KolvarArray.h"
#include "KolvarMutex.h"
#include "KolvarRunnable.h"
#include "KolvarString.h"
#include "KolvarThread.h"
#include "SocketEngineObserver.h"

class IKolvarRunnableHost;

// A data entry owns a heap copy of its bytes, status -1 and code 0; an event entry has no data,
// length 0 and the event's status and code.
struct SSocketQueueEntry {
    char* data;
    int length;
    int status;
    int code;
};

class CSocketEngine : public IKolvarRunnable, public IASN1_SendSink {
public:
    // Writes the queued packets in order. Between packets it sleeps on a counted wake, so a wake
    // given between its empty-queue test and its sleep is kept, not lost.
    class SendThread : public IKolvarThread {
    public:
        SendThread();
        ~SendThread() override;
        void Run() override;
        // Remembers the engine and starts the thread with the default priority: 1, or 0.
        int Start(CSocketEngine* engine);
        // Ends and joins the thread (waking it first), then forgets the engine.
        void Stop();
        // Counts one wake; the thread consumes one per sleep.
        void Wake();
        // 1 from taking a packet off the queue until it is written or given up.
        int IsSending() const { return m_sending.load(); }
        // Test seam: called on the send thread each time it has found the queue empty and is
        // about to sleep, so a test can hold that moment open for Sends to land in.
        static void SetEmptyQueueHookForTesting(void (*hook)());

    private:
        void WaitForWake();
        // 1 when the buffer's length bytes were all written; otherwise the event is posted, the
        // queue cleared, and 0.
        int SendBuffer(int length);

        CSocketEngine* m_engine = nullptr;
        char* m_buffer = nullptr;
        int m_capacity = 0;
        std::atomic<int> m_sending{0};
        std::atomic<int> m_stopping{0};
        pthread_mutex_t m_wakeMutex;
        pthread_cond_t m_wakeCondition;
        int m_wakes = 0;  // under m_wakeMutex
    };

    // Reads whatever arrives into its buffer of 65536 bytes and queues one copy per chunk.
    class ReceiveThread : public IKolvarThread {
    public:
        enum { kBufferSize = 65536 };
        ReceiveThread();
        ~ReceiveThread() override;
        void Run() override;
        int Start(CSocketEngine* engine);
        // Ends and joins the thread, waking its wait through the engine's pipe, then forgets the
        // engine.
        void Stop();

    private:
        char* m_buffer = nullptr;
        CSocketEngine* m_engine = nullptr;
        std::atomic<int> m_stopping{0};
    };

    CSocketEngine();
    // Frees the members' own storage; threads still running are stopped first and the pipe is
    // closed, but the application is not touched (the owner runs Release before deleting).
    ~CSocketEngine() override;

    // 1; 0 with a null application, or when the wake pipe cannot be created (then (0, 8) is
    // queued). Joins the application's runnable list.
    int Init(IKolvarRunnableHost* application, ISocketEngineObserver* observer);
    // Resolves host (IPv4) and connects, blocking: 1 when connected, after OnSocketStatus(1, 0);
    // otherwise 0 with the failure's event queued. A connection that is still open is closed
    // first (Disconnect without detaching).
    int Connect(const CKolvarString& host, int port);
    // Queues a copy for the send thread; nothing for a length below 1. Not connected (or closing):
    // OnSocketStatus(2, 10) at once and nothing queued. A packet whose copy cannot be had is
    // dropped.
    void Send(const char* data, int length) override;
    // Appends an event entry to the queue the threads currently fill.
    void PostEvent(int status, int code);
    // Appends a copy of a received chunk to the same queue: 1, or 0 when no copy can be had. The
    // receive thread's append; tests and benchmarks queue chunks through it too.
    int PostData(const char* data, int length);
    // 1 when the socket is open and both threads exist. 0 while closing (nobody told); otherwise
    // 0, and with notify set OnSocketStatus(4, 0) at once.
    int IsConnected(int notify);
    // Connected idle time at 30 s or more: resets it and returns 1; else 0.
    int IsKeepAliveDue();
    // Lets the send thread drain the queue (at most 150 x 100 ms), delivers what arrived so far,
    // then closes the socket and ends both threads; detach forgets the observer. Nothing while
    // closing or when not connected.
    void Disconnect(int detach);
    // Main thread, once per frame: idle time while connected, then the queued chunks in order,
    // then the queued events, reading the observer again before each. Callbacks may re-enter
    // Update (a Disconnect from inside does); each entry is still delivered once and in order.
    void Update(float seconds) override;
    // Frees what Init and Connect set up except the socket (the owner runs Disconnect first):
    // queues, threads, the pipe, the place on the runnable list. Init may follow.
    void Release();
    // Frees and removes every queued packet, under the send mutex.
    void ClearSendQueue();

    // Test setters for the waits: the receive thread's (default 30 s) and the send thread's
    // writable wait (default 1 s).
    void SetReceiveTimeout(int seconds, int microseconds);
    void SetSendTimeout(int seconds, int microseconds);

    int GetPort() const { return m_port; }
    const CKolvarString& GetHost() const { return m_host; }
    float GetIdleTime() const { return m_idleTime; }
    int IsClosing() const { return m_closing.load(); }

    CSocketEngine(const CSocketEngine&) = delete;
    CSocketEngine& operator=(const CSocketEngine&) = delete;

private:
    enum { kDrainPasses = 150, kDrainSleepMs = 100, kTimeoutsInARow = 4 };

    static int TimeoutMilliseconds(long long microseconds);
    void CloseSocket();
    void StopThreads();
    void WritePipeValue(int value);
    void DrainPipe();
    void FreeEntries(CKolvarArray<SSocketQueueEntry>& entries, int from);
    void FreeReceiveQueues();
    void AppendReceiveEntry(const SSocketQueueEntry& entry);
    // Under the send mutex: the packets still waiting.
    int SendQueueLength() const { return m_sendQueue.count - m_sendHead; }

    IKolvarRunnableHost* m_application = nullptr;
    std::atomic<ISocketEngineObserver*> m_observer{nullptr};
    std::atomic<int> m_closing{0};
    // Packets from m_sendHead on are waiting; the head moves on as the send thread takes them and
    // the storage is compacted once half of it is spent, so taking one is not a shift of all.
    CKolvarArray<SSocketQueueEntry> m_sendQueue;
    int m_sendHead = 0;
    int m_receiveIndex = 0;
    CKolvarArray<SSocketQueueEntry> m_receiveQueues[2];
    ReceiveThread* m_receiveThread = nullptr;
    SendThread* m_sendThread = nullptr;
    CKolvarMutex m_receiveMutex;
    CKolvarMutex m_sendMutex;
    std::atomic<int> m_socket{-1};
    int m_pipe[2] = {-1, -1};
    std::atomic<long long> m_receiveTimeout{30000000};
    std::atomic<long long> m_sendTimeout{1000000};
    pollfd m_readSet[2];  // the pipe's read end, the socket
    pollfd m_writeSet[1];  // the socket
    float m_idleTime = 0.0f;
    int m_port = 0;
    CKolvarString m_host;

    // Entries Update has taken out of a receive queue and not yet handed over, data and events
    // apart; a nested Update goes on from the same places.
    CKolvarArray<SSocketQueueEntry> m_pendingData;
    CKolvarArray<SSocketQueueEntry> m_pendingEvents;
    int m_nextData = 0;
    int m_nextEvent = 0;
    int m_updateDepth = 0;
};
