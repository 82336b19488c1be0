// A small game state of one seat of a match, standing in for the gem game's own until it exists: a
// CGameLogic, the board scene over it on a software screen, and a real turn logic whose packets
// go through a loop-back relay to the other seat. The seat holding the first flag draws the seed
// and sends it as the opening move data; the other fills its board from it. Received moves are
// played on the scene as the opponent's (mover 0).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "../app/LoopbackRelay.h"
#include "../app/TurnTestHost.h"
#include "GameLogic.h"
#include "KivoMiniGameTurnLogic.h"
#include "Quarnel.h"
#include "RecordingGameHost.h"
#include "ZuzudeveRoot.h"

class CLoopbackGameState : public CRecordingHost, public CKivoMiniGameLogicObserver {
public:
    CLoopbackGameState(CLoopbackRelay& relay, int seat, int width = 800, int height = 480)
        : m_turnHost(CLoopbackRelay::PlayerIds(), CLoopbackRelay::PlayerId(seat), "seat" + std::to_string(seat)),
          m_app(width, height), m_seat(seat), m_width(width), m_height(height)
    {
        m_turnHost.SetSink(relay.SinkOf(seat));
        relay.Attach(seat, [this](const void* data, int length) { m_turn.OnPeerPacket(data, length); });
        turn = &m_turn;
        m_logic.Init(nullptr, 10);
    }
    ~CLoopbackGameState() override
    {
        if (m_built) {
            m_root.ReleaseResources();
            m_root.Release();
        }
        m_turn.Deinit();
        m_logic.Free();
    }

    // Binds the match as the game's start does; the first seat sends the seed and opens seat 0's turn.
    void Start(int first, uint32_t seed)
    {
        m_turn.Init(&m_turnHost, this, first);
        m_turn.SetTurnTime(30.0f);
        if (first) {
            m_logic.SetSeed(seed);
            uint8_t message[8];
            PutInt32(message, 0);
            PutInt32(message + 4, int32_t(seed));
            m_turn.SendMoveData(message, sizeof message);
            Build();
        }
    }

    // One frame of 1/60 s: the turn logic's timer, then the scene.
    void Frame()
    {
        m_turn.Update(1.0f / 60);
        if (m_built)
            m_root.Update(1.0f / 60);
    }

    // The swap of (i, j) towards direction as a player taps it through the scene's pointer: its
    // neighbour first, then the gem itself (the second tap names the move).
    void TapSwap(int i, int j, int direction)
    {
        static const int kDi[] = {1, 0, -1, 0}, kDj[] = {0, -1, 0, 1};
        Tap(i + kDi[direction], j + kDj[direction]);
        Tap(i, j);
    }
    void Tap(int i, int j)
    {
        CQuarnel* gem = m_root.GetQuarnel(i, j);
        m_root.OnPointerMoveRoot(gem->GetScreenX(), gem->GetScreenY());
        m_root.HandlePointer(1);
        m_root.HandlePointer(0);
    }

    // ---- IZuzudeveGameHost: the turn goes to the real turn logic ----
    void NextTurn(int index) override
    {
        CRecordingHost::NextTurn(index);
        m_turn.NextTurn(index);
    }
    void ClearLocalTimeOuts() override
    {
        CRecordingHost::ClearLocalTimeOuts();
        m_localTimeOuts = 0;
    }

    // ---- CKivoMiniGameLogicObserver ----
    void OnMoveData(const void* data, int length) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        if (length == 8 && Int32(bytes) == 0 && !m_built) {
            m_logic.SetSeed(uint32_t(Int32(bytes + 4)));
            Build();
        } else if (length == 16 && Int32(bytes) == 1 && m_built) {
            const int i = Int32(bytes + 4), j = Int32(bytes + 8), direction = Int32(bytes + 12);
            if (CQuarnel* gem = m_root.GetQuarnel(i, j))
                gem->StartSwap(direction, 0);
            ++movesReceived;
        }
    }
    void OnPlayerTimedOut(int playerId) override { events.push_back("timed out " + std::to_string(playerId)); }
    void OnTurnPlayerLeft(int playerId) override { events.push_back("left " + std::to_string(playerId)); }

    // Whether a gem still has a phase of the turn to play or anything still animates.
    bool Busy() const
    {
        if (!m_built)
            return false;
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                CQuarnel* gem = m_root.GetQuarnel(i, j);
                if (gem->IsSwapping() || gem->IsSwapBack() || gem->IsFalling() || gem->IsChecking() ||
                    gem->IsTurnEnd())
                    return true;
            }
        return m_root.CountAnimators(-1) > 0;
    }

    CGameLogic& Logic() { return m_logic; }
    CZuzudeveRoot& Root() { return m_root; }
    CKivoMiniGameTurnLogic& Turn() { return m_turn; }
    CRecordingTurnHost& TurnHost() { return m_turnHost; }
    bool Built() const { return m_built; }
    int Seat() const { return m_seat; }

    int movesReceived = 0;

private:
    static void PutInt32(uint8_t* out, int32_t value) { std::memcpy(out, &value, 4); }
    static int32_t Int32(const uint8_t* in)
    {
        int32_t value;
        std::memcpy(&value, in, 4);
        return value;
    }

    // The board from the seed and its scene; seat 0 moves first.
    void Build()
    {
        m_logic.FillBoard();
        m_root.Init(&m_app, this, &m_logic);
        m_root.SetScale((m_width < m_height ? m_width : m_height) / 640.0f);
        m_root.SetImageScale(640.0f / 480);
        m_root.SetScreenSize(480);
        m_root.BuildScene();
        while (m_root.LoadNextSound() == 1) {
        }
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
                m_root.GetQuarnel(i, j)->SetVisible(1);
        m_root.SetCurrentPlayer(m_seat == 0 ? 1 : 0);
        m_built = true;
        if (m_seat == 0)
            m_turn.NextTurn(0);
    }

    CRecordingTurnHost m_turnHost;
    CKivoMiniGameTurnLogic m_turn;
    CSoftwareApplication m_app;
    CGameLogic m_logic;
    CZuzudeveRoot m_root;
    int m_seat;
    int m_width, m_height;
    int m_localTimeOuts = 0;
    bool m_built = false;
};
