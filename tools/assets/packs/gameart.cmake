# The gem game's scene pictures for the 480-pixel side ("rodevividizi_480.kmp"): the board, the
# cell owners, the cursor flash (a JPEG with its "_alpha" companion), the gems, the arrows, the
# vanish effect, the combo text, the loading spinner and the black mask.
set(gameart_480)
foreach(file ${KOLVAR_GAME_IMAGES_480})
  get_filename_component(bare ${file} NAME)
  if(bare MATCHES "^(board\\.jpg|areas\\.png|quarnel-selection(_alpha)?\\.jpg|zuzudeve\\.png|arrows\\.png|quarnel-vanish\\.png|combo\\.png|icon-loading-opengl\\.png|black\\.png)$")
    list(APPEND gameart_480 ${file})
  endif()
endforeach()
kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/rodevividizi_480.json ENTRIES ${gameart_480}
                     IMAGE_SIZE 480 SEPARATE_ALPHA)
kolvar_pack(rodevividizi_480.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/rodevividizi_480.json
            DEPENDS ${gameart_480} art_images_game480)
