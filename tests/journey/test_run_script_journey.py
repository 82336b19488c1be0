"""tools/run.sh as a new user runs it, on a machine with no X display: with the build folder already
made it starts a virtual X server (and says in one line how to see it), the development server on
127.0.0.1:5000 with its bot and the game's window. Ctrl+C (SIGINT to the whole process group, as a
terminal sends it) ends all three; a second run starts at once (no stale lock, no busy port) and
closing its window ends it with status 0. After each run no process of it is left and both ports
are free."""

import os
import re
import selectors
import signal
import socket
import subprocess
import time

import journey
import private_tmp  # from tests/app, on the path journey sets

RUN = os.path.join(journey.SOURCE, "tools", "run.sh")
CLOSER = os.path.join(journey.SOURCE, "tests", "app", "close_window.py")
WINDOW = "Zuzudeve Capture"
PORTS = (5000, 5001)


def started_by(mark):
    """Live processes whose environment carries a run's mark: whatever the run started, even one
    that left its process group (zombies not yet reaped count as ended)."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if mark not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/stat" % name) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    continue
        except OSError:
            continue
        found.append(int(name))
    return found


def port_free(port):
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def port_open(port):
    with socket.socket() as s:
        s.settimeout(1)
        return s.connect_ex(("127.0.0.1", port)) == 0


def stop_group(process):
    """Whatever is left of a run that a failed check left running."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except OSError:
            pass
        process.wait(10)


class Run:
    """One tools/run.sh in a process group of its own; its output read line by line."""

    def __init__(self, home):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=home, BUILD_DIR=journey.BINARY_DIR, ASAN_OPTIONS=":".join(
            filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"])))
        self.mark = "RUN_SCRIPT_JOURNEY=%d-%d" % (os.getpid(), time.monotonic_ns())
        env[self.mark.split("=")[0]] = self.mark.split("=")[1]
        self.process = subprocess.Popen(["bash", RUN], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.lines = []
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.process.stdout, selectors.EVENT_READ)
        self.buffer = b""

    def read(self, seconds):
        """Reads what the script wrote for up to seconds (less when it ended)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not self.selector.select(timeout=max(0.0, deadline - time.monotonic())):
                break
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                break
            self.buffer += chunk
            *done, self.buffer = self.buffer.split(b"\n")
            self.lines += [line.decode("utf-8", "replace") for line in done]

    def wait_line(self, pattern, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for line in self.lines:
                found = re.search(pattern, line)
                if found:
                    return found
            if self.process.poll() is not None:
                self.read(0.5)
                break
            self.read(0.5)
        raise AssertionError("no line matching %r in:\n%s" % (pattern, "\n".join(self.lines)))

    def windows(self, display):
        found = subprocess.run(["xdotool", "search", "--name", "^%s$" % WINDOW], capture_output=True,
                               text=True, env=dict(os.environ, DISPLAY=display))
        return found.stdout.split()

    def finish(self, seconds):
        deadline = time.monotonic() + seconds
        while self.process.poll() is None and time.monotonic() < deadline:
            self.read(0.5)
        self.read(0.2)
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait(10)
            raise AssertionError("run.sh did not end:\n" + "\n".join(self.lines))
        return self.process.returncode


class RunScriptJourney(journey.JourneyCase):
    def start(self, home):
        run = Run(home)
        self.addCleanup(stop_group, run.process)
        display = run.wait_line(r"Xvfb (:\d+) .*to see it: ", 120).group(1)
        run.wait_line(r"^Development server on 127\.0\.0\.1:5000", 30)
        journey.wait_for(lambda: run.windows(display), 30, "the game's window")
        self.assertTrue(port_open(5000))
        self.assertIsNone(run.process.poll())
        return run, display

    def assert_all_gone(self, run):
        journey.wait_for(lambda: not started_by(run.mark.encode()), 10, "the run's processes to end")
        for port in PORTS:
            self.assertTrue(port_free(port), "port %d is still busy" % port)

    def test_ctrl_c_stops_all_and_a_second_run_starts_at_once_and_ends_with_its_window(self):
        # A new user's machine: an empty home and /tmp, no X display.
        home = journey.HOME
        self.assertEqual(0, private_tmp.mount(journey.BINARY_DIR))
        subprocess.run(["mount", "-t", "tmpfs", "tmpfs", home], check=True)

        run, display = self.start(home)
        time.sleep(2)
        os.killpg(run.process.pid, signal.SIGINT)
        self.assertEqual(130, run.finish(30), "\n".join(run.lines))
        self.assert_all_gone(run)

        again, display = self.start(home)
        closer = subprocess.Popen([journey.PYTHON, CLOSER, str(again.process.pid), WINDOW, "1"],
                                  env=dict(os.environ, DISPLAY=display))
        self.assertEqual(0, again.finish(60), "\n".join(again.lines))
        closer.wait(10)
        self.assert_all_gone(again)
        # The game kept its settings in the user's own home.
        self.assertTrue(os.path.exists(os.path.join(home, ".Zuzudeve_Capture", "stats.dat")))


if __name__ == "__main__":
    journey.unittest.main()
