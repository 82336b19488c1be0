"""Whole matches against the bot, in every mode and with both seat/first choices: a helper client
runs the turn rules and its own board (board.py); the bot's logged board digests must equal the
client's after every move, and the result must be agreed."""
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
import bot  # noqa: E402
from testclient import TestClient  # noqa: E402

HEADER = struct.Struct('<iiBBh')
BOT = 900


class Peer:
    """The client side of a match: seed, turns, moves, acknowledgements and the result."""

    def __init__(self, test, server):
        self.lobby = TestClient(server.ports['lobby'], timeout=20)
        test.addCleanup(self.lobby.close)
        self.lobby.connect()
        self.id = self.lobby.login('guest', '0').elements[0]
        self.lobby.send(7, {0: 28, 1: 0, 2: 0})
        start = self.lobby.expect(12).elements
        self.sid, self.first = start[0], start[2]
        self.ids = [r[0] for r in start[1]]
        self.seat = self.ids.index(self.id)
        self.game = TestClient(server.ports['game'], timeout=20)
        test.addCleanup(self.game.close)
        self.game.send(46, {0: 1, 1: self.sid, 2: 2, 3: self.first, 4: self.id, 5: 28, 6: '2.05'})
        self.seq = -1
        self.board = None
        self.current = -1
        self.digests = []
        self.bot_timeouts = 0
        self.left = False
        self.result = None

    def send(self, kind, subtype, count, payload=b''):
        self.seq += 1
        self.game.send(13, {0: HEADER.pack(self.seq, self.id, kind, subtype, count) + payload})

    def record(self):
        gems = bytes(bytearray().join(map(bytearray, self.board.gems)))
        owners = bytes(bytearray().join(map(bytearray, self.board.owners)))
        self.digests.append((hashlib.md5(gems).hexdigest(), hashlib.md5(owners).hexdigest()))

    def finish(self, winner_seat):
        self.result = winner_seat
        self.game.send(15, {0: self.sid, 1: 28, 2: 0, 3: self.ids,
                            4: [1 if s == winner_seat else 2 for s in range(2)], 5: 0})

    def next_turn(self):
        self.current = (self.current + 1) % 2
        if self.current != self.seat:
            return
        self.send(5, 0, 0)
        move = self.board.all_valid()[0]
        self.send(2, 0, 1, struct.pack('<iiii', 1, *move))
        self.board.move(self.seat, *move)
        self.record()
        if self.board.over():
            self.finish(self.board.winner())
            return
        self.send(5, 1, 1)
        self.current = 1 - self.seat

    def play(self):
        if self.game.read().type == 72:  # the bot never got ready
            self.left = True
            return
        if self.first:
            seed = 77
            self.board = board.Board(10, seed)
            self.send(2, 0, 1, struct.pack('<ii', 0, seed))
            self.board.fill()
            self.next_turn()
        while self.result is None:
            m = self.game.read()
            if m is None:
                return
            if m.type == 72:
                self.left = True
                return
            if m.type != 13:
                continue
            data = m.elements[0]
            if len(data) < HEADER.size:
                continue
            seq, sender, kind, sub, count = HEADER.unpack_from(data)
            payload = data[12:]
            if kind == 2 and len(payload) == 8:
                self.board = board.Board(10, struct.unpack('<ii', payload)[1])
                self.board.fill()
                self.next_turn()
            elif kind == 2 and len(payload) == 16 and sender == BOT and self.current == 1 - self.seat:
                _, i, j, d = struct.unpack('<iiii', payload)
                if self.board.move(1 - self.seat, i, j, d) is not None:
                    self.bot_timeouts = 0
                    self.record()
                    if self.board.over():
                        self.finish(self.board.winner())
            elif kind == 5 and sub == 2:
                self.bot_timeouts += 1
                # The turn end that follows passes the turn; passing it here too made two moves.
                if self.bot_timeouts == 3:
                    self.finish(self.seat)
            elif kind == 5 and sub == 1 and self.current != self.seat:
                self.next_turn()
            if kind in (1, 3, 5):
                self.game.send(13, {0: HEADER.pack(seq, self.id, 6, 0, count)})


