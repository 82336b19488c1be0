"""The real client's settings page: a player who logs in by himself opens the overlay with the
platform button and goes to the settings page; the music toggle turned off stores "__Kivo_Music_Mute" 1 and the music slider
dragged with the pointer stores its volume in stats.dat; the settings' language chooser lists the
two packs of the home by name, and choosing the second relabels the settings page in its texts.
The next run, from the settings the first one left, shows the page as it was left."""

import json
import os
import subprocess
import time

import journey
from test_guest_journey import planted, saved_stats

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]

# The second language's own texts for the pages these journeys show; the rest stay English.
FINNISH = {
    2: "%s, versio %s", 33: "Kirjaudutaan", 34: "Odota hetki...", 35: "Yhdistetään",
    140: "Asetukset", 141: "Äänet", 142: "Musiikki", 143: "Voimakkuus", 144: "Värinä", 145: "Ilmoitukset",
    146: "Kieli", 147: "Vaihda kieli", 148: "Valitse pelin kieli.", 149: "Valitse", 150: "Poistu",
    151: "Äänitehosteet", 152: "Ääni", 153: "Yleiset",
}


def language_home(world):
    """A folder with a Finnish language pack, built by mklang from the English source."""
    folder = os.path.join(world.folder, "home-files")
    os.makedirs(folder, exist_ok=True)
    source = os.path.join(world.folder, "fi.txt")
    lines = []
    with open(os.path.join(journey.SOURCE, "assets", "lang", "en.txt"), encoding="utf-8") as f:
        for line in f.read().splitlines():
            key, _, _ = line.partition("=")
            if key == "NAME":
                line = "NAME=Suomi"
            elif key == "CODE":
                line = "CODE=fi"
            elif key.isdigit() and int(key) in FINNISH:
                line = "%s=%s" % (key, FINNISH[int(key)])
            lines.append(line)
    with open(source, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    subprocess.run([journey.PYTHON, os.path.join(journey.SOURCE, "tools", "assets", "mklang"), "build", source,
                    os.path.join(folder, "kivolanguage_fi.kmp")], check=True, capture_output=True)
    return folder


NAME, PASSWORD = "Sauli", "kantele7"


def player_stats(world):
    """The stored settings of a player who ran the game before and logs in by itself: an own
    account of the development server (made through its control channel) with the saved digest."""
    from test_lobby_status_journey import control
    answer = control(world, "account %s %s" % (NAME, PASSWORD))
    assert answer.startswith("ok"), answer
    with open(os.path.join(world.folder, "accounts.json"), encoding="utf-8") as f:
        kept = next(a for a in json.load(f)["accounts"] if a["name"] == NAME)
    return RAN_BEFORE + ["1:__Kivo_AutoLogin=1", "2:__Kivo_UserName=" + NAME, "2:__Kivo_Password=" + kept["digest"]]


def to_start_screen(world, run=1):
    """The run-th client of the world logs in by itself; the overlay then closes over the game's
    start screen once the owned items are loaded."""
    journey.wait_for(lambda: len([e for e in world.log_entries()
                                  if e.get("type") == 94 and e.get("direction") == "in"]) >= run, 40,
                     "ItemsLoaded [94]")
    time.sleep(2)


def open_settings(world, width=800, height=480):
    """The platform button opens the overlay on its start page; its settings button the page."""
    world.click(*journey.widget_centre("kivo_button", width, height))
    time.sleep(1.0)
    world.click(*journey.widget_centre("start_settings", width, height, page="startscreen_root"))
    time.sleep(1.0)


def drag_slider(world, name, value, page="settings_root"):
    """Presses a slider in its middle, drags it and lets it go where the value puts the knob's
    centre (the knobs of a page are all one size)."""
    x, y, w, h = journey.widget_box(name, page=page)
    knob = journey.widget_box("knob_template", page=page)[2]
    cy = int(y + h / 2)
    world.move(int(x + w / 2), cy)
    world.xdotool("mousedown", "1")
    for k in range(1, 6):
        target = x + knob / 2 + (w - knob) * value
        world.move(int(x + w / 2 + (target - x - w / 2) * k / 5), cy)
        time.sleep(0.05)
    world.xdotool("mouseup", "1")


def chooser_row(page, row):
    """The middle of a row of a language chooser's list."""
    x, y, w, h = journey.widget_box(page + "_list", page=page)
    rh = journey.widget_box("select-button", page=page)[3]
    return (int(x + w / 2), int(y + row * (rh + 8) + rh / 2))


def stat_is(client, name, check):
    def holds():
        try:
            entry = saved_stats(client).get(name)
        except OSError:
            return False
        return entry is not None and check(entry[1])
    return holds


class SettingsJourney(journey.JourneyCase):
    def test_settings_page_stores_toggles_sliders_and_language_across_a_restart(self):
        with journey.World(server_args=["--control", "0"]) as world:
            files = language_home(world)
            client = world.start_client(player_stats(world), files)
            to_start_screen(world)
            open_settings(world)
            world.step(self, "settings", "page", wait=10, limit=200)

            # The music off; then its volume to a quarter.
            world.click(*journey.widget_centre("setting_music", page="settings_root"))
            time.sleep(0.5)
            drag_slider(world, "music_slider", 0.25)
            world.step(self, "settings", "changed", wait=5, limit=200)

            # The language chooser of the settings: English, then Suomi; the second is chosen.
            world.click(*journey.widget_centre("settings_language", page="settings_root"))
            world.step(self, "settings", "chooser", wait=10, limit=200)
            world.click(*chooser_row("settings_language_chooser", 1))
            time.sleep(0.5)
            world.click(*journey.widget_centre("choose-button", page="settings_language_chooser"))
            journey.wait_for(stat_is(client, "__Kivo_Language_kivolanguage", lambda v: v == "fi"), 10,
                             "the language stored")
            world.click(*journey.widget_centre("back", page="settings_language_chooser"))
            world.step(self, "settings", "finnish", wait=10, limit=200)

            # Back to the start page and out through its exit button: the settings file keeps all.
            world.click(*journey.widget_centre("back", page="settings_root"))
            time.sleep(1.0)
            world.click(*journey.widget_centre("start_exit", page="startscreen_root"))
            journey.wait_for(lambda: client.poll() is not None, 15, "the program to exit")
            self.assertEqual(0, client.returncode)
            stats = world.stats(client)
            self.assertEqual((1, "1"), stats["__Kivo_Music_Mute"])
            self.assertTrue(20 <= int(stats["__Kivo_Music_Volume"][1]) <= 30, stats["__Kivo_Music_Volume"])
            self.assertEqual("fi", stats["__Kivo_Language_kivolanguage"][1])

            # The next run, from the settings the first left: the page shows them again.
            again = world.start_client(planted(stats), files)
            to_start_screen(world, 2)
            open_settings(world)
            world.step(self, "settings", "restart", wait=10, limit=200)
            self.assertIsNone(again.poll())


if __name__ == "__main__":
    journey.unittest.main()
