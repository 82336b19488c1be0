"""The five gems can be told apart without colour (outline) and by colour alone (CIE Lab)."""

import itertools
import os
import tempfile
import unittest

import numpy
from PIL import Image

import tools_support as ts

import gems  # noqa: E402  (tools/assets/images, put on the path by tools_support)


def srgb_to_lab(rgb):
    """CIE L*a*b* (D65) of an sRGB colour given as 0..255 floats."""
    c = numpy.asarray(rgb, float) / 255.0
    c = numpy.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    m = numpy.array([[0.4124564, 0.3575761, 0.1804375],
                     [0.2126729, 0.7151522, 0.0721750],
                     [0.0193339, 0.1191920, 0.9503041]])
    xyz = m.dot(c) / numpy.array([0.95047, 1.0, 1.08883])
    f = numpy.where(xyz > (6 / 29.0) ** 3, numpy.cbrt(xyz), xyz / (3 * (6 / 29.0) ** 2) + 4 / 29.0)
    return numpy.array([116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])])


def frames(strip):
    """The five 1-cell frames of a gem strip."""
    cell = strip.height
    return [strip.crop((k * cell, 0, (k + 1) * cell, cell)) for k in range(5)]


def silhouette(frame):
    """The gem's shape as seen in greyscale: every pixel at least half covered."""
    return numpy.asarray(frame.getchannel("A")) >= 128


def mean_colour(frame):
    a = numpy.asarray(frame).astype(float)
    weight = a[:, :, 3:4] / 255.0
    return (a[:, :, :3] * weight).sum(axis=(0, 1)) / weight.sum()


class GemTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The shipped strip (written by the generator as the build does) and a large rendering.
        cls.tmp = tempfile.TemporaryDirectory()
        ts.run(os.path.join(ts.TOOLS, "images", "mkimages"), "game", cls.tmp.name)
        with Image.open(os.path.join(cls.tmp.name, "zuzudeve.png")) as im:
            cls.shipped = frames(im.convert("RGBA"))
        cls.large = frames(gems.strip(160))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_strip_is_five_cells_of_the_cell_size(self):
        with Image.open(os.path.join(self.tmp.name, "zuzudeve.png")) as im:
            self.assertEqual(im.size, (5 * 44, 44))
            self.assertEqual(im.mode, "RGBA")

    def test_silhouettes_differ_for_every_pair(self):
        for name, strip in (("44 px", self.shipped), ("160 px", self.large)):
            masks = [silhouette(f) for f in strip]
            for i, j in itertools.combinations(range(5), 2):
                inter = numpy.logical_and(masks[i], masks[j]).sum()
                union = numpy.logical_or(masks[i], masks[j]).sum()
                with self.subTest(size=name, pair=(i, j)):
                    self.assertGreater(union, 0)
                    self.assertLess(inter / float(union), 0.8)

    def test_mean_colours_differ_for_every_pair(self):
        labs = [srgb_to_lab(mean_colour(f)) for f in self.shipped]
        for i, j in itertools.combinations(range(5), 2):
            with self.subTest(pair=(i, j)):
                self.assertGreaterEqual(numpy.linalg.norm(labs[i] - labs[j]), 25.0)

    def test_lab_conversion_against_known_values(self):
        # Reference values of the CIE formulas for sRGB white, black and pure red.
        for rgb, lab in (((255, 255, 255), (100, 0, 0)), ((0, 0, 0), (0, 0, 0)),
                         ((255, 0, 0), (53.24, 80.09, 67.20))):
            numpy.testing.assert_allclose(srgb_to_lab(rgb), lab, atol=0.05)

    def test_selected_and_falling_looks_keep_each_gem_apart(self):
        for look in ("selected", "falling"):
            strip = frames(gems.strip(160, look))
            for k, frame in enumerate(strip):
                with self.subTest(look=look, gem=k):
                    self.assertTrue(silhouette(frame).any())
                    # Each look stays nearer its own gem than any other gem's colour.
                    lab = srgb_to_lab(mean_colour(frame))
                    own = numpy.linalg.norm(lab - srgb_to_lab(mean_colour(self.large[k])))
                    others = [numpy.linalg.norm(lab - srgb_to_lab(mean_colour(self.large[o])))
                              for o in range(5) if o != k]
                    self.assertLess(own, min(others))


if __name__ == "__main__":
    unittest.main()
