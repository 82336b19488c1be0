// The network session against the development server on real sockets of 127.0.0.1: the connect
// and login exchanges, the timers driven with chosen frame deltas, and every request as the server
// decodes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "KivoDezeZerad.h"
#include "KivoLobbyRecords.h"
#include "NetTestSupport.h"
#include "SessionServerFixture.h"

namespace {

// hashlib's MD5 of the UTF-8 text, in lower-case hex.
std::string PythonMd5(const std::string& text)
{
    std::string out;
    // The text travels as a quoted program argument and not inside the Python source, so its
    // characters cannot change the script. sys.stdout.write adds no newline, which lets callers
    // compare the result directly.
    RunCommand(std::string(KOLVAR_PYTHON) + " -c " +
                   ShellQuote("import hashlib,sys; sys.stdout.write(hashlib.md5(sys.argv[1].encode()).hexdigest())") +
                   " " + ShellQuote(text),
               &out);
    return out;
}


TEST_F(SessionServerTest, ConnectCarriesTheClientDescriptionAndTheAckAcceptsIt)
{
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectAccepted());
    // Skips the first three characters and then everything through the next space, so the
    // comparison sees just the elements. Without such a space npos + 1 wraps to 0, and the whole
    // text is compared and fails.
    const std::string elements = m_connect.substr(m_connect.find(' ', 3) + 1);
    EXPECT_EQ(elements,
              "0=1 1=800 2=480 3=\"N900\" 4=\"5.0\" 5=1 6=1 7=\"0.0.0.0\" 8=\"0.0.0.0\" 9=25 "
              "10=\"standalone-id:28;full-version:0;standalone-version:2.15;opengl:1;user-agent:;frame-version:2.05;"
              "lang_code:en\" 11=\"Ravu\" 12=\"__Kivo_UID0123456789abcdef0123456789ab\" 13=1 14=\"Maemo\" 15=0 16=3");
    // The state passes through 2 and 1 before the accepting answer sets 3.
    EXPECT_EQ(m_status.calls, (std::vector<std::string>{"C2", "C1", "C3"}));
    EXPECT_EQ(m_session.GetUrlSuffix().Compare(CKolvarString("&game=28&release=1&rid=Ravu")), 0)
        << SessionText(m_session.GetUrlSuffix());
}

TEST_F(SessionServerTest, AReleaseNumberOfTheAckEntersTheWebSuffix)
{
    // Before any answer the session has no release number, and the suffix leaves the release part
    // out.
    EXPECT_EQ(SessionText(m_session.GetUrlSuffix()), "&game=28&rid=Ravu");
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectAccepted());
    EXPECT_EQ(SessionText(m_session.GetUrlSuffix()), "&game=28&release=1&rid=Ravu");
    // Builds a second connect answer by hand: element 1 is the result 0 and element 3 the release
    // number 7. It is taken although the session is accepted already.
    ASSERT_EQ(SendToClient("M(2, [S(0, 'x'), I(1, 0), S(2, ''), I(3, 7)])").compare(0, 2, "ok"), 0);
    ASSERT_TRUE(Pump([&] { return m_session.GetReleaseNumber() == 7; }));
    EXPECT_EQ(SessionText(m_session.GetUrlSuffix()), "&game=28&release=7&rid=Ravu");
    // Release 0 keeps the number the session has.
    SendToClient("M(2, [S(0, 'x'), I(1, 0), S(2, ''), I(3, 0)])");
    // Nothing is expected to change here, so there is no condition to pump for. Settle gives the
    // answer time to arrive before the values are checked.
    Settle();
    EXPECT_EQ(7, m_session.GetReleaseNumber());
    EXPECT_EQ(3, m_session.GetStatus());
}

TEST_F(SessionServerTest, AGuestLogsInAndTheSessionAsksForLanguagesAndTheme)
{
    EXPECT_EQ(0, m_session.SendLogin(CKolvarString("guest"), CKolvarString(""), &m_login));  // state 0
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectAccepted());
    ASSERT_TRUE(LoginAsGuest());
    // Exactly one call, made of the id the server gave and the guest name that ends in the same
    // id.
    ASSERT_EQ(m_login.calls.size(), 1u);
    EXPECT_EQ(m_login.calls[0].compare(0, 3, "in "), 0);
    EXPECT_EQ(m_login.calls[0], "in " + std::to_string(m_session.GetOwnPlayerId()) + " guest" +
                                    std::to_string(m_session.GetOwnPlayerId()));
    EXPECT_EQ(m_session.GetToken().GetLength(), 32);
    // A successful answer releases the observer and stops the timer. A negative timer means that
    // no login is being waited for.
    EXPECT_EQ(nullptr, m_session.GetPendingLoginObserver());
    EXPECT_LT(m_session.GetLoginTimer(), 0.0f);
    EXPECT_EQ(Elements(5), "0=\"guest\" 1=\"\" 2=1 3=\"\"");  // a guest sends no secret
    // Messages 28 and 32 go out without a request from the test; the login itself triggers them.
    EXPECT_EQ(Elements(28), "");
    EXPECT_EQ(Elements(32), "0=\"devudizu-rizad\"");
    // Sending the login moves the state from 3 to 4, and the accepted answer moves it to 5.
    EXPECT_EQ(m_status.calls, (std::vector<std::string>{"C2", "C1", "C3", "C4", "C5"}));
}

