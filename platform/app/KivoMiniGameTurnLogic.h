// CKivoMiniGameTurnLogic: the turn order, the turn timer with its hurry warning and time-out, the
// end of a match with an outcome per seat, and the peer packets of one match of a hosted turn-based
// game. There is no arbiter: every client runs its own copy over the same ordered player list
// (seat = index in the match's lobby list), advances the turn itself and tells the others with
// turn-control packets (CKivoPeerPacketHeader). Everything outside it goes through its host
// (IKivoTurnLogicHost); it reports to the game through CKivoMiniGameLogicObserver.
//
// Timing: the own turn runs on the engine clock (wall time, so a long frame costs its full length);
// a turn of another player runs on the frame delta, and only that player's client reports its
// time-out. Packets from the other players are trusted only as far as their seat allows: turn
// control and move data from the own id or from an id not in the list change nothing, and a
// time-out counts only while its sender's seat is current. Acknowledgements are answered to every
// packet that asks for one, whoever sent it.
#pragma once

#include <stdint.h>

#include "KolvarArray.h"
#include "KolvarTimer.h"

class CKivoMiniGameLogicObserver;
class CKivoPlayer;
class IKivoTurnLogicHost;

class CKivoMiniGameTurnLogic {
public:
    // Turn length and hurry threshold in seconds; setters given 0 or less store these.
    static constexpr float DEFAULT_TURN_TIME = 30.0f;
    static constexpr float DEFAULT_HURRY_TIME = 5.0f;

    CKivoMiniGameTurnLogic();
    // Frees the list storage only: the players are the lobby's.
    virtual ~CKivoMiniGameTurnLogic();
    CKivoMiniGameTurnLogic(const CKivoMiniGameTurnLogic&) = delete;
    CKivoMiniGameTurnLogic& operator=(const CKivoMiniGameTurnLogic&) = delete;

    // Binds the match: registers with the host's shell, takes the host's player list as the turn
    // order and resets every field. first: this client sends the game's opening data. 1.
    virtual int Init(IKivoTurnLogicHost* gameState, CKivoMiniGameLogicObserver* observer, int first);
    // Nothing to release; the game calls it before deleting the object.
    virtual void Deinit();
    // Passes the turn to the next seat (after the last, seat 0). index must be that seat, or
    // negative for "the next one". 1 done; 0 rejected (nothing changes but the hurry sound, which
    // stops on every call) or with an empty list.
    virtual int NextTurn(int index);
    // Makes any seat current without packets or notices; 0 when out of range.
    virtual int SetTurn(int index);
    // A full turn for the current seat, hurry armed.
    virtual void RestartTimer();
    // Stops the timer and the hurry sound; no seat highlighted.
    virtual void StopTimer();
    // Time left / turn time when index is the current seat and the timer runs, else 0.0.
    virtual float GetTimerFraction(int index);
    // Seconds left of the current turn; -1.0 while stopped, 0.0 once the match is over.
    virtual float GetTimeLeft();
    // Advances the timer; once per frame with the frame's delta (which the engine caps at 1 s).
    virtual void Update(float seconds);
    // A player left the match: the players who stay win, then the observer is told.
    virtual void OnPlayerLeft(int playerId);
    // The local player gives up: lost, and the match is left at once.
    virtual void Resign();
    // 1 when a seat is current and its player has that id.
    virtual int IsTurnOf(int playerId);
    // A packet relayed from another player: header and payload.
    virtual void OnPeerPacket(const void* data, int length);
    // Ends the match: result 1 the local player won, -1 lost, anything else a tie (won for all).
    // leaving non-zero makes the application leave the match at once after the result. 1; 0 when
    // the match was over already (with leaving non-zero, empty result lists are submitted).
    virtual int EndGame(int result, int leaving);
    // Game data to the other players as one move packet of the current turn.
    virtual void SendMoveData(const void* data, int length);

    void SetTurnTime(float seconds);
    void SetHurryTime(float seconds);
    int GetCurrentTurn() const { return m_currentTurn; }
    int IsGameOver() const { return m_gameOver; }
    // The first seat holding that id, else -1.
    int FindPlayerIndex(int playerId) const;

    int GetPlayerCount() const { return m_playerIds.count; }
    int GetOwnPlayerId() const { return m_ownPlayerId; }
    int GetFirst() const { return m_first; }
    float GetTurnTime() const { return m_turnTime; }
    float GetHurryTime() const { return m_hurryTime; }
    int IsHurryArmed() const { return m_hurryArmed; }
    int GetSequence() const { return m_sequence; }
    int GetMoveCount() const { return m_moveCount; }

private:
    // Now on the engine clock, in milliseconds, wrapping at 32 bits.
    uint32_t Now() const { return m_clock.GetMilliseconds(); }
    // The player id of a seat, or -1 outside the list.
    int PlayerIdAt(int seat) const;
    // A player of the list other than the local one: only those may steer the turn.
    int IsOtherPlayer(int playerId) const;
    // A turn-control packet of the own id under the next sequence number.
    void SendTurnControl(int subtype, int moveCount);
    void SendHeader(int sequence, int sender, int type, int subtype, int moveCount);

    IKivoTurnLogicHost* m_gameState;                // not owned
    CKivoMiniGameLogicObserver* m_observer;         // not owned
    // The players' ids in turn order. Ids, not the lobby's records: the lobby frees those when
    // the session leaves the game, while the shell may still ask for the turn.
    CKolvarArray<int> m_playerIds;
    int m_ownPlayerId;
    int m_first;
    float m_turnTime;
    float m_timeLeft;                               // -1.0 = stopped
    float m_hurryTime;
    int m_hurryArmed;                               // 1: the warning may still fire this turn
    int m_currentTurn;                              // -1 = no turn yet
    int m_movesTaken;                               // moves of another player passed on this turn
    int m_turnEnded;                                // 1: the current seat's player ended its turn after a move
    int m_sequence;                                 // the last one used; the first packet carries 0
    int m_moveCount;                                // move packets sent in the current turn
    int m_gameOver;
    uint32_t m_clockMark;                           // ms when the own turn's time was last measured
    CKolvarTimer m_clock;
};
