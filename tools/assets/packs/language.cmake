# The platform's English language pack: tools/assets/mklang compiles assets/lang/en.txt into the
# UTF-16 pack text and a manifest, and the pack tool makes kivolanguage_en.kmp from them.
set(lang_work ${KOLVAR_ASSET_WORK}/lang)
add_custom_command(
  OUTPUT ${lang_work}/kivolanguage_en.txt ${lang_work}/kivolanguage_en.json
  COMMAND ${KOLVAR_PYTHON} ${KOLVAR_ASSET_TOOLS}/mklang compile ${CMAKE_SOURCE_DIR}/assets/lang/en.txt
          --text ${lang_work}/kivolanguage_en.txt --manifest ${lang_work}/kivolanguage_en.json
  DEPENDS ${CMAKE_SOURCE_DIR}/assets/lang/en.txt ${KOLVAR_ASSET_TOOLS}/mklang
  COMMENT "Compiling the English language text"
  VERBATIM)
kolvar_pack(kivolanguage_en.kmp MANIFEST ${lang_work}/kivolanguage_en.json
  DEPENDS ${lang_work}/kivolanguage_en.txt)
