// The login controller against a real development server: guest and own-account logins, the saved
// digest, accounts, external logins, redirects and the relogin back-off.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "LoginTestSupport.h"

namespace {

// A port of 127.0.0.1 that nothing listens on.
int ClosedPort()
{
    // The address keeps port 0, so bind lets the kernel pick a free port and getsockname reads
    // back which one. As listen is never called, a connection to that port is refused once the
    // socket is closed.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The order matters: a failed socket skips bind, and getsockname has a port to report only
    // after bind has succeeded.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0)
            close(fd);
        // The fallback still gives the caller a usable port number when the kernel could not
        // supply one.
        return 1;
    }
    close(fd);
    // The port is stored in network byte order, while the callers pass a plain integer.
    return ntohs(address.sin_port);
}

int Count(const std::vector<int>& types, int type)
{
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise, so an empty list gives 0.
    for (int t : types)
        n += t == type;
    return n;
}

// Replaces any earlier script in the folder, which must already exist. The path is returned so
// that the call can sit directly in the server's argument list.
std::string WriteScript(const std::string& folder, const std::string& text)
{
    const std::string path = folder + "/script";
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before a server is started with the path.
    std::ofstream(path) << text;
    return path;
}

} // namespace

// Follows the guest counter through two logins: the value held before a login is what gets sent,
// and success raises it by one. The first login sends "0" and leaves 1, the second sends "1" and
// leaves 2.
TEST_F(LoginControllerTest, GuestsSendTheirCounterUnhashedAndSaveNoCredentials)
{
    ASSERT_TRUE(StartServer());
    CRecordingLoginController& c = NewController();
    EXPECT_EQ(0, c.GetGuestCounter());
    c.LoginAsGuest();
    EXPECT_EQ("0=\"guest\" 1=\"0\" 2=1 3=\"\"", Elements(5));
    ASSERT_TRUE(WaitCalls("ok ", 1)) << c.calls.size();
    EXPECT_EQ(CLoginController::kLoggedIn, c.GetLoginState());
    EXPECT_EQ(1, c.IsGuest());
    EXPECT_EQ(1, c.GetGuestCounter());
    EXPECT_EQ("guest", SessionText(c.GetPlayerName()));

    // In these entries the number before the value is its kind: 0 for an integer, 1 for a boolean,
    // 2 for a string. The password appears only as a length, so a failed comparison does not print
    // it.
    std::map<std::string, std::string> stats = ReadStats();
    EXPECT_EQ("600 700", stats["mode"]);
    EXPECT_EQ("0 1", stats["__Kivo_GuestCounter"]);
    EXPECT_EQ("2 \"\"", stats["__Kivo_UserName"]);
    EXPECT_EQ("2 <0 units>", stats["__Kivo_Password"]);
    // The name and password entries exist but are empty, and auto-login is off: a guest login
    // leaves nothing to replay.
    EXPECT_EQ("1 0", stats["__Kivo_AutoLogin"]);
    EXPECT_EQ("0 1", stats["__Kivo_TimesLoggedIn"]);
    EXPECT_EQ("1 1", stats["__Kivo_FirstRun"]);

    // Logged in: the logout is sent and the login screen reset; the next guest sends "1".
    c.Logout();
    EXPECT_EQ(CLoginController::kIdle, c.GetLoginState());
    EXPECT_EQ(1u, CallCount("reset"));
    EXPECT_EQ("", Elements(59));
    c.LoginAsGuest();
    EXPECT_EQ("0=\"guest\" 1=\"1\" 2=1 3=\"\"", Elements(5));
    ASSERT_TRUE(WaitCalls("ok ", 2));
    stats = ReadStats();
    EXPECT_EQ("0 2", stats["__Kivo_GuestCounter"]);
    EXPECT_EQ("0 2", stats["__Kivo_TimesLoggedIn"]);

    // While logged in (and while logging in) a guest login does nothing.
    const int connections = Connections();
    c.LoginAsGuest();
    // Gives a connection opened by mistake time to reach the server before the counts are
    // compared.
    Settle(0.3);
    EXPECT_EQ(connections, Connections());
    EXPECT_EQ(2, Count(ReceivedTypes(), 5));
    c.Logout();
    // The controller takes over the player name before the server has answered. The guest call
    // right after it would replace "someone" with "guest" if it were not ignored while a login is
    // under way.
    c.LoginWithCredentials(CKolvarString("someone"), CKolvarString("pw"), 0);
    c.LoginAsGuest();
    EXPECT_EQ("someone", SessionText(c.GetPlayerName()));
    EXPECT_EQ("0=\"someone\"", Elements(57));
}

