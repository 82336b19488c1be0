// IKivoNetworkSession: the platform client's one connection to the lobby and game servers, as the
// application, the game framework, the advertisement, the menu and the login controller see it.
// The network layer above this one implements it (CKivoNetworkSession); the observer interfaces
// are nested here so that CKivoNetworkSession::StatusObserver and the others keep their names.
//
// Status word (GetStatus): the low byte is the connection state, the second byte 256 while the game
// link is up, else 0. Connection states:
//   0 no lobby connection   2 connecting                 1 lobby link up, Connect [0] sent
//   3 the server accepted   4 a login was sent           5 logged in
// Everything runs on the main thread. Observers may send requests, disconnect or change the
// observer sets from inside a call. Texts and byte arrays handed to an observer are valid only
// during the call; element numbers are those of the received message's layout.
#pragma once

#include <cstdint>

#include "KivoChatRecord.h"
#include "KolvarArray.h"
#include "KolvarString.h"

// Records of received lists, defined with the protocol codec.
struct AchievementInfo;
struct BuyItemPlayerInfo;
struct GroupListItem;
struct ItemData;
struct PlayerListItem;
struct ShopGroupData;
struct ShopItemData;
struct UserTournamentScores;
class RecentResultRecord;

class CDezeZerad;
class CKolvarSurface;
class IKivoSessionHost;

class IKivoNetworkSession {
public:
    // Connection state changes and server notifications.
    class StatusObserver {
    public:
        virtual ~StatusObserver() {}
        // The status low byte changed; state 0..5.
        virtual void OnConnectionStateChanged(IKivoNetworkSession* session, int state) = 0;
        // The status second byte changed; state 256 or 0.
        virtual void OnGameConnectionStateChanged(IKivoNetworkSession* session, int state) = 0;
        // Notification [45]: elements [0], [2] (the toast kind), [1] (the text).
        virtual void OnNotification(IKivoNetworkSession* session, int first, int third, const CKolvarString& text) = 0;
    };

    // Everything the lobby reports; the application hands it on to the menu. The first seven
    // receive the session, the others do not.
    class LobbyObserver {
    public:
        virtual ~LobbyObserver() {}
        // LobbyPlayers [8] elements [1], [2] (a game id) and [3] (a status; -1 when absent).
        virtual void OnLobbyPlayers(IKivoNetworkSession* session, int value1, int gameId, int status) = 0;
        // Never called by the session.
        virtual void OnLobbyEvent1(IKivoNetworkSession* session) = 0;
        // Follow [21] or FollowStatus [22] (whose kind arrives raised by 2).
        virtual void OnFollowChanged(IKivoNetworkSession* session, int playerId, int kind, int value,
                                     const CKolvarString& text, const CKolvarString& secondText) = 0;
        // RecentResults [75]: one call per record, index counting from 0.
        virtual void OnRecentResult(IKivoNetworkSession* session, int index, const RecentResultRecord& record) = 0;
        // ChallengeReceived [39] elements [1] to [5].
        virtual void OnChallengeReceived(IKivoNetworkSession* session, int challengerId, const CKolvarString& name,
                                         const CKolvarString& secondText, int value4, int value5) = 0;
        // ChallengeAnswer [40]: the answering player, its name, the second text, the answer.
        virtual void OnChallengeAnswer(IKivoNetworkSession* session, int playerId, const CKolvarString& name,
                                       const CKolvarString& secondText, int answer) = 0;
        // The image of the player whose challenge was received last.
        virtual void OnChallengerImage(IKivoNetworkSession* session, int playerId, const char* image, int length) = 0;
        // SessionFlags [71] element [0].
        virtual void OnSessionFlags(int flags) = 0;
        // GameDataFileList [87].
        virtual void OnGameDataFileList(const CKolvarArray<ItemData>& files) = 0;
        // GameDataChunk [89] with data: file id, offset, the bytes and element [3].
        virtual void OnGameDataChunk(int fileId, int offset, const char* data, int length, int value3) = 0;
        // CoinBalance [91]; -1 when absent.
        virtual void OnCoinBalance(int amount) = 0;
        // ItemList [93].
        virtual void OnItemList(int listKind, const CKolvarArray<ShopGroupData>& groups) = 0;
        // ShopItems [97] elements [0], [1] and the items.
        virtual void OnShopItems(int value0, int value1, const CKolvarArray<ShopItemData>& items) = 0;
        // ShopItemImage [100] elements [0], [1] and the image.
        virtual void OnShopItemImage(int value0, int value1, const char* image, int length) = 0;
        // BuyItemResponse [103].
        virtual void OnBuyItemResponse(int value0, int value1, const CKolvarString& text,
                                       const CKolvarArray<BuyItemPlayerInfo>& players) = 0;
        // ConfirmBuyItemResponse [105].
        virtual void OnConfirmBuyItemResponse(int value0, int value1, const CKolvarString& text) = 0;
        // UpdateItemStateResponse [106].
        virtual void OnUpdateItemStateResponse(int value0, int value1, const CKolvarString& text, int value3) = 0;
        // PlayerGiftItems [114].
        virtual void OnPlayerGiftItems(int value0, const CKolvarString& text, const CKolvarArray<ShopItemData>& gifts) = 0;
        // ConfirmBuyPlayerItemsResponse [116].
        virtual void OnConfirmBuyPlayerItemsResponse(int value0, int value1, const CKolvarString& text) = 0;
        // AchievementList [11].
        virtual void OnAchievementList(int value0, int value1, int value2, const CKolvarArray<AchievementInfo>& list,
                                       int value4) = 0;
        // TournamentScores [16].
        virtual void OnTournamentScores(const CKolvarArray<CKolvarString>& names,
                                        const CKolvarArray<UserTournamentScores>& scores, int value2) = 0;
        // ImageAndLink [52]: the key, the image (length first), then elements [2], [3], [4].
        virtual void OnImageAndLink(const CKolvarString& key, int imageLength, const char* image,
                                    const CKolvarString& link, const CKolvarString& label,
                                    const CKolvarString& text4) = 0;
    };

