// The development server fixture: an instance of a test's own on free ports, its raw modes, the
// client's own Connect answered on the lobby port, and the stop by pid.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ASN1MessagesReceived.h"
#include "ASN1Primitives.h"
#include "DevServerFixture.h"
#include "KivoHandEncoders.h"

namespace {

// Every octet until the peer closes (or 10 s pass).
std::string ReadToEnd(int fd)
{
    std::string out;
    char chunk[65536];
    pollfd p = {fd, POLLIN, 0};
    // The 10 s limit applies to each wait and starts again after every chunk.
    while (poll(&p, 1, 10000) == 1) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        // Zero is the peer's orderly close and a negative value an error; both return what has
        // arrived so far.
        if (n <= 0)
            break;
        out.append(chunk, size_t(n));
    }
    return out;
}

// One whole message: the framing function says when the octets at hand hold it.
std::string ReadMessage(int fd)
{
    std::string out;
    char c;
    pollfd p = {fd, POLLIN, 0};
    // Reading one octet at a time leaves anything after this message in the socket for the next
    // call. On a timeout the partial message is returned.
    while (poll(&p, 1, 10000) == 1 && recv(fd, &c, 1, 0) == 1) {
        out += c;
        const int size = ASN1_MessageLength(out.data(), int(out.size()));
        if (size > 0 && size == int(out.size()))
            break;
    }
    return out;
}

TEST(DevServerFixture, RawModesEchoCountAndSend)
{
    std::string payload;
    // Multiplying by 7 runs through all 256 octet values, zero and newline included. The total
    // exceeds ReadToEnd's chunk, so reading it takes several rounds.
    for (int i = 0; i < 200000; ++i)
        payload += char(i * 7);
    {
        DevServerFixture echo;
        ASSERT_TRUE(echo.Start({"--raw", "echo"})) << echo.ErrorText();
        EXPECT_EQ(echo.Port("lobby"), -1);
        const int fd = DevServerFixture::ConnectLocal(echo.Port("raw"));
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, payload.data(), payload.size(), MSG_NOSIGNAL), ssize_t(payload.size()));
        // Closes only the sending side: the server sees the end of the input while the answer can
        // still be read.
        shutdown(fd, SHUT_WR);
        EXPECT_EQ(ReadToEnd(fd), payload);
        close(fd);
    }
    {
        DevServerFixture count;
        ASSERT_TRUE(count.Start({"--raw", "count"})) << count.ErrorText();
        const int fd = DevServerFixture::ConnectLocal(count.Port("raw"));
        ASSERT_EQ(send(fd, payload.data(), payload.size(), MSG_NOSIGNAL), ssize_t(payload.size()));
        shutdown(fd, SHUT_WR);
        EXPECT_EQ(ReadToEnd(fd), "200000\n");
        close(fd);
    }
    {
        DevServerFixture sender;
        ASSERT_TRUE(sender.Start({"--raw", "send", "--raw-data", "bf2c038001ff", "--fault", "bytewise"}))
            << sender.ErrorText();
        const int fd = DevServerFixture::ConnectLocal(sender.Port("raw"));
        // ReadToEnd joins the pieces until the close, so a bytewise delivery must give the same
        // six octets.
        EXPECT_EQ(ReadToEnd(fd), std::string("\xbf\x2c\x03\x80\x01\xff", 6));
        close(fd);
    }
}

TEST(DevServerFixture, AnswersTheClientsConnectAndStopsByPid)
{
    DevServerFixture server;
    ASSERT_TRUE(server.Start({"--keepalive", "25"})) << server.ErrorText();
    // Kept now because Stop() resets the fixture's pid.
    const pid_t pid = server.Pid();
    ASSERT_GT(pid, 0);
    const int fd = DevServerFixture::ConnectLocal(server.Port("lobby"));
    ASSERT_GE(fd, 0);
    ASN1_ConnectValues values;
    values.screenWidth = 800;
    values.screenHeight = 480;
    values.clientDescription = CKolvarString("fixture test");
    std::vector<char> connect(size_t(ASN1_EncodeConnect(nullptr, 0, values)));
    ASSERT_EQ(ASN1_EncodeConnect(connect.data(), int(connect.size()), values), int(connect.size()));
    ASSERT_EQ(send(fd, connect.data(), connect.size(), MSG_NOSIGNAL), ssize_t(connect.size()));

    const std::string ack = ReadMessage(fd);
    CKolvarString text, address;
    // The starting values differ from the expected 0 and 1, so the checks pass only if Decode
    // really writes them.
    int result = -100, release = 0;
    CASN1ConnectACK m(&text, &result, &address, &release);
    EXPECT_EQ(m.Decode(ack.data(), int(ack.size())), int(ack.size()));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(release, 1);

    const std::string seen = server.Control("wait 0 5");
    // rfind with position 0 tests for a prefix; the screen size shows up under tags 1 and 2.
    EXPECT_EQ(seen.rfind("ok 1 0=1 1=800 2=480 ", 0), 0u) << seen;
    EXPECT_NE(seen.find("10=\"fixture test\""), std::string::npos) << seen;
    // The 7 matches the length of the message read back below.
    EXPECT_EQ(server.Control("send 1 M(44,[I(0,300)])"), "ok 7");
    EXPECT_EQ(ReadMessage(fd), std::string("\xbf\x2c\x04\x80\x02\x01\x2c", 7));
    close(fd);

    // Saved because Stop() clears the port map, after which Port() would return -1.
    const int lobby = server.Port("lobby");
    server.Stop();
    // A server that had to be killed with SIGKILL would give -1 here.
    EXPECT_EQ(server.ExitStatus(), 0);
    // Signal 0 only asks whether the process exists. Stop() has already reaped the child, so not
    // even a zombie is left to answer.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(DevServerFixture::ConnectLocal(lobby), -1);
}

} // namespace
