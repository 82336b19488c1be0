"""The players fixture of the development server (--players N): the global list in its two groups
with the connected clients, the search, the followed players, the own entry, blocks in the flags,
the avatars (checked with gdk-pixbuf) and a long list's pages; every answer also goes through the
client's own decoder when its probe is built."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import SERVER_DIR, Instance  # noqa: E402
from test_world import decodes_as_png, probe_answers  # noqa: E402

sys.path.insert(0, SERVER_DIR)
from testclient import TestClient  # noqa: E402


class Players(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Instance('--players', '25')

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def client(self):
        c = TestClient(self.server.ports['lobby'])
        self.addCleanup(c.close)
        c.connect()
        c.id = c.login('guest', '0').elements[0]
        return c

    def query(self, c, kind, offset, count, text=''):
        c.send(19, {0: kind, 1: offset, 2: count, 3: text, 4: 0, 5: 0})
        return c.expect(20).elements

    def test_lists_search_follows_and_the_own_entry(self):
        a, b = self.client(), self.client()
        header = self.query(a, 0, -1, 0)
        # 25 of our own and B (A does not list itself); who is online comes first.
        self.assertEqual((header[0], header[1], header[3]), (26, -1, []))
        self.assertEqual([g[0] for g in header[4]], ['Online now', 'All players'])
        self.assertEqual(sum(g[1] for g in header[4]), 26)
        first = self.query(a, 0, 0, 3)
        self.assertEqual((first[0], first[1]), (26, 0))
        self.assertEqual([p[1] for p in first[3]], ['guest%d' % b.id, 'Amber', 'Dahlia'])
        self.assertTrue(all(p[5] & 1 for p in first[3]))
        # Our own players have pictures; a guest has none, and nothing is sent for it.
        images = [a.expect(85).elements for _ in range(2)]
        self.assertEqual([i[0] for i in images], [p[0] for p in first[3][1:]])
        self.assertTrue(all(decodes_as_png(self, i[2]) for i in images))

        # A search by name has no groups; one that matches nothing says 0.
        found = self.query(a, 0, -1, 0, 'guest%d' % b.id)
        self.assertEqual((found[0], found[4]), (1, []))
        self.assertEqual([p[1] for p in self.query(a, 0, 0, 10, 'GUEST%d' % b.id)[3]], ['guest%d' % b.id])
        self.assertEqual(self.query(a, 0, -1, 0, 'z' * 200)[0], 0)

        # Following: the followed list holds the player, with bit 0x10 everywhere; a block sets 0x100.
        self.assertEqual(self.query(a, 64, -1, 0)[0], 0)
        a.send(21, {0: 20002, 1: a.id, 2: 1, 3: 0, 4: ''})
        a.expect(21)
        a.send(76, {0: 20002, 1: 1})
        followed = self.query(a, 64, 0, 10)
        self.assertEqual((followed[0], followed[2], [p[0] for p in followed[3]]), (1, 64, [20002]))
        self.assertEqual(followed[3][0][5] & 0x110, 0x110)
        a.expect(85)
        a.send(21, {0: 20002, 1: a.id, 2: 1, 3: 1, 4: ''})
        a.expect(21)
        self.assertEqual(self.query(a, 64, -1, 0)[0], 0)

        # The own entry.
        self.assertEqual(self.query(a, 32, -1, 0)[0], 1)
        own = self.query(a, 32, 0, 1)
        self.assertEqual((own[2], own[3][0][0], own[3][0][1]), (32, a.id, 'guest%d' % a.id))
        probe_answers(self, a.raw)

    def test_a_long_list_comes_in_pages_of_ten(self):
        big = Instance('--players', '10000')
        self.addCleanup(big.stop)
        c = TestClient(big.ports['lobby'])
        self.addCleanup(c.close)
        c.connect()
        c.login('guest', '0')
        c.send(19, {0: 0, 1: 9990, 2: 30, 3: '', 4: 0, 5: 0})
        pages = [c.expect(20).elements]
        self.assertEqual((pages[0][0], pages[0][1]), (10000, 9990))
        self.assertEqual(len(pages[0][3]), 10)
        self.assertEqual(pages[0][3][-1][1][:7], 'Player ')


if __name__ == '__main__':
    unittest.main()
