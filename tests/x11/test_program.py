"""The real program's start: the single-instance lock in a private /tmp and home (unshare --mount
with tmpfs on both), so the machine's own lock file and user data are never touched."""
import os
import pwd
import shutil
import subprocess
import time
import unittest

BINARY = os.path.join(os.environ.get("KOLVAR_BINARY_DIR", "build"), "bin", "zuzudeve-capture")
HOME = pwd.getpwuid(os.getuid()).pw_dir

# Runs inside the private mount namespace. $SETUP prepares /tmp/reda_red.lock; the program then
# runs until it ends or has written its pid into the lock (a complete client keeps running), at
# most 5 s; the report goes to standard output.
SCENARIO = r'''
set -u
# The build may itself lie under /tmp or the home folder: keep the program's folder reachable
# through a bind mount on /mnt before both are covered.
mount --bind "$(dirname "$BINARY")" /mnt || exit 90
BINARY=/mnt/$(basename "$BINARY")
mount -t tmpfs tmpfs /tmp && mount -t tmpfs tmpfs "$HOME_DIR" || exit 90
live=0
eval "$SETUP"
start=$(date +%s%N)
"$BINARY" >/tmp/out 2>/tmp/err &
pid=$!
i=0
while [ $i -lt 50 ] && kill -0 $pid 2>/dev/null && [ "$(cat /tmp/reda_red.lock 2>/dev/null)" != "$pid" ]; do
  sleep 0.1; i=$((i + 1))
done
lock=$(cat /tmp/reda_red.lock 2>/dev/null)
if kill -0 $pid 2>/dev/null; then
  running=1; sleep 0.3; kill $pid 2>/dev/null
else
  running=0
fi
wait $pid; rc=$?
end=$(date +%s%N)
[ "$live" != 0 ] && kill $live && wait $live
echo "pid=$pid"
echo "rc=$rc"
echo "running=$running"
echo "ms=$(( (end - start) / 1000000 ))"
echo "lock=$lock"
echo "live=$live"
echo "holder=$(cat /tmp/holder 2>/dev/null)"
echo "target=$(cat /tmp/target 2>/dev/null)"
echo "link=$( [ -L /tmp/reda_red.lock ] && echo yes || echo no)"
echo "err=$(tr '\n' ' ' </tmp/err)"
'''

# A live copy of the program that does nothing: started under ptrace, it stops at its first
# instruction with /proc/<pid>/exe already the program. Its pid goes to the file named by the second
# argument and to /tmp/holder; a SIGTERM to this script ends both.
HOLDER = r'''
import ctypes, os, signal, sys
pid = os.fork()
if pid == 0:
    ctypes.CDLL(None).ptrace(0, 0, None, None)  # PTRACE_TRACEME
    os.execv(sys.argv[1], [sys.argv[1]])
    os._exit(127)
os.waitpid(pid, 0)
def end(*_):
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    sys.exit(0)
signal.signal(signal.SIGTERM, end)
for path in (sys.argv[2], "/tmp/holder"):
    with open(path, "w") as out:
        out.write(str(pid))
signal.alarm(30)
signal.signal(signal.SIGALRM, end)
signal.pause()
'''

# Starts the holder, writing its pid to $1, and waits until it has.
HOLD = ('hold() { python3 -c "$HOLDER" "$BINARY" "$1" & live=$!; i=0; '
        'while [ ! -s /tmp/holder ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done; }; ')


def run_scenario(setup, display=None):
    command = ["unshare", "--mount"]
    if os.geteuid() != 0:
        command.append("--map-root-user")
    command += ["sh", "-c", SCENARIO]
    env = dict(os.environ, SETUP=HOLD + setup, BINARY=BINARY, HOME_DIR=HOME, HOLDER=HOLDER)
    if display:
        env["DISPLAY"] = display
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=30)
    if done.returncode == 90:
        raise unittest.SkipTest("no private mount namespace here")
    report = {}
    for line in done.stdout.splitlines():
        key, _, value = line.partition("=")
        report[key] = value
    return report


def top_level_windows(display):
    out = subprocess.run(["xwininfo", "-display", display, "-root", "-children"],
                         capture_output=True, text=True).stdout
    return sorted(line.split()[0] for line in out.splitlines() if line.strip().startswith("0x"))


class PrivateServer:
    """An X server of this test's own, so that windows other tests open in parallel on the shared
    one do not count; it picks a free display number itself (-displayfd)."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x480x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.process.kill()
            raise unittest.SkipTest("no private X server")
        self.display = ":" + number
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=10)


@unittest.skipUnless(shutil.which("unshare") and os.path.exists(BINARY), "needs unshare and the program")
class SingleInstance(unittest.TestCase):
    def test_second_instance_exits_at_once_without_a_window(self):
        with PrivateServer() as server:
            before = top_level_windows(server.display)
            report = run_scenario("hold /tmp/reda_red.lock", server.display)
            after = top_level_windows(server.display)
        self.assertNotEqual(report["holder"], "")
        self.assertEqual(report["rc"], "0")
        self.assertEqual(report["running"], "0")
        self.assertLess(int(report["ms"]), 1000)
        self.assertEqual(report["lock"], report["holder"])
        # It left before the factory: nothing printed, no window made.
        self.assertEqual(report["err"].strip(), "")
        self.assertEqual(after, before)

    def test_stale_empty_or_garbage_lock_is_taken_over(self):
        setups = {
            "dead pid": "sh -c 'exit 0' & dead=$!; wait $dead; printf %s $dead > /tmp/reda_red.lock",
            "empty": ": > /tmp/reda_red.lock",
            "abc": "printf abc > /tmp/reda_red.lock",
            "absent": ":",
            # Live, but another program: init, and a process that took over a stale id.
            "init": "printf 1 > /tmp/reda_red.lock",
            "other program": "sleep 30 & live=$!; printf %s $live > /tmp/reda_red.lock",
        }
        for name, setup in setups.items():
            with self.subTest(name):
                report = run_scenario(setup)
                self.assertEqual(report["lock"], report["pid"])
                self.assertIn(report["rc"], ("0", "143"))  # ended, or stopped by the scenario

    def test_planted_link_is_not_followed(self):
        # The link leads to a file naming a live copy of the program: followed, it would hold.
        report = run_scenario("hold /tmp/target; ln -s /tmp/target /tmp/reda_red.lock")
        self.assertNotEqual(report["holder"], "")
        self.assertEqual(report["target"], report["holder"])
        self.assertEqual(report["link"], "no")
        self.assertEqual(report["lock"], report["pid"])


if __name__ == "__main__":
    unittest.main()