TEST_F(SessionServerTest, AnOwnAccountLogsInWithTheDigestOfPasswordAndNonce)
{
    ASSERT_TRUE(StartServer());
    // The account has to exist on the server before the nonce is requested and the digest is
    // checked.
    ASSERT_EQ(m_server.Control("account ana s3cret").compare(0, 3, "ok "), 0);
    ASSERT_TRUE(ConnectAccepted());
    ASSERT_EQ(1, m_session.RequestLoginNonce(CKolvarString("ana"), &m_login));
    EXPECT_EQ(Elements(57), "0=\"ana\"");
    ASSERT_TRUE(Pump([&] { return m_login.Count("nonce") == 1; }));
    // The nonce answer frees the observer slot, so SendLogin can take it again for the second
    // exchange.
    EXPECT_EQ(nullptr, m_session.GetPendingLoginObserver());
    const CKolvarString digest = KivoMd5OfConcat(CKolvarString("s3cret"), CKolvarString(m_login.nonce.c_str()));
    // Python computes the same digest from password followed by nonce, so an error in the
    // session's own MD5 or in the order of the two parts would show.
    EXPECT_EQ(SessionText(digest), PythonMd5("s3cret" + m_login.nonce));
    ASSERT_EQ(1, m_session.SendLogin(CKolvarString("ana"), digest, &m_login));
    ASSERT_TRUE(Pump([&] { return m_session.GetStatus() == 5; }));
    EXPECT_EQ(m_login.calls.back(), "in " + std::to_string(m_session.GetOwnPlayerId()) + " ana");

    // The saved digest logs in again as it is, on a new connection.
    m_session.Disconnect();
    EXPECT_EQ(0, m_session.GetStatus());
    ASSERT_TRUE(ConnectAccepted());
    ASSERT_EQ(1, m_session.SendLogin(CKolvarString("ana"), digest, &m_login));
    ASSERT_TRUE(Pump([&] { return m_session.GetStatus() == 5; }));
    // The log was not cleared between the connections, so both logins are counted together.
    EXPECT_EQ(m_login.Count("in "), 2);
    EXPECT_EQ(m_login.Count("error"), 0);
}

TEST_F(SessionServerTest, AWrongDigestIsRefusedWithTheLanguageText)
{
    ASSERT_TRUE(StartServer());
    ASSERT_EQ(m_server.Control("account ana s3cret").compare(0, 3, "ok "), 0);
    ASSERT_TRUE(ConnectAccepted());
    // The digest has the right length of 32 hex digits, so it is refused for its value and not for
    // its form.
    ASSERT_EQ(1, m_session.SendLogin(CKolvarString("ana"), CKolvarString("0123456789abcdef0123456789abcdef"), &m_login));
    ASSERT_TRUE(Pump([&] { return m_login.Count("error") == 1; }));
    EXPECT_EQ(m_login.calls.back(), "error " + SessionText(m_host.GetText(18)));
    EXPECT_EQ(4, m_session.GetStatus());
    // The refusal code of the answer is kept as the own player id. Code -3 is the one that selects
    // text 18.
    EXPECT_EQ(-3, m_session.GetOwnPlayerId());
}

TEST_F(SessionServerTest, ASecondObserverCannotAskForANonceWhileTheFirstWaits)
{
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectAccepted());
    CRecordingLoginObserver other;
    ASSERT_EQ(1, m_session.RequestLoginNonce(CKolvarString("ana"), &m_login));
    // The slot for the waiting observer is taken, so the call returns 0, sends nothing and leaves
    // the first observer in place.
    EXPECT_EQ(0, m_session.RequestLoginNonce(CKolvarString("bob"), &other));
    EXPECT_EQ(&m_login, m_session.GetPendingLoginObserver());
    EXPECT_EQ(Elements(57), "0=\"ana\"");
    // Elements has already taken the first message 57, so this wait would find a second one if the
    // refused call had sent it.
    EXPECT_EQ(Wait(57, 0.5), "timeout");
    ASSERT_TRUE(Pump([&] { return m_login.Count("nonce") == 1; }));
    EXPECT_TRUE(other.calls.empty());
}

TEST_F(SessionServerTest, FortySecondsWithoutALoginAnswerReportOneTimeOut)
{
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectAccepted());
    // The server falls silent on this link before the login goes out, so no answer can stop the
    // timer.
    ASSERT_EQ(m_server.Control("fault " + std::to_string(m_link) + " silence"), "ok");
    ASSERT_EQ(1, m_session.SendLogin(CKolvarString("guest"), CKolvarString(""), &m_login));
    EXPECT_EQ(0.0f, m_session.GetLoginTimer());
    // Three frames add up to 40.5 seconds and still give no report; it is expected in the fourth
    // frame. The frame that carries the sum over 40 therefore does not report by itself.
    for (int frame = 0; frame < 3; ++frame)
        SessionFrame(m_host, m_session, 13.5f);
    EXPECT_TRUE(m_login.calls.empty());
    SessionFrame(m_host, m_session, 13.5f);
    EXPECT_EQ(m_login.calls, (std::vector<std::string>{"error " + SessionText(m_host.GetText(12))}));
    EXPECT_LT(m_session.GetLoginTimer(), 0.0f);
    // A time-out stops the timer but leaves the observer registered, unlike an answer from the
    // server, which clears it.
    EXPECT_EQ(&m_login, m_session.GetPendingLoginObserver());
    // The stopped timer must not start counting again, or the same wait would be reported twice.
    SessionFrame(m_host, m_session, 5.0f);
    EXPECT_EQ(m_login.calls.size(), 1u);
    EXPECT_EQ(4, m_session.GetStatus());
}

