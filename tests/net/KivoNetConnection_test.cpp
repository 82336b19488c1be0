// The connectivity watcher with scripted connectivity services (online, late, silent, refusing,
// dropping the link), with a private dbus-daemon as the system bus and without any bus.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "KivoNetConnection.h"

namespace {

// Uses the steady clock, so setting the system time during a test does not disturb the measured
// wait.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The default backend's objects, with every call logged and every object's end counted.
class CScriptedBackend : public CKivoDefaultConnectivityBackend {
public:
    // What RequestConnection does: pass to the default backend, promise an event in 300 ms, accept
    // and stay quiet, or return FALSE.
    enum Mode { kOnline, kLate, kSilent, kRefusing };
    explicit CScriptedBackend(Mode mode) : mode(mode) {}

    // Logs the call and the number of objects still alive, and only then creates the next one.
    // That order lets a test see whether the watcher let go of the old object first.
    GObject* NewConnection() override
    {
        calls.push_back("new");
        liveAtNew.push_back(live);
        GObject* object = CKivoDefaultConnectivityBackend::NewConnection();
        // The weak reference calls back with this backend as its data, so the backend must outlive
        // its objects. The tests declare it before the watcher, which is therefore destroyed
        // first.
        g_object_weak_ref(object, Finalized, this);
        ++live;
        last = object;
        return object;
    }
    gulong ConnectEventHandler(GObject* connection, EventHandler handler, gpointer userData) override
    {
        calls.push_back("handler");
        return CKivoDefaultConnectivityBackend::ConnectEventHandler(connection, handler, userData);
    }
    void SetAutomaticConnectionEvents(GObject* connection, gboolean on) override
    {
        calls.push_back(on ? "automatic on" : "automatic off");
        CKivoDefaultConnectivityBackend::SetAutomaticConnectionEvents(connection, on);
    }
    // The one step the mode changes; the other overrides log and pass the call on.
    gboolean RequestConnection(GObject* connection) override
    {
        calls.push_back("request");
        switch (mode) {
        case kOnline:
            return CKivoDefaultConnectivityBackend::RequestConnection(connection);
        case kLate:
            EmitLater(connection, KIVO_CONNECTIVITY_CONNECTED, 300);
            return TRUE;
        case kSilent:
            return TRUE;
        case kRefusing:
            return FALSE;
        }
        // Reached only by a mode outside the enumeration, and then counts as a refusal.
        return FALSE;
    }
    // Looks at the handler before passing the call on, because afterwards the object may be gone.
    // The log thus tells a release with a connected handler from one without.
    void ReleaseConnection(GObject* connection, gulong handlerId) override
    {
        calls.push_back(handlerId && g_signal_handler_is_connected(connection, handlerId) ? "release"
                                                                                        : "release without handler");
        CKivoDefaultConnectivityBackend::ReleaseConnection(connection, handlerId);
    }

    // Runs when an object goes away. The object pointer goes unused, since the object is already
    // being destroyed.
    static void Finalized(gpointer data, GObject*) { --static_cast<CScriptedBackend*>(data)->live; }

