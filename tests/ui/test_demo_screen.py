"""The demo screen data/all_elements.xml is well-formed (xmllint), ASCII without tabs, and each of its
two areas uses every one of the 24 element types and one type that is not registered."""

import os
import subprocess
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN = os.path.join(HERE, "data", "all_elements.xml")

TYPES = {
    "button", "toggle_button", "image", "gradient", "text", "page_layout", "page_button", "slidearea",
    "grid_layout", "divider_layout", "ratio_layout", "aspect_layout", "anchor_layout", "expand_layout",
    "frame", "infinite_list", "running_list", "web_button", "slider", "progressbar", "web_view", "pie",
    "rotating_image", "bubble",
}


class DemoScreenTest(unittest.TestCase):
    def test_well_formed(self):
        result = subprocess.run(["xmllint", "--noout", SCREEN], capture_output=True, text=True)
        self.assertEqual(0, result.returncode, result.stderr)

    def test_ascii_without_tabs(self):
        with open(SCREEN, "rb") as f:
            data = f.read()
        self.assertTrue(all(b < 128 for b in data))
        self.assertNotIn(b"\t", data)

    def test_every_area_uses_every_type(self):
        areas = ET.parse(SCREEN).getroot().findall("area")
        self.assertEqual({(800, 480), (480, 800)}, {(int(a.get("width")), int(a.get("height"))) for a in areas})
        for area in areas:
            used = {e.get("type") for e in area.iter("element") if e.get("type")}
            self.assertEqual(TYPES, used & TYPES, area.get("name"))
            self.assertEqual(1, len(used - TYPES), "one type of its own: " + str(used - TYPES))


if __name__ == "__main__":
    unittest.main()
