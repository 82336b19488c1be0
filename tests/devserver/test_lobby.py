"""The lobby on real sockets: login table, registration, keep-alive, control channel, state, log."""
import hashlib
import json
import os
import shutil
import socket
import stat
import subprocess
import tempfile
import threading
import time
import unittest

from support import SERVER, Instance, ber, catalogue, random_values, seeded
from testclient import TestClient


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


class Login(unittest.TestCase):
    def setUp(self):
        self.server = Instance('--keepalive', '25')
        self.port = self.server.ports['lobby']

    def tearDown(self):
        self.assertEqual(self.server.stop(), 0)

    def client(self):
        c = TestClient(self.port)
        self.addCleanup(c.close)
        ack = c.connect()
        self.assertEqual(ack.elements, {0: 'Zuzudeve development server', 1: 0, 2: '', 3: 1})
        return c

    def test_guests_register_log_in_and_replay(self):
        c = self.client()
        first = c.login('guest', '0').elements
        second = self.client().login('guest', '1').elements
        for answer in (first, second):
            self.assertGreaterEqual(answer[0], 0)
            self.assertEqual(answer[3], 'guest%d' % answer[0])
            self.assertRegex(answer[1], r'^[0-9a-f]{32}$')
        self.assertNotEqual(first[0], second[0])
        self.assertNotEqual(first[1], second[1])

        ack, digest = c.register('zuzu', 'zuzu@example.org', 'p\u00e4ss')
        self.assertEqual(ack.elements, {0: 0, 1: 'zuzu'})
        fresh = self.client()
        salt = fresh.salt('zuzu')
        self.assertEqual(md5('p\u00e4ss' + salt), digest)
        own = fresh.login('zuzu', md5('p\u00e4ss' + salt)).elements
        self.assertGreaterEqual(own[0], 0)
        self.assertEqual(own[3], 'zuzu')
        # A saved digest is sent again without asking for the salt.
        self.assertEqual(self.client().login('zuzu', digest).elements[0], own[0])
        cases = [('zuzu', md5('wrong' + salt), -3), ('zuzu', '', -3), ('nobody', digest, -3), ('', 'x', -1)]
        for name, sent, code in cases:
            with self.subTest(name=name, sent=sent):
                self.assertEqual(self.client().login(name, sent).elements[0], code)
        # Unknown names get a salt too, the same one when asked again.
        other = self.client()
        self.assertRegex(other.salt('nobody'), r'^[0-9a-f]{32}$')
        self.assertEqual(other.salt('nobody'), other.salt('nobody'))
        self.assertNotEqual(other.salt('nobody'), other.salt('somebody'))

        # A login the server cannot read (an element [9]) is logged without any of its octets.
        broken = catalogue.encode(catalogue.TO_SERVER, 5, {0: 'zuzu', 1: digest})
        body = broken[2:] + bytes([0x89, 0x01, 0x00])
        self.client().send_raw(bytes([0xA5, len(body)]) + body)
        deadline = time.monotonic() + 5
        while not any(e.get('error') for e in self.server.log()) and time.monotonic() < deadline:
            time.sleep(0.02)
        errors = [e for e in self.server.log() if e.get('error')]
        self.assertEqual(errors[0]['type'], 5)
        self.assertEqual(errors[0]['hex'], '<redacted %d octets>' % (len(body) + 2))

        log = open(self.server.log_path).read()
        for secret in (digest, salt, first[1], second[1], own[1]):
            self.assertNotIn(secret, log)
            self.assertNotIn(secret.encode().hex(), log)
        self.assertIn('<redacted>', log)

    def test_registration_refusals(self):
        c = self.client()
        self.assertEqual(c.register('ann', 'a@b.c', 'x')[0].elements[0], 0)
        self.assertNotEqual(c.register('ann', 'a@b.c', 'x')[0].elements[0], 0)  # taken
        self.assertNotEqual(c.register('guestlike', 'a@b.c', 'x')[0].elements[0], 0)
        self.assertNotEqual(c.register('x' * 33, 'a@b.c', 'x')[0].elements[0], 0)
        # The login carries names in the two-octet form: up to U+00FF they arrive whole.
        self.assertEqual(c.register('\u20acuro', 'a@b.c', 'x')[0].elements[0], -2)
        ack, digest = c.register('Zo\u00eb', 'z@b.c', 'x')
        self.assertEqual(ack.elements, {0: 0, 1: 'Zo\u00eb'})
        self.assertGreaterEqual(self.client().login('Zo\u00eb', digest).elements[0], 0)
        c.send(107, {0: 'bea'})
        salt = c.expect(108).elements[1]
        cases = [({0: 'ann', 1: 'a@b.c', 2: md5('x' + salt)}, -1),
                 ({0: 'bea', 1: 'no mail', 2: md5('x' + salt)}, -2),
                 ({0: 'cid', 1: 'c@d.e', 2: md5('x' + salt)}, -3),     # no name check first
                 ({0: 'bea', 1: 'b@d.e', 2: 'NOT-A-DIGEST'}, -3),
                 ({0: 'bea', 1: 'b@d.e', 2: md5('x' + salt), 3: 2}, -3)]
        for values, code in cases:
            with self.subTest(values=values):
                full = {3: 0, 4: '', 5: ''}
                full.update(values)
                c.send(109, full)
                self.assertEqual(c.expect(110).elements[0], code)

    def test_other_lobby_answers(self):
        c = self.client()
        c.send(25, {0: 'guestLogin'})
        self.assertEqual(c.expect(17).elements, {0: 'guestLogin', 1: '1'})
        c.send(25, {0: 'moregames'})
        self.assertEqual(c.expect(17).elements, {0: 'moregames', 1: ''})
        c.send(28, {})
        self.assertEqual(c.expect(29).elements, {0: []})
        c.send(111, {0: 1, 1: 'id', 2: 'token', 3: '', 4: ''})
        self.assertEqual(c.expect(6).elements[0], -1)
        c.send(59, {})
        c.send(25, {0: 'guestLogin'})
        self.assertEqual(c.expect(17).elements[1], '1')

    def test_control_channel(self):
        self.assertRegex(self.server.control('account ann s3cret'), r'^ok \d+$')
        c = self.client()
        salt = c.salt('ann')
        self.assertGreaterEqual(c.login('ann', md5('s3cret' + salt)).elements[0], 0)
        self.assertEqual(self.server.control('wait 5 2'), 'ok 1 0="ann" 1="<redacted>" 2=1 3=""')
        c.send(64, {0: 2, 1: 'h\u00e9 "x"', 2: 7})
        self.assertEqual(self.server.control('wait 64 2'), 'ok 1 0=2 1="h\\u00e9 \\"x\\"" 2=7')
        self.assertEqual(self.server.control('wait 64 0.2'), 'timeout')
        self.assertRegex(self.server.control('list'), r'^ok 1 1:lobby:\d+:in=\d+:out=\d+:pings=0:echoes=0:wrong=0$')
        self.assertEqual(self.server.control("send 1 M(45,[I(0,1),S(1,'toast \\u20ac'),I(2,2)])"), 'ok 20')
        self.assertEqual(c.expect(45).elements, {0: 1, 1: 'toast \u20ac', 2: 2})
        self.assertEqual(self.server.control('send 1 hex bf2c03800109'), 'ok 6')
        self.assertEqual(c.read_octets().hex(), 'bf2c03800109')
        for bad in ('send 1 __import__("os")', 'send 1 M(45,[open("x")])', 'send 9 hex 00', 'fault 1 nosuch',
                    'frobnicate', 'account guest1 x', 'wait x'):
            with self.subTest(bad):
                self.assertTrue(self.server.control(bad).startswith('error'), bad)
        self.assertTrue(self.server.control('list').startswith('ok 1 '))
        self.assertEqual(self.server.control('send 1 ' + 'x' * (2 << 20)), 'error line too long')


