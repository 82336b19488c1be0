// Start-up of the real program: from its launch (the execve) until its first frame has been
// presented, next to a bare EGL window program of our own that clears and presents once, both
// timed the same way: a small preloaded library (bench/preload/FirstPresent.cpp) notes the moment
// the first eglSwapBuffers returns and ends the process there. The peak resident size of each run
// is reported too, and the real program's once more after it has gone through its intro and title;
// a later start, with the GL driver's shader cache filled by a first one, is timed as well.
// Every run is in a private mount namespace with tmpfs on /tmp and the home folder, so the lock
// file and the user data stay off the machine's own. Needs DISPLAY.
#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <vector>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string g_selfDir;
std::string g_selfName;

// The bare program: one 800 x 480 window, a GLES2 context, one clear and one present.
int BareWindow()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 480, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    EGLDisplay egl = eglGetDisplay((EGLNativeDisplayType)display);
    int status = 3;
    if (egl != EGL_NO_DISPLAY && eglInitialize(egl, nullptr, nullptr)) {
        const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_WINDOW_BIT,
                                     EGL_RED_SIZE, 5, EGL_GREEN_SIZE, 6, EGL_BLUE_SIZE, 5, EGL_NONE};
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        if (eglChooseConfig(egl, attributes, &config, 1, &count) && count == 1) {
            EGLSurface surface = eglCreateWindowSurface(egl, config, (EGLNativeWindowType)window, nullptr);
            EGLContext context = eglCreateContext(egl, config, EGL_NO_CONTEXT, contextAttributes);
            if (surface != EGL_NO_SURFACE && context != EGL_NO_CONTEXT && eglMakeCurrent(egl, surface, surface, context)) {
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT);
                status = eglSwapBuffers(egl, surface) ? 0 : 4;
                eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            if (context != EGL_NO_CONTEXT)
                eglDestroyContext(egl, context);
            if (surface != EGL_NO_SURFACE)
                eglDestroySurface(egl, surface);
        }
        eglTerminate(egl);
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return status;
}

long long NowNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

struct Run {
    int status = -1;            // the exit status, or -1
    double seconds = 0.0;       // from the execve to the first present's return; 0 without one
    double peakMegabytes = 0.0; // the run's largest resident size
};

// The program's folder bound on /mnt and this benchmark's on /srv (the preloaded library lives
// beside it), then tmpfs on /tmp and the home folder; 1 when all are mounted.
int MountPrivately()
{
    const char* home = getpwuid(getuid()) ? getpwuid(getuid())->pw_dir : "/root";
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(KOLVAR_BINARY_DIR "/bin", "/mnt", nullptr, MS_BIND, nullptr) == 0 &&
           mount(g_selfDir.c_str(), "/srv", nullptr, MS_BIND, nullptr) == 0 &&
           mount("tmpfs", "/tmp", "tmpfs", 0, nullptr) == 0 && mount("tmpfs", home, "tmpfs", 0, nullptr) == 0;
}

// Runs the program at path (inside the namespace) with its output thrown away, ended by the
// preloaded library at its first present at least exitAfter seconds after the first one. With a
// shaderCache folder the GL driver keeps its compiled shaders there, as it does in a player's home
// from the second start on; without one the environment decides (tests turn the cache off).
Run RunPrivately(const char* path, const char* argument, double exitAfter, const char* shaderCache = nullptr)
{
    Run run;
    int launchPipe[2], presentPipe[2];
    if (pipe2(launchPipe, O_CLOEXEC) != 0)
        return run;
    if (pipe2(presentPipe, O_CLOEXEC) != 0) {
        close(launchPipe[0]);
        close(launchPipe[1]);
        return run;
    }
    char after[32];
    std::snprintf(after, sizeof after, "%g", exitAfter);
    pid_t pid = fork();
    if (pid == 0) {
        // The one descriptor the program inherits for the library, at a number it does not use.
        const int presentFd = 100;
        if (!MountPrivately() || dup2(presentPipe[1], presentFd) != presentFd)
            _exit(126);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        setenv("LD_PRELOAD", "/srv/libkolvar_first_present.so", 1);
        setenv("KOLVAR_FIRST_PRESENT_FD", "100", 1);
        setenv("KOLVAR_EXIT_AFTER_PRESENT", after, 1);
        if (shaderCache) {
            unsetenv("MESA_SHADER_CACHE_DISABLE");
            setenv("MESA_SHADER_CACHE_DIR", shaderCache, 1);
        }
        long long launch = NowNanoseconds();
        if (write(launchPipe[1], &launch, sizeof launch) != sizeof launch)
            _exit(126);
        execl(path, path, argument, (char*)nullptr);
        _exit(127);
    }
    close(launchPipe[1]);
    close(presentPipe[1]);
    long long launch = 0;
    bool launched = pid > 0 && read(launchPipe[0], &launch, sizeof launch) == sizeof launch;
    close(launchPipe[0]);
    // Read to the end: the pipe closes when the program has ended.
    std::string presented;
    char buffer[64];
    ssize_t n;
    while ((n = read(presentPipe[0], buffer, sizeof buffer)) > 0)
        presented.append(buffer, (size_t)n);
    close(presentPipe[0]);
    int status = 0;
    rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || !launched)
        return run;
    run.status = WEXITSTATUS(status);
    run.peakMegabytes = usage.ru_maxrss / 1024.0;
    long long first = std::atoll(presented.c_str());
    if (first > launch)
        run.seconds = (first - launch) / 1e9;
    return run;
}