TEST_F(SessionServerTest, ThirtySecondsWithoutDataSendOneKeepAlive)
{
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectAccepted());
    ASSERT_TRUE(LoginAsGuest());
    // Takes the two requests that follow a login off the server's queue, and Settle lets their
    // answers come in, so that no late data resets the idle time during the measured frames.
    Wait(28);
    Wait(32);
    Settle();
    // 29 seconds stay below the limit and the next 1.5 bring the sum to 30.5. The further second
    // afterwards shows that one silent period sends one keep-alive and not one per frame.
    SessionFrame(m_host, m_session, 29.0f);
    EXPECT_EQ(Wait(44, 0.3), "timeout");
    SessionFrame(m_host, m_session, 1.5f);
    // The value is negative, which by the rule of the next test asks for no echo.
    EXPECT_EQ(Elements(44), "0=-1");
    SessionFrame(m_host, m_session, 1.0f);
    EXPECT_EQ(Wait(44, 0.5), "timeout");
    EXPECT_EQ(5, m_session.GetStatus());
}

TEST_F(SessionServerTest, AKeepAliveOfTheServerComesBackUnlessItIsNegative)
{
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectAccepted());
    // The last octet is the value: ff is -1 and must stay unanswered, while 05 further down comes
    // back as 5. Without this rule two sides echoing each other would never stop.
    ASSERT_EQ(SendToClient("hex bf2c038001ff").compare(0, 2, "ok"), 0);
    Settle();
    EXPECT_EQ(Wait(44, 0.5), "timeout");
    ASSERT_EQ(SendToClient("hex bf2c03800105").compare(0, 2, "ok"), 0);
    Settle();
    EXPECT_EQ(Elements(44), "0=5");
}

TEST_F(SessionServerTest, TheServersPingsAreEchoedByteForByte)
{
    ASSERT_TRUE(StartServer({"--keepalive", "0.2"}));
    ASSERT_TRUE(ConnectAccepted());
    Settle(1.5);
    const std::string list = m_server.Control("list");
    // The count of wrong echoes would also be 0 if nothing had been exchanged. The two checks
    // below therefore demand that pings were sent and echoes came back.
    EXPECT_NE(list.find(":wrong=0"), std::string::npos) << list;
    EXPECT_EQ(list.find(":echoes=0"), std::string::npos) << list;
    EXPECT_EQ(list.find(":pings=0"), std::string::npos) << list;
}

TEST_F(SessionServerTest, SixtySecondsWithoutAMessageCloseTheLobbyLink)
{
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectAccepted());
    ASSERT_TRUE(LoginAsGuest());
    Settle();
    ASSERT_EQ(m_server.Control("fault " + std::to_string(m_link) + " silence"), "ok");
    // Frames of 10 s up to just below the limit (keep-alives go out at 30 s and get no answer).
    while (m_session.GetIdleTime() + 10.0f < CKivoNetworkSession::kIdleLimit)
        SessionFrame(m_host, m_session, 10.0f);
    // Brings the idle time to 0.01 seconds below the limit, whatever the loop reached, so the link
    // must still be up.
    SessionFrame(m_host, m_session, CKivoNetworkSession::kIdleLimit - m_session.GetIdleTime() - 0.01f);
    EXPECT_EQ(5, m_session.GetStatus());
    EXPECT_EQ(Elements(44), "0=-1");
    // From 0.01 below the limit to 0.09 above it, and the link closes within this one frame.
    SessionFrame(m_host, m_session, 0.1f);
    EXPECT_EQ(0, m_session.GetStatus());
    EXPECT_EQ(m_status.calls.back(), "C0");
    EXPECT_EQ(0, m_session.GetLobbyPort());
}

TEST_F(SessionServerTest, ARefusedConnectionReportsTheLanguageTextAndKeepsTheObserverPending)
{
    ASSERT_TRUE(StartServer());
    // The port is read while the server runs. After Stop nobody listens there, so the system
    // refuses the connection.
    const int port = m_server.Port("lobby");
    m_server.Stop();
    m_session.Connect(CKolvarString("127.0.0.1"), port, &m_login);
    ASSERT_TRUE(Pump([&] { return !m_login.calls.empty(); }));
    EXPECT_EQ(m_login.calls, (std::vector<std::string>{"error " + SessionText(m_host.GetText(3))}));
    EXPECT_EQ(0, m_session.GetStatus());
    // A failed connection reports its error but keeps the observer registered, as a login time-out
    // does.
    EXPECT_EQ(&m_login, m_session.GetPendingLoginObserver());
}

