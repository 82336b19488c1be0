// A network session for the platform's tests that connects nothing: the status word, the lobby,
// the own id and the web-link suffix are the test's to set, and the few requests the game
// framework makes (rooms, the game link, game data) are recorded one line each; every other
// operation does nothing.
#pragma once

#include <string>
#include <vector>

#include "KivoDezeZerad.h"
#include "KivoNetworkSession.h"
#include "KolvarString.h"

// Tests steer this session through its public fields, which the getters return unchanged, and read
// back calls and gameData afterwards. No method stores an observer or runs a callback, so code
// waiting for a reply must be driven by the test itself. Derived fakes override single methods to
// add behaviour.
class CFakeNetworkSession : public IKivoNetworkSession {
public:
    // Connect and the disconnect calls leave this alone, so a test that needs a status change must
    // assign the new value itself.
    int status = 0;
    // Borrowed: nothing here deletes it, so the test keeps it alive for as long as the session may
    // be asked for it.
    CDezeZerad* lobby = nullptr;
    int ownPlayerId = 0;
    CKolvarString urlSuffix;
    // What SendEnterRoom returns. Setting another value changes the answer but not the recording.
    int enterRoomResult = 1;
    int leaveRoomResult = 1;
    // One list for all recorded requests, so it also shows their order relative to each other,
    // such as "leave room" before "disconnect game".
    std::vector<std::string> calls;
    // One element per SendGameData call, in call order. Its index differs from the index in calls
    // as soon as another request is recorded in between.
    std::vector<std::vector<char>> gameData;

