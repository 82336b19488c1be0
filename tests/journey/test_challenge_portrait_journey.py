"""A scripted challenger (challenge.py) at 480 x 800: the toast, "challenge_received", the back key
refusing, a second challenge accepted and its match."""

import challenge
import journey


class ChallengePortraitJourney(challenge.ChallengeJourney):
    def test_toast_opens_the_challenge_back_refuses_accept_starts_the_match(self):
        self.journey(480, 800)


if __name__ == "__main__":
    journey.unittest.main()
