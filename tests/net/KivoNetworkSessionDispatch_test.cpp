// The session's dispatchers: every observer operation reached with its elements in order (messages
// built by pyasn1), observers that disconnect or enter the dispatcher again, and, against the
// development server, the room, challenge, player-list, match and pack exchanges.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "KivoDezeZerad.h"
#include "KivoLobbyRecords.h"
#include "KivoProtocolRecords.h"
#include "KolvarSurface.h"
#include "NetTestSupport.h"
#include "SessionServerFixture.h"

namespace {

// Null data or a length of zero or less gives an empty string. The length decides, so zero octets
// inside the data are kept.
std::string Bytes(const char* data, int length)
{
    return data && length > 0 ? std::string(data, size_t(length)) : std::string();
}

// Every observer interface of the session, each call one line of the log with its values.
class CRecordingObserver : public IKivoNetworkSession::LobbyObserver,
                           public IKivoNetworkSession::GameObserver,
                           public IKivoNetworkSession::AdvertisementObserver {
public:
    // Stores the line before running the hook. A hook that enters the dispatcher again therefore
    // adds its lines behind the one that caused them.
    void Log(const std::string& line)
    {
        calls.push_back(line);
        if (after)
            after(line);
    }
    static std::string T(const CKolvarString& text) { return SessionText(text); }
    static std::string N(int value) { return std::to_string(value); }

    void OnLobbyPlayers(IKivoNetworkSession*, int value1, int gameId, int status) override
    {
        Log("players " + N(value1) + " " + N(gameId) + " " + N(status));
    }
    void OnLobbyEvent1(IKivoNetworkSession*) override { Log("event1"); }
    void OnFollowChanged(IKivoNetworkSession*, int playerId, int kind, int value, const CKolvarString& text,
                         const CKolvarString& second) override
    {
        Log("follow " + N(playerId) + " " + N(kind) + " " + N(value) + " " + T(text) + "|" + T(second));
    }
    // Logs four of the record's values; the index tells apart the calls made for one message.
    void OnRecentResult(IKivoNetworkSession*, int index, const RecentResultRecord& r) override
    {
        Log("result " + N(index) + " " + N(r.value0) + " " + N(r.result) + " " + N(r.points) + " " +
            T(r.opponentName));
    }
    void OnChallengeReceived(IKivoNetworkSession*, int id, const CKolvarString& name, const CKolvarString& second,
                             int value4, int value5) override
    {
        Log("challenge " + N(id) + " " + T(name) + "|" + T(second) + " " + N(value4) + " " + N(value5));
    }
    void OnChallengeAnswer(IKivoNetworkSession*, int id, const CKolvarString& name, const CKolvarString& second,
                           int answer) override
    {
        Log("answer " + N(id) + " " + T(name) + "|" + T(second) + " " + N(answer));
    }
    void OnChallengerImage(IKivoNetworkSession*, int id, const char* image, int length) override
    {
        Log("challenger-image " + N(id) + " " + Bytes(image, length));
    }
    void OnSessionFlags(int flags) override { Log("flags " + N(flags)); }
    // Turns the list into text during the call. The log keeps no pointer into the session's lists,
    // so it can be read after they are freed.
    void OnGameDataFileList(const CKolvarArray<ItemData>& files) override
    {
        std::string line = "files";
        for (int i = 0; i < files.count; ++i)
            line += " " + N(files.data[i].fileId) + "/" + N(files.data[i].version) + "/" + N(files.data[i].size);
        Log(line);
    }
    void OnGameDataChunk(int fileId, int offset, const char* data, int length, int value3) override
    {
        Log("chunk " + N(fileId) + " " + N(offset) + " " + Bytes(data, length) + " " + N(value3));
    }
    void OnCoinBalance(int amount) override { Log("coins " + N(amount)); }
    void OnItemList(int kind, const CKolvarArray<ShopGroupData>& groups) override
    {
        std::string line = "items " + N(kind);
        for (int i = 0; i < groups.count; ++i)
            line += " " + N(groups.data[i].groupId) + "/" + T(groups.data[i].name) + "/" + N(groups.data[i].itemCount);
        Log(line);
    }
    void OnShopItems(int value0, int value1, const CKolvarArray<ShopItemData>& items) override
    {
        std::string line = "shop " + N(value0) + " " + N(value1);
        for (int i = 0; i < items.count; ++i)
            line += " " + N(items.data[i].itemId) + "/" + T(items.data[i].name) + "/" + N(items.data[i].value14);
        Log(line);
    }
    void OnShopItemImage(int value0, int value1, const char* image, int length) override
    {
        Log("shop-image " + N(value0) + " " + N(value1) + " " + Bytes(image, length));
    }
    void OnBuyItemResponse(int value0, int value1, const CKolvarString& text,
                           const CKolvarArray<BuyItemPlayerInfo>& players) override
    {
        std::string line = "buy " + N(value0) + " " + N(value1) + " " + T(text);
        for (int i = 0; i < players.count; ++i)
            line += " " + N(players.data[i].playerId) + "/" + T(players.data[i].name) + "/" + T(players.data[i].text2);
        Log(line);
    }
    void OnConfirmBuyItemResponse(int value0, int value1, const CKolvarString& text) override
    {
        Log("confirm-buy " + N(value0) + " " + N(value1) + " " + T(text));
    }
    void OnUpdateItemStateResponse(int value0, int value1, const CKolvarString& text, int value3) override
    {
        Log("item-state " + N(value0) + " " + N(value1) + " " + T(text) + " " + N(value3));
    }
    void OnPlayerGiftItems(int value0, const CKolvarString& text, const CKolvarArray<ShopItemData>& gifts) override
    {
        std::string line = "gifts " + N(value0) + " " + T(text);
        for (int i = 0; i < gifts.count; ++i)
            line += " " + N(gifts.data[i].itemId);
        Log(line);
    }
    void OnConfirmBuyPlayerItemsResponse(int value0, int value1, const CKolvarString& text) override
    {
        Log("confirm-gift " + N(value0) + " " + N(value1) + " " + T(text));
    }
    // value4 goes behind the list, so an achievement list that is absent still leaves a readable
    // line: "achievements 1 2 3 6".
    void OnAchievementList(int value0, int value1, int value2, const CKolvarArray<AchievementInfo>& list,
                           int value4) override
    {
        std::string line = "achievements " + N(value0) + " " + N(value1) + " " + N(value2);
        for (int i = 0; i < list.count; ++i)
            line += " " + N(list.data[i].value0) + "/" + T(list.data[i].name) + "/" + T(list.data[i].text5);
        Log(line + " " + N(value4));
    }
    void OnTournamentScores(const CKolvarArray<CKolvarString>& names, const CKolvarArray<UserTournamentScores>& scores,
                            int value2) override
    {
        std::string line = "scores";
        for (int i = 0; i < names.count; ++i)
            line += " " + T(names.data[i]);
        for (int i = 0; i < scores.count; ++i) {
            line += " " + N(scores.data[i].userId) + ":";
            // A player's entry may carry no list of scores; the line then shows just the id and
            // the colon.
            if (scores.data[i].scores)
                for (int j = 0; j < scores.data[i].scores->count; ++j)
                    line += N(scores.data[i].scores->data[j]) + ",";
        }
        Log(line + " " + N(value2));
    }
    // Here the length comes before the image, unlike in the other image calls.
    void OnImageAndLink(const CKolvarString& key, int length, const char* image, const CKolvarString& link,
                        const CKolvarString& label, const CKolvarString& text4) override
    {
        Log("image-link " + T(key) + " " + N(length) + " " + Bytes(image, length) + " " + T(link) + " " + T(label) +
            " " + T(text4));
    }

    void OnGameData(IKivoNetworkSession*, const char* data, int length) override
    {
        Log("game-data " + Bytes(data, length));
    }
    void OnGameStarted(IKivoNetworkSession*, int own, int first) override
    {
        Log("started " + N(own) + " " + N(first));
    }
    void OnPlayerLeft(IKivoNetworkSession*, int playerId) override { Log("left " + N(playerId)); }

    void OnAdvertisementInfo(const CKolvarString& text, const CKolvarString& click, int length, const char* image,
                             int validity, int delay, const CKolvarArray<int>& frames, const CKolvarString& ok,
                             int flags, const CKolvarString& title, const CKolvarString& titleLink) override
    {
        std::string line = "advert " + T(text) + " " + T(click) + " " + N(length) + " " + Bytes(image, length) + " " +
                           N(validity) + " " + N(delay) + " ";
        for (int i = 0; i < frames.count; ++i)
            line += N(frames.data[i]) + ",";
        Log(line + " " + T(ok) + " " + N(flags) + " " + T(title) + " " + T(titleLink));
    }

    std::string Joined() const
    {
        std::string out;
        for (const std::string& c : calls)
            out += (out.empty() ? "" : "; ") + c;
        return out;
    }

    // The calls whose line starts with one of the words, joined.
    std::string Only(const std::vector<std::string>& words) const
    {
        // Picks lines whose first word is one of those given. The blank is part of the comparison,
        // so "challenge" does not also match "challenger-image". Lines keep the order of the
        // calls, whatever the order of the words; a line without values, such as "event1", never
        // matches.
        std::string out;
        for (const std::string& c : calls)
            for (const std::string& w : words)
                if (c.compare(0, w.size() + 1, w + " ") == 0)
                    out += (out.empty() ? "" : "; ") + c;
        return out;
    }

    std::vector<std::string> calls;
    // Runs after each logged line, inside the session's own call. Tests use it to dispatch,
    // disconnect or unregister from there.
    std::function<void(const std::string&)> after;
};

// One object joins three separate lists, as the session keeps a list per interface.
void Register(CKivoNetworkSession& session, CRecordingObserver& observer)
{
    session.AddLobbyObserver(&observer);
    session.AddGameObserver(&observer);
    session.AddAdvertisementObserver(&observer);
}

// Hands the octets straight to a dispatcher without any connection. The flag picks the one for the
// game link or the one for the lobby link; the buffer lives only as long as the call.
std::string Dispatch(CKivoNetworkSession& session, const std::string& hex, bool game)
{
    const ByteVector bytes = FromHex(hex);
    const char* data = reinterpret_cast<const char*>(bytes.data());
    if (game)
        session.DispatchGameMessage(data, int(bytes.size()));
    else
        session.DispatchMessage(data, int(bytes.size()));
    return hex;
}

// A player record of a player list [20].
std::string PlayerRecord(int id)
{
    // The fixed values show up again in the query tests: rank 3 and score 90 from group [7], and 5
    // from element [12], logged as "p:1/p1/3/90/5" for player 1.
    const std::string n = std::to_string(id);
    return "R([I(0," + n + "),S(1,'p" + n + "'),S(2,''),S(3,''),S(4,'fi'),I(5,16),S(6,''),G(7,[I(0,0),I(1,3),I(2,90)])," +
           "I(8,1),I(9,2),I(10,0),I(11,4),I(12,5)])";
}

class SessionDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the language pack the later steps could only fail in confusing ways, so the
        // set-up stops here.
        ASSERT_TRUE(m_host.LanguageReady()) << "the English pack is built into " KOLVAR_BINARY_DIR "/bin";
        ASSERT_EQ(1, m_session.Init(&m_host, &m_status));
        Register(m_session, m_first);
        Register(m_session, m_second);
    }
    // Shuts down while the observers still exist. As members they are destroyed in reverse order,
    // so they would be gone before the session's own destructor ran.
    void TearDown() override { m_session.Shutdown(); }

    CFakeSessionHost m_host;
    CRecordingStatusObserver m_status;
    CKivoNetworkSession m_session;
    CRecordingObserver m_first, m_second;
};