    // Reports 1 without keeping either pointer, so both may be destroyed before the session.
    int Init(IKivoSessionHost* application, StatusObserver* statusObserver) override { return 1; }
    void Shutdown() override {}
    void Connect(const CKolvarString& host, int port, LoginObserver* loginObserver) override {}
    void Disconnect() override {}
    void DisconnectLobby() override {}
    void DisconnectGame() override { calls.push_back("disconnect game"); }
    void Update(float seconds) override {}
    // The pointer is dropped here, as in the other add methods, so the matching remove has nothing
    // to undo.
    void AddStatusObserver(StatusObserver* observer) override {}
    void RemoveStatusObserver(StatusObserver* observer) override {}
    void AddLobbyObserver(LobbyObserver* observer) override {}
    void RemoveLobbyObserver(LobbyObserver* observer) override {}
    void AddGameObserver(GameObserver* observer) override {}
    void RemoveGameObserver(GameObserver* observer) override {}
    void AddAdvertisementObserver(AdvertisementObserver* observer) override {}
    void RemoveAdvertisementObserver(AdvertisementObserver* observer) override {}
    int GetStatus() override { return status; }
    CDezeZerad* GetLobby() override { return lobby; }
    // Stays 0 even after SendEnterRoom has returned 1. A test that needs to be in a room overrides
    // this.
    int IsInRoom() override { return 0; }
    int GetOwnPlayerId() override { return ownPlayerId; }
    int64_t GetGameSessionId() override { return 0; }
    // Returns a reference, so it needs an object that lives as long as the session; a temporary
    // string would dangle.
    const CKolvarString& GetToken() override { return m_empty; }
    const CKolvarString& GetUrlSuffix() override { return urlSuffix; }
    const CKolvarString& GetLinkCheck() override { return m_empty; }
    int GetLobbyPort() override { return 0; }
    int IsHostReachable(const CKolvarString& host) override { return 0; }
    // Returns 0 and leaves the observer uncalled, so no login result ever arrives through it.
    int SendLogin(const CKolvarString& userName, const CKolvarString& passwordDigest, LoginObserver* observer) override
    {
        return 0;
    }
    int SendExternalLogin(int type, const CKolvarString& text1, const CKolvarString& text2, const CKolvarString& text3, const CKolvarString& text4, LoginObserver* observer) override
    {
        return 0;
    }
    int RequestLoginNonce(const CKolvarString& userName, LoginObserver* observer) override { return 0; }
    void SendConfirmUserName(const CKolvarString& name, LoginObserver* observer) override {}
    void SendConfirmEmail(const CKolvarString& accountName, const CKolvarString& email, const CKolvarString& passwordDigest, int externalType, const CKolvarString& externalToken, const CKolvarString& externalId, LoginObserver* observer) override {}
    void SendLogout() override {}
    void SendMessage3(const CKolvarString& first, const CKolvarString& second, const CKolvarString& third, const CKolvarString& fourth, const CKolvarString& fifth, int value5) override {}
    int SendMessage36(int value0, const CKolvarString& text1, const CKolvarString& text2, const CKolvarString& text3, const CKolvarString& text4, int value5, LoginObserver* observer) override
    {
        return 0;
    }
    void SendMessage82(const CKolvarString& text0, const CKolvarString& text1, LoginObserver* observer) override {}
    void RequestAvailableLanguages() override {}
    void RequestLanguagePack(const CKolvarString& code, const CKolvarString& scope) override {}
    void RequestThemePack() override {}
    void ChangeLanguage(const CKolvarString& code) override {}
    // The callback is not run, so whatever user points to is neither read nor released here.
    void RequestKeyValue(const CKolvarString& key, KeyValueCallback callback, void* user) override {}
    int SendEnterRoom(int roomRequest, int maxPlayers) override
    {
        // Recorded before the result is returned, so an attempt answered with a failure value is
        // listed too. Room request 5 with 2 players gives "enter room 5 2".
        calls.push_back("enter room " + std::to_string(roomRequest) + " " + std::to_string(maxPlayers));
        return enterRoomResult;
    }
    int SendLeaveRoom() override
    {
        calls.push_back("leave room");
        return leaveRoomResult;
    }
    void SendChallenge(const CKolvarArray<int>& playerIds, const CKolvarString& text) override {}
    void AnswerChallenge(int challengerId, int answer, const CKolvarString& text) override {}
    void SendFollowRequest(int playerId, int kind, int value, const CKolvarString& text) override {}
    void BlockUser(int playerId, int flag) override {}
    // Returns 0 as the query's number and delivers no players, whatever the filter or range.
    int64_t QueryPlayers(int kind, const CKolvarString& filter, int value4, int value5, int offset, int count, PlayerQueryCallback callback, void* user) override
    {
        return 0;
    }
    void QueryGamePlayers(PlayerQueryCallback callback, void* user) override {}
    void CancelPlayerQueries() override {}
    void CancelPlayerQuery(int offset) override {}
    void RequestPlayerImage(int value0, int value1, const CKolvarString& text, PlayerImageCallback callback, void* user) override {}
    void RequestTournamentScores(const CKolvarArray<int>& playerIds, int kind, int flag) override {}
    void RequestRecentResults(int count, int third) override {}
    void RequestAchievementList(int value0, int value1, int value2, int value3) override {}
    void RequestImageAndLink(const CKolvarString& key, const CKolvarString& text) override {}
    void RequestCoinBalance() override {}
    void RequestItemList(int listKind) override {}
    void SendItemsLoaded() override {}
    void RequestShopItems(int listKind, int pageSize, int offset) override {}
    void RequestShopItemImages(const CKolvarArray<int>& itemIds, int size) override {}
    void SetItemEnabled(int itemId, int flag) override {}
    void RequestBuyItem(int itemId, int kind) override {}
    void ConfirmBuyItem(int value0, int value1, const CKolvarArray<int>* itemIds) override {}
    void ConfirmBuyPlayerItems(int playerId, int value1, const CKolvarArray<int>& itemIds) override {}
    void RequestPlayerGiftItems(int playerId) override {}
    void RequestGameDataChunk(int fileId, int offset, int length) override {}
    void SendValuePair(int value0, int value1) override {}
    // Not recorded in calls; a test that counts closed adverts overrides it.
    void SendAdvertisementClosed() override {}
    void SendGameData(const char* data, int length) override
    {
        calls.push_back("game data " + std::to_string(length));
        // Copies the bytes, so the caller may reuse its buffer at once. The length must not be
        // negative, since data and data + length are taken as a range; 0 stores an empty vector
        // and still adds a line to calls.
        gameData.emplace_back(data, data + length);
    }
    void SendGameReady() override {}
    void SendGameResult(const CKolvarArray<int>& playerIds, const CKolvarArray<int>& results, int flag) override {}
    // Leaves no trace in calls, unlike SendLeaveRoom and DisconnectGame.
    void LeaveGame(int stay) override {}
    void SendChatMessage(const CKivoChatRecord* record) override {}
    void SendKeepAlive() override {}

private:
    // Backs the getters that return a string reference but have no field for the test to set.
    CKolvarString m_empty;
};
