"""The real client plays as a guest: with the server's "guestLogin" at 1 the login page shows the
guest button; a click logs in as LoginRequest [5] {"guest", "0"}, and once the loading dialog ends
the overlay closes over the game's start screen with the platform button shown. The guest counter
is kept in the stored settings: the next run, from those settings, logs in with "1"."""

import journey

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]
# The join hint's text scrolls in its bubble.
HINT_X, HINT_Y = journey.widget_centre("bubble-text")
HINT = [(HINT_X - 120, HINT_Y - 30, HINT_X + 120, HINT_Y + 30)]


def logins(world):
    return [e for e in world.log_entries() if e.get("type") == 5 and e.get("direction") == "in"]


def first_two(login):
    """The name and password elements of a LoginRequest [5]."""
    return login["elements"].get("0"), login["elements"].get("1")


def planted(stats):
    """The settings a client left, as entries for the next client."""
    return ["%d:%s=%s" % (kind, name, value) for name, (kind, value) in sorted(stats.items())]


def saved_stats(client):
    """The stored settings of a running client, read through its own mount namespace."""
    path = "/proc/%d/root%s/.Zuzudeve_Capture/stats.dat" % (client.pid, journey.HOME)
    with open(path, "rb") as f:
        return journey.read_stats(f.read())


class GuestJourney(journey.JourneyCase):
    def test_guest_button_logs_in_and_closes_the_overlay_and_counts_the_guest(self):
        with journey.World(server_args=["--guest-login", "1"]) as world:
            client = world.start_client(RAN_BEFORE)
            world.step(self, "guest", "login", wait=30, limit=200)
            x, y = journey.widget_centre("guest_login_button", page="loginscreen_root")
            world.click(x, y)
            journey.wait_for(lambda: logins(world), 20, "the guest's LoginRequest [5]")
            self.assertEqual(("guest", "0"), first_two(logins(world)[0]))
            answer = world.wait_log(lambda e: e.get("type") == 6 and e.get("direction") == "out", 20,
                                    "the guest's LoginAnswer [6]")
            self.assertGreater(answer["elements"]["0"], 0)
            # With no game data to fetch the loading dialog ends by its time-out.
            world.step(self, "guest", "start-screen", HINT, wait=45, limit=200)
            self.assertIsNone(client.poll())
            stats = saved_stats(client)
            # A guest's credentials are not kept; its counter is.
            self.assertEqual((0, "1"), stats["__Kivo_GuestCounter"])
            self.assertEqual("", stats["__Kivo_UserName"][1])
            client.kill()
            client.wait(10)

            # The next run, from the settings the first one left.
            again = world.start_client(planted(stats))
            seen = []

            def second_login():
                if len(logins(world)) >= 2:
                    return True
                if not seen:
                    # A guest the settings do not log in by themselves: the guest button.
                    shot = world.screenshot(journey.os.path.join(world.folder, "again-login.png"))
                    if not 0 <= world.difference(shot, journey.os.path.join(journey.REF_DIR, "guest-login.png")) <= 200:
                        return False
                    seen.append(True)
                    world.click(x, y)
                return False
            journey.wait_for(second_login, 40, "the second run's LoginRequest [5]")
            self.assertEqual(("guest", "1"), first_two(logins(world)[1]))
            self.assertIsNone(again.poll())


if __name__ == "__main__":
    journey.unittest.main()
