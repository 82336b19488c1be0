// Whole matches between two game states on one never-shown application, joined by the loop-back
// relay: each side picks its moves from its own board logic (a random accepted swap), now and then
// letting its turn run out on the engine clock, and a side chosen by the seed never moves at all.
// After every move, once it has reached the other side and both boards are still, the two boards
// are compared: the same gems, and the same owners seen from either side. Used by the match tests
// and the match benchmark.
#pragma once

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../app/LoopbackRelay.h"
#include "../app/TurnTestClock.h"
#include "GameLogic.h"
#include "GameTestState.h"
#include "KivoMiniGameTurnLogic.h"
#include "KivoPeerPacketHeader.h"
#include "KolvarMD5.h"
#include "Quarnel.h"
#include "ZuzudeveRoot.h"

namespace gamestatetest {

struct CMatchOptions {
    int seatOfFirstState = 0;      // the seat (0 moves first) of state 0
    int seedSender = 0;            // the state that opens the match and sends the seed
    int duplicateTurnControl = 0;  // one of the first turn-control packets is delivered twice
    float delta = 0.05f;           // seconds per frame, also on the engine clock
    int frameLimit = 40000;
};

struct CMatchReport {
    int ended = 0;              // both sides sent their result within the frame limit
    int frames = 0;
    int moves = 0;
    int checks = 0;             // board comparisons made
    int mismatches = 0;         // comparisons that found the boards apart
    int movesBeforeCheck = 0;   // moves made before the previous one was compared
    int duplicated = 0;         // the planned duplicate was sent
    int idler = -1;             // the state that never moved, or -1
    int result[2] = {0, 0};     // each state's OnGameOver result (1 won, -1 lost), 0 without
    int results[2] = {0, 0};    // how many results each state reported
    int byCells = 0;            // state 0's board has a winner by cells
    int winner[2] = {-1, -1};   // each board's winner by cells (1 local, 0 opponent, -1 none)
    std::string firstMismatch;  // "move N: gems|owners <md5> <md5>"
};

inline std::string Md5Hex(const std::vector<unsigned char>& bytes)
{
    CMD5 md5;
    md5.HashBuffer(bytes.data(), bytes.size());
    CKolvarString hex;
    CMD5::DigestToHex(md5.GetDigest(), hex);
    return CPackFolderApplication::Narrow(hex);
}

class CGameMatchDriver {
public:
    explicit CGameMatchDriver(CPackFolderApplication& application) : m_application(application)
    {
        for (auto& state : m_states) {
            state.reset(new CTestGameState(101));
            if (state->Init(&application) != 1)
                m_ready = 0;
            state->Enter();
        }
    }
    ~CGameMatchDriver()
    {
        for (auto& state : m_states)
            state.reset();
    }
    int IsReady() const { return m_ready; }
    CTestGameState& State(int k) { return *m_states[k]; }

