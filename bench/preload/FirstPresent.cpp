// Preloaded (LD_PRELOAD) into a program by the start-up benchmark, so that the program itself and
// a bare one are timed the same way: the first eglSwapBuffers that returns writes the
// CLOCK_MONOTONIC time of that return, in nanoseconds and as decimal text, to the inherited file
// descriptor KOLVAR_FIRST_PRESENT_FD. With KOLVAR_EXIT_AFTER_PRESENT=S the process then ends (_exit 0) at
// the first present at least S seconds after the first one (0: at the first), which leaves its
// peak resident size as it stood then. Nothing else of the program changes.
#include <EGL/egl.h>

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

using SwapFunction = EGLBoolean (*)(EGLDisplay, EGLSurface);

long long NowNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

void WriteFirstPresent(long long at)
{
    const char* named = std::getenv("KOLVAR_FIRST_PRESENT_FD");
    if (!named || !*named)
        return;
    int fd = std::atoi(named);
    char text[32];
    int length = std::snprintf(text, sizeof text, "%lld\n", at);
    if (fd < 0 || length <= 0 || write(fd, text, (size_t)length) != length)
        std::fprintf(stderr, "first present: the time could not be written\n");
    // Closed at once, so that no process the program starts later holds the reader's pipe open.
    if (fd >= 0)
        close(fd);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface)
{
    static SwapFunction real = (SwapFunction)dlsym(RTLD_NEXT, "eglSwapBuffers");
    // Only the thread that draws presents; no lock is needed.
    static long long first = 0;
    if (!real)
        return EGL_FALSE;
    EGLBoolean result = real(display, surface);
    long long now = NowNanoseconds();
    if (first == 0) {
        first = now;
        WriteFirstPresent(now);
    }
    if (const char* after = std::getenv("KOLVAR_EXIT_AFTER_PRESENT")) {
        if (now - first >= (long long)(std::atof(after) * 1e9))
            _exit(0);
    }
    return result;
}
