"""The model of the engine's hash against this project's own reference vectors."""
import unittest

from kolvar_hash import kolvar_hash, text_hash


class KolvarHashVectors(unittest.TestCase):
    def test_vectors(self):
        cases = [
            (b'', 0x811C1CD9),
            ('a'.encode('utf-16-le'), 0x3F2855D4),
            ('abcd'.encode('utf-16-le'), 0xBD387CD2),
            (b'abc', 0x56AED2D7),
        ]
        for data, expected in cases:
            with self.subTest(data=data):
                self.assertEqual(kolvar_hash(data), expected)

    def test_text_hash_is_the_hash_of_the_units(self):
        self.assertEqual(text_hash(''), 0x811C1CD9)
        self.assertEqual(text_hash('a'), 0x3F2855D4)
        self.assertEqual(text_hash('abcd'), 0xBD387CD2)

    def test_offset_basis_and_fold(self):
        # Nothing hashed leaves the offset basis with its high half folded in.
        self.assertEqual(kolvar_hash(b''), 2166136261 ^ (2166136261 >> 16))


if __name__ == '__main__':
    unittest.main()
