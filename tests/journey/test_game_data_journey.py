"""A player's first login fetches the game's data files: after ItemsLoaded [94] the server lists two
files of random bytes (GameDataFileList [87]); the client asks for them in chunks of 16384
(GetGameDataChunk [88]), and the first chunk it gets comes corrupted, so that file fails its
digest and is fetched once more. Both files end up in the user data folder equal to the server's
by md5sum, and no partial file is left. Then the menu's start page shows the server's pictures on
the "More games" and tournaments buttons, and the own page its sections."""

import shutil
import subprocess
import tempfile
import time

import journey

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]
SIZES = {"data_a.bin": 40000, "data_b.bin": 70000}
GAME_ID = 28


def logged(world, kind, direction):
    return [e for e in world.log_entries() if e.get("type") == kind and e.get("direction") == direction]


def md5sum(path):
    done = subprocess.run(["md5sum", path], capture_output=True, text=True, check=True)
    return done.stdout.split()[0]


def control(world, line):
    """One line to the development server's control port, and its answer."""
    import socket
    with open(journey.os.path.join(world.folder, "ports")) as f:
        ports = {k: int(v) for k, v in (line.split() for line in f)}
    with socket.create_connection(("127.0.0.1", ports["control"]), timeout=10) as sock:
        stream = sock.makefile("rwb")
        stream.write(line.encode() + b"\n")
        stream.flush()
        return stream.readline().decode().strip()


def log_in(world, width=800, height=480):
    """A client of a new own account, logged in from its login page."""
    assert control(world, "account Nova secret12").startswith("ok")
    client = world.start_client(RAN_BEFORE)
    world.wait_log(lambda e: e.get("type") == 17 and e.get("direction") == "out", 40,
                   "the answer to \"guestLogin\" [17]")
    time.sleep(2)
    for field, text in (("user_login", "Nova"), ("user_password", "secret12")):
        world.click(*journey.widget_centre(field, width, height, page="loginscreen_root"))
        time.sleep(0.5)
        world.type(text)
    world.click(*journey.widget_centre("login_button", width, height, page="loginscreen_root"))
    return client


def shot(name):
    """Where a step's screen is kept for review (beside the build)."""
    return journey.os.path.join(journey.BINARY_DIR, "journey-gamedata-%s.png" % name)


class GameDataJourney(journey.JourneyCase):
    def setUp(self):
        self.packs = tempfile.mkdtemp(prefix="journey-packs-", dir=journey.BINARY_DIR)
        self.addCleanup(shutil.rmtree, self.packs, True)
        for name, size in SIZES.items():
            subprocess.run("head -c %d /dev/urandom > '%s'" % (size, journey.os.path.join(self.packs, name)),
                           shell=True, check=True)

    def run_orientation(self, width, height, tag):
        with journey.World(width, height, server_args=["--packs", self.packs, "--guest-login", "0", "--control", "0"],
                           script=["on 88 fault gamedata-corrupt for 1"]) as world:
            client = log_in(world, width, height)
            world.wait_log(lambda e: e.get("type") == 87 and e.get("direction") == "out", 30,
                           "GameDataFileList [87]")
            folder = "/proc/%d/root%s/.Zuzudeve_Capture" % (client.pid, journey.HOME)
            # Files in name order have the ids 1 and 2.
            wanted = {i + 1: md5sum(journey.os.path.join(self.packs, name)) for i, name in enumerate(sorted(SIZES))}

            def fetched():
                for file_id, digest in wanted.items():
                    path = "%s/data_%d_%d.kmp" % (folder, GAME_ID, file_id)
                    if not journey.os.path.exists(path) or md5sum(path) != digest:
                        return False
                return True
            journey.wait_for(fetched, 60, "both data files, equal to the server's")
            self.assertEqual([], [n for n in journey.os.listdir(folder) if n.endswith(".part")])
            requests = [(e["elements"].get("0"), e["elements"].get("1"), e["elements"].get("2"))
                        for e in logged(world, 88, "in")]
            # The corrupted file is asked for from its start once more, each request at most 16384.
            first = [r for r in requests if r[0] == 1]
            self.assertEqual([(1, 0, 16384), (1, 16384, 16384), (1, 32768, 7232)] * 2, first)
            self.assertTrue(all(0 < r[2] <= 16384 for r in requests))
            self.assertEqual(1, len([e for e in world.log_entries() if e.get("fault") == "gamedata-corrupt"]))

            # The menu over the game: the start page with the server's buttons, then the own page.
            time.sleep(2)
            world.click(*journey.widget_centre("kivo_button", width, height))
            world.wait_log(lambda e: e.get("type") == 52 and e.get("direction") == "out", 10, "ImageAndLink [52]")
            time.sleep(2)
            world.screenshot(shot("start-page-" + tag))
            world.click(*journey.widget_centre("start_me", width, height, page="startscreen_root"))
            time.sleep(2)
            world.screenshot(shot("own-page-" + tag))
            self.assertIsNone(client.poll())
            # Kept beside the build: the menu's fuzz seeds are made from it (fuzz/make_menu_seeds.py).
            shutil.copy(world.log, journey.os.path.join(journey.BINARY_DIR, "journey-gamedata-devserver.log"))
            client.kill()
            client.wait(10)

    # The program's window opens at 800 x 480; the pages at 480 x 800 are drawn by the menu tests.
    def test_data_files_fetched_verified_and_the_server_buttons_shown(self):
        self.run_orientation(800, 480, "landscape")

    def test_a_silent_server_leaves_no_data_file_and_ends_the_download_after_30_s(self):
        with journey.World(server_args=["--packs", self.packs, "--guest-login", "0", "--control", "0"],
                           script=["on 88 fault gamedata-silence"]) as world:
            client = log_in(world)
            world.wait_log(lambda e: e.get("fault") == "gamedata-silence", 40, "the first unanswered chunk")
            folder = "/proc/%d/root%s/.Zuzudeve_Capture" % (client.pid, journey.HOME)
            started = time.monotonic()
            time.sleep(2)
            # Half-way: what came lies in the partial file; nothing has a data file's name.
            names = journey.os.listdir(folder)
            self.assertIn("data_%d_1.kmp.part" % GAME_ID, names)
            self.assertEqual([], [n for n in names if n.startswith("data_") and n.endswith(".kmp")])
            world.screenshot(shot("silence-waiting"))
            # 30 s without a chunk: the download has failed, its partial file is gone and the
            # program goes on.
            journey.wait_for(lambda: not [n for n in journey.os.listdir(folder) if n.startswith("data_")],
                             45 - (time.monotonic() - started), "the partial file to go")
            self.assertGreater(time.monotonic() - started, 25)
            time.sleep(1)
            world.screenshot(shot("silence-given-up"))
            self.assertIsNone(client.poll())
            client.kill()
            client.wait(10)


if __name__ == "__main__":
    journey.unittest.main()
