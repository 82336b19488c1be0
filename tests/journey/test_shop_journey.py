"""A player visits the shop of the development server: the shop page asks for the coin balance
[90] and shows it, its coin button opens the coin page in the browser (the mock's load_url, with
the check Python computes and the token the server gave); the offers page lists the groups [92]
and items [96] with their icons [99], and an expanded item gets its large icon after 5 s. The
my-items page shows the starter items by their group types; a switch sends SetItemEnabled [98]
and follows the answer [106]; a switch the server refuses with a text opens the error page."""

import hashlib
import os
import shutil
import time

import journey

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]
REVIEW = os.environ.get("JOURNEY_REVIEW_DIR", os.path.join(journey.BINARY_DIR, "journey-shop"))


def logged(world, kind, direction):
    return [e for e in world.log_entries() if e.get("type") == kind and e.get("direction") == direction]


def shot(world, name):
    """The screen now, kept for review beside the build."""
    os.makedirs(REVIEW, exist_ok=True)
    path = world.screenshot(os.path.join(world.folder, name + ".png"))
    shutil.copy(path, os.path.join(REVIEW, name + ".png"))
    return path


def list_origin(world, name, page):
    """The top left corner of a list on the screen, from its centre and size in the description."""
    import xml.etree.ElementTree as ET
    layout = ET.parse(os.path.join(journey.SOURCE, "assets", "menu", "menu_root.xml")).getroot()
    area = next(a for a in layout.findall("area") if a.get("width") == str(world.width))
    element = next(e for e in area.iter("element") if e.get("name") == name)
    size = element.find("size")
    x, y = journey.widget_centre(name, world.width, world.height, page)
    return (x - float(size.get("w")) * world.width / 2, y - float(size.get("h")) * world.height / 2)


# The rows' pixel sizes (tools/assets/mkmenuscreen): a group header, an item, the gap between.
HEADER, ROW, GAP = 36, 72, 8


def row_top(origin, groups_before, items_before):
    """The top of a list row below that many group headers and items (each header heads one row)."""
    return origin[1] + (groups_before + 1) * (HEADER + GAP) + items_before * (ROW + GAP)


def control(world, line):
    """One command on the development server's control channel, its answer."""
    import socket
    with open(os.path.join(world.folder, "ports"), encoding="ascii") as f:
        ports = dict(l.split() for l in f if l.strip())
    with socket.create_connection(("127.0.0.1", int(ports["control"])), timeout=10) as s:
        s.sendall((line + "\n").encode())
        return s.makefile().readline().strip()


def log_in_and_open(world, size):
    """A player's login on the login page; once the game's data is in, the overlay opened from
    the platform button and the start screen's shop button."""
    assert control(world, "account Marta gems-4-ever").startswith("ok")
    client = world.start_client(RAN_BEFORE)
    if size[0] < size[1]:
        # The window opens at 800 x 480; turned upright it builds the portrait screen.
        journey.wait_for(lambda: logged(world, 0, "in"), 40, "Connect [0]")
        world.xdotool("search", "--sync", "--name", "Zuzudeve Capture", "windowsize", "%@", str(size[0]),
                      str(size[1]))
    world.wait_log(lambda e: e.get("type") == 17 and e.get("direction") == "out", 40,
                   "the answer to \"guestLogin\" [17]")
    time.sleep(2.0)
    for field, text in (("user_login", "Marta"), ("user_password", "gems-4-ever")):
        world.click(*journey.widget_centre(field, *size, page="loginscreen_root"))
        time.sleep(0.5)
        world.type(text)
    world.click(*journey.widget_centre("login_button", *size, page="loginscreen_root"))
    world.wait_log(lambda e: e.get("type") == 94 and e.get("direction") == "in", 30, "ItemsLoaded [94]")
    time.sleep(3)
    world.click(*journey.widget_centre("kivo_button", *size))
    time.sleep(1.5)
    world.click(*journey.widget_centre("start_shop", *size, page="startscreen_root"))
    world.wait_log(lambda e: e.get("type") == 91 and e.get("direction") == "out", 15, "CoinBalance [91]")
    time.sleep(1.5)
    return client


def saved_stats(client):
    """The stored settings of a running client, read through its own mount namespace."""
    path = "/proc/%d/root%s/.Zuzudeve_Capture/stats.dat" % (client.pid, journey.HOME)
    with open(path, "rb") as f:
        return journey.read_stats(f.read())


