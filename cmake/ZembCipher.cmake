# Cipher settings and the enciphered built-in configuration.
#
# The key texts and seed texts the player uses are build settings: their
# defaults below are the values the program ships with. They reach the code
# only through the generated header ZembCipherSettings.h in the build folder.
# Make a new key text with the developer program `new-key-text`.

set(ZEMB_DEFAULT_KEY_TEXT
  "zmyUW5Cgiq6-yjV22Iyf0byQQzPuj9W_7AMH4MjIGGfe0lt2EdbTSO6RmkNpNcZRJ88dHRcF50HssiYifAcsV3WFjZTTv1y3-lbtAV"
  CACHE STRING "Key text of the built-in configuration (102 base64url characters)")
set(ZEMB_DATABASE_KEY_TEXT
  "kJhgU9isir-WPIws0y0hQA2sE3FWJStYZSXR8Cz_ME8j4mgei7pf9EETCQjKnRvz9Le7dDqGLBjOvpomp5VcBTQNK75ftNQMTqE2As"
  CACHE STRING "Key text of the settings database (102 base64url characters)")
set(ZEMB_DATABASE_SEED_TEXT "dyljxA0YOsIA6ELHtW_TViKGgFueGmyH"
  CACHE STRING "Seed text handed to every enciphering of the settings database (32 characters)")
set(ZEMB_REQUEST_KEY_TEXT
  "0FDXtLhS3g3Pvp6YrqmBfogId8joCH9rOL_oz7F5u6VmlZ1ovwJjqynv5NDQYd6eptjaPQJPDB4gRq8jUkj6QmfIPLpZgj748EskC7"
  CACHE STRING "Key text that enciphers requests to the server (102 base64url characters)")
set(ZEMB_REPLY_KEY_TEXT
  "n8mPQCr8f0wOTFJn14slr6eF6YqRmQa4X4aJR0OFZLOQfiR-DZRNAg7XrBWRhxi8GSHi2A5LrTASJMkoBHnyhoRvuWeHcO0I-TeDAe"
  CACHE STRING "Key text that deciphers replies of the server (102 base64url characters)")
set(ZEMB_MESSAGE_SEED_TEXT "IYuxcqaZmQU-QtCZyhrJqzrEaWI06SuFYiBlO0bGdoBIn9CCi"
  CACHE STRING "Seed text handed to every enciphered server request (49 characters)")
set(ZEMB_CLIENT_ID "72040" CACHE STRING "Client id of the server key set (five digits)")

# A key text holds 76 bytes: 25 groups of four characters and a final group
# of two, whose first digit is at most 3 (A to D).
foreach(var ZEMB_DEFAULT_KEY_TEXT ZEMB_DATABASE_KEY_TEXT ZEMB_REQUEST_KEY_TEXT ZEMB_REPLY_KEY_TEXT)
  if(NOT "${${var}}" MATCHES "^[A-Za-z0-9_-]+[A-D][A-Za-z0-9_-]$")
    message(FATAL_ERROR "${var} is not a key text: it must be 102 characters of A-Z a-z 0-9 - _")
  endif()
  string(LENGTH "${${var}}" length)
  if(NOT length EQUAL 102)
    message(FATAL_ERROR "${var} is not a key text: it has ${length} characters, not 102")
  endif()
endforeach()
foreach(var ZEMB_DATABASE_SEED_TEXT ZEMB_MESSAGE_SEED_TEXT)
  if(NOT "${${var}}" MATCHES "^[A-Za-z0-9_-]+$")
    message(FATAL_ERROR "${var} must be made of A-Z a-z 0-9 - _")
  endif()
endforeach()
if(NOT "${ZEMB_CLIENT_ID}" MATCHES "^[0-9][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "ZEMB_CLIENT_ID must be five digits")
endif()

set(ZEMB_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/ZembCipherSettings.h.in
  ${ZEMB_GENERATED_DIR}/ZembCipherSettings.h @ONLY)

# zemb_embed_enciphered_config(TARGET XML_FILE [SYMBOL NAME])
# Enciphers XML_FILE with the default key at build time and adds a generated
# source to TARGET that defines `extern const char NAME[]`, the base64url
# text of the cipher stream (NAME defaults to zembEncipheredConfiguration,
# declared in tools/security/EncipheredConfiguration.h). A changed XML file
# or a changed key rebuilds it.
function(zemb_embed_enciphered_config target xml_file)
  cmake_parse_arguments(ARG "" "SYMBOL" "" ${ARGN})
  if(NOT ARG_SYMBOL)
    set(ARG_SYMBOL zembEncipheredConfiguration)
  endif()
  get_filename_component(xml_path "${xml_file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/enciphered/${ARG_SYMBOL}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/enciphered
    COMMAND encipher-config ${xml_path} ${output} ${ARG_SYMBOL}
    DEPENDS encipher-config ${xml_path}
    COMMENT "Enciphering ${xml_file} into ${ARG_SYMBOL}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
