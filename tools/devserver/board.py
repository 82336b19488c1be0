#!/usr/bin/env python3
"""A second, independent implementation of the capture game's board rules, used to check the C++
board move by move, and the generator of the move traces the C++ test replays.

Written from the rules alone: columns i from the left, rows j from the bottom, gravity towards
j = 0, five colours, 255 for an empty cell or a cell nobody owns.

    board.py trace [--games N] [--jobs J] [--rng R] [--size N]   writes a trace to stdout
    board.py replay FILE [--rounds R]   times the moves of FILE (lines "G seed" and
                                              "M mover i j d"), prints "moves seconds"

Trace lines (boards are n*n characters, cell (i, j) at i*n + j; gems as digits, owners as 1, 0
or '-'):
    G seed                      a new game from this generator state, then its fill:
    F gems owners
    X i j d                     a swap the rules reject
    M mover i j d steps gems owners local opponent over winner
    E                           no valid swap remains on the board
"""

import argparse
import math
import multiprocessing
import os
import random
import re
import sys
import time

EMPTY = 255
MODULUS = 1 << 32
AVOIDED = (2434, 5711, 8988, 12265, 15542)
# Three or more equal colours in a row; an empty cell (255) never makes a run.
RUN = re.compile(rb"([\x00-\x04])\1\1+")
GEM_TEXT = bytes.maketrans(bytes([0, 1, 2, 3, 4, EMPTY]), b"01234.")
OWNER_TEXT = bytes.maketrans(bytes([0, 1, EMPTY]), b"01-")
STRIDES = (1, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 49, 53, 59, 61, 67, 71, 73, 77, 79)
DIRECTIONS = {0: (1, 0), 1: (0, -1), 2: (-1, 0), 3: (0, 1)}


def advance(state):
    """One generator step: the new state and its colour."""
    s = (state * 79 + 3491) % MODULUS
    # Taking 16384 away while above it: 16384 itself stays, 16385 becomes 1.
    if s > 16384:
        s = (s - 1) % 16384 + 1
    return s, s % 5


class Board:
    def __init__(self, n=10, seed=0):
        self.n = n
        self.state = seed % MODULUS
        self.mover = 1
        self.gems = [[EMPTY] * n for _ in range(n)]
        self.owners = [[EMPTY] * n for _ in range(n)]

    def colour(self):
        self.state, c = advance(self.state)
        return c

    def runs(self):
        """Cells of every line of three or more equal gems, along j and along i."""
        found = set()
        # All columns in one text and all rows in another, each line followed by an empty cell so
        # that no run reaches from one line into the next.
        width = self.n + 1
        columns = bytes(bytearray(b"\xff").join(map(bytearray, self.gems)))
        for run in RUN.finditer(columns):
            i, first = divmod(run.start(), width)
            found.update((i, k) for k in range(first, first + run.end() - run.start()))
        rows = bytes(bytearray(b"\xff").join(map(bytearray, zip(*self.gems))))
        for run in RUN.finditer(rows):
            j, first = divmod(run.start(), width)
            found.update((k, j) for k in range(first, first + run.end() - run.start()))
        return found

    def has_run(self):
        return bool(self.runs())

    def step(self):
        captured = self.runs()
        if not captured:
            return False
        owner = 1 if self.mover else 0
        emptied = {}
        for i, j in captured:
            self.owners[i][j] = owner
            emptied.setdefault(i, set()).add(j)
        # Gravity keeps the surviving gems of a column in order and leaves the gaps at the top.
        for i, rows in emptied.items():
            kept = [g for j, g in enumerate(self.gems[i]) if j not in rows]
            self.gems[i] = kept + [EMPTY] * len(rows)
        for column in self.gems:
            if EMPTY in column:
                for j in range(column.index(EMPTY), self.n):
                    column[j] = self.colour()
        return True

    def settle(self):
        steps = 0
        while self.step():
            steps += 1
        return steps

    def fill(self):
        for i in range(self.n):
            for j in range(self.n):
                self.gems[i][j] = self.colour()
        self.settle()
        self.owners = [[EMPTY] * self.n for _ in range(self.n)]

    def neighbour(self, i, j, d):
        if d not in DIRECTIONS:
            return None
        di, dj = DIRECTIONS[d]
        ni, nj = i + di, j + dj
        if not (0 <= i < self.n and 0 <= j < self.n and 0 <= ni < self.n and 0 <= nj < self.n):
            return None
        return ni, nj

    def exchange(self, a, b):
        (ai, aj), (bi, bj) = a, b
        self.gems[ai][aj], self.gems[bi][bj] = self.gems[bi][bj], self.gems[ai][aj]

    def extent(self, i, j, di, dj):
        """Equal gems next to (i, j) in one direction."""
        value, count = self.gems[i][j], 0
        i, j = i + di, j + dj
        while 0 <= i < self.n and 0 <= j < self.n and self.gems[i][j] == value:
            count, i, j = count + 1, i + di, j + dj
        return count

    def makes_line(self, i, j):
        if self.gems[i][j] == EMPTY:
            return False
        across = self.extent(i, j, -1, 0) + self.extent(i, j, 1, 0) + 1
        along = self.extent(i, j, 0, -1) + self.extent(i, j, 0, 1) + 1
        return across >= 3 or along >= 3

    def valid(self, i, j, d):
        """Whether the swap makes a run; on a settled board any new run passes through one of the
        two exchanged cells."""
        other = self.neighbour(i, j, d)
        if other is None:
            return False
        self.exchange((i, j), other)
        ok = self.makes_line(i, j) or self.makes_line(*other)
        self.exchange((i, j), other)
        return ok

    def move(self, mover, i, j, d):
        self.mover = mover
        if not self.valid(i, j, d):
            return None
        self.exchange((i, j), self.neighbour(i, j, d))
        return self.settle()

    def count(self, owner):
        return sum(row.count(owner) for row in self.owners)

    def over(self):
        return self.count(1) > 44 or self.count(0) > 44

    def winner(self):
        if self.count(1) > 44:
            return 1
        if self.count(0) > 44:
            return 0
        return -1

    def gem_text(self):
        return bytes(bytearray().join(map(bytearray, self.gems))).translate(GEM_TEXT).decode()

    def owner_text(self):
        return bytes(bytearray().join(map(bytearray, self.owners))).translate(OWNER_TEXT).decode()

    def all_valid(self):
        return [(i, j, d) for i in range(self.n) for j in range(self.n) for d in range(4)
                if self.valid(i, j, d)]