class ShopJourney(journey.JourneyCase):
    def test_shop_coins_offers_icons_and_the_large_icon(self):
        size = (800, 480)
        with journey.World(*size, server_args=["--control", "0", "--guest-login", "0"]) as world:
            client = log_in_and_open(world, size)
            shot(world, "landscape-shop")
            login = world.wait_log(lambda e: e.get("type") == 6 and e.get("direction") == "out", 5, "LoginAnswer")

            # The coin page: the forward page, the server's token and the check Python computes
            # from the same text (own id, application key, token, device id, release).
            world.click(*journey.widget_centre("buy_coins_button", *size, page="shop_root"))
            journey.wait_for(lambda: [c for c in world.bus.calls() if "load_url" in c], 10, "load_url")
            url = [c for c in world.bus.calls() if "load_url" in c][-1][-1]
            self.assertTrue(url.startswith("https://127.0.0.1/api/forward.php?link=add_coins&token="), url)
            fields = dict(p.split("=", 1) for p in url.split("?", 1)[1].split("&"))
            self.assertEqual(["token", "check", "game", "release", "rid", "lang"], list(fields)[1:])
            self.assertEqual("28", fields["game"])
            import xml.etree.ElementTree as ET
            key = ET.parse(os.path.join(journey.BIN_DIR, "kivoplay.xml")).getroot().find("application").get("key")
            device = saved_stats(client)["__Kivo_UID"][1]
            text = "%d%s%s%s%s" % (login["elements"]["0"], key, fields["token"], device, fields["release"])
            self.assertEqual(hashlib.md5(text.encode("latin-1")).hexdigest(), fields["check"])
            self.assertEqual(32, len(fields["token"]))
            with open(os.path.join(client.out_dir, "output"), encoding="utf-8", errors="replace") as f:
                self.assertNotIn(fields["token"], f.read())
            with open(world.log, encoding="utf-8") as f:
                self.assertNotIn(fields["token"], f.read())

            # The offers: groups, then the items of the batch, then their small icons.
            world.click(*journey.widget_centre("shop_offers", *size, page="shop_root"))
            world.wait_log(lambda e: e.get("type") == 92 and e.get("direction") == "in", 10, "GetItemList [92]")
            world.wait_log(lambda e: e.get("type") == 96 and e.get("direction") == "in", 10, "GetShopItems [96]")
            world.wait_log(lambda e: e.get("type") == 100 and e.get("direction") == "out", 10, "ShopItemImage [100]")
            time.sleep(1.5)
            shot(world, "landscape-offers")
            icons = logged(world, 99, "in")
            self.assertTrue(all(i["elements"].get("1") == 0 for i in icons), icons)

            # An item expanded: its large icon is asked for 5 s after its expansion ended.
            origin = list_origin(world, "shop_page_list", "shop_items_root")
            world.click(int(origin[0] + 300), int(row_top(origin, 0, 0) + ROW / 2))
            world.wait_log(lambda e: e.get("type") == 99 and e.get("direction") == "in" and
                           e["elements"].get("1") == 1, 12, "the large icon's GetShopItemImage [99]")
            time.sleep(2.0)
            shot(world, "landscape-offers-large-icon")
            self.assertIsNone(client.poll())

    def test_my_items_by_type_switches_and_a_refused_switch(self):
        size = (480, 800)
        with journey.World(*size, server_args=["--control", "0", "--guest-login", "0"]) as world:
            client = log_in_and_open(world, size)
            shot(world, "portrait-shop")
            world.click(*journey.widget_centre("shop_my_items", *size, page="shop_root"))
            world.wait_log(lambda e: e.get("type") == 92 and e.get("direction") == "in" and
                           e["elements"].get("0") == 1, 10, "GetItemList [92] of my items")
            world.wait_log(lambda e: e.get("type") == 97 and e.get("direction") == "out" and
                           e["elements"].get("0") == 1, 10, "ShopItems [97] of my items")
            time.sleep(2.0)
            shot(world, "portrait-my-items")

            # The board (group 2, a switch) switched off: [98] and its answer.
            origin = list_origin(world, "my_items_page_list", "my_items_root")
            toggle_x = int(origin[0] + 432 - 14 - 36)
            world.click(toggle_x, int(row_top(origin, 1, 1) + ROW / 2))
            switch = world.wait_log(lambda e: e.get("type") == 98 and e.get("direction") == "in", 10,
                                    "SetItemEnabled [98]")
            self.assertEqual((22, 0), (switch["elements"].get("0"), switch["elements"].get("1")))
            answer = world.wait_log(lambda e: e.get("type") == 106 and e.get("direction") == "out", 10,
                                    "UpdateItemStateResponse [106]")
            self.assertEqual((22, 0, ""), tuple(answer["elements"].get(k) for k in ("0", "1", "2")))
            time.sleep(1.0)
            shot(world, "portrait-my-items-switched")

            # The match item (group 5) is refused with a text: the error page shows it.
            world.click(toggle_x, int(row_top(origin, 4, 4) + ROW / 2))
            refused = world.wait_log(lambda e: e.get("type") == 106 and e.get("direction") == "out" and
                                     e["elements"].get("0") == 51, 10, "the refused switch's [106]")
            self.assertIn("tournament", refused["elements"].get("2"))
            time.sleep(1.5)
            shot(world, "portrait-switch-refused")
            # Back on my items, the time pack (group 4: a count, switch, buy and gift) opened up.
            world.click(*journey.widget_centre("error_ok", *size, page="generic_error_dialog"))
            time.sleep(1.0)
            world.click(int(origin[0] + 150), int(row_top(origin, 3, 3) + ROW / 2))
            time.sleep(1.5)
            shot(world, "portrait-my-items-card")
            self.assertIsNone(client.poll())

    def test_a_player_without_items_is_told_so(self):
        size = (800, 480)
        # The development server's world without the starter items.
        import json
        with open(os.path.join(journey.SOURCE, "tools", "devserver", "world.json"), encoding="utf-8") as f:
            world_data = json.load(f)
        world_data["shop"].pop("starter", None)
        folder = journey.tempfile.mkdtemp(prefix="journey-world-", dir=journey.BINARY_DIR)
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, "world.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(world_data, f)
        with journey.World(*size, server_args=["--control", "0", "--guest-login", "0", "--world", path]) as world:
            client = log_in_and_open(world, size)
            world.click(*journey.widget_centre("shop_my_items", *size, page="shop_root"))
            groups = world.wait_log(lambda e: e.get("type") == 93 and e.get("direction") == "out" and
                                    e["elements"].get("0") == 1, 10, "ItemList [93] of my items")
            self.assertEqual([], groups["elements"].get("1", []))
            time.sleep(1.5)
            shot(world, "landscape-my-items-empty")
            self.assertEqual([], [e for e in logged(world, 96, "in") if e["elements"].get("0") == 1])
            self.assertIsNone(client.poll())


if __name__ == "__main__":
    journey.unittest.main()