TEST_F(SessionServerTest, AHeaderOverThirtyTwoMebibytesClosesTheLobbyLink)
{
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectAccepted());
    // Makes the server send a header that announces more than the session accepts. The reassembly
    // refuses it, and here the refusal has to reach the link and close it, not just empty the
    // buffer.
    ASSERT_EQ(m_server.Control("fault " + std::to_string(m_link) + " huge"), "ok");
    ASSERT_TRUE(Pump([&] { return m_session.GetStatus() == 0; }));
    EXPECT_EQ(0, m_session.IsReassemblyPending(0));
    EXPECT_EQ(m_status.calls.back(), "C0");
}

TEST_F(SessionServerTest, ARequestNeedingTheLobbyLinkClosesBothWhenItIsDown)
{
    // Sets the state by hand without any link, so the session believes it is logged in and the
    // request finds no socket.
    m_session.SetConnectionState(5);
    m_session.RequestCoinBalance();
    EXPECT_EQ(0, m_session.GetStatus());
    // The game byte was 0 all along, so closing both links reports a change for the connection
    // state alone.
    EXPECT_EQ(m_status.calls, (std::vector<std::string>{"C5", "C0"}));
}

// Target of the user pointer for the callbacks below. The test checks what was sent and does not
// look at this count.
struct SCallbackLog {
    int calls = 0;
};
void QueryCallback(void* user, int, int, int, const CKolvarArray<GroupListItem>*, const PlayerListItem*, const char*,
                   int)
{
    static_cast<SCallbackLog*>(user)->calls++;
}
int KeyValueCallback(const CKolvarString&, const CKolvarString&, void* user)
{
    static_cast<SCallbackLog*>(user)->calls++;
    return 1;
}

