"""assets/STYLE.md and the generators agree: the palette's hex values, the text contrast it
promises (computed here with the WCAG formula) and the sizes of the pictures it lists."""

import os
import re
import tempfile
import unittest

from PIL import Image

import tools_support as ts

import art  # noqa: E402  (tools/assets/images)

STYLE = os.path.join(ts.SOURCE, "assets", "STYLE.md")


def table_rows(text, heading):
    """The cells of each row of the first table after a heading line."""
    start = text.index(heading)
    rows = []
    for line in text[start:].splitlines()[1:]:
        if line.startswith("|"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if not set(cells[0]) <= set("-") and cells[0] not in ("name", "text", "file", "role",
                                                                   "frame", "pack"):
                rows.append(cells)
        elif rows:
            break
    return rows


def luminance(hex_colour):
    out = []
    for k in (1, 3, 5):
        v = int(hex_colour[k:k + 2], 16) / 255.0
        out.append(v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4)
    return 0.2126 * out[0] + 0.7152 * out[1] + 0.0722 * out[2]


def contrast(a, b):
    hi, lo = sorted((luminance(a), luminance(b)), reverse=True)
    return (hi + 0.05) / (lo + 0.05)


class StyleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(STYLE, encoding="utf-8") as f:
            cls.text = f.read()
        cls.palette = {row[0]: row[1] for row in table_rows(cls.text, "## 2. Palette")}

    def test_palette_is_the_generators_palette(self):
        self.assertEqual(self.palette, {k: v.upper() for k, v in art.PALETTE.items()})

    def test_contrast_formula_on_known_pairs(self):
        self.assertAlmostEqual(contrast("#FFFFFF", "#000000"), 21.0, places=6)
        self.assertAlmostEqual(contrast("#777777", "#FFFFFF"), 4.48, places=2)

    def test_text_contrast_is_at_least_4_5_and_as_stated(self):
        rows = table_rows(self.text, "### Text contrast")
        self.assertGreater(len(rows), 10)
        for text, on, stated, _ in rows:
            with self.subTest(text=text, on=on):
                ratio = contrast(self.palette[text], self.palette[on])
                self.assertGreaterEqual(ratio, 4.5)
                self.assertAlmostEqual(ratio, float(stated), delta=0.01)

    def test_listed_pictures_have_the_listed_sizes(self):
        with tempfile.TemporaryDirectory() as tmp:
            for name in ("ui", "match", "game"):
                ts.run(os.path.join(ts.TOOLS, "images", "mkimages"), name, os.path.join(tmp, name))
            made = {}
            for folder, _, names in os.walk(tmp):
                for n in names:
                    with Image.open(os.path.join(folder, n)) as im:
                        made[n] = im.size
            rows = (table_rows(self.text, "## 5. Widget skins")
                    + table_rows(self.text, "## 8. The game's pictures"))
            self.assertGreater(len(rows), 20)
            for row in rows:
                size = re.match(r"(\d+) x (\d+)$", row[1])
                for name in re.split(r",\s*", row[0]):
                    with self.subTest(name=name):
                        self.assertIn(name, made)
                        self.assertEqual(made[name], (int(size.group(1)), int(size.group(2))))

    def test_nine_slice_insets_leave_a_centre_to_stretch(self):
        for row in table_rows(self.text, "## 5. Widget skins"):
            w, h = (int(v) for v in re.match(r"(\d+) x (\d+)$", row[1]).groups())
            left, top, right, bottom = (int(v) for v in row[2].split(","))
            with self.subTest(name=row[0]):
                self.assertLess(left + right, w)
                self.assertLess(top + bottom, h)


if __name__ == "__main__":
    unittest.main()
