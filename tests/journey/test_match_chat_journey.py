"""Two guests in one match through the development server, side by side on a display twice as
wide: A opens the match chat with the platform button, types "hello" and presses Return, which
sends ChatMessage [64] kind 2; B's platform button shows the chat notifier; B opens the chat and
sees A's line in white and its own answer in amber; B opens A's details from the avatar list and
blocks A (BlockUser [76]); A's program ends, and B's chat shows A's leaving as an information
line. The screens are kept beside the build for review."""

import subprocess
import time

import journey

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]
WIDTH, HEIGHT = 800, 480
WHITE, AMBER, INFO = (255, 255, 255), (255, 192, 0), (47, 155, 206)
# The backlog of the chat page (landscape) inside a window, and its first two lines.
BACKLOG = (68, 96, 476, 236)
# The first avatar of the players' column, and how far the details scroll when their second row
# opens: not at all, card and second row fit the slide area.
FIRST_AVATAR = (572 + 88, 160 + 4 + 32)
SCROLLED = 0


def start_screen_centre(name, screen="minigamestartscreen.xml"):
    x, y, w, h = start_screen_box(name, screen)
    return (x + w // 2, y + h // 2)


def start_screen_box(name, screen="minigamestartscreen.xml", width=WIDTH, height=HEIGHT):
    """(x, y, w, h) in pixels of an element of the game's screen at that size."""
    import xml.etree.ElementTree as ET
    tree = ET.parse(journey.os.path.join(journey.SOURCE, "assets", "minigame", screen))
    area = next(a for a in tree.getroot().iter("area") if a.get("width") == str(width))
    element = next(e for e in area.iter("element") if e.get("name") == name)
    pos, size = element.find("position"), element.find("size")
    return (int(float(pos.get("x")) * width), int(float(pos.get("y")) * height),
            int(float(size.get("w")) * width), int(float(size.get("h")) * height))


def around(centre, half=24):
    """The square of side 2 * half about a point, as (x, y, w, h)."""
    return (centre[0] - half, centre[1] - half, 2 * half, 2 * half)


def shot(step):
    return journey.os.path.join(journey.BINARY_DIR, "journey-chat-%s.png" % step)


def logged(world, kind, direction):
    return [e for e in world.log_entries() if e.get("type") == kind and e.get("direction") == direction]


def lines(path, backlog=BACKLOG):
    """The rows of the white and of the amber lines in a chat backlog."""
    return pixels(path, backlog, WHITE), pixels(path, backlog, AMBER)


def windows(world):
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Zuzudeve"], env=world.env(),
                          capture_output=True, text=True)
    return [w for w in done.stdout.split()]


def pixels(path, rect, colour, tolerance=24):
    """The rows (y) of the pixels in rect whose colour lies within tolerance of colour."""
    x, y, w, h = rect
    done = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8",
                           "txt:-"], capture_output=True, text=True, check=True)
    rows = []
    for line in done.stdout.splitlines()[1:]:
        where, _, rest = line.partition(":")
        values = rest.split("(", 1)[1].split(")", 1)[0].split(",")
        rgb = [float(v) for v in values[:3]]
        if all(abs(a - b) <= tolerance for a, b in zip(rgb, colour)):
            rows.append(int(where.split(",")[1]))
    return rows


class Client:
    """One program and its window's offset on the wide display."""

    JOURNEY, WIDTH, HEIGHT = "chat", WIDTH, HEIGHT

    def __init__(self, world, x):
        self.world, self.x = world, x

    def box(self, name, page=None, dy=0):
        """A widget of the shipped menu screen in this window, as (x, y, w, h), dy pixels lower."""
        x, y, w, h = journey.widget_box(name, self.WIDTH, self.HEIGHT, page)
        return (int(x), int(y) + dy, int(w), int(h))

    def shows(self, test, step, box, wait=6, limit=60):
        """Waits until the part box (x, y, w, h) of this window looks as that step's reference:
        what the next click needs is up."""
        x, y, w, h = box
        self.world.step(test, self.JOURNEY, step, wait=wait, limit=limit, crop=(self.x + x, y, w, h))

    def click(self, x, y):
        self.world.click(self.x + x, y)
        time.sleep(0.4)

    def widget(self, name, page=None):
        x, y = journey.widget_centre(name, page=page)
        self.click(x, y)

    def crop(self, step):
        path = shot(step)
        whole = path + ".whole.png"
        self.world.screenshot(whole)
        subprocess.run(["convert", whole, "-crop", "%dx%d+%d+0" % (WIDTH, HEIGHT, self.x), "+repage", path],
                       check=True)
        journey.os.remove(whole)
        return path


