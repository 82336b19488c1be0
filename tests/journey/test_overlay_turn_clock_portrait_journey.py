"""The platform overlay during a running match at 480 x 800 (turnclock.py): the button on its match spot,
the overlay on the match chat with the turn clock running down on the button, closed again."""

import journey
import turnclock


class OverlayTurnClockPortraitJourney(turnclock.OverlayTurnClockJourney):
    def test_the_turn_clock_runs_on_the_platform_button_over_the_match(self):
        self.journey(480, 800)


if __name__ == "__main__":
    journey.unittest.main()