TEST_F(SessionServerTest, EveryLobbyRequestCarriesItsValues)
{
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectAccepted());
    ASSERT_TRUE(LoginAsGuest());
    // Removes the requests the login sent by itself. The table sends types 28 and 32 again, and
    // Elements would otherwise read the older messages.
    Wait(28);
    Wait(32);
    const std::string own = std::to_string(m_session.GetOwnPlayerId());
    CKolvarArray<int> two;
    // Writing at index count appends, since the array grows by one each time.
    two.SetAtGrow(two.count, 1001);
    two.SetAtGrow(two.count, 7);
    CKolvarArray<int> one;
    one.SetAtGrow(one.count, 7);
    // Static: an answer still on its way is delivered while the fixture shuts the session down,
    // after this body has returned.
    static SCallbackLog log;
    // Being static, the log keeps its count when the test is run again in the same process, so it
    // is reset here.
    log = SCallbackLog();

    // Each case names a call, the message type it must produce and the elements as the server
    // decodes them. The elements are compared as text, so a swapped or missing one fails the case.
    struct Case {
        const char* name;
        std::function<void()> request;
        int type;
        std::string elements;
    } cases[] = {
        {"languages", [&] { m_session.RequestAvailableLanguages(); }, 28, ""},
        {"language pack", [&] { m_session.RequestLanguagePack(CKolvarString("en"), CKolvarString("game")); }, 30,
         "0=\"en\" 1=\"game\""},
        {"theme", [&] { m_session.RequestThemePack(); }, 32, "0=\"devudizu-rizad\""},
        {"change language", [&] { m_session.ChangeLanguage(CKolvarString("fi")); }, 37, "0=\"fi\""},
        {"key value", [&] { m_session.RequestKeyValue(CKolvarString("guestLogin"), &KeyValueCallback, &log); }, 25,
         "0=\"guestLogin\""},
        {"enter room", [&] { EXPECT_EQ(1, m_session.SendEnterRoom(1, 2)); }, 7, "0=28 1=1 2=2"},
        {"leave room", [&] { EXPECT_EQ(1, m_session.SendLeaveRoom()); }, 9, "0=28"},
        {"challenge", [&] { m_session.SendChallenge(two, CKolvarString("hi")); }, 38, "0=28 1=(1001,7) 2=\"hi\""},
        {"answer", [&] { m_session.AnswerChallenge(7, 1, CKolvarString("ok")); }, 40,
         "0=1 1=28 2=" + own + " 3=7 4=\"\" 5=\"ok\""},
        {"follow", [&] { m_session.SendFollowRequest(7, 1, 5, CKolvarString()); }, 21,
         "0=7 1=" + own + " 2=1 3=5 4=\"\""},
        {"follow status", [&] { m_session.SendFollowRequest(7, 3, 0, CKolvarString()); }, 22,
         "0=" + own + " 1=7 2=1 3=0 4=\"\""},
        {"block", [&] { m_session.BlockUser(7, 9); }, 76, "0=7 1=1"},
        {"players", [&] {
             // The returned key holds the list kind in the upper 32 bits and the offset in the
             // lower ones: 64 and 40 give 274877906984.
             EXPECT_EQ(m_session.QueryPlayers(0x40, CKolvarString("an"), 0, 0, 40, 20, &QueryCallback, &log),
                       (int64_t(0x40) << 32) | 40);
             // The same query is still waiting for its answer, so the second call returns -1 and
             // sends nothing.
             EXPECT_EQ(m_session.QueryPlayers(0x40, CKolvarString("an"), 0, 0, 40, 20, &QueryCallback, &log), -1);
         },
         19, "0=64 1=40 2=20 3=\"an\" 4=0 5=0"},
        {"game players", [&] { m_session.QueryGamePlayers(&QueryCallback, &log); }, 18, "0=0"},
        {"scores", [&] { m_session.RequestTournamentScores(one, 8, 1); }, 14, "0=(7) 1=8 2=1"},
        {"recent results", [&] { m_session.RequestRecentResults(6, -1); }, 74, "0=28 1=6"},
        {"recent results with a third", [&] { m_session.RequestRecentResults(6, 2); }, 74, "0=28 1=6 2=2"},
        {"achievements", [&] { m_session.RequestAchievementList(0, 5, 0, 28); }, 10, "0=0 1=5 2=0 3=28"},
        {"image and link", [&] { m_session.RequestImageAndLink(CKolvarString("moregames"), CKolvarString()); }, 51,
         "0=\"moregames\" 1=\"\""},
        {"coins", [&] { m_session.RequestCoinBalance(); }, 90, ""},
        {"item list", [&] { m_session.RequestItemList(513); }, 92, "0=513"},
        {"items loaded", [&] { m_session.SendItemsLoaded(); }, 94, ""},
        {"shop items", [&] { m_session.RequestShopItems(0, 10, 20); }, 96, "0=0 1=10 2=20"},
        {"shop images", [&] { m_session.RequestShopItemImages(two, 1); }, 99, "0=(1001,7) 1=1"},
        {"enable item", [&] { m_session.SetItemEnabled(5, 3); }, 98, "0=5 1=1"},
        {"buy", [&] { m_session.RequestBuyItem(5, 256); }, 102, "0=5 1=256"},
        {"confirm buy", [&] { m_session.ConfirmBuyItem(5, 1, nullptr); }, 104, "0=5 1=1"},
        {"confirm buy for", [&] { m_session.ConfirmBuyItem(5, 1, &one); }, 104, "0=5 1=1 2=(7)"},
        {"confirm player items", [&] { m_session.ConfirmBuyPlayerItems(7, 0, two); }, 115, "0=7 1=0 2=(1001,7)"},
        {"gifts", [&] { m_session.RequestPlayerGiftItems(7); }, 113, "0=7"},
        {"data chunk", [&] { m_session.RequestGameDataChunk(3, 16384, 16384); }, 88, "0=3 1=16384 2=16384"},
        {"value pair", [&] { m_session.SendValuePair(1, 2); }, 101, "0=1 1=2"},
        {"advert closed", [&] { m_session.SendAdvertisementClosed(); }, 112, ""},
        {"confirm name", [&] { m_session.SendConfirmUserName(CKolvarString("newname"), &m_login); }, 107,
         "0=\"newname\""},
        {"player image", [&] { m_session.RequestPlayerImage(7, 1, CKolvarString("x"), nullptr, nullptr); }, 84,
         "0=7 1=1"},
        {"message 3",
         [&] {
             // The elements do not follow the parameters: the third argument goes out as element 1
             // and the second as element 2. Distinct letters make this order visible.
             m_session.SendMessage3(CKolvarString("a"), CKolvarString("b"), CKolvarString("c"), CKolvarString("d"),
                                    CKolvarString("e"), 6);
         },
         3, "0=\"a\" 1=\"c\" 2=\"b\" 3=\"d\" 4=\"e\" 5=6"},
        {"logout", [&] { m_session.SendLogout(); }, 59, ""},
    };
    // One session runs the cases in table order, and some depend on it: the room is entered before
    // it is left. Keep that order when adding a case.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.request();
        // Waits for the message of this type and takes it, so each case starts without leftovers
        // of its own type.
        EXPECT_EQ(Elements(test.type), test.elements);
    }
    EXPECT_EQ(Wait(19, 0.3), "timeout");  // the duplicate query went nowhere

    // Entering while in a room leaves it first: [9] then [7] in the server's log.
    ASSERT_EQ(1, m_session.SendEnterRoom(1, 2));
    EXPECT_EQ(Elements(7), "0=28 1=1 2=2");
    // The session is still in the room from the call before, so this one has to send 9 before 7.
    ASSERT_EQ(1, m_session.SendEnterRoom(1, 2));
    EXPECT_EQ(Elements(9), "0=28");
    EXPECT_EQ(Elements(7), "0=28 1=1 2=2");
    EXPECT_EQ(1, m_session.IsInRoom());
    const std::vector<int> received = ReceivedTypes();
    // Guards the iterator arithmetic below, which would step before the beginning with fewer than
    // three entries.
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(std::vector<int>(received.end() - 3, received.end()), (std::vector<int>{7, 9, 7}));

    // Kind 2 follows nothing, and 41 item ids do not fit the image request's 128 octets.
    m_session.SendFollowRequest(7, 2, 0, CKolvarString());
    CKolvarArray<int> many;
    // Ids from 100000 up need three octets each, so 41 of them take 123 octets for the values
    // alone. Tags and lengths push the request past 128.
    for (int i = 0; i < 41; ++i)
        many.SetAtGrow(many.count, 100000 + i);
    m_session.RequestShopItemImages(many, 0);
    // The first wait is the longest and gives all three types time to arrive; the other two then
    // need just a short look.
    EXPECT_EQ(Wait(21, 0.3), "timeout");
    EXPECT_EQ(Wait(22, 0.1), "timeout");
    EXPECT_EQ(Wait(99, 0.1), "timeout");
    // Dropping a request that does not fit leaves the link and the login untouched.
    EXPECT_EQ(5, m_session.GetStatus());
}

