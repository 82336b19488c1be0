// CKivoNetworkSession: the client's connection to the platform's servers. It owns the lobby link
// (open while the player uses the platform) and the game link (open during a match), turns requests
// into BER messages on the right link, cuts each link's byte stream into whole messages for the
// dispatchers, keeps the status word its status observers see, keeps both links alive, drops a
// silent connection and times out a login. Main thread only; it takes no lock.
//
// Reassembly: each link has a buffer of 65536 bytes that grows for a message that does not fit
// (to the size the message announces, at least doubling) and shrinks back once a short message is
// held again. A header that cannot be read, or announces more than 32 MiB, drops what the link holds
// and closes that link. A handler may disconnect from inside a message; the engine then delivers
// the chunks it still holds at once, and those queue behind the walk in progress, so every message
// reaches its dispatcher once and in arrival order.
#pragma once

#include <cstdint>
#include <new>

#include "../app/KivoNetworkSession.h"
#include "KolvarArray.h"
#include "KolvarMap.h"
#include "KolvarSortedArray.h"
#include "KolvarString.h"
#include "SocketEngineObserver.h"

class CKolvarPtrArray;
class CSocketEngine;
struct GameStartInfo;

class CKivoNetworkSession : public IKivoNetworkSession, public ISocketEngineObserver {
public:
    enum {
        kReassemblyCapacity = 65536,
        kGameDataCapacity = 32768,
        // Language texts the pending login observer is given.
        kTextConnectFailed = 3,
        kTextLoginFailed = 12,     // the login time-out, codes -5, -6 and below -8
        kTextWrongLogin = 18,      // codes -2, -3, an empty nonce
        kTextCode4 = 31,
        kTextCode7 = 32
    };
    static constexpr float kIdleLimit = 60.0f;
    static constexpr float kLoginLimit = 40.0f;
    static constexpr float kImageLimit = 2.0f;

    // The game link's observer: forwards its events and bytes to the session.
    class GameSocketObserver : public ISocketEngineObserver {
    public:
        explicit GameSocketObserver(CKivoNetworkSession* session) : m_session(session) {}
        void OnSocketStatus(int status, int code) override;
        void OnSocketData(const char* data, int length) override;

    private:
        CKivoNetworkSession* m_session;
    };

    CKivoNetworkSession();
    ~CKivoNetworkSession() override;
    CKivoNetworkSession(const CKivoNetworkSession&) = delete;
    CKivoNetworkSession& operator=(const CKivoNetworkSession&) = delete;

    // ---- Lobby link (ISocketEngineObserver) and game link events ----
    void OnSocketStatus(int status, int code) override;
    void OnSocketData(const char* data, int length) override;
    void OnGameSocketStatus(int status);
    void OnGameSocketData(const char* data, int length);

    // ---- IKivoNetworkSession ----
    int Init(IKivoSessionHost* application, StatusObserver* statusObserver) override;
    void Shutdown() override;
    void Connect(const CKolvarString& host, int port, LoginObserver* loginObserver) override;
    void Disconnect() override;
    void DisconnectLobby() override;
    void DisconnectGame() override;
    void Update(float seconds) override;

    void AddStatusObserver(StatusObserver* observer) override;
    void RemoveStatusObserver(StatusObserver* observer) override;
    void AddLobbyObserver(LobbyObserver* observer) override;
    void RemoveLobbyObserver(LobbyObserver* observer) override;
    void AddGameObserver(GameObserver* observer) override;
    void RemoveGameObserver(GameObserver* observer) override;
    void AddAdvertisementObserver(AdvertisementObserver* observer) override;
    void RemoveAdvertisementObserver(AdvertisementObserver* observer) override;

    int GetStatus() override { return m_status; }
    CDezeZerad* GetLobby() override { return m_lobby; }
    int IsInRoom() override { return m_inRoom; }
    int GetOwnPlayerId() override { return m_ownPlayerId; }
    int64_t GetGameSessionId() override { return m_gameSessionId; }
    const CKolvarString& GetToken() override { return m_token; }
    const CKolvarString& GetUrlSuffix() override { return m_urlSuffix; }
    const CKolvarString& GetLinkCheck() override;
    int GetLobbyPort() override;
    int IsHostReachable(const CKolvarString&) override { return 1; }

