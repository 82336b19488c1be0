"""Every terms button of the shipped menu screen ("check_tos") finds its page's terms toggle where
the menu looks for it, under the nearest enclosing "page_root"; a button that finds none lets a
new player on without accepting the terms."""

import os
import unittest
import xml.etree.ElementTree as ET

SOURCE = os.environ.get("KOLVAR_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
MENU = os.path.join(SOURCE, "assets", "menu", "menu_root.xml")


def terms_buttons(element, ancestors):
    for child in element.findall("element"):
        actions = [a.get("action") for a in child.findall("events/onclick")]
        if "check_tos" in actions:
            yield child, ancestors + [child]
        yield from terms_buttons(child, ancestors + [child])


class TermsToggle(unittest.TestCase):
    def test_every_terms_button_finds_its_toggle_under_page_root(self):
        areas = ET.parse(MENU).getroot().findall("area")
        self.assertTrue(areas)
        seen = 0
        for area in areas:
            for button, chain in terms_buttons(area, []):
                seen += 1
                name = "%s in the %sx%s area" % (button.get("name"), area.get("width"), area.get("height"))
                roots = [e for e in chain[:-1] if e.get("name") == "page_root"]
                self.assertTrue(roots, name + " has no page_root around it")
                toggles = [e for e in roots[-1].iter("element") if e.get("name") == "button_agree"]
                self.assertEqual(1, len(toggles), name + " finds no terms toggle beside it")
        # The terms page of the registration, at both screen shapes at least.
        self.assertGreaterEqual(seen, 2)


if __name__ == "__main__":
    unittest.main()
