"""Two players side by side on a display twice as wide, both real programs, A with an account and B
a guest: A opens the players page, finds B by name and challenges B from the list item (Challenge
[38]); the server passes it on to B (Challenge [39]), B's challenge toast opens B's challenge page
with A's name, B accepts (ChallengeAnswer [40] with answer 1) and both programs are in the match
(GameReady [46] from each); A then leaves it from the match chat (LeaveGame [70]). The screens
of both are kept beside the build for review."""

import shutil
import subprocess
import time

import challenge
import journey

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]
WIDTH, HEIGHT = 800, 480
NAME, PASSWORD = "Walnut", "secret77"
# The middle of the challenge toast, which slides in at the bottom of the screen.
TOAST = (400, 448)
# The join hint's text scrolls in its bubble: painted out of the start screens; the waiting page's
# spinner turns.
HINT = journey.widget_rect("bubble_join")
# The platform button flashes white when a guest's button shakes or a chat line comes in.
KIVO = journey.widget_rect("kivo_button")
SPINNER = journey.widget_rect("challenge_spinner", page="challenge_waiting")


def shot(step):
    return journey.os.path.join(journey.BINARY_DIR, "journey-listed-challenge-%s.png" % step)


def logged(world, kind, direction="in"):
    return [e for e in world.log_entries() if e.get("type") == kind and e.get("direction") == direction]


def windows(world):
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Zuzudeve"], env=world.env(),
                          capture_output=True, text=True)
    return done.stdout.split()


class Client:
    """One program, its window's offset on the wide display, and its connection once logged in."""

    def __init__(self, world, x):
        self.world, self.x, self.link, self.id = world, x, None, 0

    def click(self, x, y):
        self.world.click(self.x + x, y)

    def widget(self, name, page=None):
        self.click(*journey.widget_centre(name, page=page))

    def crop(self):
        return (self.x, 0, WIDTH, HEIGHT)

    def keep(self, step):
        """This program's half of the screen, kept for review."""
        path = shot(step)
        whole = path + ".whole.png"
        self.world.screenshot(whole)
        subprocess.run(["convert", whole, "-crop", "%dx%d+%d+0" % (WIDTH, HEIGHT, self.x), "+repage", path],
                       check=True)
        journey.os.remove(whole)
        return path

    def kept(self, step, name):
        """The screen a step of the journey last compared, kept for review as name."""
        compared = journey.os.path.join(self.world.folder, "listed-challenge-%s.png" % step)
        if journey.os.path.exists(compared):
            shutil.copy(compared, shot(name))

    def sent(self, kind):
        """The messages of that type this program sent."""
        return [e for e in logged(self.world, kind) if e.get("connection") == self.link]


