"""Every generator gives the same bytes when run twice (two separate processes per set)."""

import os
import subprocess
import tempfile
import unittest

import tools_support as ts

IMAGES = os.path.join(ts.TOOLS, "images", "mkimages")
SOUNDS = os.path.join(ts.TOOLS, "sounds", "mksounds")
SETS = [(IMAGES, s) for s in ("logo", "title", "ui", "icons", "achievements", "game", "match", "minigame",
                             "minigametitle", "minigameresults", "menu")]
SETS += [(SOUNDS, s) for s in ("intro", "effects", "game", "match", "music")]


class DeterminismTest(unittest.TestCase):
    def test_two_runs_are_byte_identical(self):
        with tempfile.TemporaryDirectory() as tmp:
            jobs = []
            for tool, name in SETS:
                for run in ("a", "b"):
                    out = os.path.join(tmp, run, os.path.basename(tool), name)
                    jobs.append(((tool, name, run), out, [ts.PYTHON, tool, name, out]))
            # Four at a time: the machine is shared.
            pending, running = list(jobs), []
            while pending or running:
                while pending and len(running) < 4:
                    key, out, command = pending.pop(0)
                    running.append((key, subprocess.Popen(command, stderr=subprocess.PIPE)))
                key, process = running.pop(0)
                _, err = process.communicate()
                self.assertEqual(process.returncode, 0, "%s: %s" % (key, err.decode()))
            for tool, name in SETS:
                a = ts.tree_bytes(os.path.join(tmp, "a", os.path.basename(tool), name))
                b = ts.tree_bytes(os.path.join(tmp, "b", os.path.basename(tool), name))
                with self.subTest(tool=os.path.basename(tool), set=name):
                    listed = subprocess.run([ts.PYTHON, tool, name, "--list"], capture_output=True,
                                            text=True, check=True).stdout.split()
                    self.assertEqual(sorted(a), sorted(listed))
                    self.assertEqual(sorted(a), sorted(b))
                    for path in a:
                        self.assertEqual(a[path], b[path], path)
            # The lobby pictures go into their pack as the build puts them there: two packs of the
            # two runs' pictures, with their meta entry, are byte-equal too.
            packs = []
            for run in ("a", "b"):
                folder = os.path.join(tmp, run, "mkimages", "menu")
                pack = os.path.join(tmp, run, "menu.kmp")
                ts.run(os.path.join(ts.TOOLS, "mkkmp"), "build", pack,
                       *sorted(os.path.join(folder, name) for name in os.listdir(folder)),
                       "--root", folder, "--image-size", "480")
                with open(pack, "rb") as f:
                    packs.append(f.read())
            self.assertGreater(len(packs[0]), 0)
            self.assertEqual(packs[0], packs[1])
            # The review pictures too: the contact sheet and the screen previews of one set of art.
            images = os.path.join(tmp, "a", "mkimages")
            os.rename(os.path.join(images, "game"), os.path.join(images, "game_480"))
            for run in ("c", "d"):
                ts.run(os.path.join(ts.TOOLS, "contact-sheet"), os.path.join(tmp, run, "sheet.png"),
                       os.path.join(images, "ui"), os.path.join(images, "icons"))
                ts.run(os.path.join(ts.TOOLS, "images", "mkpreview"), os.path.join(tmp, run),
                       "--images", images)
            self.assertEqual(ts.tree_bytes(os.path.join(tmp, "c")), ts.tree_bytes(os.path.join(tmp, "d")))


if __name__ == "__main__":
    unittest.main()
