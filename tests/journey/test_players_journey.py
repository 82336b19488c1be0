"""A named player's players page against the development server's players fixture, with a second
player B connected beside it (the server's test client): the page lists the fixture and B with their
avatars, a search by B's name finds B alone, the item expands and shows its details and its rarer
actions, following B sends Follow [21] with a toast, the own page shows the player's entry, and
challenging B from the item reaches B as a challenge [39]. Each screen is kept beside the build for
review."""

import os
import socket
import sys
import time

import journey

sys.path.insert(0, os.path.join(journey.SOURCE, "tools", "devserver"))
from testclient import TestClient  # noqa: E402

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]


NAME, PASSWORD = "Walnut", "secret77"


def control(world, line):
    """One line to the development server's control channel, its answer line."""
    with open(os.path.join(world.folder, "ports")) as f:
        ports = {k: int(v) for k, v in (entry.split() for entry in f)}
    with socket.create_connection(("127.0.0.1", ports["control"]), 10) as s:
        s.sendall((line + "\n").encode())
        return s.makefile().readline().strip()


def keep_alive(b):
    """B asks for its coins, answering the server's pings on the way, so its link stays open."""
    b.send(90, {})
    b.expect(91, timeout=10)


def logged(world, kind, direction="in"):
    return [e for e in world.log_entries() if e.get("type") == kind and e.get("direction") == direction]


class PlayersSteps:
    """The journey at one screen size (the portrait one in test_players_portrait_journey.py, so that
    each file keeps within the journeys' time limit)."""

    def journey(self, width, height):
        area = "landscape" if width > height else "portrait"

        def shot(world, step):
            keep_alive(b)
            return world.screenshot(os.path.join(journey.BINARY_DIR, "journey-players-%s-%s.png" % (area, step)))

        def centre(name, page="players_root"):
            return journey.widget_centre(name, width, height, page)

        with journey.World(width=width, height=height, server_args=["--players", "25", "--control", "0"]) as world:
            self.assertTrue(control(world, "account %s %s" % (NAME, PASSWORD)).startswith("ok "))
            b = TestClient(5000)
            b.connect()
            b_id = b.login("guest", "0").elements[0]
            b_name = "guest%d" % b_id
            try:
                client = world.start_client(RAN_BEFORE)
                journey.wait_for(lambda: len(logged(world, 0)) >= 2, 40, "the client's Connect [0]")
                if area == "portrait":
                    # The program opens its window at 800 x 480; turned, the screen is rebuilt for it.
                    world.xdotool("search", "--sync", "--name", ".", "windowsize", "%@", str(width), str(height))
                time.sleep(5)
                shot(world, "login")
                world.click(*journey.widget_centre("user_login", width, height, "loginscreen_root"))
                world.type(NAME)
                world.click(*journey.widget_centre("user_password", width, height, "loginscreen_root"))
                world.type(PASSWORD)
                world.click(*journey.widget_centre("login_button", width, height, "loginscreen_root"))
                world.wait_log(lambda e: e.get("type") == 94 and e.get("direction") == "in", 30, "ItemsLoaded [94]")
                keep_alive(b)
                time.sleep(18)
                keep_alive(b)
                time.sleep(18)
                # The menu over the game, its start screen, the players page.
                world.click(*journey.widget_centre("kivo_button", width, height))
                time.sleep(1.5)
                shot(world, "start")
                world.click(*centre("start_players", "startscreen_root"))
                journey.wait_for(lambda: any(e["elements"].get("0") == 0 for e in logged(world, 19)
                                             if isinstance(e.get("elements"), dict)), 20, "QueryPlayers [19]")
                time.sleep(3)
                shot(world, "list")
                # Nobody is followed yet: the followed list's empty state.
                world.click(*centre("tab_follow"))
                journey.wait_for(lambda: any(e["elements"].get("0") == 64 for e in logged(world, 19)
                                             if isinstance(e.get("elements"), dict)), 20, "the followed list's [19]")
                time.sleep(2)
                shot(world, "following-empty")
                world.click(*centre("tab_global"))
                time.sleep(2)
                sent = len(logged(world, 19))

                # A search by B's name: B alone.
                world.click(*centre("search_text"))
                time.sleep(0.5)
                world.type(b_name)
                world.key("Return")
                journey.wait_for(lambda: any(b_name in str(e.get("elements")) for e in logged(world, 19)[sent:]),
                                 20, "the search's QueryPlayers [19]")
                time.sleep(3)
                shot(world, "search")

                # The item expands; its details show the rarer actions.
                world.click(*centre("item_template"))
                time.sleep(1.5)
                shot(world, "expanded")
                world.click(*centre("details"))
                time.sleep(1.5)
                shot(world, "details")
                # Back to the big form, then the arrow: the rarer actions (unfollow, block, report).
                world.click(*centre("details"))
                time.sleep(1.0)
                world.click(*centre("arrow"))
                time.sleep(1.5)
                shot(world, "actions")
                world.click(*centre("button_follow"))
                world.wait_log(lambda e: e.get("type") == 21 and e.get("direction") == "in", 20, "Follow [21]")
                time.sleep(0.6)
                shot(world, "followed")
                follow = logged(world, 21)[0]["elements"]
                self.assertEqual((follow.get("0"), follow.get("3")), (b_id, 0))
                # The followed list now holds B.
                world.click(*centre("tab_follow"))
                time.sleep(3)
                shot(world, "following")

                # The own page, then back to the players page to challenge B.
                world.click(*centre("back"))
                time.sleep(1.5)
                world.click(*centre("start_me", "startscreen_root"))
                journey.wait_for(lambda: any(e["elements"].get("0") == 32 for e in logged(world, 19)
                                             if isinstance(e.get("elements"), dict)), 20, "the own QueryPlayers")
                time.sleep(3)
                shot(world, "me")
                world.click(*centre("back", "me_root"))
                time.sleep(1.5)
                world.click(*centre("start_players", "startscreen_root"))
                time.sleep(3)
                world.click(*centre("search_text"))
                time.sleep(0.5)
                world.type(b_name)
                world.key("Return")
                time.sleep(3)
                shot(world, "found-again")
                world.click(*centre("challenge_button"))
                world.wait_log(lambda e: e.get("type") == 38 and e.get("direction") == "in", 20, "Challenge [38]")
                challenge = b.expect(39, timeout=10).elements
                self.assertNotEqual(challenge[1], b_id)
                time.sleep(1)
                shot(world, "challenged")
                self.assertIsNone(client.poll())
            finally:
                b.close()


class PlayersJourney(PlayersSteps, journey.JourneyCase):
    def test_players_page_landscape(self):
        self.journey(800, 480)


if __name__ == "__main__":
    journey.unittest.main()
