"""The match chat journey of test_match_chat_journey.py with both programs' windows turned to
480 x 800, side by side on a display twice as wide: A's "hello" as ChatMessage [64] kind 2, B's
notifier, A's line in white and B's answer in amber, A's details and their second row, the block
(BlockUser [76]); then A leaves the running match, which B reads as A's leaving line. B has won by
that and its result went out: when B leaves in turn, the server hears that it left the match
(chat status kind 1) and no second result, a loss, in place of the win. The screens are kept beside
the build for review."""

import subprocess
import time

import journey
import test_match_chat_journey as chat

WIDTH, HEIGHT = 480, 800
# The backlog of the chat page (portrait) inside a window.
BACKLOG = (40, 140, 308, 388)
# The first avatar of the players' column.
FIRST_AVATAR = (368 + 12 + 32, 132 + 32 + 4 + 32)
# The lower part of the chat page: the field, the send button, the rematch toggle, the leave button.
CONTROLS = (0, 540, WIDTH, 220)


def shot(step):
    return journey.os.path.join(journey.BINARY_DIR, "journey-chat-portrait-%s.png" % step)


def centre(name, page):
    return journey.widget_centre(name, WIDTH, HEIGHT, page)


class Client(chat.Client):
    """One program and its turned window's offset on the wide display."""

    JOURNEY, WIDTH, HEIGHT = "chat-portrait", WIDTH, HEIGHT

    def widget(self, name, page=None):
        self.click(*centre(name, page))

    def crop(self, step):
        path = shot(step)
        whole = path + ".whole.png"
        self.world.screenshot(whole)
        subprocess.run(["convert", whole, "-crop", "%dx%d+%d+0" % (WIDTH, HEIGHT, self.x), "+repage", path],
                       check=True)
        journey.os.remove(whole)
        return path


def quick_play_box():
    """The game's quick play button in its portrait start screen, as (x, y, w, h)."""
    return chat.start_screen_box("quickplay-button", width=WIDTH, height=HEIGHT)