TEST_F(SessionDispatchTest, EveryObserverOperationGetsItsElementsInOrder)
{
    // A message, the link it arrives on, and the lines one observer should log for it; an empty
    // string means that nobody is called.
    struct Row {
        bool game;
        std::string message;
        std::string calls;  // one observer's log
    };
    // Three of these values reach the log: 41 as the id, "cap" as the name and 9 from element
    // [14].
    const std::string shopItem =
        "R([I(0,41),S(1,'cap'),S(2,''),S(3,''),I(4,5),I(5,6),I(6,7),I(7,1),I(8,0),I(9,3),I(10,0),I(11,1),"
        "I(12,0),S(13,'Cap'),I(14,9)])";
    // Elements left out reach the observers as -1 or as empty text: [8] with just element [1]
    // gives "players 3 -1 -1". Order in the call is not order in the message: for [40] the
    // observer gets element [2], then [4], then [6] and last [0], so "dropped" in [5] never
    // appears. Empty images and chunks cause no call, nor does a [72] whose session number is not
    // the current one, here 99 against 0.
    const std::vector<Row> rows = {
        {false, "M(8,[RL(0,[R([I(0,5),S2(1,'bo')])]),I(1,3),I(2,28),I(3,0)])", "players 3 28 0"},
        {false, "M(8,[I(1,3)])", "players 3 -1 -1"},
        {false, "M(11,[I(0,1),I(1,2),I(2,3),RL(3,[R([I(0,7),I(1,8),S(2,'a'),S(3,'b'),S(4,'c'),S(5,'d')])])])",
         "achievements 1 2 3 7/a/d -1"},
        {false, "M(11,[I(0,1),I(1,2),I(2,3),I(4,6)])", "achievements 1 2 3 6"},
        {false, "M(16,[SL(0,['day','week']),RL(1,[R([I(0,5),FL(1,[10,20])])]),I(2,8)])", "scores day week 5:10,20, 8"},
        {false, "M(21,[I(0,1),I(1,2),I(2,3),I(3,4),S2(4,'x')])", "follow 2 3 4 x|"},
        {false, "M(22,[I(0,1),I(1,2),I(2,1),I(3,4),S2(4,'x'),S2(5,'y')])", "follow 1 3 4 x|y"},
        {false, "M(39,[L(0,3),I(1,9),S(2,'ana'),S(3,'hi')])", "challenge 9 ana|hi -1 -1"},
        {false, "M(39,[L(0,3),I(1,9),S(2,'ana'),S(3,'hi'),I(4,2),I(5,7)])", "challenge 9 ana|hi 2 7"},
        {false, "M(40,[I(0,1),I(1,28),I(2,7),I(3,9),S2(4,'na'),S2(5,'dropped')])", "answer 7 na| 1"},
        {false, "M(40,[I(0,0),I(1,28),I(2,7),I(3,9),S2(4,'na'),S2(5,'dropped'),S2(6,'busy')])", "answer 7 na|busy 0"},
        {false, "M(52,[S(0,'k'),B(1,b'ab'),S(2,'l'),S(3,'m'),S(4,'n')])", "image-link k 2 ab l m n"},
        {false, "M(52,[S(0,'k')])", "image-link k 0    "},
        {false, "M(71,[I(0,5)])", "flags 5"},
        {false, "M(75,[RL(0,[R([I(0,1),I(1,-1),I(2,30),I(3,0),S2(4,'op')]),R([I(0,2),I(1,1),I(2,12),S2(4,'ed')])])])",
         "result 0 1 -1 30 op; result 1 2 1 12 ed"},
        {false, "M(80,[S(0,'t'),S(1,'c'),B(2,b'img'),I(3,5000),I(4,3),FL(5,[100,200]),S(6,'o'),I(7,2),S(8,'ti'),"
                "S(9,'tl')])",
         "advert t c 3 img 5000 3 100,200, o 2 ti tl"},
        {false, "M(87,[RL(0,[R([I(0,4),I(1,2),B(2,bytes(16)),I(3,900)])])])", "files 4/2/900"},
        {false, "M(89,[I(0,4),I(1,0),B(2,b'abc'),I(3,897)])", "chunk 4 0 abc 897"},
        {false, "M(89,[I(0,4),I(1,0),B(2,b''),I(3,0)])", ""},
        {false, "M(91,[I(0,12)])", "coins 12"},
        {false, "M(91,[])", "coins -1"},
        {false, "M(93,[I(0,1),RL(1,[R([I(0,3),S(1,'hats'),I(2,1),I(3,0),I(4,0),I(5,2)])])])", "items 1 3/hats/2"},
        {false, "M(97,[I(0,0),I(1,10),RL(2,[" + shopItem + "])])", "shop 0 10 41/cap/9"},
        {false, "M(100,[I(0,41),I(1,1),B(2,b'png')])", "shop-image 41 1 png"},
        {false, "M(100,[I(0,41),I(1,1),B(2,b'')])", ""},
        {false, "M(103,[I(0,41),I(1,-2),S(2,'poor'),RL(3,[R([I(0,5),S(1,'bo'),S(2,'x')])])])",
         "buy 41 -2 poor 5/bo/x"},
        {false, "M(105,[I(1,3),S(2,'e')])", "confirm-buy -1 3 e"},
        {false, "M(106,[I(1,1),S(2,'')])", "item-state -1 1  -1"},
        {false, "M(114,[S(1,'none')])", "gifts -1 none"},
        {false, "M(114,[I(0,5),S(1,''),RL(2,[" + shopItem + "])])", "gifts 5  41"},
        {false, "M(116,[S(2,'e')])", "confirm-gift -1 -1 e"},
        {true, "M(13,[B(0,b'peer')])", "game-data peer"},
        {true, "M(72,[L(0,0),I(1,5)])", "left 5"},
        {true, "M(72,[L(0,99),I(1,5)])", ""},
        {true, "M(12,[L(0,0),RL(1,[R([I(0,5),S2(1,'bo')]),R([I(0,6),S2(1,'ed')])]),I(2,1),I(3,0),S2(4,'h:1')])",
         "started 0 0"},
        {true, "M(91,[I(0,4)])", "coins 4"},  // handed on to the lobby dispatcher
        {false, "M(13,[B(0,b'peer')])", ""},  // the game types only on the game link
        {false, "M(99,[I(0,1)])", ""},
    };
    std::vector<std::string> expressions;
    for (const Row& row : rows)
        expressions.push_back(row.message);
    // One call encodes all the rows; the size check below keeps hex[i] and rows[i] together.
    const std::vector<std::string> hex = PyReference(expressions);
    ASSERT_EQ(hex.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Each row starts from empty logs, so a line left from an earlier row cannot hide a call
        // that did not come.
        m_first.calls.clear();
        m_second.calls.clear();
        Dispatch(m_session, hex[i], rows[i].game);
        EXPECT_EQ(m_first.Joined(), rows[i].calls) << rows[i].message;
        // Both observers must get identical calls, so a list handed to the first must still be
        // whole for the second.
        EXPECT_EQ(m_second.Joined(), rows[i].calls) << rows[i].message;
    }
    // The two players of the match start are the lobby list now, in their order.
    ASSERT_EQ(m_session.GetLobby()->GetPlayerCount(), 2);
    // The rows after the match start carry no players, so its list, 5 and then 6, is still the
    // current one.
    EXPECT_EQ(m_session.GetLobby()->GetPlayer(1)->playerId, 6);
    EXPECT_EQ(SessionText(m_session.GetLobby()->GetPlayer(1)->name), "ed");
    EXPECT_EQ(m_session.GetLobby()->GetPlayer(1)->listPosition, 1);

    // A notification reaches the status observers; a chat line the application.
    const std::vector<std::string> more =
        PyReference({"M(45,[I(0,1),S(1,'hello'),I(2,3)])", "M(64,[I(0,2),S(1,'gg'),I(2,5)])"});
    ASSERT_EQ(more.size(), 2u);
    Dispatch(m_session, more[0], false);
    // The status observer marks a notification with a leading N; the text is element [1].
    EXPECT_EQ(m_status.calls.back(), "Nhello");
    Dispatch(m_session, more[1], false);
    ASSERT_EQ(m_host.chats.size(), 1u);
    EXPECT_EQ(m_host.chats[0].text, "gg");
    // The sender comes from element [2] and the text from element [1]; a chat goes to the host and
    // not to the observers.
    EXPECT_EQ(m_host.chats[0].playerId, 5);
    EXPECT_EQ(m_host.chats[0].incoming, 1);
}

