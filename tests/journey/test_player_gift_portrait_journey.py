"""A gift of two items to a player from the player's details (playergift.py) at 480 x 800."""

import journey
import playergift


class PlayerGiftPortraitJourney(playergift.PlayerGiftJourney):
    def test_two_gifts_from_a_players_details(self):
        self.journey((480, 800))


if __name__ == "__main__":
    journey.unittest.main()
