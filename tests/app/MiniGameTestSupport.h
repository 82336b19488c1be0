// Fixtures of the mini-game shell tests: the real platform application with its packs taken from
// the build's bin folder and its user data in a scratch home (a test body runs inside its start-up,
// while the window's graphics are current); a session whose game data goes over the loop-back
// relay; the test game CTestTurnGame, a small turn game on the shell; and the host state that drives
// the shell as the menu does.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "FakeGameHost.h"
#include "FakeNetworkSession.h"
#include "KivoDezeZerad.h"
#include "KivoMiniGameLogicObserver.h"
#include "KivoMiniGameState.h"
#include "KivoMiniGameTurnLogic.h"
#include "KivoState.h"
#include "KivoplayApplication.h"
#include "KolvarApplication.h"
#include "KolvarStatus.h"
#include "KolvarString.h"
#include "LoopbackRelay.h"
#include "UIActionMap.h"
#include "Widget.h"

#include "LeakCheckPause.h"

// The build's folder of shipped packs and the music.
inline std::string ShippedFolder()
{
    return std::string(KOLVAR_BINARY_DIR) + "/bin";
}

// One frame of the shell. The software GL driver compiles code of its own the first time a kind of
// draw runs, and the leak checker cannot trace those blocks to the driver: the first frame of each
// view (bit 0 the start screen, bit 1 the match view) is drawn unchecked, every later one checked.
inline void RenderShell(CKivoMiniGameState& shell, int& viewsDrawn)
{
    const int view = shell.IsInGameView() ? 2 : 1;
    const bool first = (viewsDrawn & view) == 0;
    viewsDrawn |= view;
    CLeakCheckPause pause(first);
    shell.Render();
}

// The platform application as the game runs it, with the program's folder moved to the build's
// bin folder: packs added by bare name and files next to the program are found there. Every pack
// added or removed and every return to the menu is recorded. With a state given, the start-up
// pushes it instead of the intro and title; the body runs at the end of the start-up.
class CShellTestApplication : public CKivoplayApplication {
public:
    int AddMediaPack(const CKolvarString& path, int plain, int scope) override
    {
        adds.push_back(Narrow(path));
        return CKivoplayApplication::AddMediaPack(plain ? path : InBin(path), 1, scope);
    }
    int RemoveMediaPack(const CKolvarString& path, int plain) override
    {
        removals.push_back(Narrow(path));
        return CKivoplayApplication::RemoveMediaPack(plain ? path : InBin(path), 1);
    }
    void ResolveAppPath(CKolvarString& out, const CKolvarString& name) override { out = InBin(name); }
    void ReturnToMenu(int logout) override
    {
        returns.push_back(logout);
        CKivoplayApplication::ReturnToMenu(logout);
    }
    int OnInit() override
    {
        int status = CKivoplayApplication::OnInit();
        initStatus = status;
        if (status == KE_OK && body)
            body(*this);
        return status;
    }
    // The paths of the packs now added, in order.
    std::vector<std::string> PackPaths() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < GetPackCount(); ++i)
            out.push_back(Narrow(GetPack(i)->path));
        return out;
    }

    std::function<void(CShellTestApplication&)> body;
    IKivoState* firstState = nullptr;
    std::vector<std::string> adds;
    std::vector<std::string> removals;
    std::vector<int> returns;
    int initStatus = -1;

protected:
    int PushStartStates() override { return firstState ? PushState(firstState) : KE_OK; }

private:
    static CKolvarString InBin(const CKolvarString& name)
    {
        return CKolvarString((ShippedFolder() + "/" + Narrow(name)).c_str());
    }
};

// A session of the match of players 101 (the local one) and 202, in that lobby order unless told
// otherwise, whose game data goes to the relay from seat 0.
class CRelaySession : public CFakeNetworkSession {
public:
    explicit CRelaySession(CLoopbackRelay* relay, bool localFirst = true) : m_relay(relay)
    {
        m_lobby.Init(1, 2);
        for (int seat = 0; seat < 2; ++seat) {
            CKivoPlayer* player = new CKivoPlayer();
            player->playerId = CLoopbackRelay::PlayerId(localFirst ? seat : 1 - seat);
            player->name = CKolvarString(player->playerId == 101 ? "Ilse" : "Marisol");
            m_lobby.AddPlayer(player);
        }
        lobby = &m_lobby;
        ownPlayerId = 101;
    }
    ~CRelaySession() override { m_lobby.Clear(); }
    void SendGameData(const char* data, int length) override
    {
        if (m_relay)
            m_relay->Send(0, data, length);
    }

private:
    CLoopbackRelay* m_relay;
    CDezeZerad m_lobby;
};