TEST_F(SessionServerTest, TheLinkCheckIsTheDigestOfIdKeyTokenDeviceAndRelease)
{
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectAccepted());
    ASSERT_TRUE(LoginAsGuest());
    // The parts are joined without separators, so their order matters. The final 1 is the release
    // number that the connect answer brought.
    const std::string text = std::to_string(m_session.GetOwnPlayerId()) + CFakeSessionHost::kTestKey +
                             SessionText(m_session.GetToken()) + "__Kivo_UID0123456789abcdef0123456789ab" + "1";
    EXPECT_EQ(SessionText(m_session.GetLinkCheck()), PythonMd5(text));
}

TEST_F(SessionServerTest, TheGameLinkCarriesTheMatchAndLeavingWithoutStayingClosesIt)
{
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectAccepted());
    ASSERT_TRUE(LoginAsGuest());
    Wait(28);
    Wait(32);
    const std::string own = std::to_string(m_session.GetOwnPlayerId());
    ASSERT_EQ(1, m_session.SendEnterRoom(1, 2));
    Wait(7);

    GameStartInfo info;
    // This number returns in the messages below as element 1 of type 46 and as element 0 of types
    // 15 and 70, which ties each of them to the match.
    info.sessionId = 77;
    info.firstFlag = 1;
    info.hostAndPort = CKolvarString(("127.0.0.1:" + std::to_string(m_server.Port("game"))).c_str());
    // The own player comes first and the bot second, so the bot is expected at index 1 with list
    // position 1.
    for (int id : {m_session.GetOwnPlayerId(), 1234}) {
        LobbyPlayerRecord* record = new LobbyPlayerRecord;
        record->playerId = id;
        record->name = CKolvarString(id == 1234 ? "bot" : "me");
        info.players.Append(record);
    }
    ASSERT_EQ(1, m_session.HandleGameStart(info));
    // The records have moved out of info into the lobby's list, so the caller must not free them
    // after a successful start.
    EXPECT_EQ(0, info.players.count);
    // Starting the match sets the game byte to 1 and keeps the lobby login, so both links count as
    // in use.
    EXPECT_EQ(256 | 5, m_session.GetStatus());
    // The match ends the stay in the room without a leave request, and an item list request goes
    // out on its own.
    EXPECT_EQ(0, m_session.IsInRoom());
    EXPECT_EQ(Elements(92), "0=1025");
    ASSERT_EQ(2, m_session.GetLobby()->GetPlayerCount());
    EXPECT_EQ(1234, m_session.GetLobby()->GetPlayer(1)->playerId);
    EXPECT_EQ(1, m_session.GetLobby()->GetPlayer(1)->listPosition);

    m_session.SendGameReady();
    EXPECT_EQ(Elements(46), "0=1 1=77 2=2 3=1 4=" + own + " 5=28 6=\"2.05\"");
    // The length is given apart from the pointer, and the three bytes arrive as raw octets 61 62
    // 63.
    m_session.SendGameData("abc", 3);
    EXPECT_EQ(Elements(13), "0=x'616263'");
    // Two parallel arrays: the result at an index belongs to the player id at the same index.
    CKolvarArray<int> ids, results;
    ids.SetAtGrow(ids.count, m_session.GetOwnPlayerId());
    ids.SetAtGrow(ids.count, 1234);
    results.SetAtGrow(results.count, 1);
    results.SetAtGrow(results.count, 2);
    m_session.SendGameResult(ids, results, 0);
    EXPECT_EQ(Elements(15), "0=77 1=28 2=0 3=(" + own + ",1234) 4=(1,2) 5=0");
    CKivoChatRecord chat;
    chat.kind = 2;
    chat.text = CKolvarString("gg");
    chat.playerId = m_session.GetOwnPlayerId();
    m_session.SendChatMessage(&chat);
    EXPECT_EQ(Elements(64), "0=2 1=\"gg\" 2=" + own);
    // The application hears of an own chat message at once, marked as not incoming, in addition to
    // the copy sent to the server.
    ASSERT_EQ(m_host.chats.size(), 1u);
    EXPECT_EQ(m_host.chats[0].incoming, 0);

    // Argument 1 tells the server that the player leaves but stays connected: the message goes
    // out, while the game link and the player list remain.
    m_session.LeaveGame(1);
    EXPECT_EQ(Elements(70), "0=77 1=1 4=1");
    EXPECT_EQ(256 | 5, m_session.GetStatus());
    EXPECT_EQ(2, m_session.GetLobby()->GetPlayerCount());

    // Argument 0 sends the same message with element 1 set to 0, then closes the game link and
    // empties the list. The lobby state stays at 5.
    m_session.LeaveGame(0);
    EXPECT_EQ(Elements(70), "0=77 1=0 4=1");
    EXPECT_EQ(5, m_session.GetStatus());
    EXPECT_EQ(m_status.calls.back(), "G0");
    EXPECT_EQ(0, m_session.GetLobby()->GetPlayerCount());
}

