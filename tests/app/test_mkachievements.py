"""The achievements pack compiler: the text it writes and the sources it refuses."""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("KOLVAR_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
TOOL = os.path.join(SOURCE_DIR, "tools", "assets", "mkachievements")


class MkAchievements(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def run_tool(self, definitions, icons):
        paths = []
        for name, text in (("defs.txt", definitions), ("icons.txt", icons)):
            paths.append(os.path.join(self.dir, name))
            with open(paths[-1], "w", encoding="utf-8") as f:
                f.write(text)
        return subprocess.run([sys.executable, TOOL] + paths + ["--out-dir", os.path.join(self.dir, "out"),
                                                                "--manifest", os.path.join(self.dir, "m.json")],
                              capture_output=True, text=True)

    def test_text_is_utf16_with_a_bom_and_no_comments(self):
        result = self.run_tool('# c\nachievement 1 {\n name "A"\n description "B"\n surfaceName "/a.png"\n}\n',
                               "/a.png ff0000 circle 1\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(self.dir, "out", "ach_EN.txt"), "rb") as f:
            data = f.read()
        self.assertEqual(data[:2], b"\xff\xfe")
        self.assertEqual(data[2:].decode("utf-16-le"),
                         'achievement 1 {\n name "A"\n description "B"\n surfaceName "/a.png"\n}\n')
        with open(os.path.join(self.dir, "out", "a.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        # A source with CRLF line ends gives the same text: a carriage return would stick to the
        # brace before it and drop the definition.
        crlf = self.run_tool('achievement 1 {\r\n name "A"\r\n description "B"\r\n surfaceName "/a.png"\r\n}\r\n',
                             "/a.png ff0000 circle 1\n")
        self.assertEqual(crlf.returncode, 0, crlf.stderr)
        with open(os.path.join(self.dir, "out", "ach_EN.txt"), "rb") as f:
            self.assertEqual(f.read(), data)

    def test_refuses_mismatches(self):
        good = 'achievement 1 {\n name "A"\n description "B"\n surfaceName "/a.png"\n}\n'
        cases = {
            "icon missing": (good, "/b.png ff0000 circle 1\n"),
            "unused icon": (good, "/a.png ff0000 circle 1\n/b.png ff0000 circle 1\n"),
            "bad shape": (good, "/a.png ff0000 star 1\n"),
            "no description": ('achievement 1 {\n name "A"\n surfaceName "/a.png"\n}\n', "/a.png ff0000 circle 1\n"),
            "repeated id": (good + good, "/a.png ff0000 circle 1\n"),
        }
        for what, (definitions, icons) in cases.items():
            with self.subTest(what):
                result = self.run_tool(definitions, icons)
                self.assertEqual(result.returncode, 1)
                self.assertIn("mkachievements:", result.stderr)


if __name__ == "__main__":
    unittest.main()