    Mode mode;
    std::vector<std::string> calls;
    // For each object created, how many earlier ones were alive at that moment; zeros mean there
    // were never two at once.
    std::vector<int> liveAtNew;
    int live = 0;
    // A borrowed pointer without a reference. It is good only while the watcher holds the object.
    GObject* last = nullptr;
};

// The calls of one attempt in order. The handler is connected before the request, so an event sent
// during the request is not lost.
const std::vector<std::string> kOneAttempt = {"new", "handler", "automatic on", "request"};

// Takes the first list by value, so kOneAttempt itself never grows.
std::vector<std::string> Plus(std::vector<std::string> calls, const std::vector<std::string>& more)
{
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

// A dbus-daemon of our own standing in for the system bus. It lives as long as the process: the
// bus library keeps its shared connection, and a bus that goes away under it ends the process.
class CPrivateSystemBus {
public:
    // The first call starts the daemon and changes the environment of the process; Started asks
    // about it without that effect.
    static CPrivateSystemBus& Get()
    {
        static CPrivateSystemBus bus;
        return bus;
    }
    static bool Started() { return s_started; }
    const std::string& Address() const { return m_address; }

    // The process ids of every connection the daemon has.
    std::vector<long> ConnectionPids() const
    {
        // Lists the names on the bus, keeps the unique ones such as ":1.5" and asks the daemon for
        // the process behind each. A name whose connection has closed by then yields no line.
        const std::string script =
            "a='" + m_address + "'; "
            "for n in $(dbus-send --bus=\"$a\" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
            "org.freedesktop.DBus.ListNames | grep -o '\":[0-9.]*\"' | tr -d '\"'); do "
            "dbus-send --bus=\"$a\" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
            "org.freedesktop.DBus.GetConnectionUnixProcessID string:$n | awk '/uint32/ {print $2}'; done";
        std::vector<long> pids;
        FILE* out = popen(script.c_str(), "r");
        if (!out)
            return pids;
        long pid;
        // Ends at the end of the output or at the first text that is no number; a popen that
        // failed has already given an empty list.
        while (std::fscanf(out, "%ld", &pid) == 1)
            pids.push_back(pid);
        pclose(out);
        return pids;
    }

private:
    // Starts the daemon with its standard output on a pipe and takes the address it prints from
    // there. If a step fails the address stays empty, which the test checks.
    CPrivateSystemBus()
    {
        // Set before anything can fail, so from here on the fixture leaves the bus address alone.
        s_started = true;
        int out[2];
        if (pipe(out) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                   static_cast<char*>(nullptr));
            // Reached only when the daemon could not be executed. _exit leaves out the exit
            // handlers and stream buffers the child copied from the test process.
            _exit(127);
        }
        // With the write end still open here, the read below would never see the end of the pipe
        // if the child died without printing.
        close(out[1]);
        char line[512] = {0};
        FILE* reader = fdopen(out[0], "r");
        if (reader && std::fgets(line, sizeof(line), reader)) {
            m_address = line;
            // The line break is not part of the address and would spoil both the variable and the
            // shell script.
            while (!m_address.empty() && (m_address.back() == '\n' || m_address.back() == '\r'))
                m_address.pop_back();
        }
        if (reader)
            std::fclose(reader);
        // Has to come before the bus library first looks for the system bus, as it reads the
        // address once.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.c_str(), 1);
        std::atexit([] { Get().Kill(); });
    }
    void Kill()
    {
        // The check matters: kill with -1 signals each process the user may signal. Setting m_pid
        // to -1 afterwards makes a second call do nothing.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    static bool s_started;
    pid_t m_pid = -1;
    std::string m_address;
};
bool CPrivateSystemBus::s_started = false;

// Without a bus of its own a test must not reach whatever bus the machine has.
class KivoNetConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counts the tests run in this process, so that the private bus test can tell whether an
        // earlier one may have fixed the address.
        ++s_testsInProcess;
        if (!CPrivateSystemBus::Started())
            setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kivo-test-bus", 1);
    }
    // The bus library reads the bus address once per process; CTest runs each test in its own.
    static int s_testsInProcess;
};
int KivoNetConnection::s_testsInProcess = 0;

TEST_F(KivoNetConnection, AnOnlineDeviceAnswersInThePendingPass)
{
    CScriptedBackend backend(CScriptedBackend::kOnline);
    CKivoNetConnection watcher(&backend);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1, watcher.Connect());
    EXPECT_LT(SecondsSince(start), 5.0);
    // One pass means the answer was found at once, without going round the wait.
    EXPECT_EQ(1, watcher.GetWaitPasses()) << "the event came during the pending-event pass";
    EXPECT_EQ(kOneAttempt, backend.calls);
    EXPECT_TRUE(CKivoDefaultConnectivityBackend::GetAutomaticConnectionEvents(backend.last));
    EXPECT_EQ(1, backend.live) << "the object stays to report later events";

    // Emptied so that the check below sees only what the calls on a live connection cause, which
    // must be nothing.
    backend.calls.clear();
    EXPECT_EQ(1, watcher.Connect());
    EXPECT_EQ(1, watcher.EnsureConnected());
    EXPECT_TRUE(backend.calls.empty()) << "connected: no call to the service";
}

TEST_F(KivoNetConnection, TheDefaultBackendIsAnOnlineDevice)
{
    CKivoNetConnection watcher;
    EXPECT_EQ(1, watcher.Connect());
    EXPECT_EQ(1, watcher.GetWaitPasses());
    // After a Disconnect the watcher can be used again: EnsureConnected makes a new attempt.
    watcher.Disconnect();
    EXPECT_EQ(0, watcher.IsConnected());
    EXPECT_EQ(1, watcher.EnsureConnected());
}

TEST_F(KivoNetConnection, ALateDeviceIsWaitedFor)
{
    CScriptedBackend backend(CScriptedBackend::kLate);
    CKivoNetConnection watcher(&backend);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1, watcher.Connect());
    const double took = SecondsSince(start);
    // The event is due after 300 ms, so an earlier return would mean the watcher did not wait for
    // it. The upper bound lies below the ten seconds of a wait that gives up.
    EXPECT_GE(took, 0.3);
    EXPECT_LT(took, 8.0);
    EXPECT_GT(watcher.GetWaitPasses(), 1);
}

