#!/usr/bin/python3
"""Fixtures of the achievements tests, with the standard library only.

    ach_fixture.py write OUT [--version N] [--count N] [--cut N] ENTRY...
    ach_fixture.py png OUT WIDTH HEIGHT

write makes an "ach.dat": uint32 version, int32 count (the number of entries unless --count), and
per ENTRY "id:year:month:day:hour:minute:second" an int32 id and six uint16 fields; --cut drops
bytes from the end. png writes an RGBA PNG of a diagonal gradient.
"""

import argparse
import struct
import sys
import zlib


def ach(entries, version=1, count=None):
    out = struct.pack("<Ii", version, len(entries) if count is None else count)
    for entry in entries:
        fields = [int(v) for v in entry.split(":")]
        out += struct.pack("<i6H", fields[0], *fields[1:7])
    return out


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"".join(bytes((x * 255 // max(1, width - 1), y * 255 // max(1, height - 1), 128, 255))
                                     for x in range(width)) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    w = sub.add_parser("write")
    w.add_argument("out")
    w.add_argument("entries", nargs="*")
    w.add_argument("--version", type=int, default=1)
    w.add_argument("--count", type=int)
    w.add_argument("--cut", type=int, default=0)
    p = sub.add_parser("png")
    p.add_argument("out")
    p.add_argument("width", type=int)
    p.add_argument("height", type=int)
    args = parser.parse_args()
    if args.command == "write":
        data = ach(args.entries, args.version, args.count)
        data = data[:len(data) - args.cut] if args.cut else data
    else:
        data = png(args.width, args.height)
    with open(args.out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
