# The gem game's scene pictures for the 480- and 640-pixel sides ("rodevividizi_480.kmp",
# "rodevividizi_640.kmp"): the board, the cell owners, the cursor flash (a JPEG with its "_alpha"
# companion), the gems, the arrows, the vanish effect, the combo text, the loading spinner and the
# black mask.
kolvar_art(images game SIZE 640 FILES gameart_images_640)
set(gameart_images_480 ${KOLVAR_GAME_IMAGES_480})
foreach(size 480 640)
  set(gameart_${size})
  foreach(file ${gameart_images_${size}})
    get_filename_component(bare ${file} NAME)
    if(bare MATCHES "^(board\\.jpg|areas\\.png|quarnel-selection(_alpha)?\\.jpg|zuzudeve\\.png|arrows\\.png|quarnel-vanish\\.png|combo\\.png|icon-loading-opengl\\.png|black\\.png)$")
      list(APPEND gameart_${size} ${file})
    endif()
  endforeach()
  # The pack reads "_alpha" companions for its JPEGs; the board is opaque, so its companion is white.
  foreach(file ${gameart_${size}})
    get_filename_component(bare ${file} NAME)
    if(bare STREQUAL "board.jpg")
      get_filename_component(dir ${file} DIRECTORY)
      add_custom_command(OUTPUT ${dir}/board_alpha.jpg
        COMMAND ${KOLVAR_PYTHON} -c
                "import sys; from PIL import Image; Image.new('RGB', Image.open(sys.argv[1]).size, 'white').save(sys.argv[2], quality=90)"
                ${file} ${dir}/board_alpha.jpg
        DEPENDS ${file}
        COMMENT "Opaque alpha companion of the ${size} board"
        VERBATIM)
      list(APPEND gameart_${size} ${dir}/board_alpha.jpg)
    endif()
  endforeach()
  kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/rodevividizi_${size}.json
                       ENTRIES ${gameart_${size}} IMAGE_SIZE ${size} SEPARATE_ALPHA)
  kolvar_pack(rodevividizi_${size}.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/rodevividizi_${size}.json
              DEPENDS ${gameart_${size}} art_images_game${size})
endforeach()