    int SendLogin(const CKolvarString& userName, const CKolvarString& passwordDigest,
                  LoginObserver* observer) override;
    int SendExternalLogin(int type, const CKolvarString& text1, const CKolvarString& text2, const CKolvarString& text3,
                          const CKolvarString& text4, LoginObserver* observer) override;
    int RequestLoginNonce(const CKolvarString& userName, LoginObserver* observer) override;
    void SendConfirmUserName(const CKolvarString& name, LoginObserver* observer) override;
    void SendConfirmEmail(const CKolvarString& accountName, const CKolvarString& email,
                          const CKolvarString& passwordDigest, int externalType, const CKolvarString& externalToken,
                          const CKolvarString& externalId, LoginObserver* observer) override;
    void SendLogout() override;
    void SendMessage3(const CKolvarString& first, const CKolvarString& second, const CKolvarString& third,
                      const CKolvarString& fourth, const CKolvarString& fifth, int value5) override;
    int SendMessage36(int value0, const CKolvarString& text1, const CKolvarString& text2, const CKolvarString& text3,
                      const CKolvarString& text4, int value5, LoginObserver* observer) override;
    void SendMessage82(const CKolvarString& text0, const CKolvarString& text1, LoginObserver* observer) override;

    void RequestAvailableLanguages() override;
    void RequestLanguagePack(const CKolvarString& code, const CKolvarString& scope) override;
    void RequestThemePack() override;
    void ChangeLanguage(const CKolvarString& code) override;
    void RequestKeyValue(const CKolvarString& key, KeyValueCallback callback, void* user) override;

    int SendEnterRoom(int roomRequest, int maxPlayers) override;
    int SendLeaveRoom() override;
    void SendChallenge(const CKolvarArray<int>& playerIds, const CKolvarString& text) override;
    void AnswerChallenge(int challengerId, int answer, const CKolvarString& text) override;
    void SendFollowRequest(int playerId, int kind, int value, const CKolvarString& text) override;
    void BlockUser(int playerId, int flag) override;
    int64_t QueryPlayers(int kind, const CKolvarString& filter, int value4, int value5, int offset, int count,
                         PlayerQueryCallback callback, void* user) override;
    void QueryGamePlayers(PlayerQueryCallback callback, void* user) override;
    // Cancelling a query also forgets the image registrations its answer made: its callback's
    // owner may be gone by the time a PlayerImage arrives.
    void CancelPlayerQueries() override;
    void CancelPlayerQuery(int offset) override;
    void RequestPlayerImage(int value0, int value1, const CKolvarString& text, PlayerImageCallback callback,
                            void* user) override;
    void RequestTournamentScores(const CKolvarArray<int>& playerIds, int kind, int flag) override;
    void RequestRecentResults(int count, int third) override;
    void RequestAchievementList(int value0, int value1, int value2, int value3) override;
    void RequestImageAndLink(const CKolvarString& key, const CKolvarString& text) override;

    void RequestCoinBalance() override;
    void RequestItemList(int listKind) override;
    void SendItemsLoaded() override;
    void RequestShopItems(int listKind, int pageSize, int offset) override;
    void RequestShopItemImages(const CKolvarArray<int>& itemIds, int size) override;
    void SetItemEnabled(int itemId, int flag) override;
    void RequestBuyItem(int itemId, int kind) override;
    void ConfirmBuyItem(int value0, int value1, const CKolvarArray<int>* itemIds) override;
    void ConfirmBuyPlayerItems(int playerId, int value1, const CKolvarArray<int>& itemIds) override;
    void RequestPlayerGiftItems(int playerId) override;
    void RequestGameDataChunk(int fileId, int offset, int length) override;
    void SendValuePair(int value0, int value1) override;
    void SendAdvertisementClosed() override;

    void SendGameData(const char* data, int length) override;
    void SendGameReady() override;
    void SendGameResult(const CKolvarArray<int>& playerIds, const CKolvarArray<int>& results, int flag) override;
    void LeaveGame(int stay) override;
    void SendChatMessage(const CKivoChatRecord* record) override;
    void SendKeepAlive() override;

    // ---- Status word ----
    // Stores value; observers hear of a changed low byte first, then of a changed game byte.
    void SetStatus(int value);
    void SetConnectionState(int state);
    void SetGameConnectionState(int state);

    // ---- Connect, messages ----
    // Connect [0] with the client description; run by the lobby link's status 1.
    void SendConnect();
    // "standalone-id:..;full-version:..;...;lang_code:.." from the game, device and language.
    CKolvarString BuildClientDescription();
    // Rebuilds the web query suffix from the game id, the release number and the reseller id.
    void BuildUrlSuffix();
    // Whole lobby-link messages (and the game link's types DispatchGameMessage leaves to it).
    void DispatchMessage(const char* data, int length);
    // Whole game-link messages.
    void DispatchGameMessage(const char* data, int length);
    // Opens the game link for a match: merges the players into the lobby list (the info's records
    // are freed), stores the session id and connects to the info's "host:port"; the engine's
    // Connect result (1 connected), 2 for a port outside 1..65535 (no connect is tried).
    int HandleGameStart(GameStartInfo& info);
    // The language list [29] (requests the stale packs), a language pack [31] and a theme pack [33]
    // (stored in the user data folder and applied).
    void OnAvailableLanguages(const char* data, int length);
    void OnLanguagePack(const char* data, int length);
    void OnThemePack(const char* data, int length);