// The controller decides by the start of the name that this is a guest, so the request to keep the
// credentials (the last argument, 1) has no effect. The message order is still that of an own
// account: 57 first, then 5 with a password value.
TEST_F(LoginControllerTest, ANameBeginningWithGuestTakesTheNoncePathAndSavesNothing)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/kivomenu_scriptXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    // No account named guestbob is created here, so a scripted answer to message 5 accepts the
    // login.
    const std::string script = WriteScript(
        folder, "on 5 answer M(6,[I(0,4242),S2(1,'00112233445566778899aabbccddeeff'),S2(2,''),S2(3,'guestbob'),"
                "I(4,0),S2(5,'')])\n");
    ASSERT_TRUE(StartServer({"--script", script}));
    CRecordingLoginController& c = NewController();
    c.LoginWithCredentials(CKolvarString("guestbob"), CKolvarString("pw"), 1);
    EXPECT_EQ(1, c.IsGuest());
    EXPECT_EQ("0=\"guestbob\"", Elements(57));
    EXPECT_EQ("0=\"guestbob\" 1=\"<redacted>\" 2=1 3=\"\"", Elements(5));
    ASSERT_TRUE(WaitCalls("ok ", 1));
    EXPECT_EQ("ok guestbob 0", c.calls.back());
    std::map<std::string, std::string> stats = ReadStats();
    EXPECT_EQ("2 \"\"", stats["__Kivo_UserName"]);
    EXPECT_EQ("2 <0 units>", stats["__Kivo_Password"]);
    // The counter goes up for this guest too, although the login did not send it.
    EXPECT_EQ("0 1", stats["__Kivo_GuestCounter"]);
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

// Follows one digest through its life: built from the server's salt, saved, read back by a second
// controller, replayed without asking for the salt again, and finally removed by a login that does
// not ask to be kept.
TEST_F(LoginControllerTest, OwnAccountSendsTheNonceDigestSavesItAndAutoLoginReplaysIt)
{
    ASSERT_TRUE(StartServer());
    // The reply to this command carries more than "ok", so just the first two characters are
    // compared.
    ASSERT_EQ("ok", m_server.Control("account alice s3cret-pw").substr(0, 2));
    CRecordingLoginController& c = NewController();
    EXPECT_FALSE(c.CanAutoLogin());
    c.LoginWithCredentials(CKolvarString("alice"), CKolvarString("s3cret-pw"), 1);
    EXPECT_EQ(0, c.IsGuest());
    EXPECT_EQ("0=\"alice\"", Elements(57));
    ASSERT_TRUE(WaitCalls("ok ", 1)) << (c.calls.empty() ? "" : c.calls.back());
    EXPECT_EQ("ok alice 0", c.calls.back());
    // The server compared the digest with its MD5(password + salt): the login went through.
    EXPECT_EQ("alice", SessionText(c.GetPlayerName()));
    EXPECT_EQ("match", CheckSavedDigest("alice", "s3cret-pw"));
    // The digest replays a login: the server's log of what it received does not hold it.
    const std::string digest = SessionText(c.GetSavedPassword());
    // An MD5 digest is 16 bytes, which makes 32 hexadecimal digits.
    EXPECT_EQ(32u, digest.size());
    EXPECT_TRUE(FileBytes(m_server.LogPath()).find(digest) == std::string::npos);
    std::map<std::string, std::string> stats = ReadStats();
    EXPECT_EQ("2 \"alice\"", stats["__Kivo_UserName"]);
    EXPECT_EQ("2 <32 units>", stats["__Kivo_Password"]);
    EXPECT_EQ("1 1", stats["__Kivo_AutoLogin"]);
    // An own-account login leaves the guest counter alone, while the count of logins elsewhere in
    // the settings still grows.
    EXPECT_EQ("0 0", stats["__Kivo_GuestCounter"]);
    EXPECT_TRUE(c.CanAutoLogin());
    std::vector<int> types = ReceivedTypes();
    // Guards the iterator arithmetic below. More than three messages are expected, because the
    // digest check has sent one of its own.
    ASSERT_LE(3u, types.size());
    EXPECT_EQ((std::vector<int>{0, 57, 5}), std::vector<int>(types.begin(), types.begin() + 3));

    // A new controller on the settings read again from the file logs in with the saved digest.
    m_controller.reset();
    // Emptying the settings in memory first proves that what the next controller finds came from
    // the file.
    m_stats->Clear();
    ASSERT_EQ(1, m_stats->Load());
    CRecordingLoginController& again = NewController();
    EXPECT_TRUE(again.CanAutoLogin());
    EXPECT_EQ("alice", SessionText(again.GetSavedUserName()));
    // (The digest check above asked the server for the salt too.)
    types = ReceivedTypes();
    again.Login();
    ASSERT_TRUE(WaitCalls("ok ", 1));
    EXPECT_EQ("ok alice 0", again.calls.back());
    const std::vector<int> later = ReceivedTypes();
    // An unchanged count of 57 shows that the saved digest was sent as it was, with no new salt
    // request.
    EXPECT_EQ(Count(types, 57), Count(later, 57));
    EXPECT_EQ(2, Count(later, 5));
    EXPECT_EQ("match", CheckSavedDigest("alice", "s3cret-pw"));

    // Without auto-login the credentials are not kept.
    again.Logout();
    // The last argument, 0, also clears what the earlier login had saved: the name and password
    // entries become empty.
    again.LoginWithCredentials(CKolvarString("alice"), CKolvarString("s3cret-pw"), 0);
    ASSERT_TRUE(WaitCalls("ok ", 2));
    stats = ReadStats();
    EXPECT_EQ("2 \"\"", stats["__Kivo_UserName"]);
    EXPECT_EQ("2 <0 units>", stats["__Kivo_Password"]);
    // One login by the first controller and two by the second: the count was carried over through
    // the file.
    EXPECT_EQ("0 3", stats["__Kivo_TimesLoggedIn"]);
    EXPECT_FALSE(again.CanAutoLogin());
}

