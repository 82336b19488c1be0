/*
 * Runs two socket links, lobby and game, and turns their byte streams into whole messages. Chunks
 * from either link go through ReassembleStream and WalkChunk, which pass each complete message to
 * HandleMessage and from there to the link's dispatcher or the test hook. Link events change the
 * status word, whose low byte is the lobby state and whose next byte is the game state, and
 * observers hear of the byte that changed. Connect does nothing until Init has succeeded, and
 * Update has to be called regularly, since the idle, login and image time-outs and the keep-alives
 * run from it.
 */
#include "KivoNetworkSession.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "ASN1GenericCodecs.h"
#include "ASN1MessagesReceived.h"
#include "ASN1MessagesSent.h"
#include "ASN1Primitives.h"
#include "KivoDevice.h"
#include "KivoDezeZerad.h"
#include "KivoHandDecoders.h"
#include "KivoHandEncoders.h"
#include "KivoLanguage.h"
#include "KivoLobbyRecords.h"
#include "KivoSessionHost.h"
#include "KolvarStatus.h"
#include "SocketEngine.h"

namespace {

enum {
    kHeaderPeek = 8  // identifier (up to 2 octets) and length (up to 5) of a message
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Game link observer

void CKivoNetworkSession::GameSocketObserver::OnSocketStatus(int status, int)
{
    // The session itself observes the lobby link, so the game link needs this separate object for
    // its events to be told apart.
    m_session->OnGameSocketStatus(status);
}

void CKivoNetworkSession::GameSocketObserver::OnSocketData(const char* data, int length)
{
    m_session->OnGameSocketData(data, length);
}

// ---------------------------------------------------------------------------------------------
// Life

CKivoNetworkSession::CKivoNetworkSession() : m_gameLinkObserver(this)
{
    m_gameDataBuffer = new (std::nothrow) char[kGameDataCapacity];
}

CKivoNetworkSession::~CKivoNetworkSession()
{
    Shutdown();
    delete[] m_gameDataBuffer;
}

// Builds the reassembly buffers, the lobby link, the game link and the lobby list in that order.
// Returns 1 on success, 0 without an application, else the failing status. If a link from an
// earlier Init is still there, that session is shut down first.
int CKivoNetworkSession::Init(IKivoSessionHost* application, StatusObserver* statusObserver)
{
    if (m_lobbyLink || m_gameLink)
        Shutdown();
    m_application = application;
    if (!application)
        return 0;
    m_idleTime = 0.0f;
    if (!m_gameDataBuffer)
        return KE_OUT_OF_MEMORY;
    for (SReassembly& record : m_reassembly) {
        record.buffer = new (std::nothrow) char[kReassemblyCapacity];
        if (!record.buffer) {
            for (SReassembly& other : m_reassembly) {
                delete[] other.buffer;
                other.buffer = nullptr;
            }
            return KE_OUT_OF_MEMORY;
        }
        record.capacity = kReassemblyCapacity;
        record.held = 0;
        record.pending = 0;
    }
    m_reassemblyCopied = 0;

    m_lobbyLink = new (std::nothrow) CSocketEngine;
    if (!m_lobbyLink)
        return KE_OUT_OF_MEMORY;
    int status = m_lobbyLink->Init(application->GetRunnableHost(), this);
    if (status != 1) {
        m_lobbyLink->Release();
        delete m_lobbyLink;
        m_lobbyLink = nullptr;
        return status;
    }
    m_gameLink = new (std::nothrow) CSocketEngine;
    status = m_gameLink ? m_gameLink->Init(application->GetRunnableHost(), &m_gameLinkObserver) : KE_OUT_OF_MEMORY;
    if (status != 1) {
        m_lobbyLink->Release();
        delete m_lobbyLink;
        m_lobbyLink = nullptr;
        if (m_gameLink)
            m_gameLink->Release();
        delete m_gameLink;
        m_gameLink = nullptr;
        return status;
    }
    m_gameSessionId = 0;
    m_firstFlag = 0;
    m_releaseNumber = 0;
    BuildUrlSuffix();
    // Written directly rather than through SetStatus, so observers left from an earlier Init are
    // not called for the reset.
    m_status = 0;
    AddStatusObserver(statusObserver);
    m_inRoom = 0;
    m_pendingLoginObserver = nullptr;

    m_lobby = new (std::nothrow) CDezeZerad;
    status = m_lobby ? m_lobby->Init(application->GetMinPlayers(), application->GetMaxPlayers()) : KE_OUT_OF_MEMORY;
    if (status != 1) {
        m_lobbyLink->Release();
        delete m_lobbyLink;
        m_lobbyLink = nullptr;
        delete m_lobby;
        m_lobby = nullptr;
        return status;
    }
    return 1;
}

void CKivoNetworkSession::Shutdown()
{
    // Closing can still deliver held messages (a player list, a match start) into the lobby list,
    // so it goes only after both links are closed.
    Disconnect();
    if (m_lobby) {
        m_lobby->Clear();
        delete m_lobby;
        m_lobby = nullptr;
    }
    if (m_gameLink) {
        m_gameLink->Release();
        delete m_gameLink;
        m_gameLink = nullptr;
    }
    if (m_lobbyLink) {
        m_lobbyLink->Release();
        delete m_lobbyLink;
        m_lobbyLink = nullptr;
    }
    m_status = 0;
    m_pendingLoginObserver = nullptr;
    m_application = nullptr;
    for (SReassembly& record : m_reassembly) {
        delete[] record.buffer;
        record.buffer = nullptr;
        record.capacity = 0;
        record.held = 0;
        record.pending = 0;
        delete[] record.deferred;
        record.deferred = nullptr;
        record.deferredLength = 0;
        record.deferredCapacity = 0;
    }
}

void CKivoNetworkSession::Connect(const CKolvarString& host, int port, LoginObserver* loginObserver)
{
    if (!m_lobbyLink || !m_application)
        return;
    if (m_lobbyLink->IsConnected(0))
        Disconnect();
    m_lobbyLink->Release();
    // A new connection is a new stream: bytes of a message the old one cut off must not prefix it.
    ResetReassembly(0);
    SetConnectionState(2);
    m_lobbyLink->Init(m_application->GetRunnableHost(), this);
    // Stored before connecting, so that a failed connect (link status 2) finds the observer to
    // report to.
    m_pendingLoginObserver = loginObserver;
    m_lobbyLink->Connect(host, port);
}

void CKivoNetworkSession::Disconnect()
{
    DisconnectGame();
    DisconnectLobby();
}

// Changes the state only when the link is connected; the handlers of a failed connect set state 0
// themselves.
void CKivoNetworkSession::DisconnectLobby()
{
    if (m_lobbyLink && m_lobbyLink->IsConnected(0)) {
        m_lobbyLink->Disconnect(0);
        SetConnectionState(0);
    }
}

void CKivoNetworkSession::DisconnectGame()
{
    if (m_gameLink && m_gameLink->IsConnected(0))
        m_gameLink->Disconnect(0);
    SetGameConnectionState(0);
}

int CKivoNetworkSession::GetLobbyPort()
{
    return m_lobbyLink && m_lobbyLink->IsConnected(0) ? m_lobbyLink->GetPort() : 0;
}

// ---------------------------------------------------------------------------------------------
// Status and observers

void CKivoNetworkSession::SetStatus(int value)
{
    if (value == m_status)
        return;
    const int old = m_status;
    // Stored before the calls, so an observer that asks GetStatus gets the new word. If it sets
    // the status again from inside its call, that nested change is announced first, and the
    // remaining observers still hear the state taken here.
    m_status = value;
    if ((old & 0xFF) != (value & 0xFF)) {
        const int state = value & 0xFF;
        CallEach(m_statusObservers, [&](StatusObserver* o) { o->OnConnectionStateChanged(this, state); });
    }
    if ((old & 0xFF00) != (value & 0xFF00)) {
        // Passed unshifted: going from 0x0001 to 0x0101 leaves the low byte alone and makes only
        // this call, with 256.
        const int state = value & 0xFF00;
        CallEach(m_statusObservers, [&](StatusObserver* o) { o->OnGameConnectionStateChanged(this, state); });
    }
}

void CKivoNetworkSession::SetConnectionState(int state)
{
    SetStatus((m_status & ~0xFF) | (state & 0xFF));
}

void CKivoNetworkSession::SetGameConnectionState(int state)
{
    SetStatus((m_status & ~0xFF00) | (state & 0xFF00));
}

template <class T>
void CKivoNetworkSession::InsertObserver(CKolvarSortedArray<T*>& observers, T* observer)
{
    if (observer)
        observers.Insert(observer);
}

template <class T>
void CKivoNetworkSession::RemoveObserver(CKolvarSortedArray<T*>& observers, T* observer)
{
    const int at = observers.Find(observer);
    if (at >= 0)
        observers.RemoveAt(at);
}

void CKivoNetworkSession::AddStatusObserver(StatusObserver* observer) { InsertObserver(m_statusObservers, observer); }
void CKivoNetworkSession::RemoveStatusObserver(StatusObserver* observer) { RemoveObserver(m_statusObservers, observer); }
void CKivoNetworkSession::AddLobbyObserver(LobbyObserver* observer) { InsertObserver(m_lobbyObservers, observer); }
void CKivoNetworkSession::RemoveLobbyObserver(LobbyObserver* observer) { RemoveObserver(m_lobbyObservers, observer); }
void CKivoNetworkSession::AddGameObserver(GameObserver* observer) { InsertObserver(m_gameObservers, observer); }
void CKivoNetworkSession::RemoveGameObserver(GameObserver* observer) { RemoveObserver(m_gameObservers, observer); }
void CKivoNetworkSession::AddAdvertisementObserver(AdvertisementObserver* observer)
{
    InsertObserver(m_advertisementObservers, observer);
}
void CKivoNetworkSession::RemoveAdvertisementObserver(AdvertisementObserver* observer)
{
    RemoveObserver(m_advertisementObservers, observer);
}

// ---------------------------------------------------------------------------------------------
// Link events

void CKivoNetworkSession::OnSocketStatus(int status, int)
{
    switch (status) {
    case 1:
        // The Connect message is sent before the observers learn of the new state, so a request
        // they make in response comes after it.
        SendConnect();
        SetConnectionState(1);
        break;
    case 2:
        // This takes the game link down as well. The state is then set explicitly, because
        // DisconnectLobby leaves it alone on a link that is not connected.
        Disconnect();
        SetConnectionState(0);
        ReportLoginError(Text(kTextConnectFailed));
        break;
    case 0:
    case 3:
    case 4:
        Disconnect();
        SetConnectionState(0);
        break;
    default:
        break;
    }
}

void CKivoNetworkSession::OnSocketData(const char* data, int length)
{
    ReassembleStream(data, length, &CKivoNetworkSession::DispatchMessage, 0);
}

void CKivoNetworkSession::OnGameSocketStatus(int status)
{
    switch (status) {
    case 1:
        // The request is made before the observers hear of state 256. A failed or closed game link
        // leaves the lobby link open.
        RequestItemList(1025);
        SetGameConnectionState(256);
        break;
    case 0:
    case 2:
        DisconnectGame();
        break;
    case 4:
        SetGameConnectionState(0);
        break;
    default:
        break;
    }
}

void CKivoNetworkSession::OnGameSocketData(const char* data, int length)
{
    ReassembleStream(data, length, &CKivoNetworkSession::DispatchGameMessage, 1);
}

// ---------------------------------------------------------------------------------------------
// Reassembly

void CKivoNetworkSession::ReassembleStream(const char* data, int length, MessageHandler handler, int index)
{
    if (!data || length <= 0 || index < 0 || index > 1)
        return;
    SReassembly& record = m_reassembly[index];
    if (!record.buffer)
        return;
    if (record.walking) {
        // A handler of this link is still running (its Disconnect makes the engine hand over what
        // it holds): the chunk waits behind the rest of the walk in progress.
        Defer(record, data, length);
        return;
    }
    record.walking = 1;
    // The mark lasts from a refusal until the next chunk that arrives outside a walk, so a later
    // connection starts without it.
    record.dropped = 0;
    WalkChunk(data, length, handler, index);
    // Chunks that arrived during the walk, in order, as one stretch of the stream; chunks arriving
    // while that stretch is walked gather in a fresh queue for the next pass.
    while (record.deferredLength > 0 && !record.dropped && record.buffer) {
        // The queue is detached from the record first: a chunk deferred during this walk would
        // otherwise overwrite or reallocate the memory being read.
        char* stretch = record.deferred;
        const int stretchLength = record.deferredLength;
        record.deferred = nullptr;
        record.deferredLength = 0;
        record.deferredCapacity = 0;
        WalkChunk(stretch, stretchLength, handler, index);
        delete[] stretch;
    }
    if (record.dropped) {
        delete[] record.deferred;
        record.deferred = nullptr;
        record.deferredLength = 0;
        record.deferredCapacity = 0;
    }
    record.walking = 0;
}

// Appends a copy of the chunk to the link's queue. Returns false, with the queue unchanged, when
// the stream was refused, memory ran out or the total would pass the int range.
bool CKivoNetworkSession::Defer(SReassembly& record, const char* data, int length)
{
    if (record.dropped)
        return false;
    const long long needed = (long long)record.deferredLength + length;
    if (needed > record.deferredCapacity) {
        // A first chunk of 100 bytes reserves 65536; once those are full, one more byte makes it
        // 131072, and a chunk too large for the doubling gets exactly what is needed.
        long long capacity = record.deferredCapacity ? (long long)record.deferredCapacity * 2 : 65536;
        if (capacity < needed)
            capacity = needed;
        if (capacity > 0x7FFFFFFF)
            return false;
        char* grown = new (std::nothrow) char[capacity];
        if (!grown)
            return false;
        if (record.deferredLength)
            memcpy(grown, record.deferred, (size_t)record.deferredLength);
        delete[] record.deferred;
        record.deferred = grown;
        record.deferredCapacity = (int)capacity;
    }
    memcpy(record.deferred + record.deferredLength, data, (size_t)length);
    record.deferredLength += length;
    return true;
}

// Only the counts are reset; both allocations stay for the next stream.
void CKivoNetworkSession::ResetReassembly(int index)
{
    SReassembly& record = m_reassembly[index];
    record.held = 0;
    record.pending = 0;
    record.deferredLength = 0;
}

// The walk comes here for an unreadable header and for a buffer that cannot grow. For index 0
// Disconnect closes the game link too.
void CKivoNetworkSession::RefuseStream(int index)
{
    ResetReassembly(index);
    // Dropped, the record defers nothing more: what the closing link still hands over is refused.
    m_reassembly[index].dropped = 1;
    // What follows cannot be framed again: the link goes.
    if (index == 0)
        Disconnect();
    else
        DisconnectGame();
}

// capacity must be at least record.held, or the copy would overrun the new buffer. On failure the
// old buffer and its contents stay in use.
bool CKivoNetworkSession::ResizeReassembly(SReassembly& record, int capacity)
{
    char* fresh = new (std::nothrow) char[capacity];
    if (!fresh)
        return false;
    if (record.held) {
        memcpy(fresh, record.buffer, (size_t)record.held);
        m_reassemblyCopied += record.held;
    }
    delete[] record.buffer;
    record.buffer = fresh;
    record.capacity = capacity;
    return true;
}

void CKivoNetworkSession::HandleMessage(MessageHandler handler, int index, const char* data, int length)
{
    if (m_dispatchHook)
        m_dispatchHook(m_dispatchHookUser, index, data, length);
    else
        (this->*handler)(data, length);
}

// Consumes the chunk message by message, in one of two modes. With nothing pending, whole messages
// are dispatched straight from data without a copy, and an incomplete tail is stored. With a
// message pending, the chunk is first appended to the held bytes. The buffer is tested again on
// each round because a handler may have called Shutdown, which frees it.
void CKivoNetworkSession::WalkChunk(const char* data, int length, MessageHandler handler, int index)
{
    SReassembly& record = m_reassembly[index];
    while (length > 0 && !record.dropped && record.buffer) {
        if (!record.pending) {
            const int message = ASN1_MessageLength(data, length);
            if (message == ASN1_LENGTH_REFUSED) {
                RefuseStream(index);
                return;
            }
            if (message == ASN1_LENGTH_WAIT || message > length) {
                // held is 0 whenever nothing is pending, so growing here copies no old bytes; a
                // tail of 70000 bytes gets a buffer of exactly that size.
                if (length > record.capacity && !ResizeReassembly(record, length)) {
                    RefuseStream(index);
                    return;
                }
                memcpy(record.buffer, data, (size_t)length);
                m_reassemblyCopied += length;
                record.held = length;
                record.pending = 1;
                return;
            }
            HandleMessage(handler, index, data, message);
            data += message;
            length -= message;
            continue;
        }

        // A message is held: its header may straddle the held bytes and this chunk.
        char header[kHeaderPeek];
        // With 3 octets held and a chunk of 500, 3 + 5 octets form the header, so a length split
        // between two chunks is known before the buffer is resized.
        int peek = record.held < kHeaderPeek ? record.held : kHeaderPeek;
        memcpy(header, record.buffer, (size_t)peek);
        const int fromChunk = (kHeaderPeek - peek) < length ? (kHeaderPeek - peek) : length;
        memcpy(header + peek, data, (size_t)fromChunk);
        const int message = ASN1_MessageLength(header, peek + fromChunk);
        if (message == ASN1_LENGTH_REFUSED) {
            RefuseStream(index);
            return;
        }
        // Counts the whole chunk, including octets past the end of the held message; the 64-bit
        // sum cannot overflow before it is tested.
        const long long needed = (long long)record.held + length;
        if (needed > 0x7FFFFFFF) {
            RefuseStream(index);
            return;
        }
        if (needed > record.capacity) {
            // Grow to the whole announced message at once (it is at most 32 MiB), else double:
            // growing by each chunk alone would copy a long message over and over.
            long long capacity = (long long)record.capacity * 2;
            // From 65536 with 70000 needed, a message of 1000000 gets its full size here instead
            // of the doubled 131072.
            if (message > 0 && message > capacity)
                capacity = message;
            if (capacity < needed)
                capacity = needed;
            // Room beyond the message's end would go unused: for a message of 100000 with 90000
            // needed, the doubled 131072 is cut to 100000.
            if (message > 0 && message >= needed && capacity > message)
                capacity = message;
            if (capacity > 0x7FFFFFFF || !ResizeReassembly(record, (int)capacity)) {
                RefuseStream(index);
                return;
            }
        } else if (message > 0 && message < kReassemblyCapacity && record.capacity > kReassemblyCapacity &&
                   needed <= kReassemblyCapacity) {
            // The result is ignored, since a failed shrink leaves the larger buffer in place. held
            // is part of needed, so it fits the smaller size.
            ResizeReassembly(record, kReassemblyCapacity);
        }
        const int heldBefore = record.held;
        memcpy(record.buffer + record.held, data, (size_t)length);
        m_reassemblyCopied += length;
        record.held += length;
        if (message == ASN1_LENGTH_WAIT || record.held < message)
            return;
        // Nested chunks are deferred while the handler runs, so the buffer stays where it is.
        record.held = 0;
        // Both fields are cleared before the handler runs, so code it calls sees no partial
        // message on this link.
        record.pending = 0;
        HandleMessage(handler, index, record.buffer, message);
        // With 100 octets held, a chunk of 500 and a message of 300, the chunk supplied 200; its
        // other 300 are walked next from data, not from the buffer.
        const int used = message - heldBefore;
        data += used;
        length -= used;
    }
}

void CKivoNetworkSession::SetDispatchHookForTesting(void (*hook)(void*, int, const char*, int), void* user)
{
    m_dispatchHook = hook;
    m_dispatchHookUser = user;
}

// ---------------------------------------------------------------------------------------------
// Update and keep-alive

void CKivoNetworkSession::Update(float seconds)
{
    m_idleTime += seconds;
    if (m_idleTime > kIdleLimit) {
        // Zeroed with the disconnect, so the following Updates count a new period instead of
        // disconnecting each time.
        m_idleTime = 0.0f;
        Disconnect();
    }
    // A negative timer is off. The limit is tested before the time is added: 39.9 s plus 0.2 s
    // gives 40.1, and the error comes with the next Update.
    if (m_loginTimer >= 0.0f) {
        if (!m_pendingLoginObserver) {
            m_loginTimer = -1.0f;
        } else if (m_loginTimer < kLoginLimit) {
            m_loginTimer += seconds;
        } else {
            // Switched off before the report, so a timer started from inside the observer's call
            // is not overwritten afterwards.
            m_loginTimer = -1.0f;
            ReportLoginError(Text(kTextLoginFailed));
        }
    }
    if (m_imageTimer >= 0.0f) {
        if (!m_imageRequest.callback) {
            m_imageTimer = -1.0f;
        } else if (m_imageTimer < kImageLimit) {
            m_imageTimer += seconds;
        } else {
            m_imageTimer = -1.0f;
            // The request is closed before the callback gets its null image, so a new request made
            // from inside the callback is not marked finished afterwards.
            m_imageRequest.pending = 0;
            m_imageRequest.callback(nullptr, m_imageRequest.text, m_imageRequest.user);
        }
    }
    // Either link being due sends on both, since SendKeepAlive serves each link it finds
    // connected.
    if (m_lobbyLink && m_lobbyLink->IsKeepAliveDue())
        SendKeepAlive();
    if (m_gameLink && m_gameLink->IsKeepAliveDue())
        SendKeepAlive();
}

void CKivoNetworkSession::SendKeepAlive()
{
    char buffer[16];
    const int size = ASN1_EncodeKeepAlive(buffer, sizeof buffer, -1);
    if (size <= 0)
        return;
    if (m_lobbyLink && m_lobbyLink->IsConnected(1))
        m_lobbyLink->Send(buffer, size);
    if (m_gameLink && m_gameLink->IsConnected(0))
        m_gameLink->Send(buffer, size);
}

void CKivoNetworkSession::ReportLoginError(const CKolvarString& text)
{
    // The observer stays pending after the report, so a later failure reaches it again.
    if (m_pendingLoginObserver)
        m_pendingLoginObserver->OnLoginError(this, text);
}

const CKolvarString& CKivoNetworkSession::Text(int number)
{
    // Static because the function returns a reference, which has to outlive the call when no
    // application is set.
    static const CKolvarString empty;
    return m_application ? m_application->GetText(number) : empty;
}
