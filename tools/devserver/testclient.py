#!/usr/bin/python3
"""A test client of the development server: sends messages as the game client writes them and
reads the server's messages with the server's catalogue.

  testclient.py --port P guest            log in as a guest and print the answer
  testclient.py --port P send HEX...      send messages, print every message received for 1 s
"""

import argparse
import hashlib
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import ber  # noqa: E402
import catalogue  # noqa: E402
from catalogue import TO_CLIENT, TO_SERVER  # noqa: E402


class TestClient:
    def __init__(self, port, host='127.0.0.1', timeout=5.0):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.buf = bytearray()
        self.timeout = timeout
        self.raw = []  # every message received, as octets, in order

    def close(self):
        self.sock.close()

    def send(self, type_number, values):
        data = catalogue.encode(TO_SERVER, type_number, values)
        self.sock.sendall(data)
        return data

    def send_raw(self, data):
        self.sock.sendall(data)

    def read_octets(self, timeout=None):
        """The octets of the next whole message; None when the server closed the link."""
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while True:
            size = ber.message_length(bytes(self.buf[:8])) if self.buf else None
            if size is not None and size <= len(self.buf):
                data = bytes(self.buf[:size])
                del self.buf[:size]
                self.raw.append(data)
                return data
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError('no whole message in time')
            self.sock.settimeout(left)
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.buf += chunk

    def read(self, timeout=None):
        data = self.read_octets(timeout)
        return None if data is None else catalogue.decode(TO_CLIENT, data)

    def expect(self, type_number, timeout=None, answer_pings=True):
        """The next message of that type; KeepAlives met on the way are answered unchanged."""
        while True:
            data = self.read_octets(timeout)
            if data is None:
                raise ConnectionError('closed while waiting for [%d]' % type_number)
            m = catalogue.decode(TO_CLIENT, data)
            if m.type == type_number:
                return m
            if m.type == 44 and answer_pings:
                self.send_raw(data)

    def connect(self):
        self.send(0, {0: 1, 1: 800, 2: 480, 3: 'test', 4: '12', 5: 1, 6: 1, 7: '0.0.0.0', 8: '0.0.0.0', 9: 25,
                      10: 'testclient', 11: '', 12: 'device', 13: 1, 14: 'Debian', 15: 0, 16: 3})
        return self.expect(2)

    def login(self, name, digest):
        self.send(5, {0: name, 1: digest, 2: 1, 3: ''})
        return self.expect(6)

    def salt(self, name):
        self.send(57, {0: name})
        return self.expect(58).elements[0]

    def register(self, name, mail, password):
        self.send(107, {0: name})
        ack = self.expect(108)
        if ack.elements[0] != 0:
            return ack, None
        digest = hashlib.md5((password + ack.elements[1]).encode()).hexdigest()
        self.send(109, {0: name, 1: mail, 2: digest, 3: 0, 4: '', 5: ''})
        return self.expect(110), digest


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--port', type=int, default=5000)
    p.add_argument('what', choices=['guest', 'send'])
    p.add_argument('octets', nargs='*')
    a = p.parse_args()
    c = TestClient(a.port)
    if a.what == 'guest':
        print(c.connect().elements)
        print(c.login('guest', '0').elements)
        return 0
    for h in a.octets:
        c.send_raw(bytes.fromhex(h))
    try:
        while True:
            m = c.read(1.0)
            if m is None:
                break
            print(m.type, m.elements)
    except TimeoutError:
        pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
