"""What the journeys share: a world of their own and the helpers that drive the real program in it.

Each journey test runs twice over: outside, it starts itself again inside
`unshare --net --mount --map-root-user` (a network with only lo, up) and passes when that run
passes; inside (JOURNEY_INSIDE set) it builds the world: a private Xvfb, the development server
on 127.0.0.1:5000 (the default of kivoplay.xml) with its log, and the device mock on a private
bus (an abstract socket, so it is reachable through a private /tmp). Each client runs in its own
`unshare --mount` with a tmpfs on /tmp (the source and build trees bound back where they lie
under it) and on the home folder; X is reached through its abstract socket, so clients share the
display.

Screens are compared with `compare -metric AE -fuzz 3%` against tests/journey/ref/<journey>-<step>.png,
with the animated regions painted out of both; JOURNEY_REGENERATE=1 writes the references instead
(tests/journey/mkrefs), for review.
"""

import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KOLVAR_SOURCE_DIR", os.path.abspath(os.path.join(HERE, "..", "..")))
BINARY_DIR = os.environ.get("KOLVAR_BINARY_DIR", os.path.join(SOURCE, "build"))
BIN_DIR = os.path.join(BINARY_DIR, "bin")
# JOURNEY_PROGRAM: another build of the program (a sanitizer build, say) with its packs beside it.
PROGRAM = os.environ.get("JOURNEY_PROGRAM") or os.path.join(BIN_DIR, "zuzudeve-capture")
DEVSERVER = os.path.join(SOURCE, "tools", "devserver", "devserver.py")
REF_DIR = os.path.join(HERE, "ref")
PYTHON = "/usr/bin/python3"


def _sanitized(binary_dir):
    try:
        with open(os.path.join(binary_dir, "CMakeCache.txt"), encoding="utf-8") as f:
            return any(l.strip() == "KOLVAR_SANITIZE:BOOL=ON" for l in f)
    except OSError:
        return False


# A sanitizer build runs the program several times slower; its journeys get that much longer
# (the CTest time-out of that build is raised to match).
SLOWDOWN = 3 if _sanitized(BINARY_DIR) else 1
# How much longer than on an idle machine a wait for a screen, a window or a log entry may take:
# a parallel CTest run crowds the clients (and a sanitizer build is slower again). A wait ends as
# soon as what it waits for shows, so only a failing journey spends the extra time.
PATIENCE = 3 * SLOWDOWN
HOME = pwd.getpwuid(os.getuid()).pw_dir
INSIDE = os.environ.get("JOURNEY_INSIDE") == "1"
REGENERATE = os.environ.get("JOURNEY_REGENERATE") == "1"
FUZZ = "3%"

sys.path.insert(0, os.path.join(SOURCE, "tests", "app"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "dbus"))
import private_tmp  # noqa: E402
import stats_fixture  # noqa: E402

# In a client's own mount namespace: private /tmp and home, the stored settings planted, then the
# program from the build folder; its settings are copied out once it ends, its exit status is the
# shell's.
CLIENT = private_tmp.SHELL + r'''
set -u
private_tmp && mount -t tmpfs tmpfs "$HOME_DIR" || exit 90
data="$HOME_DIR/.Zuzudeve_Capture"
if [ -n "$STATS" ]; then
  mkdir -m 700 "$data" && echo "$STATS" | base64 -d > "$data/stats.dat" && chmod 600 "$data/stats.dat"
fi
if [ -n "$FILES" ]; then
  mkdir -p -m 700 "$data" && cp "$FILES"/* "$data"/ || exit 90
fi
"$PROGRAM"
status=$?
cp "$data/stats.dat" "$OUT_DIR/stats.dat" 2>/dev/null
exit $status
'''


def needs():
    """Why the journeys cannot run here, or None."""
    for tool in ("unshare", "Xvfb", "xdotool", "import", "compare", "convert", "dbus-daemon", "ip"):
        if not shutil.which(tool):
            return "needs " + tool
    if not os.path.exists(PROGRAM):
        return "needs the program (build it first)"
    return None


