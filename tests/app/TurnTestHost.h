// A headless stand-in for the match shell, game state and application behind a turn logic: it
// holds the match's player list, records every call the turn logic makes (and what its observer
// hears) as one line each, and hands sent packets to a sink (a relay, a recorder). Used by the
// turn-logic tests, the loop-back relay, the scripted-peer driver and the fuzz target.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "KivoDezeZerad.h"
#include "KivoMiniGameLogicObserver.h"
#include "KivoMiniGameTurnLogic.h"
#include "KivoPeerPacketHeader.h"
#include "KivoTurnLogicHost.h"
#include "KolvarString.h"

inline std::string HexBytes(const void* data, int length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// A packet as the log shows it: "seq/sender/type/subtype/count" and the payload in hex, if any.
inline std::string DescribePacket(const void* data, int length)
{
    CKivoPeerPacketHeader h;
    if (h.Read(data, length) != 1)
        return "short:" + HexBytes(data, length);
    std::string out = std::to_string(h.sequence) + "/" + std::to_string(h.sender) + "/" + std::to_string(h.type) +
                      "/" + std::to_string(h.subtype) + "/" + std::to_string(h.moveCount);
    if (length > CKivoPeerPacketHeader::SIZE)
        out += ":" + HexBytes(static_cast<const unsigned char*>(data) + CKivoPeerPacketHeader::SIZE,
                              length - CKivoPeerPacketHeader::SIZE);
    return out;
}

class CRecordingTurnHost : public IKivoTurnLogicHost, public CKivoMiniGameLogicObserver {
public:
    typedef std::function<void(const void* data, int length)> Sink;

    // The players in list order (seat = index) and the local player's id.
    CRecordingTurnHost(const std::vector<int>& playerIds, int ownPlayerId, const std::string& name = "")
        : m_ownPlayerId(ownPlayerId), m_name(name)
    {
        m_lobby.Init(1, static_cast<int>(playerIds.size()));
        for (int id : playerIds) {
            CKivoPlayer* player = new CKivoPlayer();
            player->playerId = id;
            m_lobby.AddPlayer(player);
        }
    }
    ~CRecordingTurnHost() override { m_lobby.Clear(); }
    // The lobby's records freed, as the session does when it leaves the game.
    void FreeLobbyPlayers() { m_lobby.Clear(); }

    void SetSink(Sink sink) { m_sink = sink; }
    // The turn logic bound to this host (set by its Init).
    CKivoMiniGameTurnLogic* TurnLogic() const { return m_turnLogic; }

    // Lines logged since the last call, then forgotten.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(m_log);
        return out;
    }
    const std::vector<std::string>& Log() const { return m_log; }
    // Every packet sent, as bytes, in order; never cleared by Take.
    const std::vector<std::vector<unsigned char>>& Sent() const { return m_sent; }
    // When set, the log also goes to that stream as it happens.
    void EchoTo(FILE* stream) { m_echo = stream; }

    // ---- IKivoTurnLogicHost ----
    void SetTurnLogic(CKivoMiniGameTurnLogic* turnLogic) override
    {
        m_turnLogic = turnLogic;
        Note("bind");
    }
    void SetTurnIndicator(int seat) override { Note("indicator " + std::to_string(seat)); }
    void PlaySound(int index, int loop) override
    {
        Note("play " + std::to_string(index) + (loop ? " looped" : " once"));
    }
    void StopSound(int index) override { Note("stop " + std::to_string(index)); }
    void ShowNotice(int id, CKolvarString* text) override
    {
        delete text;
        Note("notice " + std::to_string(id));
    }
    void ClearNotices() override { Note("clear notices"); }
    void OnGameOver(int result, const CKolvarArray<int>& ids, const CKolvarArray<int>& outcomes, int leaving) override
    {
        Note("game over " + std::to_string(result) + " " + Lists(ids, outcomes) + " leaving " +
             std::to_string(leaving));
    }
    int GetPlayerCount() override { return m_lobby.GetPlayerCount(); }
    CKivoPlayer* GetPlayer(int index) override
    {
        return index >= 0 && index < m_lobby.GetPlayerCount() ? m_lobby.GetPlayer(index) : nullptr;
    }
    int GetOwnPlayerId() override { return m_ownPlayerId; }
    void SendGameData(const void* data, int length) override
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        m_sent.emplace_back(bytes, bytes + length);
        Note("send " + DescribePacket(data, length));
        if (m_sink)
            m_sink(data, length);
    }
    void SubmitMatchResult(const CKolvarArray<int>& ids, const CKolvarArray<int>& outcomes, int leaving) override
    {
        Note("submit " + Lists(ids, outcomes) + " leaving " + std::to_string(leaving));
    }
    void ResetIdle() override { Note("reset idle"); }
    void Vibrate() override { Note("vibrate"); }

    // ---- CKivoMiniGameLogicObserver ----
    void OnMoveData(const void* data, int length) override
    {
        Note("observer move " + std::to_string(length) + (length > 0 ? " " + HexBytes(data, length) : ""));
    }
    void OnPlayerTimedOut(int playerId) override { Note("observer timed out " + std::to_string(playerId)); }
    void OnTurnPlayerLeft(int playerId) override { Note("observer left " + std::to_string(playerId)); }

    CDezeZerad m_lobby;

private:
    void Note(const std::string& line)
    {
        const std::string full = m_name.empty() ? line : m_name + ": " + line;
        m_log.push_back(full);
        if (m_echo)
            std::fprintf(m_echo, "%s\n", full.c_str());
    }
    static std::string Lists(const CKolvarArray<int>& ids, const CKolvarArray<int>& outcomes)
    {
        std::string out = "[";
        for (int i = 0; i < ids.count; ++i)
            out += (i ? " " : "") + std::to_string(ids.data[i]) + "=" +
                   (i < outcomes.count ? std::to_string(outcomes.data[i]) : "?");
        return out + "]";
    }

    int m_ownPlayerId;
    std::string m_name;
    Sink m_sink;
    CKivoMiniGameTurnLogic* m_turnLogic = nullptr;
    std::vector<std::string> m_log;
    std::vector<std::vector<unsigned char>> m_sent;
    FILE* m_echo = nullptr;
};