    // ---- Reassembly ----
    typedef void (CKivoNetworkSession::*MessageHandler)(const char* data, int length);
    // One chunk of link index (0 lobby, 1 game) into whole messages for handler.
    void ReassembleStream(const char* data, int length, MessageHandler handler, int index);

    // ---- Test and benchmark views ----
    CSocketEngine* GetLobbyEngine() { return m_lobbyLink; }
    CSocketEngine* GetGameEngine() { return m_gameLink; }
    int GetReassemblyCapacity(int index) const { return m_reassembly[index].capacity; }
    int GetReassemblyHeld(int index) const { return m_reassembly[index].held; }
    int IsReassemblyPending(int index) const { return m_reassembly[index].pending; }
    // Bytes memcpy'd into a reassembly buffer since Init, regrowth copies included.
    long long GetReassemblyCopiedBytes() const { return m_reassemblyCopied; }
    LoginObserver* GetPendingLoginObserver() const { return m_pendingLoginObserver; }
    float GetLoginTimer() const { return m_loginTimer; }
    float GetIdleTime() const { return m_idleTime; }
    int GetReleaseNumber() const { return m_releaseNumber; }
    // Replaces the dispatcher of both links' whole messages (null: the session's own).
    void SetDispatchHookForTesting(void (*hook)(void* user, int index, const char* data, int length), void* user);

private:
    struct SQueryCallback {
        PlayerQueryCallback callback = nullptr;
        void* user = nullptr;
    };
    // A listed player's image goes to the query that listed it (key), once.
    struct SImageRegistration {
        SQueryCallback query;
        int64_t key = 0;
    };
    struct SImageRequest {
        PlayerImageCallback callback = nullptr;
        void* user = nullptr;
        CKolvarString text;
        int pending = 0;
    };
    struct SKeyValueCallback {
        KeyValueCallback callback = nullptr;
        void* user = nullptr;
    };
    // A link's partial message, and the chunks that arrived while a message of this link was being
    // handled (walking set), to be taken in order when that walk ends.
    struct SReassembly {
        char* buffer = nullptr;
        int capacity = 0;
        int held = 0;
        int pending = 0;
        int walking = 0;
        int dropped = 0;  // the walk in progress met an unreadable header and closed the link
        char* deferred = nullptr;
        int deferredLength = 0;
        int deferredCapacity = 0;
    };

    // Preconditions of the requests: L, L+ (with notification), G.
    bool HasLobby() const { return m_lobbyLink != nullptr; }
    bool LobbyConnectedNotify();
    bool HasGame() const { return m_gameLink != nullptr; }
    // Sizes, encodes and sends one hand-encoded message on a link; false when nothing was sent.
    template <class Encode>
    bool SendEncoded(CSocketEngine* link, Encode encode);
    void SendItemListMessage(int listKind);
    void SendEmptyMessage(int type);
    void SendIntMessage(int type, int value);
    void SendTwoIntMessage(int type, int value0, int value1);
    void SendThreeIntMessage(int type, int value0, int value1, int value2);

    void WalkChunk(const char* data, int length, MessageHandler handler, int index);
    bool Defer(SReassembly& record, const char* data, int length);
    // Forgets what a link holds (its partial message and deferred chunks).
    void ResetReassembly(int index);
    // An unreadable header: what the link holds goes and the link is closed.
    void RefuseStream(int index);
    bool ResizeReassembly(SReassembly& record, int capacity);
    void HandleMessage(MessageHandler handler, int index, const char* data, int length);
    template <class T, class F>
    void CallEach(const CKolvarSortedArray<T*>& observers, F call);
    template <class T>
    static void InsertObserver(CKolvarSortedArray<T*>& observers, T* observer);
    template <class T>
    static void RemoveObserver(CKolvarSortedArray<T*>& observers, T* observer);

