"""The game's start screen and the platform button drawn over it share the screen: in each
orientation no button or toggle of the start screen lies under the platform button, which the menu
places at the top right (both read from the shipped screen descriptions, positions as fractions of
the area, offsets from the parent's corner)."""
import os
import unittest
import xml.etree.ElementTree as ET

SOURCE = os.environ.get("KOLVAR_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SIZES = ((800, 480), (480, 800))
CONTROLS = ("button", "toggle_button", "page_button")


def rects(path, width, height):
    """{name: (x0, y0, x1, y1, type)} of every element in the area of that size, in pixels."""
    area = next(a for a in ET.parse(path).getroot().iter("area")
                if (a.get("width"), a.get("height")) == (str(width), str(height)))
    found = {}

    def walk(element, ox, oy):
        for child in element.findall("element"):
            pos, size = child.find("position"), child.find("size")
            x = ox + (float(pos.get("x")) * width if pos is not None else 0.0)
            y = oy + (float(pos.get("y")) * height if pos is not None else 0.0)
            if size is not None:
                found[child.get("name")] = (x, y, x + float(size.get("w")) * width,
                                            y + float(size.get("h")) * height, child.get("type"))
            walk(child, x, y)
    walk(area, 0.0, 0.0)
    return found


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class StartScreenLayout(unittest.TestCase):
    def test_no_start_screen_control_lies_under_the_platform_button(self):
        for width, height in SIZES:
            menu = rects(os.path.join(SOURCE, "assets", "menu", "menu_root.xml"), width, height)
            platform = menu["kivo_button"]
            start = rects(os.path.join(SOURCE, "assets", "minigame", "minigamestartscreen.xml"), width, height)
            controls = {n: r for n, r in start.items() if r[4] in CONTROLS}
            self.assertIn("speaker", controls)
            for name, rect in controls.items():
                with self.subTest(size=(width, height), control=name):
                    self.assertFalse(overlap(rect, platform), (rect, platform))


if __name__ == "__main__":
    unittest.main()
