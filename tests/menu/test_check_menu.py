"""The shipped menu screen passes tools/assets/check-menu, xmllint and the house rules for XML, and
is what tools/assets/mkmenuscreen writes; check-menu refuses a copy with a page one level too deep
and one whose infinite list binds onloaditem without onforgetitem, action sequences outside the
areas (which the menu's loader, handed one area, never reads) and a trigger of an unknown action."""

import os
import re
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

SOURCE = os.environ.get("KOLVAR_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
MENU = os.path.join(SOURCE, "assets", "menu", "menu_root.xml")
CHECK_MENU = os.path.join(SOURCE, "tools", "assets", "check-menu")
MKMENU = os.path.join(SOURCE, "tools", "assets", "mkmenuscreen")
PYTHON = "/usr/bin/python3"


def run(*args):
    result = subprocess.run([PYTHON] + list(args), capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def read_menu():
    with open(MENU, encoding="ascii") as f:
        return f.read()


class ShippedMenu(unittest.TestCase):
    def test_passes_check_menu_and_xmllint(self):
        status, out = run(CHECK_MENU, MENU)
        self.assertEqual(0, status, out)
        self.assertIn("0 faults", out)
        lint = subprocess.run(["xmllint", "--noout", MENU], capture_output=True, text=True)
        self.assertEqual(0, lint.returncode, lint.stderr)

    def test_is_what_the_generator_writes(self):
        status, out = run(MKMENU, "--check", MENU)
        self.assertEqual(0, status, out)

    def test_keeps_the_house_rules_for_xml(self):
        text = read_menu()
        self.assertNotIn("\t", text)
        text.encode("ascii")
        # Numbers start with a digit (".5" reads as 5), colours carry all eight hex digits.
        self.assertEqual([], re.findall(r'="-?\.[0-9]', text))
        colours = re.findall(r'(?:color|value)="([0-9A-Fa-f]{6,8})"', text)
        self.assertTrue(colours)
        self.assertEqual([], [c for c in colours if len(c) != 8 and not c.isdigit()])
        # An "&" only opens an entity.
        self.assertEqual([], re.findall(r"&(?!amp;|lt;|gt;|quot;)", text))

    def test_both_areas_hold_every_page_under_the_page_view(self):
        layout = ET.fromstring(read_menu())
        sizes = [(a.get("width"), a.get("height")) for a in layout.findall("area")]
        self.assertEqual([("800", "480"), ("480", "800")], sizes)
        for area in layout.findall("area"):
            top = [e.get("name") for e in area.findall("element")]
            self.assertEqual(["menu_root", "kivo_button_root", "dialog_box", "confirm_box"], top)
            view = area.find("element")
            self.assertEqual("menu_root", view.get("uniquename"))
            pages = [e.get("name") for e in view.findall("element")]
            self.assertEqual("loginscreen_root", pages[0])
            self.assertEqual(len(pages), len(set(pages)))


class Refusals(unittest.TestCase):
    def check(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".xml", encoding="ascii") as f:
            f.write(text)
            f.flush()
            return run(CHECK_MENU, f.name)

    def test_a_page_one_level_too_deep(self):
        layout = ET.fromstring(read_menu())
        for area in layout.findall("area"):
            view = area.find("element")
            email = next(e for e in view.findall("element") if e.get("name") == "loginscreen_email")
            confirm = next(e for e in view.findall("element") if e.get("name") == "loginscreen_confirm")
            view.remove(email)
            confirm.append(email)
        status, out = self.check(ET.tostring(layout, encoding="unicode"))
        self.assertEqual(1, status, out)
        self.assertEqual(2, out.count("page loginscreen_email is not a direct child of menu_root "
                                      "(it is under loginscreen_confirm)"), out)
        # The page buttons that open it name a page the view does not hold.
        self.assertIn("opens loginscreen_email, which is not a page of menu_root", out)

    def test_an_unbound_onforgetitem(self):
        text = read_menu()
        unbound = text.replace('<onforgetitem action="unload_shop_item"/>', "")
        self.assertNotEqual(text, unbound)
        status, out = self.check(unbound)
        self.assertEqual(1, status, out)
        self.assertEqual(2, out.count("infinite list shop_page_list binds onloaditem without onforgetitem"), out)
        self.assertIn("2 faults", out)

    def test_an_unknown_action_and_a_lookup_that_misses(self):
        text = read_menu().replace('action="guest_login"', 'action="guest_logon"', 1)
        text = text.replace('name="coins-value"', 'name="coins_value"', 1)
        status, out = self.check(text)
        self.assertEqual(1, status, out)
        self.assertIn('names the action "guest_logon", which the menu does not register', out)
        self.assertIn("//coins-value from generic_error_dialog_more_coins finds nothing", out)

    def test_sequences_beside_the_areas_and_a_trigger_of_an_unknown_action(self):
        layout = ET.fromstring(read_menu())
        blocks = [a.find("actions") for a in layout.findall("area")]
        self.assertEqual(2, len([b for b in blocks if b is not None and b.find("action") is not None]))
        # Moved out of the areas: reported once, and the event that names the sequence still
        # reaches the menu's action of the same name, so nothing else is said.
        for area, block in zip(layout.findall("area"), blocks):
            area.remove(block)
        layout.insert(0, blocks[0])
        status, out = self.check(ET.tostring(layout, encoding="unicode"))
        self.assertEqual(1, status, out)
        self.assertIn('"actions" outside the areas (shop_item_end_expand) is never read', out)
        self.assertIn("1 faults", out)
        text = read_menu().replace('<trigger action="end_expand_list_item"/>',
                                   '<trigger action="end_expand_list_itme"/>', 1)
        status, out = self.check(text)
        self.assertEqual(1, status, out)
        self.assertIn('the sequence shop_item_end_expand triggers "end_expand_list_itme", which the menu does not '
                      'register', out)


if __name__ == "__main__":
    unittest.main()
