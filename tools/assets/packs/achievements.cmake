# The gem game's achievements pack: tools/assets/mkachievements turns assets/achievements/ into the
# UTF-16 "ach_EN.txt", the badge icons and a manifest, and the pack tool makes achievements.kmp.
set(ach_source ${CMAKE_SOURCE_DIR}/assets/achievements)
set(ach_work ${KOLVAR_ASSET_WORK}/achievements)
add_custom_command(
  OUTPUT ${ach_work}/achievements.json
  COMMAND ${KOLVAR_PYTHON} ${KOLVAR_ASSET_TOOLS}/mkachievements ${ach_source}/ach_EN.txt ${ach_source}/icons.txt
          --out-dir ${ach_work}/files --manifest ${ach_work}/achievements.json
  DEPENDS ${ach_source}/ach_EN.txt ${ach_source}/icons.txt ${KOLVAR_ASSET_TOOLS}/mkachievements
  COMMENT "Drawing the achievement icons"
  VERBATIM)
kolvar_pack(achievements.kmp MANIFEST ${ach_work}/achievements.json)
