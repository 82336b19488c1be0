// The requests of CKivoNetworkSession: each checks its precondition, fills one message with the
// caller's values and the session's own, encodes it and hands it to one link as one packet.
// Preconditions: L the lobby engine exists (an unconnected engine then reports status 2, which
// closes both links); L+ the lobby link is connected, asked with notification (status 4 at once
// otherwise, which closes both links); G the game engine exists.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "ASN1GenericCodecs.h"
#include "ASN1MessagesSent.h"
#include "KivoDevice.h"
#include "KivoDezeZerad.h"
#include "KivoHandEncoders.h"
#include "KivoLanguage.h"
#include "KivoLanguageInfo.h"
#include "KivoNetworkSession.h"
#include "KivoSessionHost.h"
#include "SocketEngine.h"

namespace {

// Messages of up to 256 octets are built on the stack by SendEncoded; from 257 octets on it takes
// a heap buffer, so this number limits stack use and not the message size.
enum { kStackBuffer = 256 };

// Both BuildClientDescription and SendGameReady send this text, so a change reaches the connect
// message on the lobby link as well as the ready message on the game link.
const char16_t kFrameworkVersion[] = u"2.05";

}  // namespace

// The argument 1 asks with notification, so a failed test can change the session's status as well
// as return false. SendLogout passes 0 because it wants the answer without that effect. A null
// link returns false without asking.
bool CKivoNetworkSession::LobbyConnectedNotify()
{
    return m_lobbyLink && m_lobbyLink->IsConnected(1);
}

// encode(buffer, capacity) is a hand encoder: with capacity 0 it gives the size, else the octets
// written (0 when they do not fit, -1 without scratch memory).
template <class Encode>
bool CKivoNetworkSession::SendEncoded(CSocketEngine* link, Encode encode)
{
    if (!link)
        return false;
    // The encoder runs twice over the same values: first for the size, then for the octets.
    // Whatever the lambda captures must therefore stay the same between the two calls, or the
    // second result may no longer fit the buffer measured by the first.
    const int size = encode(nullptr, 0);
    if (size <= 0)
        return false;
    char small[kStackBuffer];
    // The nothrow form turns a failed allocation into a null pointer, which is reported as false
    // like any other failure, so no exception leaves this method.
    char* buffer = size <= kStackBuffer ? small : new (std::nothrow) char[size];
    if (!buffer)
        return false;
    // Only the octets really written are sent, and a result of 0 or -1 sends nothing. The buffer
    // is still released below in that case, which is why there is no early return here.
    const int written = encode(buffer, size);
    if (written > 0)
        link->Send(buffer, written);
    // Comparing with the stack array tells whether the buffer came from the heap; deleting the
    // array itself would be undefined behaviour.
    if (buffer != small)
        delete[] buffer;
    // True means that the message was encoded and passed to Send. The result of Send is not looked
    // at, so callers must not read true as delivery or as an answer from the server.
    return written > 0;
}

// Like the other Send...Message helpers below, this one uses m_lobbyLink without a test. Callers
// must have had true from LobbyConnectedNotify just before, as the request methods further down
// do.
void CKivoNetworkSession::SendEmptyMessage(int type)
{
    ASN1_BindFields bind;
    // The bind structure holds addresses and not values. Binding a parameter or a local works
    // because the encoder reads them before this method returns.
    bind.type = &type;
    char buffer[ASN1_EMPTY_MESSAGE_BUFFER];
    const int size = ASN1_EncodeEmptyMessage(&bind, buffer, sizeof buffer);
    // A result of zero or less from the encoder drops the message silently, and the caller gets no
    // sign of it.
    if (size > 0)
        m_lobbyLink->Send(buffer, size);
}

void CKivoNetworkSession::SendIntMessage(int type, int value)
{
    ASN1_BindFields bind;
    bind.type = &type;
    bind.ints[0] = &value;
    char buffer[ASN1_INT_MESSAGE_BUFFER];
    const int size = ASN1_EncodeIntMessage(&bind, buffer, sizeof buffer);
    if (size > 0)
        m_lobbyLink->Send(buffer, size);
}

void CKivoNetworkSession::SendItemListMessage(int listKind)
{
    // The type is fixed here, so the list kind is the only value that varies. It is a local
    // variable because the bind structure needs an address to point to.
    int type = 92;
    ASN1_BindFields bind;
    bind.type = &type;
    bind.ints[0] = &listKind;
    char buffer[ASN1_EMPTY_MESSAGE_BUFFER];
    const int size = ASN1_EncodeIntMessage(&bind, buffer, sizeof buffer);
    if (size > 0)
        m_lobbyLink->Send(buffer, size);
}