// The two directions differ: switching auto-login off is written to the file at once, while
// switching it on changes nothing there.
TEST_F(LoginControllerTest, SetAutoLoginOnLeavesTheFileAsItIs)
{
    ASSERT_TRUE(StartServer());
    CRecordingLoginController& c = NewController();
    const std::string before = FileBytes(StatsPath());
    // Without this, two failed reads would compare as equal empty strings and the test would pass
    // for nothing.
    ASSERT_FALSE(before.empty());
    c.SetAutoLogin(true);
    EXPECT_EQ(before, FileBytes(StatsPath()));
    EXPECT_FALSE(c.CanAutoLogin());  // nothing saved to log in with
    c.SetAutoLogin(false);
    EXPECT_EQ("1 0", ReadStats()["__Kivo_AutoLogin"]);
}

// The wait starts at 1 second, rises to 10 once an attempt has been made, and returns to 1 when a
// connection is accepted. The four attempts below therefore wait 1, 10, 10 and 1 seconds.
TEST_F(LoginControllerTest, ReloginWaitsOneThenTenSecondsUntilAConnectionIsAccepted)
{
    ASSERT_TRUE(StartServer({"--close-after-login", "1"}));
    CRecordingLoginController& c = NewController();
    // The back-off is static, so it belongs to no single controller and outlives the one under
    // test. The timings below need it to start at 1.
    EXPECT_FLOAT_EQ(1.0f, CLoginController::GetReloginBackoff());
    c.LoginAsGuest();
    ASSERT_TRUE(WaitCalls("ok ", 1));
    ASSERT_TRUE(Pump([&] { return State() == 0; }));
    // The link is down, yet the controller still counts as logged in. That is what separates a
    // lost connection, which starts the timer, from a logout.
    EXPECT_EQ(CLoginController::kLoggedIn, c.GetLoginState());
    ASSERT_TRUE(c.GetReloginTimer()->IsRunning());

    // The next two connections are closed before the server accepts them.
    ASSERT_EQ("ok", m_server.Control("fault new close-after 0"));
    // Advances the frames by 0.05 seconds until another "loggedout" call marks the start of an
    // attempt, and reports the simulated time that took. The limit of 30 seconds, about 600
    // frames, turns a timer that never fires into a failure instead of a hang.
    auto untilAttempt = [&](float& waited) {
        const size_t attempts = CallCount("loggedout");
        waited = 0.0f;
        while (CallCount("loggedout") == attempts && waited < 30.0f) {
            Frame(0.05f);
            waited += 0.05f;
        }
        return CallCount("loggedout") > attempts;
    };
    float waited = 0.0f;
    const int connections = Connections();
    ASSERT_TRUE(untilAttempt(waited));
    // The timer can fire only on a frame, so the measured wait may be off by one step of 0.05; the
    // tolerance of 0.06 leaves a little room for rounding as well.
    EXPECT_NEAR(1.0f, waited, 0.06f);
    // Waits for the attempt to reach the server and be closed again, since the next countdown is
    // measured from there.
    ASSERT_TRUE(Pump([&] { return State() == 0 && Connections() == connections + 1; }));
    ASSERT_TRUE(untilAttempt(waited));
    EXPECT_NEAR(10.0f, waited, 0.06f);
    ASSERT_TRUE(Pump([&] { return State() == 0 && Connections() == connections + 2; }));
    // The third is accepted and logs in; the server closes it after the login.
    ASSERT_EQ("ok", m_server.Control("clear"));
    ASSERT_EQ("ok", m_server.Control("close-after-login 1"));
    ASSERT_TRUE(untilAttempt(waited));
    // Still 10: the reset needs an accepted connection, and the two before this attempt were
    // closed too early for that.
    EXPECT_NEAR(10.0f, waited, 0.06f);
    ASSERT_TRUE(WaitCalls("ok ", 2));
    EXPECT_FLOAT_EQ(1.0f, CLoginController::GetReloginBackoff());
    ASSERT_TRUE(Pump([&] { return State() == 0; }));
    ASSERT_TRUE(untilAttempt(waited));
    EXPECT_NEAR(1.0f, waited, 0.06f);
    ASSERT_TRUE(WaitCalls("ok ", 3));
    // One connection for each of the four timed attempts, so none was made in between.
    EXPECT_EQ(connections + 4, Connections());
    // No error page on the way: the closes were not refusals.
    EXPECT_EQ(0u, CallCount("error"));
}

