"""Two match_client programs against each other through the development server, each in its own
namespace and on its own X server (one landscape, one portrait): the board digests of both after
every move, one agreed GameResult, both result screens and the start screens coming back."""
import time
import unittest

import matchdriver as m
from test_match import needed


class TwoClients(unittest.TestCase):
    def setUp(self):
        needed()
        self.server = m.Server()
        self.addCleanup(self.server.stop)
        self.clients = m.start_both(self, self.server)

    def shoot(self, name):
        for c in self.clients:
            w, h = c.size()
            c.display.screenshot('two-%s-%dx%d' % (name, w, h))

    def test_a_whole_match_digests_agree_on_both_and_one_result(self):
        match = m.PeerMatch(self.server, self.clients)
        # Past the intro: the opener's turn notice and its timer bar running.
        time.sleep(5)
        self.shoot('turn')
        self.assertTrue(match.play(500), 'the match did not end: %d moves' % len(match.movers))
        self.assertGreater(len(match.movers), 2)
        # Both result screens are up once both results have left.
        self.assertTrue(m.wait_for(lambda: len(m.results_sent(self.server)) == 2, 40), m.results_sent(self.server))
        time.sleep(2)
        winner = match.board.winner()
        for seat, c in enumerate(match.clients):
            w, h = c.size()
            c.display.screenshot('two-result-%s-%dx%d' % ('win' if seat == winner else 'loss', w, h))
        self.assertTrue(m.wait_for(lambda: self.server.events('result'), 30), 'no GameResult reached the server')
        results = self.server.events('result')
        self.assertEqual(len(results), 1)
        self.assertTrue(results[0]['agreed'])
        if winner >= 0:
            self.assertEqual(results[0]['outcomes'], {str(i): 1 if seat == winner else 2
                                                      for seat, i in enumerate(match.ids)})
        for seat, c in enumerate(match.clients):
            self.assertTrue(m.wait_for(lambda: c.digests()[-1:] == match.states[-1:], 10))
            self.assertEqual(match.printed(c), match.expected_digests(seat), 'seat %d' % seat)
        for c in match.clients:
            self.assertTrue(m.wait_for(lambda: c.said('leaving the match'), 30), c.lines[-5:])
            self.assertTrue(m.wait_for(lambda: c.said('start screen'), 10))
        self.shoot('start-again')


if __name__ == '__main__':
    unittest.main()