// No event within the wait: 0 after about ten seconds, the main loop never blocked for good, and
// everything of the attempt released.
TEST_F(KivoNetConnection, NoAnswerGivesUpAfterTheWaitAndReleasesEverything)
{
    // A refused request does not shorten the wait: both modes take the full ten seconds and make
    // the same calls.
    for (CScriptedBackend::Mode mode : {CScriptedBackend::kSilent, CScriptedBackend::kRefusing}) {
        SCOPED_TRACE(mode == CScriptedBackend::kSilent ? "silent" : "refusing");
        CScriptedBackend backend(mode);
        CKivoNetConnection watcher(&backend);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(0, watcher.Connect());
        const double took = SecondsSince(start);
        EXPECT_GE(took, 10.0);
        // Wide on purpose, so that a slow machine does not fail the test while an endless wait
        // still does.
        EXPECT_LT(took, 60.0);
        // "release" rather than "release without handler": the handler was still connected when
        // the watcher let go.
        EXPECT_EQ(Plus(kOneAttempt, {"release"}), backend.calls);
        EXPECT_EQ(0, backend.live);
        EXPECT_EQ(0, watcher.IsConnected());
    }
}

TEST_F(KivoNetConnection, EnsureConnectedAfterADisconnectReleasesTheOldObjectFirst)
{
    CScriptedBackend backend(CScriptedBackend::kOnline);
    CKivoNetConnection watcher(&backend);
    ASSERT_EQ(1, watcher.Connect());
    // Sent straight to the object, as the service would when the link drops. The watcher notes the
    // state and keeps the object until the next attempt.
    CKivoDefaultConnectivityBackend::Emit(backend.last, KIVO_CONNECTIVITY_DISCONNECTED);
    EXPECT_EQ(0, watcher.IsConnected());
    CKivoDefaultConnectivityBackend::Emit(backend.last, 7);
    EXPECT_EQ(0, watcher.IsConnected()) << "other statuses change nothing";

    EXPECT_EQ(1, watcher.EnsureConnected());
    // One whole attempt, the release, then a second whole attempt; a release after the second
    // "new" would leave two objects reporting.
    EXPECT_EQ(Plus(Plus(kOneAttempt, {"release"}), kOneAttempt), backend.calls);
    EXPECT_EQ((std::vector<int>{0, 0}), backend.liveAtNew) << "the old object went before the new came";
    EXPECT_EQ(1, backend.live);

    // A plain Connect with objects left over releases them first too.
    CKivoDefaultConnectivityBackend::Emit(backend.last, KIVO_CONNECTIVITY_DISCONNECTED);
    EXPECT_EQ(1, watcher.Connect());
    EXPECT_EQ(0, backend.liveAtNew.back());
}

TEST_F(KivoNetConnection, DisconnectAndTheDestructorReleaseTheObject)
{
    CScriptedBackend backend(CScriptedBackend::kOnline);
    {
        // The inner block ends the watcher's life before the backend's, so the backend can still
        // be asked what the destructor released.
        CKivoNetConnection watcher(&backend);
        ASSERT_EQ(1, watcher.Connect());
        watcher.Disconnect();
        EXPECT_EQ(0, backend.live);
        EXPECT_EQ(0, watcher.IsConnected());
        // Nothing is held any more, and a second Disconnect must cope with that.
        watcher.Disconnect();
        // Connects once more so that the destructor has an object to release.
        ASSERT_EQ(1, watcher.Connect());
        EXPECT_EQ(1, backend.live);
    }
    EXPECT_EQ(0, backend.live) << "no handler may outlive the watcher";
    EXPECT_EQ("release", backend.calls.back());
}

TEST_F(KivoNetConnection, WithoutASystemBusTheWatcherGoesOn)
{
    if (CPrivateSystemBus::Started())
        GTEST_SKIP() << "this process already holds a system bus connection";
    CScriptedBackend backend(CScriptedBackend::kOnline);
    CKivoNetConnection watcher(&backend);
    EXPECT_EQ(1, watcher.Connect());
    // The same calls as with a bus: its absence neither stops nor changes the attempt.
    EXPECT_EQ(kOneAttempt, backend.calls);
}

TEST_F(KivoNetConnection, WithAPrivateSystemBusTheWatcherHoldsAConnection)
{
    if (s_testsInProcess > 1)
        GTEST_SKIP() << "this process has read the system bus address already";
    // Starting the bus sets its address, so this must come before the watcher connects.
    CPrivateSystemBus& bus = CPrivateSystemBus::Get();
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
    CScriptedBackend backend(CScriptedBackend::kLate);
    CKivoNetConnection watcher(&backend);
    // The late answer makes the wait iterate the main loop with the bus attached to it.
    EXPECT_EQ(1, watcher.Connect());
    // Asked before Disconnect, while the watcher should still hold its connection.
    const std::vector<long> pids = bus.ConnectionPids();
    bool ours = false;
    // The daemon knows its clients by process id, so finding our own among them proves the
    // connection.
    for (long pid : pids)
        ours = ours || pid == long(getpid());
    EXPECT_TRUE(ours) << "no connection of this process on the bus";
    watcher.Disconnect();
    EXPECT_EQ(0, backend.live);
}

}  // namespace
