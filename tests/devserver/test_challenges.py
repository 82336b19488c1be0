"""The bot as a scripted challenger and the pushed lobby statuses, on real sockets: a challenge pushed
through the control channel, its refusal and its acceptance (which starts a match against the bot),
LobbyPlayers [8] with a status pushed to one link, and the owned items of the game by their kind."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import SERVER_DIR, Instance  # noqa: E402

sys.path.insert(0, SERVER_DIR)
from testclient import TestClient  # noqa: E402

BOT = 900
GAME_ID = 28


def events(server, name):
    return [x for x in server.log() if x.get('event') == name]


class Challenger(unittest.TestCase):
    def setUp(self):
        self.server = Instance('--bot', '--bot-wait', '30')
        self.addCleanup(self.server.stop)
        self.me = TestClient(self.server.ports['lobby'])
        self.addCleanup(self.me.close)
        self.me.connect()
        self.id = self.me.login('guest', '0').elements[0]

    def challenge(self):
        answer = self.server.control('challenge 1')
        self.assertRegex(answer, r'^ok \d+$')
        pushed = self.me.expect(39).elements
        self.assertEqual(pushed[0], int(answer.split()[1]))
        self.assertEqual((pushed[1], pushed[2], pushed[3], pushed[4], pushed[5]), (BOT, 'Zuzu the bot', '', 1, 1800))
        return pushed

    def test_a_refused_challenge_starts_nothing_and_an_accepted_one_starts_a_match_with_the_bot(self):
        first = self.challenge()
        self.me.send(40, {0: 0, 1: GAME_ID, 3: BOT})
        second = self.challenge()
        self.assertEqual(second[0], first[0] + 1)
        self.me.send(40, {0: 1, 1: GAME_ID, 3: BOT})
        start = self.me.expect(12, timeout=5)
        self.assertEqual(sorted(r[0] for r in start.elements[1]), sorted([BOT, self.id]))
        self.assertEqual([x['answer'] for x in events(self.server, 'answer-to-bot')], [0, 1])
        self.assertEqual(len(events(self.server, 'match')), 1)

    def test_bad_control_lines(self):
        for bad in ('challenge', 'challenge 9', 'challenge x', 'push 1 players x', 'push 9 players -2'):
            with self.subTest(bad):
                self.assertTrue(self.server.control(bad).startswith('error'), bad)


class PushedStatus(unittest.TestCase):
    def test_lobby_players_with_a_status_reach_only_that_link(self):
        server = Instance()
        self.addCleanup(server.stop)
        clients = []
        for _ in range(2):
            c = TestClient(server.ports['lobby'])
            self.addCleanup(c.close)
            c.connect()
            c.login('guest', '0')
            clients.append(c)
        for status in (-2, -1, 0):
            with self.subTest(status=status):
                self.assertEqual(server.control('push 2 players %d' % status), 'ok')
                self.assertEqual(clients[1].expect(8).elements, {0: [], 1: 0, 2: GAME_ID, 3: status})
        self.assertEqual(server.control('push 1 players'), 'ok')
        self.assertEqual(clients[0].expect(8).elements[3], 0)


class OwnedItems(unittest.TestCase):
    def test_an_owned_kind_pages_through_the_items_of_its_groups(self):
        server = Instance()
        self.addCleanup(server.stop)
        c = TestClient(server.ports['lobby'])
        self.addCleanup(c.close)
        c.connect()
        c.login('guest', '0')
        for kind in (513, 1025):
            with self.subTest(kind=kind):
                c.send(92, {0: kind})
                groups = c.expect(93).elements
                self.assertEqual(groups[0], kind)
                ids = {g[0] for g in groups[1]}
                expected = sum(g[5] for g in groups[1])
                self.assertGreater(expected, 0)
                items = []
                while True:
                    c.send(96, {0: kind, 1: 1, 2: len(items)})
                    page = c.expect(97).elements
                    self.assertEqual((page[0], page[1]), (kind, len(items)))
                    if not page[2]:
                        break
                    items += page[2]
                self.assertEqual(len(items), expected)
                self.assertTrue(all(i[7] in ids for i in items))


if __name__ == '__main__':
    unittest.main()
