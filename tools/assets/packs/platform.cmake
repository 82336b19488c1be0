# The platform's own screens ("zodozuvarav.kmp"): for now the toast overlay's "toast-root.xml"
# with the toast pill and the icons of the three toast kinds. Pictures are drawn for the 480-pixel
# side of the 800 x 480 design.
set(platform_pictures)
foreach(picture ${KOLVAR_UI_IMAGES} ${KOLVAR_ICON_IMAGES})
  get_filename_component(bare ${picture} NAME)
  if(bare MATCHES "^(toast|icon-message|icon-challenge|icon-achievement)\\.png$")
    list(APPEND platform_pictures ${picture})
  endif()
endforeach()
list(LENGTH platform_pictures platform_picture_count)
if(NOT platform_picture_count EQUAL 4)
  message(FATAL_ERROR "zodozuvarav.kmp: the toast pictures are not all generated (${platform_pictures})")
endif()
set(platform_layouts ${CMAKE_SOURCE_DIR}/assets/platform/toast-root.xml)
kolvar_pack_manifest(${KOLVAR_ASSET_WORK}/packs/zodozuvarav.json ENTRIES ${platform_layouts} ${platform_pictures}
                     IMAGE_SIZE 480)
kolvar_pack(zodozuvarav.kmp MANIFEST ${KOLVAR_ASSET_WORK}/packs/zodozuvarav.json
            DEPENDS ${platform_layouts} ${platform_pictures} art_images_ui art_images_icons)
