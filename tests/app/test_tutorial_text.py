"""The tutorial panel of the mini-game screens says how to play at every screen size: a text of its
own besides the heading and the confirm button's label, inside the panel and clear of the buttons,
so "How to play" never opens an empty panel."""

import os
import unittest
import xml.etree.ElementTree as ET

SOURCE = os.environ.get("KOLVAR_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
TUTORIAL = os.path.join(SOURCE, "assets", "minigame", "minigame_tutorial.xml")


def box(element):
    pos, size = element.find("position"), element.find("size")
    return (float(pos.get("x")), float(pos.get("y")), float(size.get("w")), float(size.get("h")))


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


class TutorialText(unittest.TestCase):
    def test_every_area_explains_the_game_clear_of_the_buttons(self):
        areas = ET.parse(TUTORIAL).getroot().findall("area")
        self.assertEqual(2, len(areas))
        for area in areas:
            panel = area.find("element")
            texts = [e for e in panel.findall("element") if e.get("type") == "text"
                     and e.get("name") != "tutorial-heading"]
            self.assertEqual(1, len(texts), area.get("name"))
            text = texts[0]
            self.assertGreater(len(text.find("text").get("value").split()), 20, area.get("name"))
            self.assertEqual("1", text.find("text").get("multiline"))
            x, y, w, h = box(text)
            px, py, pw, ph = box(panel)
            self.assertTrue(x >= 0 and y >= 0 and x + w <= pw + 1e-6 and y + h <= ph + 1e-6, area.get("name"))
            for button in panel.findall("element"):
                if button.get("type") == "button":
                    self.assertFalse(overlap(box(text), box(button)), (area.get("name"), button.get("name")))


if __name__ == "__main__":
    unittest.main()
