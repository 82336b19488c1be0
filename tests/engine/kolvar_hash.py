"""An independent model of the engine's 32-bit hash, this project's reference for it: FNV-1a in the
Jesteress form (offset basis 2166136261, prime 709607, 8-byte steps of two little-endian words with
the first rotated left by 5, then a 4-, 2- and 1-byte tail, and a final fold of the high half into
the low half).

Run as a program, it prints one line per test input: the input's bytes in hex ("-" for none) and
their hash as eight hex digits; the engine's tests hash the same bytes and compare.
"""
import random
import struct
import sys

MASK = 0xFFFFFFFF
OFFSET_BASIS = 2166136261
PRIME = 709607


def _rotl(value, count):
    return ((value << count) | (value >> (32 - count))) & MASK


def kolvar_hash(data: bytes) -> int:
    h = OFFSET_BASIS
    pos, end = 0, len(data)
    while end - pos >= 8:
        w0, w1 = struct.unpack_from('<II', data, pos)
        h = ((h ^ (_rotl(w0, 5) ^ w1)) * PRIME) & MASK
        pos += 8
    rest = end - pos
    if rest & 4:
        h = ((h ^ struct.unpack_from('<I', data, pos)[0]) * PRIME) & MASK
        pos += 4
    if rest & 2:
        h = ((h ^ struct.unpack_from('<H', data, pos)[0]) * PRIME) & MASK
        pos += 2
    if rest & 1:
        h = ((h ^ data[pos]) * PRIME) & MASK
    return h ^ (h >> 16)


def text_hash(text: str) -> int:
    """The hash of an engine string: its 16-bit units, low byte first, without the terminator."""
    return kolvar_hash(text.encode('utf-16-le'))


def test_inputs():
    """Every length 0..17 in several fillings (the high bytes catch signed reads), then random
    inputs up to 64 bytes."""
    inputs = []
    for length in range(18):
        inputs.append(bytes((i * 37 + length * 11 + 1) & 0xFF for i in range(length)))
        inputs.append(b'\xff' * length)
        inputs.append(bytes(0x80 + (i & 0x7F) for i in range(length)))
        inputs.append(bytes(i + 1 for i in range(length)))
    rng = random.Random(20261218)
    for _ in range(200):
        inputs.append(bytes(rng.randrange(256) for _ in range(rng.randrange(65))))
    return inputs


def main():
    for data in test_inputs():
        sys.stdout.write('%s %08x\n' % (data.hex() or '-', kolvar_hash(data)))


if __name__ == '__main__':
    main()
