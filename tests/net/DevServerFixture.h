// A development server (tools/devserver) of a test's own: started on free ports of 127.0.0.1,
// talked to through its control channel (one text line per command and per answer), stopped by its
// pid. Start({"--raw", "echo"}) and the like give the raw socket modes (echo, count, send).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

class DevServerFixture {
public:
    DevServerFixture() = default;
    DevServerFixture(const DevServerFixture&) = delete;
    DevServerFixture& operator=(const DevServerFixture&) = delete;
    ~DevServerFixture() { Stop(); }

    // Starts the server with the given extra arguments and waits (up to 10 s) until its ports file
    // is written. False when it does not come up; its error output is then in ErrorText().
    bool Start(const std::vector<std::string>& arguments = {})
    {
        Stop();
        char folder[] = "/tmp/kivonet_devserverXXXXXX";
        if (!mkdtemp(folder))
            return false;
        m_folder = folder;
        const std::string script = std::string(KOLVAR_SOURCE_DIR) + "/tools/devserver/devserver.py";
        std::vector<std::string> args = {KOLVAR_PYTHON, script, "--port", "0", "--game-port", "0", "--control", "0",
                                         "--ports-file", PortsPath(), "--log", LogPath()};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        const std::string errors = m_folder + "/stderr";
        m_pid = fork();
        if (m_pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
            }
            if (err >= 0)
                dup2(err, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (m_pid < 0) {
            m_pid = -1;
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ReadPorts())
                return true;
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Stop();
        return false;
    }

    // SIGTERM to the pid, then SIGKILL after 5 s; the temporary folder goes with it.
    void Stop()
    {
        if (m_control >= 0) {
            close(m_control);
            m_control = -1;
        }
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (waitpid(m_pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(m_pid, SIGKILL);
                    waitpid(m_pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_pid = -1;
        }
        if (!m_folder.empty()) {
            if (DIR* dir = opendir(m_folder.c_str())) {
                while (dirent* entry = readdir(dir))
                    if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
                        unlink((m_folder + "/" + entry->d_name).c_str());
                closedir(dir);
            }
            rmdir(m_folder.c_str());
            m_folder.clear();
        }
        m_ports.clear();
    }

    pid_t Pid() const { return m_pid; }
    int ExitStatus() const { return m_exitStatus; }

    // "lobby", "game", "raw" or "control"; -1 when the instance has no such port.
    int Port(const std::string& name) const
    {
        auto it = m_ports.find(name);
        return it == m_ports.end() ? -1 : it->second;
    }

    // One control command ("list", "send 1 hex bf2c03800105", "wait 44 5", "fault 1 bytewise",
    // "account name password") and its answer line without the newline; "" when the channel fails.
    std::string Control(const std::string& line, int timeoutMs = 30000)
    {
        if (m_control < 0) {
            m_control = ConnectLocal(Port("control"));
            if (m_control < 0)
                return std::string();
        }
        const std::string out = line + "\n";
        if (send(m_control, out.data(), out.size(), MSG_NOSIGNAL) != ssize_t(out.size()))
            return std::string();
        std::string answer;
        char c;
        pollfd p = {m_control, POLLIN, 0};
        while (poll(&p, 1, timeoutMs) == 1 && recv(m_control, &c, 1, 0) == 1) {
            if (c == '\n')
                return answer;
            answer += c;
        }
        return std::string();
    }

    // The server's JSON-lines log and its error output (for failure messages).
    std::string LogPath() const { return m_folder + "/log.jsonl"; }
    std::string ErrorText() const
    {
        std::ifstream in(m_folder + "/stderr");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A connected TCP socket to 127.0.0.1:port, or -1.
    static int ConnectLocal(int port)
    {
        if (port <= 0)
            return -1;
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

private:
    std::string PortsPath() const { return m_folder + "/ports"; }

    bool ReadPorts()
    {
        std::ifstream in(PortsPath());
        if (!in)
            return false;
        std::string name;
        int port;
        while (in >> name >> port)
            m_ports[name] = port;
        return !m_ports.empty();
    }

    pid_t m_pid = -1;
    int m_exitStatus = -1;
    int m_control = -1;
    std::string m_folder;
    std::map<std::string, int> m_ports;
};
