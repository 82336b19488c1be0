"""The match screen and the platform button drawn over it share the screen: in each orientation the
button, on the spot the menu moves it to during a match, lies on the screen and clear of the board's
area and of every widget of the match screen (title, notice line, player plates, sound toggle), all
read from the shipped screen descriptions."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_start_screen_layout import SIZES, SOURCE, overlap, rects  # noqa: E402


class MatchScreenLayout(unittest.TestCase):
    def test_the_platform_button_in_a_match_covers_nothing_of_the_match_screen(self):
        for width, height in SIZES:
            menu = rects(os.path.join(SOURCE, "assets", "menu", "menu_root.xml"), width, height)
            spot, button = menu["kivo_button_match_spot"], menu["kivo_button"]
            # The button keeps its size on the spot.
            self.assertEqual((round(button[2] - button[0]), round(button[3] - button[1])),
                             (round(spot[2] - spot[0]), round(spot[3] - spot[1])))
            self.assertTrue(0 <= spot[0] and spot[2] <= width and 0 <= spot[1] and spot[3] <= height, spot)
            match = rects(os.path.join(SOURCE, "assets", "minigame", "minigame.xml"), width, height)
            for name in ("minigame_area", "minigame_title", "minigame-info", "minigame-plate1", "minigame-plate2",
                         "minigame-settingssounds-button"):
                with self.subTest(size=(width, height), widget=name):
                    self.assertIn(name, match)
                    self.assertFalse(overlap(match[name], spot), (match[name], spot))

    def test_the_board_area_meets_the_other_widgets_nowhere(self):
        # The board draws into "minigame_area"; the bars and buttons stay out of it.
        for width, height in SIZES:
            match = rects(os.path.join(SOURCE, "assets", "minigame", "minigame.xml"), width, height)
            area = match.pop("minigame_area")
            for name in ("minigame_title", "minigame-info", "minigame_ui_elements", "minigame-settingssounds-button"):
                with self.subTest(size=(width, height), widget=name):
                    self.assertFalse(overlap(match[name], area), (match[name], area))


if __name__ == "__main__":
    unittest.main()
