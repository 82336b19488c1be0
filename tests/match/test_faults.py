"""match_client against a bot that misbehaves and a game link cut short: hostile peer packets (a
move out of range, a second turn start, a packet shorter than its header, an oversized one, an
unknown type, a time-out and a move in the client's turn) and the game link cut in the middle of a
message. The match goes on with the same digests on both sides, or ends cleanly and the next one
can start."""
import time
import unittest

import matchdriver as m
import bot as bot_player
from test_match import BotMatchCase


class HostileBot(BotMatchCase):
    def test_hostile_packets_change_nothing_and_the_match_ends_agreed(self):
        digests = self.play_to_cells('client', 'client', 'hostile',
                                     extra=('--bot-hostile', ','.join(bot_player.HOSTILE)))
        self.assertEqual(sorted(e['kind'] for e in self.server.events('bot-hostile')), sorted(bot_player.HOSTILE))
        self.assertEqual(self.server.events('bot-desync'), [])
        self.assertTrue(digests)
        self.assertIsNone(self.client.process.poll(), 'the client ended')


class CutGameLink(BotMatchCase):
    def test_game_link_cut_mid_message_ends_the_match_cleanly(self):
        self.start(mode='first', seat0='client', first='client',
                   after_login=self.fault_on_game_link('close-after 600'))
        match = m.BotMatch(self.server, self.client, 0)
        cut = lambda: [e for e in self.server.log() if e.get('event') == 'close-after']
        # The cut comes some twenty moves in: on a crowded machine that takes minutes.
        deadline = time.monotonic() + 360
        while not cut() and not match.over() and time.monotonic() < deadline:
            match.play(2)
        self.assertTrue(cut(), 'the link was never cut')
        self.assertTrue(m.wait_for(lambda: self.client.said('game link down'), 20), self.client.lines[-5:])
        time.sleep(2)
        self.display.screenshot('cut-game-link')
        self.assertIsNone(self.client.process.poll(), 'the client ended')
        # The match is over for the client: its start screen takes quick play again, and a new
        # match runs on a new game link.
        self.assertEqual(self.server.control('clear'), 'ok')
        self.assertTrue(m.wait_for(lambda: (self.client.quick_play(),
                                            m.wait_for(lambda: len(self.client.said('match started')) == 2, 3))[1], 40),
                        self.client.lines[-5:])
        self.assertTrue(m.wait_for(lambda: len(self.client.said('game link up')) == 2, 20))


if __name__ == '__main__':
    unittest.main()
