// Helpers of the socket engine tests: a runnable host that keeps the list the way the application
// does, an observer that records what reaches it (with hooks for re-entry), numbered packets and a
// frame loop with a deadline.
#pragma once

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KolvarMD5.h"
#include "KolvarRunnable.h"
#include "KolvarRunnableHost.h"
#include "KolvarString.h"
#include "SocketEngine.h"

class CTestRunnableHost : public IKolvarRunnableHost {
public:
    void AddRunnable(IKolvarRunnable* runnable) override
    {
        runnable->m_registered = 1;
        list.push_back(runnable);
        ++adds;
    }
    void RemoveRunnable(IKolvarRunnable* runnable) override
    {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] == runnable) {
                list.erase(list.begin() + long(i));
                runnable->m_registered = 0;
                ++removes;
                return;
            }
        }
    }
    std::vector<IKolvarRunnable*> list;
    int adds = 0;
    int removes = 0;
};

// One record per callback, in order: data records have status -1 and carry their bytes.
struct SObserved {
    int status;
    int code;
    std::string data;
};

class CRecordingObserver : public ISocketEngineObserver {
public:
    void OnSocketStatus(int status, int code) override
    {
        log.push_back({status, code, std::string()});
        if (onStatus)
            onStatus(status, code);
    }
    void OnSocketData(const char* data, int length) override
    {
        stream.append(data, size_t(length));
        log.push_back({-1, 0, std::string(data, size_t(length))});
        if (onData)
            onData(data, length);
    }

    // The (status, code) pairs received, in order.
    std::vector<std::pair<int, int>> Events() const
    {
        std::vector<std::pair<int, int>> out;
        for (const SObserved& record : log)
            if (record.status != -1)
                out.push_back({record.status, record.code});
        return out;
    }
    int CountEvent(int status, int code) const
    {
        int n = 0;
        for (const SObserved& record : log)
            n += record.status == status && record.code == code;
        return n;
    }
    bool HasEvents() const { return !Events().empty(); }

    std::vector<SObserved> log;
    std::string stream;
    std::function<void(int, int)> onStatus;
    std::function<void(const char*, int)> onData;
};

// Runs frames (Update with a small delta) until done() or the deadline: true when done() held.
inline bool PumpUntil(CSocketEngine& engine, const std::function<bool()>& done, double seconds = 20.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        engine.Update(0.001f);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Packet i: its number in four octets, high first, then 1 + i % 37 octets of (i + k) & 0xFF, so
// packets have different lengths and a swap or a loss shows in the stream.
inline std::string NumberedPacket(int i)
{
    std::string packet;
    packet += char((i >> 24) & 0xFF);
    packet += char((i >> 16) & 0xFF);
    packet += char((i >> 8) & 0xFF);
    packet += char(i & 0xFF);
    for (int k = 0; k < 1 + i % 37; ++k)
        packet += char((i + k) & 0xFF);
    return packet;
}

inline std::string NumberedStream(int count)
{
    std::string stream;
    for (int i = 0; i < count; ++i)
        stream += NumberedPacket(i);
    return stream;
}

inline std::string Md5Hex(const std::string& bytes)
{
    CMD5 md5;
    md5.HashBuffer(bytes.data(), bytes.size());
    CKolvarString hex;
    CMD5::DigestToHex(md5.GetDigest(), hex);
    char ascii[40] = {0};
    hex.ToAscii(ascii);
    return ascii;
}

// The descriptors this process has open.
inline int OpenDescriptorCount()
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int n = 0;
    while (readdir(dir))
        ++n;
    closedir(dir);
    return n;
}
