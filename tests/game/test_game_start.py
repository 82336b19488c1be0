"""The real program under a private /tmp and home (unshare --mount with tmpfs on both) on an X
server of the test's own: it starts with the gem game (its title on the window, its user data
folder made 0700) and shows its intro and title screens; the test then closes its window, as a
window manager's close button would, and the program ends with status 0."""
import hashlib
import os
import shutil
import subprocess
import sys
import time
import unittest
from xml.etree import ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
import private_tmp  # noqa: E402
from test_program_start import BIN_DIR, BINARY, CLOSER, HOME, PrivateServer  # noqa: E402

SCENARIO = private_tmp.SHELL + r'''
set -u
mount --bind "$BIN_DIR" /mnt || exit 90
private_tmp && mount -t tmpfs tmpfs "$HOME_DIR" || exit 90
mkdir /tmp/prog && cp /mnt/zuzudeve-capture /mnt/*.kmp /mnt/*.mp3 /mnt/kivoplay.xml /tmp/prog/ || exit 91
timeout 60 /tmp/prog/zuzudeve-capture >/dev/null 2>/tmp/err & pid=$!
python3 "$CLOSER" $pid "Zuzudeve Capture" 8 & closer=$!
wait $pid; echo "rc=$?"
wait $closer
echo "folder=$(stat -c %a "$HOME_DIR/.Zuzudeve_Capture" 2>/dev/null)"
'''


def window_titles(display):
    out = subprocess.run(["xwininfo", "-display", display, "-root", "-tree"],
                         capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if '"' in line]


def screen(display):
    """The digest of the screen's pixels and whether more than one colour shows."""
    pixels = subprocess.run(["import", "-display", display, "-window", "root", "rgb:-"],
                            capture_output=True).stdout
    if not pixels:
        return None, False
    return hashlib.md5(pixels).hexdigest(), len(set(pixels[i:i + 3] for i in range(0, len(pixels), 3 * 997))) > 1


@unittest.skipUnless(shutil.which("unshare") and shutil.which("Xvfb") and shutil.which("import")
                     and os.path.exists(BINARY), "needs unshare, Xvfb, ImageMagick and the program")
class GameStart(unittest.TestCase):
    def test_starts_with_the_game_and_shows_intro_and_title(self):
        with PrivateServer() as server:
            command = ["unshare", "--mount"]
            if os.geteuid() != 0:
                command.append("--map-root-user")
            command += ["sh", "-c", SCENARIO]
            asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
            env = dict(os.environ, BIN_DIR=os.path.abspath(BIN_DIR), HOME_DIR=HOME, ASAN_OPTIONS=asan, CLOSER=CLOSER,
                       KEEP_TREES=private_tmp.keep_trees(os.path.join(BIN_DIR, "..")),
                       DISPLAY=server.display, EGL_PLATFORM="x11", LIBGL_ALWAYS_SOFTWARE="1",
                       MESA_SHADER_CACHE_DISABLE="true")
            program = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       text=True)
            titles, pictures = set(), set()
            deadline = time.monotonic() + 90
            while program.poll() is None and time.monotonic() < deadline:
                for line in window_titles(server.display):
                    titles.add(line.split('"')[1])
                digest, drawn = screen(server.display)
                if digest and drawn:
                    pictures.add(digest)
                time.sleep(0.2)
            out, err = program.communicate(timeout=30)
        if program.returncode == 90:
            self.skipTest("no private mount namespace here")
        self.assertNotEqual(91, program.returncode, err)
        report = dict(line.partition("=")[::2] for line in out.splitlines())
        self.assertEqual("0", report.get("rc"), err)
        self.assertIn("Zuzudeve Capture", titles)
        self.assertEqual("700", report.get("folder"))
        # The intro and then the title: at least two different drawn screens.
        self.assertGreaterEqual(len(pictures), 2, pictures)

    @unittest.skipUnless(shutil.which("nm"), "needs nm")
    def test_the_program_carries_the_game_and_not_the_stand_in(self):
        symbols = subprocess.run(["nm", "-C", BINARY], capture_output=True, text=True).stdout
        self.assertIn("CGameState::LoadGame()", symbols)
        self.assertNotIn("CKivoHostedGame", symbols)

    def test_the_application_key_is_a_setting_not_part_of_the_program(self):
        key = ElementTree.parse(os.path.join(BIN_DIR, "kivoplay.xml")).find("application").get("key")
        self.assertRegex(key, r"^[a-z0-9]{31}$")
        with open(BINARY, "rb") as program:
            self.assertNotIn(key.encode("ascii"), program.read())


if __name__ == "__main__":
    unittest.main()
