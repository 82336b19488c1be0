"""The whole client from a fresh home, in one flow (the test_end_to_end_*_journey.py files run it
at 800 x 480 and at 480 x 800), two programs side by side on one display:

A, from an empty home: the language chooser, the registration (name, terms, mail and password),
the thank-you page; the game's data files fetched (equal to the server's by md5sum); the menu's
start page with the server's "More games" and tournaments pictures; the own page; a purchase in
the shop (the coins go down); music off on the settings page. B, a guest, starts beside it; A
finds B on the players page and challenges B, B accepts from the toast, and the match begins;
A's chat line reaches B and B's answer reaches A; A leaves the match and B's chat tells of it.
Then the server closes A's lobby link: A logs in again by itself with its saved digest, asking
for no salt (GetSalt [57]). Both leave by their exit buttons with status 0, and A's stats.dat
holds the name, the digest (MD5 of the password and the account's salt), two logins and the
music off. Every page's screen is checked against its reference (tests/journey/ref/)."""

import hashlib
import json
import os
import shutil
import subprocess
import tempfile
import time

import challenge
import journey
import shopping

NAME, MAIL, PASSWORD = "Ilona", "ilona@example.org", "kultaa-77"
GAME_ID = 28
FILES = {"data_a.bin": 40000, "data_b.bin": 70000}
PRICE = 50
START = 500


def md5sum(path):
    return subprocess.run(["md5sum", path], capture_output=True, text=True, check=True).stdout.split()[0]


def since(world, start, kind, direction):
    return [e for e in world.log_entries()[start:] if e.get("type") == kind and e.get("direction") == direction]


def windows(world):
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Zuzudeve Capture$"], env=world.env(),
                          capture_output=True, text=True)
    return done.stdout.split()


class Side:
    """One program's window on the shared display: its offset and size, clicks on its widgets,
    its screens checked against their references."""

    def __init__(self, test, world, x, size, label):
        self.test, self.world, self.x, self.size, self.label = test, world, x, size, label

    def at(self, name, page=None):
        centre = journey.widget_centre(name, self.size[0], self.size[1], page)
        self.test.assertIsNotNone(centre, "no widget %s on %s" % (name, page))
        return (self.x + centre[0], centre[1])

    def click(self, name, page=None):
        self.world.click(*self.at(name, page))

    def click_at(self, x, y):
        self.world.click(self.x + int(x), int(y))

    def step(self, name, masks=(), wait=30, limit=200, settle=2.5):
        """This window's screen against the step's reference, waiting up to `wait` seconds for it
        (in a regeneration `settle` seconds, then the screen is taken as the reference)."""
        crop = (self.x, 0, self.size[0], self.size[1])
        step = "%s-%s-%s" % (self.label, name, shopping.tag(self.size))
        # The platform button turns into a spinner while the lobby link is being made.
        masks = list(masks) + [journey.widget_rect("kivo_button", *self.size)]
        if journey.REGENERATE:
            time.sleep(settle)
            wait = 0
        self.world.step(self.test, "e2e", step, masks, wait=wait, limit=limit, crop=crop)
        # The screen kept for review is the one compared: no second look (a challenge waits for
        # twenty seconds only, and each look counts on a crowded machine).
        os.makedirs(shopping.SHOTS, exist_ok=True)
        compared = os.path.join(journey.REF_DIR if journey.REGENERATE else self.world.folder, "e2e-%s.png" % step)
        shutil.copy(compared, os.path.join(shopping.SHOTS, "e2e-%s.png" % step))

    def type_into(self, name, page, text):
        self.click(name, page)
        time.sleep(0.3)
        self.world.type(text)


