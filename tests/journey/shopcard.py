"""A player opens an item's card in the shop at 800 x 480 and at 480 x 800: on the offers page the
first item expands into its card (name, short and full description, the buy and gift buttons with
their prices) and 5 s after its expansion ended the large icon is asked for (GetShopItemImage [99]
size 1) and shown over the small one. On the my-items page the card of an owned board shows its
switch; the switch turned off sends SetItemEnabled [98], the answer [106] turns the card's switch
with it, and turned on again the board is back on. Each step's screen is checked against its
reference (the test_shop_card_*_journey.py files run it at each size)."""

import time

import journey
import shopping

NAME = "shopcard"
SERVER = ["--control", "0", "--guest-login", "0"]


def large_icon_asked(world, item_id):
    return [e for e in shopping.logged(world, 99, "in")
            if e["elements"].get("1") == 1 and item_id in e["elements"].get("0", [])]


class ShopCardJourney(journey.JourneyCase):

    def card(self, world, size, list_name, page, groups_before, items_before, item_id, step_name):
        """A row of a list clicked open; its card once the large icon is in."""
        origin = shopping.list_origin(size, list_name, page)
        top = shopping.row_top(origin, groups_before, items_before)
        world.click(int(origin[0] + 150), int(top + shopping.ROW / 2))
        world.wait_log(lambda e: e.get("type") == 99 and e.get("direction") == "in" and
                       e["elements"].get("1") == 1 and item_id in e["elements"].get("0", []), 15,
                       "the large icon's GetShopItemImage [99] for %d" % item_id)
        world.wait_log(lambda e: e.get("type") == 100 and e.get("direction") == "out" and
                       e["elements"].get("0") == item_id and e["elements"].get("1") == 1, 10,
                       "the large icon [100]")
        # The icon fades in over a moment: the picture waited for is the settled one.
        shopping.step(self, world, NAME, step_name + "-" + shopping.tag(size), wait=20)
        return origin, top

    def journey(self, size):
        with journey.World(*size, server_args=SERVER) as world:
            self.assertTrue(shopping.control(world, "account Marta gems-4-ever").startswith("ok"))
            client, _ = shopping.log_in(self, world, size, NAME, "Marta", "gems-4-ever")
            shopping.open_shop(self, world, size, NAME)

            # The offers: the first group's first item (Sea gems) opened into its card.
            world.click(*journey.widget_centre("shop_offers", *size, page="shop_root"))
            world.wait_log(lambda e: e.get("type") == 100 and e.get("direction") == "out", 15,
                           "ShopItemImage [100]")
            shopping.step(self, world, NAME, "offers-" + shopping.tag(size))
            self.card(world, size, "shop_page_list", "shop_items_root", 0, 0, 11, "offers-card")

            # My items: the board (the second group's item) opened; its switch off, then on.
            world.click(*journey.widget_centre("back", *size, page="shop_items_root"))
            shopping.step(self, world, NAME, "shop-back-" + shopping.tag(size))
            world.click(*journey.widget_centre("shop_my_items", *size, page="shop_root"))
            world.wait_log(lambda e: e.get("type") == 97 and e.get("direction") == "out" and
                           e["elements"].get("0") == 1, 15, "ShopItems [97] of my items")
            shopping.step(self, world, NAME, "my-items-" + shopping.tag(size))
            origin, top = self.card(world, size, "my_items_page_list", "my_items_root", 1, 1, 22, "my-card")
            x, y = shopping.card_cell(size, 0)
            for flag in (0, 1):
                before = len(shopping.logged(world, 106, "out"))
                world.click(int(origin[0] + x), int(top + y))
                switch = world.wait_log(lambda e: e.get("type") == 98 and e.get("direction") == "in" and
                                        e["elements"].get("1") == flag, 10, "SetItemEnabled [98] %d" % flag)
                self.assertEqual(22, switch["elements"].get("0"))
                journey.wait_for(lambda: len(shopping.logged(world, 106, "out")) > before, 10,
                                 "UpdateItemStateResponse [106]")
                answer = shopping.logged(world, 106, "out")[before]
                self.assertEqual((22, flag, ""), tuple(answer["elements"].get(k) for k in ("0", "1", "2")))
                shopping.step(self, world, NAME, "my-card-%s-%s" % ("off" if flag == 0 else "on",
                                                                      shopping.tag(size)))
            self.assertEqual([{"item": 22, "flag": 0, "off": 0}, {"item": 22, "flag": 1, "off": 0}],
                             [{k: e.get(k) for k in ("item", "flag", "off")} for e in world.log_entries()
                              if e.get("event") == "item-enabled"])
            time.sleep(0.5)
            self.assertIsNone(client.poll())
