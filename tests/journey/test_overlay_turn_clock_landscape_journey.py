"""The platform overlay during a running match at 800 x 480 (turnclock.py): the button on its match spot,
the overlay on the match chat with the turn clock running down on the button, closed again."""

import journey
import turnclock


class OverlayTurnClockLandscapeJourney(turnclock.OverlayTurnClockJourney):
    def test_the_turn_clock_runs_on_the_platform_button_over_the_match(self):
        self.journey(800, 480)


if __name__ == "__main__":
    journey.unittest.main()
