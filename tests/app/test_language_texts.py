"""The English source against the list of text numbers the program uses, and the language compiler."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("KOLVAR_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY_DIR = os.environ.get("KOLVAR_BINARY_DIR", "")
LANG = os.path.join(SOURCE_DIR, "assets", "lang")
MKLANG = os.path.join(SOURCE_DIR, "tools", "assets", "mklang")
MKKMP = os.path.join(SOURCE_DIR, "tools", "assets", "mkkmp")
CONVERSION = re.compile(r"%(?:\d)?[sdufxXS%]")


def read_source(path):
    header, texts = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            key, _, value = line.partition("=")
            if key.isdigit():
                texts[int(key)] = value
            else:
                header[key] = value
    return header, texts


def read_numbers():
    numbers = {}
    with open(os.path.join(LANG, "text-numbers.txt"), encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                number, conversions, _ = line.split(" ", 2)
                numbers[int(number)] = "" if conversions == "-" else conversions
    return numbers


def mklang(*args):
    return subprocess.run([sys.executable, MKLANG] + list(args), capture_output=True, text=True)


class EnglishTexts(unittest.TestCase):
    def test_every_used_number_has_a_text_with_its_conversions(self):
        _, texts = read_source(os.path.join(LANG, "en.txt"))
        numbers = read_numbers()
        self.assertGreater(len(numbers), 80)
        for number, conversions in numbers.items():
            with self.subTest(number=number):
                self.assertTrue(texts.get(number, "").strip(), "no text for %d" % number)
                found = "".join(c for c in CONVERSION.findall(texts[number]) if c != "%%")
                self.assertEqual(found, conversions, texts[number])

    def test_texts_nothing_formats_hold_no_conversion(self):
        _, texts = read_source(os.path.join(LANG, "en.txt"))
        numbers = read_numbers()
        for number, text in texts.items():
            if number not in numbers:
                self.assertEqual(text, "", "text %d is not used by the program" % number)

    def test_numbers_run_from_zero_without_gaps(self):
        header, texts = read_source(os.path.join(LANG, "en.txt"))
        self.assertEqual(sorted(texts), list(range(len(texts))))
        self.assertEqual((header["NAME"], header["CODE"]), ("English", "en"))


class LanguageCompiler(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, text):
        path = os.path.join(self.dir, "src.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def test_pack_text_is_utf16le_crlf_with_the_header_first(self):
        src = self.write("# comment\nNAME=Suomi\nCODE=fi\nFLAGS=KE_TEXT_RIGHT\n\n0=Hei\n1=Kaksi\\nrivi\n2=\u00e4 \U0001F600\n")
        out = os.path.join(self.dir, "fi.txt")
        manifest = os.path.join(self.dir, "fi.json")
        result = mklang("compile", src, "--text", out, "--manifest", manifest)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, "rb") as f:
            data = f.read()
        self.assertFalse(data.startswith(b"\xff\xfe"))
        self.assertEqual(data.decode("utf-16-le"),
                         "NAME=Suomi\r\nCODE=fi\r\nFLAGS=KE_TEXT_RIGHT\r\nSPECIAL_CHARS=0\r\n"
                         "0=Hei\r\n1=Kaksi\\nrivi\r\n2=\u00e4 \U0001F600\r\n")
        pack = os.path.join(self.dir, "kivolanguage_fi.kmp")
        build = subprocess.run([sys.executable, MKKMP, "build", "--manifest", manifest, pack],
                               capture_output=True, text=True)
        self.assertEqual(build.returncode, 0, build.stderr)
        listing = subprocess.run([sys.executable, MKKMP, "list", pack], capture_output=True, text=True).stdout
        self.assertEqual(listing.split()[-1], "/fi.txt")

    def test_build_makes_the_pack_at_once(self):
        src = self.write("NAME=English\nCODE=en\n0=a\n")
        pack = os.path.join(self.dir, "kivolanguage_en.kmp")
        self.assertEqual(mklang("build", src, pack).returncode, 0)
        extracted = os.path.join(self.dir, "x")
        subprocess.run([sys.executable, MKKMP, "extract", pack, "/kivolanguage_en.txt", "-o", extracted], check=True)
        with open(extracted, "rb") as f:
            self.assertTrue(f.read().decode("utf-16-le").endswith("0=a\r\n"))

    def test_refuses_sources_the_program_would_misread(self):
        cases = {
            "gap": "NAME=a\nCODE=en\n0=a\n2=b\n",
            "out of order": "NAME=a\nCODE=en\n1=a\n0=b\n",
            "no name": "CODE=en\n0=a\n",
            "unsafe code": "NAME=a\nCODE=../en\n0=a\n",
            "header after texts": "NAME=a\nCODE=en\n0=a\nFLAGS=1\n",
            "carriage return": "NAME=a\nCODE=en\n0=a\rb\n",
            "no texts": "NAME=a\nCODE=en\n",
            "bad special": "NAME=a\nCODE=en\nSPECIAL_CHARS=yes\n0=a\n",
            "stray line": "NAME=a\nCODE=en\n0=a\nhello\n",
        }
        for what, text in cases.items():
            with self.subTest(what):
                result = mklang("compile", self.write(text), "--text", os.path.join(self.dir, "o.txt"))
                self.assertEqual(result.returncode, 1)
                self.assertIn("mklang:", result.stderr)

    def test_shipped_pack_holds_the_compiled_english(self):
        pack = os.path.join(BINARY_DIR, "bin", "kivolanguage_en.kmp")
        if not BINARY_DIR or not os.path.exists(pack):
            self.skipTest("no build")
        out = os.path.join(self.dir, "en.txt")
        self.assertEqual(mklang("compile", os.path.join(LANG, "en.txt"), "--text", out).returncode, 0)
        extracted = os.path.join(self.dir, "x")
        subprocess.run([sys.executable, MKKMP, "extract", pack, "/kivolanguage_en.txt", "-o", extracted], check=True)
        with open(out, "rb") as a, open(extracted, "rb") as b:
            self.assertEqual(a.read(), b.read())


if __name__ == "__main__":
    unittest.main()
