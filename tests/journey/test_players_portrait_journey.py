"""The players journey of test_players_journey.py with the program's window turned to 480 x 800."""

import journey
import test_players_journey as players


class PlayersPortraitJourney(players.PlayersSteps, journey.JourneyCase):
    def test_players_page_portrait(self):
        self.journey(480, 800)


if __name__ == "__main__":
    journey.unittest.main()
