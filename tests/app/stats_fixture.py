#!/usr/bin/python3
"""Writes and reads "stats.dat" files for the settings-store tests, with the standard library only.

    stats_fixture.py write OUT [--version N] [--count N] [--cut N] [--name-length N] ENTRY...
    stats_fixture.py dump FILE

An ENTRY is TYPE:NAME=VALUE (types 0 int, 1 flag, 2 string, 3 raw int; any other type is written
with no value). --count overrides the entry count, --cut drops N bytes from the end, --name-length
overrides the length field of the first entry's name. dump prints the entries in the same form, one a
line, and exits with 1 for a file it cannot read whole.
"""

import argparse
import struct
import sys


def encode(entries, version=1, count=None, name_length=None):
    out = struct.pack("<ii", version, len(entries) if count is None else count)
    for i, entry in enumerate(entries):
        kind, _, rest = entry.partition(":")
        name, _, value = rest.partition("=")
        kind = int(kind)
        units = name.encode("utf-16-le")
        length = len(units) // 2 if (i or name_length is None) else name_length
        out += struct.pack("<I" if length >= 2**31 else "<i", length) + units + struct.pack("<h", kind)
        if kind in (0, 1, 3):
            out += struct.pack("<i", int(value))
        elif kind == 2:
            text = value.encode("utf-16-le")
            out += struct.pack("<i", len(text) // 2) + text
    return out


def decode(data):
    version, count = struct.unpack_from("<ii", data, 0)
    if version != 1:
        raise ValueError("version %d" % version)
    pos, entries = 8, []
    for _ in range(count):
        (n,) = struct.unpack_from("<i", data, pos)
        name = data[pos + 4:pos + 4 + 2 * n].decode("utf-16-le", "surrogatepass")
        pos += 4 + 2 * n
        (kind,) = struct.unpack_from("<h", data, pos)
        pos += 2
        value = ""
        if kind in (0, 1, 3):
            (v,) = struct.unpack_from("<i", data, pos)
            value, pos = str(v), pos + 4
        elif kind == 2:
            (m,) = struct.unpack_from("<i", data, pos)
            value = data[pos + 4:pos + 4 + 2 * m].decode("utf-16-le", "surrogatepass")
            pos += 4 + 2 * m
        entries.append("%d:%s=%s" % (kind, name, value))
    if pos != len(data):
        raise ValueError("%d bytes after the entries" % (len(data) - pos))
    return entries


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    w = sub.add_parser("write")
    w.add_argument("out")
    w.add_argument("entries", nargs="*")
    w.add_argument("--version", type=int, default=1)
    w.add_argument("--count", type=int)
    w.add_argument("--cut", type=int, default=0)
    w.add_argument("--name-length", type=int)
    d = sub.add_parser("dump")
    d.add_argument("file")
    args = parser.parse_args()
    if args.command == "write":
        data = encode(args.entries, args.version, args.count, args.name_length)
        with open(args.out, "wb") as f:
            f.write(data[:len(data) - args.cut] if args.cut else data)
        return 0
    with open(args.file, "rb") as f:
        data = f.read()
    try:
        for line in decode(data):
            print(line)
    except (ValueError, struct.error) as e:
        print(e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
