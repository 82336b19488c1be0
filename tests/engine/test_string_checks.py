"""The string's checked format and scan front ends refuse, at compile time, arguments that C varargs
would turn into garbage: a string object, a bare scan buffer without a size, a 64-bit integer."""
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("KOLVAR_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
COMPILER = shutil.which("c++") or shutil.which("g++") or shutil.which("clang++")


def compile_snippet(body):
    code = '#include "KolvarString.h"\nvoid Probe() {\n%s\n}\n' % body
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as f:
        f.write(code)
        path = f.name
    try:
        return subprocess.run(
            [COMPILER, "-std=c++17", "-fsyntax-only", "-I", os.path.join(SOURCE, "engine"), path],
            capture_output=True, text=True, timeout=120)
    finally:
        os.unlink(path)


@unittest.skipIf(COMPILER is None, "no C++ compiler")
class CheckedArguments(unittest.TestCase):
    def test_accepted_arguments_compile(self):
        result = compile_snippet(
            'CKolvarString s("x"); char16_t host[8]; int port; float f;\n'
            's.Format(L"%s %d %u %f %x", s.GetBuffer(), -1, 2u, 1.5, 0xffu);\n'
            's.FormatUtf16(u"%f %s", 2.0f, u"text");\n'
            's.Scan(L"%s:%d %f", KE_ScanText(host), &port, &f);\n'
            's.ScanUtf16(u"%d", nullptr);')
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_refused_arguments(self):
        cases = {
            'CKolvarString s; s.Format(L"%s", s);': "never the string",
            'CKolvarString s; s.FormatUtf16(u"%d", 1L);': "at most 32 bits",
            'CKolvarString s; s.Format(L"%s", "narrow");': "char16_t",
            'CKolvarString s; char16_t b[8]; s.Scan(L"%s", b);': "CKolvarScanText",
            'CKolvarString s; double d; s.ScanUtf16(u"%f", &d);': "float*",
        }
        for body, message in cases.items():
            with self.subTest(body=body):
                result = compile_snippet(body)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
