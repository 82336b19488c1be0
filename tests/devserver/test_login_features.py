"""The login features the client's login controller is tested against: one salt per name for the
nonce and the name check, refused logins and account requests by code, links closed after a login."""
import hashlib
import unittest

from support import Instance
from testclient import TestClient


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


class LoginFeatures(unittest.TestCase):
    def start(self, *args):
        server = Instance('--keepalive', '25', *args)
        self.addCleanup(lambda: self.assertEqual(server.stop(), 0))
        return server

    def client(self, server):
        c = TestClient(server.ports['lobby'])
        self.addCleanup(c.close)
        self.assertEqual(c.connect().elements[1], 0)
        return c

    def test_one_salt_per_name_for_the_nonce_the_name_check_and_the_account(self):
        server = self.start()
        c = self.client(server)
        before = c.salt('newbie')
        c.send(107, {0: 'newbie'})
        check = c.expect(108).elements
        self.assertEqual(check, {0: 0, 1: before})
        c.send(109, {0: 'newbie', 1: 'n@example.org', 2: md5('pw' + before), 3: 0, 4: '', 5: ''})
        self.assertEqual(c.expect(110).elements, {0: 0, 1: 'newbie'})
        other = self.client(server)
        self.assertEqual(other.salt('newbie'), before)
        self.assertGreaterEqual(other.login('newbie', md5('pw' + before)).elements[0], 0)
        self.assertEqual(self.client(server).login('newbie', md5('pw' + before + 'x')).elements[0], -3)

    def test_refused_logins_and_account_requests_by_code(self):
        server = self.start()
        server.control('account ann secret')
        salt = self.client(server).salt('ann')
        for code in range(-1, -9, -1):
            with self.subTest(code=code):
                self.assertEqual(server.control('fault new login-code %d for 1' % code), 'ok')
                c = self.client(server)
                answer = c.login('ann', md5('secret' + salt)).elements
                self.assertEqual(answer[0], code)
                self.assertTrue(answer[1])
                # Spent: the next login on that link is served.
                self.assertGreaterEqual(c.login('ann', md5('secret' + salt)).elements[0], 0)
                server.control('clear')
        for code in (-1, -2, -3, -9):
            with self.subTest(code=code):
                server.control('fault new account-code %d' % code)
                c = self.client(server)
                ack, _ = c.register('fresh', 'f@example.org', 'pw')
                self.assertEqual(ack.elements[0], code)
                server.control('clear')
        for bad in ('login-code 0', 'login-code x', 'account-code 3', 'account-code'):
            self.assertTrue(server.control('fault new ' + bad).startswith('error'), bad)

    def test_links_close_after_the_first_logins(self):
        server = self.start('--close-after-login', '2')
        for expected_open in (False, False, True):
            c = self.client(server)
            self.assertGreaterEqual(c.login('guest', '0').elements[0], 0)
            if expected_open:
                c.send(25, {0: 'guestLogin'})
                self.assertEqual(c.expect(17).elements[0], 'guestLogin')
            else:
                self.assertIsNone(c.read_octets(5))
        self.assertEqual(server.control('close-after-login 1'), 'ok')
        c = self.client(server)
        c.login('guest', '0')
        self.assertIsNone(c.read_octets(5))
        events = [e.get('event') for e in server.log()]
        self.assertEqual(events.count('close-after-login'), 3)

    def test_the_log_holds_every_received_message_decoded_without_the_digest(self):
        server = self.start()
        server.control('account bob hunter2')
        c = self.client(server)
        salt = c.salt('bob')
        c.login('bob', md5('hunter2' + salt))
        received = [e for e in server.log() if e.get('direction') == 'in']
        self.assertEqual([e['type'] for e in received], [0, 57, 5])
        self.assertEqual(received[1]['elements'], {'0': 'bob'})
        self.assertEqual(received[2]['elements']['0'], 'bob')
        self.assertEqual(received[2]['elements']['1'], '<redacted>')
        with open(server.log_path) as f:
            text = f.read()
        self.assertNotIn(md5('hunter2' + salt), text)
        # A guest's password is its counter: the log and the wait show it.
        guest = self.client(server)
        guest.login('guest', '7')
        self.assertEqual(server.control('wait 5 5'), 'ok 1 0="bob" 1="<redacted>" 2=1 3=""')
        self.assertRegex(server.control('wait 5 5'), r'^ok \d+ 0="guest" 1="7" 2=1 3=""$')
        logins = [e for e in server.log() if e.get('direction') == 'in' and e['type'] == 5]
        self.assertEqual(logins[-1]['elements'], {'0': 'guest', '1': '7', '2': 1, '3': ''})


if __name__ == '__main__':
    unittest.main()