// The counterpart of the relogin test: with no login to restore, a lost link must cancel a running
// timer instead of letting it fire.
TEST_F(LoginControllerTest, ACloseWhileIdleStopsTheReloginTimer)
{
    ASSERT_TRUE(StartServer());
    CRecordingLoginController& c = NewController();
    c.CheckNewUserName(CKolvarString("idler"));
    // Seeing the check arrive proves that the link is up, so there is a connection for the server
    // to close.
    const std::string check = Elements(107);
    ASSERT_EQ("0=\"idler\"", check);
    // Started by hand, because a name check leaves the controller idle with nothing to log in
    // again.
    c.StartReloginTimer(5.0f, CLoginController::kActionLogin);
    ASSERT_TRUE(c.GetReloginTimer()->IsRunning());
    const std::string list = m_server.Control("list");  // "ok 1 ID:lobby:..."
    ASSERT_EQ(0, list.compare(0, 5, "ok 1 "));
    // Cuts the connection's number out of the reply. In "ok 1 7:lobby:..." the first colon is at
    // index 6, so 6 - 5 = 1 character is taken from index 5, giving "7".
    ASSERT_EQ("ok", m_server.Control("close " + list.substr(5, list.find(':') - 5)));
    ASSERT_TRUE(Pump([&] { return State() == 0; }));
    EXPECT_FALSE(c.GetReloginTimer()->IsRunning());
    // 200 frames of 0.05 seconds make 10 seconds, twice the countdown, so a timer that was still
    // alive would have fired.
    for (int i = 0; i < 200; ++i)
        Frame(0.05f);
    EXPECT_EQ(0u, CallCount("loggedout"));
}

