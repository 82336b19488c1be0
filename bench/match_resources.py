#!/usr/bin/python3
"""Resources of match_client in a match against the development server's bot, read by hand:
the peak RSS over a whole match, and the CPU the client uses while it waits on the opponent's turn
(from 3 s after the last input) next to a bare EGL program that clears and presents an 800 x 480
window at the rate given (the engine's idle pacing, 4 frames a second, by default).

Usage: bench/match_resources.py [build dir] [--rate N]"""
import argparse
import ctypes
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
WINDOW = 3.0   # seconds after the last input before the CPU is read
SPAN = 10.0    # seconds of CPU read


def cpu_seconds(pid):
    """User and system time of a process and its threads, in seconds."""
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def peak_rss_mb(pid):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith('VmHWM:'):
                return int(line.split()[1]) / 1024.0
    return None


def bare_egl(display, rate, seconds):
    """A child process that clears and presents at the rate: its CPU seconds over the span and its
    peak RSS in MB (what the software GL driver alone costs)."""
    code = r'''
import ctypes, sys, time
x11 = ctypes.CDLL('libX11.so.6'); egl = ctypes.CDLL('libEGL.so.1'); gl = ctypes.CDLL('libGLESv2.so.2')
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XCreateSimpleWindow.restype = ctypes.c_ulong
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
for name in ('eglGetDisplay', 'eglCreateWindowSurface', 'eglCreateContext'):
    getattr(egl, name).restype = ctypes.c_void_p
egl.eglGetDisplay.argtypes = [ctypes.c_void_p]
egl.eglInitialize.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
egl.eglChooseConfig.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]
egl.eglCreateWindowSurface.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
egl.eglCreateContext.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
egl.eglMakeCurrent.argtypes = [ctypes.c_void_p] * 4
egl.eglSwapBuffers.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
d = x11.XOpenDisplay(None)
w = x11.XCreateSimpleWindow(d, x11.XDefaultRootWindow(d), 0, 0, 800, 480, 0, 0, 0)
x11.XMapWindow(d, w); x11.XFlush(d)
ed = egl.eglGetDisplay(d)
assert egl.eglInitialize(ed, None, None)
attribs = (ctypes.c_int * 5)(0x3040, 4, 0x3024, 8, 0x3038)  # renderable ES2, red 8
config = ctypes.c_void_p(); n = ctypes.c_int()
assert egl.eglChooseConfig(ed, attribs, ctypes.byref(config), 1, ctypes.byref(n)) and n.value == 1
surface = egl.eglCreateWindowSurface(ed, config, w, None)
egl.eglBindAPI(0x30A0)
context = egl.eglCreateContext(ed, config, None, (ctypes.c_int * 3)(0x3098, 2, 0x3038))
assert egl.eglMakeCurrent(ed, surface, surface, context)
gl.glClearColor.argtypes = [ctypes.c_float] * 4
rate, seconds = float(sys.argv[1]), float(sys.argv[2])
def frame():
    gl.glClearColor(0.1, 0.2, 0.3, 1.0); gl.glClear(0x4000); egl.eglSwapBuffers(ed, surface)
for _ in range(int(rate * 2)):  # past the first frames, as the client is
    frame(); time.sleep(1.0 / rate)
start = time.process_time()
end = time.monotonic() + seconds
while time.monotonic() < end:
    frame(); time.sleep(1.0 / rate)
import resource
print(time.process_time() - start, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0)
'''
    env = dict(os.environ, DISPLAY=display.name, EGL_PLATFORM='x11', LIBGL_ALWAYS_SOFTWARE='1',
               MESA_SHADER_CACHE_DISABLE='true')
    out = subprocess.run([sys.executable, '-c', code, str(rate), str(seconds)], env=env, capture_output=True,
                         text=True, timeout=seconds + 60)
    if out.returncode != 0:
        raise RuntimeError(out.stderr)
    cpu, rss = out.stdout.split()[-2:]
    return float(cpu), float(rss)


def main():
    p = argparse.ArgumentParser()
    p.add_argument('build', nargs='?', default=os.path.join(SOURCE, 'build'))
    p.add_argument('--rate', type=float, default=4.0)
    args = p.parse_args()
    os.environ.setdefault('KOLVAR_SOURCE_DIR', SOURCE)
    os.environ['KOLVAR_BINARY_DIR'] = os.path.abspath(args.build)
    sys.path.insert(0, os.path.join(SOURCE, 'tests', 'match'))
    import matchdriver as m

    # The bot lets its turns run out (31 s each), so the client waits on it after every move.
    server = m.bot_server(mode='timeout', seat0='client', first='client')
    display = m.Display(800, 480)
    client = m.Client(display, server.ports['lobby'])
    try:
        if not m.wait_for(lambda: client.said('logged in as guest'), 30):
            raise RuntimeError('no login: %s' % client.lines)
        if not m.wait_for(lambda: (client.quick_play(), m.wait_for(lambda: client.said('match started'), 3))[1], 40):
            raise RuntimeError('no match')
        match = m.BotMatch(server, client, 0)
        # One move of the client, then the bot's long turn.
        if not m.wait_for(lambda: match.follow() is not None and match.board is not None and client.grid(), 30):
            raise RuntimeError('no board')
        deadline = time.monotonic() + 60
        while match.follow() < 1 and time.monotonic() < deadline:
            i, j, d = match.pick(match.board.all_valid())
            client.swap(i, j, d, match.board.neighbour(i, j, d))
            last_input = time.monotonic()
            m.wait_for(lambda: match.follow() >= 1, 4)
        if match.follow() < 1:
            raise RuntimeError('the move did not reach the bot')
        time.sleep(max(0.0, last_input + WINDOW - time.monotonic()))
        pid = client.process.pid
        before = cpu_seconds(pid)
        time.sleep(SPAN)
        waiting = cpu_seconds(pid) - before
        # Then the match to its end, for the peak.
        match.play(600)
        peak = peak_rss_mb(pid)
        reference, reference_rss = bare_egl(display, args.rate, SPAN)
    finally:
        client.stop()
        display.stop()
        server.stop()
    print('peak RSS of the client over the match: %.1f MB (goal: under 64 MB); of the bare EGL program: %.1f MB'
          % (peak, reference_rss))
    print('CPU while waiting on the opponent: %.3f s over %.0f s (%.1f %%)' % (waiting, SPAN, 100 * waiting / SPAN))
    print('bare EGL clear and present at %.1f Hz: %.3f s over %.0f s (%.1f %%)' % (
        args.rate, reference, SPAN, 100 * reference / SPAN))
    print('ratio: %.2f (goal: within 1.5)' % (waiting / reference if reference > 0 else float('inf')))
    return 0


if __name__ == '__main__':
    sys.exit(main())
