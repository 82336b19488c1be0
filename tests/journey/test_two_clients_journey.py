"""Two clients share one display: each in its own mount namespace with its own /tmp (so its own
lock file) and home, both reach the X server through its abstract socket and log their own
Connect [0] with the client description; each reaches the login page and leaves by its exit
button with status 0."""

import journey


class TwoClientsJourney(journey.JourneyCase):
    def test_two_clients_on_one_display_each_connect_and_exit(self):
        with journey.World() as world:
            clients = [world.start_client(["0:__Kivo_TimesLaunched=2"]) for _ in range(2)]

            def connects():
                return {e.get("connection") for e in world.log_entries()
                        if e.get("type") == 0 and e.get("direction") == "in"
                        and "standalone-id:28;" in journey.json.dumps(e.get("elements"))}
            journey.wait_for(lambda: len(connects()) == 2, 40, "a Connect [0] from each client")
            # Without a stored login each closes its loading dialog once the guest value is in.
            world.step(self, "two", "page", wait=40, limit=200)
            x, y = journey.widget_centre("exit-button", page="loginscreen_root")
            for left in (1, 0):
                world.click(x, y)
                journey.wait_for(lambda: sum(c.poll() is None for c in clients) == left, 15,
                                 "a client to exit")
            self.assertEqual([0, 0], [c.returncode for c in clients])


if __name__ == "__main__":
    journey.unittest.main()