class KeepAlive(unittest.TestCase):
    def test_pings_rise_and_echoes_are_checked(self):
        server = Instance('--keepalive', '0.1')
        try:
            c = TestClient(server.ports['lobby'])
            values = []
            for _ in range(4):
                data = c.read_octets(2)
                m = catalogue.decode(catalogue.TO_CLIENT, data)
                self.assertEqual(m.type, 44)
                values.append(m.elements[0])
                c.send_raw(data)
            self.assertEqual(values, list(range(values[0], values[0] + 4)))
            c.send(44, {0: -1})                       # the client's own: never answered
            wrong = catalogue.decode(catalogue.TO_CLIENT, c.read_octets(2))
            c.send(44, {0: wrong.elements[0] + 1000})  # a value never sent
            deadline = time.monotonic() + 5
            while 'wrong=1' not in server.control('list') and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertRegex(server.control('list'), r':echoes=4:wrong=1$')
            m = catalogue.decode(catalogue.TO_CLIENT, c.read_octets(2))
            self.assertEqual(m.type, 44)  # nothing but pings came back
            c.close()
            events = [e.get('event') for e in server.log()]
            self.assertEqual(events.count('wrong-echo'), 1)
        finally:
            server.stop()

    def test_silence_closes_the_link(self):
        server = Instance('--silence', '0.5', '--keepalive', '0.1')
        try:
            quiet = TestClient(server.ports['lobby'])
            start = time.monotonic()
            with self.assertRaises((ConnectionError, TimeoutError)):
                while True:
                    if quiet.read_octets(5) is None:
                        raise ConnectionError('closed')
            self.assertLess(time.monotonic() - start, 4)
            self.assertIn('silent', [e.get('event') for e in server.log()])
        finally:
            server.stop()

    def test_interval_is_at_most_25_seconds(self):
        for value in ('0', '-1', '25.5', '60'):
            result = subprocess.run(['/usr/bin/python3', SERVER, '--keepalive', value, '--port', '0'],
                                    capture_output=True, timeout=10)
            self.assertEqual(result.returncode, 2, value)


