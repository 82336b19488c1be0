"""The whole client from a fresh home to both programs' exit (endtoend.py) at 800 x 480."""

import endtoend
import journey


class EndToEndLandscapeJourney(endtoend.EndToEndJourney):
    def test_fresh_home_to_exit(self):
        self.journey((800, 480))


if __name__ == "__main__":
    journey.unittest.main()