TEST(SessionHelpersTest, RandomStringsUseTheSixtyFourSymbolsAndTheLengthRange)
{
    // Both cases of 26 letters, ten digits and two signs make 64 symbols.
    const std::string symbols = "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz0123456789-_";
    for (unsigned int seed : {0u, 1u, 77u, 123456u}) {
        // Equal limits fix the length at 8, so the size can be checked exactly. With 4 and 12 the
        // seed chooses the length, and both ends are allowed.
        const std::string text = SessionText(KivoRandomString(8, 8, seed));
        ASSERT_EQ(text.size(), 8u);
        EXPECT_EQ(text.find_first_not_of(symbols), std::string::npos) << text;
        const int length = KivoRandomString(4, 12, seed).GetLength();
        EXPECT_GE(length, 4);
        EXPECT_LE(length, 12);
    }
}

TEST_F(SessionServerTest, RefusedAndRedirectedConnectAnswers)
{
    struct Case {
        const char* fault;
        std::string login;     // what the pending login observer hears
        int state;             // the connection state afterwards
        std::string redirect;  // what reaches the application's RedirectLogin
    } cases[] = {
        {"ack-update http://127.0.0.1/update", "update http://127.0.0.1/update", 0, ""},
        {"ack-refused", "error This server does not take this client", 0, ""},
        {"ack-redirect 127.0.0.1:5001", "", 1, "127.0.0.1:5001"},
        {"ack-long", "", 0, ""},
        // A port no socket can have is a redirect that failed.
        {"ack-redirect 127.0.0.1:70000", "", 0, ""},
        {"ack-redirect 127.0.0.1:0", "", 0, ""},
        {"ack-redirect 127.0.0.1:65535", "", 1, "127.0.0.1:65535"},
    };
    ASSERT_TRUE(StartServer());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.fault);
        m_login.calls.clear();
        m_host.redirects.clear();
        // Removes what an earlier case left on the server. The new fault must be set before
        // Connect, because it acts on the connection that is opened next.
        ASSERT_EQ(m_server.Control("clear"), "ok");
        ASSERT_EQ(m_server.Control(std::string("fault new ") + test.fault + " for 1"), "ok");
        m_session.Connect(CKolvarString("127.0.0.1"), m_server.Port("lobby"), &m_login);
        // The server must have received the connect message before the outcome is judged; until
        // then state 1 says nothing about the answer.
        ASSERT_EQ(Wait(0).compare(0, 3, "ok "), 0);
        // A redirect leaves the state at 1, so the state alone would not end the wait, and the
        // recorded redirect is the second way out. The result is not asserted, since the checks
        // below decide.
        Pump([&] { return (m_session.GetStatus() & 0xFF) != 1 || !m_host.redirects.empty(); }, 3.0);
        Settle(0.1);
        // An empty text in the table means that no call at all is expected, not a call with an
        // empty text.
        EXPECT_EQ(m_login.calls, test.login.empty() ? std::vector<std::string>() : std::vector<std::string>{test.login});
        EXPECT_EQ(m_session.GetStatus(), test.state);
        EXPECT_EQ(m_host.redirects,
                  test.redirect.empty() ? std::vector<std::string>() : std::vector<std::string>{test.redirect});
        // The redirect cases end with the link still open, so it is closed before the next case
        // connects.
        m_session.Disconnect();
    }
    // Without a pending login observer a refusal only disconnects.
    m_login.calls.clear();
    ASSERT_EQ(m_server.Control("fault new ack-refused for 1"), "ok");
    m_session.Connect(CKolvarString("127.0.0.1"), m_server.Port("lobby"), nullptr);
    ASSERT_TRUE(Pump([&] { return m_session.GetStatus() == 0; }));
    EXPECT_TRUE(m_login.calls.empty());
}

TEST_F(SessionServerTest, LoginAnswerCodesChooseTheTextOfTheError)
{
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectAccepted());
    const std::string link = std::to_string(m_link);
    // Codes -1 and -8 pass on the text the server sent, and the others choose a text of the
    // application's language. Code -9 has no text of its own and gets 12, the same as -5 and -6.
    struct Case {
        int code;
        std::string text;
    } cases[] = {
        {-1, "the server's text"}, {-8, "the server's text"}, {-7, SessionText(m_host.GetText(32))},
        {-6, SessionText(m_host.GetText(12))}, {-5, SessionText(m_host.GetText(12))},
        {-4, SessionText(m_host.GetText(31))}, {-3, SessionText(m_host.GetText(18))},
        {-2, SessionText(m_host.GetText(18))}, {-9, SessionText(m_host.GetText(12))},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.code);
        m_login.calls.clear();
        // The server's own answer is held back; the crafted one takes its place.
        ASSERT_EQ(m_server.Control("fault " + link + " silence"), "ok");
        ASSERT_EQ(1, m_session.SendLogin(CKolvarString("guest"), CKolvarString(""), &m_login));
        // The login must reach the server while it is still silent. If the fault were lifted
        // first, the server's real answer could arrive beside the crafted one.
        ASSERT_EQ(Wait(5).compare(0, 3, "ok "), 0);
        Settle(0.1);
        ASSERT_EQ(m_server.Control("clear " + link), "ok");
        SendToClient("M(6, [I(0, " + std::to_string(test.code) + "), S2(1, \"the server's text\")])");
        ASSERT_TRUE(Pump([&] { return !m_login.calls.empty(); }));
        EXPECT_EQ(m_login.calls, (std::vector<std::string>{"error " + test.text}));
        // A refused login leaves the state at 4 and frees the observer, so the next case can send
        // a login on the same link.
        EXPECT_EQ(4, m_session.GetStatus());
        EXPECT_EQ(test.code, m_session.GetOwnPlayerId());
        EXPECT_EQ(nullptr, m_session.GetPendingLoginObserver());
    }
    // An answer nobody waits for is dropped.
    SendToClient("M(6, [I(0, 55), S2(1, \"t\")])");
    Settle();
    // 55 would be a valid player id, so without the check for a waiting observer the state would
    // have become 5.
    EXPECT_EQ(4, m_session.GetStatus());
}

