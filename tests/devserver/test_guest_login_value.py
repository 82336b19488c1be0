"""The server value "guestLogin" that decides whether the client offers its guest button: the value
of each mode, a change of mode through the control port, and the count of requests per key."""
import unittest

from support import Instance
from testclient import TestClient


class GuestLoginValue(unittest.TestCase):
    def start(self, *args):
        server = Instance('--keepalive', '25', *args)
        self.addCleanup(lambda: self.assertEqual(server.stop(), 0))
        return server

    def value(self, server, key='guestLogin'):
        c = TestClient(server.ports['lobby'])
        self.addCleanup(c.close)
        self.assertEqual(c.connect().elements[1], 0)
        c.send(25, {0: key})
        return c.expect(17).elements

    def test_each_mode_answers_its_value(self):
        for mode in ('1', '0', 'null'):
            with self.subTest(mode=mode):
                server = self.start('--guest-login', mode)
                self.assertEqual(self.value(server), {0: 'guestLogin', 1: mode})
                # Other keys have no value whatever the mode.
                self.assertEqual(self.value(server, 'other'), {0: 'other', 1: ''})

    def test_the_default_offers_the_guest_button_and_the_control_port_changes_it(self):
        server = self.start()
        self.assertEqual(self.value(server)[1], '1')
        self.assertEqual(server.control('guest-login null'), 'ok')
        self.assertEqual(self.value(server)[1], 'null')
        self.assertEqual(server.control('guest-login 0'), 'ok')
        self.assertEqual(self.value(server)[1], '0')
        self.assertTrue(server.control('guest-login 2').startswith('error'))
        self.assertEqual(self.value(server)[1], '0')

    def test_requests_are_counted_per_key(self):
        server = self.start()
        self.assertEqual(server.control('key-requests guestLogin'), 'ok 0')
        self.value(server)
        self.value(server)
        self.value(server, 'other')
        self.assertEqual(server.control('key-requests guestLogin'), 'ok 2')
        self.assertEqual(server.control('key-requests other'), 'ok 1')

    def test_an_unknown_mode_is_refused_at_start(self):
        import subprocess
        import sys
        from support import SERVER
        run = subprocess.run([sys.executable, SERVER, '--guest-login', 'yes', '--port', '0'],
                             capture_output=True, timeout=30)
        self.assertEqual(run.returncode, 2)
        self.assertIn(b'--guest-login', run.stderr)


if __name__ == '__main__':
    unittest.main()
