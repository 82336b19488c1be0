"""The game relay and the bot: two helper clients through the relay, and the bot against a scripted
peer, byte for byte."""
import hashlib
import os
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import SERVER_DIR, Instance  # noqa: E402

sys.path.insert(0, SERVER_DIR)
import board  # noqa: E402
from testclient import TestClient  # noqa: E402

BOT = 900


def packet(seq, sender, kind, subtype, count, payload=b''):
    return struct.pack('<iiBBh', seq, sender, kind, subtype, count) + payload


class Player:
    """A logged-in guest with its lobby link and, after the match start, its game link."""

    def __init__(self, test, server):
        self.server = server
        self.lobby = TestClient(server.ports['lobby'])
        test.addCleanup(self.lobby.close)
        self.lobby.connect()
        self.id = self.lobby.login('guest', '0').elements[0]
        self.game = None
        self.test = test

    def enter_room(self):
        self.lobby.send(7, {0: 28, 1: 0, 2: 0})

    def ready(self, start):
        e = start.elements
        host, port = e[4].split(':')
        self.test.assertEqual(host, '127.0.0.1')
        self.test.assertEqual(int(port), self.server.ports['game'])
        self.game = TestClient(int(port))
        self.test.addCleanup(self.game.close)
        self.game.send(46, {0: 1, 1: e[0], 2: len(e[1]), 3: e[2], 4: self.id, 5: 28, 6: '2.05'})


def events(server, name):
    return [x for x in server.log() if x.get('event') == name]


