// Streams of peer packets, mixed with the game's own turn calls and clock steps, into a turn logic
// bound to a recording host. Each packet is handed over in a buffer of exactly its length, so a
// read past it is caught; whatever arrives, the turn logic keeps its seat inside the list, sends
// only whole headers and never runs its timer above the turn length.
//
// Input: byte 0 picks the match (own id 101 or 202; two, three or no players); then records of an
// operation byte and its arguments, cut short where the input ends:
//   0 LEN BYTES  a packet of LEN bytes      1 INDEX  NextTurn(int8)      2 MS  clock + MS*40, Update
//   3 LEN BYTES  SendMoveData               4 R L    EndGame(int8, L)    5 ID  OnPlayerLeft
//   6            StopTimer / RestartTimer   7 F      Init again with first F
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/app/TurnTestClock.h"
#include "../tests/app/TurnTestHost.h"
#include "KivoMiniGameTurnLogic.h"
#include "KivoPeerPacketHeader.h"

namespace {

class CReader {
public:
    CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // Up to n bytes, as many as remain.
    std::vector<uint8_t> Bytes(size_t n)
    {
        const size_t take = n < m_size - m_pos ? n : m_size - m_pos;
        std::vector<uint8_t> out(m_data + m_pos, m_data + m_pos + take);
        m_pos += take;
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A heap copy of exactly the bytes, so AddressSanitizer sees any read past the packet.
void Deliver(CKivoMiniGameTurnLogic& logic, const std::vector<uint8_t>& bytes)
{
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(bytes.size() ? bytes.size() : 1));
    if (!copy)
        abort();
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    logic.OnPeerPacket(copy, static_cast<int>(bytes.size()));
    std::free(copy);
}

void Check(const CKivoMiniGameTurnLogic& logic, CRecordingTurnHost& host)
{
    const int turn = logic.GetCurrentTurn();
    if (turn != -1 && (turn < 0 || turn >= logic.GetPlayerCount()))
        abort();
    if (const_cast<CKivoMiniGameTurnLogic&>(logic).GetTimeLeft() > logic.GetTurnTime())
        abort();
    for (const auto& packet : host.Sent())
        if (packet.size() < static_cast<size_t>(CKivoPeerPacketHeader::SIZE))
            abort();
    host.Take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CReader in(data, size);
    const uint8_t match = in.Byte();
    static const std::vector<int> kMatches[] = {{101, 202}, {101, 202, 303}, {}};
    const int own = match & 1 ? 202 : 101;
    CTurnTestClock clock;
    CRecordingTurnHost host(kMatches[(match >> 1) % 3], own);
    CKivoMiniGameTurnLogic logic;
    logic.Init(&host, &host, match >> 7);
    int64_t now = 1000;
    while (in.More()) {
        switch (in.Byte() & 7) {
        case 0:
            Deliver(logic, in.Bytes(in.Byte()));
            break;
        case 1:
            logic.NextTurn(static_cast<int8_t>(in.Byte()));
            break;
        case 2: {
            const int step = in.Byte() * 40;
            now += step;
            clock.Set(now);
            logic.Update(step / 1000.0f > 1.0f ? 1.0f : step / 1000.0f);
            break;
        }
        case 3: {
            const std::vector<uint8_t> payload = in.Bytes(in.Byte());
            logic.SendMoveData(payload.empty() ? nullptr : payload.data(), static_cast<int>(payload.size()));
            break;
        }
        case 4: {
            const int result = static_cast<int8_t>(in.Byte());
            logic.EndGame(result, in.Byte() & 1);
            break;
        }
        case 5: {
            static const int kIds[] = {101, 202, 303, 999};
            logic.OnPlayerLeft(kIds[in.Byte() & 3]);
            break;
        }
        case 6:
            if (in.Byte() & 1)
                logic.RestartTimer();
            else
                logic.StopTimer();
            break;
        default:
            logic.Init(&host, &host, in.Byte() & 1);
            break;
        }
        Check(logic, host);
    }
    return 0;
}