    CMatchReport Play(unsigned seed, const CMatchOptions& options)
    {
        CMatchReport report;
        CLoopbackRelay relay;
        int seatOf[2] = {options.seatOfFirstState, 1 - options.seatOfFirstState};
        std::mt19937 rng(seed);
        report.idler = seed % 7 == 3 ? int(seed / 7 % 2) : -1;
        int duplicateAfter = options.duplicateTurnControl ? int(rng() % 6) : -1;
        for (int k = 0; k < 2; ++k) {
            CTestGameState* s = m_states[k].get();
            s->SetOwnId(CLoopbackRelay::PlayerId(seatOf[k]));
            s->results.clear();
            s->outcomes.clear();
            s->sent.clear();
            s->movesReceived = 0;
            relay.Attach(seatOf[k], [s](const void* data, int length) { s->OnGameData(data, length); });
            const int seat = seatOf[k];
            s->sink = [&relay, &duplicateAfter, &report, seat](const void* data, int length) {
                CKivoPeerPacketHeader header;
                if (duplicateAfter >= 0 && header.Read(data, length) == 1 &&
                    (header.type == CKivoPeerPacketHeader::TYPE_TURN ||
                     header.type == CKivoPeerPacketHeader::TYPE_TURN_ACKED) &&
                    duplicateAfter-- == 0) {
                    relay.DuplicateNext(seat);
                    report.duplicated = 1;
                }
                relay.Send(seat, data, length);
            };
        }
        std::srand(seed);
        // The waiting side first, so that the seed never reaches a match that has not started.
        m_states[1 - options.seedSender]->OnMatchStarted(0);
        m_states[options.seedSender]->OnMatchStarted(1);

        const int deltaMs = static_cast<int>(options.delta * 1000.0f + 0.5f);
        int decided[2] = {0, 0};
        int made[2] = {0, 0};
        int unchecked = 0;
        for (report.frames = 0; report.frames < options.frameLimit; ++report.frames) {
            relay.Frame();
            m_clock.Advance(deltaMs);
            for (auto& s : m_states)
                s->UpdateGame(options.delta);
            if (m_states[0]->IsResultSent() && m_states[1]->IsResultSent() && relay.Pending() == 0) {
                report.ended = 1;
                break;
            }
            if (unchecked && Quiet(made)) {
                Compare(report);
                unchecked = 0;
            }
            for (int k = 0; k < 2; ++k) {
                CTestGameState* s = m_states[k].get();
                CZuzudeveRoot* root = s->GetRoot();
                if (root->GetCurrentPlayer() != 1) {
                    decided[k] = 0;
                    continue;
                }
                if (decided[k] || s->GetLogic()->IsGameOver() || !root->IsInputEnabled() ||
                    !s->GetMatchTurnLogic()->IsTurnOf(s->GetOwnPlayerId()))
                    continue;
                decided[k] = 1;
                int i, j, direction;
                const int idle = k == report.idler || rng() % 20 == 0;
                if (idle || !PickSwap(*s->GetLogic(), rng, i, j, direction)) {
                    // The turn runs out on the engine clock.
                    m_clock.Advance(31000);
                    continue;
                }
                if (unchecked)
                    ++report.movesBeforeCheck;
                root->GetQuarnel(i, j)->StartSwap(direction, 1);
                ++report.moves;
                ++made[k];
                unchecked = 1;
            }
        }
        Compare(report);
        for (int k = 0; k < 2; ++k) {
            report.results[k] = static_cast<int>(m_states[k]->results.size());
            report.result[k] = m_states[k]->results.empty() ? 0 : m_states[k]->results[0].first;
            report.winner[k] = m_states[k]->GetLogic()->GetWinner();
        }
        report.byCells = report.winner[0] >= 0;
        for (auto& s : m_states)
            s->sink = nullptr;
        return report;
    }

    // A swap the logic accepts, drawn from all of them.
    static bool PickSwap(CGameLogic& logic, std::mt19937& rng, int& i, int& j, int& direction)
    {
        std::vector<int> valid;
        const int n = logic.GetSize();
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                for (int d = 0; d < 4; ++d)
                    if (logic.IsValidSwap(a, b, d))
                        valid.push_back((a * n + b) * 4 + d);
        if (valid.empty())
            return false;
        const int pick = valid[rng() % valid.size()];
        direction = pick % 4;
        j = pick / 4 % n;
        i = pick / 4 / n;
        return true;
    }

private:
    // Every move made has reached the other side and been played out there.
    bool Quiet(const int made[2]) const
    {
        for (int k = 0; k < 2; ++k) {
            const CTestGameState& s = *m_states[k];
            if (!s.IsBoardReady() || s.GetMoveQueue().Count() || s.GetBoardIdleFrames() < 3 ||
                s.movesReceived != made[1 - k])
                return false;
        }
        return true;
    }

    void Compare(CMatchReport& report)
    {
        const CGameLogic& a = *m_states[0]->GetLogic();
        const CGameLogic& b = *m_states[1]->GetLogic();
        ++report.checks;
        const std::string gemsA = Md5Hex(GridBytes(a, 0)), gemsB = Md5Hex(GridBytes(b, 0));
        const std::string ownersA = Md5Hex(GridBytes(a, 1)), ownersB = Md5Hex(GridBytes(b, 1, 1));
        if (gemsA == gemsB && ownersA == ownersB)
            return;
        if (report.mismatches++ == 0)
            report.firstMismatch = "move " + std::to_string(report.moves) + ": " +
                                   (gemsA != gemsB ? "gems " + gemsA + " " + gemsB : "owners " + ownersA + " " + ownersB);
    }

    CPackFolderApplication& m_application;
    CTurnTestClock m_clock;
    std::unique_ptr<CTestGameState> m_states[2];
    int m_ready = 1;
};

}  // namespace gamestatetest
