"""A player with an account leaves a running match against the bot: logged in with name and
password, quick play starts the match (GameReady [46]); the platform button opens the overlay on
the match chat with the turn clock on the button; its "Leave" button sends GameResult [15] with
the leaver's outcome 2 and the bot's 1, then LeaveGame [70], and the overlay closes over the
game's start screen. Screens kept for review (JOURNEY_SHOTS_DIR, else beside the build)."""

import os
import shutil
import time

import challenge
import journey
import newuser

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]
SHOTS = os.environ.get("JOURNEY_SHOTS_DIR", os.path.join(journey.BINARY_DIR, "journey-leave"))
NAME, PASSWORD = "Leaver", "leaves-early"


def logged(world, kind):
    return [e for e in world.log_entries() if e.get("type") == kind and e.get("direction") == "in"]


class LeaveMatchJourney(journey.JourneyCase):
    def test_leave_button_in_the_match_chat_submits_the_loss_and_returns_to_the_start_screen(self):
        width, height = 800, 480
        os.makedirs(SHOTS, exist_ok=True)
        with journey.World(width, height, server_args=["--control", "0", "--bot", "--bot-wait", "1",
                                                       "--bot-think", "0.3", "--first", "bot"]) as world:
            def shot(step):
                path = world.screenshot(os.path.join(world.folder, "leave-%s.png" % step))
                shutil.copy(path, os.path.join(SHOTS, "leave-%s.png" % step))

            self.assertTrue(challenge.control(world, "account %s %s" % (NAME, PASSWORD)).startswith("ok"))
            client = world.start_client(RAN_BEFORE)
            world.wait_log(lambda e: e.get("type") == 17 and e.get("direction") == "out", 40, "KeyValue [17]")
            time.sleep(2.0)
            for field, text in (("user_login", NAME), ("user_password", PASSWORD)):
                world.click(*journey.widget_centre(field, width, height, page="loginscreen_root"))
                time.sleep(0.5)
                world.type(text)
            world.click(*journey.widget_centre("login_button", width, height, page="loginscreen_root"))
            answer = world.wait_log(lambda e: e.get("type") == 6 and e.get("direction") == "out", 20, "[6]")
            own = answer["elements"]["0"]
            self.assertGreater(own, 0)
            world.wait_log(lambda e: e.get("type") == 94 and e.get("direction") == "in", 30, "ItemsLoaded [94]")
            time.sleep(2)
            shot("start")
            world.click(*newuser.screen_centre("quickplay-button", width, height, "minigamestartscreen.xml"))
            world.wait_log(lambda e: e.get("type") == 46 and e.get("direction") == "in", 40, "GameReady [46]")
            time.sleep(3)
            # In a match the platform button stands on its match spot, clear of the board.
            world.click(*journey.widget_centre("kivo_button_match_spot", width, height))
            time.sleep(1.5)
            shot("chat-in-match")
            world.click(*journey.widget_centre("button_back", width, height, page="chat_root"))
            result = world.wait_log(lambda e: e.get("type") == 15 and e.get("direction") == "in", 20, "[15]")
            ids, outcomes = result["elements"]["3"], result["elements"]["4"]
            self.assertEqual(2, len(ids))
            self.assertEqual({own: 2}, {i: o for i, o in zip(ids, outcomes) if i == own})
            self.assertEqual([1], [o for i, o in zip(ids, outcomes) if i != own])
            world.wait_log(lambda e: e.get("type") == 70 and e.get("direction") == "in", 20, "LeaveGame [70]")
            time.sleep(2.5)
            shot("left")
            self.assertIsNone(client.poll())


if __name__ == "__main__":
    journey.unittest.main()
