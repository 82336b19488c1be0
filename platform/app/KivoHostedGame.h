// CKivoHostedGame: the hosted game the program starts with while the gem game's own state is not
// part of it: the gem game's identity over the hosted-game interface's defaults. It has no screen
// and plays no match; the platform around it (intro, title, menu) runs as it will with the game.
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
