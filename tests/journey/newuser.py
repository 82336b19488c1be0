"""A new user's whole journey on the real program (the test_new_user_*_journey.py files run it at
800 x 480 and at 480 x 800): a fresh home and /tmp, the guest button, the start screen, quick play and the waiting box, a whole match against the
development server's bot won by clicks (the driver follows the seed and the bot's moves in the
server's log with the server's own board model and clicks a greedy swap at the gem centres), the
result, the match chat, the platform button back to the start screen, a second quick play up to
its match, and the window closed (status 0). Every step's screen is kept for review
(JOURNEY_SHOTS_DIR, else beside the build)."""

import copy
import os
import shutil
import sys
import time

import journey

sys.path.insert(0, os.path.join(journey.SOURCE, "tests", "match"))
sys.path.insert(0, os.path.join(journey.SOURCE, "tools", "devserver"))
import board as board_rules  # noqa: E402

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]
SIZE = 10
CLOSER = os.path.join(journey.SOURCE, "tests", "app", "close_window.py")
SHOTS = os.environ.get("JOURNEY_SHOTS_DIR", os.path.join(journey.BINARY_DIR, "journey-newuser"))
# The centres of the gems (0, 0) and (9, 9) on screen, by screen size: the board's layout puts
# column i from the left and row j from the bottom.
GRIDS = {(800, 480): (374, 439, 773, 40), (480, 800): (39, 772, 438, 373)}


def screen_centre(name, width, height, screen):
    """The middle of a widget of one of the game's screens, in the layout for the screen's shape."""
    import xml.etree.ElementTree as ET
    tree = ET.parse(os.path.join(journey.SOURCE, "assets", "minigame", screen))
    layouts = [e for e in tree.getroot() if e.tag in ("area", "layout")] or [tree.getroot()]
    portrait = height > width
    chosen = layouts[0]
    for layout in layouts:
        w, h = layout.get("width"), layout.get("height")
        if w and h and (int(h) > int(w)) == portrait:
            chosen = layout
            break
    element = next(e for e in chosen.iter("element") if e.get("name") == name)
    pos, size = element.find("position"), element.find("size")
    return (int((float(pos.get("x")) + float(size.get("w")) / 2) * width),
            int((float(pos.get("y")) + float(size.get("h")) / 2) * height))


def logged(world, kind, direction):
    return [e for e in world.log_entries() if e.get("type") == kind and e.get("direction") == direction]


def events(world, name):
    return [e for e in world.log_entries() if e.get("event") == name]


class Match:
    """The board as the server's log tells it; the client's turns chosen greedily and clicked."""

    def __init__(self, world, seat=0):
        self.world, self.seat = world, seat
        self.board = None
        self.seen = 0
        self.grid = GRIDS[(world.width, world.height)]

    def centre(self, i, j):
        x0, y0, x9, y9 = self.grid
        return (round(x0 + i * (x9 - x0) / (SIZE - 1)), round(y0 + j * (y9 - y0) / (SIZE - 1)))

    def follow(self, boards):
        if self.board is None:
            seeds = events(self.world, "bot-seed")
            if not seeds:
                return
            self.board = board_rules.Board(SIZE, seeds[-1]["seed"])
            self.board.fill()
        for e in boards[self.seen:]:
            self.board.move(e["seat"], *e["move"])
        self.seen = len(boards)

    def cells(self, move):
        i, j, d = move
        return sorted([(i, j), tuple(self.board.neighbour(i, j, d))])

    def choose(self):
        def gain(move):
            trial = copy.deepcopy(self.board)
            trial.move(self.seat, *move)
            return trial.count(self.seat)
        moves = self.board.all_valid()
        return max(moves, key=gain) if moves else None

    def play(self, test, seconds, shot):
        """Plays until the bot says the match is over; the screen after the first two own moves."""
        deadline = time.monotonic() + seconds
        own = 0
        while time.monotonic() < deadline:
            entries = self.world.log_entries()
            if any(e.get("event") == "bot-over" for e in entries):
                return
            boards = [e for e in entries if e.get("event") == "bot-board"]
            self.follow(boards)
            if self.board is None or self.seen % 2 != self.seat:
                time.sleep(0.2)
                continue
            # The client takes its turn once the bot's move has settled on its screen.
            time.sleep(1.0)
            move = self.choose()
            test.assertIsNotNone(move, "no swap left on the board")
            i, j, d = move
            target = self.board.neighbour(i, j, d)
            # Clicks made while the last cascade still falls are not taken: the swap is clicked
            # again until the server sees it.
            for _ in range(8):
                self.world.click(*self.centre(i, j))
                time.sleep(0.2)
                self.world.click(*self.centre(*target))
                try:
                    journey.wait_for(lambda: len(events(self.world, "bot-board")) > self.seen, 3, "",
                                     patient=False)
                    break
                except AssertionError:
                    pass
            test.assertGreater(len(events(self.world, "bot-board")), self.seen,
                               "the server never saw the move %s" % (move,))
            made = events(self.world, "bot-board")[self.seen]
            # The same swap may be told from either of its two gems.
            test.assertEqual((self.seat, self.cells(move)), (made["seat"], self.cells(made["move"])))
            own += 1
            if own == 2:
                shot("match-swapped")
        test.fail("the match did not end in %d s" % seconds)