// Takes the link through states 1, 3, 4 and 5 and sends a name check in each. Only in state 1 does
// the check share the existing connection; in the others the connection count rises by one.
TEST_F(LoginControllerTest, ConnectThenRunsAtOnceOnlyWhileTheLinkIsUp)
{
    char folder[] = "/tmp/kivomenu_scriptXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    ASSERT_TRUE(StartServer({"--script", WriteScript(folder, "on 5 fault silence\n")}));
    CRecordingLoginController& c = NewController();
    // State 1 (Connect [0] sent, not yet accepted): the second check goes out on the same link.
    c.CheckNewUserName(CKolvarString("first"));
    ASSERT_EQ(1, State());
    // Replaces the account name while the first check is still waiting for the link. That waiting
    // step reads the name when it runs, so "second" is sent twice and "first" not at all.
    c.CheckNewUserName(CKolvarString("second"));
    EXPECT_EQ("0=\"second\"", Elements(107));
    EXPECT_EQ("0=\"second\"", Elements(107));  // the pending step, with the account name now held
    EXPECT_EQ(1, Connections());
    ASSERT_TRUE(WaitCalls("checked ", 1));

    // State 3 (accepted): a new session and a new connection.
    ASSERT_EQ(3, State());
    c.CheckNewUserName(CKolvarString("third"));
    EXPECT_EQ("0=\"third\"", Elements(107));
    EXPECT_EQ(2, Connections());

    // State 4 (a login sent, never answered on that link) and 5 (logged in): new connections too.
    ASSERT_TRUE(WaitCalls("checked ", 2));
    c.LoginAsGuest();
    // Waiting for the login to arrive at the server makes sure that it was really sent before the
    // state is read.
    Elements(5);
    EXPECT_EQ(3, Connections());
    ASSERT_EQ(4, State());
    c.CheckNewUserName(CKolvarString("fourth"));
    EXPECT_EQ("0=\"fourth\"", Elements(107));
    EXPECT_EQ(4, Connections());
    ASSERT_TRUE(WaitCalls("checked ", 3));
    // Logging out ends the login still waiting for its answer; a guest login would otherwise do
    // nothing. This one is answered, which brings the link to state 5.
    c.Logout();
    c.LoginAsGuest();
    ASSERT_TRUE(WaitCalls("ok ", 1));
    ASSERT_EQ(5, State());
    EXPECT_EQ(5, Connections());
    c.CheckNewUserName(CKolvarString("fifth"));
    EXPECT_EQ("0=\"fifth\"", Elements(107));
    // The sum of the steps: one connection shared by "first" and "second", then one each for
    // "third", the silent login, "fourth", the answered login and "fifth".
    EXPECT_EQ(6, Connections());
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

// The redirect arrives before the login message is sent, so the first server sees the connection
// but no message 5. The controller keeps the login as the timer's action and carries it out on the
// second server.
TEST_F(LoginControllerTest, ARedirectReachesTheSecondServerUntilALoginError)
{
    // The second server has to run first, because its port is part of the first server's start
    // options.
    DevServerFixture second;
    ASSERT_TRUE(second.Start());
    const std::string target = "127.0.0.1:" + std::to_string(second.Port("lobby"));
    ASSERT_TRUE(StartServer({"--fault", "ack-redirect " + target}));
    CRecordingLoginController& c = NewController();
    c.LoginAsGuest();
    ASSERT_TRUE(Pump([&] { return c.IsRedirected() != 0; }));
    ASSERT_TRUE(c.GetReloginTimer()->IsRunning());
    EXPECT_EQ(CLoginController::kActionLogin, c.GetReloginTimer()->GetAction());
    ASSERT_TRUE(Pump([&] { return CallCount("ok ") == 1; }, 0.05f));
    EXPECT_EQ(1, Connections(second.LogPath()));
    const std::vector<int> redirected = ReceivedTypes(second.LogPath());
    ASSERT_LE(2u, redirected.size());
    EXPECT_EQ(0, redirected[0]);
    EXPECT_EQ(5, redirected[1]);
    EXPECT_EQ(0, Count(ReceivedTypes(), 5));

    // A refused login forgets the redirect: the next login goes to the first server again.
    ASSERT_EQ("ok", second.Control("fault new login-code -5"));
    c.Login();
    ASSERT_TRUE(WaitCalls("error ", 1));
    // A recorded error reads title, message, then the number passed with them. Here both texts are
    // number 12 of the application's texts and the number is 3.
    EXPECT_EQ("error 12/12/3", c.Calls("error ").back());
    EXPECT_EQ(0, c.IsRedirected());
    EXPECT_EQ(CLoginController::kIdle, c.GetLoginState());
    // Counted on the first server before the next login, so that one more connection there proves
    // the redirect is gone.
    const int first = Connections();
    c.Logout();
    c.LoginAsGuest();
    ASSERT_TRUE(Pump([&] { return Connections() == first + 1; }));
}

// Names of 4 to 15 characters without spaces go to the server. The rows sit on both sides of each
// limit: 3 and 16 are refused with text 16, 4 and 15 are sent, and a space gives text 17.
TEST_F(LoginControllerTest, NewNamesAreCheckedHereThenByTheServer)
{
    ASSERT_TRUE(StartServer());
    CRecordingLoginController& c = NewController();
    const struct {
        const char* name;
        const char* call;  // empty: sent to the server
    } cases[] = {
        {"abc", "checked 0 16"},           {"abcd", ""},   {"abcdefghijklmno", ""},
        {"abcdefghijklmnop", "checked 0 16"}, {"ab cd", "checked 0 17"}, {"a-_9", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const size_t before = c.calls.size();
        c.CheckNewUserName(CKolvarString(row.name));
        if (row.call[0]) {
            // No frame is run between the call and this check: a local refusal must be reported
            // from inside CheckNewUserName.
            ASSERT_EQ(before + 1, c.calls.size());
            EXPECT_EQ(row.call, c.calls.back());
            continue;
        }
        EXPECT_EQ("0=\"" + std::string(row.name) + "\"", Elements(107));
        ASSERT_TRUE(WaitCalls("checked ", CallCount("checked ") + 1));
        EXPECT_EQ("checked 1 ", c.calls.back());
        EXPECT_EQ(row.name, SessionText(c.GetConfirmedName()));
        // A confirmed name comes with a 32-character secret, which the controller holds together
        // with the name.
        EXPECT_EQ(32, c.GetAccountSecret().GetLength());
    }
    // A taken name.
    ASSERT_EQ("ok", m_server.Control("account taken pw").substr(0, 2));
    c.CheckNewUserName(CKolvarString("taken"));
    // The fourth refusal: three rows of the table were refused locally before this one. Text 57
    // tells a taken name from a malformed one.
    ASSERT_TRUE(WaitCalls("checked 0", 4));
    EXPECT_EQ("checked 0 57", c.calls.back());
}

// An account can be requested only for a name the server has confirmed, which is why each round
// checks the name first. Success leads straight into a login with the new digest.
TEST_F(LoginControllerTest, AccountRequestsShowTheirRefusalOrLogInWithTheNewDigest)
{
    ASSERT_TRUE(StartServer());
    CRecordingLoginController& c = NewController();
    // Returns 0 because no name has been checked yet.
    EXPECT_EQ(0, c.CreateAccount(CKolvarString("nobody"), CKolvarString("pw"), CKolvarString("n@b.c")));
    const struct {
        int code;
        const char* error;
    } refusals[] = {{-1, "error 21/22/3"}, {-2, "error 21/23/3"}, {-3, "error 21/24/3"}, {-9, "error 21/25/3"}};
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.code);
        c.CheckNewUserName(CKolvarString("newcomer"));
        ASSERT_TRUE(WaitCalls("checked 1", CallCount("checked 1") + 1));
        // Set for all connections and not just new ones, since the account request travels on the
        // link that the name check has already opened.
        ASSERT_EQ("ok", m_server.Control("fault all account-code " + std::to_string(row.code)));
        const size_t errors = CallCount("error ");
        EXPECT_EQ(1, c.CreateAccount(CKolvarString("newcomer"), CKolvarString("pw"), CKolvarString("n@b.c")));
        ASSERT_TRUE(WaitCalls("error ", errors + 1));
        EXPECT_EQ(row.error, c.calls.back());
        ASSERT_EQ("ok", m_server.Control("clear"));
    }

    c.CheckNewUserName(CKolvarString("newcomer"));
    // Four confirmations came from the loop above; this is the fifth.
    ASSERT_TRUE(WaitCalls("checked 1", 5));
    const std::vector<int> before = ReceivedTypes();
    EXPECT_EQ(1, c.CreateAccount(CKolvarString("newcomer"), CKolvarString("n3w-pw"), CKolvarString("n@b.c")));
    EXPECT_EQ("0=\"newcomer\" 1=\"n@b.c\" 2=\"<redacted>\" 3=0 4=\"\" 5=\"\"", Elements(109).substr(0, 200));
    ASSERT_TRUE(WaitCalls("ok ", 1)) << ::testing::PrintToString(c.calls);
    // The trailing 1 marks the login that follows a new account; the logins to existing accounts
    // in the other tests report 0 there.
    EXPECT_EQ("ok newcomer 1", c.calls.back());
    const std::vector<int> after = ReceivedTypes();
    ASSERT_LE(before.size() + 3, after.size());
    // The request uses the open link, so 109 comes first; the login then opens a connection of its
    // own with 0 and sends 5.
    EXPECT_EQ((std::vector<int>{109, 0, 5}),
              std::vector<int>(after.begin() + long(before.size()), after.begin() + long(before.size()) + 3));
    // The digest was made without asking for a salt. The list was read before the digest check
    // below, which does send a 57.
    EXPECT_EQ(0, Count(after, 57));
    // CreateAccount takes no argument for keeping the login, yet a new account's credentials are
    // saved and auto-login is switched on.
    EXPECT_TRUE(c.CanAutoLogin());
    EXPECT_EQ("match", CheckSavedDigest("newcomer", "n3w-pw"));
    EXPECT_EQ("1 1", ReadStats()["__Kivo_AutoLogin"]);
}