class Relay(unittest.TestCase):
    def setUp(self):
        self.server = Instance('--ready-timeout', '1.5', '--keepalive', '0.2')
        self.addCleanup(self.server.stop)

    def pair(self):
        a, b = Player(self, self.server), Player(self, self.server)
        a.enter_room()
        b.enter_room()
        starts = [a.lobby.expect(12), b.lobby.expect(12)]
        return a, b, starts

    def test_both_get_the_same_start_and_data_flows_only_to_the_other(self):
        a, b, (sa, sb) = self.pair()
        self.assertEqual(sa.elements[0], sb.elements[0])
        self.assertEqual([r[0] for r in sa.elements[1]], [r[0] for r in sb.elements[1]])
        self.assertEqual(sorted(r[0] for r in sa.elements[1]), sorted([a.id, b.id]))
        self.assertEqual(sa.elements[2] + sb.elements[2], 1)
        a.ready(sa)
        b.ready(sb)
        ga, gb = a.game.expect(12), b.game.expect(12)
        self.assertEqual(ga.elements[0], sa.elements[0])
        self.assertEqual((ga.elements[2], gb.elements[2]), (sa.elements[2], sb.elements[2]))
        sent = [a.game.send(13, {0: packet(n, a.id, 2, 0, 1, bytes([n]) * n)}) for n in range(20)]
        back = b.game.send(13, {0: packet(0, b.id, 6, 0, 0)})
        for data in sent:
            self.assertEqual(b.game.read_octets(), data)
        self.assertEqual(a.game.read_octets(), back)  # the first thing a sees is b's, none of its own
        # A chat line goes to the other player unchanged.
        chat = a.game.send(64, {0: 1, 1: 'hello', 2: a.id})
        self.assertEqual(b.game.read_octets(), chat)
        # A stranger on the game port cannot inject data into the match.
        stranger = TestClient(self.server.ports['game'])
        self.addCleanup(stranger.close)
        stranger.send(13, {0: b'intruder'})
        stranger.send(46, {0: 1, 1: sa.elements[0], 2: 2, 3: 0, 4: a.id, 5: 28, 6: '2.05'})
        stranger.send(13, {0: b'intruder'})
        time.sleep(0.3)
        self.assertEqual(len(events(self.server, 'gamedata-dropped')), 2)
        with self.assertRaises(TimeoutError):
            b.game.read_octets(timeout=0.3)
        # A closed game link reaches the other player as PlayerLeft.
        a.game.close()
        left = b.game.expect(72)
        self.assertEqual(left.elements, {0: sa.elements[0], 1: a.id})

    def test_readiness_time_out(self):
        a, b, (sa, sb) = self.pair()
        a.ready(sa)
        left = a.game.expect(72, timeout=5)
        self.assertEqual(left.elements, {0: sa.elements[0], 1: b.id})
        self.assertEqual(events(self.server, 'ready-timeout')[0]['players'], [b.id])

    def test_results_are_checked_and_feed_recent_results(self):
        for agree in (True, False):
            a, b, (sa, sb) = self.pair()
            a.ready(sa)
            b.ready(sb)
            a.game.expect(12)
            b.game.expect(12)
            sid = sa.elements[0]
            a.game.send(15, {0: sid, 1: 28, 2: 0, 3: [a.id, b.id], 4: [1, 2], 5: 0})
            b.game.send(15, {0: sid, 1: 28, 2: 0, 3: [a.id, b.id], 4: [1, 2] if agree else [2, 1], 5: 0})
            time.sleep(0.3)
            self.assertEqual(events(self.server, 'result')[-1]['agreed'], agree)
            a.lobby.send(74, {0: 28, 1: 10})
            records = a.lobby.expect(75).elements[0]
            mine = [r for r in records if r[4] == 'guest%d' % b.id]
            # An agreed match is listed as a win against b; a disputed one is not listed.
            self.assertEqual([r[1] for r in mine], [1] if agree else [])
            a.game.close()
            b.game.close()

    def test_leaving_after_the_results_reaches_the_other_as_its_chat_line_then_player_left(self):
        a, b, (sa, sb) = self.pair()
        a.ready(sa)
        b.ready(sb)
        a.game.expect(12)
        b.game.expect(12)
        sid = sa.elements[0]
        for p in (a, b):
            p.game.send(15, {0: sid, 1: 28, 2: 0, 3: [a.id, b.id], 4: [1, 2], 5: 0})
        time.sleep(0.3)
        # The match is decided but not over: the leaver's chat status still reaches the other.
        chat = a.game.send(64, {0: 1, 1: '', 2: a.id})
        a.game.send(70, {0: sid, 1: 0, 4: 1})
        self.assertEqual(b.game.read_octets(), chat)
        self.assertEqual(b.game.expect(72).elements, {0: sid, 1: a.id})
        self.assertEqual(events(self.server, 'chat-dropped'), [])

    def test_rematch_swaps_the_seats(self):
        a, b, (sa, sb) = self.pair()
        a.ready(sa)
        b.ready(sb)
        first = a.game.expect(12)
        b.game.expect(12)
        a.game.send(70, {0: sa.elements[0], 1: 1, 4: 1})
        b.game.send(64, {0: 4, 1: '', 2: b.id})
        again = a.game.expect(12)
        self.assertEqual([r[0] for r in again.elements[1]], [r[0] for r in first.elements[1]][::-1])
        # The lobby links are kept alive during the match.
        before = self.lobby_pings()
        time.sleep(0.7)
        for _ in range(2):  # the second round trip follows the echoes of the first
            for player in (a, b):
                player.lobby.send(25, {0: 'guestLogin'})
                player.lobby.expect(17)  # answers the pings on the way
        after = self.lobby_pings()
        self.assertEqual(len(after), 2)
        for link, (pings, echoes) in after.items():
            self.assertGreaterEqual(pings - before[link][0], 2)
            self.assertGreaterEqual(echoes, before[link][1] + 2)

    def lobby_pings(self):
        out = {}
        for item in self.server.control('list').split()[2:]:
            fields = item.split(':')
            if fields[1] == 'lobby':
                values = dict(f.split('=') for f in fields[3:])
                out[fields[0]] = (int(values['pings']), int(values['echoes']))
        return out


