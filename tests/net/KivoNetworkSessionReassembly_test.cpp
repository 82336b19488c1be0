// The session's reassembly of a link's chunks into whole messages, fed through OnSocketData with a
// recording dispatcher, and its status word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KivoDezeZerad.h"
#include "SessionTestSupport.h"

namespace {

// Checks how raw socket chunks become whole messages. The fixture initialises a session and
// installs a recorder in place of its dispatcher, and tests then push bytes into OnSocketData or
// OnGameSocketData as a real link would. Each recorded entry keeps the link index, so the two
// links can be told apart, and the session's counters show what is still held, how large the
// buffer is and how much was copied. Later tests leave the byte stream and drive the status word,
// the status observers, the player image timer and Init with Shutdown directly.
struct SRecorded {
    int index;
    std::string data;
};

class SessionReassemblyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp makes gtest skip the test body, so no test runs on a session
        // that failed to start.
        ASSERT_EQ(1, m_session.Init(&m_host, &m_status));
        m_session.SetDispatchHookForTesting(&SessionReassemblyTest::Record, this);
    }

    // Static because the hook is a plain function with a user pointer, through which the fixture
    // comes back.
    static void Record(void* user, int index, const char* data, int length)
    {
        auto* self = static_cast<SessionReassemblyTest*>(user);
        // The bytes are copied, since data points into memory the session reuses. The entry is
        // stored before m_onMessage runs, so a handler already finds its own message counted in
        // m_messages.
        self->m_messages.push_back({index, std::string(data, size_t(length))});
        if (self->m_onMessage)
            self->m_onMessage(index, data, length);
    }

    void Feed(const std::string& chunk) { m_session.OnSocketData(chunk.data(), int(chunk.size())); }

    // The stream cut at the given chunk sizes (the last chunk takes the rest).
    void FeedSplit(const std::string& stream, const std::vector<int>& sizes)
    {
        // For the 350-byte stream, sizes {313, 37} feed bytes 0-312 and then 313-349, and nothing
        // is left for the final Feed. The sizes must not run past the end before the last one,
        // because substr throws when its start lies beyond the string.
        size_t at = 0;
        for (int size : sizes) {
            Feed(stream.substr(at, size_t(size)));
            at += size_t(size);
        }
        if (at < stream.size())
            Feed(stream.substr(at));
    }

    // Index 0 is the lobby link and index 1 the game link, as TheGameLinkHasItsOwnBuffer shows.
    std::vector<std::string> Lobby() const
    {
        std::vector<std::string> out;
        for (const SRecorded& m : m_messages)
            if (m.index == 0)
                out.push_back(m.data);
        return out;
    }

    // Members are destroyed in reverse order, so the host and the status observer, which the
    // session was given by pointer, outlive it.
    CFakeSessionHost m_host;
    CRecordingStatusObserver m_status;
    CKivoNetworkSession m_session;
    std::vector<SRecorded> m_messages;
    std::function<void(int, const char*, int)> m_onMessage;
};

