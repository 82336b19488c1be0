// Starts tests/net/rawserver.py (a raw TCP peer on 127.0.0.1, one mode per process) and reads its
// reports: the port it listens on and one "closed BYTES MD5" line per finished connection.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef KOLVAR_PYTHON
#define KOLVAR_PYTHON "/usr/bin/python3"
#endif

class CRawServer {
public:
    CRawServer() = default;
    ~CRawServer() { Stop(); }

    // Starts the server in mode with extra arguments: true once it reported its port.
    bool Start(const std::string& mode, const std::vector<std::string>& extra = {})
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return false;
        const std::string script = std::string(KOLVAR_SOURCE_DIR) + "/tests/net/rawserver.py";
        std::vector<std::string> words = {KOLVAR_PYTHON, "-u", script, mode};
        words.insert(words.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(&word[0]);
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        m_out = out[0];
        if (m_pid < 0)
            return false;
        const std::string line = ReadLine(10000);
        return std::sscanf(line.c_str(), "port %d", &m_port) == 1 && m_port > 0;
    }

    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_out >= 0)
            close(m_out);
        m_out = -1;
    }

    int Port() const { return m_port; }

    // The next line the server printed, without its newline; "" when none came in time.
    std::string ReadLine(int timeoutMs)
    {
        for (;;) {
            const size_t end = m_pending.find('\n');
            if (end != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                return line;
            }
            pollfd wait = {m_out, POLLIN, 0};
            if (m_out < 0 || poll(&wait, 1, timeoutMs) <= 0)
                return "";
            char buffer[512];
            const ssize_t got = read(m_out, buffer, sizeof(buffer));
            if (got <= 0)
                return "";
            m_pending.append(buffer, static_cast<size_t>(got));
        }
    }

    // Waits for the next "closed" report: true with the bytes the server read and their digest.
    bool WaitClosed(long long* bytes, std::string* md5, int timeoutMs = 20000)
    {
        const std::string line = ReadLine(timeoutMs);
        char digest[64] = {0};
        if (std::sscanf(line.c_str(), "closed %lld %63s", bytes, digest) != 2)
            return false;
        *md5 = digest;
        return true;
    }

    // A port on 127.0.0.1 that nothing listens on (bound once, then released).
    static int ClosedPort()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        int port = 0;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        close(fd);
        return port;
    }

    CRawServer(const CRawServer&) = delete;
    CRawServer& operator=(const CRawServer&) = delete;

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_port = 0;
    std::string m_pending;
};