void CKivoNetworkSession::SendTwoIntMessage(int type, int value0, int value1)
{
    ASN1_BindFields bind;
    bind.type = &type;
    // The index in ints is the position of the value, so the order of the parameters matters.
    // SetItemEnabled(7, 5), for example, arrives here as type 98 with 7 in ints[0] and 1 in
    // ints[1].
    bind.ints[0] = &value0;
    bind.ints[1] = &value1;
    char buffer[ASN1_INT_MESSAGE_BUFFER];
    const int size = ASN1_EncodeTwoIntMessage(&bind, buffer, sizeof buffer);
    if (size > 0)
        m_lobbyLink->Send(buffer, size);
}

void CKivoNetworkSession::SendThreeIntMessage(int type, int value0, int value1, int value2)
{
    ASN1_BindFields bind;
    bind.type = &type;
    // RequestShopItems passes list kind, page size and offset in this order, while
    // RequestGameDataChunk passes file id, offset and length. The offset is thus in ints[2] for
    // type 96 but in ints[1] for type 88.
    bind.ints[0] = &value0;
    bind.ints[1] = &value1;
    bind.ints[2] = &value2;
    char buffer[ASN1_INT_MESSAGE_BUFFER];
    const int size = ASN1_EncodeThreeIntMessage(&bind, buffer, sizeof buffer);
    if (size > 0)
        m_lobbyLink->Send(buffer, size);
}

// ---------------------------------------------------------------------------------------------
// Connect and the web links

CKolvarString CKivoNetworkSession::BuildClientDescription()
{
    CKolvarString description;
    // Without an application the result is an empty string and not a description with empty
    // fields.
    if (!m_application)
        return description;
    const CKolvarString version = m_application->GetGameVersion();
    CKivoDeviceInfo* device = m_application->GetDeviceInfo();
    // A missing device leaves this field empty, but its label stays in the text, so the
    // description has the same seven fields in every case.
    CKolvarString extra = device ? device->extra : CKolvarString();
    CKolvarString code;
    // Either the language object or its current entry may be missing; the code then stays empty
    // and the text ends in "lang_code:".
    if (CKivoLanguage* language = m_application->GetLanguage())
        if (const CKivoLanguageInfo* current = language->GetCurrent())
            code = current->code;
    // The arguments must match the seven placeholders in order and type. With game id 12, a full
    // version "1.4", no device and language "en" the text is
    // "standalone-id:12;full-version:1;standalone-version:1.4;opengl:1;user-agent:;frame-version:2.05;lang_code:en".
    description.Format(L"standalone-id:%d;full-version:%d;standalone-version:%s;opengl:%d;user-agent:%s;"
                       L"frame-version:%s;lang_code:%s",
                       m_application->GetGameId(), m_application->IsFullVersion() ? 1 : 0, version.GetBuffer(), 1,
                       extra.GetBuffer(), kFrameworkVersion, code.GetBuffer());
    return description;
}

// This tests only that the link object exists, not that it is connected, and it changes no session
// state. Without an application there is nothing to describe, so no message goes out.
void CKivoNetworkSession::SendConnect()
{
    if (!m_lobbyLink || !m_application)
        return;
    ASN1_ConnectValues values;
    values.screenWidth = m_application->GetScreenWidth();
    values.screenHeight = m_application->GetScreenHeight();
    // Without device information the four device fields keep what ASN1_ConnectValues starts with,
    // and the connect message is still sent.
    if (CKivoDeviceInfo* device = m_application->GetDeviceInfo()) {
        values.deviceModel = device->model;
        values.systemVersion = device->systemVersion;
        values.deviceId = device->deviceId;
        values.systemName = device->systemName;
    }
    values.clientDescription = BuildClientDescription();
    values.resellerId = m_application->GetResellerId();
    SendEncoded(m_lobbyLink, [&](char* buffer, int capacity) { return ASN1_EncodeConnect(buffer, capacity, values); });
}