TEST_F(SessionReassemblyTest, CutsChunksIntoWholeMessagesInOrder)
{
    // The messages end at bytes 10, 310 and 350 of the joined stream. Every split below is chosen
    // against these ends: 313 is three bytes into c, and 11 is one byte into the header of b.
    const std::string a = SizedMessage(1, 10, 1), b = SizedMessage(2, 300, 2), c = SizedMessage(3, 40, 3);
    struct Case {
        const char* name;
        std::vector<int> sizes;  // chunk sizes of a + b + c
    } cases[] = {
        {"one chunk", {350}},
        {"two and the first 3 bytes of a third", {313, 37}},
        {"exact completion", {10, 150, 150, 40}},
        {"header straddles chunks", {11, 1, 1, 337}},
    };
    // One session serves the whole table, so bytes left over from one case would spoil the framing
    // of the next. The pending check at the end of each case guards against that.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        m_messages.clear();
        FeedSplit(a + b + c, test.sizes);
        EXPECT_EQ(Lobby(), (std::vector<std::string>{a, b, c}));
        EXPECT_EQ(0, m_session.IsReassemblyPending(0));
    }

    m_messages.clear();
    // Stops the stream in the middle of c, to look at the state between chunks: the two finished
    // messages are out already, and exactly the three bytes of c are held.
    Feed(a + b + c.substr(0, 3));
    EXPECT_EQ(Lobby(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(1, m_session.IsReassemblyPending(0));
    EXPECT_EQ(3, m_session.GetReassemblyHeld(0));
    Feed(c.substr(3));
    EXPECT_EQ(Lobby(), (std::vector<std::string>{a, b, c}));
}

TEST_F(SessionReassemblyTest, OneByteChunksGiveTheMessageOnceAfterItsLastByte)
{
    const std::string message = SizedMessage(5, 1000, 9);
    // Stops one byte short of the end, so any message seen in the loop was handed on too early.
    for (size_t i = 0; i + 1 < message.size(); ++i) {
        Feed(message.substr(i, 1));
        ASSERT_TRUE(m_messages.empty()) << "after byte " << i;
    }
    Feed(message.substr(message.size() - 1));
    EXPECT_EQ(Lobby(), (std::vector<std::string>{message}));
    EXPECT_EQ(0, m_session.IsReassemblyPending(0));
}

TEST_F(SessionReassemblyTest, GrowsForALongMessageAndShrinksBackForAShortOne)
{
    const std::string big = SizedMessage(4, 100000, 4);
    // The first chunk brings 65536 bytes and the second the remaining 34464, so the buffer has to
    // grow to hold the message in one piece.
    FeedSplit(big, {65536});
    ASSERT_EQ(Lobby(), (std::vector<std::string>{big}));
    EXPECT_GE(m_session.GetReassemblyCapacity(0), 100000);

    const std::string small = SizedMessage(6, 100, 6);
    // Cut in two so that the short message goes through the buffer as well. That is the occasion
    // for it to fall back to 65536.
    FeedSplit(small, {50});
    EXPECT_EQ(Lobby(), (std::vector<std::string>{big, small}));
    EXPECT_EQ(65536, m_session.GetReassemblyCapacity(0));
}

TEST_F(SessionReassemblyTest, KeepsRoomForWhatAChunkBringsBeyondTheHeldMessage)
{
    const std::string big = SizedMessage(4, 100000, 4);
    // Leaves the buffer grown before the real check starts, so the session has a reason to resize
    // it for the smaller message that follows.
    FeedSplit(big, {65536});
    // 60000 octets: 30000 held, then a chunk of 50000 that ends it and starts the next message.
    const std::string held = SizedMessage(7, 60000, 7);
    const std::string next = SizedMessage(8, 30000, 8);
    const std::string stream = held + next;
    Feed(stream.substr(0, 30000));
    Feed(stream.substr(30000, 50000));
    // 30000 held plus a chunk of 50000 need 80000 bytes, although the message itself has 60000. A
    // buffer resized to the message alone would be overrun by the 20000 bytes of the next one.
    EXPECT_GE(m_session.GetReassemblyCapacity(0), 80000);
    EXPECT_EQ(Lobby(), (std::vector<std::string>{big, held}));
    EXPECT_EQ(20000, m_session.GetReassemblyHeld(0));
    Feed(stream.substr(80000));
    EXPECT_EQ(Lobby(), (std::vector<std::string>{big, held, next}));
}

TEST_F(SessionReassemblyTest, AnUnreadableHeaderDropsWhatTheLinkHolds)
{
    const std::string a = SizedMessage(1, 20, 1);
    struct Case {
        const char* name;
        // The length is passed to std::string explicitly, because the headers contain zero octets
        // at which a plain literal would end. In the second case the four length octets give
        // 0x80000000, one more than 31 bits can hold.
        std::string header;
    } cases[] = {
        {"33 MiB", std::string("\xBF\x2C\x84\x02\x10\x00\x00", 7)},
        {"length beyond 31 bits", std::string("\xA1\x84\x80\x00\x00\x00", 6)},
        {"more than 4 length octets", std::string("\xA1\x85\x00\x00\x00\x00\x01", 7)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        m_messages.clear();
        // Held first, then refused: nothing of the stream is handed on afterwards.
        Feed(a.substr(0, 5));
        // One chunk finishes the held message, then brings the bad header and one more good
        // message. The good one must be lost, since after an unreadable length the next message
        // start is unknown.
        Feed(a.substr(5) + test.header + a);
        EXPECT_EQ(Lobby(), (std::vector<std::string>{a}));
        EXPECT_EQ(0, m_session.IsReassemblyPending(0));
        EXPECT_EQ(0, m_session.GetReassemblyHeld(0));
        // The next stream (after a reconnect) frames again from its first byte.
        Feed(a);
        EXPECT_EQ(Lobby(), (std::vector<std::string>{a, a}));
    }
}

TEST_F(SessionReassemblyTest, FiveMegabytesInChunksCopyLessThanTwoBytesPerByte)
{
    const int total = 5 * 1024 * 1024;
    const std::string message = SizedMessage(9, total, 3);
    // The counter runs on over the life of the session, so the test takes the difference.
    const long long before = m_session.GetReassemblyCopiedBytes();
    for (size_t at = 0; at < message.size(); at += 65536)
        Feed(message.substr(at, 65536));
    ASSERT_EQ(Lobby().size(), 1u);
    // Compared outside EXPECT_EQ, so a failure does not print strings of five megabytes.
    EXPECT_TRUE(Lobby()[0] == message);
    const double perByte = double(m_session.GetReassemblyCopiedBytes() - before) / total;
    // The message arrives in 80 chunks. A buffer that copied everything held again for each chunk
    // would reach about 40 copies per byte, so the limit of 2 catches that.
    EXPECT_LT(perByte, 2.0);
}

// A handler whose Disconnect makes the engine hand over held chunks enters the reassembly again;
// those chunks wait for the walk in progress, so the order stays that of the stream.
TEST_F(SessionReassemblyTest, ChunksArrivingInsideAHandlerQueueBehindTheWalk)
{
    const std::string a = SizedMessage(1, 30, 1), b = SizedMessage(2, 70000, 2), c = SizedMessage(3, 50, 3),
                      d = SizedMessage(4, 200000, 4), e = SizedMessage(5, 10, 5);
    const std::string stream = a + b + c + d + e;
    // Chunk 1: a and the start of b. b completes in chunk 2 (from the buffer), whose handler is
    // given the rest of the stream, which would regrow that buffer under it.
    const size_t cut1 = 40000, cut2 = a.size() + b.size() + 20;
    bool nested = false;
    m_onMessage = [&](int, const char* data, int length) {
        // The length 70000 belongs to b alone, and the flag keeps the rest from being fed twice.
        // It also proves afterwards that the handler ran.
        if (!nested && length == int(b.size())) {
            nested = true;
            const std::string rest = stream.substr(cut2);
            for (size_t at = 0; at < rest.size(); at += 65536)
                Feed(rest.substr(at, 65536));
            // Nothing of the nested chunks is handed on before this message's handler returns.
            EXPECT_EQ(m_messages.size(), 2u);
            // The pointer given to the handler must still show b after 200040 more bytes have been
            // queued, so the buffer may not be moved or overwritten while a handler runs.
            EXPECT_TRUE(std::string(data, size_t(length)) == b);
        }
    };
    Feed(stream.substr(0, cut1));
    Feed(stream.substr(cut1, cut2 - cut1));
    ASSERT_TRUE(nested);
    const std::vector<std::string> got = Lobby();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_TRUE(got == (std::vector<std::string>{a, b, c, d, e}));
    EXPECT_EQ(0, m_session.IsReassemblyPending(0));
}

// Bytes of a message the old connection cut off do not prefix the new connection's stream.
TEST_F(SessionReassemblyTest, ANewConnectionStartsWithAnEmptyBuffer)
{
    const std::string a = SizedMessage(1, 100, 1);
    Feed(a.substr(0, 5));
    ASSERT_EQ(1, m_session.IsReassemblyPending(0));
    m_session.Connect(CKolvarString("127.0.0.1"), 1, nullptr);  // refused; its event comes later
    // The held bytes are gone as soon as Connect returns, before the outcome of the connection is
    // known.
    EXPECT_EQ(0, m_session.IsReassemblyPending(0));
    Feed(a);
    EXPECT_EQ(Lobby(), (std::vector<std::string>{a}));
}

TEST_F(SessionReassemblyTest, TheGameLinkHasItsOwnBuffer)
{
    const std::string a = SizedMessage(1, 100, 1), b = SizedMessage(2, 100, 2);
    // The two streams are interleaved, so a shared buffer would mix a with b. The lobby message
    // completes at the third call and the game message at the fourth, which fixes the order
    // checked below.
    m_session.OnSocketData(a.data(), 50);
    m_session.OnGameSocketData(b.data(), 60);
    m_session.OnSocketData(a.data() + 50, 50);
    m_session.OnGameSocketData(b.data() + 60, 40);
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(0, m_messages[0].index);
    EXPECT_TRUE(m_messages[0].data == a);
    EXPECT_EQ(1, m_messages[1].index);
    EXPECT_TRUE(m_messages[1].data == b);
}

TEST_F(SessionReassemblyTest, SetStatusCallsOnlyForChangedBytesLowByteFirst)
{
    m_session.SetStatus(0);
    EXPECT_TRUE(m_status.calls.empty());
    // The low byte is the connection state and the next byte the game state, so 256 | 3 changes
    // both and gives two calls, the low one first.
    m_session.SetStatus(256 | 3);
    EXPECT_EQ(m_status.calls, (std::vector<std::string>{"C3", "G256"}));
    m_session.SetStatus(256 | 3);
    EXPECT_EQ(m_status.calls.size(), 2u);
    // Each setter replaces its own byte and leaves the other: 256 | 3 becomes 256 | 5, and then 5.
    m_session.SetConnectionState(5);
    m_session.SetGameConnectionState(0);
    EXPECT_EQ(m_status.calls, (std::vector<std::string>{"C3", "G256", "C5", "G0"}));
    EXPECT_EQ(5, m_session.GetStatus());
}

TEST_F(SessionReassemblyTest, ObserversAreCalledByAddressAsOftenAsAdded)
{
    std::vector<std::string> order;
    struct Named : CRecordingStatusObserver {
        std::vector<std::string>* order = nullptr;
        std::string name;
        void OnConnectionStateChanged(IKivoNetworkSession*, int) override { order->push_back(name); }
    } first, second;
    // Where the two locals lie is up to the compiler, so the test finds out which has the lower
    // address and names them accordingly.
    Named* low = &first < &second ? &first : &second;
    Named* high = low == &first ? &second : &first;
    low->order = high->order = &order;
    low->name = "low";
    high->name = "high";
    m_session.RemoveStatusObserver(&m_status);
    m_session.AddStatusObserver(high);
    m_session.AddStatusObserver(low);
    // Added a second time on purpose: an observer gets one call per registration.
    m_session.AddStatusObserver(high);
    m_session.SetConnectionState(2);
    EXPECT_EQ(order, (std::vector<std::string>{"low", "high", "high"}));
    order.clear();
    // Takes away one of the two registrations of high, so it is still called once.
    m_session.RemoveStatusObserver(high);
    m_session.SetConnectionState(1);
    EXPECT_EQ(order, (std::vector<std::string>{"low", "high"}));
}

struct SImageLog {
    std::vector<std::string> calls;
};
void ImageCallback(CKolvarSurface* surface, const CKolvarString& text, void* user)
{
    // Records whether a surface came along and which text was given, so that both show up in one
    // compared string.
    static_cast<SImageLog*>(user)->calls.push_back((surface ? "surface " : "none ") + SessionText(text));
}

TEST_F(SessionReassemblyTest, APlayerImageRequestEndsAfterTwoSecondsWithoutASurface)
{
    SImageLog log;
    m_session.RequestPlayerImage(7, 1, CKolvarString("first"), &ImageCallback, &log);
    // While it waits, another request is not taken.
    m_session.RequestPlayerImage(8, 1, CKolvarString("second"), &ImageCallback, &log);
    // 1.0 and 0.99 make 1.99 seconds, just under the limit. Two steps of 0.01 follow, so the limit
    // is passed even if the float sum ends slightly below 2 after the first.
    m_session.Update(1.0f);
    m_session.Update(0.99f);
    EXPECT_TRUE(log.calls.empty());
    m_session.Update(0.01f);
    m_session.Update(0.01f);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"none first"}));
    m_session.Update(5.0f);
    EXPECT_EQ(log.calls.size(), 1u);
    // The timer has ended, so a new request is taken.
    m_session.RequestPlayerImage(8, 1, CKolvarString("second"), &ImageCallback, &log);
    for (int i = 0; i < 4; ++i)
        m_session.Update(1.0f);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"none first", "none second"}));
}

TEST(SessionLifeTest, InitRefusesANullApplicationAndShutdownTwiceIsHarmless)
{
    CKivoNetworkSession session;
    EXPECT_EQ(0, session.Init(nullptr, nullptr));
    CFakeSessionHost host;
    // A null status observer is accepted, while a null application is refused.
    ASSERT_EQ(1, session.Init(&host, nullptr));
    ASSERT_NE(nullptr, session.GetLobby());
    EXPECT_EQ(2, session.GetLobby()->GetMaxPlayers());
    EXPECT_EQ(0, session.GetStatus());
    // Init registers two runnables with the host. Shutdown has to take them off again, or the host
    // would keep entries of a session that is gone.
    EXPECT_EQ(2u, host.runnables.list.size());
    session.Shutdown();
    session.Shutdown();
    EXPECT_EQ(nullptr, session.GetLobby());
    EXPECT_TRUE(host.runnables.list.empty());
}

}  // namespace
