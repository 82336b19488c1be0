#!/usr/bin/python3
"""Lists a ".kmp" pack as "<size> <md5> <name>" lines, read with struct and hashlib alone: a check of
the pack tool and of the resource manager that shares no code with either.

  kmp_reader.py PACK
"""

import hashlib
import struct
import sys


def entries(data):
    if data[:4] != b"KMP2":
        raise SystemExit("not a KMP2 pack")
    (count,) = struct.unpack_from("<I", data, 4)
    pos = 8
    for _ in range(count):
        (length,) = struct.unpack_from("<H", data, pos)
        name = data[pos + 2:pos + 2 + length].decode("latin-1")
        (offset,) = struct.unpack_from("<I", data, pos + 2 + length)
        pos += 2 + length + 4
        _reserved, size = struct.unpack_from("<II", data, offset)
        if offset + 8 + size > len(data):
            raise SystemExit("entry %r runs past the end" % name)
        yield name, data[offset + 8:offset + 8 + size]


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    for name, payload in entries(data):
        print("%d %s %s" % (len(payload), hashlib.md5(payload).hexdigest(), name))


if __name__ == "__main__":
    main()
