// A loop-back stand-in for the game server between the two seats of a match (players 101 and 202,
// in list order): what one seat sends is copied and handed to the other seat at the next Frame(),
// never inside the send, as the session's per-frame dispatch does. Faults for the next packet a
// seat sends: drop it, hold it back some frames (later packets overtake it), or deliver it twice.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

class CLoopbackRelay {
public:
    enum : int { SEATS = 2 };
    typedef std::function<void(const void* data, int length)> Receiver;

    static int PlayerId(int seat) { return seat == 0 ? 101 : 202; }
    static std::vector<int> PlayerIds() { return {PlayerId(0), PlayerId(1)}; }

    // Where packets for the seat go.
    void Attach(int seat, Receiver receiver) { m_receivers[seat] = std::move(receiver); }
    // A sink for what the seat sends.
    std::function<void(const void*, int)> SinkOf(int seat)
    {
        return [this, seat](const void* data, int length) { Send(seat, data, length); };
    }

    void Send(int fromSeat, const void* data, int length)
    {
        Fault fault = m_faults[fromSeat];
        m_faults[fromSeat] = Fault();
        if (fault.drop) {
            ++m_dropped;
            return;
        }
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        Packet packet{1 - fromSeat, m_frame + 1 + fault.delay, std::vector<unsigned char>(bytes, bytes + length)};
        m_queue.push_back(packet);
        if (fault.duplicate)
            m_queue.push_back(packet);
    }

    void DropNext(int fromSeat) { m_faults[fromSeat].drop = true; }
    void DelayNext(int fromSeat, int frames) { m_faults[fromSeat].delay = frames; }
    void DuplicateNext(int fromSeat) { m_faults[fromSeat].duplicate = true; }

    // One frame: delivers, in the order sent, every packet due by now; what the receivers send
    // meanwhile waits for the next frame. The number delivered.
    int Frame()
    {
        ++m_frame;
        std::vector<Packet> due;
        std::vector<Packet> later;
        for (Packet& p : m_queue)
            (p.dueFrame <= m_frame ? due : later).push_back(std::move(p));
        m_queue.swap(later);
        for (const Packet& p : due)
            if (m_receivers[p.toSeat])
                m_receivers[p.toSeat](p.bytes.data(), static_cast<int>(p.bytes.size()));
        return static_cast<int>(due.size());
    }
    // Frames until nothing is queued (at most limit); the frames run.
    int Drain(int limit = 16)
    {
        int frames = 0;
        while (!m_queue.empty() && frames < limit) {
            Frame();
            ++frames;
        }
        return frames;
    }
    int Pending() const { return static_cast<int>(m_queue.size()); }
    int Dropped() const { return m_dropped; }

private:
    struct Fault {
        bool drop = false;
        bool duplicate = false;
        int delay = 0;
    };
    struct Packet {
        int toSeat;
        int dueFrame;
        std::vector<unsigned char> bytes;
    };

    Receiver m_receivers[SEATS];
    Fault m_faults[SEATS];
    std::vector<Packet> m_queue;
    int m_frame = 0;
    int m_dropped = 0;
};
