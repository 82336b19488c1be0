"""A gift of two items to one player from that player's details (the test_player_gift_*_journey.py
files run it at 800 x 480 and at 480 x 800): a player with coins finds B (online, listed on the
players page) by name, opens B's entry and follows B, whose "Gift" button then asks for the gifts
(GetPlayerGiftItems [113], its answer [114]: two items of 30 and 45 coins). Both chosen, the
confirmation names B with the total of 75; "Send" pays for both at once (ConfirmBuyPlayerItems
[115] {B, 0, both ids}, its answer [116]) and the shop's balance is 75 lower."""

import os
import time

import journey
import shopping

NAME = "playergift"
SERVER = ["--control", "0", "--guest-login", "0", "--players", "4"]
GIFTS = [(71, 30), (72, 45)]
START = 500
TOTAL = sum(price for _, price in GIFTS)
# The switches of the gift list's rows: rows of 64 with gaps of 6.
ROW_STEP = 64 + 6
# The foot of the screen, where toasts come in.
FOOT = 120
B_NAME, B_PASSWORD = "Bruno", "rubies-22"


def answered_search(entries, player_id):
    """Whether these log entries hold a search's QueryPlayers [19] and, after it, a Players [20]
    listing that player."""
    asked = [k for k, e in enumerate(entries) if e.get("type") == 19 and e.get("direction") == "in" and
             e["elements"].get("3") == B_NAME]
    return bool(asked) and any(e.get("type") == 20 and e.get("direction") == "out" and
                               any(p.get("0") == player_id for p in e["elements"].get("3", []))
                               for e in entries[asked[0]:])