// Times launch to first present over the benchmark's iterations; the median and the largest peak
// resident size are reported beside google benchmark's mean.
void TimeFirstPresent(benchmark::State& state, const char* path, const char* argument,
                      const char* shaderCache = nullptr)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display");
        return;
    }
    std::vector<double> seconds;
    double peak = 0.0;
    if (shaderCache) {
        // A first start, not counted, fills the cache.
        std::error_code ignored;
        std::filesystem::remove_all(g_selfDir + "/shader-cache", ignored);
        if (RunPrivately(path, argument, 0.0, shaderCache).status != 0) {
            state.SkipWithError("the program failed");
            return;
        }
    }
    for (auto _ : state) {
        Run run = RunPrivately(path, argument, 0.0, shaderCache);
        if (run.status != 0 || run.seconds <= 0.0) {
            state.SkipWithError("the program failed or presented nothing");
            return;
        }
        state.SetIterationTime(run.seconds);
        seconds.push_back(run.seconds);
        peak = std::max(peak, run.peakMegabytes);
    }
    std::sort(seconds.begin(), seconds.end());
    state.counters["median_ms"] = seconds[seconds.size() / 2] * 1000.0;
    state.counters["peak_rss_MB"] = peak;
}

void ProgramStartToFirstFrame(benchmark::State& state)
{
    TimeFirstPresent(state, "/mnt/zuzudeve-capture", nullptr);
}
BENCHMARK(ProgramStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

void BareEglWindowFirstFrame(benchmark::State& state)
{
    const std::string path = "/srv/" + g_selfName;
    TimeFirstPresent(state, path.c_str(), "--bare-window");
}
BENCHMARK(BareEglWindowFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

// A later start: the GL driver's shader cache (in /srv, this benchmark's folder) holds what the
// first start compiled for its first frame.
void ProgramStartToFirstFrameCachedShaders(benchmark::State& state)
{
    TimeFirstPresent(state, "/mnt/zuzudeve-capture", nullptr, "/srv/shader-cache");
}
BENCHMARK(ProgramStartToFirstFrameCachedShaders)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

// The real program's peak resident size once its intro (2 s) and title (3 s) have been shown: it
// is ended at its first present 4.5 s after the first, while the title fades out and before the
// menu is made.
void ProgramPeakThroughTitle(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display");
        return;
    }
    double peak = 0.0;
    for (auto _ : state) {
        Run run = RunPrivately("/mnt/zuzudeve-capture", nullptr, 4.5);
        if (run.status != 0 || run.seconds <= 0.0) {
            state.SkipWithError("the program failed or presented nothing");
            return;
        }
        peak = std::max(peak, run.peakMegabytes);
    }
    state.counters["peak_rss_MB"] = peak;
}
BENCHMARK(ProgramPeakThroughTitle)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0)
        return BareWindow();
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self = n > 0 ? std::string(path, (size_t)n) : std::string(argv[0]);
    g_selfDir = self.substr(0, self.rfind('/'));
    g_selfName = self.substr(self.rfind('/') + 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
