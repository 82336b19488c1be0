"""The fixture PNG writer checked against ImageMagick's decoder: what it encodes is what --raw says."""

import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
WRITER = os.path.join(HERE, "pngwriter.py")
MAGICK_MAPS = {1: "gray", 3: "rgb", 4: "rgba"}


def run_writer(*args):
    subprocess.run(["/usr/bin/python3", WRITER] + list(args), check=True)


class PngWriterTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def test_decoded_pixels_equal_raw(self):
        for channels, size in ((1, "3x2"), (3, "1x4"), (3, "7x5"), (4, "9x3")):
            with self.subTest(channels=channels, size=size):
                png, raw = self.path("p.png"), self.path("p.raw")
                run_writer(png, "--size", size, "--channels", str(channels), "--pattern",
                           "--raw", raw)
                decoded = subprocess.run(
                    ["convert", png, "-depth", "8", MAGICK_MAPS[channels] + ":-"],
                    check=True, capture_output=True).stdout
                with open(raw, "rb") as f:
                    self.assertEqual(decoded, f.read())

    def test_fill_and_pnm(self):
        png, pnm = self.path("f.png"), self.path("f.ppm")
        run_writer(png, "--size", "2x2", "--channels", "4", "--fill", "200,100,50,128",
                   "--pnm", pnm)
        decoded = subprocess.run(["convert", png, "-depth", "8", "rgba:-"], check=True,
                                 capture_output=True).stdout
        self.assertEqual(decoded, bytes([200, 100, 50, 128]) * 4)
        decoded = subprocess.run(["convert", pnm, "-depth", "8", "rgb:-"], check=True,
                                 capture_output=True).stdout
        self.assertEqual(decoded, bytes([200, 100, 50]) * 4)

    def test_lying_header_and_truncation(self):
        png = self.path("h.png")
        run_writer(png, "--size", "1x1", "--channels", "3", "--header-size", "40000x2")
        with open(png, "rb") as f:
            data = f.read()
        self.assertEqual(int.from_bytes(data[16:20], "big"), 40000)
        run_writer(png, "--size", "4x4", "--channels", "3", "--pattern", "--truncate", "30")
        self.assertEqual(os.path.getsize(png), 30)


if __name__ == "__main__":
    unittest.main()
