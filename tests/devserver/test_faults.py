"""Every fault mode as the test client sees it on the wire."""
import socket
import time
import unittest

from support import Instance, ber, catalogue
from testclient import TestClient


def read_all(sock, timeout=5.0):
    """Every octet until the server closes, and the sizes of the reads that brought them."""
    sock.settimeout(timeout)
    data, sizes = bytearray(), []
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            return bytes(data), sizes
        data += chunk
        sizes.append(len(chunk))


class Faults(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Instance('--keepalive', '25')

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def link(self):
        c = TestClient(self.server.ports['lobby'])
        self.addCleanup(c.close)
        c.connect()
        ok = self.server.control('list')
        ids = [int(item.split(':')[0]) for item in ok.split()[2:]]
        return c, max(ids)

    def control(self, line):
        answer = self.server.control(line)
        self.assertTrue(answer.startswith('ok'), answer)
        return answer

    def test_one_octet_writes(self):
        c, n = self.link()
        self.control('fault %d bytewise' % n)
        self.control("send %d M(17,[S(0,'k'),S(1,'v'*300)])" % n)
        self.control('close %d' % n)
        data, sizes = read_all(c.sock)
        self.assertEqual(catalogue.decode(catalogue.TO_CLIENT, data).elements[1], 'v' * 300)
        self.assertGreater(len(sizes), 30)

    def test_several_messages_in_one_write(self):
        c, n = self.link()
        self.control('fault %d coalesce 3' % n)
        for i in range(3):
            self.control("send %d M(44,[I(0,%d)])" % (n, i))
        c.sock.settimeout(5)
        first = c.sock.recv(65536)
        self.assertEqual(first.hex(), 'bf2c03800100' 'bf2c03800101' 'bf2c03800102')

    def test_silence(self):
        server = Instance('--keepalive', '0.1', '--fault', 'silence')
        try:
            c = TestClient(server.ports['lobby'])
            c.send(25, {0: 'guestLogin'})
            with self.assertRaises(TimeoutError):
                c.read_octets(0.6)
            self.assertRegex(server.control('list'), r':pings=0:')
            c.close()
        finally:
            server.stop()

    def test_close_after_k_octets(self):
        c, n = self.link()
        self.control('fault %d close-after 10' % n)
        self.control("send %d M(17,[S(0,'abcdefgh'),S(1,'ijkl')])" % n)
        data, _ = read_all(c.sock)
        self.assertEqual(data, catalogue.encode(catalogue.TO_CLIENT, 17, {0: 'abcdefgh', 1: 'ijkl'})[:10])

    def test_no_read(self):
        c, n = self.link()
        self.control('fault %d no-read' % n)
        c.sock.setblocking(False)
        sent = 0
        block = catalogue.encode(catalogue.TO_SERVER, 44, {0: -1}) * 10000
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                sent += c.sock.send(block)
            except BlockingIOError:
                time.sleep(0.2)
                try:
                    sent += c.sock.send(block)
                except BlockingIOError:
                    break
        self.assertLess(sent, 64 * 1024 * 1024)
        in_before = self.control('list')
        time.sleep(0.2)
        self.assertEqual(self.control('list'), in_before)

    def test_malformed_messages(self):
        c, n = self.link()
        self.control('fault %d len5' % n)
        self.control('fault %d unknown' % n)
        self.control('fault %d manner for 1' % n)
        self.control("send %d M(58,[S2(0,'x')])" % n)  # sent as it stands: the fault is for messages the server builds
        c.send(25, {0: 'guestLogin'})
        c.sock.settimeout(5)
        want = bytes.fromhex('bf2c850000000003800105') + bytes.fromhex('bf7803800101')
        got = bytearray()
        while len(got) < len(want) + 4:
            got += c.sock.recv(65536)
        self.assertEqual(bytes(got[:len(want)]), want)
        self.assertRaises(ber.ProtocolError, ber.message_length, bytes(got[:8]))
        rest = bytes(got[len(want):])
        self.assertEqual(ber.message_length(bytes(rest[:8])), 6)
        self.assertEqual(rest[:6].hex(), 'bf3a03800178')
        c.buf = bytearray(rest[6:])
        reversed_answer = c.read_octets()
        self.assertEqual(reversed_answer.hex(), catalogue.encode(catalogue.TO_CLIENT, 17, {1: '1', 0: 'guestLogin'},
                                                                 order='reverse').hex())
        self.assertEqual(reversed_answer[2], 0x81)  # [1] first: out of the positional manner
        c.send(25, {0: 'guestLogin'})
        self.assertEqual(c.read_octets()[2], 0x80)  # the fault was for one message

    def test_cut_message_then_close(self):
        c, n = self.link()
        self.control('fault %d cut' % n)
        data, _ = read_all(c.sock)
        size = ber.message_length(data[:8])
        self.assertGreater(size, len(data))

    def test_header_over_32_mib(self):
        c, n = self.link()
        self.control('fault %d huge' % n)
        c.sock.settimeout(5)
        head = c.sock.recv(6)
        self.assertEqual(head[:2], b'\xa5\x84')
        self.assertEqual(int.from_bytes(head[2:6], 'big'), 33 * 1024 * 1024)
        self.assertRaises(ber.ProtocolError, ber.message_length, head)

    def test_game_data_of_32769_octets(self):
        c, n = self.link()
        self.control('fault %d gamedata-big' % n)
        m = c.read()
        self.assertEqual(m.type, 13)
        self.assertEqual(len(m.elements[0]), 32769)

    def test_delay(self):
        c, n = self.link()
        self.control('fault %d delay 0.5' % n)
        start = time.monotonic()
        c.send(25, {0: 'guestLogin'})
        c.expect(17)
        self.assertGreaterEqual(time.monotonic() - start, 0.45)

    def test_connect_answers(self):
        second = Instance()
        try:
            redirect = '127.0.0.1:%d' % second.ports['lobby']
            cases = [('ack-update http://127.0.0.1/update', -1, 'http://127.0.0.1/update'),
                     ('ack-refused', -2, ''),
                     ('ack-redirect ' + redirect, -3, redirect),
                     ('ack-long', -3, None)]
            for fault, code, address in cases:
                with self.subTest(fault):
                    self.control('fault new %s for 1' % fault)
                    c = TestClient(self.server.ports['lobby'])
                    ack = c.connect().elements
                    c.close()
                    self.assertEqual(ack[1], code)
                    if address is None:
                        self.assertEqual(len(ack[2]), 300)
                    else:
                        self.assertEqual(ack[2], address)
                    if code == -3 and address:
                        host, port = ack[2].split(':')
                        moved = TestClient(int(port), host)
                        self.assertEqual(moved.connect().elements[1], 0)
                        self.assertEqual(moved.login('guest', '0').elements[3][:5], 'guest')
                        moved.close()
                    self.control('clear')
            c = TestClient(self.server.ports['lobby'])
            self.assertEqual(c.connect().elements[1], 0)
            c.close()
        finally:
            second.stop()


class RawModes(unittest.TestCase):
    def test_echo_count_and_send(self):
        echo = Instance(raw='echo')
        try:
            s = socket.create_connection(('127.0.0.1', echo.ports['raw']), timeout=5)
            payload = bytes(range(256)) * 1000
            s.sendall(payload)
            s.shutdown(socket.SHUT_WR)
            self.assertEqual(read_all(s)[0], payload)
            s.close()
        finally:
            echo.stop()
        count = Instance(raw='count')
        try:
            s = socket.create_connection(('127.0.0.1', count.ports['raw']), timeout=5)
            s.sendall(b'x' * 123457)
            s.shutdown(socket.SHUT_WR)
            self.assertEqual(read_all(s)[0], b'123457\n')
            s.close()
        finally:
            count.stop()
        for args, want in ((['--raw-data', 'bf2c038001ff'], bytes.fromhex('bf2c038001ff')),
                           (['--raw-size', '70000'], bytes(i & 0xFF for i in range(70000)))):
            send = Instance(*args, raw='send')
            try:
                for _ in range(2):
                    s = socket.create_connection(('127.0.0.1', send.ports['raw']), timeout=5)
                    self.assertEqual(read_all(s)[0], want)
                    s.close()
            finally:
                send.stop()


if __name__ == '__main__':
    unittest.main()
