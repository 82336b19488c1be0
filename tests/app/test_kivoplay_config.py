"""The generated kivoplay.xml next to the program, read with Python's own XML parser: the lobby,
the web host and a 31-character application key that no source file holds."""
import os
import re
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree

BINARY_DIR = os.environ.get("KOLVAR_BINARY_DIR", "../../build")
SOURCE_DIR = os.environ.get("KOLVAR_SOURCE_DIR", "../..")
CONFIG = os.path.join(BINARY_DIR, "bin", "kivoplay.xml")


@unittest.skipUnless(os.path.exists(CONFIG), "needs the built kivoplay.xml")
class KivoplayConfig(unittest.TestCase):
    def test_settings_and_key(self):
        root = ElementTree.parse(CONFIG).getroot()
        self.assertEqual("kivoplay", root.tag)
        lobby, web, application = root.find("lobby"), root.find("web"), root.find("application")
        self.assertTrue(lobby.get("host"))
        self.assertTrue(1 <= int(lobby.get("port")) <= 65535)
        self.assertTrue(web.get("host"))
        key = application.get("key")
        self.assertRegex(key, r"^[a-z0-9]{31}$")
        # The key lives only in the build's settings: no tracked file holds it.
        tracked = subprocess.run(["git", "-C", SOURCE_DIR, "grep", "-l", "-F", key],
                                 capture_output=True, text=True)
        self.assertEqual("", tracked.stdout)


if __name__ == "__main__":
    unittest.main()
