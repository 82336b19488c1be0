// The application as the hosted game's state sees it, for tests: a session and an achievement
// station of the test's choice, and one line recorded per service called.
#pragma once

#include <string>
#include <vector>

#include "KivoGameHost.h"
#include "KolvarArray.h"

class CFakeGameHost : public IKivoGameHost {
public:
    IKivoNetworkSession* GetNetworkSession() override { return session; }
    CKivoAchievementStation* GetAchievementStation() override { return station; }
    void SubmitMatchResult(const CKolvarArray<int>& ids, const CKolvarArray<int>& outcomes, int leaving) override
    {
        std::string line = "submit";
        for (int i = 0; i < ids.count; ++i)
            line += " " + std::to_string(ids.data[i]) + "=" + (i < outcomes.count ? std::to_string(outcomes.data[i]) : "?");
        calls.push_back(line + " leaving " + std::to_string(leaving));
    }
    void LeaveMatch() override { calls.push_back("leave match"); }
    void ReturnToMenu(int logout) override { calls.push_back("return to menu " + std::to_string(logout)); }

    IKivoNetworkSession* session = nullptr;
    CKivoAchievementStation* station = nullptr;
    std::vector<std::string> calls;
};
