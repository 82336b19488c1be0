// A private D-Bus daemon with the mock device services of mock_device.py, for C++ tests: Start runs
// "mock_device.py serve" in a folder of the test's own, waits for the bus and points
// DBUS_SYSTEM_BUS_ADDRESS at it; Calls reads what the mock recorded.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

class CPrivateBus {
public:
    CPrivateBus() = default;
    ~CPrivateBus() { Stop(); }
    CPrivateBus(const CPrivateBus&) = delete;
    CPrivateBus& operator=(const CPrivateBus&) = delete;

    // options as mock_device.py serve takes them ("--imei", "35...", "--no-services", ...).
    // true once the bus answers; the address is then in DBUS_SYSTEM_BUS_ADDRESS.
    bool Start(const std::string& folder, const std::vector<std::string>& options = {})
    {
        m_folder = folder;
        std::vector<std::string> argv = {KOLVAR_PYTHON, std::string(KOLVAR_SOURCE_DIR) + "/tests/dbus/mock_device.py",
                                         "serve", "--dir", folder};
        argv.insert(argv.end(), options.begin(), options.end());
        m_pid = fork();
        if (m_pid == 0) {
            std::vector<char*> args;
            for (std::string& a : argv)
                args.push_back(&a[0]);
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        if (m_pid < 0)
            return false;
        for (int i = 0; i < 1000; ++i) {
            std::ifstream file(folder + "/address");
            std::string address;
            if (file && std::getline(file, address) && !address.empty()) {
                setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
                return true;
            }
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

    // Each recorded call: destination, path, interface, member, then the arguments.
    std::vector<std::vector<std::string>> Calls() const
    {
        std::vector<std::vector<std::string>> calls;
        std::ifstream file(m_folder + "/calls.log");
        std::string line;
        while (std::getline(file, line)) {
            std::vector<std::string> fields(1);
            for (size_t i = 0; i < line.size(); ++i) {
                if (line[i] == '\t') {
                    fields.emplace_back();
                } else if (line[i] == '\\' && i + 1 < line.size()) {
                    const char c = line[++i];
                    fields.back() += c == 't' ? '\t' : c == 'n' ? '\n' : c;
                } else {
                    fields.back() += line[i];
                }
            }
            calls.push_back(fields);
        }
        return calls;
    }

private:
    std::string m_folder;
    pid_t m_pid = -1;
};