class NewUserJourney(journey.JourneyCase):
    """The journey at one screen size; its test files name the size."""

    def journey(self, width, height, faults=(), sound=True):
        """faults: the development server's --fault values, on every link; without sound the
        client's ALSA knows no device at all."""
        name = "%dx%d" % (width, height) + "".join("-" + f.split()[0] for f in faults)
        os.makedirs(SHOTS, exist_ok=True)
        with journey.World(width, height, server_args=["--bot", "--bot-wait", "1", "--bot-mode", "first",
                                                       "--bot-think", "0.3"]
                           + [a for f in faults for a in ("--fault", f)]) as world:
            def shot(step):
                path = world.screenshot(os.path.join(world.folder, "%s-%s.png" % (name, step)))
                shutil.copy(path, os.path.join(SHOTS, "%s-%s.png" % (name, step)))

            client = world.start_client(RAN_BEFORE, **({} if sound else {"ALSA_CONFIG_PATH": "/dev/null"}))
            journey.wait_for(lambda: logged(world, 0, "in"), 40, "Connect [0]")
            # The window asks for the whole screen; with no window manager on the test's X server
            # the journey gives it the screen's size, as one would.
            world.xdotool("search", "--sync", "--name", "^Zuzudeve Capture$", "windowsize", str(width), str(height))
            world.step(self, "newuser", "login-%dx%d" % (width, height), wait=20, limit=200)
            shot("login")
            world.click(*journey.widget_centre("guest_login_button", width, height, page="loginscreen_root"))
            world.wait_log(lambda e: e.get("type") == 94 and e.get("direction") == "in", 30, "ItemsLoaded [94]")
            time.sleep(2)
            shot("start")

            quick = screen_centre("quickplay-button", width, height, "minigamestartscreen.xml")
            world.click(*quick)
            world.wait_log(lambda e: e.get("type") == 7 and e.get("direction") == "in", 20, "EnterRoom [7]")
            shot("waiting")
            world.wait_log(lambda e: e.get("type") == 46 and e.get("direction") == "in", 40, "GameReady [46]")
            time.sleep(2.5)
            shot("match")
            Match(world).play(self, 110, shot)
            over = events(world, "bot-over")[0]
            self.assertEqual((0, "cells"), (over["winner"], over["why"]))
            world.wait_log(lambda e: e.get("type") == 15 and e.get("direction") == "in", 20, "GameResult [15]")
            time.sleep(2.5)
            shot("result")

            world.click(*screen_centre("result-close", width, height, "minigameresults_win.xml"))
            time.sleep(3)
            shot("chat")
            # The chat's back arrow leads to the menu's start page in its in-match form, whose leave
            # button ends the match: the overlay closes over the game's start screen.
            world.click(*journey.widget_centre("back", width, height, page="chat_root"))
            time.sleep(2)
            shot("chat-back")
            world.click(*journey.widget_centre("leave", width, height, page="startscreen_root"))
            time.sleep(2.5)
            shot("back")

            world.click(*quick)
            journey.wait_for(lambda: len(logged(world, 46, "in")) >= 2, 40, "the second GameReady [46]")
            time.sleep(2.5)
            shot("second-match")
            self.assertIsNone(client.poll())
            closer = journey.subprocess.Popen([journey.PYTHON, CLOSER, str(client.pid), "Zuzudeve Capture", "0"],
                                              env=world.env())
            client.wait(30)
            closer.wait(10)
            self.assertEqual(0, client.returncode)