class Matches(unittest.TestCase):
    def run_match(self, mode, seat0, first, *more):
        # The readiness window is short only where the bot is meant to miss it; elsewhere a loaded
        # machine (or a coalesced write holding a lone message back) must not end the match early.
        ready = '1' if mode == 'never-ready' else '10'
        server = Instance('--bot', '--bot-wait', '0.1', '--bot-think', '0', '--bot-mode', mode, '--seat0', seat0,
                          '--first', first, '--ready-timeout', ready, '--bot-turn-time', '0.05', *more)
        self.addCleanup(server.stop)
        peer = Peer(self, server)
        self.assertEqual(peer.ids[0] == BOT, seat0 == 'bot')
        self.assertEqual(peer.first == 1, first == 'client')
        peer.play()
        time.sleep(0.3)
        return peer, server.log()

    def test_every_mode(self):
        cases = [  # mode, seat 0, first, how it ends
            ('first', 'client', 'client', 'cells'),
            ('random', 'bot', 'client', 'cells'),
            ('greedy', 'bot', 'bot', 'cells'),
            ('invalid', 'client', 'bot', 'cells'),
            ('timeout', 'bot', 'client', 'time-outs'),
            ('leave', 'client', 'client', 'left'),
            ('never-ready', 'client', 'bot', 'left'),
        ]
        for mode, seat0, first, end in cases:
            with self.subTest(mode=mode, seat0=seat0, first=first):
                peer, log = self.run_match(mode, seat0, first)
                boards = [(x['gems'], x['owners']) for x in log if x.get('event') == 'bot-board']
                self.assertEqual(boards, peer.digests[:len(boards)])
                self.assertFalse([x for x in log if x.get('event') == 'bot-desync'])
                if end == 'left':
                    self.assertTrue(peer.left)
                    timed_out = [x for x in log if x.get('event') == 'ready-timeout']
                    self.assertEqual([x['players'] for x in timed_out], [[BOT]] if mode == 'never-ready' else [])
                    continue
                self.assertEqual(len(boards), len(peer.digests))
                results = [x for x in log if x.get('event') == 'result']
                self.assertEqual([r['agreed'] for r in results], [True])
                if end == 'cells':
                    self.assertGreater(max(peer.board.count(0), peer.board.count(1)), 44)
                else:
                    self.assertEqual(peer.result, peer.seat)

    def test_same_match_under_one_byte_and_coalesced_writes(self):
        digests = []
        # The first messages of every link under the fault (whole matches would take minutes).
        for fault in ([], ['--fault', 'bytewise for 60'], ['--fault', 'coalesce 3 for 20']):
            with self.subTest(fault=fault):
                peer, log = self.run_match('first', 'client', 'client', *fault)
                self.assertEqual([r['agreed'] for r in log if r.get('event') == 'result'], [True])
                digests.append(peer.digests)
        self.assertEqual(digests[1], digests[0])
        self.assertEqual(digests[2], digests[0])

    def test_hostile_packets_of_the_bot_leave_its_own_board_alone(self):
        peer, log = self.run_match('first', 'client', 'client', '--bot-hostile', ','.join(bot.HOSTILE_OWN_TURN))
        self.assertEqual([e['kind'] for e in log if e.get('event') == 'bot-hostile'], list(bot.HOSTILE_OWN_TURN))
        self.assertEqual([e for e in log if e.get('event') == 'bot-desync'], [])
        self.assertEqual([r['agreed'] for r in log if r.get('event') == 'result'], [True])
        sizes = [e['size'] for e in log if e.get('link') == 'game' and e.get('direction') == 'out' and e.get('type') == 13]
        self.assertGreater(max(sizes), bot.OVERSIZED)

    def test_a_rejected_move_is_a_desync(self):
        server = Instance('--bot', '--bot-wait', '0.1', '--bot-think', '5', '--first', 'client')
        self.addCleanup(server.stop)
        peer = Peer(self, server)
        peer.game.expect(12)
        peer.board = board.Board(10, 5)
        peer.send(2, 0, 1, struct.pack('<ii', 0, 5))
        peer.board.fill()
        peer.send(5, 0, 0)
        i, j, d = next((i, j, d) for i in range(10) for j in range(10) for d in range(4)
                       if peer.board.neighbour(i, j, d) and not peer.board.valid(i, j, d))
        peer.send(2, 0, 1, struct.pack('<iiii', 1, i, j, d))
        time.sleep(0.3)
        self.assertEqual([x['move'] for x in server.log() if x.get('event') == 'bot-desync'], [[i, j, d]])

    def test_the_bot_is_present_in_the_chat_at_the_start_and_says_a_line_on_request(self):
        server = Instance('--bot', '--bot-wait', '0.1', '--bot-think', '5', '--first', 'client')
        self.addCleanup(server.stop)
        peer = Peer(self, server)
        peer.game.expect(12)
        present = peer.game.expect(64).elements
        self.assertEqual((present[0], present[2]), (0, BOT))
        self.assertEqual(server.control('bot-say Good game'), 'ok 1')
        line = peer.game.expect(64).elements
        self.assertEqual((line[0], line[1], line[2]), (2, 'Good game', BOT))

    def test_the_bot_takes_its_turn_after_a_move_without_a_turn_end(self):
        # The game's own clients send their turn end only when the other side starts its turn.
        server = Instance('--bot', '--bot-wait', '0.1', '--bot-think', '0', '--first', 'client', '--bot-mode', 'first')
        self.addCleanup(server.stop)
        peer = Peer(self, server)
        peer.game.expect(12)
        peer.board = board.Board(10, 5)
        peer.send(2, 0, 1, struct.pack('<ii', 0, 5))
        peer.board.fill()
        peer.send(5, 0, 0)
        move = peer.board.all_valid()[0]
        peer.send(2, 0, 1, struct.pack('<iiii', 1, *move))
        seen = []
        while not any(kind == 2 for kind, _, _ in seen):
            m = peer.game.read()
            self.assertIsNotNone(m, 'the bot never moved; it sent %r' % seen)
            if m.type == 13:
                _, sender, kind, sub, _ = HEADER.unpack_from(m.elements[0])
                seen.append((kind, sub, len(m.elements[0]) - 12))
        self.assertIn((5, 0, 0), seen)
        self.assertEqual(seen[-1], (2, 0, 16))


if __name__ == '__main__':
    unittest.main()