// A negative status still reaches the observers, but its player list is not taken over.
TEST_F(SessionDispatchTest, LobbyPlayersWithANegativeStatusLeaveTheListAsItWas)
{
    const std::vector<std::string> hex = PyReference({
        "M(8,[RL(0,[R([I(0,5),S2(1,'bo')]),R([I(0,6),S2(1,'ed')])]),I(1,1),I(2,28),I(3,0)])",
        "M(8,[RL(0,[R([I(0,7),S2(1,'al')])]),I(1,1),I(2,28),I(3,-1)])",
    });
    ASSERT_EQ(hex.size(), 2u);
    Dispatch(m_session, hex[0], false);
    ASSERT_EQ(m_session.GetLobby()->GetPlayerCount(), 2);
    m_first.calls.clear();
    Dispatch(m_session, hex[1], false);
    // The observers hear of the message with its status; only the list stays as the first message
    // left it, with 5 in front.
    EXPECT_EQ(m_first.Joined(), "players 1 28 -1");
    ASSERT_EQ(m_session.GetLobby()->GetPlayerCount(), 2);
    EXPECT_EQ(m_session.GetLobby()->GetPlayer(0)->playerId, 5);

    // The list takes no more than the game's maximum (two); a player listed twice is one.
    const std::vector<std::string> more = PyReference({
        "M(8,[RL(0,[R([I(0,7),S2(1,'al')]),R([I(0,7),S2(1,'al2')]),R([I(0,8),S2(1,'cy')]),R([I(0,9),S2(1,'di')])]),"
        "I(1,1),I(2,28),I(3,0)])",
    });
    ASSERT_EQ(more.size(), 1u);
    // Player 7 is listed twice, then come 8 and 9. The second entry for 7 overwrites the first,
    // which leaves the name "al2" and the list position 1. 8 takes the second place, and 9 finds
    // the list full.
    Dispatch(m_session, more[0], false);
    ASSERT_EQ(m_session.GetLobby()->GetPlayerCount(), 2);
    EXPECT_EQ(m_session.GetLobby()->GetPlayer(0)->playerId, 7);
    EXPECT_EQ(SessionText(m_session.GetLobby()->GetPlayer(0)->name), "al2");
    EXPECT_EQ(m_session.GetLobby()->GetPlayer(0)->listPosition, 1);
    EXPECT_EQ(m_session.GetLobby()->GetPlayer(1)->playerId, 8);
}

