"""Gifts to one player: what PlayerGiftItems [114] offers (the shop's items that can be given, then
those only given to a player), the control's "gifts" narrowing it, and ConfirmBuyPlayerItems [115]
paying for the chosen items at once, for offered items only; every answer read by the client's own
decoder."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import SERVER_DIR, Instance  # noqa: E402
from test_world import probe_answers  # noqa: E402

sys.path.insert(0, SERVER_DIR)
from testclient import TestClient  # noqa: E402

AMBER = 901


def values(elements):
    """An answer's elements in their order."""
    return tuple(elements[n] for n in sorted(elements))
SHOP_GIFTS = [(11, 40), (12, 70), (21, 100), (22, 90), (31, 10), (41, 15), (51, 5), (61, 25)]
ONLY_GIFTS = [(71, 30), (72, 45)]


class PlayerGifts(unittest.TestCase):
    def setUp(self):
        self.server = Instance()
        self.addCleanup(self.server.stop)
        self.c = TestClient(self.server.ports['lobby'])
        self.addCleanup(self.c.close)
        self.c.connect()
        self.c.id = self.c.login('guest', '0').elements[0]

    def ask(self, request, values, answer):
        self.c.send(request, values)
        return self.c.expect(answer).elements

    def offered(self):
        e = self.ask(113, {0: AMBER}, 114)
        self.assertEqual((e[0], e[1]), (AMBER, ''))
        return [(i[0], i[5]) for i in e[2]]

    def coins(self):
        return self.ask(90, {}, 91)[0]

    def test_offer_narrowed_by_the_control_and_paid_at_once(self):
        # By default the shop's gifts in shop order, then the items only given to a player.
        self.assertEqual(SHOP_GIFTS + ONLY_GIFTS, self.offered())
        self.assertEqual('ok 2', self.server.control('gifts 72 71'))
        self.assertEqual(ONLY_GIFTS[::-1], self.offered())
        # Both chosen: 30 + 45 taken at once, one [116] with the coins left.
        self.assertEqual((500 - 75, 1, ''), values(self.ask(115, {0: AMBER, 1: 0, 2: [71, 72]}, 116)))
        self.assertEqual(500 - 75, self.coins())
        gifted = [x for x in self.server.log() if x.get('event') == 'gifted']
        self.assertEqual([(AMBER, [71, 72], 75)], [(x['player'], x['items'], x['cost']) for x in gifted])
        # An item the offer does not hold is not given, and nothing is taken for it.
        self.assertEqual((425, 0, 'Choose a gift'), values(self.ask(115, {0: AMBER, 1: 0, 2: [11]}, 116)))
        # Without ids the whole offer again: the shop's items can be given once more.
        self.assertEqual('ok 10', self.server.control('gifts'))
        self.assertEqual(SHOP_GIFTS + ONLY_GIFTS, self.offered())
        self.assertEqual((425 - 40, 1, ''), values(self.ask(115, {0: AMBER, 1: 0, 2: [11]}, 116)))
        probe_answers(self, self.c.raw)

    def test_too_few_coins_take_nothing(self):
        link = [x.split(':')[0] for x in self.server.control('list').split()[2:] if ':lobby:' in x][-1]
        self.assertEqual('ok 74', self.server.control('coins %s 74' % link))
        e = self.ask(115, {0: AMBER, 1: 0, 2: [71, 72]}, 116)
        self.assertEqual((74, -1, 'Not enough coins'), values(e))
        self.assertEqual(74, self.coins())
        self.assertFalse([x for x in self.server.log() if x.get('event') == 'gifted'])
        # Itself as the receiver: refused, nothing taken.
        e = self.ask(115, {0: self.c.id, 1: 0, 2: [71]}, 116)
        self.assertEqual((74, 0), (e[0], e[1]))

    def test_control_refuses_what_cannot_be_given(self):
        for line in ('gifts 99', 'gifts abc', 'gifts 71 -3', 'gifts ' + ' '.join(['71'] * 17)):
            with self.subTest(line=line):
                self.assertTrue(self.server.control(line).startswith('error '))
        # A refused line leaves the offer as it was.
        self.assertEqual(SHOP_GIFTS + ONLY_GIFTS, self.offered())


if __name__ == '__main__':
    unittest.main()
