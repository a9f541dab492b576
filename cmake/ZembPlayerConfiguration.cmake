# The player's built-in configuration.
#
# The servers of the version check and of the newsletter sign-up, their port
# and the version text of this build are build settings: the configuration
# template src/players/control/PlayerConfiguration.xml.in takes them from
# these cache variables when it is configured, and the result is enciphered
# into the program (cmake/ZembCipher.cmake).

set(ZEMB_VERSION_SERVER "version.zembplayer.example"
  CACHE STRING "Host asked for the current player version")
set(ZEMB_VERSION_FILE "/player/version.xml"
  CACHE STRING "Path of the version document on the version host")
set(ZEMB_REGISTRATION_SERVER "news.zembplayer.example"
  CACHE STRING "Host of the newsletter sign-up")
set(ZEMB_REGISTRATION_PAGE "/newsletter/join.php"
  CACHE STRING "Path of the sign-up page; the form's query follows it")
set(ZEMB_HTTP_SERVER_PORT "80" CACHE STRING "Port of both HTTP requests")
set(ZEMB_PLAYER_VERSION "${PROJECT_VERSION}"
  CACHE STRING "Version text of this build, compared with the version host's answer")
set(ZEMB_SERVER_TYPE "Linux" CACHE STRING "Label shown in front of the version in the version box")

set(ZEMB_PLAYER_CONFIGURATION_TEMPLATE
  ${PROJECT_SOURCE_DIR}/src/players/control/PlayerConfiguration.xml.in)
# The media part of the graph (the playback facade and what it drives).
set(ZEMB_PLAYER_MEDIA_GRAPH ${PROJECT_SOURCE_DIR}/src/players/control/media-graph.xml)

# zemb_player_configuration(OUTPUT): writes the configuration with the
# settings as they stand in the caller's scope, so a caller can point a
# program of its own at other servers by setting the variables first.
function(zemb_player_configuration output)
  foreach(var ZEMB_VERSION_SERVER ZEMB_VERSION_FILE ZEMB_REGISTRATION_SERVER ZEMB_REGISTRATION_PAGE
              ZEMB_PLAYER_VERSION ZEMB_SERVER_TYPE)
    if("${${var}}" MATCHES "[\"<>&]")
      message(FATAL_ERROR "${var} must not hold \" < > or &")
    endif()
  endforeach()
  if(NOT "${ZEMB_HTTP_SERVER_PORT}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "ZEMB_HTTP_SERVER_PORT must be a number")
  endif()
  set(ZEMB_MEDIA_GRAPH "")
  if(EXISTS ${ZEMB_PLAYER_MEDIA_GRAPH})
    file(READ ${ZEMB_PLAYER_MEDIA_GRAPH} ZEMB_MEDIA_GRAPH)
    # A fragment may open with its own XML declaration.
    string(REGEX REPLACE "^<\\?xml[^>]*\\?>[ \t\r\n]*" "" ZEMB_MEDIA_GRAPH "${ZEMB_MEDIA_GRAPH}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZEMB_PLAYER_MEDIA_GRAPH})
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZEMB_PLAYER_CONFIGURATION_TEMPLATE})
  configure_file(${ZEMB_PLAYER_CONFIGURATION_TEMPLATE} ${output} @ONLY)
endfunction()