class Robustness(unittest.TestCase):
    def test_only_loopback(self):
        for host in ('0.0.0.0', '::', 'localhost', '192.168.1.1'):
            result = subprocess.run(['/usr/bin/python3', SERVER, '--host', host, '--port', '0'], capture_output=True,
                                    timeout=10)
            self.assertEqual(result.returncode, 2, host)
            self.assertIn(b'127.0.0.1 only', result.stderr)

    def test_malformed_input_while_another_link_is_served(self):
        server = Instance('--keepalive', '0.05')
        try:
            good = TestClient(server.ports['lobby'])
            good.connect()
            stop = threading.Event()
            answered = []

            def other_link():
                while not stop.is_set():
                    good.send(25, {0: 'guestLogin'})
                    answered.append(good.expect(17).elements[1])

            thread = threading.Thread(target=other_link)
            thread.start()
            rng = seeded('socket-mutations')
            rows = [r for (d, _), r in catalogue.ROWS.items() if d == catalogue.TO_SERVER]
            bad = TestClient(server.ports['lobby'])
            sent = 0
            for i in range(3000):
                r = rows[i % len(rows)]
                body = bytearray(catalogue.encode(r.direction, r.type, random_values(rng, r)))
                r2 = ber.Reader(bytes(body))
                ber.read_identifier(r2)
                start = r2.pos
                content = bytearray(body[r2.sub().pos:])
                for _ in range(rng.randint(1, 3)):
                    if content:
                        content[rng.randrange(len(content))] = rng.randrange(256)
                message = bytes(body[:start]) + ber.length_octets(len(content)) + bytes(content)
                bad.send_raw(message)
                sent += 1
            # Too large a header closes only that link.
            bad.send_raw(b'\xa5\x84\x02\x10\x00\x00')
            with self.assertRaises((ConnectionError, TimeoutError)):
                while True:
                    if bad.read_octets(5) is None:
                        raise ConnectionError('closed')
            stop.set()
            thread.join(10)
            self.assertGreater(len(answered), 10)
            self.assertEqual(set(answered), {'1'})
            good.send(25, {0: 'guestLogin'})
            self.assertEqual(good.expect(17).elements[1], '1')
            log = server.log()
            self.assertTrue(any('closed: ' in e.get('error', '') for e in log))
            self.assertGreater(sum(1 for e in log if e.get('connection') == 2 and e.get('direction') == 'in'), 2000)
        finally:
            server.stop()


