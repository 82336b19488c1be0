"""The lobby's request/answer pairs of the world, the shop and the data files, each as a row of a
table; pictures are checked with gdk-pixbuf and file digests with md5sum."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import SERVER_DIR, Instance, catalogue  # noqa: E402

sys.path.insert(0, SERVER_DIR)
from testclient import TestClient  # noqa: E402

BOT = 900


def md5sum(path):
    return subprocess.run(['md5sum', path], capture_output=True, text=True, check=True).stdout.split()[0]


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def decodes_as_png(test, data):
    folder = tempfile.mkdtemp()
    test.addCleanup(shutil.rmtree, folder, True)
    path = os.path.join(folder, 'p.png')
    with open(path, 'wb') as f:
        f.write(data)
    done = subprocess.run(['gdk-pixbuf-pixdata', path, os.path.join(folder, 'p.pixdata')], capture_output=True)
    return done.returncode == 0


def probe_answers(test, octets_list):
    """Every message the server sent goes through the client's own decoder of its type."""
    from probe_roundtrip import PROBE, Probe
    if not os.path.exists(PROBE):
        return
    probe = Probe()
    try:
        for data in octets_list:
            m = catalogue.decode(catalogue.TO_CLIENT, data)
            answer = probe.ask('D %d %s' % (m.type, data.hex()))
            test.assertEqual(answer[:1], ['ok'], (m.type, m.elements, answer[:3]))
    finally:
        probe.close()
        probe.process.stdout.close()
    test.assertEqual(probe.assert_exit, 0)


