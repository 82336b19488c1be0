// CKivoHostedGame: a hosted game with the gem game's identity over the hosted-game interface's
// defaults and nothing else: no screen, no match. The platform tests start the application with it
// where the game itself does not matter.
#pragma once

#include "KivoGameState.h"

class CKivoHostedGame : public IKivoGameState {
public:
    CKivoHostedGame() = default;

    int Init(CKivoplayApplication* application) override;
    void Deinit() override {}
    int Enter() override { return 1; }
    void Leave() override {}
    int Update(float seconds) override { return 0; }
    void Render() override {}

    int GetGameId() override { return 28; }
    CKolvarString GetGameVersion() override { return CKolvarString("2.15"); }
    CKolvarString GetGameTitle() override { return CKolvarString("Zuzudeve Capture"); }
    int GetMinPlayers() override { return 2; }
    int GetMaxPlayers() override { return 2; }
    int IsFullVersion() override { return 0; }
    // The installation's key (kivoplay.xml), through the application.
    CKolvarString GetApplicationKey() override;

    void OnMenuOpened() override {}
    void OnMenuClosed() override {}
    void StopWaiting() override {}
    void OnMatchStarted(int first) override {}
    void OnMatchClosed() override {}
    void OnPlayerLeft(int playerId) override {}
    float GetTurnTimerFraction() override { return 0.0f; }
    void OnGameData(const void* data, int length) override {}
    void OnGameConnectionClosed(int expected) override {}
    void OnConnectionClosed(int expected) override {}

    void SetKeySource(CKivoplayApplication* application) { m_keySource = application; }

private:
    CKivoplayApplication* m_keySource = nullptr;
};
