# The packs of the two screens before the menu: the platform's animated logo with its welcome
# jingle ("zavedoved.kmp") and the title picture on its background for each orientation
# ("title.kmp"). Their pictures are drawn for the 480-pixel side of the 800 x 480 design.
kolvar_art(images logo FILES logo_frames)
kolvar_art(sounds intro FILES intro_sounds)
kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/zavedoved.json ENTRIES ${logo_frames} ${intro_sounds}
                     IMAGE_SIZE 480)
kolvar_pack(zavedoved.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/zavedoved.json
            DEPENDS ${logo_frames} ${intro_sounds} art_images_logo art_sounds_intro)

kolvar_art(images title FILES title_pictures)
kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/title.json ENTRIES ${title_pictures} IMAGE_SIZE 480)
kolvar_pack(title.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/title.json
            DEPENDS ${title_pictures} art_images_title)
