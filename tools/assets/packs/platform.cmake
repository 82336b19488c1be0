# The platform's own packs, loaded at start-up before any screen: its sounds ("ruvuvovavo.kmp"),
# its screen descriptions ("zodozuvarav.kmp", the overlays' screens with their pictures),
# its fonts ("zuredorav_480.kmp") and lobby pictures ("dezezerad_480.kmp") for the 480-pixel side
# of the 800 x 480 design, and the default colour theme ("ravizudaz_devudizu-rizad.kmp").
kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/ruvuvovavo.json ENTRIES ${KOLVAR_EFFECT_SOUNDS})
kolvar_pack(ruvuvovavo.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/ruvuvovavo.json
            DEPENDS ${KOLVAR_EFFECT_SOUNDS} art_sounds_effects)

# The screens: the toast overlay's "toast-root.xml" with the toast pill and the icons of the
# three toast kinds, the advert overlay's "ad-root.xml" with its backdrop, dialog and buttons, and
# the menu's "menu_root.xml" (its pictures are in "dezezerad_480.kmp").
set(platform_pictures)
foreach(picture ${KOLVAR_UI_IMAGES} ${KOLVAR_ICON_IMAGES})
  get_filename_component(bare ${picture} NAME)
  if(bare MATCHES "^(toast|icon-message|icon-challenge|icon-achievement|dim|dialog|ad-dialog-landscape|ad-dialog-portrait|button-normal|button-secondary)\\.png$")
    list(APPEND platform_pictures ${picture})
  endif()
endforeach()
list(LENGTH platform_pictures platform_picture_count)
if(NOT platform_picture_count EQUAL 10)
  message(FATAL_ERROR "zodozuvarav.kmp: the overlays' pictures are not all generated (${platform_pictures})")
endif()
set(platform_layouts ${CMAKE_SOURCE_DIR}/assets/platform/toast-root.xml ${CMAKE_SOURCE_DIR}/assets/platform/ad-root.xml
    ${CMAKE_SOURCE_DIR}/assets/menu/menu_root.xml)
kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/zodozuvarav.json ENTRIES ${platform_layouts} ${platform_pictures}
                     IMAGE_SIZE 480)
kolvar_pack(zodozuvarav.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/zodozuvarav.json
            DEPENDS ${platform_layouts} ${platform_pictures} art_images_ui art_images_icons)

set(platform_fonts)
set(platform_font_targets)
foreach(font font-title font-heading font-button font-body font-small)
  list(APPEND platform_fonts ${KOLVAR_ASSET_WORK}/fonts/${font}.fnt ${KOLVAR_ASSET_WORK}/fonts/${font}.png)
  list(APPEND platform_font_targets font_${font})
endforeach()
kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/zuredorav_480.json ENTRIES ${platform_fonts} FONT_SIZE 480)
kolvar_pack(zuredorav_480.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/zuredorav_480.json
            DEPENDS ${platform_fonts} ${platform_font_targets})

kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/dezezerad_480.json
                     ENTRIES ${KOLVAR_UI_IMAGES} ${KOLVAR_ICON_IMAGES} ${KOLVAR_MENU_IMAGES} IMAGE_SIZE 480)
kolvar_pack(dezezerad_480.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/dezezerad_480.json
            DEPENDS ${KOLVAR_UI_IMAGES} ${KOLVAR_ICON_IMAGES} ${KOLVAR_MENU_IMAGES} art_images_ui art_images_icons
                    art_images_menu)

set(theme_xml ${CMAKE_SOURCE_DIR}/assets/theme/theme_devudizu-rizad.xml)
kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/ravizudaz_devudizu-rizad.json ENTRIES ${theme_xml})
kolvar_pack(ravizudaz_devudizu-rizad.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/ravizudaz_devudizu-rizad.json
            DEPENDS ${theme_xml})