void CKivoNetworkSession::BuildUrlSuffix()
{
    // Clearing comes before the test so that a session without an application ends with an empty
    // suffix and not with the one from an earlier call.
    m_urlSuffix.Clear();
    if (!m_application)
        return;
    const CKolvarString reseller = m_application->GetResellerId();
    // Release number 0 counts as no release and its parameter is left out. For game 12 and
    // reseller "abc", release 0 gives "&game=12&rid=abc" and release 3 gives
    // "&game=12&release=3&rid=abc".
    if (m_releaseNumber != 0)
        m_urlSuffix.Format(L"&game=%d&release=%d&rid=%s", m_application->GetGameId(), m_releaseNumber,
                           reseller.GetBuffer());
    else
        m_urlSuffix.Format(L"&game=%d&rid=%s", m_application->GetGameId(), reseller.GetBuffer());
}

// The value is computed anew on each call, so it follows changes of player id, token and release
// number. The returned reference points to a member that the next call overwrites; a caller that
// needs the value longer must copy it.
const CKolvarString& CKivoNetworkSession::GetLinkCheck()
{
    m_linkCheck.Clear();
    if (!m_application)
        return m_linkCheck;
    const CKolvarString key = m_application->GetApplicationKey();
    CKivoDeviceInfo* device = m_application->GetDeviceInfo();
    const CKolvarString deviceId = device ? device->deviceId : CKolvarString();
    // The parts are joined without separators, and their order is part of the result. Player 42,
    // key "K", token "T", device id "D" and release 3 give "42KTD3", which the next step replaces
    // by its MD5 in hex digits.
    m_linkCheck.Format(L"%d%s%s%s%d", m_ownPlayerId, key.GetBuffer(), m_token.GetBuffer(), deviceId.GetBuffer(),
                       m_releaseNumber);
    m_linkCheck.MD5HexInPlace();
    return m_linkCheck;
}

// ---------------------------------------------------------------------------------------------
// Login and account

int CKivoNetworkSession::SendLogin(const CKolvarString& userName, const CKolvarString& passwordDigest,
                                   LoginObserver* observer)
{
    // Only the low byte of the status is tested, so higher bits have no say: 0x104 passes and
    // 0x100 is refused like 0.
    if ((m_status & 0xFF) == 0 || !HasLobby())
        return 0;
    // Encoding comes before any change of state. When it fails, connection state, timer and
    // observer stay as they were and the caller can simply try again.
    if (!SendEncoded(m_lobbyLink, [&](char* buffer, int capacity) {
            return ASN1_EncodeLogin(buffer, capacity, userName, passwordDigest, 1, CKolvarString());
        }))
        return 0;
    // State 4, the timer set to zero and the observer belong together and are set only once the
    // login has been handed over. SendExternalLogin ends with the same three steps, so a change
    // here probably concerns both.
    SetConnectionState(4);
    m_loginTimer = 0.0f;
    m_pendingLoginObserver = observer;
    return 1;
}

int CKivoNetworkSession::SendExternalLogin(int type, const CKolvarString& text1, const CKolvarString& text2,
                                           const CKolvarString& text3, const CKolvarString& text4,
                                           LoginObserver* observer)
{
    if ((m_status & 0xFF) == 0 || !HasLobby())
        return 0;
    // The message is built from addresses. The copies are declared before it, so they are
    // destroyed after it and are still valid when SendTo encodes them.
    CKolvarString a(text1), b(text2), c(text3), d(text4);
    CASN1ExternalLogin message(&type, &a, &b, &c, &d);
    if (message.SendTo(m_lobbyLink) != 1)
        return 0;
    SetConnectionState(4);
    m_loginTimer = 0.0f;
    m_pendingLoginObserver = observer;
    return 1;
}

int CKivoNetworkSession::RequestLoginNonce(const CKolvarString& userName, LoginObserver* observer)
{
    // One observer at a time can wait for a login answer. The same observer may ask again, while a
    // different one, or a null one, is refused as long as the first is registered.
    if ((m_pendingLoginObserver && m_pendingLoginObserver != observer) || !HasLobby())
        return 0;
    if (!SendEncoded(m_lobbyLink,
                     [&](char* buffer, int capacity) { return ASN1_EncodeLoginNonceRequest(buffer, capacity, userName); }))
        return 0;
    // Unlike SendLogin, this leaves connection state and login timer alone and only registers who
    // waits for the answer.
    m_pendingLoginObserver = observer;
    return 1;
}

void CKivoNetworkSession::SendConfirmUserName(const CKolvarString& name, LoginObserver* observer)
{
    // The link test comes before the observer test, so a lost connection is noticed even when the
    // request would be refused anyway.
    if (!LobbyConnectedNotify())
        return;
    if (m_pendingLoginObserver && m_pendingLoginObserver != observer)
        return;
    CKolvarString account(name);
    CASN1ConfirmUserName message(&account);
    // The observer is registered only after a successful send; otherwise it would block other
    // observers while no answer can come.
    if (message.SendTo(m_lobbyLink) == 1)
        m_pendingLoginObserver = observer;
}

