# kivoplay.xml next to the executable: the lobby server, the platform web host and the game's
# application key. The key is made once, at the first configure, and kept in the cache; it is
# never written into a source file.
set(KIVOPLAY_LOBBY_HOST "127.0.0.1" CACHE STRING "Lobby server host written to kivoplay.xml")
set(KIVOPLAY_LOBBY_PORT "5000" CACHE STRING "Lobby server port written to kivoplay.xml")
set(KIVOPLAY_WEB_HOST "127.0.0.1" CACHE STRING "Platform web host written to kivoplay.xml")
if(NOT KIVOPLAY_APPLICATION_KEY)
  string(RANDOM LENGTH 31 ALPHABET "abcdefghijklmnopqrstuvwxyz0123456789" key)
  set(KIVOPLAY_APPLICATION_KEY "${key}" CACHE STRING "Application key (31 lower-case letters and digits)" FORCE)
endif()
if(NOT KIVOPLAY_APPLICATION_KEY MATCHES "^[a-z0-9]+$")
  message(FATAL_ERROR "KIVOPLAY_APPLICATION_KEY must be 31 lower-case letters and digits")
endif()
string(LENGTH "${KIVOPLAY_APPLICATION_KEY}" key_length)
if(NOT key_length EQUAL 31)
  message(FATAL_ERROR "KIVOPLAY_APPLICATION_KEY must be 31 lower-case letters and digits")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/bin/kivoplay.xml CONTENT
"<?xml version=\"1.0\" encoding=\"us-ascii\"?>
<kivoplay>
  <lobby host=\"@KIVOPLAY_LOBBY_HOST@\" port=\"@KIVOPLAY_LOBBY_PORT@\"/>
  <web host=\"@KIVOPLAY_WEB_HOST@\"/>
  <application key=\"@KIVOPLAY_APPLICATION_KEY@\"/>
</kivoplay>
" @ONLY)
