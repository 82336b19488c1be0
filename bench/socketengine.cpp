// The socket engine against tests/net/rawserver.py on 127.0.0.1: packets per second to an echo
// peer (the send thread's 1 ms pause caps it near 1000/s: "of_cap" is the share reached), the
// main thread's cost of one Update that hands over 100 queued chunks, and received bytes per
// second next to a plain recv loop reading the same peer ("ratio").
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "../tests/net/RawServer.h"
#include "../tests/net/SocketEngineTestSupport.h"
#include "SocketEngine.h"

namespace {

// Tallies what the engine reports, for the loops below to poll between Update calls. lastStatus
// starts at -100 so that it can't match the status 4 that EngineReceive waits for.
class CCountingObserver : public ISocketEngineObserver {
public:
    void OnSocketStatus(int status, int code) override { lastStatus = status; ++events; }
    void OnSocketData(const char* data, int length) override { bytes += length; }
    long long bytes = 0;
    int events = 0;
    int lastStatus = -100;
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_PacketsToEchoPeer(benchmark::State& state)
{
    CRawServer server;
    if (!server.Start("echo")) {
        state.SkipWithError("rawserver.py did not start");
        return;
    }
    // The engine is declared last and so destroyed first, while the host and observer it was given
    // still exist.
    CTestRunnableHost host;
    CCountingObserver observer;
    CSocketEngine engine;
    engine.Init(&host, &observer);
    if (engine.Connect(CKolvarString("127.0.0.1"), server.Port()) != 1) {
        state.SkipWithError("no connection");
        return;
    }
    const int packets = 500;
    const std::string packet(32, 'e');
    long long sent = 0;
    double seconds = 0;
    for (auto _ : state) {
        // observer.bytes runs on across iterations, so the goal is set relative to it: 500 packets
        // of 32 bytes add 16000.
        const long long target = observer.bytes + packets * (long long)packet.size();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < packets; ++i)
            engine.Send(packet.data(), int(packet.size()));
        // One status event is tolerated; a second ends the wait even if bytes are still due, so a
        // broken connection can't hang the loop. The byte check below then tells a full echo from
        // a short one.
        while (observer.bytes < target && observer.events < 2) {
            engine.Update(0.0f);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        seconds += Seconds(std::chrono::steady_clock::now() - start);
        if (observer.bytes < target) {
            state.SkipWithError("the echo came short");
            break;
        }
        sent += packets;
    }
    // The time runs from the first Send to the last echoed byte, so 500 packets in 0.625 s give
    // 800 per second and an of_cap of 0.8.
    state.counters["packets_per_s"] = double(sent) / seconds;
    state.counters["of_cap"] = double(sent) / seconds / 1000.0;
    engine.Disconnect(1);
    engine.Release();
}
// Real time is used because the loop mostly sleeps while other threads and the peer work, which
// CPU time would barely show.
BENCHMARK(BM_PacketsToEchoPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Needs no peer: PostData fills the queue directly, so what is timed is the handover alone.
void BM_UpdateHandsOver100Chunks(benchmark::State& state)
{
    CTestRunnableHost host;
    CCountingObserver observer;
    CSocketEngine engine;
    engine.Init(&host, &observer);
    const std::string chunk(1460, 'c');
    for (auto _ : state) {
        state.PauseTiming();
        // Queued with the timer paused; each timed Update then has 100 chunks of 1460 bytes,
        // 146000 in all, waiting for it.
        for (int i = 0; i < 100; ++i)
            engine.PostData(chunk.data(), int(chunk.size()));
        state.ResumeTiming();
        engine.Update(0.016f);
    }
    state.SetItemsProcessed(state.iterations() * 100);
    engine.Release();
}
BENCHMARK(BM_UpdateHandsOver100Chunks)->Unit(benchmark::kMicrosecond);

// One transfer of the given size from a "close" peer, read by a plain recv loop: seconds.
double PlainReceive(int port, long long size)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Started before connect, as in EngineReceive, so both figures include setting up the
    // connection.
    const auto start = std::chrono::steady_clock::now();
    long long got = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        static char buffer[65536];
        for (;;) {
            const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            // Zero means the peer closed and a negative value an error. Both end the loop, and the
            // size comparison at the end separates a whole transfer from a broken one.
            if (n <= 0)
                break;
            got += n;
        }
    }
    close(fd);
    // A failed connect leaves got at 0 and so also returns -1, which the caller takes as a short
    // transfer.
    return got == size ? Seconds(std::chrono::steady_clock::now() - start) : -1.0;
}

// The same transfer through the engine, the main thread running frames back to back.
double EngineReceive(CSocketEngine& engine, CCountingObserver& observer, int port, long long size)
{
    // Cleared before Connect, since the same observer serves every iteration and leftover bytes
    // would spoil the size check.
    observer.bytes = 0;
    observer.events = 0;
    const auto start = std::chrono::steady_clock::now();
    if (engine.Connect(CKolvarString("127.0.0.1"), port) != 1)
        return -1.0;
    while (observer.lastStatus != 4 && observer.events < 2) {
        engine.Update(0.0f);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Taken before Disconnect, so closing down isn't counted.
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    engine.Disconnect(0);
    // Reset after Disconnect, so no status from this transfer remains; a leftover 4 would end the
    // next wait before its data arrived.
    observer.lastStatus = -100;
    return observer.bytes == size ? seconds : -1.0;
}

void BM_ReceiveNextToPlainRecv(benchmark::State& state)
{
    const long long size = 32LL << 20;
    CRawServer server;
    if (!server.Start("close", {"--bytes", std::to_string(size)})) {
        state.SkipWithError("rawserver.py did not start");
        return;
    }
    CTestRunnableHost host;
    CCountingObserver observer;
    CSocketEngine engine;
    engine.Init(&host, &observer);
    double plain = 0, through = 0;
    for (auto _ : state) {
        // Both transfers run back to back in each iteration, so a slow spell of the machine tends
        // to touch both sums.
        const double p = PlainReceive(server.Port(), size);
        const double e = EngineReceive(engine, observer, server.Port(), size);
        if (p < 0 || e < 0) {
            state.SkipWithError("a transfer came short");
            break;
        }
        plain += p;
        through += e;
    }
    const double n = double(state.iterations());
    state.counters["engine_MiB_per_s"] = n * double(size) / (1 << 20) / through;
    state.counters["plain_MiB_per_s"] = n * double(size) / (1 << 20) / plain;
    // Both sums cover the same number of bytes, so dividing times compares speeds: 0.4 s plain
    // against 0.5 s through the engine gives 0.8.
    state.counters["ratio"] = plain / through;
    engine.Release();
}
BENCHMARK(BM_ReceiveNextToPlainRecv)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
