// The socket engine against a real TCP peer on 127.0.0.1 (tests/net/rawserver.py, one per test).
// The suites end in TSan: the ThreadSanitizer build runs them too.
#include <gtest/gtest.h>
#include <errno.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "KolvarPlatform.h"
#include "RawServer.h"
#include "SocketEngine.h"
#include "SocketEngineTestSupport.h"

namespace {

typedef std::pair<int, int> Event;

// The send thread's 1 ms pause after each packet, skipped: long streams then take milliseconds,
// not minutes. Longer sleeps (the drain of Disconnect) stay real.
void SkipShortSleeps(int ms)
{
    if (ms <= 1)
        return;
    timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

class SocketEngineTSan : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(1, engine.Init(&host, &observer)); }
    void TearDown() override
    {
        KE_SetSleepForTesting(nullptr);
        CSocketEngine::SendThread::SetEmptyQueueHookForTesting(nullptr);
        engine.Disconnect(1);
        engine.Release();
    }

    void StartServer(const std::string& mode, const std::vector<std::string>& extra = {})
    {
        ASSERT_TRUE(server.Start(mode, extra)) << mode;
    }
    void ConnectToServer()
    {
        ASSERT_EQ(1, engine.Connect(CKolvarString("127.0.0.1"), server.Port()));
    }
    void SendString(const std::string& bytes) { engine.Send(bytes.data(), int(bytes.size())); }

    // Pumps until the observer has the whole of expected (or more), then checks it byte for byte.
    void ExpectStream(const std::string& expected, double seconds = 60.0)
    {
        const bool whole = PumpUntil(engine, [&] { return observer.stream.size() >= expected.size(); }, seconds);
        EXPECT_TRUE(whole) << observer.stream.size() << " of " << expected.size() << " bytes";
        ASSERT_EQ(expected.size(), observer.stream.size());
        EXPECT_TRUE(observer.stream == expected) << "the stream differs from the packets sent";
    }

    CTestRunnableHost host;
    CRecordingObserver observer;
    CSocketEngine engine;
    CRawServer server;
};

TEST_F(SocketEngineTSan, InitJoinsTheRunnableListOnceAndReleaseLeavesIt)
{
    EXPECT_EQ(1, host.adds);
    EXPECT_EQ(1, engine.Init(&host, &observer));
    EXPECT_EQ(1, host.adds) << "a second Init registers again";
    engine.Release();
    EXPECT_EQ(1, host.removes);
    EXPECT_TRUE(host.list.empty());
    CSocketEngine other;
    EXPECT_EQ(0, other.Init(nullptr, &observer));
    EXPECT_EQ(1, engine.Init(&host, &observer));
}

