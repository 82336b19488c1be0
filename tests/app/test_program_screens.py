"""The real program's first seconds on an X server of the test's own, in landscape and, with its
window resized, in portrait: a screenshot series of the intro's logo and the title (compared by
simple image properties; copies in build/screenshots), and the welcome sound, captured by ALSA's
file plugin, starting with the intro."""
import os
import signal
import shutil
import subprocess
import tempfile
import time
import unittest

import private_tmp
import xshot
from test_program_start import BIN_DIR, BINARY, HOME

BUILD_DIR = os.path.abspath(os.environ.get("KOLVAR_BINARY_DIR", "../../build"))
SHOTS = os.path.join(BUILD_DIR, "screenshots")
WINDOW_NAME = "^Zuzudeve Capture$"
RATE, CHANNELS = 44100, 2

# Inside a private mount namespace, as the start-up test does: the program's folder copied into a
# private /tmp and a private home, then the program itself.
SCENARIO = private_tmp.SHELL + r'''
set -u
mount --bind "$BIN_DIR" /mnt || exit 90
private_tmp && mount -t tmpfs tmpfs "$HOME_DIR" || exit 90
mkdir /tmp/prog && cp /mnt/zuzudeve-capture /mnt/*.kmp /mnt/kivoplay.xml /tmp/prog/ || exit 91
exec timeout 30 /tmp/prog/zuzudeve-capture >/dev/null 2>/dev/null
'''


def start_server(width, height):
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height), "-nolisten",
         "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    if not number:
        process.kill()
        process.wait()
        raise unittest.SkipTest("no private X server")
    return process, ":" + number


def find_window(display):
    done = subprocess.run(["xdotool", "search", "--name", WINDOW_NAME], capture_output=True, text=True,
                          env=dict(os.environ, DISPLAY=display))
    ids = done.stdout.split()
    return int(ids[0]) if ids else None


def first_sound_byte(path, start):
    """The offset of the first byte of sound (not silence) at or after start, or None."""
    try:
        with open(path, "rb") as capture:
            capture.seek(start)
            data = capture.read()
    except FileNotFoundError:
        return None, start
    stripped = data.lstrip(b"\0")
    if stripped:
        return start + len(data) - len(stripped), start + len(data)
    return None, start + len(data)


