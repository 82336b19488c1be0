"""The real client told by ConnectACK [2] that it must be updated: the error page shows its
update button, and a click on it hands the server's address to the device's browser."""

import journey

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]
URL = "https://127.0.0.1/kivoplay/update"


def opened(world):
    return [c[4:] for c in world.bus.calls() if len(c) > 4 and c[3] == "load_url"]


class UpdateRequiredJourney(journey.JourneyCase):
    def test_update_button_opens_the_servers_address(self):
        with journey.World(server_args=["--fault", "ack-update %s" % URL]) as world:
            client = world.start_client(RAN_BEFORE)
            world.wait_log(lambda e: e.get("type") == 2 and e.get("direction") == "out", 40, "ConnectACK [2]")
            world.step(self, "update", "error", wait=15, limit=200)
            self.assertEqual([], opened(world))
            world.click(*journey.widget_centre("button_update", page="loginscreen_error"))
            journey.wait_for(lambda: opened(world), 15, "the browser's load_url")
            self.assertEqual([[URL]], opened(world))
            self.assertIsNone(client.poll())


if __name__ == "__main__":
    journey.unittest.main()
