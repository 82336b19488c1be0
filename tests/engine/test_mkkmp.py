"""The pack tool read back by a reader of its own here, independent of the engine's."""

import json
import os
import re
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KOLVAR_SOURCE_DIR", os.path.join(HERE, "..", ".."))
MKKMP = os.path.join(SOURCE, "tools", "assets", "mkkmp")


def parse_pack(data):
    """[(name, bytes)] of a KMP2 pack, with every field checked."""
    assert data[:4] == b"KMP2", data[:4]
    (count,) = struct.unpack_from("<I", data, 4)
    pos, entries = 8, []
    for _ in range(count):
        (length,) = struct.unpack_from("<H", data, pos)
        name = data[pos + 2:pos + 2 + length].decode("latin-1")
        (offset,) = struct.unpack_from("<I", data, pos + 2 + length)
        pos += 2 + length + 4
        reserved, size = struct.unpack_from("<II", data, offset)
        assert offset + 8 + size <= len(data)
        entries.append((name, data[offset + 8:offset + 8 + size]))
    return entries


class MkkmpTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def write(self, rel, data):
        full = self.path(rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        return full

    def run_tool(self, *args, ok=True):
        result = subprocess.run(["/usr/bin/python3", MKKMP] + list(args), capture_output=True)
        if ok:
            self.assertEqual(result.returncode, 0, result.stderr.decode())
        return result

    def read_pack(self, name):
        with open(self.path(name), "rb") as f:
            return parse_pack(f.read())

    def test_folder_round_trip(self):
        files = {"img/logo.png": os.urandom(3000), "sounds/pop.wav": b"RIFF", "screen.xml": b"<a/>",
                 "empty": b""}
        for rel, data in files.items():
            self.write("src/" + rel, data)
        result = self.run_tool("build", self.path("out.kmp"), self.path("src"))
        self.assertEqual(result.stderr.decode().count("warning"), 1)
        self.assertIn("'/empty' is empty", result.stderr.decode())
        entries = self.read_pack("out.kmp")
        self.assertEqual(sorted(entries), sorted(("/" + rel, data) for rel, data in files.items()))
        # The tool's own listing and extraction agree with the independent reader.
        listing = self.run_tool("list", self.path("out.kmp")).stdout.decode().splitlines()
        self.assertEqual([line.split()[2] for line in listing], [name for name, _ in entries])
        self.assertEqual([int(line.split()[1]) for line in listing], [len(d) for _, d in entries])
        out = self.run_tool("extract", self.path("out.kmp"), "logo.png").stdout
        self.assertEqual(out, files["img/logo.png"])
        self.run_tool("extract", self.path("out.kmp"), "/pop.wav", "-o", self.path("pop.wav"))
        with open(self.path("pop.wav"), "rb") as f:
            self.assertEqual(f.read(), b"RIFF")

    def test_files_with_and_without_root(self):
        a = self.write("r/sub/a.txt", b"A")
        b = self.write("r/b.txt", b"B")
        self.run_tool("build", self.path("root.kmp"), a, b, "--root", self.path("r"))
        self.assertEqual([n for n, _ in self.read_pack("root.kmp")], ["/sub/a.txt", "/b.txt"])
        self.run_tool("build", self.path("bare.kmp"), a, b)
        self.assertEqual([n for n, _ in self.read_pack("bare.kmp")], ["/a.txt", "/b.txt"])

    def test_warns_when_an_entry_hides_a_later_one(self):
        big = self.write("big.xml", b"<big/>")
        cases = [
            (["/fonts/big.xml", "/big.xml"], True),
            (["/big.xml", "/fonts/big.xml"], True),   # same bare name: "/big.xml" finds the first
            (["/big.xml.bak", "/big.xml"], True),
            (["/a.png", "/b.png", "/ab.png"], False),
            (["/fonts/big.xml", "/big.xm"], True),
        ]
        for names, warned in cases:
            with self.subTest(names=names):
                args = ["build", self.path("w.kmp")]
                for name in names:
                    args += ["--entry", name + "=" + big]
                stderr = self.run_tool(*args).stderr.decode()
                self.assertEqual("warning" in stderr, warned, stderr)
                self.assertEqual([n for n, _ in self.read_pack("w.kmp")], names)

    def test_refuses_bad_input(self):
        data = self.write("d", b"x")
        cases = [
            ["build", self.path("bad.kmp")],                                    # no entries
            ["build", self.path("bad.kmp"), "--entry", "noslash=" + data],
            ["build", self.path("bad.kmp"), "--entry", "/\u20ac=" + data],      # beyond 8 bits
            ["build", self.path("bad.kmp"), "--entry", "/x=" + self.path("missing")],
            ["build", self.path("bad.kmp"), self.path("missing")],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = self.run_tool(*args, ok=False)
                self.assertEqual(result.returncode, 1)
                self.assertFalse(os.path.exists(self.path("bad.kmp")))
        self.write("notapack", b"KMP1\x01\x00\x00\x00")
        self.assertEqual(self.run_tool("list", self.path("notapack"), ok=False).returncode, 1)
        self.run_tool("build", self.path("ok.kmp"), "--entry", "/x=" + data)
        self.assertEqual(self.run_tool("extract", self.path("ok.kmp"), "y", ok=False).returncode, 1)

    def test_meta_entry(self):
        data = self.write("logo.png", b"PNG")
        self.run_tool("build", self.path("m.kmp"), "--entry", "/img/logo.png=" + data,
                      "--image-size", "480", "--separate-alpha", "--no-mipmaps", "logo.png",
                      "--image-file", "other.png", "--font-size", "320", "--keep-color", "big.fnt")
        entries = self.read_pack("m.kmp")
        self.assertEqual(entries[0][0], "/kmp.meta")
        text = entries[0][1]
        text.decode("ascii")
        self.assertNotIn(b"\t", text)
        root = ET.fromstring(text)
        self.assertEqual(root.find("image/original_size").get("value"), "480")
        self.assertEqual(root.find("image/separate_alpha").get("value"), "1")
        self.assertEqual([(f.get("path"), f.get("no_mipmaps")) for f in root.findall("image/files/file")],
                         [("other.png", "0"), ("logo.png", "1")])
        self.assertEqual(root.find("font/original_size").get("value"), "320")
        self.assertEqual([(f.get("path"), f.get("keep_color")) for f in root.findall("font/files/file")],
                         [("big.fnt", "1")])
        # A pack without meta options has no meta entry.
        self.run_tool("build", self.path("plain.kmp"), "--entry", "/img/logo.png=" + data)
        self.assertEqual([n for n, _ in self.read_pack("plain.kmp")], ["/img/logo.png"])

    def test_sheet(self):
        out = self.path("gems.six")
        self.run_tool("sheet", out, "--image", "img/gems.png", "--surface", "red=0,0,.25,0.5",
                      "--surface", "a&b>c=10,20,30.125,-0.75", "--surface", "big=1e3,2,3,4")
        with open(out, "rb") as f:
            text = f.read()
        text.decode("ascii")
        self.assertNotIn(b"\t", text)
        for number in re.findall(rb'(?:left|top|right|bottom)="([^"]*)"', text):
            self.assertRegex(number.decode(), r"^-?[0-9]+(\.[0-9]+)?$")
        root = ET.fromstring(text)
        self.assertEqual(root.tag, "surfaces")
        self.assertEqual(root.get("image"), "img/gems.png")
        got = [(s.get("name"), [float(s.get(k)) for k in ("left", "top", "right", "bottom")])
               for s in root]
        self.assertEqual(got, [("red", [0, 0, 0.25, 0.5]), ("a&b>c", [10, 20, 30.125, -0.75]),
                               ("big", [1000, 2, 3, 4])])
        self.assertEqual(self.run_tool("sheet", out, "--image", "x.png", "--surface", "bad=1,2",
                                       ok=False).returncode, 1)

    def test_manifest(self):
        self.write("m/a.png", b"AAAA")
        manifest = {
            "entries": [{"name": "/img/a.png", "file": "a.png"}],
            "sheets": [{"name": "/img/a.six", "image": "a.png",
                        "surfaces": [{"name": "top", "left": 0, "top": 0, "right": 1, "bottom": 0.5}]}],
            "meta": {"image": {"original_size": 640, "files": [{"path": "a.png", "no_mipmaps": 1}]}},
        }
        with open(self.path("m", "pack.json"), "w") as f:
            json.dump(manifest, f)
        self.run_tool("build", self.path("man.kmp"), "--manifest", self.path("m", "pack.json"),
                      "--depfile", self.path("man.d"))
        entries = dict(self.read_pack("man.kmp"))
        self.assertEqual(list(entries), ["/kmp.meta", "/img/a.png", "/img/a.six"])
        self.assertEqual(entries["/img/a.png"], b"AAAA")
        sheet = ET.fromstring(entries["/img/a.six"])
        self.assertEqual(sheet[0].get("bottom"), "0.5")
        meta = ET.fromstring(entries["/kmp.meta"])
        self.assertEqual(meta.find("image/original_size").get("value"), "640")
        with open(self.path("man.d")) as f:
            rule = f.read().replace("\\\n", " ").split()
        self.assertEqual(rule, [self.path("man.kmp") + ":", self.path("m", "pack.json"),
                                self.path("m", "a.png")])


if __name__ == "__main__":
    unittest.main()