def pick_seed(rng):
    kind = rng.random()
    if kind < 0.4:
        return rng.randrange(16384)
    if kind < 0.5:
        return rng.choice(AVOIDED + (0, 16383, 16384, 16385, 49152, MODULUS - 1))
    return rng.randrange(MODULUS)


def play(rng, full, n=10):
    """One game on an n x n board as trace lines: a short random sequence, or a whole game when
    full."""
    seed = pick_seed(rng)
    board = Board(n, seed)
    board.fill()
    out = ["G %d" % seed, "F %s %s" % (board.gem_text(), board.owner_text())]
    moves = 2000 if full else rng.randint(1, 6)
    mover = rng.randint(0, 1)
    every = [(i, j, d) for i in range(n) for j in range(n) for d in range(4)]
    # Only a stride without a factor in common with the number of swaps visits all of them (every
    # stride does for 10 x 10).
    strides = [s for s in STRIDES if math.gcd(s, len(every)) == 1]
    for _ in range(moves):
        # Walking all swaps from a random start with a random stride coprime to their number picks
        # a random valid one, and finds out when there is none.
        start, stride = rng.randrange(len(every)), rng.choice(strides)
        chosen, rejected = None, []
        for k in range(len(every)):
            candidate = every[(start + k * stride) % len(every)]
            if board.valid(*candidate):
                chosen = candidate
                break
            rejected.append(candidate)
        if rng.random() < 0.3:
            rejected.append((rng.randint(-1, n), rng.randint(-1, n), rng.randint(-2, 5)))
        for i, j, d in rejected[:2] + rejected[-1:]:
            if not board.valid(i, j, d):
                out.append("X %d %d %d" % (i, j, d))
        if chosen is None:
            out.append("E")
            break
        mover = 1 - mover if full or rng.random() < 0.7 else mover
        steps = board.move(mover, *chosen)
        out.append("M %d %d %d %d %d %s %s %d %d %d %d" % (
            mover, chosen[0], chosen[1], chosen[2], steps, board.gem_text(), board.owner_text(),
            board.count(1), board.count(0), int(board.over()), board.winner()))
        if board.over():
            break
    return out


def play_chunk(args):
    rng_seed, first, count = args[:3]
    n = args[3] if len(args) > 3 else 10
    lines = []
    for game in range(first, first + count):
        rng = random.Random(rng_seed * 1000003 + game)
        lines.extend(play(rng, full=game % 100 == 0, n=n))
    return "\n".join(lines) + "\n"


def replay(path, rounds):
    """The benchmark's yardstick: the same games as the C++ board replays, timed the same way (the
    fill outside the clock, every move and its settling inside)."""
    games = []
    with open(path) as lines:
        for line in lines:
            fields = line.split()
            if fields[0] == "G":
                games.append((int(fields[1]), []))
            elif fields[0] == "M":
                games[-1][1].append(tuple(int(f) for f in fields[1:5]))
    moves, seconds = 0, 0.0
    for _ in range(rounds):
        for seed, game in games:
            board = Board(10, seed)
            board.fill()
            start = time.perf_counter()
            for mover, i, j, d in game:
                if board.move(mover, i, j, d) is None:
                    raise SystemExit("a recorded move is not valid in the model")
            seconds += time.perf_counter() - start
            moves += len(game)
    print(moves, seconds)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["trace", "replay"])
    parser.add_argument("file", nargs="?")
    parser.add_argument("--games", type=int, default=10000)
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--rng", type=int, default=1)
    parser.add_argument("--size", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=1)
    args = parser.parse_args()
    if args.command == "replay":
        replay(args.file, args.rounds)
        return
    chunk = 250
    work = [(args.rng, first, min(chunk, args.games - first), args.size)
            for first in range(0, args.games, chunk)]
    if args.jobs > 1:
        with multiprocessing.Pool(args.jobs) as pool:
            for text in pool.imap(play_chunk, work):
                sys.stdout.write(text)
    else:
        for item in work:
            sys.stdout.write(play_chunk(item))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
