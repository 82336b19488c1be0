#!/usr/bin/python3
"""A small PNG writer for the graphics tests' fixtures (zlib and struct only, no image library).

  pngwriter.py OUT.png --size WxH [--channels 1|3|4] [--fill V,V,...] [--pattern]
               [--raw OUT.raw] [--header-size WxH] [--truncate N] [--pnm OUT.pnm]

Pixels are one --fill colour (as many values as channels) or, with --pattern, a deterministic
pattern that uses every channel. --raw writes the exact pixel bytes (rows of W x channels) beside
the PNG, so a test compares a decoder's output with what was encoded. --pnm writes the colour as a
binary PGM (one channel) or PPM (the first three channels), the input of cjpeg. --header-size writes that size into IHDR while the data stays that
of --size (a lying header); --truncate keeps only the first N bytes of the file.
"""

import argparse
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
COLOUR_TYPES = {1: 0, 2: 4, 3: 2, 4: 6}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pattern_pixel(x, y, channels):
    values = [(x * 37 + y * 11 + 3) & 255, (x * 13 + y * 71 + 5) & 255,
              (x * 3 + y * 29 + 100) & 255, (x * 17 + y * 5 + 1) & 255]
    return values[:channels]


def make_rows(width, height, channels, fill=None):
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row.extend(fill if fill is not None else pattern_pixel(x, y, channels))
        rows.append(bytes(row))
    return rows


def encode_png(width, height, channels, rows, header_size=None):
    """PNG bytes of 8-bit rows; each row is filtered with filter type 0 (none)."""
    hw, hh = header_size if header_size else (width, height)
    ihdr = struct.pack(">IIBBBBB", hw, hh, 8, COLOUR_TYPES[channels], 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    return (SIGNATURE + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def parse_size(text):
    w, h = text.lower().split("x")
    return int(w), int(h)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--size", type=parse_size, required=True)
    parser.add_argument("--channels", type=int, default=4, choices=sorted(COLOUR_TYPES))
    parser.add_argument("--fill")
    parser.add_argument("--pattern", action="store_true")
    parser.add_argument("--raw")
    parser.add_argument("--pnm")
    parser.add_argument("--header-size", type=parse_size)
    parser.add_argument("--truncate", type=int)
    args = parser.parse_args(argv)

    width, height = args.size
    fill = None
    if not args.pattern:
        fill = [int(v) for v in args.fill.split(",")] if args.fill else [0] * args.channels
        if len(fill) != args.channels:
            parser.error("--fill needs %d values" % args.channels)
    rows = make_rows(width, height, args.channels, fill)
    data = encode_png(width, height, args.channels, rows, args.header_size)
    if args.truncate is not None:
        data = data[:args.truncate]
    with open(args.out, "wb") as f:
        f.write(data)
    if args.raw:
        with open(args.raw, "wb") as f:
            f.write(b"".join(rows))
    if args.pnm:
        with open(args.pnm, "wb") as f:
            if args.channels == 1:
                f.write(b"P5\n%d %d\n255\n" % (width, height))
                f.write(b"".join(rows))
            else:
                if args.channels < 3:
                    parser.error("--pnm needs 1, 3 or 4 channels")
                f.write(b"P6\n%d %d\n255\n" % (width, height))
                for row in rows:
                    for x in range(width):
                        f.write(row[x * args.channels:x * args.channels + 3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