// Two ways to get no answer: a refused connection, shown with text 3, and a server that accepts
// the login message but stays silent, shown with text 12. Both end in the idle state.
TEST_F(LoginControllerTest, ConnectionFailuresAndSilenceShowOneError)
{
    ASSERT_TRUE(StartServer());
    CRecordingLoginController& c = NewController();
    c.SetDefaultServer(CKolvarString("127.0.0.1"), ClosedPort());
    c.LoginAsGuest();
    ASSERT_TRUE(WaitCalls("error ", 1));
    EXPECT_EQ("error 12/3/3", c.calls.back());
    EXPECT_EQ(CLoginController::kIdle, c.GetLoginState());
    c.Logout();

    char folder[] = "/tmp/kivomenu_scriptXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    ASSERT_TRUE(StartServer({"--script", WriteScript(folder, "on 5 fault silence\n")}));
    // The first half pointed the controller at a closed port, so it must be given the port of the
    // newly started server.
    c.SetDefaultServer(CKolvarString("127.0.0.1"), m_server.Port("lobby"));
    c.LoginAsGuest();
    EXPECT_EQ("0=\"guest\" 1=\"0\" 2=1 3=\"\"", Elements(5));
    // 90 frames of 0.5 seconds pass 45 seconds of controller time in a fraction of a second. The
    // short sleep gives the sockets some real time in between.
    for (int i = 0; i < 90; ++i) {
        Frame(0.5f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Settle(0.2);
    // One error from each half. Reporting the silence twice would make three.
    EXPECT_EQ(2u, CallCount("error "));
    EXPECT_EQ("error 12/12/3", c.calls.back());
    EXPECT_EQ(CLoginController::kIdle, c.GetLoginState());
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

// Checks come in order: missing credentials give text 29, and a registration with full credentials
// but no session gives text 30. Neither reaches the network, as the null session below shows.
TEST_F(LoginControllerTest, ExternalLoginsNeedTheirCredentialsAndASession)
{
    ASSERT_TRUE(StartServer());
    CRecordingLoginController& c = NewController();
    c.LoginExternal(CKolvarString(""), CKolvarString("token"), CLoginController::kExternalLogin);
    EXPECT_EQ("error 12/29/2", c.calls.back());
    c.RegisterExternal(CKolvarString("player"), CKolvarString(""), CKolvarString("token"));
    EXPECT_EQ("error 12/29/2", c.calls.back());
    c.RegisterExternal(CKolvarString("player"), CKolvarString("id"), CKolvarString("token"));
    EXPECT_EQ("error 12/30/2", c.calls.back());
    EXPECT_EQ(nullptr, m_app.GetNetworkSession());

    c.LoginExternal(CKolvarString("ext-42"), CKolvarString("ext-token"), CLoginController::kExternalLogin);
    EXPECT_TRUE(c.HasExternalLoginType());
    EXPECT_EQ("0=1 1=\"ext-42\" 2=\"<redacted>\" 3=\"\" 4=\"\"", Elements(111));
    // Three errors were raised locally above, so the fourth is the server's answer.
    ASSERT_TRUE(WaitCalls("error ", 4));
    // The quoted message is text sent by the server, in place of a number from the application's
    // own texts.
    EXPECT_EQ("error 12/\"External accounts are not available on this server\"/3", c.calls.back());
    EXPECT_EQ((std::vector<int>{0, 111}), ReceivedTypes());
    // The login type is saved although the login was refused, so the next controller starts with
    // it.
    EXPECT_EQ("0 1", ReadStats()["__Kivo_LastLoginType"]);

    // Through the external page without an id: the page is shown and nothing is sent.
    CRecordingLoginController& page = NewController();
    EXPECT_EQ(CLoginController::kExternalLogin, page.GetLoginType());  // the last login type, read back
    page.SetLoginType(CLoginController::kExternalPageLogin);
    page.Login();
    ASSERT_TRUE(WaitCalls("page", 1));
    Settle(0.2);
    // Still the one message from the first controller: showing the page sent nothing.
    EXPECT_EQ(1, Count(ReceivedTypes(), 111));

    // The listener: a cancel shows the login screen, a failure its own texts.
    page.OnExternalLoginFailed(1, CKolvarString("t"), CKolvarString("m"), 2);
    EXPECT_EQ("screen", page.calls.back());
    page.OnExternalLoginFailed(0, m_app.GetText(12), m_app.GetText(28), 2);
    EXPECT_EQ("error 12/28/2", page.calls.back());
}

// Each row sets up the saved entries, runs a new controller on them and checks both what it offers
// and what it has written back. Missing entries are created, except the login count, which waits
// for a successful login.
TEST_F(LoginControllerTest, InitReadsTheSavedLoginAndCreatesWhatIsMissing)
{
    // The values -1 and null leave an entry out altogether, which is a different case from a
    // stored 0 or an empty string.
    struct Row {
        const char* what;
        int autoLogin;          // -1: no entry
        const char* userName;   // null: no entry
        const char* password;   // null: no entry
        int loginType;          // -1: no entry
        bool canAutoLogin;
        const char* savedName;  // after Init
    };
    // Auto-login needs its switch on and either a name with a password or an external login type.
    // Without a password entry the saved name is dropped too, so "bob" becomes empty; with
    // auto-login merely off it stays.
    const Row rows[] = {
        {"nothing saved", -1, nullptr, nullptr, -1, false, ""},
        {"a saved login", 1, "bob", "0123456789abcdef0123456789abcdef", 0, true, "bob"},
        {"no password entry", 1, "bob", nullptr, 0, false, ""},
        {"auto-login off keeps the entries", 0, "bob", "0123456789abcdef0123456789abcdef", 0, false, "bob"},
        {"an external login needs no name", 1, "", "", 1, true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row must start without entries left by the row before, or a missing one could not
        // be told from an old one.
        m_controller.reset();
        m_stats->Clear();
        if (row.autoLogin >= 0)
            m_stats->AddStat(CKolvarString("__Kivo_AutoLogin"))->SetBool(row.autoLogin);
        if (row.userName)
            m_stats->AddStat(CKolvarString("__Kivo_UserName"))->SetString(CKolvarString(row.userName));
        if (row.password)
            m_stats->AddStat(CKolvarString("__Kivo_Password"))->SetString(CKolvarString(row.password));
        if (row.loginType >= 0)
            m_stats->AddStat(CKolvarString("__Kivo_LastLoginType"))->SetInt(row.loginType);
        CRecordingLoginController& c = NewController();
        EXPECT_EQ(row.canAutoLogin, c.CanAutoLogin());
        // Type 0 and a missing entry, -1 in the table, both count as not external.
        EXPECT_EQ(row.loginType > 0, c.HasExternalLoginType());
        EXPECT_EQ(row.savedName, SessionText(c.GetSavedUserName()));
        std::map<std::string, std::string> stats = ReadStats();
        EXPECT_EQ("1 1", stats["__Kivo_FirstRun"]);
        EXPECT_EQ("0 0", stats["__Kivo_GuestCounter"]);
        EXPECT_EQ("2 \"" + std::string(row.savedName) + "\"", stats["__Kivo_UserName"]);
        EXPECT_EQ(0u, stats.count("__Kivo_TimesLoggedIn"));
        EXPECT_TRUE(c.calls.empty());
    }
}

// No server is started, as the redirect itself just stores the target and sets the timer. Being
// idle, the controller gets the connect action, where a redirect during a login gets the login
// action.
TEST_F(LoginControllerTest, ARedirectWhileIdleConnectsAfterTheBackoff)
{
    CRecordingLoginController& c = NewController();
    // This temporary controller has not been through NewController, so its default host comes from
    // construction alone.
    EXPECT_EQ("127.0.0.1", SessionText(CRecordingLoginController(&m_app).GetDefaultHost()));
    c.Redirect(CKolvarString("127.0.0.1"), 4321);
    EXPECT_EQ(1, c.IsRedirected());
    ASSERT_TRUE(c.GetReloginTimer()->IsRunning());
    EXPECT_EQ(CLoginController::kActionConnect, c.GetReloginTimer()->GetAction());
    // Compared with the current back-off and not with a fixed number, because that static value
    // may have been changed by an earlier test.
    EXPECT_FLOAT_EQ(CLoginController::GetReloginBackoff(), c.GetReloginTimer()->GetCountdown());
    // Logout stops the timer whatever the state.
    c.Logout();
    EXPECT_FALSE(c.GetReloginTimer()->IsRunning());
    // A logout while idle records no "reset" call, unlike a logout after a successful login.
    EXPECT_TRUE(c.calls.empty());
}

// Maps each refusal code to its error page. Codes -2 and -3 share text 18, -5 and -6 share text
// 12, and -1 and -8 show the server's own wording, which is why they appear in quotes.
TEST_F(LoginControllerTest, RefusedLoginsAndAnUpdateRequestReachTheScreens)
{
    ASSERT_TRUE(StartServer());
    CRecordingLoginController& c = NewController();
    const struct {
        int code;
        const char* error;
    } rows[] = {
        {-1, "error 12/\"The login lacks a name or a password\"/3"},
        {-2, "error 12/18/3"},
        {-3, "error 12/18/3"},
        {-4, "error 12/31/3"},
        {-5, "error 12/12/3"},
        {-6, "error 12/12/3"},
        {-7, "error 12/32/3"},
        {-8, "error 12/\"This account is banned\"/3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        ASSERT_EQ("ok", m_server.Control("fault new login-code " + std::to_string(row.code)));
        // The errors add up over the rows, so the wait is for one more than before and not for a
        // fixed number.
        const size_t errors = CallCount("error ");
        c.LoginAsGuest();
        ASSERT_TRUE(WaitCalls("error ", errors + 1));
        EXPECT_EQ(row.error, c.calls.back());
        // The next row depends on this: a guest login does nothing while another one is under way.
        EXPECT_EQ(CLoginController::kIdle, c.GetLoginState());
        // A refusal does not use up a guest number, so the counter stays at 0 through all the
        // rows.
        EXPECT_EQ(0, c.GetGuestCounter());
        ASSERT_EQ("ok", m_server.Control("clear"));
    }
    EXPECT_EQ(0u, CallCount("ok "));

    // The update request comes with the answer to the connection and reaches the screens as a call
    // of its own, carrying the address unchanged.
    ASSERT_EQ("ok", m_server.Control("fault new ack-update http://127.0.0.1/update"));
    c.LoginAsGuest();
    ASSERT_TRUE(WaitCalls("update ", 1));
    EXPECT_EQ("update http://127.0.0.1/update", c.calls.back());
}
