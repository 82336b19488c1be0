"""mkfont: deterministic output, well-formed BMFont XML (xmllint), pages that gdk-pixbuf reads,
glyph rectangles inside their page holding exactly the page's ink, and the engine's built-in
default font being what mkdefaultfont makes."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

SOURCE = os.environ.get("KOLVAR_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
MKFONT = os.path.join(SOURCE, "tools", "assets", "mkfont")
MKDEFAULT = os.path.join(SOURCE, "tools", "assets", "mkdefaultfont")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
UNDEFINED_CP1252 = {129, 141, 143, 144, 157}


def run_mkfont(folder, *options):
    out = os.path.join(folder, "sans.xml")
    subprocess.run([sys.executable, MKFONT, out, "--font", FONT] + list(options), check=True)
    return out


def chars_of(xml):
    rows = []
    for line in xml.splitlines():
        if "<char " in line:
            rows.append({k: int(v) for k, v in re.findall(r'(\w+)="(-?\d+)"', line)})
    return rows


class MkfontTest(unittest.TestCase):
    def test_output_is_deterministic(self):
        with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
            run_mkfont(a, "--size", "14", "--page-size", "128")
            run_mkfont(b, "--size", "14", "--page-size", "128")
            self.assertEqual(sorted(os.listdir(a)), sorted(os.listdir(b)))
            self.assertGreater(len(os.listdir(a)), 2)  # more than one page at this size
            for name in os.listdir(a):
                with open(os.path.join(a, name), "rb") as fa, open(os.path.join(b, name), "rb") as fb:
                    self.assertEqual(fa.read(), fb.read(), name)

    def test_description_and_pages(self):
        with tempfile.TemporaryDirectory() as folder:
            out = run_mkfont(folder, "--size", "12", "--page-size", "256", "--codes", "latin1")
            subprocess.run(["xmllint", "--noout", out], check=True)
            with open(out, "rb") as f:
                data = f.read()
            data.decode("ascii")
            self.assertNotIn(b"\t", data)
            xml = data.decode("ascii")
            rows = chars_of(xml)
            self.assertEqual([r["id"] for r in rows],
                             [c for c in range(32, 256) if c != 127 and not 128 <= c < 160])
            self.assertIn('count="%d"' % len(rows), xml)
            pages = re.findall(r'<page id="(\d+)" file="([^"]+)"/>', xml)
            self.assertEqual(len(pages), 1)
            pixbuf = GdkPixbuf.Pixbuf.new_from_file(os.path.join(folder, pages[0][1]))
            self.assertEqual((pixbuf.get_width(), pixbuf.get_height()), (256, 256))
            self.assertFalse(pixbuf.get_has_alpha())
            stride, channels = pixbuf.get_rowstride(), pixbuf.get_n_channels()
            pixels = pixbuf.get_pixels()

            def grey(x, y):
                p = y * stride + x * channels
                self.assertEqual(pixels[p], pixels[p + 1])
                self.assertEqual(pixels[p], pixels[p + 2])
                return pixels[p]

            inside = set()
            for r in rows:
                self.assertGreaterEqual(r["x"], 0)
                self.assertGreaterEqual(r["y"], 0)
                self.assertLessEqual(r["x"] + r["width"], 256)
                self.assertLessEqual(r["y"] + r["height"], 256)
                self.assertGreater(r["xadvance"], 0, r["id"])
                ink = 0
                for y in range(r["y"], r["y"] + r["height"]):
                    for x in range(r["x"], r["x"] + r["width"]):
                        self.assertNotIn((x, y), inside, "glyphs overlap")
                        inside.add((x, y))
                        ink += grey(x, y) > 0
                if chr(r["id"]) not in " \xa0":
                    self.assertGreater(ink, 0, r["id"])
            for y in range(256):
                for x in range(256):
                    if (x, y) not in inside:
                        self.assertEqual(grey(x, y), 0, (x, y))

    def test_default_font_source_is_current(self):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "KolvarDefaultFontData.cpp")
            subprocess.run(["sh", MKDEFAULT, out], check=True)
            with open(out) as f:
                made = f.read()
        with open(os.path.join(SOURCE, "engine", "graphics", "KolvarDefaultFontData.cpp")) as f:
            self.assertEqual(made, f.read())
        rows = re.findall(r"^    \{(\d+), (\d+), (\d+), (\d+), (\d+), (-?\d+), (-?\d+), (\d+), 0\},$", made, re.M)
        ids = [int(r[0]) for r in rows]
        self.assertEqual(ids, [c for c in range(32, 256) if c != 127 and c not in UNDEFINED_CP1252])
        self.assertEqual(len(ids), 218)
        self.assertIn("KE_DEFAULT_FONT_LINE_HEIGHT = 10;", made)
        for r in rows:
            self.assertLessEqual(int(r[4]), 10)
            self.assertLessEqual(int(r[2]) + int(r[4]), 128)

    def test_bad_options_fail_cleanly(self):
        with tempfile.TemporaryDirectory() as folder:
            for options in (["--size", "2"], ["--size", "12", "--page-size", "8"]):
                result = subprocess.run([sys.executable, MKFONT, os.path.join(folder, "x.xml"),
                                         "--font", FONT] + options, capture_output=True, text=True)
                self.assertEqual(result.returncode, 1, options)
                self.assertIn("mkfont:", result.stderr)
            result = subprocess.run([sys.executable, MKFONT, os.path.join(folder, "x.xml"),
                                     "--font", os.path.join(folder, "none.ttf"), "--size", "9"],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    unittest.main()
