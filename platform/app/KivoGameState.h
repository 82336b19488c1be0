// IKivoGameState: the contract between the platform client and the game it hosts. The game tells
// the platform who it is (identity, version, title, player limits, edition, application key), the
// platform passes it the events of a match, and the game reaches the platform's services through it
// (the session's lobby list and own id, game data to the other players, the match result,
// achievements, the web-link suffix). The game's factory makes exactly one object of a class
// derived from it; the menu state initialises it, drives it and deletes it. It is not on the
// application's state list.
//
// Operations marked pure must be implemented by the game; the others have the platform's default.
#pragma once

#include "KivoState.h"
#include "KolvarArray.h"
#include "KolvarString.h"

class CKivoLanguage;
class CKivoPlayer;
class IKivoGameHost;
class IKivoNetworkSession;
struct CKivoChatRecord;

class IKivoGameState : public IKivoState {
public:
    IKivoGameState() = default;

    // Reloads the game's own language pack for the code: its Load status; 3 without an own pack.
    int OnLanguageChanged(const CKolvarString& code) override;

    // ---- Identity ----
    virtual int GetGameId() = 0;
    // "Ravu" unless the game has a reseller of its own.
    virtual CKolvarString GetResellerId();
    virtual CKolvarString GetGameVersion() = 0;
    virtual CKolvarString GetGameTitle() = 0;
    virtual int GetMinPlayers() = 0;
    virtual int GetMaxPlayers() = 0;
    // Non-zero for the full edition (adverts only for 0).
    virtual int IsFullVersion() = 0;
    // The game's own setting of 31 characters; never printed.
    virtual CKolvarString GetApplicationKey() = 0;

    // ---- Menu and match events ----
    virtual void OnMenuOpened() = 0;
    virtual void OnMenuClosed() = 0;
    // Quick play: leaves a running match and the game link, then asks the lobby for a room:
    // SendEnterRoom's result. With the lobby link down the wait stops and the player goes back to
    // the menu, logged out: 1. 0 without an application.
    virtual int FindMatch();
    // Leaves the room queue: SendLeaveRoom's result; 0 without a session.
    virtual int LeaveQueue();
    virtual void StopWaiting() = 0;
    // first non-zero: this client opens the match.
    virtual void OnMatchStarted(int first) = 0;
    virtual void OnMatchClosed() = 0;
    // Another player left the match (never the own id).
    virtual void OnPlayerLeft(int playerId) = 0;
    // For the clock drawn on the menu's platform button.
    virtual float GetTurnTimerFraction() = 0;
    // 0; adverts wait while a game says 1.
    virtual int IsMatchActive();
    // 0; non-zero while the game shows a box that takes the whole screen's attention (waiting for
    // an opponent, the opponent left, the result): the menu's hints keep out of its way.
    virtual int IsModalShown();
    // Game data to the other players of the match through the session's game link.
    virtual void SendGameData(const void* data, int length);
    // A game-data message relayed by the game server.
    virtual void OnGameData(const void* data, int length) = 0;
    // Player ids in seat order, outcomes 1 won, 2 lost; leaving non-zero leaves the match at once.
    virtual void SubmitMatchResult(const CKolvarArray<int>& playerIds, const CKolvarArray<int>& outcomes,
                                   int leaving);
    // expected is 1 while a return to the menu runs or after the match result was submitted.
    virtual void OnGameConnectionClosed(int expected) = 0;
    // expected is 1 while a return to the menu runs.
    virtual void OnConnectionClosed(int expected) = 0;

    // ---- Platform services ----
    // A copy of the session's web-link suffix; empty without a session.
    virtual CKolvarString GetUrlSuffix();
    // -1 without a session.
    virtual int GetOwnPlayerId();
    // The lobby's players of the current room or match; 0 without a session.
    virtual int GetPlayerCount();
    // The lobby's player at the index; null without a session or outside the list.
    virtual CKivoPlayer* GetPlayer(int index);
    // Unlocks an achievement of this game at the local time now and saves the unlocked list: 1 also
    // when it was unlocked already (its first time stays); 0 when the station, the game's group or
    // the achievement is missing (nothing is written then).
    virtual int UnlockAchievement(int id);
    // The achievement's unlocked flag; 0 when anything is missing.
    virtual int IsAchievementUnlocked(int id);
    // A received chat record of kind 2 offered to the game before the menu shows it; non-zero means
    // the game took it. 0.
    virtual int OfferChatRecord(const CKivoChatRecord& record, int incoming);
    // The game's downloadable data files are present and verified. Nothing.
    virtual void OnGameDataReady();
    // After a theme change; 1.
    virtual int RebuildUI();

    // Stores the application when none is stored yet.
    void SetApplication(IKivoGameHost* application);
    IKivoGameHost* GetApplication() const { return m_application; }
    // The game's own texts, or null (the gem game has none).
    CKivoLanguage* GetOwnLanguage() const { return m_ownLanguage; }

protected:
    // The session, or null without an application or before it made one.
    IKivoNetworkSession* Session() const;

    CKivoLanguage* m_ownLanguage = nullptr;  // not owned
    IKivoGameHost* m_application = nullptr;  // not owned
};