struct SImageLog {
    int calls = 0;
    // -1 stays when the callback came without a surface, which tells an unreadable image from one
    // that is 0 wide.
    int width = -1, height = -1;
    std::string text;
    // The callback owns the surface and deletes it; deleting null does nothing, so the case
    // without an image needs no branch.
    static void Take(CKolvarSurface* surface, const CKolvarString& text, void* user)
    {
        SImageLog* log = static_cast<SImageLog*>(user);
        log->calls++;
        log->text = SessionText(text);
        if (surface) {
            log->width = surface->GetWidth();
            log->height = surface->GetHeight();
        }
        delete surface;
    }
};

// The single image request takes the next PlayerImage as a surface; its timer stops. A second
// image, and one that is no image, go to nobody waiting.
TEST_F(SessionDispatchTest, ARequestedPlayerImageArrivesAsASurfaceOnce)
{
    // A 3 x 2 PNG written by Python's zlib.
    std::string png;
    // Writes the signature and the three chunks of an 8-bit RGB image by hand, each row led by the
    // filter octet 0, and prints the octets as hex.
    ASSERT_EQ(0, RunCommand(std::string(KOLVAR_PYTHON) + " -c " +
                                ShellQuote("import struct,zlib\n"
                                           "def c(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
                                           "raw=b''.join(b'\\0'+b'\\xff\\0\\0'*3 for _ in range(2))\n"
                                           "print((b'\\x89PNG\\r\\n\\x1a\\n'+c(b'IHDR',struct.pack('>IIBBBBB',3,2,8,2,0,0,0))"
                                           "+c(b'IDAT',zlib.compress(raw))+c(b'IEND',b'')).hex())"),
                            &png));
    // The hex goes into a quoted Python literal, which a line break would tear apart.
    while (!png.empty() && (png.back() == '\n' || png.back() == '\r'))
        png.pop_back();
    ASSERT_FALSE(png.empty());
    const std::vector<std::string> hex = PyReference({"M(85,[I(0,4),I(1,0),B(2,bytes.fromhex('" + png + "'))])",
                                                      "M(85,[I(0,4),I(1,0),B(2,b'no image')])"});
    ASSERT_EQ(hex.size(), 2u);
    SImageLog log;
    // The text passed here comes back unchanged in the callback; the message itself carries only
    // the numbers and the image.
    m_session.RequestPlayerImage(4, 0, CKolvarString("avatar"), &SImageLog::Take, &log);
    Dispatch(m_session, hex[0], false);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.text, "avatar");
    EXPECT_EQ(log.width, 3);
    EXPECT_EQ(log.height, 2);
    // The first image used up the request, so the same message again must not reach the callback.
    Dispatch(m_session, hex[0], false);
    m_session.Update(3.0f);  // no time-out either: the request is over
    EXPECT_EQ(log.calls, 1);

    // An image that cannot be read ends the request without a surface.
    SImageLog bad;
    // A log of its own, so that the calls of the first request do not mix with these.
    m_session.RequestPlayerImage(4, 0, CKolvarString("b"), &SImageLog::Take, &bad);
    Dispatch(m_session, hex[1], false);
    EXPECT_EQ(bad.calls, 1);
    // The callback did run, but with a null surface, so the width keeps its starting value.
    EXPECT_EQ(bad.width, -1);
}

// An observer that enters the dispatcher again with the same message, and one that disconnects:
// every observer of both passes is reached and every list is freed once (the sanitizer build
// reports a second free or a leak).
TEST_F(SessionDispatchTest, ObserversThatReenterOrDisconnectStillReachEveryoneAndFreeOnce)
{
    // Messages whose handling builds lists: players, results, scores, frames and shop groups. Each
    // is sent once from outside and once from within an observer.
    const std::vector<std::string> hex = PyReference({
        "M(8,[RL(0,[R([I(0,5),S2(1,'bo')])]),I(1,3),I(2,28),I(3,0)])",
        "M(75,[RL(0,[R([I(0,1),S2(4,'op')]),R([I(0,2),S2(4,'ed')])])])",
        "M(16,[SL(0,['day']),RL(1,[R([I(0,5),FL(1,[10])])]),I(2,8)])",
        "M(80,[S(0,'t'),B(2,b'img'),FL(5,[1])])",
        "M(93,[I(0,1),RL(1,[R([I(0,3),S(1,'hats')])])])",
    });
    ASSERT_EQ(hex.size(), 5u);
    for (const std::string& message : hex) {
        // Lets just the first call re-enter; without the counter each nested call would dispatch
        // again without end.
        int depth = 0;
        m_first.calls.clear();
        m_second.calls.clear();
        // The observer at the lower address is taken to be called first. The hook has to sit on
        // that one, so that the other still waits for the outer pass while the inner one runs.
        CRecordingObserver* later = &m_first < &m_second ? &m_second : &m_first;
        CRecordingObserver* earlier = later == &m_first ? &m_second : &m_first;
        // Runs the whole message again and then disconnects, both while the outer dispatch is
        // still going through its observers and holds its lists.
        earlier->after = [&](const std::string&) {
            if (depth++ == 0) {
                Dispatch(m_session, message, false);
                m_session.Disconnect();
            }
        };
        Dispatch(m_session, message, false);
        // The hook refers to locals of this loop and must not outlive them.
        earlier->after = nullptr;
        std::vector<std::string> a = earlier->calls, b = later->calls;
        // The order differs between the two. With two results, r0 and r1, the earlier one logs r0
        // r0 r1 r1 and the later one r0 r1 r0 r1, so the sorted logs are compared.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << message;
        // At least one call from the outer pass and one from the inner; two equal but empty logs
        // would otherwise pass.
        EXPECT_GE(b.size(), 2u) << message;
    }
}

TEST_F(SessionDispatchTest, AnObserverThatLeavesDuringACallHearsNoMore)
{
    const std::vector<std::string> hex = PyReference({"M(75,[RL(0,[R([I(0,1)]),R([I(0,2)])])])"});
    ASSERT_EQ(hex.size(), 1u);
    CRecordingObserver* later = &m_first < &m_second ? &m_second : &m_first;
    CRecordingObserver* earlier = later == &m_first ? &m_second : &m_first;
    // Removes the other observer from inside the first call, before its turn has come.
    earlier->after = [&](const std::string&) { m_session.RemoveLobbyObserver(later); };
    Dispatch(m_session, hex[0], false);
    earlier->after = nullptr;
    // The message carries two results: the observer that stays hears both, the removed one
    // neither, although it was registered when the dispatch began.
    EXPECT_EQ(earlier->calls.size(), 2u);
    EXPECT_TRUE(later->calls.empty());
}

TEST_F(SessionDispatchTest, AGameStartOnTheLobbyLinkWithAPortNoSocketHasOpensNoGameLink)
{
    // Zero, one above 65535, a negative number, no port at all and a word: none may lead to a
    // connection attempt.
    for (const char* address : {"127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:-5", "127.0.0.1", "127.0.0.1:x"}) {
        GameStartInfo info;
        info.sessionId = 5;
        info.hostAndPort = CKolvarString(address);
        EXPECT_NE(1, m_session.HandleGameStart(info)) << address;
        // The second octet of the status holds the state of the game link; it must stay zero.
        EXPECT_EQ(0, m_session.GetStatus() & 0xFF00) << address;
        EXPECT_FALSE(m_session.GetGameEngine()->IsConnected(0)) << address;
    }
}

// ---------------------------------------------------------------------------------------------
// Against the development server