class BotPeer(unittest.TestCase):
    """The bot against a scripted peer that plays the second seat and does not open the match."""

    def test_exchange_byte_for_byte(self):
        server = Instance('--bot', '--bot-wait', '0.2', '--bot-mode', 'first', '--bot-think', '0.05',
                          '--seat0', 'bot', '--first', 'bot')
        self.addCleanup(server.stop)
        me = Player(self, server)
        me.enter_room()
        start = me.lobby.expect(12, timeout=5)
        self.assertEqual([r[0] for r in start.elements[1]], [BOT, me.id])
        self.assertEqual(start.elements[2], 0)
        me.ready(start)
        me.game.expect(12)
        g = me.game
        # The seed (the first packet, sequence 0) and the bot's turn start.
        seed_packet = g.expect(13).elements[0]
        seq, sender, kind, sub, count = struct.unpack_from('<iiBBh', seed_packet)
        self.assertEqual((seq, sender, kind, sub, count), (0, BOT, 2, 0, 1))
        tag, seed = struct.unpack('<ii', seed_packet[12:])
        self.assertEqual(tag, 0)
        self.assertTrue(0 <= seed < 16384 and seed not in board.AVOIDED)
        model = board.Board(10, seed)
        model.fill()
        self.assertEqual(g.expect(13).elements[0], packet(1, BOT, 5, 0, 0))
        g.send(13, {0: packet(0, me.id, 6, 0, 0)})  # acknowledgement: never answered
        move_packet = g.expect(13).elements[0]
        self.assertEqual(move_packet[:12], packet(2, BOT, 2, 0, 1))
        tag, i, j, d = struct.unpack('<iiii', move_packet[12:])
        self.assertEqual((tag, i, j, d), (1,) + model.all_valid()[0])
        self.assertIsNotNone(model.move(0, i, j, d))
        self.assertEqual(g.expect(13).elements[0], packet(3, BOT, 5, 1, 1))
        # Our turn: turn start (acknowledged with our sequence), a move, turn end.
        g.send(13, {0: packet(0, me.id, 5, 0, 0)})
        self.assertEqual(g.expect(13).elements[0], packet(0, BOT, 6, 0, 0))
        mi, mj, md = model.all_valid()[0]
        g.send(13, {0: packet(1, me.id, 2, 0, 1, struct.pack('<iiii', 1, mi, mj, md))})
        model.move(1, mi, mj, md)
        g.send(13, {0: packet(2, me.id, 5, 1, 1)})
        # The turn passes to the bot first (its turn start), then comes the acknowledgement.
        self.assertEqual(g.expect(13).elements[0], packet(4, BOT, 5, 0, 0))
        self.assertEqual(g.expect(13).elements[0], packet(2, BOT, 6, 0, 1))
        # An acknowledgement request is answered with subtype 3 and the packet's sender.
        g.send(13, {0: packet(41, 77, 7, 0, 2)})
        self.assertEqual(g.expect(13).elements[0], packet(41, 77, 6, 3, 2))
        second = g.expect(13).elements[0]
        self.assertEqual(second[:12], packet(5, BOT, 2, 0, 1))
        model.move(0, *struct.unpack('<iiii', second[12:])[1:])
        self.assertEqual(g.expect(13).elements[0], packet(6, BOT, 5, 1, 1))
        # Three time-outs of ours in a row end the match; each is followed by our turn end.
        seq, bot_seq = 3, 7
        for n in range(3):
            g.send(13, {0: packet(seq, me.id, 5, 0, 0)})
            self.assertEqual(g.expect(13).elements[0], packet(seq, BOT, 6, 0, 0))
            g.send(13, {0: packet(seq + 1, me.id, 5, 2, 0)})
            self.assertEqual(g.expect(13).elements[0], packet(seq + 1, BOT, 6, 0, 0))
            seq += 2
            if n == 2:
                break
            g.send(13, {0: packet(seq, me.id, 5, 1, 0)})
            self.assertEqual(g.expect(13).elements[0], packet(bot_seq, BOT, 5, 0, 0))
            self.assertEqual(g.expect(13).elements[0], packet(seq, BOT, 6, 0, 0))
            move = g.expect(13).elements[0]
            self.assertEqual(move[:12], packet(bot_seq + 1, BOT, 2, 0, 1))
            model.move(0, *struct.unpack('<iiii', move[12:])[1:])
            self.assertEqual(g.expect(13).elements[0], packet(bot_seq + 2, BOT, 5, 1, 1))
            seq, bot_seq = seq + 1, bot_seq + 3
        time.sleep(0.3)
        log = server.log()
        self.assertEqual([x['why'] for x in log if x.get('event') == 'bot-over'], ['time-outs'])
        self.assertFalse([x for x in log if x.get('event') == 'bot-desync'])
        boards = [x for x in log if x.get('event') == 'bot-board']
        self.assertEqual(len(boards), 5)
        gems = hashlib.md5(bytes(bytearray().join(map(bytearray, model.gems)))).hexdigest()
        owners = hashlib.md5(bytes(bytearray().join(map(bytearray, model.owners)))).hexdigest()
        self.assertEqual((boards[-1]['gems'], boards[-1]['owners']), (gems, owners))


if __name__ == '__main__':
    unittest.main()
