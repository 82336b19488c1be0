"""The real client's first launch: from an empty home the intro and the title lead to the language
chooser, and the client does not connect until "choose" is clicked, then sends Connect [0] and
goes on to the login page once the server's guest value is in. With a second language pack in the
home the chooser lists both by name; choosing the second switches the texts at once, the chooser's
own included, and stores the choice."""

import time

import journey
from test_settings_journey import chooser_row, language_home, saved_stats

PAGE = "startup_language_chooser"


def connects(world):
    return [e for e in world.log_entries() if e.get("type") == 0 and e.get("direction") == "in"]


class FirstLaunchJourney(journey.JourneyCase):
    def test_an_empty_home_chooses_its_language_before_it_connects(self):
        with journey.World() as world:
            client = world.start_client()
            world.step(self, "firstlaunch", "chooser", wait=30, limit=200)
            time.sleep(3)
            self.assertEqual([], connects(world), "connected before the language was chosen")
            world.click(*journey.widget_centre("choose-button", page=PAGE))
            journey.wait_for(lambda: connects(world), 20, "Connect [0] after the choice")
            world.step(self, "firstlaunch", "login", wait=30, limit=200)
            self.assertIsNone(client.poll())
            self.assertEqual("en", saved_stats(client)["__Kivo_Language_kivolanguage"][1])

    def test_a_second_language_in_the_home_switches_the_texts(self):
        # The answer to the guest button's value request is lost, so the chooser stays in view.
        with journey.World(script=["on 25 fault silence for 1"]) as world:
            client = world.start_client(files=language_home(world))
            world.step(self, "firstlaunch", "two-languages", wait=30, limit=200)
            self.assertEqual([], connects(world))
            # English, then Suomi: by name.
            world.click(*chooser_row(PAGE, 1))
            time.sleep(0.5)
            world.step(self, "firstlaunch", "second-selected", limit=200)
            world.click(*journey.widget_centre("choose-button", page=PAGE))
            journey.wait_for(lambda: connects(world), 20, "Connect [0] after the choice")
            world.step(self, "firstlaunch", "finnish", wait=10, limit=200)
            self.assertEqual("fi", saved_stats(client)["__Kivo_Language_kivolanguage"][1])


if __name__ == "__main__":
    journey.unittest.main()
