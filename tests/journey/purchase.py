"""A player buys in the shop with coins (the test_purchase_*_journey.py files run it at 800 x 480
and at 480 x 800), a second player B online beside it: an item's card, its buy button (BuyItem
[102] kind 0, its answer [103]), the confirmation with the item and its price, "Buy" (ConfirmBuyItem
[104], its answer [105]): the coins on the shop page go down by the price and my items list the
item. Then the same item as a gift: the recipients page lists B, B chosen, the confirmation with
the gift price, "Send": [104] names B, and B owns the item. Last, with fewer coins than the price,
the buy button opens the "not enough coins" page with the balance filled in."""

import time

import journey
import shopping

NAME = "purchase"
SERVER = ["--control", "0", "--guest-login", "0"]
ITEM, PRICE, GIFT = 11, 50, 40
START = 500


class PurchaseJourney(journey.JourneyCase):

    def open_card(self, world, size, step_name):
        """The offers page and the first item's card, once its large icon is in."""
        before = len([e for e in shopping.logged(world, 100, "out") if e["elements"].get("1") == 1])
        world.click(*journey.widget_centre("shop_offers", *size, page="shop_root"))
        origin = shopping.list_origin(size, "shop_page_list", "shop_items_root")
        top = shopping.row_top(origin, 0, 0)
        shopping.step(self, world, NAME, step_name + "-offers-" + shopping.tag(size))
        world.click(int(origin[0] + 150), int(top + shopping.ROW / 2))
        journey.wait_for(lambda: len([e for e in shopping.logged(world, 100, "out")
                                      if e["elements"].get("1") == 1]) > before, 15, "the large icon [100]")
        shopping.step(self, world, NAME, step_name + "-card-" + shopping.tag(size))
        return origin, top

    def press(self, world, size, origin, top, cell):
        x, y = shopping.card_cell(size, cell)
        world.click(int(origin[0] + x), int(top + y))

    def coins_shown(self, world, size, step_name, coins):
        """The shop page once more, its balance [91] as given."""
        journey.wait_for(lambda: shopping.logged(world, 91, "out") and
                         shopping.logged(world, 91, "out")[-1]["elements"].get("0") == coins, 15,
                         "CoinBalance [91] of %d" % coins)
        shopping.step(self, world, NAME, step_name + "-" + shopping.tag(size))

    def journey(self, size):
        with journey.World(*size, server_args=SERVER) as world:
            self.assertTrue(shopping.control(world, "account Marta gems-4-ever").startswith("ok"))
            self.assertTrue(shopping.control(world, "account Bruno rubies-22").startswith("ok"))
            other = shopping.OtherPlayer("Bruno", "rubies-22")
            self.addCleanup(other.close)
            client, login = shopping.log_in(self, world, size, NAME, "Marta", "gems-4-ever")
            link = login["connection"]
            shopping.open_shop(self, world, size, NAME)

            # Bought with coins: the card's buy button, the confirmation, "Buy".
            origin, top = self.open_card(world, size, "buy")
            self.press(world, size, origin, top, 1)
            asked = world.wait_log(lambda e: e.get("type") == 102 and e.get("direction") == "in", 10, "BuyItem [102]")
            self.assertEqual((ITEM, 0), (asked["elements"].get("0"), asked["elements"].get("1")))
            shopping.step(self, world, NAME, "buy-confirm-" + shopping.tag(size))
            world.click(*journey.widget_centre("confirm_buy_ok", *size, page="confirm_buy_dialog"))
            done = world.wait_log(lambda e: e.get("type") == 105 and e.get("direction") == "out", 10,
                                  "ConfirmBuyItemResponse [105]")
            self.assertEqual((START - PRICE, 0, ""), tuple(done["elements"].get(k) for k in ("0", "1", "2")))
            self.coins_shown(world, size, "buy-shop", START - PRICE)
            world.click(*journey.widget_centre("shop_my_items", *size, page="shop_root"))
            mine = world.wait_log(lambda e: e.get("type") == 97 and e.get("direction") == "out" and
                                  e["elements"].get("0") == 1, 15, "ShopItems [97] of my items")
            self.assertIn(ITEM, [i.get("0") for i in mine["elements"].get("2", [])])
            shopping.step(self, world, NAME, "buy-my-items-" + shopping.tag(size))
            world.click(*journey.widget_centre("back", *size, page="my_items_root"))
            self.coins_shown(world, size, "buy-back", START - PRICE)

            # A gift to B: the gift button, the recipients page, B chosen, the confirmation, "Send".
            origin, top = self.open_card(world, size, "gift")
            self.press(world, size, origin, top, 0)
            world.wait_log(lambda e: e.get("type") == 103 and e.get("direction") == "out" and
                           e["elements"].get("3"), 10, "BuyItemResponse [103] with recipients")
            shopping.step(self, world, NAME, "gift-recipients-" + shopping.tag(size))
            box = journey.widget_box("selection_list_content", *size, page="dialog_list_selection")
            # The first row's switch: 12 in from the row's right end (rows of 420 x 64, switches 72 x 40).
            world.click(int(box[0] + box[2] - 12 - 36), int(box[1] + 32))
            shopping.step(self, world, NAME, "gift-chosen-" + shopping.tag(size))
            world.click(*journey.widget_centre("selection_ok", *size, page="dialog_list_selection"))
            shopping.step(self, world, NAME, "gift-confirm-" + shopping.tag(size))
            world.click(*journey.widget_centre("confirm_buy_ok", *size, page="confirm_buy_dialog"))
            sent = world.wait_log(lambda e: e.get("type") == 104 and e.get("direction") == "in" and
                                  e["elements"].get("1") == 1, 10, "the gift's ConfirmBuyItem [104]")
            self.assertEqual([other.id], sent["elements"].get("2"))
            gifted = [e for e in world.log_entries() if e.get("event") == "bought" and e.get("kind") == 1]
            self.assertEqual([[other.id]], [e.get("recipients") for e in gifted])
            self.coins_shown(world, size, "gift-shop", START - PRICE - GIFT)

            # Too few coins: the buy button opens the "not enough coins" page with the balance.
            self.assertEqual("ok 20", shopping.control(world, "coins %d 20" % link))
            origin, top = self.open_card(world, size, "poor")
            self.press(world, size, origin, top, 1)
            refused = world.wait_log(lambda e: e.get("type") == 103 and e.get("direction") == "out" and
                                     e["elements"].get("1") == -1, 10, "BuyItemResponse [103] -1")
            self.assertEqual("Not enough coins", refused["elements"].get("2"))
            journey.wait_for(lambda: shopping.logged(world, 91, "out")[-1]["elements"].get("0") == 20, 10,
                             "CoinBalance [91] of 20")
            shopping.step(self, world, NAME, "poor-more-coins-" + shopping.tag(size))
            self.assertEqual(1, len([e for e in world.log_entries() if e.get("event") == "bought" and
                                     e.get("kind") == 0]))
            time.sleep(0.5)
            self.assertIsNone(client.poll())