void CKivoNetworkSession::SendConfirmEmail(const CKolvarString& accountName, const CKolvarString& email,
                                           const CKolvarString& passwordDigest, int externalType,
                                           const CKolvarString& externalToken, const CKolvarString& externalId,
                                           LoginObserver* observer)
{
    if (!LobbyConnectedNotify())
        return;
    // This is the same rule as in SendConfirmUserName: another observer's pending request is not
    // displaced, and the call then ends without sending.
    if (m_pendingLoginObserver && m_pendingLoginObserver != observer)
        return;
    CKolvarString a(accountName), b(email), c(passwordDigest), d(externalToken), e(externalId);
    CASN1ConfirmEmail message(&a, &b, &c, &externalType, &d, &e);
    if (message.SendTo(m_lobbyLink) == 1)
        m_pendingLoginObserver = observer;
}

void CKivoNetworkSession::SendLogout()
{
    // A logout makes sense only from status 4 on, the state set by SendLogin; at 3 or below
    // nothing is sent. The status is not changed here.
    if (!m_lobbyLink || !m_lobbyLink->IsConnected(0) || (m_status & 0xFF) <= 3)
        return;
    SendEncoded(m_lobbyLink, [](char* buffer, int capacity) { return ASN1_EncodeLogout(buffer, capacity); });
}

void CKivoNetworkSession::SendMessage3(const CKolvarString& first, const CKolvarString& second,
                                       const CKolvarString& third, const CKolvarString& fourth,
                                       const CKolvarString& fifth, int value5)
{
    if (!HasLobby())
        return;
    SendEncoded(m_lobbyLink, [&](char* buffer, int capacity) {
        return ASN1_EncodeMessage3(buffer, capacity, first, second, third, fourth, fifth, value5);
    });
}

int CKivoNetworkSession::SendMessage36(int value0, const CKolvarString& text1, const CKolvarString& text2,
                                       const CKolvarString& text3, const CKolvarString& text4, int value5,
                                       LoginObserver* observer)
{
    if ((m_status & 0xFF) == 0 || !HasLobby())
        return 0;
    if (!SendEncoded(m_lobbyLink, [&](char* buffer, int capacity) {
            return ASN1_EncodeMessage36(buffer, capacity, value0, text1, text2, text3, text4, value5);
        }))
        return 0;
    // The observer replaces an earlier one without a test, and neither connection state nor login
    // timer is touched.
    m_pendingLoginObserver = observer;
    return 1;
}

void CKivoNetworkSession::SendMessage82(const CKolvarString& text0, const CKolvarString& text1,
                                        LoginObserver* observer)
{
    if (!HasLobby())
        return;
    // The observer is recorded only if the message was encoded, so a failed call leaves an earlier
    // registration in place.
    if (SendEncoded(m_lobbyLink,
                    [&](char* buffer, int capacity) { return ASN1_EncodeMessage82(buffer, capacity, text0, text1); }))
        m_pendingLoginObserver = observer;
}

// ---------------------------------------------------------------------------------------------
// Languages, themes, key values

void CKivoNetworkSession::RequestAvailableLanguages()
{
    if (!LobbyConnectedNotify())
        return;
    CASN1_Message message(28);
    message.SendTo(m_lobbyLink);
}

void CKivoNetworkSession::RequestLanguagePack(const CKolvarString& code, const CKolvarString& scope)
{
    if (!LobbyConnectedNotify())
        return;
    CKolvarString a(code), b(scope);
    CASN1GetLanguagePack message(&a, &b);
    message.SendTo(m_lobbyLink);
}

void CKivoNetworkSession::RequestThemePack()
{
    if (!LobbyConnectedNotify())
        return;
    // Without an application the name stays empty, and the request is sent all the same.
    CKolvarString name;
    if (m_application)
        m_application->GetThemeName(name);
    CASN1GetThemePack message(&name);
    message.SendTo(m_lobbyLink);
}

void CKivoNetworkSession::ChangeLanguage(const CKolvarString& code)
{
    if (!LobbyConnectedNotify())
        return;
    CKolvarString a(code);
    CASN1ChangeLanguageMessage message(&a);
    message.SendTo(m_lobbyLink);
}

