"""The real client turned between 800 x 480 and 480 x 800 on an 800 x 800 screen: with the
overlay open on the settings page the page is kept and laid out for the new size; with the
overlay closed it stays closed in either size and the game's area follows."""

import subprocess
import time

import journey
from test_settings_journey import open_settings, player_stats, to_start_screen


def resize(world, width, height):
    window = subprocess.run(["xdotool", "search", "--name", "^Zuzudeve Capture$"], env=world.env(),
                            capture_output=True, text=True).stdout.split()
    assert window, "no program window"
    world.xdotool("windowsize", window[0], str(width), str(height))
    time.sleep(2.0)


class RotateJourney(journey.JourneyCase):
    def test_turning_keeps_the_page_and_a_closed_overlay_closed(self):
        with journey.World(800, 800, server_args=["--control", "0"]) as world:
            client = world.start_client(player_stats(world))
            to_start_screen(world)
            open_settings(world)
            world.step(self, "rotate", "settings-landscape", wait=10, limit=200)
            resize(world, 480, 800)
            world.step(self, "rotate", "settings-portrait", wait=10, limit=200)
            resize(world, 800, 480)
            world.step(self, "rotate", "settings-landscape", wait=10, limit=200)
            # The overlay closed by the platform button stays closed through both turns.
            world.click(*journey.widget_centre("kivo_button"))
            time.sleep(1.5)
            world.step(self, "rotate", "closed-landscape", wait=10, limit=200)
            resize(world, 480, 800)
            world.step(self, "rotate", "closed-portrait", wait=10, limit=200)
            resize(world, 800, 480)
            world.step(self, "rotate", "closed-landscape", wait=10, limit=200)
            self.assertIsNone(client.poll())


if __name__ == "__main__":
    journey.unittest.main()
