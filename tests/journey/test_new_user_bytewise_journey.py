"""A new user's whole journey (newuser.py) at 800 x 480 with the development server writing every
message one byte at a time on the lobby and the game links: it still completes, and with no sound
device at all (ALSA knows no device)."""

import journey
import newuser


class NewUserBytewiseJourney(newuser.NewUserJourney):
    def test_one_byte_writes_still_complete_the_journey(self):
        self.journey(800, 480, faults=["bytewise"], sound=False)


if __name__ == "__main__":
    journey.unittest.main()
