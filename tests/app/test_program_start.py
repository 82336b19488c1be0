"""The real program's start-up under a private /tmp and home (unshare --mount with tmpfs on both)
and an X server of the test's own: the settings a launch writes, the user id, and the packs whose
absence ends the start or does not."""
import base64
import os
import pwd
import re
import shutil
import subprocess
import unittest

import private_tmp
import stats_fixture

BIN_DIR = os.path.join(os.environ.get("KOLVAR_BINARY_DIR", "../../build"), "bin")
BINARY = os.path.join(BIN_DIR, "zuzudeve-capture")
CLOSER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "close_window.py")
HOME = pwd.getpwuid(os.getuid()).pw_dir

# Inside the private namespace: the program's folder is copied into the private /tmp without the
# files named in $REMOVE, $STATS (base64) is planted as the stored settings, the program runs $RUNS
# times, each run closed through its window (as a window manager's close button would) $CLOSE_AFTER
# seconds after it appeared, since after the title the menu waits for the player; each run's exit
# status, then each run's stats.dat (base64) are reported.
SCENARIO = private_tmp.SHELL + r'''
set -u
mount --bind "$BIN_DIR" /mnt || exit 90
private_tmp && mount -t tmpfs tmpfs "$HOME_DIR" || exit 90
mkdir /tmp/prog && cp /mnt/zuzudeve-capture /mnt/*.kmp /mnt/kivoplay.xml /tmp/prog/ || exit 91
for f in $REMOVE; do rm -f "/tmp/prog/$f"; done
data="$HOME_DIR/.Zuzudeve_Capture"
if [ -n "$STATS" ]; then
  mkdir -m 700 "$data" && echo "$STATS" | base64 -d > "$data/stats.dat"
fi
i=0
while [ $i -lt "$RUNS" ]; do
  timeout 30 /tmp/prog/zuzudeve-capture >/dev/null 2>/tmp/err & pid=$!
  python3 "$CLOSER" $pid "Zuzudeve Capture" "$CLOSE_AFTER" & closer=$!
  wait $pid; echo "rc$i=$?"
  wait $closer
  rm -f /tmp/reda_red.lock
  echo "stats$i=$(base64 -w0 "$data/stats.dat" 2>/dev/null)"
  i=$((i + 1))
done
echo "mode=$(stat -c %a "$data/stats.dat" 2>/dev/null)"
'''


class PrivateServer:
    """An Xvfb of this test's own on a display number it picks itself (-displayfd)."""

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


def top_level_windows(display):
    out = subprocess.run(["xwininfo", "-display", display, "-root", "-children"],
                         capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if line.strip().startswith("0x")]


def settings(encoded):
    """The stored settings as {name: (type, value)}."""
    result = {}
    for entry in stats_fixture.decode(base64.b64decode(encoded)):
        kind, _, rest = entry.partition(":")
        name, _, value = rest.partition("=")
        result[name] = (int(kind), value)
    return result


DEFAULTS = {
    "__Kivo_Sounds_Mute": (1, "0"),
    "__Kivo_Sounds_Volume": (0, "80"),
    "__Kivo_Music_Mute": (1, "0"),
    "__Kivo_Music_Volume": (0, "80"),
    "__Kivo_Vibrations": (1, "1"),
    "__Kivo_TimesLaunched": (0, "1"),
    "__Kivo_ThemeName": (2, "devudizu-rizad"),
    "__Kivo_NotificationFilter": (0, "0"),
}

USER_ID = re.compile(r"^f0[0-9a-f]{30}0f$")


@unittest.skipUnless(shutil.which("unshare") and shutil.which("Xvfb") and os.path.exists(BINARY),
                     "needs unshare, Xvfb and the program")