struct SQueryLog {
    // One line per callback: kind, index and total, then whichever of groups, player and image was
    // passed.
    std::vector<std::string> calls;
    // The query callback; the user pointer is the log. A null pointer stands for a part that this
    // call does not bring, so the line shows which kind of answer arrived.
    static void Record(void* user, int kind, int index, int total, const CKolvarArray<GroupListItem>* groups,
                       const PlayerListItem* player, const char* image, int length)
    {
        std::string line = std::to_string(kind) + " " + std::to_string(index) + " " + std::to_string(total);
        if (groups)
            for (int i = 0; i < groups->count; ++i)
                line += " g:" + SessionText(groups->data[i].name);
        if (player)
            line += " p:" + std::to_string(player->playerId) + "/" + SessionText(player->name) + "/" +
                    std::to_string(player->rank) + "/" + std::to_string(player->score) + "/" +
                    std::to_string(player->followers2);
        if (image)
            line += " i:" + Bytes(image, length);
        static_cast<SQueryLog*>(user)->calls.push_back(line);
    }
};

class SessionDispatchServerTest : public SessionServerTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first; the observers are then added to the session it has
        // prepared.
        SessionServerTest::SetUp();
        Register(m_session, m_observer);
    }
    // The message of the notation, sent to the lobby link (or the link given) as its octets.
    void SendMessage(const std::string& expression, int link = -1)
    {
        const std::vector<std::string> hex = PyReference({expression});
        ASSERT_EQ(hex.size(), 1u) << expression;
        // Without a link number the message goes to the lobby link. The server's control answers
        // begin with "ok" when it took the command.
        const std::string answer =
            m_server.Control("send " + std::to_string(link < 0 ? m_link : link) + " hex " + hex[0]);
        ASSERT_EQ(answer.compare(0, 2, "ok"), 0) << answer;
    }
    // The elements of the next message of that type while the session runs its frames (the
    // client takes in what the server sent only in a frame): as Elements, "timeout" after seconds.
    std::string Received(int type, double seconds = 5.0)
    {
        // Alternates short runs of the session with short looks at what the server received. One
        // long wait would stop the session's frames, and with them the sending waited for. The
        // time is checked after a look, so at least one is made.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            Settle(0.02);
            const std::string answer = Elements(type, 0.01);
            if (answer != "timeout" || std::chrono::steady_clock::now() > end)
                return answer;
        }
    }
    // A guest logged in on a server started with a script of answers ("TYPE HEX" or "TYPE notation",
    // each used once, in order, for the next message of that type received) that stand in for the
    // server's own: what a test checks then comes only from the test, whatever the server answers
    // by itself. The theme request of the login is answered with a KeepAlive {-1}, which the
    // client ignores.
    bool LoggedIn(const std::vector<std::string>& answers = {})
    {
        // The answer to the login's theme request has to be there from the start, because the
        // login below already causes that request.
        std::vector<std::string> steps = {std::string("32 ") + kIgnored};
        steps.insert(steps.end(), answers.begin(), answers.end());
        // Each step needs the one before it, and the first failure ends the chain.
        if (!StartScripted(steps) || !ConnectAccepted() || !LoginAsGuest())
            return false;
        // Lets the two requests that follow a login reach the server before the test begins. Their
        // results are not checked here.
        Wait(28);
        Wait(32);
        return true;
    }
    bool StartScripted(const std::vector<std::string>& answers)
    {
        char path[] = "/tmp/kivonet_scriptXXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0)
            return false;
        // mkstemp is used just for a unique name; the stream below opens the file again by that
        // name.
        close(fd);
        // Kept as soon as the file exists, so TearDown removes it even if a later step fails.
        m_script = path;
        std::ofstream script(m_script);
        for (const std::string& answer : answers) {
            // The text before the first blank is the message type that triggers the answer, the
            // rest is the answer: "32 bf2c038001ff" becomes the line "on 32 answer bf2c038001ff".
            const size_t space = answer.find(' ');
            std::string message = answer.substr(space + 1);
            // Hex has no parenthesis, so one marks the notation, which is turned into hex first.
            if (message.find('(') != std::string::npos) {
                const std::vector<std::string> hex = PyReference({message});
                if (hex.size() != 1)
                    return false;
                message = hex[0];
            }
            script << "on " << answer.substr(0, space) << " answer " << message << "\n";
        }
        // Writes out what is still buffered; the server started next reads the script from disk.
        script.close();
        return StartServer({"--script", m_script});
    }
    void TearDown() override
    {
        // The script is deleted only after the base class has finished with the server.
        SessionServerTest::TearDown();
        if (!m_script.empty())
            unlink(m_script.c_str());
    }
    static constexpr const char* kIgnored = "bf2c038001ff";  // KeepAlive {-1}
    CRecordingObserver m_observer;
    std::string m_script;
};

TEST_F(SessionDispatchServerTest, ChallengesAreRefusedWhileBusyAndOtherwiseAskForTheImage)
{
    // Scripted replies for the image request [14] and the room request [7], so that the server's
    // own answers do not mix with what the test sends.
    ASSERT_TRUE(LoggedIn({std::string("14 ") + kIgnored, std::string("7 ") + kIgnored}));
    const std::string own = std::to_string(m_session.GetOwnPlayerId());

    SendMessage("M(39,[L(0,1),I(1,9),S(2,'ana'),S(3,'')])");
    ASSERT_TRUE(Pump([&] { return !m_observer.Only({"challenge"}).empty(); }));
    // Elements [4] and [5] were left out and arrive as -1.
    EXPECT_EQ(m_observer.Only({"challenge"}), "challenge 9 ana| -1 -1");
    // Reporting the challenge also sends a request for the image of player 9.
    EXPECT_EQ(Received(14), "0=(9) 1=8 2=1");
    // The challenger's image reaches the observers once.
    SendMessage("M(85,[I(0,9),I(1,0),B(2,b'face')])");
    // The first image ends the wait for it, so the second must not be reported.
    SendMessage("M(85,[I(0,9),I(1,0),B(2,b'again')])");
    Settle();
    EXPECT_EQ(m_observer.Only({"challenge", "challenger-image"}), "challenge 9 ana| -1 -1; challenger-image 9 face");

    // The challenge logged above has to go, or the last check could not show that the second one
    // was kept quiet.
    m_observer.calls.clear();
    ASSERT_EQ(1, m_session.SendEnterRoom(1, 2));
    // The server has the room request now, so the next challenge finds a player who is busy.
    Wait(7);
    SendMessage("M(39,[L(0,1),I(1,9),S(2,'ana'),S(3,'')])");
    // The session refuses by itself: answer 0, with its own id in [2] and the challenger's in [3].
    EXPECT_EQ(Received(40), "0=0 1=28 2=" + own + " 3=9 4=\"\" 5=\"\"");
    Settle(0.1);
    EXPECT_EQ(m_observer.Only({"challenge"}), "");
}