void CKivoNetworkSession::RequestKeyValue(const CKolvarString& key, KeyValueCallback callback, void* user)
{
    if (!LobbyConnectedNotify())
        return;
    CKolvarString a(key);
    CASN1GetKeyValue message(&a);
    // A failed send ends here so that no callback stays registered for an answer that was never
    // asked for.
    if (message.SendTo(m_lobbyLink) != 1)
        return;
    // Registration needs both the callback and a user pointer. With a null user the request still
    // goes out, but no callback is recorded for it.
    if (callback && user) {
        SKeyValueCallback entry;
        entry.callback = callback;
        entry.user = user;
        m_keyValueCallbacks.Add(key, entry);  // a key registered already keeps its registration
    }
}

// ---------------------------------------------------------------------------------------------
// Rooms, challenges, players

int CKivoNetworkSession::SendEnterRoom(int roomRequest, int maxPlayers)
{
    if (!HasLobby() || !m_application)
        return 0;
    // A player is in one room at a time, so the old room is left first. If the enter message then
    // fails after a successful leave, m_inRoom stays 0 and the caller gets 0.
    if (m_inRoom)
        SendLeaveRoom();
    const int gameId = m_application->GetGameId();
    if (!SendEncoded(m_lobbyLink, [&](char* buffer, int capacity) {
            return ASN1_EncodeEnterRoom(buffer, capacity, gameId, roomRequest, maxPlayers);
        }))
        return 0;
    // The flag follows the sent message and not an answer. SendLeaveRoom relies on it and refuses
    // while it is 0.
    m_inRoom = 1;
    return 1;
}

int CKivoNetworkSession::SendLeaveRoom()
{
    // Leaving without having entered returns 0 and sends nothing, so a repeated call does no harm.
    if (!HasLobby() || !m_inRoom || !m_application)
        return 0;
    const int gameId = m_application->GetGameId();
    if (!SendEncoded(m_lobbyLink,
                     [&](char* buffer, int capacity) { return ASN1_EncodeLeaveRoom(buffer, capacity, gameId); }))
        return 0;
    m_inRoom = 0;
    return 1;
}

void CKivoNetworkSession::SendChallenge(const CKolvarArray<int>& playerIds, const CKolvarString& text)
{
    if (!HasLobby() || !m_application)
        return;
    const int gameId = m_application->GetGameId();
    SendEncoded(m_lobbyLink, [&](char* buffer, int capacity) {
        return ASN1_EncodeChallenge(buffer, capacity, gameId, playerIds, text);
    });
}

void CKivoNetworkSession::AnswerChallenge(int challengerId, int answer, const CKolvarString& text)
{
    if (!HasLobby() || !m_application)
        return;
    const int gameId = m_application->GetGameId();
    SendEncoded(m_lobbyLink, [&](char* buffer, int capacity) {
        // The answer goes first, then the game, and the own id precedes the challenger's. Both ids
        // are plain integers, so the compiler would not notice if they were swapped.
        return ASN1_EncodeChallengeAnswer(buffer, capacity, answer, gameId, m_ownPlayerId, challengerId,
                                          CKolvarString(), text);
    });
}

void CKivoNetworkSession::SendFollowRequest(int playerId, int kind, int value, const CKolvarString& text)
{
    // Only kinds 1 and 3 lead to a message; any other kind ends without sending and without a sign
    // to the caller.
    if (!HasLobby())
        return;
    if (kind == 1)
        SendEncoded(m_lobbyLink, [&](char* buffer, int capacity) {
            // The two kinds take the ids in opposite order. With own id 42 and player 7, this call
            // passes 7 and then 42.
            return ASN1_EncodeFollow(buffer, capacity, playerId, m_ownPlayerId, 1, value, text);
        });
    else if (kind == 3)
        SendEncoded(m_lobbyLink, [&](char* buffer, int capacity) {
            // Here the own id comes first: with own id 42 and player 7, this call passes 42 and
            // then 7.
            return ASN1_EncodeFollowStatus(buffer, capacity, m_ownPlayerId, playerId, 1, value, text);
        });
}

void CKivoNetworkSession::BlockUser(int playerId, int flag)
{
    if (!LobbyConnectedNotify())
        return;
    // Any nonzero flag is sent as 1, so a caller's 5 and 1 mean the same.
    int id = playerId, value = flag ? 1 : 0;
    CASN1BlockUser message(&id, &value);
    message.SendTo(m_lobbyLink);
}

