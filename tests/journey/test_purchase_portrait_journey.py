"""A purchase with coins, a gift to another player and a purchase the coins cannot pay (purchase.py)
at 480 x 800."""

import journey
import purchase


class PurchasePortraitJourney(purchase.PurchaseJourney):
    def test_buy_with_coins_gift_to_a_player_and_too_few_coins(self):
        self.journey((480, 800))


if __name__ == "__main__":
    journey.unittest.main()