class MatchChatJourney(journey.JourneyCase):

    def test_two_guests_chat_and_block_in_a_match(self):
        with journey.World(width=2 * WIDTH, height=HEIGHT) as world:
            program_a = world.start_client(RAN_BEFORE)
            journey.wait_for(lambda: len(windows(world)) == 1, 40, "A's window")
            first = windows(world)[0]
            program_b = world.start_client(RAN_BEFORE)
            journey.wait_for(lambda: len(windows(world)) == 2, 40, "B's window")
            second = next(w for w in windows(world) if w != first)
            world.xdotool("windowmove", second, str(WIDTH), "0")
            a, b = Client(world, 0), Client(world, WIDTH)
            journey.wait_for(lambda: len(logged(world, 0, "in")) >= 2, 40, "a Connect [0] from each")
            # Each login page has to be up before its button takes a click.
            for side, client in (("a", a), ("b", b)):
                world.step(self, "chat", "login-" + side, wait=40, limit=200, crop=(client.x, 0, WIDTH, HEIGHT))
            for client in (a, b):
                client.widget("guest_login_button", page="loginscreen_root")
            journey.wait_for(lambda: len(logged(world, 94, "in")) >= 2, 40, "ItemsLoaded [94] from each")
            # Each start page has to be up (no loading dialog over it) before quick play takes a click.
            for side, client in (("a", a), ("b", b)):
                client.shows(self, "quick-play-" + side, start_screen_box("quickplay-button"), limit=100)
            for client in (a, b):
                client.click(*start_screen_centre("quickplay-button"))
            journey.wait_for(lambda: len(logged(world, 46, "in")) >= 2, 40, "GameReady [46] from each")
            a.shows(self, "spot-a", a.box("kivo_button_match_spot"))

            # A: the platform button opens a guest's match chat; a typed line and Return send it.
            a.widget("kivo_button_match_spot")  # the platform button in a match
            a.shows(self, "field-a", a.box("chat_textfield", page="chat_root"))
            a.widget("chat_textfield", page="chat_root")
            world.type("hello")
            world.key("Return")
            sent = world.wait_log(lambda e: e.get("type") == 64 and e.get("direction") == "in"
                                  and e["elements"].get("0") == 2, 20, "A's ChatMessage [64] kind 2")
            self.assertEqual("hello", sent["elements"].get("1"))
            time.sleep(1.5)
            b.crop("notifier")
            a.crop("sender")

            # B opens the chat: A's line in the default colour, its own answer in the own colour.
            b.widget("kivo_button_match_spot")  # the platform button in a match
            b.shows(self, "field-b", b.box("chat_textfield", page="chat_root"))
            b.widget("chat_textfield", page="chat_root")
            world.type("hi")
            world.key("Return")
            world.wait_log(lambda e: e.get("type") == 64 and e.get("direction") == "in"
                           and e["elements"].get("1") == "hi", 20, "B's answer [64]")
            # Both lines drawn, A's above B's answer.
            white, amber = journey.settle(lambda: lines(b.crop("lines")),
                                          lambda seen: len(seen[0]) > 20 and len(seen[1]) > 20
                                          and min(seen[0]) < min(seen[1]), 20)
            self.assertGreater(len(white), 20, "A's line in 0xFFFFFFFF")
            self.assertGreater(len(amber), 20, "B's own line in 0xFFFFC000")
            self.assertLess(min(white), min(amber), "A's line above B's answer")

            # B opens A's details from the first avatar, then its second row, and blocks A.
            world.wait_log(lambda e: e.get("type") == 18 and e.get("direction") == "in", 20, "GetGamePlayers [18]")
            b.shows(self, "avatar", around(FIRST_AVATAR))
            b.click(*FIRST_AVATAR)
            b.shows(self, "details", b.box("arrow", page="chat_root"))
            b.crop("details")
            b.widget("arrow", page="chat_root")
            # The details stay where they opened (SCROLLED is nothing): the block toggle is where the
            # screen puts it.
            toggle = b.box("button_block", page="chat_root", dy=-SCROLLED)
            b.shows(self, "details-more", toggle)
            b.crop("details-more")
            x, y = journey.widget_centre("button_block", page="chat_root")
            b.click(x, y - SCROLLED)
            block = world.wait_log(lambda e: e.get("type") == 76 and e.get("direction") == "in", 20,
                                   "BlockUser [76]")
            self.assertEqual(1, block["elements"].get("1"))
            b.shows(self, "blocked", toggle)
            blocked = b.crop("blocked")
            before = len(pixels(blocked, BACKLOG, INFO))

            # A leaves from the start page's in-match face: B's chat gets the leaving lines.
            b.widget("arrow", page="chat_root")
            b.click(*FIRST_AVATAR)
            a.widget("back", page="chat_root")
            a.shows(self, "leave-a", a.box("leave", page="startscreen_root"))
            a.crop("ingame")
            a.widget("leave", page="startscreen_root")
            world.wait_log(lambda e: e.get("type") == 72 and e.get("direction") == "out", 20, "PlayerLeft [72]")
            info = journey.settle(lambda: len(pixels(b.crop("left"), BACKLOG, INFO)), lambda n: n > before, 20)
            self.assertGreater(info, before, "the leaving line 198")
            self.assertIsNone(program_b.poll())


if __name__ == "__main__":
    journey.unittest.main()
