"""What the shop's journeys share: an own account's login from its login page at either screen
size, the way from the game's start screen to the shop, the rows of the shop's lists on screen,
and the screens kept for review. Every click waits for the picture it needs (a reference of
tests/journey/ref/) or for the server's log entry, never for a fixed time alone."""

import os
import shutil
import socket
import time

import journey

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]
SHOTS = os.environ.get("JOURNEY_SHOTS_DIR", os.path.join(journey.BINARY_DIR, "journey-shopping"))
# The rows' pixel sizes (tools/assets/images/menu_art.py): a group header, an item, the gap
# between, an expanded card by screen shape.
HEADER, ROW, GAP = 36, 72, 8
CARD = {"landscape": 216, "portrait": 260}
# The button grid of an expanded card, from the card's top left: 20 in, its foot 14 above the
# card's; cells of one size with gaps of 6, four across in one row (44 high) or two across in two
# rows upright.
GRID = {"landscape": (20, 216 - 14 - 44, 600 - 32, 44, 4, 1), "portrait": (20, 260 - 14 - 94, 432 - 32, 94, 2, 2)}


def shape(size):
    return "portrait" if size[0] < size[1] else "landscape"


def card_cell(size, k):
    """The middle of the k-th shown child of a card's button grid, from the card's top left."""
    x, y, w, h, columns, rows = GRID[shape(size)]
    cw, ch = (w - 6 * (columns - 1)) // columns, (h - 6 * (rows - 1)) // rows
    return (x + (k % columns) * (cw + 6) + cw // 2, y + (k // columns) * (ch + 6) + ch // 2)


def tag(size):
    return "%dx%d" % size


def logged(world, kind, direction):
    return [e for e in world.log_entries() if e.get("type") == kind and e.get("direction") == direction]


def control(world, line):
    """One command on the development server's control channel, its answer."""
    with open(os.path.join(world.folder, "ports"), encoding="ascii") as f:
        ports = dict(l.split() for l in f if l.strip())
    with socket.create_connection(("127.0.0.1", int(ports["control"])), timeout=10) as s:
        s.sendall((line + "\n").encode())
        return s.makefile().readline().strip()


def keep(world, name):
    """The screen now, kept for review beside the build."""
    os.makedirs(SHOTS, exist_ok=True)
    path = world.screenshot(os.path.join(world.folder, name + ".png"))
    shutil.copy(path, os.path.join(SHOTS, name + ".png"))
    return path


def step(test, world, journey_name, name, masks=(), wait=30, limit=200, settle=2.5):
    """A step's screen against its reference, waiting up to `wait` seconds for it (in a
    regeneration `settle` seconds, then the screen becomes the reference), and kept for review."""
    if journey.REGENERATE:
        time.sleep(settle)
        wait = 0
    world.step(test, journey_name, name, masks, wait=wait, limit=limit)
    keep(world, "%s-%s" % (journey_name, name))


def log_in(test, world, size, journey_name, name, password, stats=RAN_BEFORE):
    """A client started, its window given the screen's size, its login page waited for, the
    account's name and password typed and sent; returns the client and its LoginAnswer [6]."""
    before = len(logged(world, 6, "out"))
    connects = len(logged(world, 0, "in"))
    client = world.start_client(stats)
    journey.wait_for(lambda: len(logged(world, 0, "in")) > connects, 40, "Connect [0]")
    # No window manager here: the journey gives the window the screen's size.
    world.xdotool("search", "--sync", "--name", "^Zuzudeve Capture$", "windowsize", str(size[0]), str(size[1]))
    step(test, world, journey_name, "login-" + tag(size), wait=40, settle=8)
    for field, text in (("user_login", name), ("user_password", password)):
        world.click(*journey.widget_centre(field, *size, page="loginscreen_root"))
        time.sleep(0.3)
        world.type(text)
    world.click(*journey.widget_centre("login_button", *size, page="loginscreen_root"))
    journey.wait_for(lambda: len(logged(world, 6, "out")) > before, 30, "LoginAnswer [6]")
    answer = logged(world, 6, "out")[before]
    world.wait_log(lambda e: e.get("type") == 94 and e.get("direction") == "in" and
                   e.get("connection") == answer["connection"], 40, "ItemsLoaded [94]")
    # The game's start screen under the platform button; the welcome toast at its foot and the
    # hint bubble under the button come and go.
    step(test, world, journey_name, "game-" + tag(size), game_masks(size), wait=30, settle=6)
    return client, answer


def game_masks(size):
    width, height = size
    return [(0, height - 110, width, height), (width - 300, 60, width, 180)]


def open_shop(test, world, size, journey_name, masks=()):
    """From the game's start screen: the platform button, the menu's start page, its shop button,
    and the shop page with the coin balance."""
    world.click(*journey.widget_centre("kivo_button", *size))
    step(test, world, journey_name, "start-page-" + tag(size), masks)
    before = len(logged(world, 91, "out"))
    world.click(*journey.widget_centre("start_shop", *size, page="startscreen_root"))
    journey.wait_for(lambda: len(logged(world, 91, "out")) > before, 15, "CoinBalance [91]")
    step(test, world, journey_name, "shop-" + tag(size))


def list_origin(size, name, page):
    """The top left corner of a list on the screen, from its place and size in the description."""
    box = journey.widget_box(name, size[0], size[1], page)
    return (box[0], box[1])


def row_top(origin, groups_before, items_before):
    """The top of a list row below that many group headers and items (each header heads one row)."""
    return origin[1] + (groups_before + 1) * (HEADER + GAP) + items_before * (ROW + GAP)



class OtherPlayer:
    """A second player online beside the program: the development server's test client logged in,
    its pings answered from a thread of its own so that its link stays open."""

    def __init__(self, name=None, password=None):
        import hashlib
        import sys
        import threading
        sys.path.insert(0, os.path.join(journey.SOURCE, "tools", "devserver"))
        from testclient import TestClient
        self.client = TestClient(5000)
        self.client.connect()
        if name:
            digest = hashlib.md5((password + self.client.salt(name)).encode()).hexdigest()
            self.id = self.client.login(name, digest).elements[0]
        else:
            self.id = self.client.login("guest", "0").elements[0]
        self.running = True
        self.thread = threading.Thread(target=self.answer_pings, daemon=True)
        self.thread.start()

    def answer_pings(self):
        while self.running:
            try:
                data = self.client.read_octets(timeout=0.5)
            except TimeoutError:
                continue
            except OSError:
                return
            if data is None:
                return
            import catalogue
            try:
                if catalogue.decode(catalogue.TO_CLIENT, data).type == 44:
                    self.client.send_raw(data)
            except Exception:  # noqa: BLE001 - a message the catalogue cannot read is skipped
                pass

    def close(self):
        self.running = False
        self.thread.join(5)
        self.client.close()
