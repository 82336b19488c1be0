"""A challenger the development server scripts (its bot, told on the control channel) challenges a
guest on the start screen (the test_challenge_*_journey.py files run it at 800 x 480 and at
480 x 800): Challenge [39] shows the challenge toast; the toast clicked opens "challenge_received"
with the challenger's name; the back key refuses (ChallengeAnswer [40] with answer 0); a second
challenge's toast clicked and "accept" pressed answers 1 and the match starts (GameReady [46]).
Every step's screen is kept for review (JOURNEY_SHOTS_DIR, else beside the build)."""

import os
import shutil
import socket
import time

import journey

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]
SHOTS = os.environ.get("JOURNEY_SHOTS_DIR", os.path.join(journey.BINARY_DIR, "journey-challenge"))
# The middle of the toast, which slides in at the bottom of the screen.
TOASTS = {(800, 480): (400, 448), (480, 800): (240, 768)}


def toast_text(width, height):
    """A strip of the toast's text about its middle, as (x, y, w, h)."""
    x, y = TOASTS[(width, height)]
    return (x - 70, y - 15, 140, 30)


def control(world, line):
    """One command on the development server's control channel, its answer."""
    with open(os.path.join(world.folder, "ports"), encoding="ascii") as f:
        ports = dict(l.split() for l in f if l.strip())
    with socket.create_connection(("127.0.0.1", int(ports["control"])), timeout=10) as s:
        s.sendall((line + "\n").encode())
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
    return answer.decode().strip()


def answers(world):
    return [e for e in world.log_entries() if e.get("type") == 40 and e.get("direction") == "in"]


class ChallengeJourney(journey.JourneyCase):
    """The journey at one screen size; its test files name the size."""

    def open_challenge(self, world, link, width, height, count):
        """The count-th challenge sent, its toast clicked, and the challenge page up."""
        self.assertTrue(control(world, "challenge %d" % link).startswith("ok"))
        journey.wait_for(lambda: len([e for e in world.log_entries() if e.get("type") == 39
                                      and e.get("direction") == "out"]) >= count, 10, "Challenge [39]")
        # The click waits for this challenge's own toast to be in place (on a crowded machine it
        # may slide in seconds late; a second one waits for the first to leave).
        world.step(self, "challenge", "toast-%dx%d" % (width, height), wait=8, limit=60,
                   crop=toast_text(width, height))
        if count == 1:
            world.screenshot(os.path.join(SHOTS, "%dx%d-challenge-toast.png" % (width, height)))
        world.click(*TOASTS[(width, height)])
        # The join hint's text scrolls in its bubble and the platform button may be pulsing. A click before the toast has slid in (a
        # second challenge's toast waits for the first one's to leave) finds the empty panel
        # below it, so the toast is clicked again until its page shows.
        world.step(self, "challenge", "received-%dx%d" % (width, height),
                   [journey.widget_rect("bubble_join", width, height),
                    journey.widget_rect("kivo_button", width, height)], wait=45, limit=200,
                   again=lambda: world.click(*TOASTS[(width, height)]))

    def journey(self, width, height):
        name = "%dx%d" % (width, height)
        os.makedirs(SHOTS, exist_ok=True)
        with journey.World(width, height, server_args=["--control", "0", "--bot", "--bot-wait", "600",
                                                       "--bot-think", "0.3"]) as world:
            def shot(step):
                path = world.screenshot(os.path.join(world.folder, "%s-%s.png" % (name, step)))
                shutil.copy(path, os.path.join(SHOTS, "%s-%s.png" % (name, step)))

            client = world.start_client(RAN_BEFORE)
            journey.wait_for(lambda: [e for e in world.log_entries() if e.get("type") == 0], 40, "Connect [0]")
            # No window manager here: the journey gives the full-screen window the screen's size.
            world.xdotool("search", "--sync", "--name", "^Zuzudeve Capture$", "windowsize", str(width), str(height))
            # The login page has to be up before its button takes a click.
            world.step(self, "challenge", "login-%s" % name, wait=40, limit=200)
            world.click(*journey.widget_centre("guest_login_button", width, height, page="loginscreen_root"))
            answer = world.wait_log(lambda e: e.get("type") == 6 and e.get("direction") == "out", 20,
                                    "the guest's LoginAnswer [6]")
            link = answer["connection"]
            world.wait_log(lambda e: e.get("type") == 94 and e.get("direction") == "in", 30, "ItemsLoaded [94]")
            # The welcome toast has to have gone first: the start screen without it (the join
            # hint's text scrolls, the platform button pulses beside it).
            world.step(self, "challenge", "start-%s" % name, [journey.widget_rect("bubble_join", width, height),
                                                              journey.widget_rect("kivo_button", width, height)],
                       wait=12, limit=200)

            self.open_challenge(world, link, width, height, 1)
            shot("challenge-received")
            world.key("XF86Back")
            journey.wait_for(lambda: answers(world), 10, "the refusal [40]")
            self.assertEqual(0, answers(world)[0]["elements"]["0"])
            time.sleep(1.5)
            shot("refused")

            self.open_challenge(world, link, width, height, 2)
            world.click(*journey.widget_centre("challenge_accept", width, height, page="challenge_received"))
            journey.wait_for(lambda: len(answers(world)) >= 2, 10, "the acceptance [40]")
            self.assertEqual(1, answers(world)[1]["elements"]["0"])
            world.wait_log(lambda e: e.get("type") == 46 and e.get("direction") == "in", 40, "GameReady [46]")
            # The gems turn in as a wave from the board's top-left corner, the last one 3.6 s after
            # the board is ready: the shot waits for the whole board (the colours are the match's
            # own, so there is no picture to wait on).
            time.sleep(3.6 + 1.5 * journey.SLOWDOWN)
            shot("challenge-match")
            self.assertIsNone(client.poll())