TEST_F(SessionDispatchServerTest, PlayerListAnswersReachTheirQueryAndAskForScoresByTheKind)
{
    struct Case {
        int kind;
        // An offset of -1 stands for an answer with groups and no players.
        int offset;
        std::string scores;  // the GetTournamentScores the answer sends, or "timeout"
    };
    // The list kind decides what the follow-up request asks for: 0x40 gives 4, 0x100 gives 32,
    // 0x20 gives 1 and 0x1 gives 2 in element [1]. Element [2] is 1 except for 0x20. Without
    // players there is nobody to ask about, so no request goes out.
    const std::vector<Case> cases = {
        {0x40, 40, "0=(1,2,3) 1=4 2=1"}, {0x100, 0, "0=(1,2,3) 1=32 2=1"}, {0x20, 0, "0=(1,2,3) 1=1 2=0"},
        {0x1, 0, "0=(1,2,3) 1=2 2=1"},   {0x40, -1, "timeout"},
    };
    // Each query is answered by the script; the scores requests it causes by KeepAlive {-1}.
    std::vector<std::string> answers;
    // The answers are used up in order, so they must be built in the same order as the queries
    // below.
    for (const Case& test : cases) {
        const std::string k = std::to_string(test.kind), o = std::to_string(test.offset);
        const std::string players =
            test.offset < 0 ? "" : "RL(3,[" + PlayerRecord(1) + "," + PlayerRecord(2) + "," + PlayerRecord(3) + "]),";
        answers.push_back("19 M(20,[I(0,77),I(1," + o + "),I(2," + k + ")," + players +
                          "RL(4,[R([S(0,'all'),I(1,1)])])])");
        // Just the answers with players cause a request [14] that needs a reply.
        if (test.offset >= 0)
            answers.push_back(std::string("14 ") + kIgnored);
    }
    ASSERT_TRUE(LoggedIn(answers));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.kind);
        SQueryLog log;
        ASSERT_GE(m_session.QueryPlayers(test.kind, CKolvarString(""), 0, 0, test.offset, 3, &SQueryLog::Record, &log),
                  0);
        const std::string k = std::to_string(test.kind), o = std::to_string(test.offset);
        // An answer with players makes one callback per player, one with groups alone makes a
        // single callback.
        ASSERT_TRUE(Pump([&] { return log.calls.size() >= (test.offset < 0 ? 1u : 3u); }));
        // Where no request is expected the wait is short, since it always runs to its end.
        EXPECT_EQ(Received(14, test.offset < 0 ? 0.3 : 5.0), test.scores);
        if (test.offset < 0) {
            ASSERT_EQ(log.calls.size(), 1u);
            // Groups are reported with the index -1; the total, 77, comes along all the same.
            EXPECT_EQ(log.calls[0], k + " -1 77 g:all");
        } else {
            ASSERT_EQ(log.calls.size(), 3u);
            // The index is the offset plus the place in the answer: from offset 40 the three
            // players are 40, 41 and 42.
            EXPECT_EQ(log.calls[0], k + " " + std::to_string(test.offset) + " 77 p:1/p1/3/90/5");
            EXPECT_EQ(log.calls[2], k + " " + std::to_string(test.offset + 2) + " 77 p:3/p3/3/90/5");
        }
        // The query is answered: a second answer reaches nobody.
        SendMessage("M(20,[I(0,77),I(1," + o + "),I(2," + k + "),RL(3,[" + PlayerRecord(4) + "])])");
        // There is no event to wait for, so the session runs on a little before the count is
        // checked again.
        Settle(0.1);
        EXPECT_EQ(log.calls.size(), test.offset < 0 ? 1u : 3u);
        if (test.kind == 0x40 && test.offset == 40) {
            // The image of a listed player goes to the query's callback once.
            SendMessage("M(85,[I(0,2),I(1,0),B(2,b'png')])");
            // A second image for the same player; the registration ended with the first.
            SendMessage("M(85,[I(0,2),I(1,0),B(2,b'png2')])");
            Settle();
            ASSERT_EQ(log.calls.size(), 4u);
            // An image uses the same callback with the player's id in the place of the index, and
            // 0 for kind and total.
            EXPECT_EQ(log.calls[3], "0 2 0 i:png");
        }
    }
}

// Cancelling a query forgets the image registrations its answer made, and only those; cancelling
// all queries forgets them all. A PlayerImage then reaches no callback whose owner may be gone.
TEST_F(SessionDispatchServerTest, CancelledQueriesGetNoMoreImages)
{
    // Two pages of the same list: players 1 and 2 from offset 0, players 3 and 4 from offset 10.
    // Different players let each image be assigned to one query.
    const std::string first = "M(20,[I(0,2),I(1,0),I(2,0),RL(3,[" + PlayerRecord(1) + "," + PlayerRecord(2) + "])])";
    const std::string second =
        "M(20,[I(0,2),I(1,10),I(2,0),RL(3,[" + PlayerRecord(3) + "," + PlayerRecord(4) + "])])";
    // Each query is followed by one scores request, and the script answers them in that order.
    ASSERT_TRUE(LoggedIn({"19 " + first, std::string("14 ") + kIgnored, "19 " + second, std::string("14 ") + kIgnored}));
    SQueryLog atZero, atTen;
    ASSERT_GE(m_session.QueryPlayers(0, CKolvarString(""), 0, 0, 0, 2, &SQueryLog::Record, &atZero), 0);
    // The first answer has to be in before the second query is sent, so that both sets of
    // registrations exist when one is cancelled.
    ASSERT_TRUE(Pump([&] { return atZero.calls.size() >= 2u; }));
    ASSERT_GE(m_session.QueryPlayers(0, CKolvarString(""), 0, 0, 10, 2, &SQueryLog::Record, &atTen), 0);
    ASSERT_TRUE(Pump([&] { return atTen.calls.size() >= 2u; }));

    m_session.CancelPlayerQuery(0);
    SendMessage("M(85,[I(0,1),I(1,0),B(2,b'one')])");
    SendMessage("M(85,[I(0,3),I(1,0),B(2,b'three')])");
    // The image of player 3 was sent after that of player 1. Once it has arrived, the other has
    // been handled too, and an unchanged first log means it was dropped.
    ASSERT_TRUE(Pump([&] { return atTen.calls.size() >= 3u; }));
    EXPECT_EQ(atTen.calls[2], "0 3 0 i:three");
    EXPECT_EQ(atZero.calls.size(), 2u);

    // Players 2 and 4 have had no image yet, so their registrations would still be open if this
    // call did not end them.
    m_session.CancelPlayerQueries();
    SendMessage("M(85,[I(0,2),I(1,0),B(2,b'two')])");
    SendMessage("M(85,[I(0,4),I(1,0),B(2,b'four')])");
    Settle();
    EXPECT_EQ(atZero.calls.size(), 2u);
    EXPECT_EQ(atTen.calls.size(), 3u);
}

// Logs each argument of a login in the order of the parameters, so that two swapped texts would
// show.
class CArgumentsLoginObserver : public CRecordingLoginObserver {
public:
    void OnLoggedIn(IKivoNetworkSession*, int id, const CKolvarString& name, const CKolvarString& token,
                    const CKolvarString& text2, const CKolvarString& text5, int value4) override
    {
        calls.push_back("in " + std::to_string(id) + " " + SessionText(name) + " " + SessionText(token) + " " +
                        SessionText(text2) + " " + SessionText(text5) + " " + std::to_string(value4));
    }
};

TEST_F(SessionDispatchServerTest, AnAcceptedLoginHandsOverItsElementsInOrderAfterAskingForPacks)
{
    // The login is scripted here with a different value in each element; LoggedIn would take the
    // server's own answer and its values.
    ASSERT_TRUE(StartScripted({"5 M(6,[I(0,1234),S2(1,'tok'),S2(2,'two'),S2(3,'name'),I(4,9),S2(5,'five')])"}));
    ASSERT_TRUE(ConnectAccepted());
    CArgumentsLoginObserver login;
    ASSERT_EQ(1, m_session.SendLogin(CKolvarString("x"), CKolvarString(""), &login));
    ASSERT_TRUE(Pump([&] { return !login.calls.empty(); }));
    // The observer's order is not the message's: the name is element [3], the token [1], and the
    // number [4] comes last.
    EXPECT_EQ(login.calls, (std::vector<std::string>{"in 1234 name tok two five 9"}));
    EXPECT_EQ(m_session.GetStatus(), 5);
    EXPECT_EQ(m_session.GetOwnPlayerId(), 1234);
    // The requests for the packs, [28] and then [32], follow from the accepted login without a
    // call from the test.
    EXPECT_EQ(Wait(28).compare(0, 3, "ok "), 0);
    EXPECT_EQ(Elements(32), "0=\"devudizu-rizad\"");
}