class EndToEndJourney(journey.JourneyCase):
    # The longest journey; JOURNEY_INSIDE_SECONDS gives a slow machine longer (the harness already
    # scales it for a sanitizer build).
    INSIDE_SECONDS = int(os.environ.get("JOURNEY_INSIDE_SECONDS", "540"))

    def setUp(self):
        self.packs = tempfile.mkdtemp(prefix="journey-packs-", dir=journey.BINARY_DIR)
        self.addCleanup(shutil.rmtree, self.packs, True)
        for name, size in FILES.items():
            subprocess.run("head -c %d /dev/urandom > '%s'" % (size, os.path.join(self.packs, name)), shell=True,
                           check=True)

    def place(self, world, known, x, size):
        """The window that is not among `known`, moved to x and given the screen's size."""
        journey.wait_for(lambda: [w for w in windows(world) if w not in known], 40, "a new window")
        window = next(w for w in windows(world) if w not in known)
        world.xdotool("windowmove", window, str(x), "0")
        world.xdotool("windowsize", window, str(size[0]), str(size[1]))
        return window

    def register(self, world, a):
        """A's first launch: the chooser, then the registration up to the thank-you page."""
        a.step("chooser", wait=40, settle=8)
        start = len(world.log_entries())
        a.click("choose-button", "startup_language_chooser")
        world.wait_log(lambda e: e.get("type") == 17 and e.get("direction") == "out", 40, "KeyValue [17]")
        a.step("login", wait=30, settle=8)
        a.click("register_button", "loginscreen_root")
        a.step("name", wait=10)
        a.type_into("input_playername", "loginscreen_playername", NAME)
        a.click("playername_next", "loginscreen_playername")
        checked = world.wait_log(lambda e: e.get("type") == 108 and e.get("direction") == "out", 20, "[108]")
        self.assertEqual(0, checked["elements"]["0"])
        a.step("terms", wait=10)
        a.click("button_agree", "loginscreen_confirm")
        time.sleep(0.5)
        a.click("confirm_next", "loginscreen_confirm")
        a.step("mail", wait=10)
        a.type_into("input_email", "loginscreen_email", MAIL)
        a.type_into("input_password", "loginscreen_email", PASSWORD)
        a.click("create_button", "loginscreen_email")
        made = world.wait_log(lambda e: e.get("type") == 110 and e.get("direction") == "out", 20, "[110]")
        self.assertEqual(0, made["elements"]["0"])
        journey.wait_for(lambda: since(world, start, 6, "out"), 20, "LoginAnswer [6]")
        return since(world, start, 6, "out")[0]

    def fetched(self, client):
        folder = "/proc/%d/root%s/.Zuzudeve_Capture" % (client.pid, journey.HOME)
        wanted = {i + 1: md5sum(os.path.join(self.packs, n)) for i, n in enumerate(sorted(FILES))}

        def done():
            for file_id, digest in wanted.items():
                path = "%s/data_%d_%d.kmp" % (folder, GAME_ID, file_id)
                if not os.path.exists(path) or md5sum(path) != digest:
                    return False
            return True
        journey.wait_for(done, 60, "both data files, equal to the server's")
        self.assertEqual([], [n for n in os.listdir(folder) if n.endswith(".part")])

    def buy(self, world, a):
        """The shop from the start page: the first offer's card, its buy button, the confirmation."""
        a.click("start_shop", "startscreen_root")
        journey.wait_for(lambda: shopping.logged(world, 91, "out"), 15, "CoinBalance [91]")
        a.step("shop")
        a.click("shop_offers", "shop_root")
        world.wait_log(lambda e: e.get("type") == 100 and e.get("direction") == "out", 15, "ShopItemImage [100]")
        a.step("offers")
        origin = shopping.list_origin(a.size, "shop_page_list", "shop_items_root")
        top = shopping.row_top(origin, 0, 0)
        a.click_at(origin[0] + 150, top + shopping.ROW / 2)
        world.wait_log(lambda e: e.get("type") == 100 and e.get("direction") == "out" and
                       e["elements"].get("1") == 1, 15, "the large icon [100]")
        a.step("card", settle=4)
        x, y = shopping.card_cell(a.size, 1)
        a.click_at(origin[0] + x, top + y)
        world.wait_log(lambda e: e.get("type") == 103 and e.get("direction") == "out", 10, "BuyItemResponse [103]")
        a.step("confirm")
        a.click("confirm_buy_ok", "confirm_buy_dialog")
        done = world.wait_log(lambda e: e.get("type") == 105 and e.get("direction") == "out", 10,
                              "ConfirmBuyItemResponse [105]")
        self.assertEqual(START - PRICE, done["elements"].get("0"))
        journey.wait_for(lambda: shopping.logged(world, 91, "out")[-1]["elements"].get("0") == START - PRICE, 15,
                         "the lower CoinBalance [91]")
        a.step("bought")
        a.click("back", "shop_root")
        a.step("start-again")

    def music_off(self, world, a):
        a.click("start_settings", "startscreen_root")
        a.step("settings")
        a.click("setting_music", "settings_root")
        a.step("music-off", settle=1.5)
        a.click("back", "settings_root")
        a.step("start-after-settings")

    def challenge_b(self, world, a, b, b_name, b_link):
        """A finds B on the players page and challenges B; B accepts from the toast."""
        a.click("start_players", "startscreen_root")
        journey.wait_for(lambda: shopping.logged(world, 20, "out"), 20, "Players [20]")
        a.step("players", settle=3)
        sent = len(shopping.logged(world, 19, "in"))
        a.type_into("search_text", "players_root", b_name)
        world.key("Return")
        journey.wait_for(lambda: any(b_name in str(e.get("elements")) for e in shopping.logged(world, 19, "in")[sent:]),
                         20, "the search's QueryPlayers [19]")
        answered = len(shopping.logged(world, 20, "out"))
        journey.wait_for(lambda: len(shopping.logged(world, 20, "out")) > answered - 1 and
                         any(b_name in str(e.get("elements")) for e in shopping.logged(world, 20, "out")), 20,
                         "the search's Players [20]")
        a.step("found", settle=5)
        a.click("challenge_button", "players_root")
        world.wait_log(lambda e: e.get("type") == 38 and e.get("direction") == "in", 20, "Challenge [38]")
        world.wait_log(lambda e: e.get("type") == 39 and e.get("direction") == "out" and
                       e.get("connection") == b_link, 20, "B's Challenge [39]")
        a.step("challenge-waiting", [journey.widget_rect("challenge_spinner", *a.size, page="challenge_waiting")])
        b.step("toast", settle=1.5, limit=400)
        b.click_at(*challenge.TOASTS[b.size])
        b.step("challenge-received", [journey.widget_rect("bubble_join", *b.size),
                                       journey.widget_rect("kivo_button", *b.size)], settle=1.5)
        b.click("challenge_accept", "challenge_received")
        journey.wait_for(lambda: len(shopping.logged(world, 46, "in")) >= 2, 40, "GameReady [46] from each")

    def chat(self, world, a, b):
        # The match's screen is built before the platform button takes a click.
        time.sleep(3)
        # In a match the platform button stands on its match spot (beside the board in landscape).
        a.click("kivo_button_match_spot")
        a.step("chat-open", settle=2, limit=400)
        a.type_into("chat_textfield", "chat_root", "hello")
        world.key("Return")
        world.wait_log(lambda e: e.get("type") == 64 and e.get("direction") == "in" and
                       e["elements"].get("1") == "hello", 20, "A's ChatMessage [64]")
        b.click("kivo_button_match_spot")
        b.step("chat-open", settle=2, limit=400)
        b.type_into("chat_textfield", "chat_root", "hi")
        world.key("Return")
        world.wait_log(lambda e: e.get("type") == 64 and e.get("direction") == "in" and
                       e["elements"].get("1") == "hi", 20, "B's ChatMessage [64]")
        time.sleep(1.5)
        a.step("chat", settle=1.5, limit=2000)
        b.step("chat", settle=1.5, limit=2000)

    def journey(self, size):
        width, height = size
        with journey.World(2 * width, height, server_args=["--packs", self.packs, "--control", "0",
                                                           "--players", "5"]) as world:
            a = Side(self, world, 0, size, "a")
            b = Side(self, world, width, size, "b")
            program_a = world.start_client()
            first = self.place(world, [], 0, size)
            answer = self.register(world, a)
            a_link, a_id = answer["connection"], answer["elements"]["0"]
            self.fetched(program_a)
            world.wait_log(lambda e: e.get("type") == 94 and e.get("direction") == "in", 30, "ItemsLoaded [94]")
            # Once the data is in, the game's screen; the menu over it opens on the thank-you page,
            # whose button closes it.
            a.step("game", shopping.game_masks(size), settle=4)
            a.click("kivo_button")
            a.step("thank", settle=2)
            a.click("thank_close", "loginscreen_thank")
            a.step("game-after-thank", shopping.game_masks(size), settle=2)
            world.wait_log(lambda e: e.get("type") == 52 and e.get("direction") == "out", 10, "ImageAndLink [52]")

            # The menu over the game: the start page with the server's pictures, the own page.
            a.click("kivo_button")
            a.step("start", settle=3)
            a.click("start_me", "startscreen_root")
            a.step("own", settle=3)
            a.click("back", "me_root")
            a.step("start-from-own")

            self.buy(world, a)
            self.music_off(world, a)

            # B, a guest, beside A.
            start = len(world.log_entries())
            program_b = world.start_client(shopping.RAN_BEFORE)
            self.place(world, [first], width, size)
            b.step("login", wait=40, settle=8)
            b.click("guest_login_button", "loginscreen_root")
            journey.wait_for(lambda: since(world, start, 6, "out"), 20, "B's LoginAnswer [6]")
            b_answer = since(world, start, 6, "out")[0]
            b_link = b_answer["connection"]
            world.wait_log(lambda e: e.get("type") == 94 and e.get("direction") == "in" and
                           e.get("connection") == b_link, 30, "B's ItemsLoaded [94]")
            # The guest's welcome toast has to have gone before the challenge's comes.
            time.sleep(9)
            b_name = "guest%d" % b_answer["elements"]["0"]

            self.challenge_b(world, a, b, b_name, b_link)
            self.chat(world, a, b)

            # A leaves the match from the start page's in-match face; B's chat tells of it.
            a.click("back", "chat_root")
            time.sleep(1)
            a.click("leave", "startscreen_root")
            world.wait_log(lambda e: e.get("type") == 72 and e.get("direction") == "out", 20, "PlayerLeft [72]")
            b.step("left", settle=2, limit=2000)
            left_at = time.monotonic()

            # The server drops A's lobby link: A logs in again with its saved digest, no salt asked.
            start = len(world.log_entries())
            self.assertEqual("ok", shopping.control(world, "close %d" % a_link))
            journey.wait_for(lambda: since(world, start, 6, "out"), 40, "A's second LoginAnswer [6]")
            self.assertEqual([NAME], [e["elements"]["0"] for e in since(world, start, 5, "in")])
            self.assertEqual(a_id, since(world, start, 6, "out")[0]["elements"]["0"])
            self.assertEqual([], since(world, start, 57, "in"))
            a.step("logged-in-again", shopping.game_masks(size), settle=3)

            # Both leave by their menus' exit buttons: A opens its menu; B goes back from the chat
            # and leaves the match it was left alone in first.
            a.click("kivo_button")
            a.step("exit-start", settle=2)
            # B's opponent-left box closes ten seconds on and opens the match chat again: the back
            # click comes after that, or the chat would open over the start page it leads to.
            time.sleep(max(0.0, left_at + 12 - time.monotonic()))
            b.click("back", "chat_root")
            b.step("in-match-start", settle=2)
            b.click("leave", "startscreen_root")
            b.step("game-after-leave", shopping.game_masks(size), settle=3)
            b.click("kivo_button")
            b.step("exit-start", settle=2)
            # A guest's menu opens on the login page, whose exit button is its own.
            for side, program, button in ((a, program_a, ("start_exit", "startscreen_root")),
                                          (b, program_b, ("exit-button", "loginscreen_root"))):
                side.click(*button)
                try:
                    program.wait(15)
                except subprocess.TimeoutExpired:
                    os.makedirs(shopping.SHOTS, exist_ok=True)
                    world.screenshot(os.path.join(shopping.SHOTS, "e2e-%s-not-exited.png" % side.label))
                    raise
                self.assertEqual(0, program.returncode)

            with open(os.path.join(world.folder, "accounts.json"), encoding="utf-8") as f:
                account = next(x for x in json.load(f)["accounts"] if x["name"] == NAME)
            stats = world.stats(program_a)
            self.assertEqual(NAME, stats["__Kivo_UserName"][1])
            self.assertEqual(hashlib.md5((PASSWORD + account["salt"]).encode()).hexdigest(),
                             stats["__Kivo_Password"][1])
            self.assertEqual("2", stats["__Kivo_TimesLoggedIn"][1])
            self.assertEqual("1", stats["__Kivo_Music_Mute"][1])
