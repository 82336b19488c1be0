// IZuzudeveGameHost: what the board scene needs of the game around it: the resource manager's
// surfaces and sounds, and the match's turn logic and time-out count. The game state satisfies
// it; tests use a recording fake.
#pragma once

#include "GameSurfaceReferences.h"

class CKolvarString;
class IKolvarSoundSource;

class IZuzudeveGameHost : public IGameSurfaceReferences {
public:
    // A surface of the mounted packs with one reference for the caller; null when missing.
    virtual CKolvarSurface* GetSurface(const CKolvarString& name) = 0;
    // 1 when a sound engine plays; without one no sound is ever provided.
    virtual int HasSoundEngine() = 0;
    // A sound of the mounted packs (flags as the resource manager's); null when not (yet) there.
    virtual IKolvarSoundSource* GetSound(const CKolvarString& name, int flags) = 0;
    // 1, with sound set to null; 1 for null.
    virtual int ReleaseSound(IKolvarSoundSource*& sound) = 0;
    // The turn logic's timer and hurry sound stop.
    virtual void StopTurnTimer() = 0;
    // A move message for the opponent, the payload of the turn logic's move packet.
    virtual void SendMoveData(const void* data, int length) = 0;
    // The local player's count of time-outs in a row returns to 0.
    virtual void ClearLocalTimeOuts() = 0;
    // The turn logic passes the turn (index -1: to the next player in the order).
    virtual void NextTurn(int index) = 0;
    // The shell's score bars: the local player's on the bar of the bar order, the opponent's on
    // the other (0..1 each).
    virtual void SetScoreBars(float local, float opponent) = 0;
    // The shell's notice of that kind with the language text, formatted with the number.
    virtual void ShowNotice(int kind, int textId, int number) = 0;
};
