// The fixture of the network session tests against the development server: a session on the fake
// host, a server started per test, and its control channel (waits for a type, sends to the link).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DevServerFixture.h"
#include "SessionTestSupport.h"

class SessionServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_host.LanguageReady()) << "the English pack is built into " KOLVAR_BINARY_DIR "/bin";
        ASSERT_EQ(1, m_session.Init(&m_host, &m_status));
    }
    void TearDown() override { m_session.Shutdown(); }

    bool StartServer(const std::vector<std::string>& arguments = {})
    {
        if (!m_server.Start(arguments)) {
            ADD_FAILURE() << m_server.ErrorText();
            return false;
        }
        return true;
    }

    // Connects and waits for the server's acceptance (state 3); the server's answer to the wait
    // for Connect [0] is kept in m_connect.
    bool ConnectAccepted()
    {
        m_session.Connect(CKolvarString("127.0.0.1"), m_server.Port("lobby"), &m_login);
        if ((m_session.GetStatus() & 0xFF) != 1) {
            ADD_FAILURE() << "state after Connect " << m_session.GetStatus();
            return false;
        }
        m_connect = m_server.Control("wait 0 10");
        if (m_connect.compare(0, 3, "ok ") != 0) {
            ADD_FAILURE() << "no Connect: " << m_connect;
            return false;
        }
        m_link = std::stoi(m_connect.substr(3));
        return Pump([&] { return (m_session.GetStatus() & 0xFF) == 3; });
    }

    bool LoginAsGuest()
    {
        if (m_session.SendLogin(CKolvarString("guest"), CKolvarString(""), &m_login) != 1)
            return false;
        return Pump([&] { return (m_session.GetStatus() & 0xFF) == 5; });
    }

    bool Pump(const std::function<bool()>& done, double seconds = 10.0)
    {
        return PumpSessionUntil(m_host, m_session, done, seconds);
    }

    // Frames of small deltas for a while, to take in what the server sent.
    void Settle(double seconds = 0.3)
    {
        Pump([] { return false; }, seconds);
    }

    // The server's view of the next message of that type: "ok LINK 0=.. 1=..", or "timeout".
    std::string Wait(int type, double seconds = 5.0)
    {
        char line[64];
        std::snprintf(line, sizeof line, "wait %d %g", type, seconds);
        return m_server.Control(line);
    }
    // The elements of that answer without "ok LINK ".
    std::string Elements(int type, double seconds = 5.0)
    {
        std::string answer = Wait(type, seconds);
        if (answer.compare(0, 3, "ok ") != 0)
            return answer;
        const size_t space = answer.find(' ', 3);
        return space == std::string::npos ? std::string() : answer.substr(space + 1);
    }
    // The types of the messages the server received, in order, from its log.
    std::vector<int> ReceivedTypes()
    {
        std::vector<int> types;
        std::ifstream in(m_server.LogPath());
        std::string line;
        while (std::getline(in, line)) {
            if (line.find("\"direction\": \"in\"") == std::string::npos)
                continue;
            const size_t at = line.find("\"type\": ");
            if (at != std::string::npos)
                types.push_back(std::atoi(line.c_str() + at + 8));
        }
        return types;
    }
    std::string SendToClient(const std::string& expression)
    {
        return m_server.Control("send " + std::to_string(m_link) + " " + expression);
    }

    CFakeSessionHost m_host;
    CRecordingStatusObserver m_status;
    CRecordingLoginObserver m_login;
    CKivoNetworkSession m_session;
    DevServerFixture m_server;
    std::string m_connect;
    int m_link = -1;
};
