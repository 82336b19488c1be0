# The mini-game shell's packs: its screen descriptions ("gamelayouts.kmp": every XML of
# assets/minigame), its pictures for the 480-pixel side ("gamedata_480.kmp": backdrops, buttons,
# panels and the player bars), the game's title ("gametitle_480.kmp") and its fonts
# ("gamefonts_480.kmp"). The match sounds are "gamesounds.kmp" (gamesounds.cmake). A layout added
# to assets/minigame is packed without a change here; a picture set or font goes in its list below.
file(GLOB minigame_layouts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/minigame/*.xml)
list(SORT minigame_layouts)
kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/gamelayouts.json ENTRIES ${minigame_layouts})
kolvar_pack(gamelayouts.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/gamelayouts.json DEPENDS ${minigame_layouts})

kolvar_art(images minigame FILES minigame_images)
set(minigame_data_images ${minigame_images} ${KOLVAR_MATCH_IMAGES})
set(minigame_data_targets art_images_minigame art_images_match)
kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/gamedata_480.json ENTRIES ${minigame_data_images} IMAGE_SIZE 480)
kolvar_pack(gamedata_480.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/gamedata_480.json
            DEPENDS ${minigame_data_images} ${minigame_data_targets})

kolvar_art(images minigametitle FILES minigame_title_images)
kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/gametitle_480.json ENTRIES ${minigame_title_images} IMAGE_SIZE 480)
kolvar_pack(gametitle_480.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/gametitle_480.json
            DEPENDS ${minigame_title_images} art_images_minigametitle)

# The shell's type: the notice line, headings, button labels and body text.
kolvar_font(minigame-info FONT ${KOLVAR_FONT_DIR}/DejaVuSans-Bold.ttf SIZE 30 PAGE 512)
kolvar_font(minigame-heading FONT ${KOLVAR_FONT_DIR}/DejaVuSans-Bold.ttf SIZE 26 PAGE 512)
kolvar_font(minigame-button FONT ${KOLVAR_FONT_DIR}/DejaVuSans-Bold.ttf SIZE 22 PAGE 512)
kolvar_font(minigame-body FONT ${KOLVAR_FONT_DIR}/DejaVuSans.ttf SIZE 20 PAGE 512)
set(minigame_fonts)
set(minigame_font_targets)
foreach(font minigame-info minigame-heading minigame-button minigame-body)
  list(APPEND minigame_fonts ${KOLVAR_ASSET_WORK}/fonts/${font}.fnt ${KOLVAR_ASSET_WORK}/fonts/${font}.png)
  list(APPEND minigame_font_targets font_${font})
endforeach()
kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/gamefonts_480.json ENTRIES ${minigame_fonts} FONT_SIZE 480)
kolvar_pack(gamefonts_480.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/gamefonts_480.json
            DEPENDS ${minigame_fonts} ${minigame_font_targets})
