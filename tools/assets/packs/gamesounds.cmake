# The gem game's sounds: the scene's ("zizezadoruvodiz.kmp": game start, combo, swap, the nine
# capture steps and twelve landings) and the match's ("gamesounds.kmp": turn notices, the hurry-up
# loop and the three result stingers); and the gameplay music, which the music player streams
# from a file next to the executable.
kolvar_art(sounds game FILES scene_sounds)
kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/zizezadoruvodiz.json ENTRIES ${scene_sounds})
kolvar_pack(zizezadoruvodiz.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/zizezadoruvodiz.json
            DEPENDS ${scene_sounds} art_sounds_game)

kolvar_art(sounds match FILES match_sounds)
kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/gamesounds.json ENTRIES ${match_sounds})
kolvar_pack(gamesounds.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/gamesounds.json
            DEPENDS ${match_sounds} art_sounds_match)

kolvar_art(sounds music FILES music_files)
add_custom_command(OUTPUT ${KOLVAR_PACK_DIR}/gameplayloop.mp3
  COMMAND ${CMAKE_COMMAND} -E copy ${music_files} ${KOLVAR_PACK_DIR}/gameplayloop.mp3
  DEPENDS ${music_files} art_sounds_music
  COMMENT "Copying gameplayloop.mp3 next to the executable"
  VERBATIM)
add_custom_target(music_gameplayloop DEPENDS ${KOLVAR_PACK_DIR}/gameplayloop.mp3)
add_dependencies(packs music_gameplayloop)
