"""An item's card in the shop and an owned item switched from its card (shopcard.py) at 800 x 480."""

import journey
import shopcard


class ShopCardLandscapeJourney(shopcard.ShopCardJourney):
    def test_offer_card_with_large_icon_and_an_owned_board_switched(self):
        self.journey((800, 480))


if __name__ == "__main__":
    journey.unittest.main()