class PlayerGiftJourney(journey.JourneyCase):

    def centre(self, size, name, page):
        return journey.widget_centre(name, *size, page=page)

    def toast_seen(self, world, size, step_name):
        """Waits until the foot of the screen differs from the step's reference (made once the
        toast had gone): the toast is up."""
        if journey.REGENERATE:
            return
        reference = os.path.join(journey.REF_DIR, "%s-%s.png" % (NAME, step_name))
        above = [(0, 0, size[0], size[1] - FOOT)]
        shot = os.path.join(world.folder, "toast.png")
        journey.wait_for(lambda: world.difference(world.screenshot(shot), reference, above) > 200,
                         15 * journey.SLOWDOWN, "the follow's toast")

    def find_b(self, world, size, other):
        """The players page, then B alone by a search for B's name."""
        answered = len(shopping.logged(world, 20, "out"))
        world.click(*self.centre(size, "start_players", "startscreen_root"))
        journey.wait_for(lambda: len(shopping.logged(world, 20, "out")) > answered, 20, "Players [20]")
        shopping.step(self, world, NAME, "players-" + shopping.tag(size), settle=3)
        before = len(world.log_entries())
        world.click(*self.centre(size, "search_text", "players_root"))
        time.sleep(0.3)
        world.type(B_NAME)
        world.key("Return")
        # The search's answer: after its QueryPlayers [19], B's entry alone.
        journey.wait_for(lambda: answered_search(world.log_entries()[before:], other.id), 20,
                         "the search's Players [20] with B")
        shopping.step(self, world, NAME, "found-" + shopping.tag(size), settle=3)

    def choose_gifts(self, world, size, other):
        """B's entry opened, B followed, the gift button, both gifts chosen."""
        world.click(*self.centre(size, "item_template", "players_root"))
        shopping.step(self, world, NAME, "details-" + shopping.tag(size))
        world.click(*self.centre(size, "button_follow", "players_root"))
        world.wait_log(lambda e: e.get("type") == 21 and e.get("direction") == "out" and
                       e["elements"].get("1") == other.id, 15, "Follow [21] of B")
        # The follow's toast covers the foot of the screen (at 800 x 480 the gift button) for 4 s,
        # after the welcome toast when that is still up: seen, then gone.
        self.toast_seen(world, size, "followed-" + shopping.tag(size))
        shopping.step(self, world, NAME, "followed-" + shopping.tag(size), settle=6)
        world.click(*self.centre(size, "button_gift", "players_root"))
        asked = world.wait_log(lambda e: e.get("type") == 113 and e.get("direction") == "in", 15,
                               "GetPlayerGiftItems [113]")
        self.assertEqual(other.id, asked["elements"].get("0"))
        offer = world.wait_log(lambda e: e.get("type") == 114 and e.get("direction") == "out", 15,
                               "PlayerGiftItems [114]")
        self.assertEqual(GIFTS, [(i.get("0"), i.get("5")) for i in offer["elements"].get("2", [])])
        shopping.step(self, world, NAME, "gift-list-" + shopping.tag(size))
        switch = journey.widget_centre("select-button", *size, page="dialog_gift_list_selection")
        world.click(*switch)
        shopping.step(self, world, NAME, "gift-first-" + shopping.tag(size))
        world.click(switch[0], switch[1] + ROW_STEP)
        shopping.step(self, world, NAME, "gift-both-" + shopping.tag(size))

    def journey(self, size):
        with journey.World(*size, server_args=SERVER) as world:
            self.assertTrue(shopping.control(world, "account Marta gems-4-ever").startswith("ok"))
            self.assertTrue(shopping.control(world, "account %s %s" % (B_NAME, B_PASSWORD)).startswith("ok"))
            # The server offers just the two gifts that only go to players.
            self.assertEqual("ok 2", shopping.control(world, "gifts %s" % " ".join(str(i) for i, _ in GIFTS)))
            other = shopping.OtherPlayer(B_NAME, B_PASSWORD)
            self.addCleanup(other.close)
            client, _ = shopping.log_in(self, world, size, NAME, "Marta", "gems-4-ever")
            world.click(*journey.widget_centre("kivo_button", *size))
            shopping.step(self, world, NAME, "start-page-" + shopping.tag(size))
            self.find_b(world, size, other)
            self.choose_gifts(world, size, other)

            # The confirmation: B's name and the total of both gifts; "Send" pays for both at once.
            world.click(*self.centre(size, "gift_selection_ok", "dialog_gift_list_selection"))
            shopping.step(self, world, NAME, "gift-confirm-" + shopping.tag(size))
            world.click(*self.centre(size, "confirm_gift_ok", "confirm_buy_player_gift_dialog"))
            sent = world.wait_log(lambda e: e.get("type") == 115 and e.get("direction") == "in", 15,
                                  "ConfirmBuyPlayerItems [115]")
            self.assertEqual((other.id, 0, [i for i, _ in GIFTS]),
                             tuple(sent["elements"].get(k) for k in ("0", "1", "2")))
            done = world.wait_log(lambda e: e.get("type") == 116 and e.get("direction") == "out", 15,
                                  "ConfirmBuyPlayerItemsResponse [116]")
            self.assertEqual((START - TOTAL, 1, ""), tuple(done["elements"].get(k) for k in ("0", "1", "2")))
            gifted = [e for e in world.log_entries() if e.get("event") == "gifted"]
            self.assertEqual([(other.id, [i for i, _ in GIFTS], TOTAL)],
                             [(e.get("player"), e.get("items"), e.get("cost")) for e in gifted])
            shopping.step(self, world, NAME, "sent-" + shopping.tag(size))

            # The shop's balance: 75 lower.
            world.click(*self.centre(size, "back", "players_root"))
            shopping.step(self, world, NAME, "start-again-" + shopping.tag(size))
            balances = len(shopping.logged(world, 91, "out"))
            world.click(*self.centre(size, "start_shop", "startscreen_root"))
            journey.wait_for(lambda: len(shopping.logged(world, 91, "out")) > balances and
                             shopping.logged(world, 91, "out")[-1]["elements"].get("0") == START - TOTAL, 15,
                             "CoinBalance [91] of %d" % (START - TOTAL))
            shopping.step(self, world, NAME, "shop-" + shopping.tag(size))
            time.sleep(0.5)
            self.assertIsNone(client.poll())
