// The network session's two dispatchers: every whole message of the lobby link (and the game
// link's types the game dispatcher leaves to it) decoded into locals preset to their defaults,
// handed to the observers in order, and freed once when the handler returns. Handlers may be
// entered again from inside an observer (a Disconnect makes the engine deliver what it holds), so
// nothing a handler owns lives outside its own frame.
#include "KivoNetworkSession.h"

#include <cstring>
#include <memory>
#include <new>

#include "ASN1GenericCodecs.h"
#include "ASN1ListDecoders.h"
#include "ASN1MessagesReceived.h"
#include "ASN1MessagesSent.h"
#include "ASN1Primitives.h"
#include "KivoAtomicFile.h"
#include "KivoDezeZerad.h"
#include "KivoHandDecoders.h"
#include "KivoLanguage.h"
#include "KivoLobbyRecords.h"
#include "KivoSessionHost.h"
#include "KolvarFileName.h"
#include "KolvarStatus.h"
#include "KolvarSurface.h"
#include "SocketEngine.h"

namespace {

// The first value bounds the text of a redirect address, the second is the highest port that both
// address checks accept.
enum {
    kMaxRedirectLength = 255,
    kMaxPort = 65535
};

// A byte array a decoder allocated (new[]), freed when the handler's frame ends.
typedef std::unique_ptr<char[]> OwnedBytes;

// Frees a list of records on every way out of a handler.
struct SLobbyPlayersGuard {
    // The list is borrowed, not owned. Declare the guard after the list it points to, so that it
    // is destroyed first and still finds the list alive.
    CKolvarPtrArray* list;
    // MergeLobbyPlayers already frees the list it is given, so this call can be the second one for
    // the same list and must find it in a state that allows that.
    ~SLobbyPlayersGuard() { ASN1_FreeLobbyPlayerList(list); }
};
struct SRecentResultsGuard {
    CKolvarPtrArray* list;
    ~SRecentResultsGuard() { ASN1_FreeRecentResults(list); }
};
struct STournamentScoresGuard {
    CKolvarArray<UserTournamentScores>* list;
    ~STournamentScoresGuard() { ASN1_FreeTournamentScores(list); }
};

// The length to hand on with a decoded byte array: 0 without one.
int ArrayLength(const char* bytes, int length)
{
    // A negative length also becomes 0, so callers can cast the result to an unsigned size or test
    // it against 0 alone.
    return bytes && length > 0 ? length : 0;
}

bool IsGameScope(const CKolvarString& scope)
{
    // Case does not matter: "Game" and "GAME" name the same scope.
    return scope.CompareNoCase(CKolvarString("game")) == 0;
}

// A language table's base name, from the file name of a pack it found ("<base>_<code>.kmp"); an
// empty text when it knows no pack.
CKolvarString LanguageBaseName(const CKivoLanguage& language)
{
    // The first pack whose name holds an underscore past its first character decides, and later
    // entries are not compared with it. A path "packs/quiz_de.kmp" gives the name "quiz_de.kmp",
    // the underscore at 4 and so the base "quiz".
    for (int i = 0; i < language.GetLanguageCount(); ++i) {
        const CKivoLanguageInfo* info = language.GetLanguageAt(i);
        if (!info)
            continue;
        const CKolvarString& path = info->packPath;
        const int slash = path.ReverseFindChar(u'/');
        CKolvarString name = CKolvarString::Mid(path, slash + 1, -1);
        // The search runs from the end, so a base name may hold underscores itself:
        // "big_quiz_de.kmp" gives "big_quiz".
        const int underscore = name.ReverseFindChar(u'_');
        if (underscore > 0)
            return CKolvarString::Mid(name, 0, underscore);
    }
    return CKolvarString();
}

// Splits "host:port" at its first ":"; false when the port is no number within 1..65535.
bool SplitAddress(const CKolvarString& address, CKolvarString& host, int& port)
{
    // The host is filled in even when the result is false, and without a colon it is the whole
    // text. "example:7000" gives "example" and 7000, while "example:70000" fails on the port
    // range.
    const int colon = address.FindChar(u':');
    host = colon >= 0 ? CKolvarString::Mid(address, 0, colon) : address;
    port = 0;
    if (colon < 0)
        return false;
    CKolvarString portText = CKolvarString::Mid(address, colon + 1, -1);
    // A port text that does not scan is set back to 0, which the range test below turns into
    // false.
    if (portText.Scan(L"%d", &port) < 1)
        port = 0;
    return port >= 1 && port <= kMaxPort;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Dispatchers

void CKivoNetworkSession::DispatchMessage(const char* data, int length)
{
    // The tag number of the message picks the handler. Handlers that serve several tags read the
    // tag again from the same bytes, so data must reach them unchanged.
    if (!data || length <= 0)
        return;
    // Reset before the tag is looked at, so a message with an unknown tag counts as activity too.
    // Messages the game dispatcher handles itself do not come through here and leave the idle time
    // alone.
    m_idleTime = 0.0f;
    switch (ASN1_TagNumber(data)) {
    case 2:
        OnConnectAck(data, length);
        break;
    case 6:
        OnLoginAnswer(data, length);
        break;
    case 8:
        OnLobbyPlayers(data, length);
        break;
    case 11:
        OnAchievementList(data, length);
        break;
    case 12:
        // On the lobby link this tag is the order to connect to a game. The game dispatcher sends
        // the same tag to another handler, which reports the game as started.
        OnLobbyGameStart(data, length);
        break;
    case 16:
        OnTournamentScores(data, length);
        break;
    case 17:
        OnKeyValue(data, length);
        break;
    case 20:
        OnPlayerList(data, length);
        break;
    case 21:
    case 22:
        OnFollow(data, length);
        break;
    case 29:
        OnAvailableLanguages(data, length);
        break;
    case 31:
        OnLanguagePack(data, length);
        break;
    case 33:
        OnThemePack(data, length);
        break;
    case 39:
        OnChallengeReceived(data, length);
        break;
    case 40:
        OnChallengeAnswer(data, length);
        break;
    case 44:
        EchoKeepAlive(m_lobbyLink, data, length);
        break;
    case 45:
        OnNotification(data, length);
        break;
    case 52:
        OnImageAndLink(data, length);
        break;
    case 58:
        OnLoginNonce(data, length);
        break;
    case 64:
        OnChatMessage(data, length);
        break;
    case 71:
    case 91:
        OnIntMessage(data, length);
        break;
    case 75:
        OnRecentResults(data, length);
        break;
    case 80:
        OnAdvertisementInfo(data, length);
        break;
    case 85:
        OnPlayerImage(data, length);
        break;
    case 87:
    case 89:
    case 93:
    case 97:
    case 100:
    case 103:
        OnShopList(data, length);
        break;
    case 105:
    case 106:
    case 114:
    case 116:
        OnShopAnswer(data, length);
        break;
    case 108:
    case 110:
        OnAccountAnswer(data, length);
        break;
    // A tag with no handler is dropped without an error, and the link stays up.
    default:
        break;
    }
}

void CKivoNetworkSession::DispatchGameMessage(const char* data, int length)
{
    // Only the types that mean something different on the game link, or exist for it alone, are
    // taken here. The default case hands the rest to the lobby dispatcher, so a type added there
    // is also accepted from the game link.
    if (!data || length <= 0)
        return;
    switch (ASN1_TagNumber(data)) {
    case 12:
        OnGameLinkGameStart(data, length);
        break;
    case 13: {
        // A packet goes on only if the decoder reports 1 and a length within 0..kGameDataCapacity.
        // A length of 0 is allowed and reaches the observers as an empty packet.
        int packetLength = 0;
        if (!m_gameDataBuffer ||
            ASN1_DecodeGameData(data, length, m_gameDataBuffer, kGameDataCapacity, &packetLength) != 1 ||
            packetLength < 0 || packetLength > kGameDataCapacity)
            break;
        // The pointer is read once, so each observer gets the same one. The bytes belong to the
        // session and the next message 13 overwrites them, so an observer that needs them longer
        // must copy them.
        char* buffer = m_gameDataBuffer;
        CallEach(m_gameObservers, [&](GameObserver* o) { o->OnGameData(this, buffer, packetLength); });
        break;
    }
    case 44:
        EchoKeepAlive(m_gameLink, data, length);
        break;
    case 72: {
        int64_t sessionId = 0;
        int playerId = 0;
        // The session id must match the one HandleGameStart stored. A notice about another game,
        // such as one that has just been left, would otherwise remove a player from the current
        // one.
        if (ASN1_DecodePlayerLeft(data, length, &sessionId, &playerId) != 1 || sessionId != m_gameSessionId)
            break;
        CallEach(m_gameObservers, [&](GameObserver* o) { o->OnPlayerLeft(this, playerId); });
        break;
    }
    default:
        DispatchMessage(data, length);
        break;
    }
}

void CKivoNetworkSession::EchoKeepAlive(CSocketEngine* link, const char* data, int length)
{
    // The preset of -1 means that a message without a readable value is not answered, and neither
    // is a negative one. What goes back is the received message byte for byte, on the link it came
    // from.
    int value = -1;
    if (link && ASN1_DecodeKeepAlive(data, length, &value) == 1 && value >= 0)
        link->Send(data, length);
}

// ---------------------------------------------------------------------------------------------
// Connect and login

void CKivoNetworkSession::OnConnectAck(const char* data, int length)
{
    CKolvarString serverText, address;
    int result = 0, release = 0;
    CASN1ConnectACK ack(&serverText, &result, &address, &release);
    // The message classes report success as a result above 0, the ASN1_Decode functions as exactly
    // 1. Keep the two tests apart when moving code between handlers.
    if (ack.Decode(data, length) <= 0) {
        // Unreadable, so not an acceptance: the connection cannot go on.
        ReportLoginError(Text(kTextConnectFailed));
        Disconnect();
        return;
    }
    // Taken over before the result is examined, so a refusal that carries a release number updates
    // the URL suffix as well. A number of 0 or less keeps the previous one.
    if (release > 0) {
        m_releaseNumber = release;
        BuildUrlSuffix();
    }
    if (result >= 0) {
        SetConnectionState(3);
        return;
    }
    // Each refusal below is explained to the login observer. Without one there is nobody to tell,
    // and closing the link is all that is left, even for a redirect.
    if (!m_pendingLoginObserver) {
        Disconnect();
        return;
    }
    // The refusal codes are told apart here: -1 passes the address on as the place for an update,
    // -3 moves the login to another server, and every other negative value, such as -2, shows the
    // server's own text.
    if (result == -1) {
        m_pendingLoginObserver->OnUpdateRequired(this, address);
        Disconnect();
    } else if (result == -3) {
        // The %s in the scan has no width limit, so the length test must come first in the
        // condition: an address of at most 255 units cannot overrun the 256 units of this buffer,
        // end mark included.
        char16_t host[kMaxRedirectLength + 1] = {0};
        int port = 0;
        // A port no socket can have counts as a connect that failed.
        if (address.GetLength() > kMaxRedirectLength || address.Scan(L"%s:%d", KE_ScanText(host), &port) < 2 ||
            port < 1 || port > kMaxPort) {
            Disconnect();
            return;
        }
        // This branch does not disconnect by itself. Moving the login over to the new host and
        // port is left to the application.
        if (m_application)
            m_application->RedirectLogin(CKolvarString(host), port);
    } else {
        m_pendingLoginObserver->OnLoginError(this, serverText);
        Disconnect();
    }
}

void CKivoNetworkSession::OnLoginAnswer(const char* data, int length)
{
    // Done before the observer test, so an answer nobody waits for any longer resets the timer
    // too.
    m_loginTimer = -1.0f;
    LoginObserver* observer = m_pendingLoginObserver;
    if (!observer)
        return;
    // Cleared before any callback, so an observer may start another login from inside its call
    // without having the new entry wiped afterwards. A repeated answer finds no observer and is
    // ignored.
    m_pendingLoginObserver = nullptr;
    int ownId = 0, value4 = 0;
    CKolvarString token, text2, name, text5;
    if (ASN1_DecodeLoginAnswer(data, length, &ownId, &token, &text2, &name, &value4, &text5) != 1) {
        // A malformed answer is no login.
        observer->OnLoginError(this, Text(kTextLoginFailed));
        return;
    }
    // Stored for refusals as well: after one, m_ownPlayerId holds the negative code, and m_token
    // holds the text that came in the token's place. Code that asks whether a player is logged in
    // must test for an id of 0 or more.
    m_ownPlayerId = ownId;
    m_token = token;
    // An id of 0 is a valid login. Both requests and the change to state 5 come before the
    // callback, so the observer already sees the session in its logged-in state.
    if (ownId >= 0) {
        RequestAvailableLanguages();
        RequestThemePack();
        SetConnectionState(5);
        observer->OnLoggedIn(this, ownId, name, token, text2, text5, value4);
        return;
    }
    // For -8 and -1 the token field carries the server's message, which is shown as it is. The
    // other codes use the program's own texts, so -5 ends in the general login failure.
    switch (ownId) {
    case -8:
    case -1:
        observer->OnLoginError(this, token);
        break;
    case -7:
        observer->OnLoginError(this, Text(kTextCode7));
        break;
    case -4:
        observer->OnLoginError(this, Text(kTextCode4));
        break;
    case -3:
    case -2:
        observer->OnLoginError(this, Text(kTextWrongLogin));
        break;
    default:  // -6, -5 and below -8
        observer->OnLoginError(this, Text(kTextLoginFailed));
        break;
    }
}

void CKivoNetworkSession::OnLoginNonce(const char* data, int length)
{
    LoginObserver* observer = m_pendingLoginObserver;
    if (!observer)
        return;
    // The nonce uses up the pending observer. It has to be set again for the next login step, or
    // OnLoginAnswer will find nobody to report to.
    m_pendingLoginObserver = nullptr;
    CKolvarString nonce, second;
    // The decoder's result is not tested. Whether the nonce has any text decides between the two
    // callbacks, so an empty one is reported as a wrong login.
    ASN1_DecodeLoginNonce(data, length, &nonce, &second);
    if (nonce.GetLength() > 0)
        observer->OnLoginNonce(this, nonce);
    else
        observer->OnLoginError(this, Text(kTextWrongLogin));
}

void CKivoNetworkSession::OnAccountAnswer(const char* data, int length)
{
    LoginObserver* observer = m_pendingLoginObserver;
    if (!observer)
        return;
    m_pendingLoginObserver = nullptr;
    int result = 0;
    CKolvarString text;
    // The dispatcher sends only 108 and 110 here, so the else branch stands for 110. Both answers
    // share the observer slot with the login, which means one of these requests can wait at a
    // time.
    if (ASN1_TagNumber(data) == 108) {
        CASN1ConfirmUserNameACK message(&result, &text);
        if (message.Decode(data, length) > 0)
            observer->OnConfirmUserNameResult(this, result, text);
    } else {
        CASN1ConfirmEmailACK message(&result, &text);
        if (message.Decode(data, length) > 0)
            observer->OnConfirmEmailResult(this, result, text);
    }
}

// ---------------------------------------------------------------------------------------------
// Rooms, matches, players

void CKivoNetworkSession::OnLobbyPlayers(const char* data, int length)
{
    CKolvarPtrArray records;
    SLobbyPlayersGuard guard{&records};
    int value1 = -1, gameId = -1, status = -1;
    ASN1_DecodeLobbyPlayers(data, length, &records, &value1, &gameId, &status);
    // The preset of -1 keeps the lobby as it is when the message brings no status. The observers
    // are called either way and get no records, because the merge has used them up: they read the
    // players from the lobby.
    if (status >= 0)
        MergeLobbyPlayers(records);
    CallEach(m_lobbyObservers, [&](LobbyObserver* o) { o->OnLobbyPlayers(this, value1, gameId, status); });
}

void CKivoNetworkSession::OnLobbyGameStart(const char* data, int length)
{
    // A start order is ignored while a game link is connected, so it cannot replace a running
    // game.
    if (m_gameLink && m_gameLink->IsConnected(0))
        return;
    GameStartInfo info;
    SLobbyPlayersGuard guard{&info.players};
    if (ASN1_DecodeGameStart(data, length, &info) == 1)
        HandleGameStart(info);
}

void CKivoNetworkSession::OnGameLinkGameStart(const char* data, int length)
{
    GameStartInfo info;
    SLobbyPlayersGuard guard{&info.players};
    ASN1_DecodeGameStart(data, length, &info);
    // Here the link already exists, so only the player list is taken over and no connect follows.
    // The address in the message is not used.
    MergeLobbyPlayers(info.players);
    // Copied before the loop, so every observer gets the same values even if one of them changes
    // the session. The flag is the one HandleGameStart kept when the connect succeeded.
    const int ownId = m_ownPlayerId, first = m_firstFlag;
    CallEach(m_gameObservers, [&](GameObserver* o) { o->OnGameStarted(this, ownId, first); });
}

void CKivoNetworkSession::MergeLobbyPlayers(CKolvarPtrArray& records)
{
    // The new list replaces the old one entirely: the lobby is emptied first and then filled from
    // the records. Pointers to earlier players must not be kept across this call.
    if (m_lobby) {
        m_lobby->RemoveAllPlayers();
        for (int i = 0; i < records.count; ++i) {
            const LobbyPlayerRecord* record = static_cast<const LobbyPlayerRecord*>(records.data[i]);
            if (!record)
                continue;
            // Looked up even though the lobby was just emptied: when an id appears twice in the
            // records, the later one updates the player found instead of adding a second.
            CKivoPlayer* player = m_lobby->FindPlayer(record->playerId);
            if (!player) {
                player = new (std::nothrow) CKivoPlayer;
                if (!player)
                    continue;
                // Only a result of 1 hands the player to the lobby. In any other case it still
                // belongs to this function and must be deleted here.
                if (m_lobby->AddPlayer(player) != 1) {
                    delete player;
                    continue;
                }
            }
            player->Update(record->playerId, record->name, record->text2, record->value4, record->text3,
                           record->flag);
            // This is the index in the received list, not a running count, so a skipped record
            // leaves a gap: if record 1 is null, the positions are 0 and 2.
            player->listPosition = i;
        }
    }
    // Runs without a lobby too, so the records are used up in every case and callers must not read
    // them afterwards.
    ASN1_FreeLobbyPlayerList(&records);
}

int CKivoNetworkSession::HandleGameStart(GameStartInfo& info)
{
    // The players and the session id are taken over before the address is judged, so they change
    // even when no connect follows. DispatchGameMessage compares later notices of leaving players
    // with this id.
    MergeLobbyPlayers(info.players);
    CKolvarString host;
    int port = 0;
    const bool valid = SplitAddress(info.hostAndPort, host, port);
    m_gameSessionId = info.sessionId;
    if (!m_gameLink)
        return 0;
    // A port no socket can have is a connect that failed: no game link.
    if (!valid)
        return KE_BAD_ARGUMENT;
    // Has to come before Connect, so that the new link starts with its reassembly already reset.
    ResetReassembly(1);
    const int result = m_gameLink->Connect(host, port);
    // The room is left only once the connect has succeeded. After a failure m_inRoom and the flag
    // keep their values, and the caller sees the result.
    if (result == 1) {
        m_inRoom = 0;
        m_firstFlag = info.firstFlag;
    }
    return result;
}

void CKivoNetworkSession::OnChallengeReceived(const char* data, int length)
{
    int64_t value0 = 0;
    int challengerId = 0, value4 = -1, value5 = -1;
    CKolvarString name, secondText;
    CASN1ChallengeReceived message(&value0, &challengerId, &name, &secondText, &value4, &value5);
    message.Decode(data, length);
    // Being in a room counts as busy just like a connected game link. The refusal goes to the
    // challenger as answer 0 with an empty text.
    if (m_inRoom || (m_gameLink && m_gameLink->IsConnected(0))) {
        // Busy: refused at once, and nobody is asked.
        AnswerChallenge(challengerId, 0, CKolvarString());
        return;
    }
    CallEach(m_lobbyObservers, [&](LobbyObserver* o) {
        o->OnChallengeReceived(this, challengerId, name, secondText, value4, value5);
    });
    // Asks for the scores of this one player, after the observers have been told of the challenge.
    CKolvarArray<int> ids;
    ids.SetAtGrow(0, challengerId);
    RequestTournamentScores(ids, 8, 1);
    // OnPlayerImage compares incoming images with this id to find the challenger's. There is a
    // single slot, so a second challenge replaces the first.
    m_awaitedChallenger = challengerId;
}

void CKivoNetworkSession::OnChallengeAnswer(const char* data, int length)
{
    int answer = 0, gameId = 0, value2 = 0, value3 = 0;
    CKolvarString name, secondText;
    // The decoder's third output is element [3], its fourth element [2].
    ASN1_DecodeChallengeAnswer(data, length, &answer, &gameId, &value3, &value2, &name, &secondText);
    // The game id and element [3] are decoded but not handed on.
    CallEach(m_lobbyObservers, [&](LobbyObserver* o) { o->OnChallengeAnswer(this, value2, name, secondText, answer); });
}

void CKivoNetworkSession::OnFollow(const char* data, int length)
{
    int value0 = 0, value1 = 0, value2 = 0, value3 = 0;
    CKolvarString text4, text5;
    // The decoder's first output is element [1], its second element [0].
    ASN1_DecodeFollow(data, length, &value1, &value0, &value2, &value3, &text4, &text5);
    // The two messages keep the player's id in different elements: tag 22 in element [0], tag 21
    // in element [1]. For tag 22 the kind is shifted by 2 so that observers can tell them apart: a
    // 1 arrives as 3 from tag 22 and as 1 from tag 21.
    const bool status = ASN1_TagNumber(data) == 22;
    const int playerId = status ? value0 : value1;
    const int kind = status ? value2 + 2 : value2;
    CallEach(m_lobbyObservers,
             [&](LobbyObserver* o) { o->OnFollowChanged(this, playerId, kind, value3, text4, text5); });
}

void CKivoNetworkSession::OnPlayerList(const char* data, int length)
{
    int total = 0, offset = -1, kind = -1;
    CKolvarArray<PlayerListItem> players;
    CKolvarArray<GroupListItem> groups;
    CASN1PlayerList message(&total, &offset, &kind, &players, &groups);
    message.Decode(data, length);
    // Kind and offset together identify the query that was sent. An answer that matches no open
    // query is dropped, for instance after the query was cancelled.
    const int64_t key = PlayerQueryKey(kind, offset);
    const int at = m_playerQueries.Find(key);
    if (at < 0)
        return;
    // A copy: a callback may send queries or cancel them, which moves the map's entries.
    const SQueryCallback query = m_playerQueries.data[at].value;
    SImageRegistration registration;
    registration.query = query;
    registration.key = key;
    // A negative offset marks an answer that carries groups. The callback gets a null pointer
    // instead of an empty list, so it has to test for that.
    if (offset < 0 && query.callback)
        query.callback(query.user, kind, offset, total, groups.count > 0 ? &groups : nullptr, nullptr, nullptr, 0);
    CKolvarArray<int> ids;
    for (int j = 0; j < players.count; ++j) {
        const PlayerListItem& player = players.data[j];
        ids.SetAtGrow(ids.count, player.playerId);
        // Each player is reported with its place in the whole list: with offset 20, the entry at j
        // = 3 is number 23. The pointer refers to a local array and is good only during the call.
        if (query.callback)
            query.callback(query.user, kind, offset + j, total, nullptr, &player, nullptr, 0);
        // Keeps the query's callback under the player's id, so that OnPlayerImage can deliver the
        // picture when it arrives later.
        m_imageCallbacks.Add((int64_t)player.playerId, registration);  // the first registration stays
    }
    if (offset >= 0) {
        // The order of the tests matters when several bits are set. A kind of 0x60 matches 0xC0
        // through its 0x40 bit and asks with 4, although 0x20 is set too; 0x120 misses 0xC0 and
        // asks with 32.
        if (kind & 0xC0)
            RequestTournamentScores(ids, 4, 1);
        else if (kind & 0x100)
            RequestTournamentScores(ids, 32, 1);
        else if (kind & 0x20)
            RequestTournamentScores(ids, 1, 0);
        else
            RequestTournamentScores(ids, 2, 1);
    }
    // Removed by key, not by the index found above, because the callbacks may have moved the
    // entries. Until this point the query still counts as open.
    m_playerQueries.RemoveKey(key);
}

void CKivoNetworkSession::OnPlayerImage(const char* data, int length)
{
    int playerId = 0, value1 = 0, imageLength = 0;
    char* image = nullptr;
    ASN1_DecodePlayerImage(data, length, &playerId, &value1, &image, &imageLength);
    OwnedBytes owned(image);
    const int size = ArrayLength(image, imageLength);

    // One image can serve two takers: the single pending request here, and then either the
    // registration for this player or the awaited challenger.
    if (m_imageRequest.pending && m_imageRequest.callback) {
        const PlayerImageCallback callback = m_imageRequest.callback;
        void* const user = m_imageRequest.user;
        const CKolvarString text(m_imageRequest.text);
        // The request is closed before its callback runs, so the callback may start a new one
        // without losing it when it returns.
        m_imageRequest.pending = 0;
        m_imageRequest.callback = nullptr;
        m_imageTimer = -1.0f;
        CKolvarSurface* surface = new (std::nothrow) CKolvarSurface;
        // An image that cannot be read reaches the callback as the time-out does: no surface.
        if (surface && (size == 0 || surface->LoadImageFromMemory(nullptr, image, size, nullptr) != 1)) {
            delete surface;
            surface = nullptr;
        }
        // The surface now belongs to the callback, since nothing here deletes it afterwards. It
        // may be null.
        callback(surface, text, user);
    }
    const int at = m_imageCallbacks.Find((int64_t)playerId);
    if (at >= 0) {
        // Copied and removed before the call, because the callback may change the map. Each
        // registration therefore delivers one image and has to be made anew for the next.
        const SQueryCallback registration = m_imageCallbacks.data[at].value.query;
        m_imageCallbacks.RemoveAt(at);
        // The raw bytes are freed when this handler returns, so a receiver that wants to keep the
        // image must copy it. Without readable bytes the size is 0.
        if (registration.callback)
            registration.callback(registration.user, 0, playerId, 0, nullptr, nullptr, image, size);
    } else if (playerId == m_awaitedChallenger) {
        m_awaitedChallenger = -1;
        CallEach(m_lobbyObservers, [&](LobbyObserver* o) { o->OnChallengerImage(this, playerId, image, size); });
    }
}

void CKivoNetworkSession::OnRecentResults(const char* data, int length)
{
    CKolvarPtrArray records;
    SRecentResultsGuard guard{&records};
    ASN1_DecodeRecentResults(data, length, &records);
    // The observers are called once per record, with its index in the received list. An empty list
    // makes no call at all, and the records are freed when the handler returns.
    for (int i = 0; i < records.count; ++i) {
        const RecentResultRecord* record = static_cast<const RecentResultRecord*>(records.data[i]);
        if (record)
            CallEach(m_lobbyObservers, [&](LobbyObserver* o) { o->OnRecentResult(this, i, *record); });
    }
}

// ---------------------------------------------------------------------------------------------
// Lists, texts and images passed on

void CKivoNetworkSession::OnAchievementList(const char* data, int length)
{
    int value0 = 0, value1 = 0, value2 = 0, value4 = -1;
    CKolvarArray<AchievementInfo> list;
    CASN1AchievementList message(&value0, &value1, &value2, &list, &value4);
    message.Decode(data, length);
    CallEach(m_lobbyObservers,
             [&](LobbyObserver* o) { o->OnAchievementList(value0, value1, value2, list, value4); });
}

void CKivoNetworkSession::OnTournamentScores(const char* data, int length)
{
    CKolvarArray<CKolvarString> names;
    CKolvarArray<UserTournamentScores> scores;
    // The scores are passed by reference and released by this guard after the last observer, so
    // observers must copy what they keep.
    STournamentScoresGuard guard{&scores};
    int flags = 0;
    CASN1TournamentScores message(&names, &scores, &flags);
    message.Decode(data, length);
    CallEach(m_lobbyObservers, [&](LobbyObserver* o) { o->OnTournamentScores(names, scores, flags); });
}

void CKivoNetworkSession::OnKeyValue(const char* data, int length)
{
    CKolvarString key, value;
    CASN1KeyValue message(&key, &value);
    message.Decode(data, length);
    const int at = m_keyValueCallbacks.Find(key);
    if (at < 0)
        return;
    // Copied because the callback may change the map. The entry is not removed here, so it keeps
    // receiving every later value for the same key.
    const SKeyValueCallback entry = m_keyValueCallbacks.data[at].value;
    if (entry.callback)
        entry.callback(key, value, entry.user);
}

void CKivoNetworkSession::OnNotification(const char* data, int length)
{
    int value0 = 0, toastKind = 0;
    CKolvarString text;
    CASN1Notification message(&value0, &text, &toastKind);
    message.Decode(data, length);
    CallEach(m_statusObservers, [&](StatusObserver* o) { o->OnNotification(this, value0, toastKind, text); });
}

void CKivoNetworkSession::OnImageAndLink(const char* data, int length)
{
    CKolvarString key, link, label, text4;
    char* image = nullptr;
    int imageSize = 0;
    CASN1ImageAndLink message(&key, &image, &imageSize, &link, &label, &text4);
    message.Decode(data, length);
    // Ownership is taken only after decoding, because the decoder writes into the raw pointer. An
    // owner built earlier would hold null, and the bytes would leak.
    OwnedBytes owned(image);
    const int size = ArrayLength(image, imageSize);
    CallEach(m_lobbyObservers, [&](LobbyObserver* o) { o->OnImageAndLink(key, size, image, link, label, text4); });
}

void CKivoNetworkSession::OnChatMessage(const char* data, int length)
{
    CKivoChatRecord record;
    CASN1ChatMessage message(&record.kind, &record.text, &record.playerId);
    message.Decode(data, length);
    // Chat goes straight to the application instead of to the observers, so without an application
    // the message is dropped.
    if (m_application)
        m_application->ShowChatMessage(record, 1);
}

void CKivoNetworkSession::OnIntMessage(const char* data, int length)
{
    int type = 0, value = -1;
    ASN1_BindFields bind;
    bind.type = &type;
    bind.ints[0] = &value;
    // The two tags share a layout but differ in the preset: when the decoder leaves the value
    // alone, 71 reports flags of 0 and 91 a balance of -1. The decoded type is not used to choose
    // the callback.
    const int expected = ASN1_TagNumber(data);
    if (expected == 71)
        value = 0;
    ASN1_DecodeIntMessage(&bind, data, length);
    if (expected == 71)
        CallEach(m_lobbyObservers, [&](LobbyObserver* o) { o->OnSessionFlags(value); });
    else
        CallEach(m_lobbyObservers, [&](LobbyObserver* o) { o->OnCoinBalance(value); });
}

void CKivoNetworkSession::OnAdvertisementInfo(const char* data, int length)
{
    CKolvarString text, clickLink, okLink, title, titleLink;
    char* image = nullptr;
    int imageSize = 0, validity = 0, closingDelay = 0, flags = 0;
    CKolvarArray<int> frames;
    CASN1AdvertisementInfo message(&text, &clickLink, &image, &imageSize, &validity, &closingDelay, &frames, &okLink,
                                   &flags, &title, &titleLink);
    message.Decode(data, length);
    // The observers share this one copy of the image, which is freed after the last of them
    // returns.
    OwnedBytes owned(image);
    const int size = ArrayLength(image, imageSize);
    CallEach(m_advertisementObservers, [&](AdvertisementObserver* o) {
        o->OnAdvertisementInfo(text, clickLink, size, image, validity, closingDelay, frames, okLink, flags, title,
                               titleLink);
    });
}

void CKivoNetworkSession::OnShopList(const char* data, int length)
{
    switch (ASN1_TagNumber(data)) {
    case 87: {
        CKolvarArray<ItemData> files;
        ASN1_BindGameDataFileList bind;
        bind.files = &files;
        ASN1_DecodeGameDataFileList(&bind, data, length);
        CallEach(m_lobbyObservers, [&](LobbyObserver* o) { o->OnGameDataFileList(files); });
        break;
    }
    case 89: {
        int fileId = -1, offset = -1, size = -1, remaining = 0;
        char* bytes = nullptr;
        ASN1_BindGameDataChunk bind;
        bind.fileId = &fileId;
        bind.offset = &offset;
        bind.data = &bytes;
        bind.size = &size;
        bind.remaining = &remaining;
        ASN1_DecodeGameDataChunk(&bind, data, length);
        OwnedBytes owned(bytes);
        // Unlike the lists, a chunk without bytes is not reported, so the observers always get a
        // pointer with a positive size.
        if (bytes && size > 0)
            CallEach(m_lobbyObservers,
                     [&](LobbyObserver* o) { o->OnGameDataChunk(fileId, offset, bytes, size, remaining); });
        break;
    }
    case 93: {
        int kind = 0;
        CKolvarArray<ShopGroupData> groups;
        ASN1_BindItemList bind;
        bind.kind = &kind;
        bind.groups = &groups;
        ASN1_DecodeItemList(&bind, data, length);
        CallEach(m_lobbyObservers, [&](LobbyObserver* o) { o->OnItemList(kind, groups); });
        break;
    }
    case 97: {
        int kind = -1, first = -1;
        CKolvarArray<ShopItemData> items;
        ASN1_BindShopItems bind;
        bind.kind = &kind;
        bind.first = &first;
        bind.items = &items;
        ASN1_DecodeShopItems(&bind, data, length);
        CallEach(m_lobbyObservers, [&](LobbyObserver* o) { o->OnShopItems(kind, first, items); });
        break;
    }
    case 100: {
        // The length of the bytes received is in size. The message's own imageSize is a separate
        // field, handed on without being compared with it.
        int itemId = -1, imageSize = -1, size = 0;
        char* image = nullptr;
        ASN1_BindShopItemImage bind;
        bind.itemId = &itemId;
        bind.imageSize = &imageSize;
        bind.image = &image;
        bind.length = &size;
        ASN1_DecodeShopItemImage(&bind, data, length);
        OwnedBytes owned(image);
        if (image && size > 0)
            CallEach(m_lobbyObservers, [&](LobbyObserver* o) { o->OnShopItemImage(itemId, imageSize, image, size); });
        break;
    }
    case 103: {
        int itemId = -1, code = 0;
        CKolvarString error;
        CKolvarArray<BuyItemPlayerInfo> players;
        ASN1_BindBuyItemResponse bind;
        bind.itemId = &itemId;
        bind.code = &code;
        bind.error = &error;
        bind.players = &players;
        ASN1_DecodeBuyItemResponse(&bind, data, length);
        CallEach(m_lobbyObservers, [&](LobbyObserver* o) { o->OnBuyItemResponse(itemId, code, error, players); });
        break;
    }
    default:
        break;
    }
}

void CKivoNetworkSession::OnShopAnswer(const char* data, int length)
{
    // Shared by the cases below. One message runs one case, so the text starts empty for each.
    CKolvarString text;
    switch (ASN1_TagNumber(data)) {
    case 105: {
        int value0 = -1, code = 0;
        CASN1ConfirmBuyItemResponse message(&value0, &code, &text);
        message.Decode(data, length);
        CallEach(m_lobbyObservers, [&](LobbyObserver* o) { o->OnConfirmBuyItemResponse(value0, code, text); });
        break;
    }
    case 106: {
        int itemId = -1, state = 0, switchedOff = -1;
        CASN1UpdateItemStateResponse message(&itemId, &state, &text, &switchedOff);
        message.Decode(data, length);
        CallEach(m_lobbyObservers,
                 [&](LobbyObserver* o) { o->OnUpdateItemStateResponse(itemId, state, text, switchedOff); });
        break;
    }
    case 114: {
        int playerId = -1;
        CKolvarArray<ShopItemData> gifts;
        CASN1PlayerGiftItems message(&playerId, &text, &gifts);
        message.Decode(data, length);
        CallEach(m_lobbyObservers, [&](LobbyObserver* o) { o->OnPlayerGiftItems(playerId, text, gifts); });
        break;
    }
    case 116: {
        // The code is preset to -1 here but to 0 in case 105, so an answer that lacks it looks
        // different to the observers of the two messages.
        int value0 = -1, code = -1;
        CASN1ConfirmBuyPlayerItemsResponse message(&value0, &code, &text);
        message.Decode(data, length);
        CallEach(m_lobbyObservers,
                 [&](LobbyObserver* o) { o->OnConfirmBuyPlayerItemsResponse(value0, code, text); });
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Language and theme packs

void CKivoNetworkSession::OnAvailableLanguages(const char* data, int length)
{
    if (!m_application)
        return;
    CKolvarArray<LanguageInfo> languages;
    CASN1AvailableLanguagesList message(&languages);
    message.Decode(data, length);
    for (int i = 0; i < languages.count; ++i) {
        // A copy: a request may reach a handler that changes what the application holds.
        const LanguageInfo entry = languages.data[i];
        // The table is fetched anew for each entry, since a request may have changed what the
        // application holds. Every scope other than "game" belongs to the application's own
        // language.
        CKivoLanguage* table = IsGameScope(entry.scope) ? m_application->GetGameLanguage() : m_application->GetLanguage();
        if (table && table->IsPackStale(entry.code, entry.digest))
            RequestLanguagePack(entry.code, entry.scope);
        // The request above may run a handler that takes the application away, so the pointer is
        // tested again before the next turn uses it.
        if (!m_application)
            return;
    }
}

int CKivoNetworkSession::StorePack(const CKolvarString& fileName, const char* bytes, int size)
{
    // Success is exactly 1, which both callers test for. A missing array is refused here, but a
    // size of 0 with an array present passes.
    if (!m_application || !bytes || size < 0)
        return KE_BAD_ARGUMENT;
    CKolvarString path;
    if (m_application->GetUserDataPath(path, fileName) != 1 || path.GetLength() == 0)
        return KE_BAD_ARGUMENT;
    // Mode 0600 lets only the owning user read and write the file.
    return KivoWriteFileAtomically(path, bytes, (size_t)size, 0600);
}

void CKivoNetworkSession::OnLanguagePack(const char* data, int length)
{
    CKolvarString code, scope, text2;
    int value3 = 0, size = 0;
    char* pack = nullptr;
    CASN1LanguagePack message(&code, &scope, &text2, &value3, &pack, &size);
    message.Decode(data, length);
    OwnedBytes owned(pack);
    if (!m_application)
        return;
    CKivoLanguage* table = nullptr;
    CKolvarString baseName;
    // The game's packs carry a base name of their own, which the scope "game" does not tell, so it
    // is read from a pack already known. For other scopes the scope itself is the base name.
    if (IsGameScope(scope)) {
        table = m_application->GetGameLanguage();
        if (!table)
            return;
        baseName = LanguageBaseName(*table);
    } else {
        table = m_application->GetLanguage();
        baseName = scope;
    }
    // Names from the server become file names only when they are plainly safe, checked on the
    // 16-bit text: a unit above 0xFF must not turn into "/" or "." when narrowed.
    if (!KE_IsSafeFileName(baseName) || !KE_IsSafeFileName(code))
        return;
    CKolvarString fileName;
    // Scope "menu" with code "de" gives "menu_de.kmp", the same form LanguageBaseName takes apart.
    fileName.Format(L"%s_%s.kmp", baseName.GetBuffer(), code.GetBuffer());
    // The table is touched only once the file is stored. After a failure the known languages stay
    // as they were.
    if (StorePack(fileName, pack, ArrayLength(pack, size)) != 1)
        return;
    // Frees the pack before the table is updated, as the file now holds the contents. The raw
    // pointer must not be used below this line.
    owned.reset();
    if (table) {
        if (table->IsPackKnown(code))
            table->RefreshLanguage(code);
        else
            table->AddLanguage(code);
    }
    // If the stored pack is for the language in use, that language is set again so that the new
    // contents take effect. The comparison uses the application's table even when the pack was the
    // game's.
    CKivoLanguage* language = m_application->GetLanguage();
    const CKivoLanguageInfo* current = language ? language->GetCurrent() : nullptr;
    if (current && current->code.CompareNoCase(code) == 0)
        m_application->SetLanguage(code);
}

void CKivoNetworkSession::OnThemePack(const char* data, int length)
{
    CKolvarString name, text1;
    int size = 0;
    char* pack = nullptr;
    CASN1ThemePack message(&name, &text1, &pack, &size);
    message.Decode(data, length);
    OwnedBytes owned(pack);
    // The name becomes part of a file name, so it has to pass the same check as the language names
    // before anything is written.
    if (!m_application || !KE_IsSafeFileName(name))
        return;
    CKolvarString fileName;
    fileName.Format(L"ravizudaz_%s.kmp", name.GetBuffer());
    if (StorePack(fileName, pack, ArrayLength(pack, size)) != 1)
        return;
    owned.reset();
    // The theme is switched on as soon as its file is stored, without comparing it with the
    // current one, whereas a language pack only renews the language already in use.
    m_application->SetTheme(name);
}