    // The match on the game link.
    class GameObserver {
    public:
        virtual ~GameObserver() {}
        // GameData [13]: the bytes are the session's game-data buffer.
        virtual void OnGameData(IKivoNetworkSession* session, const char* data, int length) = 0;
        // GameStart [12] on the game link, after the lobby list was merged.
        virtual void OnGameStarted(IKivoNetworkSession* session, int ownPlayerId, int first) = 0;
        // PlayerLeft [72] of the current match.
        virtual void OnPlayerLeft(IKivoNetworkSession* session, int playerId) = 0;
    };

    // AdvertisementInfo [80], its ten elements in order, the image as length then bytes.
    class AdvertisementObserver {
    public:
        virtual ~AdvertisementObserver() {}
        virtual void OnAdvertisementInfo(const CKolvarString& text, const CKolvarString& clickLink, int imageLength,
                                         const char* image, int validity, int closingDelay,
                                         const CKolvarArray<int>& frameDurations, const CKolvarString& okLink,
                                         int flags, const CKolvarString& title, const CKolvarString& titleLink) = 0;
    };

    // The answers to a login or account request; only the pending login observer is called.
    class LoginObserver {
    public:
        virtual ~LoginObserver() {}
        // ConnectACK [2] with result -1: the client must be updated from url.
        virtual void OnUpdateRequired(IKivoNetworkSession* session, const CKolvarString& url) = 0;
        // A refused Connect or login, an empty nonce, a failed lobby connection, the login time-out.
        virtual void OnLoginError(IKivoNetworkSession* session, const CKolvarString& text) = 0;
        // LoginNonce [58] with a non-empty nonce.
        virtual void OnLoginNonce(IKivoNetworkSession* session, const CKolvarString& nonce) = 0;
        // LoginAnswer [6] accepted: elements [0], [3] (name), [1] (session token), [2], [5], [4].
        virtual void OnLoggedIn(IKivoNetworkSession* session, int ownPlayerId, const CKolvarString& name,
                                const CKolvarString& token, const CKolvarString& text2, const CKolvarString& text5,
                                int value4) = 0;
        // ConfirmUserNameACK [108].
        virtual void OnConfirmUserNameResult(IKivoNetworkSession* session, int result, const CKolvarString& text) = 0;
        // ConfirmEmailACK [110].
        virtual void OnConfirmEmailResult(IKivoNetworkSession* session, int result, const CKolvarString& text) = 0;
        // Never called by the session.
        virtual void OnLoginEvent6(IKivoNetworkSession* session) = 0;
        virtual void OnLoginEvent7(IKivoNetworkSession* session) = 0;
        virtual void OnUserNameRequired(IKivoNetworkSession* session) = 0;
    };

