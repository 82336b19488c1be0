"""A gift of two items to a player from the player's details (playergift.py) at 800 x 480."""

import journey
import playergift


class PlayerGiftLandscapeJourney(playergift.PlayerGiftJourney):
    def test_two_gifts_from_a_players_details(self):
        self.journey((800, 480))


if __name__ == "__main__":
    journey.unittest.main()
