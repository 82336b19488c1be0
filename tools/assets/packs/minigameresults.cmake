# The mini-game result screen's pictures for the 480-pixel side ("gameresults_480.kmp"): the chest,
# the flash and the three banners. Its three layouts are in "gamelayouts.kmp" (minigame.cmake).
kolvar_art(images minigameresults FILES minigame_result_images)
kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/gameresults_480.json ENTRIES ${minigame_result_images} IMAGE_SIZE 480)
kolvar_pack(gameresults_480.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/gameresults_480.json
            DEPENDS ${minigame_result_images} art_images_minigameresults)
