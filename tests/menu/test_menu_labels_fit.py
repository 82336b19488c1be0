"""Every one-line text the shipped menu screen gives a value (button labels, titles, hints) fits
the width of its own widget in both areas, measured with the advances of the built bitmap font it
names, so no label is drawn clipped (texts that scroll or wrap are left out); and every toggle
holds its own label, so a toggle the menu hides (the match chat's rematch toggle during a match)
takes its label along."""
import os
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KOLVAR_SOURCE_DIR", os.path.join(HERE, "..", ".."))
BINARY = os.environ.get("KOLVAR_BINARY_DIR", os.path.join(SOURCE, "build"))
FONTS = os.path.join(BINARY, "assets", "fonts")
SCREEN = os.path.join(SOURCE, "assets", "menu", "menu_root.xml")


def advances(name):
    """{code point: advance} and the fallback advance of a BMFont description."""
    root = ET.parse(os.path.join(FONTS, name + ".fnt")).getroot()
    table = {int(c.get("id")): int(c.get("xadvance")) for c in root.iter("char")}
    return table, table.get(ord("?"), max(table.values()))


def texts(area, width, height):
    """(page path, text, font, widget width in pixels) of every one-line text with a value."""
    found = []

    def walk(element, path):
        for child in element.findall("element"):
            here = path + "/" + (child.get("name") or "")
            text, size = child.find("text"), child.find("size")
            if (child.get("type") == "text" and text is not None and text.get("value") and size is not None
                    and text.get("multiline") != "1" and text.get("scroll") is None
                    and child.find("scroll") is None and child.find("multiline") is None):
                found.append((here, text.get("value"), text.get("font"), float(size.get("w")) * width))
            walk(child, here)
    walk(area, "")
    return found


@unittest.skipUnless(os.path.isdir(FONTS), "needs the built fonts")
class MenuLabelsFit(unittest.TestCase):
    def test_every_one_line_text_fits_its_widget(self):
        fonts = {}
        for area in ET.parse(SCREEN).getroot().findall("area"):
            width, height = int(area.get("width")), int(area.get("height"))
            for path, value, font, room in texts(area, width, height):
                if font not in fonts:
                    fonts[font] = advances(font)
                table, fallback = fonts[font]
                needed = sum(table.get(ord(c), fallback) for c in value)
                with self.subTest(area=area.get("name"), widget=path, text=value):
                    self.assertLessEqual(needed, room)



class TogglesHoldTheirLabels(unittest.TestCase):
    def test_every_toggle_label_is_inside_its_toggle(self):
        root = ET.parse(SCREEN).getroot()
        toggles = [e for e in root.iter("element") if e.get("type") == "toggle_button"]
        self.assertTrue(any(t.get("name") == "rematch-button" for t in toggles))
        # A toggle's label standing beside it, as its sibling, stays behind when the toggle hides.
        for parent in root.iter("element"):
            siblings = {c.get("name") for c in parent.findall("element")}
            for toggle in parent.findall("element"):
                if toggle.get("type") == "toggle_button":
                    with self.subTest(toggle=toggle.get("name")):
                        self.assertNotIn(toggle.get("name") + "_label", siblings)


if __name__ == "__main__":
    unittest.main()
