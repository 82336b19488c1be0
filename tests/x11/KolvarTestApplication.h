// A small application for the window and loop tests: it records every callback the engine makes,
// clears the screen to one colour each frame and lets a test hook into each frame.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <gdk/gdk.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "KolvarApplication.h"
#include "KolvarStatus.h"

extern char** environ;

struct CTestCall {
    std::string name;
    int a;
    int b;
    int c;
    float ux;
    float uy;
};

class CTestApplication : public IKolvarApplication {
public:
    std::vector<CTestCall> calls;
    std::function<void(CTestApplication&)> onFrame;
    std::function<int(CTestApplication&)> onInit;
    uint32_t clearColour = 0xFF2080C0;
    int frames = 0;
    int initCalls = 0;
    int exitCalls = 0;

    void Render() override
    {
        ++frames;
        GetGraphicsContext()->FillRect(clearColour, nullptr);
        if (onFrame)
            onFrame(*this);
    }
    int OnInit() override
    {
        ++initCalls;
        return onInit ? onInit(*this) : KE_OK;
    }
    void OnExit() override
    {
        ++exitCalls;
        Record("exit", 0, 0, 0);
    }
    void OnKeyDown(unsigned keysym) override { Record("key", static_cast<int>(keysym), 0, 0); }
    void OnChar(unsigned char ch) override { Record("char", ch, 0, 0); }
    void OnTimer(int id) override { Record("timer", id, 0, 0); }
    void OnPointerDown(int button, int x, int y) override { Record("down", button, x, y); }
    void OnPointerMove(int button, int x, int y) override { Record("move", button, x, y); }
    void OnPointerUp(int button, int x, int y) override { Record("up", button, x, y); }
    void OnPointerDownUnit(int button, const CKolvarVector2& p) override { RecordUnit("down_unit", button, p); }
    void OnPointerMoveUnit(int button, const CKolvarVector2& p) override { RecordUnit("move_unit", button, p); }
    void OnPointerUpUnit(int button, const CKolvarVector2& p) override { RecordUnit("up_unit", button, p); }
    void OnResize(int width, int height) override
    {
        Record("resize", width, height, 0);
        IKolvarApplication::OnResize(width, height);
    }
    void SetActive(bool active) override
    {
        if ((active ? 1 : 0) != m_active)
            Record("active", active ? 1 : 0, 0, 0);
        IKolvarApplication::SetActive(active);
    }

    int Count(const std::string& name) const
    {
        int n = 0;
        for (const CTestCall& call : calls)
            n += call.name == name;
        return n;
    }
    const CTestCall* Find(const std::string& name, int from = 0) const
    {
        for (size_t i = static_cast<size_t>(from); i < calls.size(); ++i)
            if (calls[i].name == name)
                return &calls[i];
        return nullptr;
    }
    // The calls without the ones a test does not look at, as "name(a,b,c)" texts.
    std::vector<std::string> Names(const std::vector<std::string>& only) const
    {
        std::vector<std::string> out;
        for (const CTestCall& call : calls)
            for (const std::string& name : only)
                if (call.name == name)
                    out.push_back(call.name + "(" + std::to_string(call.a) + "," + std::to_string(call.b) +
                                  "," + std::to_string(call.c) + ")");
        return out;
    }

    // The window at 800 x 480, full screen, as the platform opens it.
    int Open()
    {
        CKolvarVideoMode mode;
        GetDefaultVideoMode(mode);
        return CreateWindow(nullptr, &mode);
    }

private:
    void Record(const char* name, int a, int b, int c) { calls.push_back({name, a, b, c, 0, 0}); }
    void RecordUnit(const char* name, int button, const CKolvarVector2& p)
    {
        calls.push_back({name, button, 0, 0, p.x, p.y});
    }
};

// Runs a command line through /bin/sh without waiting for it; returns its pid.
inline pid_t KT_Spawn(const std::string& command)
{
    pid_t pid = 0;
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return 0;
    return pid;
}

inline int KT_Wait(pid_t pid)
{
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The standard output of a command line.
inline std::string KT_Capture(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

inline double KT_Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// GTK starts once per process, on the display of its first start, and stays there. A case that needs
// GTK's own set-up on a server of its own (the atoms it interns) runs only in a process where GTK
// has not started: CTest gives each case a process; run whole, the binary skips it with this text.
#define KT_SKIP_IF_TOOLKIT_STARTED()                                                                  \
    do {                                                                                              \
        if (gdk_display_get_default())                                                                \
            GTEST_SKIP() << "needs a process where GTK has not started yet (an earlier case started "   \
                            "it on another server); run this case on its own, as CTest does";          \
    } while (0)

// An Xvfb of the caller's own (the server picks a free display number itself); the destructor
// stops it. Tests that move the pointer, type or read the screen use one, so that tests running
// side by side on the shared server cannot disturb them.
class CPrivateServer {
public:
    // screen: Xvfb's screen geometry, WIDTHxHEIGHTxDEPTH.
    explicit CPrivateServer(const char* screen = "800x480x24")
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (child > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        close(fds[0]);
        pid = child;
        if (!number.empty())
            display = ":" + number;
        // A server resets when its last client leaves, and refuses connections while it does; one
        // connection held for the server's lifetime keeps it steady between the test's own.
        if (!display.empty())
            keepAlive = XOpenDisplay(display.c_str());
    }
    ~CPrivateServer()
    {
        // The display the process had before Use, so that the cases after this one find theirs.
        if (used) {
            if (hadDisplay)
                setenv("DISPLAY", previousDisplay.c_str(), 1);
            else
                unsetenv("DISPLAY");
        }
        if (keepAlive)
            XCloseDisplay(keepAlive);
        if (pid > 0) {
            kill(pid, SIGTERM);
            KT_Wait(pid);
        }
    }
    // Makes this server the one the process (and what it starts) talks to.
    bool Use()
    {
        if (!keepAlive)
            return false;
        if (!used) {
            const char* previous = getenv("DISPLAY");
            hadDisplay = previous != nullptr;
            previousDisplay = previous ? previous : "";
            used = true;
        }
        return setenv("DISPLAY", display.c_str(), 1) == 0;
    }

    pid_t pid = 0;
    std::string display;
    Display* keepAlive = nullptr;

private:
    bool used = false;
    bool hadDisplay = false;
    std::string previousDisplay;
};