class ListedChallengeJourney(journey.JourneyCase):

    def test_a_player_picked_from_the_list_gets_the_challenge_and_both_play(self):
        server = ["--guest-login", "1", "--control", "0", "--players", "25"]
        with journey.World(width=2 * WIDTH, height=HEIGHT, server_args=server) as world:
            program_a = world.start_client(RAN_BEFORE)
            journey.wait_for(lambda: len(windows(world)) == 1, 40, "A's window")
            first = windows(world)[0]
            program_b = world.start_client(RAN_BEFORE)
            journey.wait_for(lambda: len(windows(world)) == 2, 40, "B's window")
            second = next(w for w in windows(world) if w != first)
            world.xdotool("windowmove", second, str(WIDTH), "0")
            a, b = Client(world, 0), Client(world, WIDTH)

            # A logs in with its account, B as a guest, each once its login page is up; the
            # server's answer names its link and player.
            self.assertTrue(challenge.control(world, "account %s %s" % (NAME, PASSWORD)).startswith("ok"))
            for side, client in (("a", a), ("b", b)):
                # B started beside A: its page is up once A's is (a regenerating run sleeps each wait).
                world.step(self, "listed-challenge", "login-" + side, wait=40 if client is a else 10, limit=200,
                           crop=client.crop())
                before = len(logged(world, 6, "out"))
                if client is a:
                    for field, text in (("user_login", NAME), ("user_password", PASSWORD)):
                        a.widget(field, page="loginscreen_root")
                        time.sleep(0.5)
                        world.type(text)
                    a.widget("login_button", page="loginscreen_root")
                else:
                    b.widget("guest_login_button", page="loginscreen_root")
                journey.wait_for(lambda: len(logged(world, 6, "out")) > before, 20, "the LoginAnswer [6]")
                answer = logged(world, 6, "out")[before]
                client.link, client.id = answer["connection"], answer["elements"]["0"]
                self.assertGreater(client.id, 0)
            b_name = "guest%d" % b.id
            # A's items arrive; B's loading dialog ends by its time-out, with no game data to fetch.
            world.wait_log(lambda e: e.get("type") == 94 and e.get("connection") == a.link, 30, "A's ItemsLoaded [94]")
            for side, client in (("a", a), ("b", b)):
                world.step(self, "listed-challenge", "start-" + side, [HINT, KIVO], wait=45 if client is a else 10,
                           limit=200, crop=client.crop())

            # A: the platform menu, the players page, B found by name.
            a.widget("kivo_button")
            world.step(self, "listed-challenge", "menu-a", wait=8, limit=400, crop=a.crop())
            a.widget("start_players", page="startscreen_root")
            journey.wait_for(lambda: a.sent(19), 20, "A's QueryPlayers [19]")
            world.step(self, "listed-challenge", "players-a", wait=10, limit=400, crop=a.crop())
            a.widget("search_text", page="players_root")
            world.type(b_name)
            world.key("Return")
            journey.wait_for(lambda: any(b_name in str(e.get("elements")) for e in a.sent(19)), 20,
                             "the search's QueryPlayers [19]")
            world.step(self, "listed-challenge", "found-a", wait=10, limit=400, crop=a.crop())
            a.keep("a-found")

            # A challenges B from B's row; the server passes the challenge on to B's program.
            a.widget("challenge_button", page="players_root")
            asked = world.wait_log(lambda e: e.get("type") == 38 and e.get("connection") == a.link, 20,
                                   "A's Challenge [38]")
            self.assertEqual([b.id], asked["elements"].get("1"))
            passed = world.wait_log(lambda e: e.get("type") == 39 and e.get("direction") == "out"
                                    and e.get("connection") == b.link, 20, "the Challenge [39] to B")
            self.assertEqual(a.id, passed["elements"].get("1"))

            # From here the challenge runs against A's waiting time: the screens kept for review are
            # the ones compared, not new looks.
            world.step(self, "listed-challenge", "waiting-a", [SPINNER], wait=2, limit=400, crop=a.crop())
            a.kept("waiting-a", "a-waiting")

            # B: the toast, which shows for 20 s, then the challenge page with A's name; accepting
            # starts the match.
            # The platform button shakes while a challenge waits: it is left out.
            # The toast is clicked as soon as it shows.
            world.step(self, "listed-challenge", "toast-b", [HINT, journey.widget_rect("kivo_button", WIDTH, HEIGHT)],
                       wait=10, limit=400, crop=b.crop())
            b.click(*TOAST)
            b.kept("toast-b", "b-toast")
            world.step(self, "listed-challenge", "received-b", [HINT, KIVO], wait=5, limit=400, crop=b.crop())
            b.kept("received-b", "b-received")
            b.widget("challenge_accept", page="challenge_received")
            answer = world.wait_log(lambda e: e.get("type") == 40 and e.get("connection") == b.link
                                    and e.get("direction") == "in", 20, "B's ChallengeAnswer [40]")
            self.assertEqual(1, answer["elements"].get("0"))
            self.assertEqual(a.id, answer["elements"].get("3"))
            journey.wait_for(lambda: len(logged(world, 46)) >= 2, 40, "GameReady [46] from each")
            # The boards come in over a second or two; these two are kept for review only.
            time.sleep(3)
            a.keep("a-match")
            b.keep("b-match")

            # A leaves the match from the match chat, where the platform button opens in a match
            # (once it stands on its match spot).
            spot = journey.widget_box("kivo_button_match_spot")
            world.step(self, "listed-challenge", "spot-a", wait=6, limit=60,
                       crop=(a.x + int(spot[0]), int(spot[1]), int(spot[2]), int(spot[3])))
            a.widget("kivo_button_match_spot")
            world.step(self, "listed-challenge", "chat-a", wait=10, limit=2000, crop=a.crop())
            a.widget("button_back", page="chat_root")
            world.wait_log(lambda e: e.get("type") == 70 and e.get("direction") == "in", 20, "A's LeaveGame [70]")
            self.assertIsNone(program_a.poll())
            self.assertIsNone(program_b.poll())


if __name__ == "__main__":
    journey.unittest.main()