def sound_span(path):
    """Seconds from the capture's first sample of sound to its last."""
    with open(path, "rb") as capture:
        data = capture.read()
    frame = 2 * CHANNELS
    first = len(data) - len(data.lstrip(b"\0"))
    last = len(data.rstrip(b"\0"))
    return max(0, last // frame - first // frame) / RATE


def sox_levels(path):
    """sox's peak and RMS levels (dB) of the raw capture."""
    done = subprocess.run(["sox", "-t", "raw", "-r", str(RATE), "-e", "signed", "-b", "16", "-c", str(CHANNELS),
                           path, "-n", "stats"], capture_output=True, text=True)
    levels = {}
    for line in done.stderr.splitlines():
        for key in ("Pk lev dB", "RMS lev dB"):
            if line.startswith(key):
                levels[key] = float(line.split()[-1])
    return levels


@unittest.skipUnless(shutil.which("unshare") and shutil.which("Xvfb") and shutil.which("xdotool")
                     and shutil.which("sox") and os.path.exists(BINARY),
                     "needs unshare, Xvfb, xdotool, sox and the program")
class ProgramScreens(unittest.TestCase):
    def run_start(self, width, height):
        """Runs the program on a width x height server, its window made that size; returns the
        screenshots by name, the time the logo was first seen, the time sound was first captured
        (both from the program's launch) and the capture's path."""
        server, display = start_server(width, height)
        self.addCleanup(lambda: (server.terminate(), server.wait(timeout=10)))
        scratch = tempfile.mkdtemp(prefix="screens.", dir=BUILD_DIR)
        self.addCleanup(shutil.rmtree, scratch, True)
        capture = os.path.join(scratch, "capture.raw")
        config = os.path.join(scratch, "asound.conf")
        with open(config, "w") as out:
            out.write('pcm.!default {\n  type file\n  slave.pcm "null"\n  file "%s"\n  format "raw"\n}\n' % capture)

        command = ["unshare", "--mount"]
        if os.geteuid() != 0:
            command.append("--map-root-user")
        command += ["sh", "-c", SCENARIO]
        # See the start-up test: the GL driver's compiled code is not the program's leak.
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
        env = dict(os.environ, BIN_DIR=os.path.abspath(BIN_DIR), HOME_DIR=HOME, ASAN_OPTIONS=asan,
                   KEEP_TREES=private_tmp.keep_trees(BUILD_DIR),
                   ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:" + config, DISPLAY=display,
                   EGL_PLATFORM="x11", LIBGL_ALWAYS_SOFTWARE="1", MESA_SHADER_CACHE_DISABLE="true")
        launched = time.monotonic()
        program = subprocess.Popen(command, env=env, start_new_session=True, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)

        def stop():
            if program.poll() is None:
                os.killpg(program.pid, signal.SIGTERM)
            program.wait(timeout=20)
        self.addCleanup(stop)

        screen = xshot.Display(display)
        self.addCleanup(screen.close)
        # The central part of the window, away from the loading picture in the lower right corner.
        box = (width // 4, height // 6, width // 2, height * 2 // 3)
        window = window_at = None
        resized = False
        logo_at = sound_at = None
        sound_offset = None
        read_to = 0
        deadline = launched + 20
        while (logo_at is None or sound_at is None) and time.monotonic() < deadline:
            if program.poll() is not None:
                self.assertNotIn(program.returncode, (90, 91), "no private namespace for the program")
                break
            if window is None:
                window = find_window(display)
                window_at = time.monotonic() - launched
            if window is not None and not resized:
                subprocess.run(["xdotool", "windowsize", str(window), str(width), str(height)],
                               env=dict(os.environ, DISPLAY=display), check=True)
                resized = True
            if window is not None and logo_at is None:
                centre = screen.grab(window, *box)
                if centre is not None and centre.stats(lit=8)["lit"] > 0.002:
                    logo_at = time.monotonic() - launched
            if sound_at is None:
                sound_offset, read_to = first_sound_byte(capture, read_to)
                if sound_offset is not None:
                    sound_at = time.monotonic() - launched
            time.sleep(0.002)
        self.assertIsNotNone(logo_at, "the intro's logo never appeared")

        # The intro: the logo grows whole by 1.0 s, darkens to black from 1.5 to 2.0 s; the
        # title fades in over 0.5 s and is shown to 2.5 s. A series of screenshots over those 4
        # seconds, read by what they show rather than by when they were taken (the machine's
        # load moves the frames about).
        series = []
        while time.monotonic() < launched + logo_at + 4.0:
            shot = screen.grab(window, 0, 0, width, height)
            if shot is not None:
                series.append(shot)
            time.sleep(0.08)
        return series, window_at, logo_at, sound_at, capture

    def pick_series(self, series, width, height):
        """The brightest logo, a dark shot after it and the brightest title after that."""
        for shot in series:
            self.assertEqual((width, height), (shot.width, shot.height))
        summaries = [shot.summary() for shot in series]
        def black_edges(shot):
            bands = [(0, 0, width, height // 10), (0, height - height // 10, width, height)]
            return all(shot.stats(*band, lit=4)["lit"] == 0 for band in bands)
        # The logo on black (the title's first faded frames light the edges too).
        logos = [i for i, (mean, lit) in enumerate(summaries) if 0.02 < lit < 0.5 and black_edges(series[i])]
        self.assertTrue(logos, "no screenshot of the logo")
        logo = max(logos, key=lambda i: summaries[i][0])
        titles = [i for i, (mean, lit) in enumerate(summaries) if lit > 0.9 and i > logo]
        self.assertTrue(titles, "no screenshot of the title after the logo")
        # Between them, the darkening of the intro's end and the start of the title's fade.
        darks = [i for i in range(logo + 1, titles[0]) if summaries[i][0] < 0.5 * summaries[logo][0]]
        self.assertTrue(darks, "no dark screenshot between the logo and the title: %s" % summaries)
        title = max(titles, key=lambda i: summaries[i][0])
        shots = {"intro": series[logo], "intro-dark": series[darks[0]], "title": series[title]}
        for name, shot in shots.items():
            shot.save_ppm(os.path.join(SHOTS, "program-start-%dx%d-%s.ppm" % (width, height, name)))
        return shots

    def check_series(self, series, width, height):
        shots = self.pick_series(series, width, height)
        intro, title = shots["intro"], shots["title"]

        # The logo sits in the middle on black: lit, but away from every edge.
        logo = intro.stats()
        self.assertGreater(logo["lit"], 0.02)
        self.assertLess(logo["lit"], 0.5)
        left, top, right, bottom = intro.lit_box()
        self.assertGreater(left, width // 10)
        self.assertLess(right, width - width // 10)
        self.assertGreater(top, height // 10)
        self.assertLess(bottom, height - height // 10)
        for corner in [(0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)]:
            self.assertEqual((0, 0, 0), intro.pixel(*corner), corner)

        # The title's background covers the whole window, to every edge, in its blue and violet.
        whole = title.stats()
        self.assertGreater(whole["lit"], 0.9)
        self.assertGreater(whole["b"], whole["g"])
        for band in [(0, 0, width, height // 10), (0, height - height // 10, width, height),
                     (0, 0, width // 10, height), (width - width // 10, 0, width, height)]:
            self.assertGreater(title.stats(*band, lit=16)["lit"], 0.9, band)
        # Over it, in the middle, the title's golden letters.
        gold = sum(1 for r, g, b in title.region(0, height * 2 // 5, width, height * 3 // 5) if r > 180 and b < 120)
        self.assertGreater(gold, 200)
        return shots

    def check_sound(self, window_at, logo_at, sound_at, capture):
        self.assertIsNotNone(sound_at, "no sound in the capture")
        # The intro starts the sound on its first update; its first picture reaches the screen
        # after the software renderer has built its drawing code, which takes a few hundred
        # milliseconds on an idle machine (0.25 to 0.35 s measured) and up to a second on a
        # loaded one. So the sound may lead the logo by that much, but never trail it by more
        # than 0.1 s, and nothing sounds before the window is there (the loading of the packs is
        # silent).
        self.assertGreater(sound_at, window_at)
        self.assertLess(sound_at, logo_at + 0.1, (logo_at, sound_at))
        self.assertGreater(sound_at, logo_at - 1.5, (logo_at, sound_at))
        # The whole jingle, at its own speed: as long as sox reads the shipped (IMA ADPCM) file.
        jingle = os.path.join(BUILD_DIR, "assets", "sounds", "intro", "kl-welcome.wav")
        length = float(subprocess.run(["soxi", "-D", jingle], capture_output=True, text=True).stdout or "nan")
        self.assertAlmostEqual(length, sound_span(capture), delta=0.1)
        levels = sox_levels(capture)
        self.assertGreater(levels.get("Pk lev dB", -200), -20, levels)
        self.assertGreater(levels.get("RMS lev dB", -200), -60, levels)

    def test_landscape_start(self):
        series, *times, capture = self.run_start(800, 480)
        self.check_series(series, 800, 480)
        self.check_sound(*times, capture)

    def test_portrait_start(self):
        series, *times, capture = self.run_start(480, 800)
        shots = self.check_series(series, 480, 800)
        # In portrait the window is taller than the landscape background: the vertical one is used.
        title = shots["title"]
        self.assertGreater(title.stats(0, 700, 480, 800, lit=16)["lit"], 0.9)
        self.check_sound(*times, capture)


if __name__ == "__main__":
    unittest.main()
