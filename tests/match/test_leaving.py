"""The opponent leaving in the middle of a match of match_client: the bot (its leave mode) or the
other client's program ending. The one left shows the opponent-left box, submits its win once and
comes back to the start screen."""
import time
import unittest

import matchdriver as m
from test_match import needed


class OpponentLeaves(unittest.TestCase):
    def setUp(self):
        needed()

    def check_left(self, server, client, own, shots):
        self.assertTrue(m.wait_for(lambda: server.events('player-left'), 20), 'nobody left')
        seen = time.monotonic()
        time.sleep(2)
        client.display.screenshot(shots + '-opponent-left')
        self.assertTrue(m.wait_for(lambda: client.said('leaving the match'), 40), client.lines[-5:])
        # The box stays up for its 10 s (less the driver's polling).
        self.assertGreater(time.monotonic() - seen, 9)
        self.assertTrue(m.wait_for(lambda: client.said('start screen'), 10), client.lines[-5:])
        client.display.screenshot(shots + '-start-again')
        results = m.results_sent(server)
        self.assertEqual(len(results), 1, results)
        self.assertEqual(results[0].get(own), 1, results)
        self.assertIsNone(client.process.poll(), 'the client ended')

    def test_the_bot_leaving_after_two_moves(self):
        server = m.bot_server(mode='leave', extra=('--bot-leave-after', '2'))
        self.addCleanup(server.stop)
        display = m.Display(800, 480)
        self.addCleanup(display.stop)
        client = m.Client(display, server.ports['lobby'])
        self.addCleanup(client.stop)
        self.assertTrue(m.wait_for(lambda: client.said('logged in as guest'), 30), client.lines)
        self.assertTrue(m.wait_for(lambda: (client.quick_play(), m.wait_for(lambda: client.said('match started'), 3))[1],
                                   40), client.lines)
        match = m.BotMatch(server, client, 0)
        self.assertTrue(match.play(200))
        self.assertEqual([e['moves'] for e in server.events('bot-leaving')], [2])
        self.check_left(server, client, m.own_id(client), 'bot-left')

    def test_the_other_client_ending_mid_match(self):
        server = m.Server()
        self.addCleanup(server.stop)
        clients = m.start_both(self, server, sizes=((800, 480), (800, 480)))
        match = m.PeerMatch(server, clients)
        deadline = time.monotonic() + 120
        while len(match.movers) < 3 and time.monotonic() < deadline:
            match.play(5)
        self.assertGreaterEqual(len(match.movers), 3)
        # The program of seat 1 ends as a player closing it would: its game link goes down.
        match.clients[1].stop()
        self.check_left(server, match.clients[0], match.ids[0], 'client-left')


if __name__ == '__main__':
    unittest.main()
