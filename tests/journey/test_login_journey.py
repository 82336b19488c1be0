"""The real client reaches its login page: a home whose stored settings say the program ran before
goes through the intro and the title to the loading dialog, connects to the development server
with its client description, keeps the dialog through the back key and, once the dialog's 30 s
have run out, shows the login page; its exit button ends the program with status 0, the launch
counted in its stored settings."""

import time

import journey

# The loading dialog's spinner turns.
SPIN_X, SPIN_Y = journey.widget_centre("spinner", page="loading_dialog")
SPINNER = [(SPIN_X - 40, SPIN_Y - 40, SPIN_X + 40, SPIN_Y + 40)]
RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]


class LoginJourney(journey.JourneyCase):
    def test_ran_before_reaches_the_login_page_and_exits_cleanly(self):
        # The server's answer to the guest button's value request is lost: with nothing to end it
        # the dialog waits for its time-out.
        with journey.World(script=["on 25 fault silence for 1"]) as world:
            client = world.start_client(RAN_BEFORE)
            connect = world.wait_log(lambda e: e.get("type") == 0 and e.get("direction") == "in", 40,
                                     "Connect [0]")
            self.assertIn("standalone-id:28;", journey.json.dumps(connect.get("elements")))
            started = time.monotonic()
            world.step(self, "login", "loading", SPINNER, wait=10, limit=200)
            # The back key on the loading dialog changes nothing.
            world.key("XF86Back")
            time.sleep(1.0)
            self.assertIsNone(client.poll())
            world.step(self, "login", "loading", SPINNER, limit=200)
            # The dialog gives up after its 30 s and the login page shows.
            world.step(self, "login", "page", wait=max(5.0, 40 - (time.monotonic() - started)), limit=200)
            x, y = journey.widget_centre("exit-button", page="loginscreen_root")
            world.click(x, y)
            journey.wait_for(lambda: client.poll() is not None, 15, "the program to exit")
            self.assertEqual(0, client.returncode)
            self.assertEqual((0, "4"), world.stats(client)["__Kivo_TimesLaunched"])


if __name__ == "__main__":
    journey.unittest.main()
