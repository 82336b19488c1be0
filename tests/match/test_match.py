"""Whole matches of match_client against the development server's bot, played with xdotool: the
board digests of both sides after every move, the result the server checks, the result screen and
the start screen coming back."""
import os
import shutil
import time
import unittest

import matchdriver as m


def needed():
    missing = [t for t in ('Xvfb', 'xdotool', 'unshare', 'import', 'xdpyinfo') if not shutil.which(t)]
    if missing:
        raise unittest.SkipTest('missing: ' + ', '.join(missing))
    if not os.path.exists(m.CLIENT):
        raise unittest.SkipTest('match_client is not built')


class BotMatchCase(unittest.TestCase):
    """Starting a client against the bot and checking the end of its match."""

    def setUp(self):
        needed()

    def start(self, width=800, height=480, after_login=None, **server):
        self.server = m.bot_server(**server)
        self.addCleanup(self.server.stop)
        self.display = m.Display(width, height)
        self.addCleanup(self.display.stop)
        self.client = m.Client(self.display, self.server.ports['lobby'])
        self.addCleanup(self.client.stop)
        self.assertTrue(m.wait_for(lambda: self.client.said('logged in as guest'), 30), self.client.lines)
        if after_login:
            after_login(self.server)
        # The start screen is up once the title has gone; quick play until the bot takes the seat.
        self.assertTrue(m.wait_for(lambda: self.quick_play(), 40), self.client.lines)

    def fault_on_game_link(self, fault):
        """For start's after_login: the fault on the links accepted later (the game link)."""
        return lambda server: self.assertEqual(server.control('fault new ' + fault), 'ok')

    def quick_play(self):
        self.client.quick_play()
        return m.wait_for(lambda: self.client.said('match started'), 3)

    def check_end(self, match, why, shots):
        over = self.server.events('bot-over')
        self.assertEqual([e['why'] for e in over], [why])
        self.assertTrue(m.wait_for(lambda: self.server.events('result'), 20), 'no GameResult reached the server')
        self.assertEqual([r['agreed'] for r in self.server.events('result')], [True])
        boards = self.server.events('bot-board')
        # The client reports its board after each of the bot's moves and at the end (and the board
        # its seed filled when it moves first).
        bot = [e['gems'] + ' ' + e['owners'] for e in boards if e['seat'] != match.seat]
        final = boards[-1]['gems'] + ' ' + boards[-1]['owners'] if boards else None
        if final and (not bot or bot[-1] != final):
            bot.append(final)
        ours = self.client.digests()
        if ours and bot and ours[0] != bot[0]:
            ours = ours[1:]
        self.assertTrue(bot)
        self.assertEqual(ours, bot)
        self.assertTrue(m.wait_for(lambda: self.client.said('leaving the match'), 30), self.client.lines[-5:])
        self.display.screenshot(shots + '-result-gone')
        self.assertTrue(m.wait_for(lambda: self.client.said('start screen'), 10))
        return over[0]

    def play_to_cells(self, seat0, first, shots, extra=(), after_login=None):
        self.start(mode='first', seat0=seat0, first=first, extra=extra, after_login=after_login)
        seat = 0 if seat0 == 'client' else 1
        match = m.BotMatch(self.server, self.client, seat)
        time.sleep(3)
        self.display.screenshot(shots + '-turn')
        self.assertTrue(match.play(400), 'the match did not end: %d moves' % match.seen)
        time.sleep(2.5)
        self.display.screenshot(shots + '-result')
        over = self.check_end(match, 'cells', shots)
        # Over by cells: 45 of them, or no swap left.
        self.assertTrue(match.board.over())
        self.assertEqual(over['winner'], match.board.winner())
        return self.client.digests()


class AgainstTheBot(BotMatchCase):
    def test_client_in_seat_0_opens_and_plays_to_45_cells(self):
        self.play_to_cells('client', 'client', 'bot-seat0-client')

    def test_client_in_seat_1_with_the_bot_opening_plays_to_45_cells(self):
        self.play_to_cells('bot', 'bot', 'bot-seat0-bot')

    def test_three_client_time_outs_lose(self):
        self.start(mode='first', seat0='client', first='bot')
        match = m.BotMatch(self.server, self.client, 0)
        own = m.own_id(self.client)
        # The hurry notice comes 5 s before the time-out and takes over the notice line: the picture
        # 2 s before the time-out.
        started = m.wait_for(lambda: [p for p in m.peer_packets(self.server)
                                      if p['sender'] == own and p['type'] == m.TURN and p['subtype'] == 0], 60)
        self.assertTrue(started, 'the client never started its turn')
        time.sleep(max(0.0, 28.0 - (time.time() % 86400 - m.log_seconds(started[0]['time']))))
        self.display.screenshot('timeouts-hurry')
        self.assertTrue(match.play(200, idle=True))
        self.assertEqual([e['row'] for e in self.server.events('bot-client-timeout')], [1, 2, 3])
        # The turn as the client keeps it: from its turn start to its time-out, on the server's clock.
        turns, started = [], None
        for p in m.peer_packets(self.server):
            if p['sender'] == own and p['type'] == m.TURN and p['subtype'] == 0:
                started = m.log_seconds(p['time'])
            elif p['sender'] == own and p['type'] == m.TURN and p['subtype'] == m.TIMED_OUT and started is not None:
                turns.append(m.log_seconds(p['time']) - started)
                started = None
        self.assertEqual(len(turns), 3, turns)
        print('client turns timed out after %s s' % ', '.join('%.2f' % t for t in turns))
        for t in turns:
            # 30 s; a loaded machine only delays the time-out.
            self.assertGreaterEqual(t, 29.0)
            self.assertLessEqual(t, 36.0)
        time.sleep(2.5)
        self.display.screenshot('timeouts-result')
        over = self.check_end(match, 'time-outs', 'timeouts')
        self.assertEqual(over['winner'], 1)


if __name__ == '__main__':
    unittest.main()
