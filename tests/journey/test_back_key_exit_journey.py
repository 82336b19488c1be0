"""The real client leaves from its login page through the back key: XF86Back on the login page,
which has an exit button, ends the program with status 0."""

import journey

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]


class BackKeyExitJourney(journey.JourneyCase):
    def test_back_key_on_the_login_page_exits_with_status_zero(self):
        with journey.World(server_args=["--guest-login", "1"]) as world:
            client = world.start_client(RAN_BEFORE)
            world.step(self, "back", "login", wait=30, limit=200)
            world.key("XF86Back")
            journey.wait_for(lambda: client.poll() is not None, 15, "the program to exit")
            self.assertEqual(0, client.returncode)


if __name__ == "__main__":
    journey.unittest.main()
