// Start-up of the real program: from its launch until its window is up and the program has left
// through its own exit (the window is asked to close, as a window manager's close button does, as
// soon as it appears; the program would otherwise go on into its intro and menu), next to a bare
// EGL window program of our own that clears and presents once; both run the same way, in a private mount namespace with
// tmpfs on /tmp and the home folder, so the lock file and the user data stay off the machine's
// own. The real program's peak resident size is reported too. Needs DISPLAY.
#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string g_self;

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

// Runs the command in a private mount namespace (the program's folder bound on /mnt, this
// benchmark's folder on /srv, the window-closing script's folder on /opt, tmpfs on /tmp and the
// home folder) and waits; the exit status, or -1. Everything the command needs is bound before
// the tmpfs goes over /tmp, so a checkout under /tmp runs it too.
int RunPrivately(const std::string& command)
{
    const char* home = getpwuid(getuid()) ? getpwuid(getuid())->pw_dir : "/root";
    std::string script = "mount --bind \"$BIN_DIR\" /mnt && mount --bind \"$SELF_DIR\" /srv && "
                         "mount --bind \"$SCRIPT_DIR\" /opt && "
                         "mount -t tmpfs tmpfs /tmp && mount -t tmpfs tmpfs '" +
                         std::string(home) + "' && { " + command + "; }";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("BIN_DIR", KOLVAR_BINARY_DIR "/bin", 1);
        setenv("SELF_DIR", g_self.substr(0, g_self.rfind('/')).c_str(), 1);
        setenv("SCRIPT_DIR", KOLVAR_SOURCE_DIR "/tests/app", 1);
        execlp("unshare", "unshare", "--mount", "sh", "-c", script.c_str(), (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void ProgramStartToFirstFrame(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) {
        if (RunPrivately("/mnt/zuzudeve-capture >/dev/null 2>&1 & p=$!; " KOLVAR_PYTHON
                         " /opt/close_window.py $p 'Zuzudeve Capture' 0; wait $p") != 0) {
            state.SkipWithError("the program failed");
            return;
        }
    }
    // The largest resident size of any finished child so far: the program's, run first.
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["peak_rss_MB"] = usage.ru_maxrss / 1024.0;
}
BENCHMARK(ProgramStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BareEglWindowFirstFrame(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display");
        return;
    }
    // The benchmark's own folder is bound on /srv, out of the way of the tmpfs mounts.
    std::string command = "/srv/" + g_self.substr(g_self.rfind('/') + 1) + " --bare-window";
    for (auto _ : state) {
        if (RunPrivately(command) != 0) {
            state.SkipWithError("the bare window failed");
            return;
        }
    }
}
BENCHMARK(BareEglWindowFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0)
        return BareWindow();
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    g_self = n > 0 ? std::string(path, (size_t)n) : std::string(argv[0]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