class GamePort(unittest.TestCase):
    def test_frames_logs_and_echoes_keep_alive(self):
        server = Instance()
        try:
            c = TestClient(server.ports['game'])
            packet = bytes(range(256)) * 10
            c.send(13, {0: packet})
            for value in (-1, 7, 300):
                sent = c.send(44, {0: value})
                self.assertEqual(c.read_octets(), sent)  # back unchanged, split writes or not
            c.sock.sendall(catalogue.encode(catalogue.TO_SERVER, 44, {0: 9})[:3])
            time.sleep(0.05)
            c.sock.sendall(catalogue.encode(catalogue.TO_SERVER, 44, {0: 9})[3:])
            self.assertEqual(c.read_octets(), catalogue.encode(catalogue.TO_SERVER, 44, {0: 9}))
            self.assertEqual(server.control('wait 13 2'), "ok 1 0=x'%s'" % packet.hex())
            c.send_raw(b'\xad\x85\x00\x00\x00\x00\x01')  # five length octets: that link closes
            self.assertIsNone(c.read_octets())
            log = server.log()
            games = [e for e in log if e.get('link') == 'game' and 'direction' in e]
            self.assertEqual([e.get('type') for e in games], [13, 44, 44, 44, 44, 44, 44, 44, 44, 13])
            self.assertIn('closed: ', games[-1]['error'])
        finally:
            server.stop()


class State(unittest.TestCase):
    def test_accounts_survive_a_restart_in_a_private_folder(self):
        root = tempfile.mkdtemp(prefix='devserver-state-')
        folder = os.path.join(root, 'state')
        try:
            first = Instance('--state', folder)
            c = TestClient(first.ports['lobby'])
            ack, digest = c.register('keeper', 'k@e.p', 'pw')
            self.assertEqual(ack.elements[0], 0)
            c.close()
            first.stop()
            self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
            path = os.path.join(folder, 'accounts.json')
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
            self.assertEqual(sorted(os.listdir(folder)), ['accounts.json'])
            with open(path) as f:
                self.assertEqual([a['name'] for a in json.load(f)['accounts']], ['keeper'])
            second = Instance('--state', folder)
            c = TestClient(second.ports['lobby'])
            self.assertGreaterEqual(c.login('keeper', digest).elements[0], 0)
            c.close()
            second.stop()
        finally:
            shutil.rmtree(root)

    def test_no_built_in_accounts(self):
        server = Instance()
        try:
            c = TestClient(server.ports['lobby'])
            for name in ('admin', 'test', 'root', 'demo'):
                for digest in ('', md5(name), md5(name + c.salt(name))):
                    self.assertEqual(c.login(name, digest).elements[0], -3)
        finally:
            server.stop()


class Script(unittest.TestCase):
    def test_steps_in_order(self):
        folder = tempfile.mkdtemp(prefix='devserver-script-')
        path = os.path.join(folder, 'script')
        with open(path, 'w') as f:
            f.write("# a refused connect, then an answer in hex, then a fault\n"
                    "on 0 answer M(2,[S(0,'go away'),I(1,-2),S(2,''),I(3,1)])\n"
                    "on 25 answer b10780036162638100\n"
                    "on 25 fault delay 0.4 for 1\n")
        server = Instance('--script', path)
        try:
            c = TestClient(server.ports['lobby'])
            self.assertEqual(c.connect().elements[1], -2)
            self.assertEqual(c.connect().elements[1], 0)  # the step is used up
            c.send(25, {0: 'guestLogin'})
            self.assertEqual(c.expect(17).elements, {0: 'abc', 1: ''})
            start = time.monotonic()
            c.send(25, {0: 'guestLogin'})
            self.assertEqual(c.expect(17).elements, {0: 'guestLogin', 1: '1'})
            self.assertGreaterEqual(time.monotonic() - start, 0.35)
        finally:
            server.stop()
            shutil.rmtree(folder)
        bad = os.path.join(folder + '-bad')
        with open(bad, 'w') as f:
            f.write('on 0 answer __import__("os").system("true")\n')
        result = subprocess.run(['/usr/bin/python3', SERVER, '--script', bad, '--port', '0'], capture_output=True,
                                timeout=10)
        os.unlink(bad)
        self.assertEqual(result.returncode, 2)


if __name__ == '__main__':
    unittest.main()