int64_t CKivoNetworkSession::QueryPlayers(int kind, const CKolvarString& filter, int value4, int value5, int offset,
                                          int count, PlayerQueryCallback callback, void* user)
{
    if (!HasLobby())
        return -1;
    // The pending mark of the image request is cleared even when the query is refused as a
    // duplicate just below.
    m_imageRequest.pending = 0;
    // The key is made from kind and offset alone. A second query with the same two values but
    // another filter or count is therefore refused with -1 while the first is registered.
    const int64_t key = PlayerQueryKey(kind, offset);
    if (m_playerQueries.Contains(key))
        return -1;
    SendEncoded(m_lobbyLink, [&](char* buffer, int capacity) {
        // The encoder takes offset and count before the filter, which differs from the parameter
        // order of this method.
        return ASN1_EncodeQueryPlayers(buffer, capacity, kind, offset, count, filter, value4, value5);
    });
    SQueryCallback entry;
    entry.callback = callback;
    entry.user = user;
    m_playerQueries.Add(key, entry);
    return key;
}

void CKivoNetworkSession::QueryGamePlayers(PlayerQueryCallback callback, void* user)
{
    if (!LobbyConnectedNotify())
        return;
    int type = 18;
    int64_t sessionId = m_gameSessionId;
    ASN1_BindFields bind;
    bind.type = &type;
    bind.longValue = &sessionId;
    char buffer[ASN1_LONG_MESSAGE_BUFFER];
    const int size = ASN1_EncodeLongMessage(&bind, buffer, sizeof buffer);
    if (size <= 0)
        return;
    m_lobbyLink->Send(buffer, size);
    SQueryCallback entry;
    entry.callback = callback;
    entry.user = user;
    // Kind 256 with offset 0 is a fixed key, so this request has one slot in the table it shares
    // with QueryPlayers.
    const int64_t key = PlayerQueryKey(256, 0);
    // In contrast to QueryPlayers, a repeated call is not refused: the new callback overwrites the
    // old one in the slot. A null slot leaves the callback unregistered although the request has
    // been sent.
    if (SQueryCallback* slot = m_playerQueries.GetOrAdd(key))
        *slot = entry;
}

// This forgets the local registrations only. Nothing is sent, so answers to earlier requests may
// still arrive and will find no entry here.
void CKivoNetworkSession::CancelPlayerQueries()
{
    m_playerQueries.RemoveAll();
    m_imageCallbacks.RemoveAll();
}

void CKivoNetworkSession::CancelPlayerQuery(int offset)
{
    // The key is built with kind 0, so queries of other kinds at the same offset stay registered.
    const int64_t key = PlayerQueryKey(0, offset);
    m_playerQueries.RemoveKey(key);
    // The loop runs backwards because removing entry i can disturb only positions from i on, which
    // have been visited already. Going forwards, the entry that moves into the gap would be
    // skipped.
    for (int i = m_imageCallbacks.count - 1; i >= 0; --i)
        if (m_imageCallbacks.data[i].value.key == key)
            m_imageCallbacks.RemoveAt(i);
}

void CKivoNetworkSession::RequestPlayerImage(int value0, int value1, const CKolvarString& text,
                                             PlayerImageCallback callback, void* user)
{
    // A timer of zero or more means that an image request is under way, and a new one is dropped.
    // A negative timer means that the way is free.
    if (!HasLobby() || m_imageTimer >= 0.0f)
        return;
    // Only a request with a callback is recorded and starts the timer. Without one the message
    // still goes out, and the timer stays negative, so the next request is not held back.
    if (callback) {
        m_imageRequest.callback = callback;
        m_imageRequest.user = user;
        // The text is kept with the record for the callback side; the message itself carries only
        // the two integers.
        m_imageRequest.text = text;
        m_imageRequest.pending = 1;
        m_imageTimer = 0.0f;
    }
    SendEncoded(m_lobbyLink,
                [&](char* buffer, int capacity) { return ASN1_EncodeGetPlayerImage(buffer, capacity, value0, value1); });
}

void CKivoNetworkSession::RequestTournamentScores(const CKolvarArray<int>& playerIds, int kind, int flag)
{
    if (!LobbyConnectedNotify())
        return;
    CKolvarArray<int> ids;
    ids.Assign(playerIds);
    CASN1GetTournamentScores message(&ids, &kind, &flag);
    message.SendTo(m_lobbyLink);
}

void CKivoNetworkSession::RequestRecentResults(int count, int third)
{
    if (!HasLobby() || !m_application)
        return;
    const int gameId = m_application->GetGameId();
    SendEncoded(m_lobbyLink, [&](char* buffer, int capacity) {
        return ASN1_EncodeGetRecentResults(buffer, capacity, gameId, count, third);
    });
}