    // A player-list answer (groups or one player record) or, with kind 0 and index the player id,
    // the image of a listed player.
    typedef void (*PlayerQueryCallback)(void* user, int kind, int index, int total,
                                        const CKolvarArray<GroupListItem>* groups, const PlayerListItem* player,
                                        const char* image, int imageLength);
    // The answer to RequestPlayerImage: a surface the callback takes, or null after the time-out.
    typedef void (*PlayerImageCallback)(CKolvarSurface* surface, const CKolvarString& text, void* user);
    // KeyValue [17] for a key registered with RequestKeyValue.
    typedef int (*KeyValueCallback)(const CKolvarString& key, const CKolvarString& value, void* user);

    virtual ~IKivoNetworkSession() {}

    // ---- Life and links ----
    // 1; 0 without an application, 7 without memory, else the failing part's status.
    virtual int Init(IKivoSessionHost* application, StatusObserver* statusObserver) = 0;
    // Closes both links and frees the engines and the lobby list; run again by the destructor.
    virtual void Shutdown() = 0;
    // Opens the lobby link; the login observer becomes the pending one. A successful connect has
    // sent Connect [0] (state 1) when this returns; a failure arrives as an event in a later frame.
    virtual void Connect(const CKolvarString& host, int port, LoginObserver* loginObserver) = 0;
    // DisconnectGame, then DisconnectLobby.
    virtual void Disconnect() = 0;
    virtual void DisconnectLobby() = 0;
    virtual void DisconnectGame() = 0;
    // Once per frame: idle, login and image timers, keep-alives.
    virtual void Update(float seconds) = 0;

    virtual void AddStatusObserver(StatusObserver* observer) = 0;
    virtual void RemoveStatusObserver(StatusObserver* observer) = 0;
    virtual void AddLobbyObserver(LobbyObserver* observer) = 0;
    virtual void RemoveLobbyObserver(LobbyObserver* observer) = 0;
    virtual void AddGameObserver(GameObserver* observer) = 0;
    virtual void RemoveGameObserver(GameObserver* observer) = 0;
    virtual void AddAdvertisementObserver(AdvertisementObserver* observer) = 0;
    virtual void RemoveAdvertisementObserver(AdvertisementObserver* observer) = 0;

    // ---- State ----
    virtual int GetStatus() = 0;
    // The players of the current room or match (owned by the session).
    virtual CDezeZerad* GetLobby() = 0;
    virtual int IsInRoom() = 0;
    // Own player id from the last LoginAnswer (its error code after a refused login).
    virtual int GetOwnPlayerId() = 0;
    // The match named by the last GameStart on the lobby link.
    virtual int64_t GetGameSessionId() = 0;
    // The session token; never to be printed.
    virtual const CKolvarString& GetToken() = 0;
    // "&game=G[&release=R]&rid=S", appended to the platform's web links.
    virtual const CKolvarString& GetUrlSuffix() = 0;
    // The 32 lower-case hex digits that web links carry with the token; never to be printed.
    virtual const CKolvarString& GetLinkCheck() = 0;
    // The lobby link's port while it is connected, else 0.
    virtual int GetLobbyPort() = 0;
    virtual int IsHostReachable(const CKolvarString& host) = 0;

    // ---- Login and account (login controller) ----
    // Login [5]: 1 sent (state 4, login timer started), 0 in state 0 or without a lobby engine.
    virtual int SendLogin(const CKolvarString& userName, const CKolvarString& passwordDigest,
                          LoginObserver* observer) = 0;
    // ExternalLogin [111]; as SendLogin.
    virtual int SendExternalLogin(int type, const CKolvarString& text1, const CKolvarString& text2,
                                  const CKolvarString& text3, const CKolvarString& text4,
                                  LoginObserver* observer) = 0;
    // LoginNonceRequest [57]: 1 sent, 0 refused (another observer pending, no lobby engine).
    virtual int RequestLoginNonce(const CKolvarString& userName, LoginObserver* observer) = 0;
    virtual void SendConfirmUserName(const CKolvarString& name, LoginObserver* observer) = 0;
    virtual void SendConfirmEmail(const CKolvarString& accountName, const CKolvarString& email,
                                  const CKolvarString& passwordDigest, int externalType,
                                  const CKolvarString& externalToken, const CKolvarString& externalId,
                                  LoginObserver* observer) = 0;
    virtual void SendLogout() = 0;
    virtual void SendMessage3(const CKolvarString& first, const CKolvarString& second, const CKolvarString& third,
                              const CKolvarString& fourth, const CKolvarString& fifth, int value5) = 0;
    virtual int SendMessage36(int value0, const CKolvarString& text1, const CKolvarString& text2,
                              const CKolvarString& text3, const CKolvarString& text4, int value5,
                              LoginObserver* observer) = 0;
    virtual void SendMessage82(const CKolvarString& text0, const CKolvarString& text1, LoginObserver* observer) = 0;

