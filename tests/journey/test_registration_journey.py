"""The real client registers a new player typed in through the keyboard: the name is checked
([107], [108] with the account's salt), the terms accepted, the account asked for with MD5 of the
password and that salt ([109]), and once the server has made it ([110] 0) the client logs in with
the digest ([5]) and shows the thank-you page. The next run logs in by itself with the saved
digest, asking for no salt ([57]); when the server refuses that once, try-again leads to the login
page filled in from the saved settings, and one click logs in with the digest."""

import hashlib
import json
import os

import journey
from test_lobby_status_journey import control

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]
NAME, MAIL, PASSWORD = "Tuuli", "tuuli@example.org", "sisu2026"
# The join hint's text scrolls in its bubble.
HINT_X, HINT_Y = journey.widget_centre("bubble-text")
HINT = [(HINT_X - 120, HINT_Y - 30, HINT_X + 120, HINT_Y + 30)]


def entries(world, kind, direction, after=0):
    return [e for e in world.log_entries()[after:] if e.get("type") == kind and e.get("direction") == direction]


def saved_stats(client):
    """The stored settings of a running client, read through its own mount namespace."""
    path = "/proc/%d/root%s/.Zuzudeve_Capture/stats.dat" % (client.pid, journey.HOME)
    with open(path, "rb") as f:
        return journey.read_stats(f.read())


def planted(stats):
    return ["%d:%s=%s" % (kind, name, value) for name, (kind, value) in sorted(stats.items())]


def account(world):
    with open(os.path.join(world.folder, "accounts.json"), encoding="utf-8") as f:
        return next(a for a in json.load(f)["accounts"] if a["name"] == NAME)


def stop(client):
    client.kill()
    client.wait(10)


class RegistrationJourney(journey.JourneyCase):
    def fill(self, world, field, page, text):
        world.click(*journey.widget_centre(field, page=page))
        journey.time.sleep(0.5)
        world.type(text)

    def press(self, world, name, page):
        world.click(*journey.widget_centre(name, page=page))
        journey.time.sleep(1.0)

    def test_typed_registration_then_saved_logins(self):
        with journey.World(server_args=["--guest-login", "0", "--control", "0"]) as world:
            client = world.start_client(RAN_BEFORE)
            world.wait_log(lambda e: e.get("type") == 17 and e.get("direction") == "out", 40, "KeyValue [17]")
            journey.time.sleep(2.0)
            self.press(world, "register_button", "loginscreen_root")
            self.fill(world, "input_playername", "loginscreen_playername", NAME)
            self.press(world, "playername_next", "loginscreen_playername")
            check = world.wait_log(lambda e: e.get("type") == 107 and e.get("direction") == "in", 20, "[107]")
            self.assertEqual(NAME, check["elements"]["0"])
            checked = world.wait_log(lambda e: e.get("type") == 108 and e.get("direction") == "out", 20, "[108]")
            self.assertEqual(0, checked["elements"]["0"])
            journey.time.sleep(1.0)
            self.press(world, "button_agree", "loginscreen_confirm")
            self.press(world, "confirm_next", "loginscreen_confirm")
            self.fill(world, "input_email", "loginscreen_email", MAIL)
            self.fill(world, "input_password", "loginscreen_email", PASSWORD)
            self.press(world, "create_button", "loginscreen_email")
            request = world.wait_log(lambda e: e.get("type") == 109 and e.get("direction") == "in", 20, "[109]")
            self.assertEqual((NAME, MAIL), (request["elements"]["0"], request["elements"]["1"]))
            made = world.wait_log(lambda e: e.get("type") == 110 and e.get("direction") == "out", 20, "[110]")
            self.assertEqual(0, made["elements"]["0"])
            # The server keeps the digest the client sent: MD5 of the password and the salt.
            kept = account(world)
            self.assertEqual(hashlib.md5((PASSWORD + kept["salt"]).encode()).hexdigest(), kept["digest"])
            journey.wait_for(lambda: entries(world, 6, "out"), 20, "LoginAnswer [6]")
            self.assertEqual(NAME, entries(world, 5, "in")[0]["elements"]["0"])
            self.assertEqual(kept["id"], entries(world, 6, "out")[0]["elements"]["0"])
            self.assertEqual([], entries(world, 57, "in"))
            # The loading dialog over it ends by its time-out, with no game data to fetch.
            world.step(self, "registration", "thank", HINT, wait=40, limit=200)
            stats = saved_stats(client)
            self.assertEqual(NAME, stats["__Kivo_UserName"][1])
            self.assertEqual(kept["digest"], stats["__Kivo_Password"][1])
            stop(client)

            # The next run logs in by itself with the saved digest.
            start = len(world.log_entries())
            client = world.start_client(planted(stats))
            journey.wait_for(lambda: entries(world, 6, "out", start), 40, "the saved login's [6]")
            self.assertEqual([NAME], [e["elements"]["0"] for e in entries(world, 5, "in", start)])
            self.assertEqual(kept["id"], entries(world, 6, "out", start)[0]["elements"]["0"])
            self.assertEqual([], entries(world, 57, "in", start))
            stop(client)

            # Refused once: try-again shows the saved name with its hidden password; one click logs in.
            self.assertTrue(control(world, "fault new login-code -3 for 1").startswith("ok"))
            start = len(world.log_entries())
            client = world.start_client(planted(stats))
            journey.wait_for(lambda: entries(world, 6, "out", start), 40, "the refused login's [6]")
            self.assertEqual(-3, entries(world, 6, "out", start)[0]["elements"]["0"])
            self.assertTrue(control(world, "clear").startswith("ok"))
            journey.time.sleep(2.0)
            self.press(world, "button_tryagain", "loginscreen_error")
            world.step(self, "registration", "prefilled", wait=10, limit=200)
            self.press(world, "login_button", "loginscreen_root")
            journey.wait_for(lambda: len(entries(world, 6, "out", start)) >= 2, 20, "the second [6]")
            logins = entries(world, 5, "in", start)
            self.assertEqual([NAME, NAME], [e["elements"]["0"] for e in logins])
            self.assertEqual(kept["id"], entries(world, 6, "out", start)[1]["elements"]["0"])
            self.assertEqual([], entries(world, 57, "in", start))
            self.assertIsNone(client.poll())


if __name__ == "__main__":
    journey.unittest.main()