// A turn game on the shell: the first client starts the turns and sends an 8-byte seed, the other
// starts them once the seed is known; a tap on the own turn stops the timer, sends a 16-byte move,
// "animates" for 0.3 s and passes the turn, unless the opponent's turn start took it meanwhile; a
// move received is "animated" as long and then passes the turn too, as every client advances its
// own copy of the turns; a time-out, the own or the opponent's, passes it at once. Once the given
// number of moves by both sides together is reached by an own move, this client ends the match as
// won. Every game operation the shell calls is recorded.
class CTestTurnGame : public CKivoMiniGameState, public CKivoMiniGameLogicObserver {
public:
    enum : int { SEED_BYTES = 8, MOVE_BYTES = 16 };

    // ---- IKivoGameState identity ----
    int GetGameId() override { return 77; }
    CKolvarString GetGameVersion() override { return CKolvarString("1.0"); }
    CKolvarString GetGameTitle() override { return CKolvarString("Turn test"); }
    int GetMinPlayers() override { return 2; }
    int GetMaxPlayers() override { return 2; }
    int IsFullVersion() override { return 1; }
    CKolvarString GetApplicationKey() override { return CKolvarString(); }

    // ---- The game's operations ----
    int LoadGame() override
    {
        Note("LoadGame");
        return loadResult;
    }
    void UnloadGame() override
    {
        Note("UnloadGame");
        m_logic.Deinit();
    }
    int ResetGame() override
    {
        Note("ResetGame");
        return 1;
    }
    int UpdateGame(float seconds) override
    {
        if (m_bound) {
            m_logic.Update(seconds);
            if (m_animation > 0.0f) {
                m_animation -= seconds;
                if (m_animation <= 0.0f) {
                    m_animation = 0.0f;
                    FinishMove();
                }
            }
        }
        return 1;
    }
    void RenderGame() override { ++renderGameCalls; }
    void StartMatch(int first) override
    {
        Note("StartMatch " + std::to_string(first));
        m_logic.Init(this, this, first);
        m_bound = 1;
        moves = 0;
        if (first) {
            // The seed goes as move data of the first turn, which the others accept only once
            // that turn is current.
            Begin();
            const unsigned char seed[SEED_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8};
            m_logic.SendMoveData(seed, SEED_BYTES);
        }
    }
    int OnGamePointerDown(int button, int x, int y) override
    {
        Note("OnGamePointerDown " + std::to_string(x) + " " + std::to_string(y));
        if (!m_ready || m_animation > 0.0f || !m_logic.IsTurnOf(GetOwnPlayerId()) || m_logic.IsGameOver())
            return gamePointerResult;
        m_logic.StopTimer();
        unsigned char move[MOVE_BYTES];
        for (int i = 0; i < MOVE_BYTES; ++i)
            move[i] = (unsigned char)(0xA0 + moves + i);
        m_logic.SendMoveData(move, MOVE_BYTES);
        m_animation = 0.3f;
        m_ownMove = 1;
        ++moves;
        return 1;
    }
    int OnGamePointerMove(int, int x, int y) override
    {
        Note("OnGamePointerMove " + std::to_string(x) + " " + std::to_string(y));
        return gamePointerResult;
    }
    int OnGamePointerUp(int, int x, int y) override
    {
        Note("OnGamePointerUp " + std::to_string(x) + " " + std::to_string(y));
        return gamePointerResult;
    }
    int OnGameKeyDown(int keysym) override
    {
        Note("OnGameKeyDown " + std::to_string(keysym));
        return 1;
    }
    int OnGameResize(int width, int height) override
    {
        Note("OnGameResize " + std::to_string(width) + " " + std::to_string(height));
        return 1;
    }
    int IsGameAnimating() override { return animatingOverride || m_animation > 0.0f ? 1 : 0; }
    void CloseTutorial() override
    {
        Note("CloseTutorial");
        CKivoMiniGameState::CloseTutorial();
        // The shell's own form hides the tree; kept here so the tables do not depend on it.
        if (GetTutorialTree())
            GetTutorialTree()->SetVisible(false);
    }
    int GetMatchMusic(CKolvarString& file) override
    {
        if (matchMusic.empty())
            return 0;
        file = CKolvarString(matchMusic.c_str());
        return 1;
    }

    // ---- The turn logic's reports ----
    void OnMoveData(const void* data, int length) override
    {
        Note("move " + std::to_string(length));
        if (!m_ready && length == SEED_BYTES)
            Begin();
        else if (length == MOVE_BYTES) {
            ++moves;
            m_animation = 0.3f;
            m_ownMove = 0;
        }
    }
    void OnPlayerTimedOut(int playerId) override
    {
        Note("timed out " + std::to_string(playerId));
        if (!m_logic.IsGameOver())
            m_logic.NextTurn(-1);
    }
    void OnTurnPlayerLeft(int playerId) override { Note("left " + std::to_string(playerId)); }