    // The handlers of the received messages (the dispatch source file), one per type or family.
    void OnConnectAck(const char* data, int length);
    void OnLoginAnswer(const char* data, int length);
    void OnLoginNonce(const char* data, int length);
    void OnAccountAnswer(const char* data, int length);
    void EchoKeepAlive(CSocketEngine* link, const char* data, int length);
    void OnLobbyPlayers(const char* data, int length);
    void OnLobbyGameStart(const char* data, int length);
    void OnGameLinkGameStart(const char* data, int length);
    void OnChallengeReceived(const char* data, int length);
    void OnChallengeAnswer(const char* data, int length);
    void OnFollow(const char* data, int length);
    void OnPlayerList(const char* data, int length);
    void OnPlayerImage(const char* data, int length);
    void OnRecentResults(const char* data, int length);
    void OnAchievementList(const char* data, int length);
    void OnTournamentScores(const char* data, int length);
    void OnKeyValue(const char* data, int length);
    void OnNotification(const char* data, int length);
    void OnImageAndLink(const char* data, int length);
    void OnChatMessage(const char* data, int length);
    void OnIntMessage(const char* data, int length);
    void OnAdvertisementInfo(const char* data, int length);
    void OnShopList(const char* data, int length);
    void OnShopAnswer(const char* data, int length);
    // Writes a downloaded pack under fileName in the user data folder (a temporary file renamed
    // over the old one); 1, or the failing status.
    int StorePack(const CKolvarString& fileName, const char* bytes, int size);
    // The key of a pending player query: the list kind in the high 32 bits, the offset in the low.
    static int64_t PlayerQueryKey(int kind, int offset)
    {
        return (int64_t)(((uint64_t)(uint32_t)kind << 32) | (uint32_t)offset);
    }
    void ReportLoginError(const CKolvarString& text);
    const CKolvarString& Text(int number);
    // The lobby list becomes the records' players in their order; the records are freed.
    void MergeLobbyPlayers(CKolvarPtrArray& records);

    IKivoSessionHost* m_application = nullptr;
    CSocketEngine* m_lobbyLink = nullptr;
    CSocketEngine* m_gameLink = nullptr;
    CDezeZerad* m_lobby = nullptr;
    char* m_gameDataBuffer = nullptr;
    int m_status = 0;
    LoginObserver* m_pendingLoginObserver = nullptr;
    CKolvarSortedArray<StatusObserver*> m_statusObservers;
    CKolvarSortedArray<LobbyObserver*> m_lobbyObservers;
    CKolvarSortedArray<GameObserver*> m_gameObservers;
    CKolvarSortedArray<AdvertisementObserver*> m_advertisementObservers;
    GameSocketObserver m_gameLinkObserver;
    int m_ownPlayerId = 0;
    int64_t m_gameSessionId = 0;
    int m_firstFlag = 0;
    int m_releaseNumber = 0;
    float m_loginTimer = -1.0f;
    float m_imageTimer = -1.0f;
    CKolvarString m_urlSuffix;
    CKolvarString m_token;
    CKolvarString m_linkCheck;
    CKolvarMap<int64_t, SQueryCallback> m_playerQueries;
    CKolvarMap<int64_t, SImageRegistration> m_imageCallbacks;
    SImageRequest m_imageRequest;
    int m_awaitedChallenger = -1;
    SReassembly m_reassembly[2];
    int m_inRoom = 0;
    float m_idleTime = 0.0f;
    CKolvarMap<CKolvarString, SKeyValueCallback> m_keyValueCallbacks;

    long long m_reassemblyCopied = 0;
    void (*m_dispatchHook)(void*, int, const char*, int) = nullptr;
    void* m_dispatchHookUser = nullptr;
};

// Observers are called in address order from a copy of the list, each only while it is still
// registered: an observer may add or remove observers (itself included) from inside its call.
template <class T, class F>
inline void CKivoNetworkSession::CallEach(const CKolvarSortedArray<T*>& observers, F call)
{
    if (observers.count == 0)
        return;
    T* small[8];
    T** snapshot = small;
    const int count = observers.count;
    if (count > 8) {
        snapshot = new (std::nothrow) T*[count];
        if (!snapshot)
            return;
    }
    for (int i = 0; i < count; ++i)
        snapshot[i] = observers.data[i];
    for (int i = 0; i < count; ++i)
        if (observers.Find(snapshot[i]) >= 0)
            call(snapshot[i]);
    if (snapshot != small)
        delete[] snapshot;
}

// The text a followed by b, replaced by the 32 lower-case hex digits of the MD5 of its 8-bit form.
CKolvarString KivoMd5OfConcat(const CKolvarString& a, const CKolvarString& b);
// min + rand() % (max - min + 1) characters (min when max is below it) of A a B b ... Z z 0-9 - _,
// from the C library's generator seeded with seed + the time in seconds.
CKolvarString KivoRandomString(int min, int max, unsigned int seed);