def run_inside(test):
    """From outside: the test's own method once more in a world of its own; its output on failure."""
    reason = needs()
    if reason:
        test.skipTest(reason)
    name = "%s.%s" % (type(test).__module__, test.id().split(".", 1)[1])
    command = ["unshare", "--net", "--mount", "--map-root-user", "sh", "-c",
               'ip link set lo up || exit 90; exec "$0" -m unittest -v "$1"', PYTHON, name]
    # A regenerating run sleeps out every wait in full.
    # Only a failing journey runs into it; a crowded machine (a parallel CTest run beside the match
    # tests) can stretch a passing one well past twice its idle time.
    seconds = getattr(test, "INSIDE_SECONDS", 400) * SLOWDOWN * (2 if REGENERATE else 1)
    # Inside, the journey fails where it stands shortly before its time is up, so that its output
    # says what it was waiting for.
    env = dict(os.environ, JOURNEY_INSIDE="1", PYTHONDONTWRITEBYTECODE="1", JOURNEY_TELL_AFTER=str(seconds - 15))
    try:
        done = subprocess.run(command, cwd=HERE, env=env, capture_output=True, text=True, timeout=seconds)
    except subprocess.TimeoutExpired as late:
        def text(out):
            return out.decode(errors="replace") if isinstance(out, bytes) else (out or "")
        test.fail("the journey did not end in %d s\n%s%s" % (seconds, text(late.stdout), text(late.stderr)))
    if done.returncode == 90:
        test.skipTest("no private network namespace here")
    test.assertEqual(0, done.returncode, done.stdout + done.stderr)


class Client(subprocess.Popen):
    """A client's shell, in a session of its own: killing it ends the program it runs as well,
    which would otherwise outlive the journey and keep drawing."""

    def kill(self):
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


