"""A new user's whole journey (newuser.py) at 480 x 800: guest, quick play, a match won by clicks
against the bot, the result, the match chat, back to the start screen, a second quick play, exit."""

import journey
import newuser


class NewUserPortraitJourney(newuser.NewUserJourney):
    def test_guest_wins_a_match_by_clicks_goes_back_and_plays_again(self):
        self.journey(480, 800)


if __name__ == "__main__":
    journey.unittest.main()
