"""The bot opponent: it plays the peer packets of the turn logic on its own board (board.py).

Packets are a 12-byte little-endian header {sequence, sender, type, subtype, move count} and a
payload; the bot numbers its packets from 0, one more for every packet except acknowledgements,
acknowledges types 1, 3 and 5 (subtype 0, own id) and 7 (subtype 3, the packet's sender), sends
the seed when it holds the first flag and otherwise fills from the client's seed. After every move
it logs the MD5 of the gems and of the owners (n*n bytes each, cell (i, j) at i*n + j, owners as
seats, 255 for nobody)."""

import asyncio
import copy
import hashlib
import random
import struct

import board as board_rules

HEADER = struct.Struct('<iiBBh')
ACKED = 0x2A
MODES = ('first', 'random', 'greedy', 'timeout', 'invalid', 'leave', 'never-ready')
# Hostile packets the bot sends once each beside its play (any mode): in its own turn a move record
# out of range, a second turn start, a packet shorter than its header, an oversized move packet and
# one of an unknown type; in the other's turn a time-out and a move of its own.
HOSTILE_OWN_TURN = ('range', 'repeat-start', 'short', 'oversized', 'unknown-type')
HOSTILE_OTHER_TURN = ('timeout-in-turn', 'out-of-turn')
HOSTILE = HOSTILE_OWN_TURN + HOSTILE_OTHER_TURN
OVERSIZED = 256 * 1024
SIZE = 10


def new_seed(rng):
    """A generator state 0..16383 that is none of the avoided values."""
    while True:
        s = rng.randrange(16384)
        if s not in board_rules.AVOIDED:
            return s


