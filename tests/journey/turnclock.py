"""The platform overlay opened during a running match (the test_overlay_turn_clock_*_journey.py
files run it at 800 x 480 and at 480 x 800): a guest's
quick play against the bot; once the match screen shows, the platform button, on its match spot
clear of the board, opens the overlay on the match chat; while the guest's turn runs, the turn
clock stands on the button in place of its picture and runs down; the button closes the overlay
again and goes back to its match spot. The screens are compared with references whose moving
parts (the clock, the chat's lines and the players' pictures) are painted out, and kept for review
(JOURNEY_SHOTS_DIR, else beside the build)."""

import os
import shutil
import subprocess
import time

import journey
import newuser

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]
SHOTS = os.environ.get("JOURNEY_SHOTS_DIR", os.path.join(journey.BINARY_DIR, "journey-turnclock"))
# The clock's colour (the pie's "color" in the menu screen) and how near a pixel must be to count.
CLOCK = "#FFB53B"
CLOCK_FUZZ = "12%"


def clock_pixels(world, rect):
    """How many pixels of the screen's rect (x0, y0, x1, y1) show the clock's colour (each look
    kept in the world's folder, which a failed run leaves behind)."""
    world.clock_looks = getattr(world, "clock_looks", 0) + 1
    path = os.path.join(world.folder, "clock%02d.png" % world.clock_looks)
    world.screenshot(path)
    x0, y0, x1, y1 = rect
    done = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0), "+repage",
                           "-fuzz", CLOCK_FUZZ, "-fill", "black", "+opaque", CLOCK, "-fill", "white", "-opaque",
                           CLOCK, "-format", "%[fx:round(mean*w*h)]", "info:"],
                          check=True, capture_output=True, text=True)
    return int(done.stdout.strip())


def title_rect(width, height):
    """The match screen's title picture on screen, as (x, y, width, height)."""
    import xml.etree.ElementTree as ET
    tree = ET.parse(os.path.join(journey.SOURCE, "assets", "minigame", "minigame.xml"))
    area = next(a for a in tree.getroot().iter("area") if a.get("width") == str(width))
    element = next(e for e in area.iter("element") if e.get("name") == "minigame_title")
    pos, size = element.find("position"), element.find("size")
    return (int(float(pos.get("x")) * width), int(float(pos.get("y")) * height),
            int(float(size.get("w")) * width), int(float(size.get("h")) * height))


class OverlayTurnClockJourney(journey.JourneyCase):
    """The journey at one screen size; its test files name the size."""

    def journey(self, width, height):
        name = "%dx%d" % (width, height)
        os.makedirs(SHOTS, exist_ok=True)
        # The guest plays first; the bot answers quickly.
        with journey.World(width, height, server_args=["--bot", "--bot-wait", "1", "--bot-mode", "greedy",
                                                       "--bot-think", "0.2"]) as world:
            def shot(step):
                path = world.screenshot(os.path.join(world.folder, "%s-%s.png" % (name, step)))
                shutil.copy(path, os.path.join(SHOTS, "turnclock-%s-%s.png" % (name, step)))

            client = world.start_client(RAN_BEFORE)
            journey.wait_for(lambda: newuser.logged(world, 0, "in"), 40, "Connect [0]")
            world.xdotool("search", "--sync", "--name", "^Zuzudeve Capture$", "windowsize", str(width), str(height))
            world.step(self, "newuser", "login-" + name, wait=20, limit=200)
            world.click(*journey.widget_centre("guest_login_button", width, height, page="loginscreen_root"))
            world.wait_log(lambda e: e.get("type") == 94 and e.get("direction") == "in", 30, "ItemsLoaded [94]")
            # The platform button pulses for the join hint beside it.
            world.step(self, "turnclock", "start-" + name, wait=20, limit=200,
                       masks=(journey.widget_rect("kivo_button", width, height),))
            world.click(*newuser.screen_centre("quickplay-button", width, height, "minigamestartscreen.xml"))
            world.wait_log(lambda e: e.get("type") == 46 and e.get("direction") == "in", 40, "GameReady [46]")
            # The guest's turn begins (its turn start, type 5 subtype 0, to the bot): the clock runs.
            world.wait_log(lambda e: e.get("type") == 13 and e.get("direction") == "in"
                           and e["elements"]["0"]["octets"][16:20] == "0500", 20, "the guest's turn start")

            # The match screen: its title, then the platform button on its match spot.
            world.step(self, "turnclock", "match-title-" + name, wait=15, limit=100, crop=title_rect(width, height))
            spot = journey.widget_rect("kivo_button_match_spot", width, height)
            spot_crop = (spot[0], spot[1], spot[2] - spot[0], spot[3] - spot[1])
            world.step(self, "turnclock", "spot-" + name, wait=5, limit=60, crop=spot_crop)
            shot("match")

            # The overlay over the match, on the match chat; the guest's turn brings the clock.
            world.click(*journey.widget_centre("kivo_button_match_spot", width, height))
            clock = journey.widget_rect("kivo-turn-clock", width, height)
            journey.wait_for(lambda: clock_pixels(world, clock) > 40, 15, "the turn clock on the platform button")
            backlog = journey.widget_rect("chat_backlog", width, height, page="chat_root")
            avatars = journey.widget_rect("chat_avatars_root", width, height, page="chat_root")
            world.step(self, "turnclock", "overlay-" + name, masks=(clock, backlog, avatars), wait=2, limit=200)
            shot("overlay")
            # The clock runs down with the turn: two looks three seconds apart. On a crowded machine
            # a new turn (a full clock) may begin between them: then the two are taken again.
            def two_looks():
                first = clock_pixels(world, clock)
                time.sleep(3)
                return first, clock_pixels(world, clock)
            first, later = journey.settle(two_looks, lambda looks: looks[0] > looks[1] > 0, 10, every=0)
            self.assertGreater(first, later, "the turn clock did not run down")
            self.assertGreater(later, 0)
            shot("overlay-later")

            # The button closes the overlay and stands on its match spot again.
            world.click(*journey.widget_centre("kivo_button", width, height))
            world.step(self, "turnclock", "spot-" + name, wait=3, limit=60, crop=spot_crop)
            shot("closed")
            self.assertIsNone(client.poll())
