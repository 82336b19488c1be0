// IKivoTurnLogicHost: everything the turn logic of a match reaches outside itself: the match shell's
// sounds, notices, turn indicator and result, the game state's player list, own id and game-data
// link, and the application's idle reset and vibration. The mini-game shell implements it (its
// player list, own id, SendGameData and SubmitMatchResult are those of IKivoGameState), so a
// turn logic runs headless behind any implementation: tests bind two of them over a relay.
#pragma once

#include "KolvarArray.h"

class CKivoMiniGameTurnLogic;
class CKivoPlayer;
class CKolvarString;

class IKivoTurnLogicHost {
public:
    // The shell's sounds that the turn logic plays.
    enum : int { SOUND_YOUR_TURN = 0, SOUND_HURRY_UP = 1, SOUND_TIMES_UP = 2 };
    // The notices it shows: the own turn began, hurry, the own time ran out, another player began.
    enum : int { NOTICE_OWN_TURN = 1, NOTICE_HURRY = 2, NOTICE_OWN_TIME_OUT = 3, NOTICE_OTHER_TURN = 4 };

    virtual ~IKivoTurnLogicHost() {}

    // ---- The match shell ----
    // The turn logic now bound to the shell (not owned).
    virtual void SetTurnLogic(CKivoMiniGameTurnLogic* turnLogic) = 0;
    // Highlights the seat whose turn it is; -1 = none.
    virtual void SetTurnIndicator(int seat) = 0;
    // loop non-zero plays the sound looped.
    virtual void PlaySound(int index, int loop) = 0;
    virtual void StopSound(int index) = 0;
    // Shows or queues a notice; a given text is the shell's from then on (the turn logic gives none).
    virtual void ShowNotice(int id, CKolvarString* text) = 0;
    virtual void ClearNotices() = 0;
    // The match ended: the shell shows the result and submits it. Ids in seat order, outcomes
    // 1 won, 2 lost.
    virtual void OnGameOver(int result, const CKolvarArray<int>& playerIds, const CKolvarArray<int>& outcomes,
                            int leaving) = 0;

    // ---- The game state ----
    virtual int GetPlayerCount() = 0;
    // Null outside 0 .. GetPlayerCount() - 1.
    virtual CKivoPlayer* GetPlayer(int index) = 0;
    virtual int GetOwnPlayerId() = 0;
    // Game data to the other players of the match; the bytes are copied before this returns.
    virtual void SendGameData(const void* data, int length) = 0;
    virtual void SubmitMatchResult(const CKolvarArray<int>& playerIds, const CKolvarArray<int>& outcomes,
                                   int leaving) = 0;

    // ---- The application ----
    // The player is active: restart the application's idle clock.
    virtual void ResetIdle() = 0;
    // One vibration of the device, when the player has vibration on.
    virtual void Vibrate() = 0;
};
