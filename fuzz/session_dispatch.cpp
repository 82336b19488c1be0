// The network session's dispatchers over octets from the input: the input after its first octet
// as one message into both dispatchers, then the same content under every message type the
// dispatchers know, each into both. Observers of every interface record what they get (reading
// every text, list and byte array handed over); one of them enters the dispatcher again and one
// disconnects. Pending player queries and a player-image request let the answers reach their
// callbacks. Any crash, overread or leak is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "KivoDezeZerad.h"
#include "KivoLobbyRecords.h"
#include "KivoNetworkSession.h"
#include "KivoProtocolRecords.h"
#include "KolvarSurface.h"
#include "SessionFuzzHost.h"
#include "SystemLeakSuppressions.h"

namespace {

// Types on both sides of 31, so that Wrap builds both identifier forms. All are below 128, which
// its single type octet relies on.
const int kTypes[] = {2,  6,  8,  11, 12, 13, 16, 17, 20, 21,  22,  29,  31,  33,  39,  40,  44,  45,  52, 58,
                      64, 71, 72, 75, 80, 85, 87, 89, 91, 93, 97, 100, 103, 105, 106, 108, 110, 114, 116};

// Reads every unit and octet so that a dangling or short buffer shows.
unsigned Touch(const CKolvarString& text)
{
    // Unsigned sums may wrap freely. The "0u +" in the callbacks below serves the same end: it
    // turns the whole chain of additions unsigned, where two large ints from a message would
    // otherwise overflow as signed values.
    unsigned sum = 0;
    for (int i = 0; i < text.GetLength(); ++i)
        sum += text.GetBuffer()[i];
    return sum;
}
unsigned Touch(const char* data, int length)
{
    unsigned sum = 0;
    // A null pointer gives 0 whatever the length says, and a negative length reads nothing.
    for (int i = 0; data && i < length; ++i)
        sum += (unsigned char)data[i];
    return sum;
}

// One object stands in for all four observer interfaces. The callbacks read their arguments first
// and call Act last, since entering the dispatcher again or disconnecting may change what those
// arguments refer to. Keep that order in a new callback.
class CFuzzObserver : public IKivoNetworkSession::LobbyObserver,
                      public IKivoNetworkSession::GameObserver,
                      public IKivoNetworkSession::AdvertisementObserver,
                      public IKivoNetworkSession::StatusObserver {
public:
    CKivoNetworkSession* session = nullptr;
    int reenter = 0;  // enters the dispatcher again once per call
    int disconnect = 0;
    // Set only while Run is dispatching; null at other times, which keeps Act from using a message
    // that no longer exists.
    const char* message = nullptr;
    int messageLength = 0;
    int depth = 0;
    unsigned sum = 0;

    void Act()
    {
        // Depth holds the nesting to one level: callbacks of the inner dispatch find depth 1 and
        // go on without another. It is per call of Act, so a message that raises three acting
        // callbacks is dispatched again three times. The inner call goes to DispatchMessage even
        // when the outer one was DispatchGameMessage.
        if (reenter && depth == 0 && message) {
            ++depth;
            session->DispatchMessage(message, messageLength);
            --depth;
        }
        // Not guarded by depth or by an earlier call, so the session may be told to disconnect
        // repeatedly, and in the middle of a dispatch. The two state callbacks do not call Act, so
        // a state change reported from here cannot lead back into Disconnect.
        if (disconnect)
            session->Disconnect();
    }

    void OnConnectionStateChanged(IKivoNetworkSession*, int state) override { sum += state; }
    void OnGameConnectionStateChanged(IKivoNetworkSession*, int state) override { sum += state; }
    void OnNotification(IKivoNetworkSession*, int a, int b, const CKolvarString& text) override
    {
        sum += 0u + a + b + Touch(text);
        Act();
    }
    void OnLobbyPlayers(IKivoNetworkSession*, int a, int b, int c) override
    {
        sum += 0u + a + b + c;
        // The callback brings only numbers, so the names are read from the session's own lobby
        // list, which must be consistent by the time observers are told.
        for (int i = 0; i < session->GetLobby()->GetPlayerCount(); ++i)
            sum += Touch(session->GetLobby()->GetPlayer(i)->name);
        Act();
    }
    void OnLobbyEvent1(IKivoNetworkSession*) override {}
    void OnFollowChanged(IKivoNetworkSession*, int a, int b, int c, const CKolvarString& t,
                         const CKolvarString& u) override
    {
        sum += 0u + a + b + c + Touch(t) + Touch(u);
        Act();
    }
    void OnRecentResult(IKivoNetworkSession*, int index, const RecentResultRecord& r) override
    {
        sum += 0u + index + r.value0 + r.result + Touch(r.opponentName);
        Act();
    }
    void OnChallengeReceived(IKivoNetworkSession*, int a, const CKolvarString& t, const CKolvarString& u, int b,
                             int c) override
    {
        sum += 0u + a + b + c + Touch(t) + Touch(u);
        Act();
    }
    void OnChallengeAnswer(IKivoNetworkSession*, int a, const CKolvarString& t, const CKolvarString& u,
                           int b) override
    {
        sum += 0u + a + b + Touch(t) + Touch(u);
        Act();
    }
    void OnChallengerImage(IKivoNetworkSession*, int a, const char* image, int length) override
    {
        sum += 0u + a + Touch(image, length);
        Act();
    }
    void OnSessionFlags(int flags) override { sum += flags; }
    void OnGameDataFileList(const CKolvarArray<ItemData>& files) override
    {
        for (int i = 0; i < files.count; ++i)
            sum += 0u + files.data[i].fileId + files.data[i].digest[15];
        Act();
    }
    void OnGameDataChunk(int a, int b, const char* data, int length, int c) override
    {
        sum += 0u + a + b + c + Touch(data, length);
        Act();
    }
    void OnCoinBalance(int amount) override { sum += amount; }
    void OnItemList(int kind, const CKolvarArray<ShopGroupData>& groups) override
    {
        sum += kind;
        for (int i = 0; i < groups.count; ++i)
            sum += Touch(groups.data[i].name);
        Act();
    }
    void OnShopItems(int a, int b, const CKolvarArray<ShopItemData>& items) override
    {
        sum += 0u + a + b;
        for (int i = 0; i < items.count; ++i)
            sum += 0u + Touch(items.data[i].name) + Touch(items.data[i].displayName);
        Act();
    }
    void OnShopItemImage(int a, int b, const char* image, int length) override
    {
        sum += 0u + a + b + Touch(image, length);
        Act();
    }
    void OnBuyItemResponse(int a, int b, const CKolvarString& t, const CKolvarArray<BuyItemPlayerInfo>& p) override
    {
        sum += 0u + a + b + Touch(t);
        for (int i = 0; i < p.count; ++i)
            sum += Touch(p.data[i].name);
        Act();
    }
    void OnConfirmBuyItemResponse(int a, int b, const CKolvarString& t) override { sum += 0u + a + b + Touch(t); }
    void OnUpdateItemStateResponse(int a, int b, const CKolvarString& t, int c) override
    {
        sum += 0u + a + b + c + Touch(t);
    }
    void OnPlayerGiftItems(int a, const CKolvarString& t, const CKolvarArray<ShopItemData>& gifts) override
    {
        sum += 0u + a + Touch(t);
        for (int i = 0; i < gifts.count; ++i)
            sum += Touch(gifts.data[i].fullDescription);
        Act();
    }
    void OnConfirmBuyPlayerItemsResponse(int a, int b, const CKolvarString& t) override { sum += 0u + a + b + Touch(t); }
    void OnAchievementList(int a, int b, int c, const CKolvarArray<AchievementInfo>& list, int d) override
    {
        sum += 0u + a + b + c + d;
        for (int i = 0; i < list.count; ++i)
            sum += 0u + Touch(list.data[i].name) + Touch(list.data[i].text5);
        Act();
    }
    void OnTournamentScores(const CKolvarArray<CKolvarString>& names, const CKolvarArray<UserTournamentScores>& scores,
                            int flags) override
    {
        sum += flags;
        for (int i = 0; i < names.count; ++i)
            sum += Touch(names.data[i]);
        // Names and scores are walked by their own counts, as nothing here ties the two together,
        // and an entry's score list may be null.
        for (int i = 0; i < scores.count; ++i)
            if (scores.data[i].scores)
                for (int j = 0; j < scores.data[i].scores->count; ++j)
                    sum += scores.data[i].scores->data[j];
        Act();
    }
    void OnImageAndLink(const CKolvarString& key, int length, const char* image, const CKolvarString& link,
                        const CKolvarString& label, const CKolvarString& text) override
    {
        // The length comes before the image pointer in this callback and in OnAdvertisementInfo,
        // the other way round from the rest.
        sum += 0u + Touch(key) + Touch(image, length) + Touch(link) + Touch(label) + Touch(text);
        Act();
    }
    void OnGameData(IKivoNetworkSession*, const char* data, int length) override { sum += Touch(data, length); }
    void OnGameStarted(IKivoNetworkSession*, int a, int b) override { sum += 0u + a + b; }
    void OnPlayerLeft(IKivoNetworkSession*, int a) override { sum += a; }
    void OnAdvertisementInfo(const CKolvarString& text, const CKolvarString& click, int length, const char* image,
                             int a, int b, const CKolvarArray<int>& frames, const CKolvarString& ok, int c,
                             const CKolvarString& title, const CKolvarString& titleLink) override
    {
        sum += 0u + Touch(text) + Touch(click) + Touch(image, length) + a + b + c + Touch(ok) + Touch(title) +
               Touch(titleLink);
        for (int i = 0; i < frames.count; ++i)
            sum += frames.data[i];
        Act();
    }
};

// The two plain callbacks below are registered with a null user pointer, so they add their sums
// here instead of to an observer.
unsigned g_sum = 0;

void OnQuery(void*, int kind, int index, int total, const CKolvarArray<GroupListItem>* groups,
             const PlayerListItem* player, const char* image, int length)
{
    // One callback serves all the queries, so groups, player and image are each taken as optional;
    // Touch covers a null image.
    g_sum += 0u + kind + index + total + Touch(image, length);
    if (groups)
        for (int i = 0; i < groups->count; ++i)
            g_sum += Touch(groups->data[i].name);
    if (player)
        g_sum += 0u + Touch(player->name) + Touch(player->comment) + player->followers2;
}

void OnImage(CKolvarSurface* surface, const CKolvarString& text, void*)
{
    g_sum += Touch(text);
    // The surface belongs to the callback; without the delete an answered request would show up as
    // a leak. A null surface is harmless here.
    delete surface;
}

// [type] {content}: the identifier of the type and the content's BER length in its shortest form.
std::string Wrap(int type, const uint8_t* content, size_t size)
{
    std::string out;
    // 0xA0 marks a context-specific, constructed element with the number in the low five bits, so
    // type 2 gives A2. All five bits set means that the number follows in its own octet: type 31
    // gives BF 1F and type 116 gives BF 74.
    if (type < 31) {
        out += char(0xA0 | type);
    } else {
        out += char(0xBF);
        out += char(type);
    }
    // Up to 127 the length is its own octet. Above that comes 0x80 plus the count of length
    // octets, then the length from its highest octet down: 200 gives 81 C8, 300 gives 82 01 2C.
    if (size < 128) {
        out += char(size);
    } else {
        int octets = 0;
        for (size_t rest = size; rest; rest >>= 8)
            ++octets;
        out += char(0x80 | octets);
        for (int i = octets - 1; i >= 0; --i)
            out += char((size >> (8 * i)) & 0xFF);
    }
    out.append(reinterpret_cast<const char*>(content), size);
    return out;
}

void Run(CKivoNetworkSession& session, CFuzzObserver& observer, const std::string& message, int game)
{
    // The observer borrows the string's memory, so the message has to outlive the dispatch. The
    // pointer is cleared afterwards because the wrapped strings die with each pass of the caller's
    // loop.
    observer.message = message.data();
    observer.messageLength = int(message.size());
    if (game)
        session.DispatchGameMessage(message.data(), int(message.size()));
    else
        session.DispatchMessage(message.data(), int(message.size()));
    observer.message = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first octet holds the switches and must be there. The upper limit matters because each
    // input is dispatched 80 times, twice raw and twice for each of the 39 types, before any
    // nested calls.
    if (size < 1 || size > 65536)
        return 0;
    // The host is shared by all inputs, while session and observers are new for each one.
    static CFuzzHost host;
    CKivoNetworkSession session;
    if (session.Init(&host, nullptr) != 1)
        return 0;
    CFuzzObserver first, second;
    first.session = second.session = &session;
    // Bit 0 makes the first observer enter again, bit 1 makes the second disconnect, and bit 2
    // picks which dispatcher sees a wrapped message first. With 0x05 the first observer enters
    // again and the game dispatcher leads.
    first.reenter = data[0] & 1;
    second.disconnect = (data[0] >> 1) & 1;
    for (CFuzzObserver* o : {&first, &second}) {
        session.AddStatusObserver(o);
        session.AddLobbyObserver(o);
        session.AddGameObserver(o);
        session.AddAdvertisementObserver(o);
    }
    // Answers that find something waiting for them.
    for (int kind : {0, 0x20, 0x40, 0x100})
        for (int offset : {-1, 0, 40})
            session.QueryPlayers(kind, CKolvarString(""), 0, 0, offset, 10, &OnQuery, nullptr);
    session.QueryGamePlayers(&OnQuery, nullptr);
    session.RequestPlayerImage(1, 0, CKolvarString("x"), &OnImage, nullptr);

    // An input of one octet gives an empty message, which both dispatchers must also take.
    const std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
    Run(session, first, raw, 0);
    Run(session, first, raw, 1);
    for (int type : kTypes) {
        const std::string message = Wrap(type, data + 1, size - 1);
        // Both dispatchers get the message in either order, so each can meet the state the other
        // left, including a session that has been disconnected.
        Run(session, first, message, (data[0] >> 2) & 1);
        Run(session, first, message, !((data[0] >> 2) & 1));
    }
    // The observers were declared after the session and so are destroyed before it. Shutting down
    // here, while they and the callbacks are still valid, keeps late reports from reaching a dead
    // observer.
    session.Shutdown();
    g_sum += 0u + first.sum + second.sum;
    return 0;
}