class World:
    """Inside: the X server, the development server and the device mock; then the clients."""

    def __init__(self, width=800, height=480, server_args=(), script=()):
        """script: lines of the development server's --script."""
        self.width, self.height = width, height
        self.server_args = list(server_args)
        self.script = list(script)
        self.clients = []

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="journey-", dir=BINARY_DIR)
        self.processes = []
        read_end, write_end = os.pipe()
        # No key repeat (-r): xdotool presses and releases each key at once, but on a crowded
        # machine the release may come late enough for the server to repeat the key, a letter
        # typed twice or a second back key.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "%dx%dx24" % (self.width, self.height), "-nolisten", "tcp", "-noreset", "-r"],
                                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            self.display = ":" + numbers.readline().strip()
        self.processes.append(xvfb)
        self.log = os.path.join(self.folder, "devserver.log")
        ports = os.path.join(self.folder, "ports")
        if self.script:
            script = os.path.join(self.folder, "script")
            with open(script, "w", encoding="ascii") as f:
                f.write("\n".join(self.script) + "\n")
            self.server_args += ["--script", script]
        with open(os.path.join(self.folder, "devserver.err"), "w") as err:
            server = subprocess.Popen([PYTHON, DEVSERVER, "--port", "5000", "--game-port", "5001", "--log",
                                       self.log, "--ports-file", ports, "--state", self.folder] + self.server_args,
                                      stdout=subprocess.DEVNULL, stderr=err)
        self.processes.append(server)
        wait_for(lambda: os.path.exists(ports), 20, "the development server")
        from mock_device import PrivateBus
        self.bus_folder = os.path.join(self.folder, "bus")
        os.mkdir(self.bus_folder)
        self.bus = PrivateBus(self.bus_folder).__enter__()
        return self

    def __exit__(self, *exc):
        for client in self.clients:
            client.kill()
            client.wait(10)
        self.bus.__exit__()
        for p in reversed(self.processes):
            p.terminate()
            p.wait(10)
        if not exc[0]:
            shutil.rmtree(self.folder, ignore_errors=True)

    def env(self, **extra):
        env = dict(self.bus.env(), DISPLAY=self.display, EGL_PLATFORM="x11", LIBGL_ALWAYS_SOFTWARE="1",
                   MESA_SHADER_CACHE_DISABLE="true", HOME_DIR=HOME, PROGRAM=PROGRAM,
                   KEEP_TREES=private_tmp.keep_trees(BINARY_DIR, self.folder))
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
        env["ASAN_OPTIONS"] = asan
        env.update(extra)
        return env

    def start_client(self, stats=(), files=None, **env):
        """A client with the stored settings given as stats_fixture entries ("0:NAME=VALUE");
        files: a folder whose files are planted in the user data folder beside them; env: more of
        its environment."""
        import base64
        planted = base64.b64encode(stats_fixture.encode(list(stats))).decode() if stats else ""
        out_dir = os.path.join(self.folder, "client%d" % len(self.clients))
        os.mkdir(out_dir)
        with open(os.path.join(out_dir, "output"), "w") as out:
            client = Client(["unshare", "--mount", "sh", "-c", CLIENT],
                            env=self.env(STATS=planted, OUT_DIR=out_dir, FILES=files or "", **env),
                            stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        client.out_dir = out_dir
        self.clients.append(client)
        return client

    def stats(self, client):
        """The stored settings a client left when it ended, as {name: (type, value)}."""
        with open(os.path.join(client.out_dir, "stats.dat"), "rb") as f:
            return read_stats(f.read())

    # ---- the development server's log ----

    def log_entries(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            text = f.read()
        # The server may be half-way through writing its last line: only whole lines count.
        return [json.loads(line) for line in text.split("\n")[:-1] if line.strip()]

    def wait_log(self, match, seconds, what):
        """The first log entry for which match(entry) holds, waiting up to seconds."""
        found = []

        def seen():
            found[:] = [e for e in self.log_entries() if match(e)]
            return bool(found)
        wait_for(seen, seconds, what)
        return found[0]

    # ---- input ----

    def xdotool(self, *args):
        """Runs xdotool on the journey's display; what it printed."""
        return subprocess.run(["xdotool"] + list(args), env=self.env(), check=True, capture_output=True,
                              text=True).stdout

    def move(self, x, y):
        """The pointer to (x, y). xdotool's --sync waits for the pointer to get there, but when it
        is there already no motion comes and xdotool waits some 15 s in vain: long enough for a
        toast to run out before the click that follows."""
        here = self.xdotool("getmouselocation", "--shell")
        where = dict(line.split("=", 1) for line in here.split() if "=" in line)
        if (where.get("X"), where.get("Y")) != (str(x), str(y)):
            self.xdotool("mousemove", "--sync", str(x), str(y))

    def click(self, x, y):
        self.move(x, y)
        self.xdotool("mousedown", "1")
        time.sleep(0.15)
        self.xdotool("mouseup", "1")

    def type(self, text):
        self.xdotool("type", "--delay", "60", text)

    def key(self, name):
        self.xdotool("key", name)

    # ---- screens ----

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True,
                       capture_output=True)
        return path

    def painted(self, source, masks, k):
        """source with the masked rects painted out (source itself without any)."""
        if not masks:
            return source
        out = os.path.join(self.folder, "masked%d.png" % k)
        draw = []
        for x0, y0, x1, y1 in masks:
            draw += ["-draw", "rectangle %d,%d %d,%d" % (x0, y0, x1, y1)]
        subprocess.run(["convert", source, "-fill", "black"] + draw + [out], check=True)
        return out

    def difference(self, path, reference, masks=(), painted_reference=None):
        """Pixels that differ by more than the fuzz, with the masked rects painted out of both
        (painted_reference: the reference already painted so)."""
        painted = [self.painted(path, masks, 0), painted_reference or self.painted(reference, masks, 1)]
        done = subprocess.run(["compare", "-metric", "AE", "-fuzz", FUZZ] + painted + ["null:"],
                              capture_output=True, text=True)
        try:
            return int(float(done.stderr.split()[0]))
        except (IndexError, ValueError):
            return -1

    def screenshot_part(self, path, crop=None):
        """The screen, or with crop=(x, y, width, height) that part of it."""
        if not crop:
            return self.screenshot(path)
        # Cropped as it is taken: one program run less for each look, which counts on a crowded machine.
        x, y, w, h = crop
        subprocess.run(["import", "-display", self.display, "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                        "+repage", path], check=True, capture_output=True)
        return path

    def step(self, test, journey, step, masks=(), wait=0.0, limit=0, crop=None, again=None, again_every=5.0):
        """The screen (or its crop rect) at a named step against its reference: waits up to `wait`
        seconds for a match (limit: differing pixels allowed), calling `again` (the input that
        leads there, when it may land too early to count) every `again_every` seconds without one.
        With JOURNEY_REGENERATE the screen becomes the reference."""
        reference = os.path.join(REF_DIR, "%s-%s.png" % (journey, step))
        shot = os.path.join(self.folder, "%s-%s.png" % (journey, step))
        if REGENERATE:
            if wait:
                time.sleep(wait)
            os.makedirs(REF_DIR, exist_ok=True)
            self.screenshot_part(reference, crop)
            return
        test.assertTrue(os.path.exists(reference), "no reference %s (run tests/journey/mkrefs)" % reference)
        deadline = time.monotonic() + wait * PATIENCE
        retry = time.monotonic() + again_every
        painted_reference = self.painted(reference, masks, 1)
        while True:
            self.screenshot_part(shot, crop)
            differ = self.difference(shot, reference, masks, painted_reference)
            if 0 <= differ <= limit or time.monotonic() >= deadline:
                break
            if again and time.monotonic() >= retry:
                again()
                retry = time.monotonic() + again_every
            time.sleep(0.5)
        test.assertTrue(0 <= differ <= limit, "%s-%s: %d pixels differ from %s (screen kept in %s)"
                        % (journey, step, differ, reference, shot))


def wait_for(condition, seconds, what, patient=True):
    """Until condition() holds: seconds is what an idle machine needs, stretched by PATIENCE
    (patient=False: a try that is made again, which waits just that long)."""
    if patient:
        seconds *= PATIENCE
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    raise AssertionError("waited %g s for %s" % (seconds, what))


def settle(look, good, seconds, every=0.5):
    """look() again every `every` seconds until good(what it saw) holds or the time (stretched by
    PATIENCE) is up; what it saw last, for the caller's own assertions."""
    deadline = time.monotonic() + seconds * PATIENCE
    while True:
        seen = look()
        if good(seen) or time.monotonic() >= deadline:
            return seen
        time.sleep(every)


def read_stats(data):
    """stats.dat's entries as {name: (type, value)}."""
    result = {}
    for entry in stats_fixture.decode(data):
        kind, _, rest = entry.partition(":")
        name, _, value = rest.partition("=")
        result[name] = (int(kind), value)
    return result


def _out_of_time(signum, frame):
    # Raised where the journey stands: its traceback says what it was waiting for, and the world
    # still ends its clients and servers on the way out.
    raise AssertionError("the journey ran out of time")


class JourneyCase(unittest.TestCase):
    """A journey test: outside, it runs itself inside a world of its own."""

    def run(self, result=None):
        if INSIDE:
            if os.environ.get("JOURNEY_TELL_AFTER"):
                signal.signal(signal.SIGALRM, _out_of_time)
                signal.alarm(max(1, int(float(os.environ["JOURNEY_TELL_AFTER"]))))
            try:
                return super().run(result)
            finally:
                signal.alarm(0)
        # Outside, each test method is replaced by the run of itself inside.
        method = getattr(self, self._testMethodName)
        setattr(self, self._testMethodName, lambda: run_inside(self))
        try:
            return super().run(result)
        finally:
            setattr(self, self._testMethodName, method)


def widget_box(name, width=800, height=480, page=None):
    """(x, y, w, h) in pixels of a widget of the shipped menu screen, by the screen description's
    own numbers (fractions of the area, offsets from the parent's corner); None when not there."""
    import xml.etree.ElementTree as ET
    layout = ET.parse(os.path.join(SOURCE, "assets", "menu", "menu_root.xml")).getroot()
    area = next(a for a in layout.findall("area") if a.get("width") == str(width))

    def walk(element, ox, oy, inside):
        for child in element.findall("element"):
            pos, size = child.find("position"), child.find("size")
            x = ox + (float(pos.get("x")) * width if pos is not None else 0)
            y = oy + (float(pos.get("y")) * height if pos is not None else 0)
            here = inside or page is None or child.get("name") == page
            if here and child.get("name") == name:
                return (x, y, float(size.get("w")) * width, float(size.get("h")) * height)
            found = walk(child, x, y, here)
            if found:
                return found
        return None
    return walk(area, 0.0, 0.0, False)


def widget_centre(name, width=800, height=480, page=None):
    """Where on screen the middle of a widget of the shipped menu screen lies."""
    box = widget_box(name, width, height, page)
    return (int(box[0] + box[2] / 2), int(box[1] + box[3] / 2)) if box else None


def widget_rect(name, width=800, height=480, page=None):
    """Where on screen a widget of the shipped menu screen lies, as (x0, y0, x1, y1)."""
    box = widget_box(name, width, height, page)
    return (int(box[0]), int(box[1]), int(box[0] + box[2]), int(box[1] + box[3])) if box else None