// Every outcome of Connect that a peer on this machine can produce.
TEST_F(SocketEngineTSan, ConnectOutcomes)
{
    StartServer("silence");
    struct Case {
        const char* name;
        const char* host;
        int port;  // -1: the server's
        int result;
        std::vector<Event> atOnce;
        std::vector<Event> nextUpdate;
    };
    const int closed = CRawServer::ClosedPort();
    const Case cases[] = {
        {"host that does not resolve", "no-such-host.invalid", 5000, 0, {}, {{2, 2}}},
        {"empty host", "", 5000, 0, {}, {{2, 2}}},
        {"closed port", "127.0.0.1", closed, 0, {}, {{2, 2}}},
        {"port 0", "127.0.0.1", 0, 0, {}, {{2, 2}}},
        {"port past 65535", "127.0.0.1", 65536 + server.Port(), 0, {}, {{2, 2}}},
        {"listening server", "127.0.0.1", -1, 1, {{1, 0}}, {}},
        {"listening server by name", "localhost", -1, 1, {{1, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observer.log.clear();
        const int port = c.port < 0 ? server.Port() : c.port;
        EXPECT_EQ(c.result, engine.Connect(CKolvarString(c.host), port));
        EXPECT_EQ(c.atOnce, observer.Events()) << "delivered inside Connect";
        EXPECT_EQ(c.result, engine.IsConnected(0));
        observer.log.clear();
        engine.Update(0.0f);
        EXPECT_EQ(c.nextUpdate, observer.Events());
        if (c.result == 1) {
            EXPECT_EQ(port, engine.GetPort());
            engine.Disconnect(0);
            EXPECT_EQ(0, engine.IsConnected(0));
            EXPECT_EQ(0, engine.GetPort());
            EXPECT_EQ(0, engine.GetHost().GetLength());
        }
    }
}

TEST_F(SocketEngineTSan, SendOfNothingAndSendWhileNotConnected)
{
    engine.Send("x", 1);
    EXPECT_EQ((std::vector<Event>{{2, 10}}), observer.Events()) << "not connected: at once";
    observer.log.clear();
    engine.Update(0.0f);
    EXPECT_TRUE(observer.log.empty());

    EXPECT_EQ(0, engine.IsConnected(0));
    EXPECT_TRUE(observer.log.empty()) << "IsConnected(0) tells nobody";
    EXPECT_EQ(0, engine.IsConnected(1));
    EXPECT_EQ((std::vector<Event>{{4, 0}}), observer.Events()) << "IsConnected(1): at once";

    StartServer("count");
    ConnectToServer();
    observer.log.clear();
    engine.Send("abc", 0);
    engine.Send("abc", -3);
    engine.Send(nullptr, 3);
    engine.Send("z", 1);
    engine.Disconnect(0);
    long long bytes = 0;
    std::string md5;
    ASSERT_TRUE(server.WaitClosed(&bytes, &md5));
    EXPECT_EQ(1, bytes) << "only the one real packet reaches the peer";
    EXPECT_TRUE(observer.log.empty());
}

TEST_F(SocketEngineTSan, PeerCloseIsReportedOnceAndTheSendThreadRunsOn)
{
    StartServer("close");
    ConnectToServer();
    ASSERT_TRUE(PumpUntil(engine, [&] { return observer.CountEvent(4, 0) > 0; }));
    for (int frame = 0; frame < 20; ++frame)
        engine.Update(0.01f);
    EXPECT_EQ(1, observer.CountEvent(4, 0));
    EXPECT_EQ(1, engine.IsConnected(0)) << "both thread objects exist until Disconnect";

    // The send thread is still there: its writes to the closed peer fail and it reports that.
    ASSERT_TRUE(PumpUntil(engine, [&] {
        SendString("ping");
        return observer.CountEvent(2, 10) > 0;
    }));
    EXPECT_EQ(1, observer.CountEvent(4, 0));
    engine.Disconnect(0);
    EXPECT_EQ(0, engine.IsConnected(0));
}

TEST_F(SocketEngineTSan, DataAndCloseInOneFrameDeliverTheDataFirst)
{
    StartServer("close", {"--bytes", "3000"});
    ConnectToServer();
    // Let both the bytes and the end of the stream reach the queue before the one frame.
    long long bytes = 0;
    std::string md5;
    ASSERT_TRUE(server.WaitClosed(&bytes, &md5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    engine.Update(0.0f);
    ASSERT_FALSE(observer.log.empty());
    EXPECT_EQ((std::vector<Event>{{1, 0}, {4, 0}}), observer.Events());
    const SObserved& last = observer.log.back();
    EXPECT_EQ(4, last.status) << "the event comes after every chunk";
    std::string expected;
    for (int i = 0; i < 3000; ++i)
        expected += char(i % 251);
    EXPECT_TRUE(observer.stream == expected);
}

// Receive time-outs of 0.2 s: the fourth in a row ends the link with (3, 6); a byte in between
// starts the count again. Waits only ever last longer than asked, so the checks are lower bounds.
TEST_F(SocketEngineTSan, SilenceEndsTheLinkAfterFourWaits)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        double notBefore;
        size_t bytes;
    };
    const Case cases[] = {
        {"silence", {}, 0.8, 0},
        {"one byte after 0.5 s", {"--after", "0.5"}, 1.3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRawServer peer;
        ASSERT_TRUE(peer.Start("silence", c.args));
        observer.log.clear();
        observer.stream.clear();
        engine.SetReceiveTimeout(0, 200000);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(1, engine.Connect(CKolvarString("127.0.0.1"), peer.Port()));
        ASSERT_TRUE(PumpUntil(engine, [&] { return observer.CountEvent(3, 6) > 0; }));
        const double took = SecondsSince(start);
        EXPECT_GE(took, c.notBefore);
        EXPECT_LT(took, c.notBefore + 10.0);
        EXPECT_EQ(c.bytes, observer.stream.size());
        EXPECT_EQ((std::vector<Event>{{1, 0}, {3, 6}}), observer.Events());
        engine.Disconnect(0);
    }
}

TEST_F(SocketEngineTSan, APeerThatDoesNotReadRunsIntoTheSendTimeOut)
{
    StartServer("noread");
    ConnectToServer();
    engine.SetSendTimeout(0, 200000);
    const std::string packet(65536, 'p');
    ASSERT_TRUE(PumpUntil(engine, [&] {
        SendString(packet);
        return observer.CountEvent(3, 9) > 0;
    }, 60.0));
    EXPECT_EQ(1, observer.CountEvent(3, 9));
    // The queue went with the error: Disconnect has nothing left to drain.
    const auto start = std::chrono::steady_clock::now();
    engine.Disconnect(0);
    EXPECT_LT(SecondsSince(start), 5.0);
}

TEST_F(SocketEngineTSan, HundredThousandPacketsComeBackWholeAndInOrder)
{
    KE_SetSleepForTesting(SkipShortSleeps);
    StartServer("echo");
    ConnectToServer();
    const int count = 100000;
    for (int i = 0; i < count; ++i)
        SendString(NumberedPacket(i));
    ExpectStream(NumberedStream(count), 120.0);
}

// Sends racing the send thread's empty-queue test: the thread holds the moment between finding
// the queue empty and going to sleep open for 50 us, and the gaps between packets are swept
// across that, so many wakes arrive just before the thread sleeps. None may be lost: a lost one
// leaves a packet behind for good.
void HoldTheEmptyQueueMoment()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (std::chrono::steady_clock::now() < end) {
    }
}

TEST_F(SocketEngineTSan, WakesRacingTheEmptyQueueAreNeverLost)
{
    KE_SetSleepForTesting(SkipShortSleeps);
    CSocketEngine::SendThread::SetEmptyQueueHookForTesting(HoldTheEmptyQueueMoment);
    StartServer("echo");
    ConnectToServer();
    const int count = 5000;
    std::string expected;
    for (int i = 0; i < count; ++i) {
        const std::string packet = NumberedPacket(i);
        expected += packet;
        SendString(packet);
        const auto gapEnd = std::chrono::steady_clock::now() + std::chrono::microseconds((i * 7) % 120);
        while (std::chrono::steady_clock::now() < gapEnd) {
        }
        if (i % 64 == 0)
            engine.Update(0.0f);
    }
    ExpectStream(expected, 30.0);
    CSocketEngine::SendThread::SetEmptyQueueHookForTesting(nullptr);
}

// A packet far larger than the socket's buffers goes out in many partial writes, each continued
// where the last stopped; the receive side gets it in chunks of at most 65536 bytes.
TEST_F(SocketEngineTSan, APacketLargerThanTheSocketBuffersArrivesWhole)
{
    StartServer("echo");
    ConnectToServer();
    std::string packet(8 << 20, '\0');
    for (size_t i = 0; i < packet.size(); ++i)
        packet[i] = char((i * 131 + i / 65536) & 0xFF);
    SendString(packet);
    SendString("tail");
    ExpectStream(packet + "tail");
    size_t largest = 0;
    for (const SObserved& record : observer.log)
        largest = std::max(largest, record.data.size());
    EXPECT_LE(largest, size_t(CSocketEngine::ReceiveThread::kBufferSize));
}

TEST_F(SocketEngineTSan, OneByteAndCoalescedWritesGiveTheSameStream)
{
    KE_SetSleepForTesting(SkipShortSleeps);
    const std::string expected = NumberedStream(1500);
    for (const char* mode : {"bytewise", "coalesce", "echo"}) {
        SCOPED_TRACE(mode);
        CRawServer peer;
        ASSERT_TRUE(peer.Start(mode));
        observer.stream.clear();
        ASSERT_EQ(1, engine.Connect(CKolvarString("127.0.0.1"), peer.Port()));
        for (int i = 0; i < 1500; ++i)
            SendString(NumberedPacket(i));
        ExpectStream(expected);
        engine.Disconnect(0);
    }
}

TEST_F(SocketEngineTSan, DisconnectSendsWhatIsQueuedFirst)
{
    StartServer("count");
    ConnectToServer();
    std::string sent;
    for (int i = 0; i < 200; ++i) {
        sent += NumberedPacket(i);
        SendString(NumberedPacket(i));
    }
    engine.Disconnect(0);
    long long bytes = 0;
    std::string md5;
    ASSERT_TRUE(server.WaitClosed(&bytes, &md5));
    EXPECT_EQ((long long)sent.size(), bytes) << "all 200 packets before the close";
    EXPECT_EQ(Md5Hex(sent), md5);
}

// Packets queued after the send thread gave up are dropped with the link, not sent first on the
// next one.
TEST_F(SocketEngineTSan, PacketsLeftOnADeadLinkDoNotReachTheNextOne)
{
    CRawServer stuck;
    ASSERT_TRUE(stuck.Start("noread"));
    ASSERT_EQ(1, engine.Connect(CKolvarString("127.0.0.1"), stuck.Port()));
    engine.SetSendTimeout(0, 200000);
    const std::string big(65536, 'b');
    ASSERT_TRUE(PumpUntil(engine, [&] {
        SendString(big);
        return observer.CountEvent(3, 9) > 0;
    }, 60.0));
    SendString("stale-1");
    SendString("stale-2");
    engine.Disconnect(0);

    StartServer("count");
    ConnectToServer();
    SendString("fresh");
    engine.Disconnect(0);
    long long bytes = 0;
    std::string md5;
    ASSERT_TRUE(server.WaitClosed(&bytes, &md5));
    EXPECT_EQ(5, bytes);
    EXPECT_EQ(Md5Hex("fresh"), md5);
}

// Disconnect from inside OnSocketData runs Update again; no chunk may come twice or out of order.
TEST_F(SocketEngineTSan, DisconnectInsideOnSocketDataDeliversEachChunkOnce)
{
    KE_SetSleepForTesting(SkipShortSleeps);
    for (int detach : {1, 0}) {
        SCOPED_TRACE(detach ? "detaching" : "keeping the observer");
        CRawServer peer;
        ASSERT_TRUE(peer.Start("bytewise"));
        ASSERT_EQ(1, engine.Init(&host, &observer));
        observer.log.clear();
        observer.stream.clear();
        ASSERT_EQ(1, engine.Connect(CKolvarString("127.0.0.1"), peer.Port()));
        const std::string expected = NumberedStream(300);
        for (int i = 0; i < 300; ++i)
            SendString(NumberedPacket(i));
        int calls = 0;
        observer.onData = [&](const char*, int) {
            if (++calls == 1)
                engine.Disconnect(detach);
        };
        // Many small chunks are queued by the time the first frame runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(PumpUntil(engine, [&] { return calls > 0; }));
        for (int frame = 0; frame < 5; ++frame)
            engine.Update(0.0f);
        observer.onData = nullptr;
        EXPECT_EQ(0, engine.IsConnected(0));
        ASSERT_LE(observer.stream.size(), expected.size());
        EXPECT_TRUE(observer.stream == expected.substr(0, observer.stream.size()))
            << "a chunk came twice or out of order";
        EXPECT_GT(observer.stream.size(), 0u);
    }
}

TEST_F(SocketEngineTSan, ReleaseThenInitAndConnectWork)
{
    StartServer("echo");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        observer.stream.clear();
        ConnectToServer();
        SendString("round trip");
        ExpectStream("round trip");
        engine.Disconnect(0);
        engine.Release();
        EXPECT_TRUE(host.list.empty());
        ASSERT_EQ(1, engine.Init(&host, &observer));
    }
}

TEST_F(SocketEngineTSan, FailedConnectsLeakNoDescriptor)
{
    StartServer("echo");
    const int closed = CRawServer::ClosedPort();
    const int before = OpenDescriptorCount();
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(0, engine.Connect(CKolvarString("127.0.0.1"), closed));
        // The resolver may ask the network's name server: a few of these are enough.
        if (i % 10 == 0) {
            EXPECT_EQ(0, engine.Connect(CKolvarString("no-such-host.invalid"), 5000));
        }
        engine.Update(0.0f);
    }
    EXPECT_EQ(before, OpenDescriptorCount());
    for (int i = 0; i < 5; ++i) {
        ConnectToServer();
        engine.Disconnect(0);
    }
    EXPECT_EQ(before, OpenDescriptorCount());
}

TEST_F(SocketEngineTSan, ASecondConnectClosesTheFirstLink)
{
    StartServer("count");
    ConnectToServer();
    SendString("first");
    ASSERT_EQ(1, engine.Connect(engine.GetHost(), engine.GetPort()));
    long long bytes = 0;
    std::string md5;
    ASSERT_TRUE(server.WaitClosed(&bytes, &md5));
    EXPECT_EQ(5, bytes);
    EXPECT_EQ(1, engine.IsConnected(0));
}

// The receive thread waits up to 30 s for data; Disconnect, Release and the destructor each wake
// it through the pipe instead of sitting that out, and none leaves a thread behind.
TEST_F(SocketEngineTSan, TeardownWakesTheThreadsAtOnce)
{
    StartServer("silence");
    struct Case {
        const char* name;
        void (*teardown)(CSocketEngine*& engine);
    };
    const Case cases[] = {
        {"Disconnect", [](CSocketEngine*& e) { e->Disconnect(1); }},
        {"Release without Disconnect", [](CSocketEngine*& e) { e->Release(); }},
        {"delete without Release", [](CSocketEngine*& e) {
             delete e;
             e = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestRunnableHost ownHost;
        CRecordingObserver own;
        CSocketEngine* other = new CSocketEngine();
        ASSERT_EQ(1, other->Init(&ownHost, &own));
        ASSERT_EQ(1, other->Connect(CKolvarString("127.0.0.1"), server.Port()));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // both threads are waiting now
        const auto start = std::chrono::steady_clock::now();
        c.teardown(other);
        EXPECT_LT(SecondsSince(start), 5.0);
        if (other) {
            EXPECT_EQ(0, other->IsConnected(0));
            other->Release();
            delete other;
        }
        long long bytes = 0;
        std::string md5;
        EXPECT_TRUE(server.WaitClosed(&bytes, &md5)) << "the peer saw the link end";
    }
}

TEST_F(SocketEngineTSan, KeepAliveIsDueAfterThirtySecondsOfConnectedSilence)
{
    engine.Update(31.0f);
    EXPECT_EQ(0, engine.IsKeepAliveDue()) << "not connected: no idle time";

    StartServer("echo");
    ConnectToServer();
    engine.Update(31.0f);
    EXPECT_EQ(1, engine.IsKeepAliveDue());
    EXPECT_EQ(0, engine.IsKeepAliveDue());
    engine.Update(29.5f);
    EXPECT_EQ(0, engine.IsKeepAliveDue());
    engine.Update(0.5f);
    EXPECT_EQ(1, engine.IsKeepAliveDue());

    // An answer resets the idle time.
    engine.Update(29.0f);
    SendString("answer");
    ExpectStream("answer");
    engine.Update(1.5f);
    EXPECT_EQ(0, engine.IsKeepAliveDue());
}

// The queue alone, without a link: data before events, entries in order, a nested Update delivers
// only what is new, and without an observer everything is dropped.
TEST_F(SocketEngineTSan, QueuedEntriesAreDeliveredDataFirstAndOnce)
{
    engine.PostEvent(3, 6);
    engine.PostData("ab", 2);
    engine.PostEvent(0, 7);
    engine.PostData("cd", 2);
    engine.Update(0.0f);
    ASSERT_EQ(4u, observer.log.size());
    EXPECT_EQ("ab", observer.log[0].data);
    EXPECT_EQ("cd", observer.log[1].data);
    EXPECT_EQ((std::vector<Event>{{3, 6}, {0, 7}}), observer.Events());

    observer.log.clear();
    observer.stream.clear();
    engine.PostData("1", 1);
    engine.PostData("2", 1);
    engine.PostEvent(4, 0);
    int nested = 0;
    observer.onData = [&](const char* data, int) {
        if (data[0] == '1' && !nested++) {
            engine.PostData("3", 1);
            engine.Update(0.0f);
        }
    };
    engine.Update(0.0f);
    observer.onData = nullptr;
    EXPECT_EQ("123", observer.stream);
    EXPECT_EQ((std::vector<Event>{{4, 0}}), observer.Events());

    observer.log.clear();
    engine.Update(0.0f);
    EXPECT_TRUE(observer.log.empty());

    CSocketEngine silent;
    ASSERT_EQ(1, silent.Init(&host, nullptr));
    silent.PostData("x", 1);
    silent.PostEvent(4, 0);
    silent.Update(0.0f);  // nothing to tell, nothing leaked (AddressSanitizer)
    silent.Release();
}

}  // namespace
