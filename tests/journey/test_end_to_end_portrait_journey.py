"""The whole client from a fresh home to both programs' exit (endtoend.py) at 480 x 800."""

import endtoend
import journey


class EndToEndPortraitJourney(endtoend.EndToEndJourney):
    def test_fresh_home_to_exit(self):
        self.journey((480, 800))


if __name__ == "__main__":
    journey.unittest.main()