TEST_F(SessionServerTest, AnEmptyNonceIsALoginError)
{
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectAccepted());
    const std::string link = std::to_string(m_link);
    // As in the test above, the silence holds back the real nonce until the request has arrived,
    // and the crafted empty one takes its place.
    ASSERT_EQ(m_server.Control("fault " + link + " silence"), "ok");
    ASSERT_EQ(1, m_session.RequestLoginNonce(CKolvarString("ana"), &m_login));
    ASSERT_EQ(Wait(57).compare(0, 3, "ok "), 0);
    Settle(0.1);
    ASSERT_EQ(m_server.Control("clear " + link), "ok");
    SendToClient("M(58, [S2(0, \"\")])");
    ASSERT_TRUE(Pump([&] { return !m_login.calls.empty(); }));
    // An empty nonce gives text 18, the one used for a wrong digest, and no nonce call is made, so
    // the caller never computes a digest from it.
    EXPECT_EQ(m_login.calls, (std::vector<std::string>{"error " + SessionText(m_host.GetText(18))}));
    EXPECT_EQ(nullptr, m_session.GetPendingLoginObserver());
}

// A Connect or login answer that cannot be read accepts nothing (their defaults would read as
// result 0 and player id 0).
TEST_F(SessionServerTest, UnreadableAnswersAreNoAcceptance)
{
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectAccepted());
    const std::string link = std::to_string(m_link);
    ASSERT_EQ(m_server.Control("fault " + link + " silence"), "ok");
    ASSERT_EQ(1, m_session.SendLogin(CKolvarString("guest"), CKolvarString(""), &m_login));
    ASSERT_EQ(Wait(5).compare(0, 3, "ok "), 0);
    Settle(0.1);
    ASSERT_EQ(m_server.Control("clear " + link), "ok");
    ASSERT_EQ(SendToClient("hex a60780050000000000").compare(0, 2, "ok"), 0);  // an INT of five octets
    ASSERT_TRUE(Pump([&] { return !m_login.calls.empty(); }));
    EXPECT_EQ(m_login.calls, (std::vector<std::string>{"error " + SessionText(m_host.GetText(12))}));
    // An unreadable login answer fails the login but leaves the link open, in contrast to the
    // connect answer below, which closes it.
    EXPECT_EQ(4, m_session.GetStatus());

    m_login.calls.clear();
    m_session.Disconnect();
    ASSERT_TRUE(ConnectAccepted());
    SendToClient("hex a203850100");  // an element [5] the answer does not have
    ASSERT_TRUE(Pump([&] { return m_session.GetStatus() == 0; }));
    // The error uses text 3, the same as for a refused connection.
    EXPECT_EQ(m_login.calls, (std::vector<std::string>{"error " + SessionText(m_host.GetText(3))}));
}

// Counts the messages handed over and, separately, those that came while the lobby list still
// existed. Equal counts mean that none arrived too late.
struct SShutdownProbe {
    CKivoNetworkSession* session = nullptr;
    int messages = 0;
    int withLobby = 0;
};
void ProbeLobby(void* user, int, const char*, int)
{
    auto* probe = static_cast<SShutdownProbe*>(user);
    probe->messages++;
    // The comparison adds 1 when the lobby is there and 0 when it is not.
    probe->withLobby += probe->session->GetLobby() != nullptr;
}

// Closing hands over what the link received so far; a player list among it still finds the lobby
// list, which goes only after both links are closed.
TEST_F(SessionServerTest, ShutdownClosesTheLinksBeforeTheLobbyListGoes)
{
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectAccepted());
    SShutdownProbe probe;
    probe.session = &m_session;
    // The probe takes the place of the normal dispatcher, so the moment of the hand-over can be
    // seen without the message being processed.
    m_session.SetDispatchHookForTesting(&ProbeLobby, &probe);
    ASSERT_EQ(SendToClient("M(8, [I(1, 0), I(2, 28), I(3, 0)])").compare(0, 2, "ok"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // received, not yet handed over
    // No frame ran since the message arrived, so it can reach the probe just through the closing
    // of the link inside Shutdown.
    m_session.Shutdown();
    EXPECT_EQ(1, probe.messages);
    EXPECT_EQ(1, probe.withLobby);
    EXPECT_EQ(nullptr, m_session.GetLobby());
}

}  // namespace
