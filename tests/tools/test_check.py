"""tools/assets/check: the shipped packs pass it, and each fault it looks for is found in a small
pack built here with mkkmp."""

import io
import json
import os
import subprocess
import tempfile
import unittest

from PIL import Image

import tools_support as ts

CHECK = os.path.join(ts.TOOLS, "check")
MKKMP = os.path.join(ts.TOOLS, "mkkmp")
CONTACT = os.path.join(ts.TOOLS, "contact-sheet")


def png(size, mode="RGBA"):
    buf = io.BytesIO()
    Image.new(mode, size, (10, 20, 30, 255) if mode == "RGBA" else 128).save(buf, "PNG")
    return buf.getvalue()


def jpg(size):
    buf = io.BytesIO()
    Image.new("RGB", size, (200, 100, 50)).save(buf, "JPEG")
    return buf.getvalue()


def ogg(folder):
    wav = os.path.join(folder, "tone.wav")
    import numpy
    import synth
    synth.write_wav(wav, numpy.sin(numpy.arange(2205) * 0.1) * 0.5, 22050)
    out = os.path.join(folder, "tone.ogg")
    subprocess.run(["oggenc", "--quiet", "-s", "1", "-o", out, wav], check=True)
    with open(out, "rb") as f:
        return f.read()


class CheckTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.good = {
            "/a.png": png((20, 10)),
            "/b.jpg": jpg((16, 16)),
            "/tone.ogg": ogg(self.dir),
            "/screen.xml": b'<?xml version="1.0"?>\n<root>\n  <image name="a.png"/>\n</root>\n',
            "/a.six": b'<surfaces image="a.png">\n  <surface name="left" left="0" top="0" '
                      b'right="10" bottom="10"/>\n</surfaces>\n',
        }

    def tearDown(self):
        self.tmp.cleanup()

    def pack(self, entries, name="p.kmp", meta=None):
        folder = os.path.join(self.dir, name + ".files")
        os.makedirs(folder, exist_ok=True)
        manifest = {"entries": []}
        for k, (entry, data) in enumerate(entries.items()):
            path = os.path.join(folder, "%d" % k)
            with open(path, "wb") as f:
                f.write(data)
            manifest["entries"].append({"name": entry, "file": path})
        if meta:
            manifest["meta"] = meta
        with open(os.path.join(folder, "manifest.json"), "w") as f:
            json.dump(manifest, f)
        out = os.path.join(self.dir, name)
        ts.run(MKKMP, "build", "--manifest", os.path.join(folder, "manifest.json"), out)
        return out

    def check(self, *args):
        result = ts.run(CHECK, *args, ok=False)
        return result.returncode, result.stdout.decode()

    def test_shipped_packs_pass(self):
        bin_dir = os.path.join(ts.BINARY, "bin")
        fonts = os.path.join(ts.BINARY, "assets", "fonts")
        status, out = self.check(bin_dir, "--names", os.path.join(ts.TOOLS, "lookups.json"),
                                 "--xml", fonts)
        self.assertEqual(status, 0, out)
        self.assertIn("0 faults", out)

    def test_good_pack_passes(self):
        status, out = self.check(self.pack(self.good))
        self.assertEqual(status, 0, out)

    def test_each_fault_is_reported(self):
        cases = [
            ("tab", {"/s.xml": b"<root>\n\t<x/>\n</root>\n"}, "tab"),
            ("non-ascii", {"/s.xml": "<root>\u00e9</root>".encode("utf-8")}, "not ASCII"),
            ("not well formed", {"/s.xml": b"<root><x></root>"}, "xmllint"),
            ("shadowed", {"/a.png_old.png": png((4, 4)), "/a.png": png((4, 4))}, "contains the looked-up"),
            ("no signature", {"/c.png": b"GIF89a" + b"\0" * 40}, "signature"),
            ("truncated", {"/d.png": png((30, 30))[:40]}, "does not decode"),
            ("too large", {"/e.png": png((4100, 2), "L")}, "larger than"),
            ("sheet outside", {"/a.png": png((20, 10)),
                               "/s.six": b'<surfaces image="a.png">\n  <surface name="x" left="0" '
                                         b'top="0" right="30" bottom="5"/>\n</surfaces>\n'},
             "outside"),
            ("sound", {"/n.ogg": b"RIFF1234WAVE"}, "not an Ogg"),
            ("wav format", {"/w.wav": b"RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x03\0\x01\0\x44\xac\0\0"
                                      b"\0\0\0\0\x04\0\x20\0"}, "not playable"),
            ("screen names a missing picture",
             {"/s.xml": b'<root>\n  <image src="gone.png"/>\n</root>\n'}, "names gone.png, which no pack"),
            ("font page", {"/f.fnt": b'<font>\n  <common scaleW="64" scaleH="64"/>\n  <pages>\n'
                                     b'    <page id="0" file="f.png"/>\n  </pages>\n</font>\n',
                           "/f.png": png((32, 32))}, "is not 64x64"),
        ]
        for name, entries, expected in cases:
            with self.subTest(case=name):
                status, out = self.check(self.pack(entries, name.replace(" ", "_") + ".kmp"))
                self.assertEqual(status, 1, out)
                self.assertIn(expected, out)

    def test_a_screen_may_name_a_picture_of_another_pack(self):
        screens = self.pack({"/s.xml": b'<root>\n  <image src="art/a.png"/>\n</root>\n'}, "screens.kmp")
        art = self.pack({"/a.png": png((4, 4))}, "art.kmp")
        status, out = self.check(screens, art)
        self.assertEqual(status, 0, out)
        status, out = self.check(screens)
        self.assertIn("names a.png, which no pack holds", out)

    def test_separate_alpha_needs_companions(self):
        meta = {"image": {"separate_alpha": 1}}
        status, out = self.check(self.pack({"/b.jpg": jpg((16, 16))}, "x.kmp", meta))
        self.assertEqual(status, 1)
        self.assertIn("no alpha companion b_alpha.jpg", out)
        status, out = self.check(self.pack({"/b.jpg": jpg((16, 16)), "/b_alpha.jpg": jpg((8, 8))},
                                           "y.kmp", meta))
        self.assertIn("differ in size", out)
        status, out = self.check(self.pack({"/b.jpg": jpg((16, 16)), "/b_alpha.jpg": jpg((16, 16))},
                                           "z.kmp", meta))
        self.assertEqual(status, 0, out)

    def test_names_the_program_asks_for(self):
        pack = self.pack(self.good, "named.kmp")
        names = os.path.join(self.dir, "names.json")
        with open(names, "w") as f:
            json.dump({"named.kmp": ["a.png", "missing.png"], "absent.kmp": ["x.png"]}, f)
        status, out = self.check(pack, "--names", names)
        self.assertEqual(status, 1)
        self.assertIn("asks for missing.png", out)
        self.assertIn("absent.kmp: the program opens this pack", out)
        self.assertNotIn("asks for a.png", out)

    def test_contact_sheet_shows_pack_and_folder_pictures(self):
        pack = self.pack(self.good, "sheet.kmp")
        folder = os.path.join(self.dir, "pictures")
        os.makedirs(folder)
        Image.new("RGB", (40, 30), (255, 0, 0)).save(os.path.join(folder, "p.jpg"))
        Image.new("L", (40, 30), 128).save(os.path.join(folder, "p_alpha.jpg"))
        out = os.path.join(self.dir, "sheet.png")
        result = ts.run(CONTACT, out, pack, folder)
        # a.png and b.jpg from the pack, p.jpg with its alpha from the folder
        self.assertIn("3 pictures", result.stdout.decode())
        with Image.open(out) as im:
            self.assertEqual(im.format, "PNG")
            self.assertGreater(im.height, 30)


if __name__ == "__main__":
    unittest.main()
