#include "KolvarPlatform.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "KolvarString.h"

namespace {

std::atomic<void (*)(int)> g_sleeper{nullptr};
std::atomic<int> g_platformFlags{0};

// "%d" of the lock file's text: leading white space, an optional sign, digits; 0 when nothing
// scans. Values beyond the int range saturate, so they can never name a real process.
int ScanProcessId(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < 0x7FFFFFFFLL)
            value = value * 10 + (*p - '0');
        ++p;
    }
    if (value > 0x7FFFFFFFLL)
        value = 0x7FFFFFFFLL;
    return static_cast<int>(negative ? -value : value);
}

// The lock is held only by a live copy of this program: any other process (init as "1", or one
// that took over a stale id) leaves it free. A process whose executable cannot be read (another
// user's, or one that has ended) does not hold it either.
bool RunsThisProgram(int pid)
{
    if (pid <= 0)
        return false;
    char path[32];
    snprintf(path, sizeof path, "/proc/%d/exe", pid);
    struct stat other, self;
    if (stat(path, &other) != 0 || stat("/proc/self/exe", &self) != 0)
        return false;
    return other.st_dev == self.st_dev && other.st_ino == self.st_ino;
}

}  // namespace

int KE_CheckRunningInstance()
{
    return KE_CheckRunningInstanceAt(KE_INSTANCE_LOCK_PATH);
}

int KE_CheckRunningInstanceAt(const char* lockPath)
{
    // The lock lives in a folder every user can write: a link planted there must never make us
    // read or overwrite the file it points at, so nothing here follows links.
    int fd = open(lockPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        char text[256];
        ssize_t n;
        do {
            n = read(fd, text, 255);
        } while (n < 0 && errno == EINTR);
        close(fd);
        if (n > 0) {
            text[n] = 0;
            int pid = ScanProcessId(text);
            // Our own id in the file is a lock left by an earlier process that had it.
            if (pid != static_cast<int>(getpid()) && RunsThisProgram(pid))
                return 1;
        }
    }

    // Whatever is there (a stale lock, a link, an unreadable file) is replaced by a new file that
    // only this call can have created.
    unlink(lockPath);
    fd = open(lockPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    char text[16];
    int length = snprintf(text, sizeof text, "%d", static_cast<int>(getpid()));
    ssize_t written;
    do {
        written = write(fd, text, static_cast<size_t>(length));
    } while (written < 0 && errno == EINTR);
    close(fd);
    return 0;
}

void KE_Sleep(int ms)
{
    void (*sleeper)(int) = g_sleeper.load();
    if (sleeper) {
        sleeper(ms);
        return;
    }
    if (ms <= 0)
        return;
    timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void KE_SleepUntilReadable(const int* fds, int count, int ms)
{
    pollfd polled[4];
    int n = 0;
    for (int i = 0; i < count && n < 4; ++i)
        if (fds[i] >= 0)
            polled[n++] = pollfd{fds[i], POLLIN, 0};
    if (n == 0 || g_sleeper.load()) {
        KE_Sleep(ms);
        return;
    }
    if (ms <= 0)
        return;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int left = ms;
    for (;;) {
        if (poll(polled, static_cast<nfds_t>(n), left) >= 0 || errno != EINTR)
            return;
        // A signal cut the wait short: wait out what is left of it.
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long spent = (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
        if (spent >= ms)
            return;
        left = ms - static_cast<int>(spent);
    }
}

void KE_SetSleepForTesting(void (*sleeper)(int ms))
{
    g_sleeper.store(sleeper);
}

void KE_ResolveAppPath(CKolvarString& out, const CKolvarString& name)
{
    const CKolvarString nameCopy(name);  // out and name may be one string
    char link[32];
    snprintf(link, sizeof link, "/proc/%u/exe", static_cast<unsigned>(getpid()));
    char path[1024];
    ssize_t n = readlink(link, path, 1023);
    // A link text that fills the buffer may have been cut: no directory rather than a wrong one.
    if (n > 0 && n < 1023) {
        path[n] = 0;
        char* slash = nullptr;
        for (char* p = path; *p; ++p)
            if (*p == '/')
                slash = p;
        if (slash) {
            slash[1] = 0;
            // Path bytes widen one to one, so narrowing the result gives the same bytes back.
            out = CKolvarString(path);
        }
    }
    const char16_t* units = nameCopy.GetBuffer();
    if (units && units[0] == u'\\')
        out.Append(CKolvarString::Mid(nameCopy, 1, -1));
    else
        out.Append(nameCopy);
}

void KE_SetPlatformFlags(int flags)
{
    g_platformFlags.store(flags);
}

int KE_GetPlatformFlags()
{
    return g_platformFlags.load();
}

int KE_SupportsRightToLeftText()
{
    return 1;
}
