"""A purchase with coins, a gift to another player and a purchase the coins cannot pay (purchase.py)
at 800 x 480."""

import journey
import purchase


class PurchaseLandscapeJourney(purchase.PurchaseJourney):
    def test_buy_with_coins_gift_to_a_player_and_too_few_coins(self):
        self.journey((800, 480))


if __name__ == "__main__":
    journey.unittest.main()
