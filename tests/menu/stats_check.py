#!/usr/bin/python3
"""Reads the client's stats.dat with struct, for the login controller's tests.

  stats_check.py stats FILE                 "mode F D" (octal modes of the file and its folder), then
                                            one "NAME TYPE VALUE" line per entry; strings quoted,
                                            except the saved password, shown as "<N units>" only
  stats_check.py digest FILE PORT NAME PASSWORD
                                            "match" when the saved password is hashlib's MD5 of the
                                            password and the salt the server at PORT gives NAME,
                                            else "differs" or "empty"; the digest is never printed
"""
import hashlib
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.environ.get('KOLVAR_SOURCE_DIR', os.path.join(os.path.dirname(__file__), '..', '..')),
                                'tools', 'devserver'))

SECRET = '__Kivo_Password'


def units(data, at, count):
    raw = data[at:at + 2 * count]
    if len(raw) != 2 * count:
        raise ValueError('cut short')
    return raw.decode('utf-16-le', 'surrogatepass'), at + 2 * count


def entries(path):
    with open(path, 'rb') as f:
        data = f.read()
    version, count = struct.unpack_from('<ii', data, 0)
    if version != 1:
        raise ValueError('version %d' % version)
    at, out = 8, []
    for _ in range(count):
        (length,) = struct.unpack_from('<i', data, at)
        name, at = units(data, at + 4, length)
        (kind,) = struct.unpack_from('<h', data, at)
        at += 2
        if kind == 2:
            (length,) = struct.unpack_from('<i', data, at)
            value, at = units(data, at + 4, length)
        else:
            (value,) = struct.unpack_from('<i', data, at)
            at += 4
        out.append((name, kind, value))
    if at != len(data):
        raise ValueError('%d octets after the entries' % (len(data) - at))
    return out


def main(argv):
    if len(argv) == 2 and argv[0] == 'stats':
        path = argv[1]
        print('mode %o %o' % (os.stat(path).st_mode & 0o777, os.stat(os.path.dirname(path)).st_mode & 0o777))
        for name, kind, value in entries(path):
            if kind == 2 and name == SECRET:
                print('%s %d <%d units>' % (name, kind, len(value)))
            elif kind == 2:
                print('%s %d "%s"' % (name, kind, value))
            else:
                print('%s %d %d' % (name, kind, value))
        return 0
    if len(argv) == 5 and argv[0] == 'digest':
        from testclient import TestClient
        path, port, name, password = argv[1], int(argv[2]), argv[3], argv[4]
        saved = [v for n, k, v in entries(path) if n == SECRET and k == 2]
        if not saved or not saved[0]:
            print('empty')
            return 0
        client = TestClient(port)
        try:
            client.connect()
            salt = client.salt(name)
        finally:
            client.close()
        print('match' if saved[0] == hashlib.md5((password + salt).encode()).hexdigest() else 'differs')
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
