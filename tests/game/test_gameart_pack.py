"""The board scene's packs as built: the 480 game art pack holds every picture the scene asks for,
at the sizes the scene's layout tests assume (read back with PIL), with the meta that scales them
and joins the cursor flash with its alpha; the scene sounds pack holds all 24 sounds the scene
loads."""

import io
import os
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

from PIL import Image

SOURCE = os.environ.get("KOLVAR_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY = os.environ.get("KOLVAR_BINARY_DIR", os.path.join(SOURCE, "build"))
MKKMP = os.path.join(SOURCE, "tools", "assets", "mkkmp")

# Must match kImages480 in ZuzudeveRoot_test.cpp.
IMAGES_480 = {
    "board.jpg": (480, 480), "board_alpha.jpg": (480, 480), "areas.png": (88, 44), "zuzudeve.png": (220, 44),
    "arrows.png": (88, 88), "quarnel-selection.jpg": (280, 224),
    "quarnel-selection_alpha.jpg": (280, 224), "quarnel-vanish.png": (448, 56),
    "combo.png": (255, 90), "icon-loading-opengl.png": (64, 64), "black.png": (8, 8),
}
SOUNDS = (["game-starts.ogg", "combo.ogg", "quarnel-swap.ogg"]
          + ["quarnel-remove-%d.ogg" % k for k in range(1, 10)]
          + ["quarnel-hit-%d.ogg" % k for k in range(1, 13)])


def pack(name):
    path = os.path.join(BINARY, "bin", name)
    if not os.path.exists(path):
        raise unittest.SkipTest("%s is not built (target packs)" % name)
    return path


def entries(path):
    out = subprocess.run([sys.executable, MKKMP, "list", path], check=True, capture_output=True,
                         text=True).stdout
    return [line.split()[-1] for line in out.splitlines() if line.strip()]


def extract(path, name):
    return subprocess.run([sys.executable, MKKMP, "extract", path, name],
                          check=True, capture_output=True).stdout


class GameArtPack(unittest.TestCase):
    def test_pictures_and_sizes(self):
        path = pack("rodevividizi_480.kmp")
        names = entries(path)
        self.assertEqual(sorted(["/" + n for n in IMAGES_480] + ["/kmp.meta"]), sorted(names))
        for name, size in IMAGES_480.items():
            image = Image.open(io.BytesIO(extract(path, "/" + name)))
            self.assertEqual(size, image.size, name)
            self.assertEqual(name.rsplit(".", 1)[1].replace("jpg", "jpeg").upper(), image.format)

    def test_meta(self):
        meta = ET.fromstring(extract(pack("rodevividizi_480.kmp"), "/kmp.meta"))
        self.assertEqual("480", meta.find("image/original_size").get("value"))
        self.assertEqual("1", meta.find("image/separate_alpha").get("value"))

    def test_640_pack(self):
        # The same pictures drawn for the 640-pixel side: one image pixel per scene unit.
        path = pack("rodevividizi_640.kmp")
        self.assertEqual(sorted(["/" + n for n in IMAGES_480] + ["/kmp.meta"]), sorted(entries(path)))
        self.assertEqual((640, 640), Image.open(io.BytesIO(extract(path, "/board.jpg"))).size)
        self.assertEqual((5 * 59, 59), Image.open(io.BytesIO(extract(path, "/zuzudeve.png"))).size)
        meta = ET.fromstring(extract(path, "/kmp.meta"))
        self.assertEqual("640", meta.find("image/original_size").get("value"))
        self.assertEqual("1", meta.find("image/separate_alpha").get("value"))

    def test_scene_sounds(self):
        names = entries(pack("zizezadoruvodiz.kmp"))
        for sound in SOUNDS:
            self.assertIn("/" + sound, names)


if __name__ == "__main__":
    unittest.main()
