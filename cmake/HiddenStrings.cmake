# Built-in keys, passwords and the maker's web addresses are build settings, never literals in the
# code. Included from shared/CMakeLists.txt after corvantis_core is defined.
#
# The host tool corvantis_hidden_string_maker (tools/HiddenStringMaker.cpp, built from
# corvantis_core) enciphers the settings into ${CORVANTIS_GENERATED_DIR}/HiddenStrings.h, which
# holds only their enciphered forms. The small library corvantis_hidden_strings carries that
# table; every target that links corvantis_core gets it, except the tool itself. At run time
# ZyHidden.h decodes the values (GetDatabasePassword(), GetHiddenString(id), ...).
#
# The defaults below are development values. Release builds set their own, for example
#   cmake -DCORVANTIS_DB_PASSWORD=... -DCORVANTIS_HIDDEN_DECODER_KEY=... -DCORVANTIS_HIDDEN_INNER_KEY=...
# Changing the database password makes existing project files unreadable.

set(CORVANTIS_HIDDEN_DECODER_KEY "Jsy3g2m3Ny3JH9IojKePunPdt1eJFgioO4cPkb7IY5ARQ0XGrR9zD4B5KvzR79B3IX9Vj"
  CACHE STRING "Decoder key text of the hidden strings (letters and digits; 69 by convention)")
set(CORVANTIS_HIDDEN_INNER_KEY "AbuxexgsPA8diSK2VTPezyxMe6peKJuq"
  CACHE STRING "Inner key of the hidden strings (kept enciphered under the decoder key)")
set(CORVANTIS_DB_PASSWORD "YWYz3GnvFBSIhYSRp85rmRnC"
  CACHE STRING "Password of the project database (project and data files); must not be empty")
set(CORVANTIS_SPECIAL_DEBUG_KEY "iuAHstXv3eOA2dinBdviHJC"
  CACHE STRING "Key of the log's special-debug level (letters and digits; empty: level stays off)")
# The help server's base address, without a trailing "/". The engine's settings record builds its
# default help link from it (GetHelpServerAddress()).
set(CORVANTIS_HELP_BASE_URL "https://help.corvantis.invalid"
  CACHE STRING "Base address of the help server")
set(CORVANTIS_HELP_FOLDER_URL "${CORVANTIS_HELP_BASE_URL}/onlinehelp/drellqrn/"
  CACHE STRING "Web address of the generator's online-help folder, ending in /")
set(CORVANTIS_PRODUCT_URL "https://www.corvantis.invalid/"
  CACHE STRING "Web address of the product's home page")
set(CORVANTIS_UPDATE_INFO_URL "https://www.corvantis.invalid/updates/"
  CACHE STRING "Web address of the update-information page")
set(CORVANTIS_KNOWLEDGE_BASE_URL "https://www.corvantis.invalid/support/"
  CACHE STRING "Web address of the knowledge-base page")
mark_as_advanced(CORVANTIS_HIDDEN_DECODER_KEY CORVANTIS_HIDDEN_INNER_KEY)

set(corvantis_hidden_settings
  CORVANTIS_HIDDEN_DECODER_KEY CORVANTIS_HIDDEN_INNER_KEY CORVANTIS_DB_PASSWORD
  CORVANTIS_SPECIAL_DEBUG_KEY CORVANTIS_HELP_BASE_URL CORVANTIS_HELP_FOLDER_URL CORVANTIS_PRODUCT_URL
  CORVANTIS_UPDATE_INFO_URL CORVANTIS_KNOWLEDGE_BASE_URL)

# The plain settings go to the tool through a file in the build folder (not on its command line,
# which build logs show). The file is rewritten only when a value changes.
set(corvantis_hidden_content "")
foreach(name IN LISTS corvantis_hidden_settings)
  if("${${name}}" MATCHES "[\r\n]")
    message(FATAL_ERROR "${name} must be a single line")
  endif()
  string(APPEND corvantis_hidden_content "${name}=@${name}@\n")
endforeach()
set(CORVANTIS_HIDDEN_SETTINGS_FILE ${CMAKE_BINARY_DIR}/hidden-strings/settings.txt)
file(CONFIGURE OUTPUT ${CORVANTIS_HIDDEN_SETTINGS_FILE} CONTENT "${corvantis_hidden_content}" @ONLY)

add_executable(corvantis_hidden_string_maker ${PROJECT_SOURCE_DIR}/tools/HiddenStringMaker.cpp)
target_link_libraries(corvantis_hidden_string_maker PRIVATE corvantis_core)
# The tool is built from corvantis_core before the table exists, so it must not get the table.
set_target_properties(corvantis_hidden_string_maker PROPERTIES CORVANTIS_WITHOUT_HIDDEN_STRINGS ON)

set(corvantis_hidden_header ${CORVANTIS_GENERATED_DIR}/HiddenStrings.h)
add_custom_command(
  OUTPUT ${corvantis_hidden_header}
  COMMAND corvantis_hidden_string_maker ${CORVANTIS_HIDDEN_SETTINGS_FILE} ${corvantis_hidden_header}
  DEPENDS corvantis_hidden_string_maker ${CORVANTIS_HIDDEN_SETTINGS_FILE}
  COMMENT "Enciphering the hidden strings"
  VERBATIM)

add_library(corvantis_hidden_strings STATIC
  ${PROJECT_SOURCE_DIR}/shared/core/builtin/ZyHiddenBuiltIn.cpp ${corvantis_hidden_header})
target_include_directories(corvantis_hidden_strings PRIVATE
  ${PROJECT_SOURCE_DIR} ${CORVANTIS_GENERATED_DIR})

target_link_libraries(corvantis_core INTERFACE
  "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:CORVANTIS_WITHOUT_HIDDEN_STRINGS>>>:corvantis_hidden_strings>")