def quick_play_centre():
    """The middle of the game's quick play button in its portrait start screen."""
    x, y, w, h = quick_play_box()
    return (x + w // 2, y + h // 2)


def sent(world, kind, test):
    return [e for e in chat.logged(world, kind, "in") if test(e.get("elements", {}))]


class MatchChatPortraitJourney(journey.JourneyCase):

    def test_two_guests_chat_block_and_leave_in_portrait(self):
        with journey.World(width=2 * WIDTH, height=HEIGHT) as world:
            world.start_client(chat.RAN_BEFORE)
            journey.wait_for(lambda: len(chat.windows(world)) == 1, 40, "A's window")
            first = chat.windows(world)[0]
            program_b = world.start_client(chat.RAN_BEFORE)
            journey.wait_for(lambda: len(chat.windows(world)) == 2, 40, "B's window")
            second = next(w for w in chat.windows(world) if w != first)
            # The programs open their windows at 800 x 480; turned, each rebuilds its screen.
            for window in (first, second):
                world.xdotool("windowsize", "--sync", window, str(WIDTH), str(HEIGHT))
            world.xdotool("windowmove", "--sync", first, "0", "0")
            world.xdotool("windowmove", "--sync", second, str(WIDTH), "0")
            a, b = Client(world, 0), Client(world, WIDTH)
            journey.wait_for(lambda: len(chat.logged(world, 0, "in")) >= 2, 40, "a Connect [0] from each")
            for side, client in (("a", a), ("b", b)):
                world.step(self, "chat-portrait", "login-" + side, wait=40, limit=300,
                           crop=(client.x, 0, WIDTH, HEIGHT))
            for client in (a, b):
                client.widget("guest_login_button", page="loginscreen_root")
            journey.wait_for(lambda: len(chat.logged(world, 94, "in")) >= 2, 40, "ItemsLoaded [94] from each")
            # Each start page has to be up (no loading dialog over it) before quick play takes a click.
            for side, client in (("a", a), ("b", b)):
                client.shows(self, "quick-play-" + side, quick_play_box(), limit=100)
            for client in (a, b):
                client.click(*quick_play_centre())
            journey.wait_for(lambda: len(chat.logged(world, 46, "in")) >= 2, 40, "GameReady [46] from each")
            a.shows(self, "spot-a", a.box("kivo_button_match_spot"))

            # A: the platform button opens a guest's match chat; a typed line and Return send it.
            a.widget("kivo_button")
            world.step(self, "chat-portrait", "controls", wait=20, limit=300,
                       crop=(a.x + CONTROLS[0], CONTROLS[1], CONTROLS[2], CONTROLS[3]))
            a.widget("chat_textfield", page="chat_root")
            world.type("hello")
            world.key("Return")
            line = world.wait_log(lambda e: e.get("type") == 64 and e.get("direction") == "in"
                                  and e["elements"].get("0") == 2, 20, "A's ChatMessage [64] kind 2")
            self.assertEqual("hello", line["elements"].get("1"))
            a_id = line["elements"].get("2")
            time.sleep(1.5)
            b.crop("notifier")
            a.crop("sender")

            # B opens the chat: A's line in the default colour, its own answer in the own colour.
            b.widget("kivo_button")
            b.shows(self, "field-b", b.box("chat_textfield", page="chat_root"))
            b.widget("chat_textfield", page="chat_root")
            world.type("hi")
            world.key("Return")
            world.wait_log(lambda e: e.get("type") == 64 and e.get("direction") == "in"
                           and e["elements"].get("1") == "hi", 20, "B's answer [64]")
            b_id = sent(world, 64, lambda e: e.get("1") == "hi")[0]["elements"].get("2")
            # Both lines drawn, A's above B's answer.
            white, amber = journey.settle(lambda: chat.lines(b.crop("lines"), BACKLOG),
                                          lambda seen: len(seen[0]) > 20 and len(seen[1]) > 20
                                          and min(seen[0]) < min(seen[1]), 20)
            self.assertGreater(len(white), 20, "A's line in 0xFFFFFFFF")
            self.assertGreater(len(amber), 20, "B's own line in 0xFFFFC000")
            self.assertLess(min(white), min(amber), "A's line above B's answer")

            # B opens A's details from the first avatar, then their second row (all of it fits the
            # well, so nothing scrolls), and blocks A.
            world.wait_log(lambda e: e.get("type") == 18 and e.get("direction") == "in", 20, "GetGamePlayers [18]")
            b.shows(self, "avatar", chat.around(FIRST_AVATAR))
            b.click(*FIRST_AVATAR)
            b.shows(self, "details", b.box("arrow", page="chat_root"))
            b.crop("details")
            b.widget("arrow", page="chat_root")
            toggle = b.box("button_block", page="chat_root")
            b.shows(self, "details-more", toggle)
            b.crop("details-more")
            b.widget("button_block", page="chat_root")
            block = world.wait_log(lambda e: e.get("type") == 76 and e.get("direction") == "in", 20,
                                   "BlockUser [76]")
            self.assertEqual(1, block["elements"].get("1"))
            b.shows(self, "blocked", toggle)
            blocked = b.crop("blocked")
            before = len(chat.pixels(blocked, BACKLOG, chat.INFO))

            # A leaves the running match from the start page's in-match face: B reads A's leaving.
            b.widget("arrow", page="chat_root")
            b.click(*FIRST_AVATAR)
            a.widget("back", page="chat_root")
            a.shows(self, "leave-a", a.box("leave", page="startscreen_root"))
            a.crop("ingame")
            a.widget("leave", page="startscreen_root")
            world.wait_log(lambda e: e.get("type") == 72 and e.get("direction") == "out", 20, "PlayerLeft [72]")
            info = journey.settle(lambda: len(chat.pixels(b.crop("left"), BACKLOG, chat.INFO)),
                                  lambda n: n > before, 20)
            self.assertGreater(info, before, "A's leaving line")

            # B won by that and sent its result; leaving now (the guest's way, from the start page)
            # says that it left the match, and no second result takes the win back.
            journey.wait_for(lambda: len(chat.logged(world, 15, "in")) >= 2, 20, "B's GameResult [15]")
            # The game's notice that A left opens B's chat again when it closes, ten seconds on: on
            # a crowded machine that may come over the start page just before the click on leave,
            # which then finds the chat. B goes back and leaves again until the server hears it.
            for attempt in range(3):
                b.widget("back", page="chat_root")
                try:
                    b.shows(self, "leave-b", b.box("leave", page="startscreen_root"), wait=10)
                    b.widget("leave", page="startscreen_root")
                    world.wait_log(lambda e: e.get("type") == 64 and e.get("direction") == "in"
                                   and e["elements"].get("0") == 1 and e["elements"].get("2") == b_id, 8,
                                   "B's chat status [64] kind 1")
                    break
                except AssertionError:
                    if attempt == 2:
                        raise
            time.sleep(1)
            b.crop("b-left")
            results = [dict(zip(e["elements"].get("3", []), e["elements"].get("4", [])))
                       for e in chat.logged(world, 15, "in")]
            self.assertEqual([1] * len(results), [r.get(b_id) for r in results], results)
            self.assertEqual([], sent(world, 64, lambda e: e.get("0") == 5 and e.get("2") == b_id))
            self.assertIsNone(program_b.poll())


if __name__ == "__main__":
    journey.unittest.main()