TEST_F(SessionDispatchServerTest, AccountAnswersReachOnlyThePendingLoginObserverOnce)
{
    // One answer of each kind, a success and a refusal, for the requests [107] and [109].
    ASSERT_TRUE(LoggedIn({"107 M(108,[I(0,1),S(1,'free')])", "109 M(110,[I(0,-2),S(1,'taken')])"}));
    // Removes the lines of the login itself, which used the same observer.
    m_login.calls.clear();
    m_session.SendConfirmUserName(CKolvarString("ana"), &m_login);
    // The first answer is awaited before the next request, as the session has one pending
    // observer.
    ASSERT_TRUE(Pump([&] { return !m_login.calls.empty(); }));
    m_session.SendConfirmEmail(CKolvarString("ana"), CKolvarString("a@b.c"), CKolvarString("d"), 0, CKolvarString(""),
                               CKolvarString(""), &m_login);
    ASSERT_TRUE(Pump([&] { return m_login.calls.size() >= 2; }));
    // Nobody waits now: a further answer is dropped.
    SendMessage("M(108,[I(0,1),S(1,'free')])");
    Settle();
    EXPECT_EQ(m_login.calls, (std::vector<std::string>{"name 1", "mail -2"}));
    // An answer takes the observer out, so the session keeps no pointer to it once the exchange is
    // over.
    EXPECT_EQ(m_session.GetPendingLoginObserver(), nullptr);
}

TEST_F(SessionDispatchServerTest, AKeyValueReachesItsRegistrationWhichStays)
{
    ASSERT_TRUE(LoggedIn());
    // Static because the callback captures nothing and so has no other way to reach them.
    static std::vector<std::string> values;
    // A static list keeps its lines when the test is repeated in one process.
    values.clear();
    // Only its address counts: the callback must get back the very pointer that was registered.
    static int marker;
    m_session.RequestKeyValue(
        CKolvarString("motd"),
        [](const CKolvarString& key, const CKolvarString& value, void* user) {
            values.push_back(SessionText(key) + "=" + SessionText(value) + (user == &marker ? "" : " wrong user"));
            return 1;
        },
        &marker);
    // The registration also asks the server for the key.
    EXPECT_EQ(Elements(25), "0=\"motd\"");
    SendMessage("M(17,[S(0,'motd'),S(1,'hi')])");
    SendMessage("M(17,[S(0,'other'),S(1,'no')])");
    SendMessage("M(17,[S(0,'motd'),S(1,'again')])");
    Settle();
    // The server's own answer to the request may come first.
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values[values.size() - 2], "motd=hi");
    EXPECT_EQ(values.back(), "motd=again");
    // A line with another key would mean that the callback also gets values it did not register
    // for.
    for (const std::string& v : values)
        EXPECT_EQ(v.compare(0, 5, "motd="), 0) << v;
}

TEST_F(SessionDispatchServerTest, AGameStartOpensTheGameLinkWhichCarriesTheMatch)
{
    // Replies for the room request [7], for [92] and for the ready message [46]. The match itself
    // is played by the test.
    ASSERT_TRUE(LoggedIn({std::string("7 ") + kIgnored, std::string("92 ") + kIgnored, std::string("46 ") + kIgnored}));
    const int own = m_session.GetOwnPlayerId();
    const std::string ownText = std::to_string(own);
    ASSERT_EQ(1, m_session.SendEnterRoom(1, 2));
    Wait(7);
    // Names the server's game port as the address, so the session opens a real second link.
    const std::string start = "M(12,[L(0,77),RL(1,[R([I(0," + ownText + "),S2(1,'me')]),R([I(0,1234),S2(1,'bot')])]),"
                              "I(2,1),I(3,0),S2(4,'127.0.0.1:" + std::to_string(m_server.Port("game")) + "'),I(5,0)])";
    SendMessage(start);
    // 256 in the second octet of the status means that the game link is up.
    ASSERT_TRUE(Pump([&] { return (m_session.GetStatus() & 0xFF00) == 256; }));
    EXPECT_EQ(m_session.GetGameSessionId(), 77);
    EXPECT_EQ(m_session.IsInRoom(), 0);
    // Entering the match makes the session send [92] with 1025 over the lobby link.
    EXPECT_EQ(Elements(92), "0=1025");
    ASSERT_EQ(m_session.GetLobby()->GetPlayerCount(), 2);
    EXPECT_EQ(m_session.GetLobby()->GetPlayer(1)->playerId, 1234);

    // A second start on the lobby link while the match runs is ignored.
    SendMessage("M(12,[L(0,78),RL(1,[R([I(0,5),S2(1,'x')])]),I(2,0),I(3,0),S2(4,'127.0.0.1:1'),I(5,0)])");
    Settle();
    // Session number, player list and status are those of the first start; 78 and its single
    // player left no trace.
    EXPECT_EQ(m_session.GetGameSessionId(), 77);
    EXPECT_EQ(m_session.GetLobby()->GetPlayerCount(), 2);
    // The low octet keeps the lobby state, 5 for logged in, beside the 256 of the game link.
    EXPECT_EQ(m_session.GetStatus(), 256 | 5);

    // The game link: its id from the GameReady the server receives on it.
    m_session.SendGameReady();
    const std::string ready = Wait(46);
    ASSERT_EQ(ready.compare(0, 3, "ok "), 0) << ready;
    // The server's answer starts with "ok" and the number of the link it heard the message on;
    // stoi stops at the blank after that number.
    const int game = std::stoi(ready.substr(3));
    ASSERT_NE(game, m_link);
    m_observer.calls.clear();
    // The same two players in the other order, which tells this list from the one the lobby link
    // brought.
    SendMessage("M(12,[L(0,77),RL(1,[R([I(0,1234),S2(1,'bot')]),R([I(0," + ownText + "),S2(1,'me')])]),I(2,0),I(3,0)," +
                    "S2(4,''),I(5,0)])",
                game);
    SendMessage("M(13,[B(0,b'move')])", game);
    // Names session 76 while 77 is running, so it must not be reported; just the next message
    // counts.
    SendMessage("M(72,[L(0,76),I(1,1234)])", game);
    SendMessage("M(72,[L(0,77),I(1,1234)])", game);
    const std::vector<std::string> match = {"started", "game-data", "left"};
    // "left" is the last message sent, so the others have been handled when it arrives.
    ASSERT_TRUE(Pump([&] { return m_observer.Only({"left"}) != ""; }));
    Settle(0.1);
    EXPECT_EQ(m_observer.Only(match), "started " + ownText + " 1; game-data move; left 1234");
    // A start on the game link replaces the player list, so the opponent is first now.
    EXPECT_EQ(m_session.GetLobby()->GetPlayer(0)->playerId, 1234);

    // KeepAlive {7} comes back on the link it came on.
    SendMessage("M(44,[I(0,7)])", game);
    std::string echo;
    // The session replies only while its frames run, so short looks at the server alternate with
    // short runs until five seconds have passed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((echo = Wait(44, 0.01)) == "timeout" && std::chrono::steady_clock::now() < end)
        Settle(0.02);
    // The link number in front shows that the reply did not go out on the lobby link.
    EXPECT_EQ(echo, "ok " + std::to_string(game) + " 0=7");
}

// ---------------------------------------------------------------------------------------------
// Packs

std::string FileMd5(const std::string& path)
{
    std::string out;
    // A file that cannot be read gives "missing", and two such files would compare equal. One side
    // of each comparison is therefore a file the test has already read.
    if (RunCommand("md5sum " + ShellQuote(path), &out) != 0)
        return "missing";
    // md5sum prints the 32 hex digits of the digest before the name.
    return out.substr(0, 32);
}