void CKivoNetworkSession::RequestAchievementList(int value0, int value1, int value2, int value3)
{
    if (!LobbyConnectedNotify())
        return;
    CASN1GetAchievementList message(&value0, &value1, &value2, &value3);
    message.SendTo(m_lobbyLink);
}

void CKivoNetworkSession::RequestImageAndLink(const CKolvarString& key, const CKolvarString& text)
{
    if (!LobbyConnectedNotify())
        return;
    CKolvarString a(key), b(text);
    CASN1String2Message message(51, &a, &b);
    message.SendTo(m_lobbyLink);
}

// ---------------------------------------------------------------------------------------------
// Shop, coins, game data

void CKivoNetworkSession::RequestCoinBalance()
{
    if (LobbyConnectedNotify())
        SendEmptyMessage(90);
}

void CKivoNetworkSession::RequestItemList(int listKind)
{
    if (LobbyConnectedNotify())
        SendItemListMessage(listKind);
}

void CKivoNetworkSession::SendItemsLoaded()
{
    if (LobbyConnectedNotify())
        SendEmptyMessage(94);
}

void CKivoNetworkSession::RequestShopItems(int listKind, int pageSize, int offset)
{
    if (LobbyConnectedNotify())
        SendThreeIntMessage(96, listKind, pageSize, offset);
}

void CKivoNetworkSession::RequestShopItemImages(const CKolvarArray<int>& itemIds, int size)
{
    if (!LobbyConnectedNotify())
        return;
    CKolvarArray<int> ids;
    ids.Assign(itemIds);
    CASN1GetShopItemImage message(&ids, &size);
    char buffer[ASN1_SHOP_ITEM_IMAGE_BUFFER];
    // This list is encoded into a fixed buffer on the stack instead of going through SendTo, so
    // the number of ids is bounded by that buffer. A result of zero or less sends nothing.
    const int written = message.Encode(buffer, sizeof buffer);
    if (written > 0)
        m_lobbyLink->Send(buffer, written);
}

void CKivoNetworkSession::SetItemEnabled(int itemId, int flag)
{
    if (LobbyConnectedNotify())
        SendTwoIntMessage(98, itemId, flag ? 1 : 0);
}

void CKivoNetworkSession::RequestBuyItem(int itemId, int kind)
{
    if (LobbyConnectedNotify())
        SendTwoIntMessage(102, itemId, kind);
}

void CKivoNetworkSession::ConfirmBuyItem(int value0, int value1, const CKolvarArray<int>* itemIds)
{
    if (!LobbyConnectedNotify())
        return;
    // The pointer is tested before the count is read. No list and an empty list are treated alike
    // and use the shorter message 104, which has no room for ids.
    if (!itemIds || itemIds->count == 0) {
        SendTwoIntMessage(104, value0, value1);
        return;
    }
    CKolvarArray<int> ids;
    ids.Assign(*itemIds);
    CASN1ConfirmBuyItem message(&value0, &value1, &ids);
    message.SendTo(m_lobbyLink);
}

void CKivoNetworkSession::ConfirmBuyPlayerItems(int playerId, int value1, const CKolvarArray<int>& itemIds)
{
    if (!LobbyConnectedNotify())
        return;
    // An empty list is not a special case here, unlike in ConfirmBuyItem: the message is built
    // with it as it is.
    CKolvarArray<int> ids;
    ids.Assign(itemIds);
    CASN1ConfirmBuyPlayerItems message(&playerId, &value1, &ids);
    message.SendTo(m_lobbyLink);
}

void CKivoNetworkSession::RequestPlayerGiftItems(int playerId)
{
    if (LobbyConnectedNotify())
        SendIntMessage(113, playerId);
}

void CKivoNetworkSession::RequestGameDataChunk(int fileId, int offset, int length)
{
    if (LobbyConnectedNotify())
        SendThreeIntMessage(88, fileId, offset, length);
}

void CKivoNetworkSession::SendValuePair(int value0, int value1)
{
    if (LobbyConnectedNotify())
        SendTwoIntMessage(101, value0, value1);
}

void CKivoNetworkSession::SendAdvertisementClosed()
{
    if (LobbyConnectedNotify())
        SendEmptyMessage(112);
}

// ---------------------------------------------------------------------------------------------
// The match on the game link