class World(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.packs = tempfile.mkdtemp(prefix='devserver-packs-')
        cls.data = bytes((i * 7 + i // 251) & 0xFF for i in range(40000))
        for name, content in (('data_big.bin', cls.data), ('language_xx_game.kmp', b'KMP language xx'),
                              ('theme_night.kmp', b'KMP theme night')):
            with open(os.path.join(cls.packs, name), 'wb') as f:
                f.write(content)
        cls.server = Instance('--packs', cls.packs, '--bot', '--bot-accept', '0.1', '--bot-wait', '60')

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.packs, ignore_errors=True)

    def client(self):
        c = TestClient(self.server.ports['lobby'])
        self.addCleanup(c.close)
        c.connect()
        c.id = c.login('guest', '0').elements[0]
        return c

    def test_request_answer_pairs(self):
        c = self.client()
        me = c.id
        lang = os.path.join(self.packs, 'language_xx_game.kmp')
        theme = os.path.join(self.packs, 'theme_night.kmp')
        # (request, values, answer, what the answer must hold)
        table = [
            (14, {0: [BOT, 901], 1: 2, 2: 1}, 16,
             lambda e: e[0] == ['Weekly', 'Monthly'] and e[1] == [{0: BOT, 1: [310, 1200]}, {0: 901, 1: [280, 900]}]),
            (18, {0: 12345}, 20, lambda e: e[2] == 256 and e[3] == []),
            (21, {0: 901, 1: me, 2: 1, 3: 1, 4: ''}, 21, lambda e: (e[0], e[1], e[3], e[5]) == (me, 901, 1, 'Amber')),
            (22, {0: me, 1: 902, 2: 1, 3: 2, 4: ''}, 22, lambda e: (e[1], e[3], e[5]) == (902, 2, 'Basalt')),
            (28, {}, 29, lambda e: e[0] == [{0: 'xx', 1: 'game', 2: md5sum(lang), 3: 15}]),
            (30, {0: 'xx', 1: 'game'}, 31, lambda e: e[4] == read(lang) and e[2] == md5sum(lang)),
            (30, {0: '..', 1: 'game'}, 31, lambda e: e[4] == b'' and e[2] == ''),
            (32, {0: 'night'}, 33, lambda e: e[0] == 'night' and e[2] == read(theme)),
            (10, {0: me, 1: 0, 2: 0, 3: 10}, 11, lambda e: e[2] == 3 and e[3][0][2] == 'First capture'),
            (74, {0: 28, 1: 2}, 75, lambda e: [r[4] for r in e[0]] == ['Amber', 'Basalt'] and e[0][0][5][0] == 2026),
            (51, {0: 'moregames', 1: ''}, 52, lambda e: e[2] == 'http://127.0.0.1/more' and e[1][:4] == b'\x89PNG'),
            (51, {0: 'tournaments', 1: ''}, 52, lambda e: e[3] == 'Tournaments'),
            (51, {0: 'elsewhere', 1: ''}, 52, lambda e: e[1] == b''),
        ]
        for request, values, answer, check in table:
            with self.subTest(request=request, values=values):
                c.send(request, values)
                e = c.expect(answer).elements
                self.assertTrue(check(e), e)
        c.send(76, {0: 903, 1: 1})
        c.send(37, {0: 'xx'})
        time.sleep(0.2)
        events = [x.get('event') for x in self.server.log()]
        self.assertIn('block', events)
        self.assertIn('language', events)
        c.send(51, {0: 'moregames', 1: ''})
        self.assertTrue(decodes_as_png(self, c.expect(52).elements[1]))
        probe_answers(self, c.raw)

    def test_player_list_in_batches_with_avatars(self):
        c = self.client()
        c.send(19, {0: 0x40, 1: 1, 2: 3, 3: '', 4: 0, 5: 0})
        header = c.expect(20).elements
        self.assertEqual((header[0], header[1], header[2], header[3]), (5, -1, 0x40, []))
        self.assertEqual([g[0] for g in header[4]], ['Everyone', 'Friends'])
        batch = c.expect(20).elements
        self.assertEqual((batch[1], [p[0] for p in batch[3]]), (1, [901, 902, 903]))
        self.assertEqual(batch[3][0][7], {0: 0, 1: 2, 2: 1650})
        images = [c.expect(85).elements for _ in range(3)]
        self.assertEqual([i[0] for i in images], [901, 902, 903])
        self.assertTrue(all(decodes_as_png(self, i[2]) for i in images))
        probe_answers(self, c.raw)
        c.send(19, {0: 0, 1: 0, 2: 10, 3: 'cor', 4: 0, 5: 0})
        self.assertEqual(c.expect(20).elements[0], 1)
        self.assertEqual([p[1] for p in c.expect(20).elements[3]], ['Coral'])

    def test_group_sizes_the_own_entry_and_the_followed_group(self):
        # Each group's value is its number of players, which the client's list lays out by: the
        # world's players under the first group, a followed one moved to the second.
        c = self.client()
        query = {0: 0, 1: -1, 2: 0, 3: '', 4: 0, 5: 0}
        c.send(19, query)
        header = c.expect(20).elements
        self.assertEqual([(g[0], g[1]) for g in header[4]], [('Everyone', 5), ('Friends', 0)])
        c.send(21, {0: 902, 1: 0, 2: 0, 3: 0, 4: ''})
        time.sleep(0.2)
        c.send(19, {**query, 1: 0, 2: 10})
        header = c.expect(20).elements
        self.assertEqual([(g[0], g[1]) for g in header[4]], [('Everyone', 4), ('Friends', 1)])
        self.assertEqual([p[0] for p in c.expect(20).elements[3]], [900, 901, 903, 904, 902])
        # The own kind: the asker alone, not the world's first player.
        c.send(19, {0: 32, 1: 0, 2: 1, 3: '', 4: 0, 5: 0})
        self.assertEqual(c.expect(20).elements[0], 1)
        own = c.expect(20).elements[3]
        self.assertEqual([(p[0], p[1]) for p in own], [(c.id, 'guest%d' % c.id)])

    def test_rooms_challenges_and_the_bot(self):
        a, b = self.client(), self.client()
        a.send(7, {0: 28, 1: 0, 2: 0})
        self.assertEqual([r[0] for r in a.expect(8).elements[0]], [a.id])
        # A challenge reaches its target; the answer goes back with seven elements.
        a.send(9, {0: 28})
        b.send(38, {0: 28, 1: [a.id], 2: 'a match?'})
        got = a.expect(39).elements
        self.assertEqual((got[1], got[2], got[3]), (b.id, 'guest%d' % b.id, 'a match?'))
        a.send(40, {0: 1, 1: 28, 2: a.id, 3: b.id, 4: '', 5: 'yes'})
        answer = b.expect(40).elements
        self.assertEqual(sorted(answer), list(range(7)))
        self.assertEqual((answer[0], answer[2], answer[5]), (1, a.id, 'yes'))
        sa, sb = a.expect(12).elements, b.expect(12).elements
        self.assertEqual(sa[0], sb[0])
        self.assertEqual([r[0] for r in sa[1]], [r[0] for r in sb[1]])
        self.assertEqual(sa[2] + sb[2], 1)
        self.assertEqual(sa[4], '127.0.0.1:%d' % self.server.ports['game'])
        # The bot accepts a challenge after its delay.
        c = self.client()
        c.send(38, {0: 28, 1: [BOT], 2: ''})
        self.assertEqual(c.expect(40, timeout=5).elements[0], 1)
        start = c.expect(12).elements
        self.assertEqual(sorted(r[0] for r in start[1]), sorted([c.id, BOT]))
        # LobbyPlayers with another status on demand.
        c.send(7, {0: 28, 1: 0, 2: 0})
        c.expect(8)
        self.assertEqual(self.server.control('room-status -1'), 'ok')
        self.assertEqual(c.expect(8).elements[3], -1)
        self.server.control('room-status 0')
        links = self.server.control('list').split()[2:]
        link = [x.split(':')[0] for x in links if ':lobby:' in x][-1]
        for what, answer in (('notification', 45), ('flags 3', 71), ('advert', 80), ('chat hi', 64)):
            self.assertEqual(self.server.control('push %s %s' % (link, what)), 'ok')
            message = c.expect(answer)
            self.assertEqual(message.type, answer)
            if answer == 80:
                # The advert's picture is the offer card kept beside the server: a 160 x 96 PNG.
                picture = message.elements[2]
                self.assertEqual(picture[:8], b'\x89PNG\r\n\x1a\n')
                self.assertEqual(struct.unpack('>II', picture[16:24]), (160, 96))
                with open(os.path.join(SERVER_DIR, 'pictures', 'offer.png'), 'rb') as f:
                    self.assertEqual(picture, f.read())
        probe_answers(self, a.raw + b.raw + c.raw)

    def test_shop_pairs(self):
        c = self.client()
        table = [
            (90, {}, 91, lambda e: e[0] == 500),
            (92, {0: 0}, 93, lambda e: [g[2] for g in e[1]] == [1, 2, 3, 4, 5, 0]),
            # My items: the groups of the starter items, each with its owned count.
            (92, {0: 1}, 93, lambda e: [(g[0], g[5]) for g in e[1]] == [(1, 1), (2, 1), (3, 1), (4, 1), (5, 1), (6, 1)]),
            (92, {0: 513}, 93, lambda e: [g[0] for g in e[1]] == [3, 4]),
            (92, {0: 1025}, 93, lambda e: [(g[0], g[5]) for g in e[1]] == [(5, 1)]),
            (96, {0: 1, 1: 2, 2: 1}, 97, lambda e: (e[1], [(i[0], i[11]) for i in e[2]]) == (1, [(22, 1), (31, 0)])),
            (96, {0: 1, 1: 1, 2: 2}, 97, lambda e: [(i[0], i[9]) for i in e[2]] == [(31, 7200)]),
            (96, {0: 0, 1: 50, 2: 0}, 97, lambda e: [i[0] for i in e[2]] == [11, 12, 21, 22, 31, 41, 51, 61] and len(e[2][0]) == 15),
            # An owned-items fetch names the list kind: the items of its groups, as announced.
            (96, {0: 1025, 1: 100, 2: 0}, 97, lambda e: (e[0], [i[7] for i in e[2]]) == (1025, [5])),
            (96, {0: 513, 1: 100, 2: 1}, 97, lambda e: [i[7] for i in e[2]] in ([3], [4])),
            (98, {0: 11, 1: 1}, 106, lambda e: (e[0], e[1]) == (11, 0) and e[2]),   # not owned yet
            (104, {0: 11, 1: 0, 2: []}, 105, lambda e: (e[0], e[1], e[2]) == (450, 0, '')),
            (98, {0: 11, 1: 1}, 106, lambda e: (e[0], e[1], e[2], e[3]) == (11, 1, '', 0)),
            # A scripted error keeps the state.
            (98, {0: 51, 1: 0}, 106, lambda e: (e[0], e[1], e[3]) == (51, 1, 0) and 'tournament' in e[2]),
            (96, {0: 1, 1: 1, 2: 0}, 97, lambda e: e[2][0][11] == 1),
            (21, {0: 901, 1: 0, 2: 1, 3: 1, 4: ''}, 21, lambda e: True),
            (102, {0: 12, 1: 1}, 103, lambda e: (e[0], e[1], e[2]) == (12, 1, '') and [r[0] for r in e[3]] == [901]),
            (102, {0: 12, 1: 256}, 103, lambda e: (e[0], e[1], e[2]) == (12, 256, '') and not e[3]),
            (104, {0: 12, 1: 1}, 105, lambda e: (e[0], e[2]) == (450, 'Choose who gets the gift')),
            (104, {0: 12, 1: 1, 2: [901, 902]}, 105, lambda e: (e[0], e[1]) == (450 - 140, 1)),
            (113, {0: 901}, 114, lambda e: (e[0], e[1], [(i[0], i[5]) for i in e[2]][:2]) == (901, '', [(11, 40), (12, 70)])),
            (115, {0: 903, 1: 0, 2: [21]}, 116, lambda e: (e[0], e[1], e[2]) == (310 - 100, 1, '')),
            (115, {0: 903, 1: 0, 2: [21, 21, 21]}, 116, lambda e: (e[0], e[1]) == (210, -1)),  # all or none
            (104, {0: 21, 1: 0, 2: []}, 105, lambda e: e[0] == 90),
            # A second board switched on switches the first one off.
            (98, {0: 21, 1: 1}, 106, lambda e: (e[0], e[1], e[2], e[3]) == (21, 1, '', 22)),
            (90, {}, 91, lambda e: e[0] == 90),
            (104, {0: 99, 1: 0, 2: []}, 105, lambda e: e[2] == 'No such item'),
            (102, {0: 21, 1: 0}, 103, lambda e: (e[0], e[1], e[2]) == (21, -1, 'Not enough coins')),
            (102, {0: 31, 1: 258}, 103, lambda e: (e[0], e[1], e[2]) == (31, 258, '')),
        ]
        for request, values, answer, check in table:
            with self.subTest(request=request, values=values):
                c.send(request, values)
                e = c.expect(answer).elements
                self.assertTrue(check(e), e)
        c.send(99, {0: [11, 51, 77], 1: 48})
        icons = [c.expect(100).elements for _ in range(2)]
        self.assertEqual([(i[0], i[1]) for i in icons], [(11, 48), (51, 48)])
        self.assertTrue(all(decodes_as_png(self, i[2]) for i in icons))
        # Too few coins (90 for 120): a negative code, and nothing is taken.
        c.send(104, {0: 21, 1: 0, 2: []})
        e = c.expect(105).elements
        self.assertEqual((e[1], e[2]), (-1, 'Not enough coins'))
        c.send(90, {})
        self.assertEqual(c.expect(91).elements[0], 90)
        # A refill costs its refill price, in the short form of the confirmation.
        c.send(104, {0: 31, 1: 258})
        e = c.expect(105).elements
        self.assertEqual((e[0], e[1], e[2]), (85, 258, ''))
        # The control sets an account's coins.
        link = [x.split(':')[0] for x in self.server.control('list').split()[2:] if ':lobby:' in x][-1]
        self.assertEqual(self.server.control('coins %s 0' % link), 'ok 0')
        self.assertEqual(self.server.control('coins 9999 5').split()[0], 'error')
        c.send(102, {0: 51, 1: 0})
        self.assertEqual(c.expect(103).elements[1], -1)
        c.send(101, {0: 3, 1: 4})
        time.sleep(0.2)
        self.assertTrue(any(x.get('event') == 'value-pair' for x in self.server.log()))
        probe_answers(self, c.raw)

    def test_data_file_faults(self):
        c = self.client()
        c.send(94, {})
        big = next(f for f in c.expect(87).elements[0] if f[3] == 40000)
        n = max(int(item.split(':')[0]) for item in self.server.control('list').split()[2:])
        # A corrupted chunk keeps its size and place; only its octets differ.
        self.assertTrue(self.server.control('fault %d gamedata-corrupt for 1' % n).startswith('ok'))
        c.send(88, {0: big[0], 1: 0, 2: 16384})
        bad = c.expect(89).elements
        self.assertEqual((bad[1], len(bad[2]), bad[3]), (0, 16384, 40000 - 16384))
        self.assertNotEqual(bad[2], self.data[:16384])
        c.send(88, {0: big[0], 1: 0, 2: 16384})
        self.assertEqual(c.expect(89).elements[2], self.data[:16384], 'the fault was for one chunk')
        # Silence mid-download: the first chunk comes, the next never does.
        self.assertTrue(self.server.control('fault %d gamedata-silence' % n).startswith('ok'))
        c.send(88, {0: big[0], 1: 0, 2: 16384})
        self.assertEqual(c.expect(89).elements[1], 0)
        c.send(88, {0: big[0], 1: 16384, 2: 16384})
        c.send(90, {})
        m = c.read()
        while m.type == 44:
            m = c.read()
        self.assertEqual(m.type, 91, 'the link is alive, only the chunk is not answered')
        self.server.control('clear %d' % n)

    def test_data_file_in_chunks(self):
        c = self.client()
        c.send(94, {})
        files = c.expect(87).elements[0]
        big = next(f for f in files if f[3] == 40000)
        self.assertEqual(big[2].hex(), md5sum(os.path.join(self.packs, 'data_big.bin')))
        got, sizes, offset = bytearray(), [], 0
        while True:
            c.send(88, {0: big[0], 1: offset, 2: 16384})
            chunk = c.expect(89).elements
            self.assertEqual((chunk[0], chunk[1]), (big[0], offset))
            got += chunk[2]
            sizes.append(len(chunk[2]))
            offset += len(chunk[2])
            self.assertEqual(chunk[3], 40000 - offset)
            if chunk[3] == 0:
                break
        self.assertEqual(sizes, [16384, 16384, 7232])
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, 'fetched.bin')
        with open(path, 'wb') as f:
            f.write(got)
        self.assertEqual(md5sum(path), big[2].hex())
        # A longer request is cut at 16384; offsets outside the file and unknown ids get -1.
        c.send(88, {0: big[0], 1: 0, 2: 100000})
        self.assertEqual(len(c.expect(89).elements[2]), 16384)
        for values in ({0: big[0], 1: 40001, 2: 10}, {0: big[0], 1: -1, 2: 10}, {0: 99, 1: 0, 2: 10}):
            c.send(88, values)
            self.assertEqual(c.expect(89).elements[1], -1)
        probe_answers(self, c.raw)


class OtherWorld(unittest.TestCase):
    def test_a_world_of_the_tests_own(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, 'world.json')
        with open(path, 'w') as f:
            f.write('{"bot": {"id": 7, "name": "Seven"}, "coins": 3, "players": '
                    '[{"id": 7, "name": "Seven", "colour": [1, 2, 3]}]}')
        server = Instance('--world', path)
        self.addCleanup(server.stop)
        c = TestClient(server.ports['lobby'])
        self.addCleanup(c.close)
        c.connect()
        c.login('guest', '0')
        c.send(19, {0: 0, 1: 0, 2: 10, 3: '', 4: 0, 5: 0})
        self.assertEqual(c.expect(20).elements[0], 1)
        self.assertEqual([p[1] for p in c.expect(20).elements[3]], ['Seven'])
        c.send(90, {})
        self.assertEqual(c.expect(91).elements[0], 3)


if __name__ == '__main__':
    unittest.main()