    // ---- Languages, themes, settings ----
    virtual void RequestAvailableLanguages() = 0;
    virtual void RequestLanguagePack(const CKolvarString& code, const CKolvarString& scope) = 0;
    virtual void RequestThemePack() = 0;
    virtual void ChangeLanguage(const CKolvarString& code) = 0;
    // GetKeyValue [25]; callback and user are registered under the key once.
    virtual void RequestKeyValue(const CKolvarString& key, KeyValueCallback callback, void* user) = 0;

    // ---- Rooms, challenges, players (game framework, menu) ----
    // EnterRoom [7] (LeaveRoom [9] first when in a room): 1 sent, 0 without a lobby engine.
    virtual int SendEnterRoom(int roomRequest, int maxPlayers) = 0;
    // LeaveRoom [9]: 1 sent, 0 when not in a room or without a lobby engine.
    virtual int SendLeaveRoom() = 0;
    virtual void SendChallenge(const CKolvarArray<int>& playerIds, const CKolvarString& text) = 0;
    virtual void AnswerChallenge(int challengerId, int answer, const CKolvarString& text) = 0;
    // kind 1 Follow [21], kind 3 FollowStatus [22]; any other kind sends nothing.
    virtual void SendFollowRequest(int playerId, int kind, int value, const CKolvarString& text) = 0;
    virtual void BlockUser(int playerId, int flag) = 0;
    // QueryPlayers [19]: the key (kind << 32 | offset), or -1 when that query is pending already.
    virtual int64_t QueryPlayers(int kind, const CKolvarString& filter, int value4, int value5, int offset, int count,
                                 PlayerQueryCallback callback, void* user) = 0;
    virtual void QueryGamePlayers(PlayerQueryCallback callback, void* user) = 0;
    virtual void CancelPlayerQueries() = 0;
    // Forgets the pending query of kind 0 at offset.
    virtual void CancelPlayerQuery(int offset) = 0;
    virtual void RequestPlayerImage(int value0, int value1, const CKolvarString& text, PlayerImageCallback callback,
                                    void* user) = 0;
    virtual void RequestTournamentScores(const CKolvarArray<int>& playerIds, int kind, int flag) = 0;
    // GetRecentResults [74]; third is sent only when 0 or more.
    virtual void RequestRecentResults(int count, int third) = 0;
    virtual void RequestAchievementList(int value0, int value1, int value2, int value3) = 0;
    virtual void RequestImageAndLink(const CKolvarString& key, const CKolvarString& text) = 0;

    // ---- Shop, coins, game data ----
    virtual void RequestCoinBalance() = 0;
    virtual void RequestItemList(int listKind) = 0;
    virtual void SendItemsLoaded() = 0;
    virtual void RequestShopItems(int listKind, int pageSize, int offset) = 0;
    // Not sent when the encoding exceeds 128 octets.
    virtual void RequestShopItemImages(const CKolvarArray<int>& itemIds, int size) = 0;
    virtual void SetItemEnabled(int itemId, int flag) = 0;
    virtual void RequestBuyItem(int itemId, int kind) = 0;
    // With a null or empty list the two-INT form.
    virtual void ConfirmBuyItem(int value0, int value1, const CKolvarArray<int>* itemIds) = 0;
    virtual void ConfirmBuyPlayerItems(int playerId, int value1, const CKolvarArray<int>& itemIds) = 0;
    virtual void RequestPlayerGiftItems(int playerId) = 0;
    virtual void RequestGameDataChunk(int fileId, int offset, int length) = 0;
    virtual void SendValuePair(int value0, int value1) = 0;
    // The advertisement was closed by the player.
    virtual void SendAdvertisementClosed() = 0;

    // ---- The match on the game link ----
    virtual void SendGameData(const char* data, int length) = 0;
    virtual void SendGameReady() = 0;
    virtual void SendGameResult(const CKolvarArray<int>& playerIds, const CKolvarArray<int>& results, int flag) = 0;
    // LeaveGame [70]; without stay the game link is closed and the lobby list emptied.
    virtual void LeaveGame(int stay) = 0;
    // ChatMessage [64] on the game link, then the application shows it as the own line.
    virtual void SendChatMessage(const CKivoChatRecord* record) = 0;
    virtual void SendKeepAlive() = 0;
};