    // ---- For the tests ----
    // Lines recorded since the last call, then forgotten.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    // The trees as the shell holds them, for tests that replace them with their own.
    CWidget*& NoticeTree() { return m_noticeTree; }
    CWidget*& ResultTree() { return m_resultTree; }
    CWidget*& TutorialTree() { return m_tutorialTree; }
    CWidget*& MatchTree() { return m_matchTree; }
    CWidget*& StartTree() { return m_startTree; }
    void SetInMatch(int inMatch) { m_inMatch = inMatch; }
    // Runs a named action of a tree's map (0 start screen, 1 notice box, 2 match screen, 3
    // tutorial) as a widget's event would: 1, or 0 when the map has no handler of that name.
    int Act(int tree, const char* name, CWidget* from)
    {
        WidgetEventHandler handler = Handler(tree, name);
        if (handler.IsEmpty())
            return 0;
        handler.Call(from);
        return 1;
    }
    bool HasAction(int tree, const char* name) { return !Handler(tree, name).IsEmpty(); }
    CKivoMiniGameTurnLogic& Logic() { return m_logic; }
    int IsReady() const { return m_ready; }

    int loadResult = 1;
    int gamePointerResult = 0;
    int animatingOverride = 0;
    int movesToEnd = 6;
    int moves = 0;
    int renderGameCalls = 0;
    std::string matchMusic;
    std::vector<std::string> log;

private:
    WidgetEventHandler Handler(int tree, const char* name)
    {
        CUIActionMap* maps[] = {m_startActions, m_noticeActions, m_matchActions, m_tutorialActions};
        if (tree < 0 || tree > 3 || !maps[tree])
            return WidgetEventHandler();
        return maps[tree]->Lookup(CKolvarString(name));
    }
    void Note(const std::string& line) { log.push_back(line); }
    void Begin()
    {
        m_ready = 1;
        m_logic.NextTurn(0);
    }
    void FinishMove()
    {
        if (m_ownMove && moves >= movesToEnd)
            m_logic.EndGame(1, 0);
        else if (!m_ownMove || m_logic.IsTurnOf(GetOwnPlayerId()))
            // An opponent that starts its turn before this move's animation ends has taken the
            // turn already: passing it again would hand it straight back to this client.
            m_logic.NextTurn(-1);
    }

    CKivoMiniGameTurnLogic m_logic;
    int m_bound = 0;
    int m_ready = 0;
    float m_animation = 0.0f;
    int m_ownMove = 0;
};

// The menu's part for a game state, as a state of the application's list: Init, Enter, the frames
// (the relay's delivery first, as the session's dispatch runs before the states) and the input go
// to the shell; a per-frame hook lets a test script the run and finish it.
class CShellHostState : public IKivoState {
public:
    CShellHostState(CKivoMiniGameState& shell, CLoopbackRelay* relay) : m_shell(shell), m_relay(relay) {}
    int Init(CKivoplayApplication* application) override
    {
        m_application = application;
        initStatus = m_shell.Init(application);
        return 1;
    }
    void Deinit() override { m_shell.Deinit(); }
    int Enter() override
    {
        enterStatus = m_shell.Enter();
        return enterStatus;
    }
    void Leave() override { m_shell.Leave(); }
    int Update(float seconds) override
    {
        ++frames;
        if (m_relay) {
            m_relay->Frame();
        }
        m_shell.Update(seconds);
        if (onFrame)
            onFrame(*this);
        return 1;
    }
    void Render() override { RenderShell(m_shell, m_viewsDrawn); }
    int OnResize(int width, int height) override { return m_shell.OnResize(width, height); }
    int OnPointerDown(int button, int x, int y) override { return m_shell.OnPointerDown(button, x, y); }
    int OnPointerMove(int button, int x, int y) override { return m_shell.OnPointerMove(button, x, y); }
    int OnPointerUp(int button, int x, int y) override { return m_shell.OnPointerUp(button, x, y); }
    int OnKeyDown(int keysym) override { return m_shell.OnKeyDown(keysym); }

    std::function<void(CShellHostState&)> onFrame;
    int frames = 0;
    int initStatus = -1;
    int enterStatus = -1;

private:
    CKivoMiniGameState& m_shell;
    CLoopbackRelay* m_relay;
    CKivoplayApplication* m_application = nullptr;
    int m_viewsDrawn = 0;
};
