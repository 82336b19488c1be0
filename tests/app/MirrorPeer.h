// A headless client of a match: a real turn logic behind a recording host, sitting at one seat of a
// loop-back relay. Two of them play a match against each other; one of them plays the opponent of
// a real mini-game shell.
#pragma once

#include <string>

#include "KivoMiniGameTurnLogic.h"
#include "LoopbackRelay.h"
#include "TurnTestHost.h"

class CMirrorPeer {
public:
    CMirrorPeer(CLoopbackRelay& relay, int seat, const std::string& name)
        : host(CLoopbackRelay::PlayerIds(), CLoopbackRelay::PlayerId(seat), name), m_seat(seat)
    {
        host.SetSink(relay.SinkOf(seat));
        relay.Attach(seat, [this](const void* data, int length) { logic.OnPeerPacket(data, length); });
    }
    // Binds the match as the game's StartMatch does.
    void Bind(int first)
    {
        logic.Init(&host, &host, first);
        logic.SetTurnTime(30.0f);
    }
    int Seat() const { return m_seat; }
    int PlayerId() const { return CLoopbackRelay::PlayerId(m_seat); }

    CRecordingTurnHost host;
    CKivoMiniGameTurnLogic logic;

private:
    int m_seat;
};
