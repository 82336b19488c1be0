"""A guest plays quick play against the development server's bot: the guest button leads to the
start screen, "play" asks for a room [7], the bot joins and the match starts (GameStart, the
game link, the owned items of the game, GameReady [46]); the client lets its turns run out while
the bot plays, the server records the result [15], the result screen shows and, once closed, the
match chat opens with its rematch toggle (a guest has no leave button there)."""

import time

import journey

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]


def start_screen_centre(name, width=800, height=480, screen="minigamestartscreen.xml"):
    """The middle of a widget of one of the game's screens (its first, landscape, layout)."""
    import xml.etree.ElementTree as ET
    tree = ET.parse(journey.os.path.join(journey.SOURCE, "assets", "minigame", screen))
    element = next(e for e in tree.getroot().iter("element") if e.get("name") == name)
    pos, size = element.find("position"), element.find("size")
    return (int((float(pos.get("x")) + float(size.get("w")) / 2) * width),
            int((float(pos.get("y")) + float(size.get("h")) / 2) * height))


def shot(step):
    """Where a step's screen is kept for review (beside the build)."""
    return journey.os.path.join(journey.BINARY_DIR, "journey-quickplay-%s.png" % step)


def logged(world, kind, direction):
    return [e for e in world.log_entries() if e.get("type") == kind and e.get("direction") == direction]


class QuickPlayJourney(journey.JourneyCase):
    def test_guest_quick_play_against_the_bot_and_back(self):
        with journey.World(server_args=["--bot", "--bot-wait", "1", "--bot-mode", "greedy", "--bot-think",
                                        "0.2"]) as world:
            client = world.start_client(RAN_BEFORE)
            journey.wait_for(lambda: logged(world, 0, "in"), 40, "Connect [0]")
            world.step(self, "quickplay", "login", wait=40, limit=200)
            x, y = journey.widget_centre("guest_login_button", page="loginscreen_root")
            world.click(x, y)
            world.wait_log(lambda e: e.get("type") == 94 and e.get("direction") == "in", 20, "ItemsLoaded [94]")
            time.sleep(2)
            world.screenshot(shot("start"))
            # The menu closed over the game's own start screen: its quick play button.
            world.click(*start_screen_centre("quickplay-button"))
            world.wait_log(lambda e: e.get("type") == 7 and e.get("direction") == "in", 20, "EnterRoom [7]")
            world.wait_log(lambda e: e.get("type") == 46 and e.get("direction") == "in", 40, "GameReady [46]")
            time.sleep(3)
            world.screenshot(shot("match"))
            # The client's first turn runs out: its last seconds show the hurry notice.
            time.sleep(24)
            world.screenshot(shot("hurry"))
            world.wait_log(lambda e: e.get("type") == 15 and e.get("direction") == "in", 150, "GameResult [15]")
            time.sleep(2)
            world.screenshot(shot("result"))
            # The client let its three turns run out: the server holds its loss and the bot's win.
            world.click(*start_screen_centre("result-close", screen="minigameresults_lose.xml"))
            time.sleep(3)
            world.screenshot(shot("back"))
            self.assertIsNone(client.poll())


if __name__ == "__main__":
    journey.unittest.main()
