"""The screen fixtures are well-formed XML (xmllint), and the element count of the plain fixture,
taken by xmllint, equals the widget count of its expected tree dump."""

import os
import subprocess
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")


def xml_files():
    for folder, _, names in os.walk(FIXTURES):
        for name in sorted(names):
            if name.endswith(".xml"):
                yield os.path.join(folder, name)


class FixtureTest(unittest.TestCase):
    def test_every_fixture_is_well_formed(self):
        files = list(xml_files())
        self.assertGreaterEqual(len(files), 7)
        for path in files:
            result = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
            self.assertEqual(0, result.returncode, path + ": " + result.stderr)

    def test_fixtures_are_ascii_without_tabs(self):
        for path in xml_files():
            with open(path, "rb") as f:
                data = f.read()
            self.assertTrue(all(b < 128 for b in data), path)
            self.assertNotIn(b"\t", data, path)

    def test_plain_element_count_matches_its_dump(self):
        result = subprocess.run(
            ["xmllint", "--xpath", "count(//area[@name='plain']//element)", os.path.join(FIXTURES, "plain.xml")],
            capture_output=True, text=True, check=True)
        elements = int(float(result.stdout.strip()))
        with open(os.path.join(FIXTURES, "plain_800x480.dump")) as f:
            widgets = len([line for line in f if line.strip()])
        self.assertEqual(elements + 1, widgets, "one widget per element, plus the area's root")


if __name__ == "__main__":
    unittest.main()
