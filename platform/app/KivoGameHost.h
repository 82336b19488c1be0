// IKivoGameHost: what the hosted game's state needs of the platform application: the network
// session, the end of a match, the return to the menu and the achievements. CKivoplayApplication
// implements it; tests use a small fake.
#pragma once

#include "KolvarArray.h"

class CKivoAchievementStation;
class IKivoNetworkSession;

class IKivoGameHost {
public:
    virtual ~IKivoGameHost() {}

    // Null before the application created its session.
    virtual IKivoNetworkSession* GetNetworkSession() = 0;
    // Null when the achievements pack failed to load.
    virtual CKivoAchievementStation* GetAchievementStation() = 0;
    // The game result goes to the server; leaving non-zero leaves the match at once after sending.
    // Player ids in seat order; outcomes 1 won, 2 lost.
    virtual void SubmitMatchResult(const CKolvarArray<int>& playerIds, const CKolvarArray<int>& outcomes,
                                   int leaving) = 0;
    // Ends a match that is still running (the menu's part of leaving it).
    virtual void LeaveMatch() = 0;
    // Back to the menu; with logout non-zero the player is logged out first.
    virtual void ReturnToMenu(int logout) = 0;
};
