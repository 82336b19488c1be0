"""Checks of the Python model of the board rules against the rules' own figures, so that the C++
board is compared with a model that is right on its own."""

import os
import random
import sys
import unittest

# The model lives with the development server, whose bot plays on it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'devserver'))

import board as board_model  # noqa: E402
from board import Board, advance  # noqa: E402


def reduced_by_loop(s):
    while s > 16384:
        s -= 16384
    return s


class GeneratorTest(unittest.TestCase):
    def test_sequence_from_zero(self):
        state, states, colours = 0, [], []
        for _ in range(12):
            state, colour = advance(state)
            states.append(state)
            colours.append(colour)
        self.assertEqual(states[:6], [3491, 752, 13747, 8160, 9155, 5840])
        self.assertEqual(colours, [1, 2, 2, 0, 0, 0, 4, 1, 4, 4, 0, 3])

    def test_reduction_matches_the_subtraction_loop(self):
        inverse = pow(79, -1, 1 << 32)
        rng = random.Random(4)
        products = [0, 1, 16383, 16384, 16385, 32768, 49152, (1 << 32) - 1]
        products += [rng.randrange(1 << 32) for _ in range(40)]
        for product in products:
            state = (product - 3491) * inverse % (1 << 32)
            self.assertEqual(advance(state)[0], reduced_by_loop(product), product)
        self.assertEqual(advance((16384 - 3491) * inverse % (1 << 32)), (16384, 4))
        self.assertEqual(advance((16385 - 3491) * inverse % (1 << 32)), (1, 1))
        self.assertEqual(advance((49152 - 3491) * inverse % (1 << 32))[0], 16384)


class BoardTest(unittest.TestCase):
    def test_fill_from_seed_zero(self):
        board = Board(10, 0)
        board.fill()
        self.assertEqual([board.gems[i][0] for i in range(10)], [1, 0, 1, 0, 1, 4, 0, 3, 4, 2])
        self.assertEqual([board.gems[i][9] for i in range(10)], [3, 0, 4, 3, 4, 2, 4, 1, 4, 4])
        self.assertFalse(board.has_run())
        self.assertEqual(board.owner_text(), "-" * 100)

    def test_local_swap_test_agrees_with_a_whole_board_search(self):
        rng = random.Random(9)
        for _ in range(40):
            board = Board(10, rng.randrange(1 << 32))
            board.fill()
            for i in range(10):
                for j in range(10):
                    for d in range(4):
                        other = board.neighbour(i, j, d)
                        expected = False
                        if other is not None:
                            board.exchange((i, j), other)
                            expected = board.has_run()
                            board.exchange((i, j), other)
                        self.assertEqual(board.valid(i, j, d), expected, (i, j, d))

    def test_edges_and_odd_directions_are_rejected(self):
        board = Board(10, 3)
        board.fill()
        for i, j, d in [(9, 4, 0), (4, 9, 3), (0, 4, 2), (4, 0, 1), (4, 4, -1), (4, 4, 4), (-1, 0, 0)]:
            self.assertFalse(board.valid(i, j, d))

    def test_trace_is_reproducible(self):
        first = board_model.play_chunk((1, 0, 3))
        self.assertEqual(first, board_model.play_chunk((1, 0, 3)))
        self.assertTrue(first.startswith("G "))


if __name__ == "__main__":
    unittest.main()
