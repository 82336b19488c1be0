// CKivoMiniGameLogicObserver: how the turn logic of a match reports to the hosted game: the move
// data the other players sent, turns that ran out and players that left.
#pragma once

class CKivoMiniGameLogicObserver {
public:
    virtual ~CKivoMiniGameLogicObserver() {}
    // The payload of a received move packet, header removed; length may be 0.
    virtual void OnMoveData(const void* data, int length) = 0;
    // That player's turn time ran out; a local time-out reports the own id.
    virtual void OnPlayerTimedOut(int playerId) = 0;
    // That player left the match.
    virtual void OnTurnPlayerLeft(int playerId) = 0;
};
