"""Reference data for the string tests, computed by Python's own codecs and exact fractions.

string_oracle.py utf8-encode OUT   every 16-bit unit 0..0xFFFF in order, encoded one by one
string_oracle.py utf8-decode OUT   lines "input-hex limit expected-units-hex" (valid and cut-short input)
string_oracle.py float OUT         lines "float-bits-hex decimals expected-text"
"""
import codecs
import random
import struct
import sys
from fractions import Fraction


def utf8_encode(out):
    text = "".join(chr(u) for u in range(0x10000))
    with open(out, "wb") as f:
        f.write(text.encode("utf-8", "surrogatepass"))


def random_text(rng, n):
    units = []
    for _ in range(n):
        kind = rng.randrange(4)
        if kind == 0:
            units.append(rng.randrange(1, 0x80))
        elif kind == 1:
            units.append(rng.randrange(0x80, 0x800))
        elif kind == 2:
            units.append(rng.randrange(0x800, 0x10000))
        else:
            units.append(rng.choice([0x7F, 0x80, 0x7FF, 0x800, 0xD800, 0xDFFF, 0xFFFF, 0xE9, 0x20AC]))
    return "".join(chr(u) for u in units)


def units_hex(text):
    return "".join("%04x" % ord(c) for c in text) or "-"


def decode_complete(data):
    # A sequence cut short at the end is held back by the incremental decoder, not replaced.
    return codecs.getincrementaldecoder("utf-8")("surrogatepass").decode(data, final=False)


def utf8_decode(out):
    rng = random.Random(1201)
    lines = []
    for i in range(3000):
        data = random_text(rng, rng.randrange(1, 40)).encode("utf-8", "surrogatepass")
        mode = i % 3
        if mode == 0:
            lines.append((data, -1, decode_complete(data)))
        elif mode == 1:
            limit = rng.randrange(1, len(data) + 1)
            lines.append((data, limit, decode_complete(data[:limit])))
        else:
            # Cut short by a zero byte inside the input.
            cut = rng.randrange(1, len(data) + 1)
            lines.append((data[:cut] + b"\0" + data[cut:], -1, decode_complete(data[:cut])))
    with open(out, "w") as f:
        for data, limit, expected in lines:
            f.write("%s %d %s\n" % (data.hex(), limit, units_hex(expected)))


def float_text(bits, decimals):
    value = struct.unpack("<f", struct.pack("<I", bits))[0]
    exact = abs(Fraction(value))
    integer = exact.numerator // exact.denominator
    # The text keeps 24 bits of the fraction, then cuts its decimal digits.
    fraction = ((exact - integer) * (1 << 24)).__floor__()
    text = ("-" if bits >> 31 else "") + str(integer)
    if decimals != 0:
        text += "."
        if fraction == 0:
            text += "0"
        elif decimals > 0:
            digits = (Fraction(fraction, 1 << 24) * 10 ** decimals).__floor__()
            text += str(digits).rjust(decimals, "0")
    return text


def floats(out):
    rng = random.Random(1211)
    cases = []
    while len(cases) < 100000:
        bits = rng.getrandbits(32)
        exponent = (bits >> 23) & 0xFF
        if rng.random() < 0.5:
            # Bias towards everyday magnitudes; keep the sign and fraction bits random.
            exponent = rng.randrange(100, 158)
            bits = (bits & 0x807FFFFF) | (exponent << 23)
        if exponent >= 127 + 31:
            continue  # integer part of 2^31 or more
        cases.append((bits, rng.randrange(0, 13)))
    # Beyond the everyday range: exact integers up to the largest float.
    for bits in (0x4F000000, 0x4F800000, 0x5F7FFFFF, 0x7E967699, 0x7F7FFFFF, 0xFF7FFFFF, 0x00000001, 0x80000000):
        cases.append((bits, 3))
    with open(out, "w") as f:
        for bits, decimals in cases:
            f.write("%08x %d %s\n" % (bits, decimals, float_text(bits, decimals)))


if __name__ == "__main__":
    {"utf8-encode": utf8_encode, "utf8-decode": utf8_decode, "float": floats}[sys.argv[1]](sys.argv[2])