class ProgramStart(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = PrivateServer().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__()

    def run_program(self, runs=1, remove=(), stats=b"", close_after=1.0):
        command = ["unshare", "--mount"]
        if os.geteuid() != 0:
            command.append("--map-root-user")
        command += ["sh", "-c", SCENARIO]
        # In the sanitizer build the program's own leaks are checked by the in-process application
        # tests; here the GL driver's compiled shader code keeps blocks the leak checker cannot
        # attribute to any library, which would turn every clean exit into status 1.
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
        env = dict(os.environ, BIN_DIR=os.path.abspath(BIN_DIR), HOME_DIR=HOME, RUNS=str(runs),
                   KEEP_TREES=private_tmp.keep_trees(os.path.join(BIN_DIR, "..")),
                   ASAN_OPTIONS=asan, CLOSER=CLOSER, CLOSE_AFTER=str(close_after),
                   REMOVE=" ".join(remove), STATS=base64.b64encode(stats).decode(),
                   DISPLAY=self.server.display, EGL_PLATFORM="x11", LIBGL_ALWAYS_SOFTWARE="1",
                   MESA_SHADER_CACHE_DISABLE="true")
        done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=120)
        if done.returncode == 90:
            self.skipTest("no private mount namespace here")
        self.assertNotEqual(91, done.returncode, done.stderr)
        report = {}
        for line in done.stdout.splitlines():
            key, _, value = line.partition("=")
            report[key] = value
        return report

    def test_first_launch_writes_the_defaults_and_the_next_counts_on(self):
        report = self.run_program(runs=2)
        self.assertEqual("0", report["rc0"])
        self.assertEqual("0", report["rc1"])
        first, second = settings(report["stats0"]), settings(report["stats1"])
        for name, value in DEFAULTS.items():
            self.assertEqual(value, first.get(name), name)
        self.assertEqual((0, "2"), second["__Kivo_TimesLaunched"])
        # No IMEI here: the generated id has its form and stays from one launch to the next.
        kind, uid = first["__Kivo_UID"]
        self.assertEqual(2, kind)
        self.assertRegex(uid, USER_ID)
        self.assertEqual(first["__Kivo_UID"], second["__Kivo_UID"])
        self.assertEqual("600", report["mode"])
        self.assertEqual([], top_level_windows(self.server.display))

    def test_two_fresh_homes_get_different_ids(self):
        ids = {settings(self.run_program()["stats0"])["__Kivo_UID"][1] for _ in range(2)}
        self.assertEqual(2, len(ids))

    def test_stored_volumes_are_read_and_clamped(self):
        stored = stats_fixture.encode(["0:__Kivo_Sounds_Volume=-2500", "0:__Kivo_Music_Volume=150",
                                       "0:__Kivo_TimesLaunched=6", "2:__Kivo_ThemeName=nope"])
        after = settings(self.run_program(stats=stored)["stats0"])
        self.assertEqual((0, "75"), after["__Kivo_Sounds_Volume"])
        self.assertEqual((0, "100"), after["__Kivo_Music_Volume"])
        self.assertEqual((0, "7"), after["__Kivo_TimesLaunched"])
        # A theme without a pack falls back to the default, which is stored.
        self.assertEqual((2, "devudizu-rizad"), after["__Kivo_ThemeName"])

    def test_missing_platform_sounds_end_the_start_silently(self):
        report = self.run_program(remove=["ruvuvovavo.kmp"])
        self.assertEqual("0", report["rc0"])
        # The start failed before the settings were applied, after the store and the language were
        # made: the exit still saves the store, with the language choice and nothing applied.
        stored = settings(report["stats0"])
        self.assertNotIn("__Kivo_TimesLaunched", stored)
        self.assertEqual((2, "en"), stored.get("__Kivo_Language_kivolanguage"))
        self.assertEqual([], top_level_windows(self.server.display))

    def test_missing_achievements_do_not_end_the_start(self):
        report = self.run_program(remove=["achievements.kmp"])
        self.assertEqual("0", report["rc0"])
        self.assertEqual(DEFAULTS["__Kivo_TimesLaunched"], settings(report["stats0"])["__Kivo_TimesLaunched"])

    def test_missing_language_ends_the_start(self):
        report = self.run_program(remove=["kivolanguage_en.kmp"])
        self.assertEqual("0", report["rc0"])
        self.assertEqual([], top_level_windows(self.server.display))


if __name__ == "__main__":
    unittest.main()