void CKivoNetworkSession::SendGameData(const char* data, int length)
{
    // A length of 0 passes and gives a message with no data, while a null pointer is refused even
    // with length 0.
    if (!HasGame() || !data || length < 0)
        return;
    SendEncoded(m_gameLink,
                [&](char* buffer, int capacity) { return ASN1_EncodeGameData(buffer, capacity, data, length); });
}

void CKivoNetworkSession::SendGameReady()
{
    if (!HasGame() || !m_application)
        return;
    int one = 1;
    int64_t sessionId = m_gameSessionId;
    // Without a lobby object the count is sent as 0; the ready message is not held back for it.
    int players = m_lobby ? m_lobby->GetPlayerCount() : 0;
    int first = m_firstFlag ? 1 : 0;
    int ownId = m_ownPlayerId;
    int gameId = m_application->GetGameId();
    CKolvarString version(kFrameworkVersion);
    CASN1GameReady message(&one, &sessionId, &players, &first, &ownId, &gameId, &version);
    message.SendTo(m_gameLink);
}

void CKivoNetworkSession::SendGameResult(const CKolvarArray<int>& playerIds, const CKolvarArray<int>& results,
                                         int flag)
{
    if (!HasGame() || !m_application)
        return;
    const int gameId = m_application->GetGameId();
    SendEncoded(m_gameLink, [&](char* buffer, int capacity) {
        return ASN1_EncodeGameResult(buffer, capacity, m_gameSessionId, gameId, 0, playerIds, results, flag);
    });
}

void CKivoNetworkSession::LeaveGame(int stay)
{
    if (!HasGame())
        return;
    int64_t sessionId = m_gameSessionId;
    // The flag is reduced to 0 or 1 for the message, while the test further down uses the caller's
    // value; both agree, since any nonzero value means staying.
    int stayFlag = stay ? 1 : 0;
    int one = 1;
    ASN1_BindFields bind;
    bind.longValue = &sessionId;
    bind.ints[0] = &stayFlag;
    bind.ints[1] = &one;
    char buffer[ASN1_INT_MESSAGE_BUFFER];
    const int size = ASN1_EncodeLeaveGame(&bind, buffer, sizeof buffer);
    if (size > 0)
        m_gameLink->Send(buffer, size);
    // The message goes out before the link is closed, as it needs that link. Leaving then clears
    // up even if encoding failed, whereas staying keeps both the connection and the lobby's
    // players.
    if (!stay) {
        DisconnectGame();
        if (m_lobby)
            m_lobby->RemoveAllPlayers();
    }
}

void CKivoNetworkSession::SendChatMessage(const CKivoChatRecord* record)
{
    if (!HasGame() || !record)
        return;
    int kind = record->kind;
    CKolvarString text(record->text);
    int sender = record->playerId;
    CASN1ChatMessage message(&kind, &text, &sender);
    message.SendTo(m_gameLink);
    // The sender's own message is shown locally whatever SendTo returned, but only after the
    // checks above, so nothing appears without a game engine.
    if (m_application)
        m_application->ShowChatMessage(*record, 0);
}

// ---------------------------------------------------------------------------------------------
// Login helpers

CKolvarString KivoMd5OfConcat(const CKolvarString& a, const CKolvarString& b)
{
    // Working on a copy keeps the caller's string unchanged. The order counts: swapping the two
    // arguments generally gives another digest.
    CKolvarString text(a);
    text.Append(b);
    text.MD5HexInPlace();
    return text;
}

CKolvarString KivoRandomString(int min, int max, unsigned int seed)
{
    // The table has 64 symbols: 52 letters, 10 digits and 2 signs. The modulus in the loop must
    // change with it, or symbols would be left out or the index would run past the end.
    static const char kSymbols[] = "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz0123456789-_";
    srand(seed + (unsigned int)time(nullptr));
    // Both limits are inclusive: with min 8 and max 12 the remainder is 0 to 4 and the length 8 to
    // 12. If max is not above min, min is used, which also keeps the divisor from becoming zero.
    int length = min;
    if (max > min)
        length = min + rand() % (max - min + 1);
    CKolvarString out;
    // A length of zero or less gives an empty string before any memory is requested.
    if (length <= 0)
        return out;
    // One unit more than the text needs is requested; the loop fills the first length units and
    // leaves the last one untouched.
    char16_t* units = out.Allocate(length + 1);
    if (!units)
        return out;
    for (int i = 0; i < length; ++i)
        units[i] = (char16_t)kSymbols[rand() % 64];
    return out;
}
