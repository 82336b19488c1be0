"""The frames match_client draws while it waits on the bot's long turn: once the board and the turn
notice have settled only the timer bar moves and each frame redraws that alone. What the window
shows then must be what a whole frame shows: an expose makes the client draw the whole screen at
once, and the two grabs may differ only where the bar moved between them."""
import os
import shutil
import subprocess
import time
import unittest

import matchdriver as m
from test_match import needed


def changed_box(a, b, width, height):
    """The box (left, top, right, bottom) of the pixels that differ, or None."""
    stride = width * 3
    rows = [y for y in range(height) if a[y * stride:(y + 1) * stride] != b[y * stride:(y + 1) * stride]]
    if not rows:
        return None
    columns = [x for x in range(width) if any(a[y * stride + 3 * x:y * stride + 3 * x + 3] !=
                                              b[y * stride + 3 * x:y * stride + 3 * x + 3] for y in rows)]
    return columns[0], rows[0], columns[-1] + 1, rows[-1] + 1


def grab(display):
    """The root window's pixels, raw RGB."""
    out = subprocess.run(['import', '-window', 'root', '-depth', '8', 'rgb:-'], capture_output=True, timeout=30,
                         env=dict(os.environ, DISPLAY=display.name))
    return out.stdout


class WaitingFrames(unittest.TestCase):
    def setUp(self):
        needed()
        for tool in ('xrefresh',):
            if not shutil.which(tool):
                raise unittest.SkipTest('missing: ' + tool)

    def check(self, width, height, shots):
        server = m.bot_server(mode='timeout', seat0='client', first='client')
        self.addCleanup(server.stop)
        display = m.Display(width, height)
        self.addCleanup(display.stop)
        client = m.Client(display, server.ports['lobby'])
        self.addCleanup(client.stop)
        self.assertTrue(m.wait_for(lambda: client.said('logged in as guest'), 30), client.lines)
        client.fit()
        self.assertTrue(m.wait_for(lambda: (client.quick_play(), m.wait_for(lambda: client.said('match started'), 3))[1],
                                   40), client.lines)
        match = m.BotMatch(server, client, 0)
        self.assertTrue(m.wait_for(lambda: match.follow() is not None and match.board is not None and client.grid(),
                                   30))
        deadline = time.monotonic() + 60
        while match.follow() < 1 and time.monotonic() < deadline:
            i, j, d = match.pick(match.board.all_valid())
            client.swap(i, j, d, match.board.neighbour(i, j, d))
            m.wait_for(lambda: match.follow() >= 1, 4)
        self.assertGreaterEqual(match.follow(), 1, 'the move did not reach the bot')
        # The move's animation and the notices settle (a combo queues several); the bot's turn runs
        # 31 s. Settled: a second apart, only the bar has moved.
        def thin(box):
            return box is None or (min(box[2] - box[0], box[3] - box[1]) <= 24 and
                                   (box[2] - box[0]) * (box[3] - box[1]) <= width * height // 40)
        time.sleep(3)
        deadline = time.monotonic() + 20
        while True:
            earlier = grab(display)
            time.sleep(1)
            if thin(changed_box(earlier, grab(display), width, height)) or time.monotonic() > deadline:
                break
        display.screenshot(shots + '-waiting')
        boxes = []
        for attempt in range(4):
            shown = grab(display)
            display.run('xrefresh')
            time.sleep(0.15)
            whole = grab(display)
            self.assertEqual(len(shown), width * height * 3)
            self.assertEqual(len(whole), width * height * 3)
            boxes.append(changed_box(shown, whole, width, height))
            time.sleep(0.4)
        display.screenshot(shots + '-after-expose')
        # The bar is a thin strip: its fill moving changes a few rows; anything left stale by the
        # partial frames would show as a difference elsewhere.
        for box in boxes:
            self.assertTrue(thin(box), boxes)
        print('changed between a partial and a whole frame:', boxes)
        self.assertIsNone(client.process.poll(), 'the client ended')

    def test_landscape(self):
        self.check(800, 480, 'waiting-landscape')

    def test_portrait(self):
        self.check(480, 800, 'waiting-portrait')


if __name__ == '__main__':
    unittest.main()
