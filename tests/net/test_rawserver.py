"""The raw peer of the socket engine tests does what its modes promise (checked with Python's own
socket and hashlib, one server process per case)."""

import hashlib
import os
import socket
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "rawserver.py")


class RawServer:
    def __init__(self, *args):
        self.process = subprocess.Popen([sys.executable, "-u", SERVER] + list(args),
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().split()
        assert line[0] == "port", line
        self.port = int(line[1])

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=10)

    def closed(self):
        word, count, digest = self.process.stdout.readline().split()
        assert word == "closed"
        return int(count), digest

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


def read_exactly(conn, size):
    data = b""
    while len(data) < size:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk
    return data


class RawServerModes(unittest.TestCase):
    def serve(self, *args):
        server = RawServer(*args)
        self.addCleanup(server.stop)
        return server

    def test_echo_modes_give_back_the_same_bytes(self):
        payload = bytes(range(256)) * 40
        for mode in ("echo", "bytewise", "coalesce"):
            with self.subTest(mode=mode):
                server = self.serve(mode)
                with server.connect() as conn:
                    conn.sendall(payload)
                    self.assertEqual(payload, read_exactly(conn, len(payload)))
                self.assertEqual((len(payload), hashlib.md5(payload).hexdigest()), server.closed())

    def test_count_reports_what_it_read(self):
        server = self.serve("count")
        with server.connect() as conn:
            conn.sendall(b"x" * 12345)
        self.assertEqual((12345, hashlib.md5(b"x" * 12345).hexdigest()), server.closed())

    def test_close_sends_the_pattern_then_ends(self):
        server = self.serve("close", "--bytes", "1000")
        with server.connect() as conn:
            data = read_exactly(conn, 2000)
        self.assertEqual(bytes(i % 251 for i in range(1000)), data)

    def test_silence_sends_one_byte_after_the_delay(self):
        server = self.serve("silence", "--after", "0.3")
        with server.connect() as conn:
            start = time.monotonic()
            self.assertEqual(b"\x01", conn.recv(10))
            self.assertGreaterEqual(time.monotonic() - start, 0.25)
            conn.settimeout(0.3)
            with self.assertRaises(socket.timeout):
                conn.recv(10)

    def test_noread_lets_the_sender_run_full(self):
        server = self.serve("noread")
        with server.connect() as conn:
            conn.setblocking(False)
            sent = 0
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                try:
                    sent += conn.send(b"n" * 65536)
                except BlockingIOError:
                    break
            self.assertLess(time.monotonic(), deadline, "the peer kept reading")
            self.assertGreater(sent, 0)


if __name__ == "__main__":
    unittest.main()