// The names in a folder without "." and "..". A folder that cannot be opened gives an empty list
// too.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

std::string ReadAll(const std::string& path)
{
    // A file that does not exist gives an empty string, which is why the callers check the pack
    // for content before they go on.
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Python's bytes literal of the octets.
std::string PyBytes(const std::string& bytes)
{
    std::string out = "bytes.fromhex('";
    static const char digits[] = "0123456789abcdef";
    // Unsigned, because a negative char shifted right would index before the table.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + "')";
}

class SessionPackTest : public SessionDispatchServerTest {
protected:
    void SetUp() override
    {
        // A fresh folder per test, so that what is found in it was written during that test.
        char folder[] = "/tmp/kivonet_packsXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        // Must be set before the base set-up, which starts the session with this host.
        m_host.userDataFolder = m_folder;
        SessionDispatchServerTest::SetUp();
    }
    void TearDown() override
    {
        // The session and the server stop first. Then the files go, since rmdir removes only an
        // empty folder.
        SessionDispatchServerTest::TearDown();
        for (const std::string& name : FolderNames(m_folder))
            unlink((m_folder + "/" + name).c_str());
        rmdir(m_folder.c_str());
    }
    std::string m_folder;
};

TEST_F(SessionPackTest, AStaleLanguagePackIsFetchedAndStoredUnderItsName)
{
    // The request for the pack gets a reply without content; the pack comes later from the test
    // itself.
    ASSERT_TRUE(LoggedIn({std::string("30 ") + kIgnored}));
    const std::string shipped = std::string(KOLVAR_BINARY_DIR) + "/bin/kivolanguage_en.kmp";
    // The shipped pack serves twice: its digest is the current one, and its octets are the new
    // pack sent below.
    const std::string pack = ReadAll(shipped);
    ASSERT_FALSE(pack.empty());

    // A digest the shipped pack does not have: stale, so it is asked for.
    SendMessage("M(29,[RL(0,[R([S(0,'en'),S(1,'kivolanguage'),S(2,'0123456789abcdef0123456789abcdef'),I(3,0)])])])");
    EXPECT_EQ(Received(30), "0=\"en\" 1=\"kivolanguage\"");
    // The digest it has: nothing is asked for.
    SendMessage("M(29,[RL(0,[R([S(0,'en'),S(1,'kivolanguage'),S(2,'" + FileMd5(shipped) + "'),I(3,0)])])])");
    // Silence is the expected result, so half a second has to do.
    EXPECT_EQ(Received(30, 0.5), "timeout");

    SendMessage("M(31,[S(0,'en'),S(1,'kivolanguage'),S(2,''),I(3,0),B(4," + PyBytes(pack) + ")])");
    // The host hears of the language after the pack has arrived; the stored file is checked after
    // that.
    ASSERT_TRUE(Pump([&] { return !m_host.languages.empty(); }));
    EXPECT_EQ(m_host.languages.back(), "en");
    // The name is made of scope and code, "kivolanguage" and "en", and the octets are stored
    // unchanged.
    EXPECT_EQ(FileMd5(m_folder + "/kivolanguage_en.kmp"), FileMd5(shipped));
    for (const std::string& name : FolderNames(m_folder))  // the temporary file is gone
        EXPECT_TRUE(name == "kivolanguage_en.kmp" || name == "stats.dat") << name;

    SendMessage("M(33,[S(0,'dusk'),S(1,''),B(2,b'theme bytes')])");
    ASSERT_TRUE(Pump([&] { return !m_host.themes.empty(); }));
    EXPECT_EQ(m_host.themes.back(), "dusk");
    // A theme is stored under its own prefix and the name from element [0], with the octets as
    // they came.
    EXPECT_EQ(ReadAll(m_folder + "/ravizudaz_dusk.kmp"), "theme bytes");
}

TEST_F(SessionPackTest, PackNamesThatAreNoSafeFileNameWriteNothing)
{
    ASSERT_TRUE(LoggedIn());
    // U+012F narrows to "/"; the codes and scopes are checked before any narrowing.
    const std::vector<std::string> messages = {
        "M(31,[S(0,'a/b'),S(1,'kivolanguage'),B(4,b'x')])",
        "M(31,[S(0,'\\u012f..\\u012fx'),S(1,'kivolanguage'),B(4,b'x')])",
        "M(31,[S(0,'..'),S(1,'kivolanguage'),B(4,b'x')])",
        "M(31,[S(0,'en'),S(1,'../kivolanguage'),B(4,b'x')])",
        "M(31,[S(0,'en'),S(1,'\\u012e\\u012e'),B(4,b'x')])",
        "M(31,[S(0,''),S(1,'kivolanguage'),B(4,b'x')])",
        "M(31,[S(0,'en'),S(1,'game'),B(4,b'x')])",  // the host has no game pack
        "M(33,[S(0,'a\\\\b'),B(2,b'x')])",
        "M(33,[S(0,'.'),B(2,b'x')])",
        "M(33,[S(0,'" + std::string(33, 'a') + "'),B(2,b'x')])",
    };
    // Sent one after the other on one connection; a refused name must not keep the session from
    // handling the next.
    for (const std::string& message : messages)
        SendMessage(message);
    // Nothing is expected to happen, so the test can only let time pass before it looks.
    Settle(0.5);
    EXPECT_TRUE(FolderNames(m_folder).empty());
    EXPECT_TRUE(m_host.languages.empty());
    EXPECT_TRUE(m_host.themes.empty());
    struct stat info;
    // The scope "../kivolanguage" with the code "en" would end up beside the folder, where the
    // listing above would not show it.
    EXPECT_NE(stat((m_folder + "/../kivolanguage_en.kmp").c_str(), &info), 0);
}

TEST_F(SessionPackTest, AGameScopeInAnyCaseTakesTheGamePacksBaseName)
{
    // The game's own language table, with its pack in the user data folder.
    const std::string shipped = std::string(KOLVAR_BINARY_DIR) + "/bin/kivolanguage_en.kmp";
    const std::string pack = ReadAll(shipped);
    {
        // The inner block closes the stream, so the pack is complete on disk before the language
        // table reads it.
        std::ofstream out(m_folder + "/zuzudeve_en.kmp", std::ios::binary);
        out << pack;
    }
    CFolderPlatformHost platform(m_folder);
    // The statistics are set up before the language table, which gets the same platform.
    platform.m_stats.Init(&platform);
    CKivoLanguage gameLanguage;
    // The base name given here, "zuzudeve", is the one the stored pack has to carry later.
    ASSERT_EQ(1, gameLanguage.Init(&platform, CKolvarString("zuzudeve")));
    m_host.gameLanguage = &gameLanguage;
    ASSERT_TRUE(LoggedIn());
    // The table is loaded and no longer needs its file. With the old one gone, a file of that name
    // can only come from the message.
    unlink((m_folder + "/zuzudeve_en.kmp").c_str());

    // The scope is written in capitals and must still be taken for the game's own, not for a file
    // name.
    SendMessage("M(31,[S(0,'en'),S(1,'GAME'),S(2,''),I(3,0),B(4," + PyBytes(pack) + ")])");
    ASSERT_TRUE(Pump([&] { return !m_host.languages.empty(); }));
    EXPECT_EQ(FileMd5(m_folder + "/zuzudeve_en.kmp"), FileMd5(shipped));
    for (const std::string& name : FolderNames(m_folder))
        EXPECT_TRUE(name == "zuzudeve_en.kmp" || name == "stats.dat") << name;
    // The host points to a table that is local to this test. The session is shut down while the
    // table still exists, and the pointer is cleared because the host outlives it.
    m_session.Shutdown();
    m_host.gameLanguage = nullptr;
}

}  // namespace