class Bot:
    def __init__(self, player_id, seat, first, mode, rng_seed, think, turn_time, leave_after, send, log, finish,
                 hostile=()):
        self.id, self.seat, self.first, self.mode = player_id, seat, first, mode
        self.rng = random.Random(rng_seed)
        self.think, self.turn_time, self.leave_after = think, turn_time, leave_after
        self.send, self.log, self.finish = send, log, finish
        self.board = None
        self.sequence = -1
        self.current = -1
        self.moves_made = 0
        self.move_count = 0
        self.client_timeouts = 0
        self.own_timeouts = 0
        self.invalid_sent = False
        self.over = False
        self.task = None
        self.desyncs = 0
        self.turn_taken = False  # a client's move started the bot's turn; its turn end is still to come
        self.hostile = [h for h in HOSTILE if h in hostile]  # still to send

    # ---- packets ----
    def packet(self, kind, subtype, count, payload=b''):
        self.sequence += 1
        self.send(HEADER.pack(self.sequence, self.id, kind, subtype, count) + payload)

    def start(self):
        if self.mode == 'never-ready':
            return
        if self.first:
            seed = new_seed(self.rng)
            self.move_count += 1
            self.packet(2, 0, self.move_count, struct.pack('<ii', 0, seed))
            self.begin_board(seed)

    def begin_board(self, seed):
        """The board filled from the seed, whichever side sent it; then the first turn."""
        self.board = board_rules.Board(SIZE, seed)
        self.board.fill()
        self.log('seed', seed=seed)
        self.next_turn()

    def receive(self, data):
        if self.over or len(data) < HEADER.size:
            return
        sequence, sender, kind, subtype, count = HEADER.unpack_from(data)
        payload = data[HEADER.size:]
        if kind in (2, 3):
            self.on_move_data(payload)
        elif kind in (4, 5):
            if subtype == 1 and self.turn_taken:
                # The end of the turn whose move already passed it on.
                self.turn_taken = False
            elif subtype == 1 and self.current == 1 - self.seat and self.board is not None:
                self.next_turn()
            elif subtype == 2:
                self.client_timeouts += 1
                self.log('client-timeout', row=self.client_timeouts)
                if self.client_timeouts >= 3:
                    self.end(self.seat, 'time-outs')
        elif kind == 7:
            self.send(HEADER.pack(sequence, sender, 6, 3, count))
        if kind < 8 and (ACKED >> kind) & 1:
            self.send(HEADER.pack(sequence, self.id, 6, 0, count))

    def on_move_data(self, payload):
        if len(payload) == 8 and struct.unpack('<i', payload[:4])[0] == 0 and self.board is None:
            self.begin_board(struct.unpack('<i', payload[4:])[0])
        elif len(payload) == 16 and struct.unpack('<i', payload[:4])[0] == 1 and self.board is not None:
            _, i, j, d = struct.unpack('<iiii', payload)
            self.client_timeouts = 0
            if self.board.move(1 - self.seat, i, j, d) is None:
                self.desyncs += 1
                self.log('desync', move=[i, j, d])
                return
            self.log_board(1 - self.seat, (i, j, d))
            # The game's clients end their turn with the move itself: the turn end follows only
            # once the bot starts its own turn. Waiting for it here would stop both sides.
            if not self.check_over() and self.current == 1 - self.seat:
                self.turn_taken = True
                self.next_turn()

    # ---- turns ----
    def next_turn(self):
        """The turn passes to the next seat, as the clients' turn logic does."""
        if self.over:
            return
        self.current = 0 if self.current + 1 >= 2 else self.current + 1
        if self.current == self.seat:
            self.move_count = 0
            self.packet(5, 0, 0)
            self.task = asyncio.ensure_future(self.own_turn())

    async def own_turn(self):
        if self.mode == 'timeout':
            await asyncio.sleep(self.turn_time)
            if self.over:
                return
            self.packet(5, 2, self.move_count)
            self.own_timeouts += 1
            self.log('timeout', row=self.own_timeouts)
            self.end_turn()
            if self.own_timeouts >= 3:
                self.end(1 - self.seat, 'time-outs')
            return
        await asyncio.sleep(self.think)
        if self.over:
            return
        self.send_hostile(HOSTILE_OWN_TURN)
        if self.mode == 'invalid' and not self.invalid_sent:
            self.invalid_sent = True
            bad = self.invalid_move()
            if bad is not None:
                self.move_count += 1
                self.packet(2, 0, self.move_count, struct.pack('<iiii', 1, *bad))
                self.log('invalid-move', move=list(bad))
        move = self.choose()
        if move is None:
            self.log('no-move')
            return
        self.move_count += 1
        self.packet(2, 0, self.move_count, struct.pack('<iiii', 1, *move))
        self.board.move(self.seat, *move)
        self.moves_made += 1
        self.log_board(self.seat, move)
        if self.check_over():
            return
        if self.mode == 'leave' and self.moves_made >= self.leave_after:
            self.over = True
            self.log('leaving', moves=self.moves_made)
            self.finish(None, 'left')
            return
        self.end_turn()

    def end_turn(self):
        self.packet(5, 1, self.move_count)
        self.current = 1 - self.seat
        if any(h in self.hostile for h in HOSTILE_OTHER_TURN):
            self.task = asyncio.ensure_future(self.in_other_turn())

    async def in_other_turn(self):
        # Late enough that the other side has played the bot's move out and runs its own turn.
        await asyncio.sleep(2.5)
        if not self.over and self.current != self.seat:
            self.send_hostile(HOSTILE_OTHER_TURN)

    def send_hostile(self, kinds):
        """The first still unsent hostile packet of these kinds; nothing of it reaches the bot's board."""
        kind = next((h for h in self.hostile if h in kinds), None)
        if kind is None:
            return
        self.hostile.remove(kind)
        if kind == 'range':
            self.packet(2, 0, self.move_count + 1, struct.pack('<iiii', 1, SIZE + 3, -1, 7))
        elif kind == 'repeat-start':
            self.packet(5, 0, 0)
        elif kind == 'short':
            self.send(struct.pack('<iB', self.sequence + 1, 2))
        elif kind == 'oversized':
            self.packet(2, 0, self.move_count + 1, struct.pack('<iiii', 1, 0, 0, 0) * (OVERSIZED // 16))
        elif kind == 'unknown-type':
            self.packet(200, 9, 0, b'\xff' * 8)
        elif kind == 'timeout-in-turn':
            self.packet(5, 2, 0)
        elif kind == 'out-of-turn':
            moves = self.board.all_valid()
            if moves:
                self.packet(2, 0, 1, struct.pack('<iiii', 1, *moves[0]))
        self.log('hostile', kind=kind)

    def invalid_move(self):
        for i in range(SIZE):
            for j in range(SIZE):
                for d in range(4):
                    if self.board.neighbour(i, j, d) is not None and not self.board.valid(i, j, d):
                        return (i, j, d)
        return None

    def choose(self):
        moves = self.board.all_valid()
        if not moves:
            return None
        if self.mode == 'random':
            return self.rng.choice(moves)
        if self.mode == 'greedy':
            def gain(m):
                trial = copy.deepcopy(self.board)
                trial.move(self.seat, *m)
                return trial.count(self.seat) - self.board.count(self.seat)
            return max(moves, key=gain)
        return moves[0]

    # ---- the end ----
    def digests(self):
        gems = bytes(bytearray().join(map(bytearray, self.board.gems)))
        owners = bytes(bytearray().join(map(bytearray, self.board.owners)))
        return hashlib.md5(gems).hexdigest(), hashlib.md5(owners).hexdigest()

    def log_board(self, seat, move):
        gems, owners = self.digests()
        self.log('board', seat=seat, move=list(move), gems=gems, owners=owners,
                 counts=[self.board.count(0), self.board.count(1)])

    def check_over(self):
        if self.board.over():
            self.end(self.board.winner(), 'cells')
            return True
        return False

    def end(self, winner_seat, why):
        if self.over:
            return
        self.over = True
        if self.task is not None:
            self.task.cancel()
        self.log('over', winner=winner_seat, why=why)
        self.finish(winner_seat, why)

    def stop(self):
        self.over = True
        if self.task is not None:
            self.task.cancel()
