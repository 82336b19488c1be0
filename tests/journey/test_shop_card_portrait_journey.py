"""An item's card in the shop and an owned item switched from its card (shopcard.py) at 480 x 800."""

import journey
import shopcard


class ShopCardPortraitJourney(shopcard.ShopCardJourney):
    def test_offer_card_with_large_icon_and_an_owned_board_switched(self):
        self.journey((480, 800))


if __name__ == "__main__":
    journey.unittest.main()
