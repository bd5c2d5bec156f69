# Windows programs cross-built with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix,
# libz-mingw-w64-dev): the Windows stub and the Windows stand-ins of the tests.
#
# The option CORVANTIS_WINDOWS_STUB is on by default when the cross compiler, its resource
# compiler and its static zlib are found; a build without them works and carries no Windows stub.
# Turning it on without the tools is an error.
#
#   corvantis_windows_tools_found(<var>)
#   corvantis_add_windows_program(<target> OUTPUT <exe>
#       SOURCES <c++ files...> [DEPENDS <files...>] [INCLUDES <dirs...>]
#       [RC <resource script> [RC_INCLUDES <dirs...>]] [LIBS <libraries...>] [GUI])
#
# Each program is one compiler run over all its sources (they are few and small), statically
# linked (no mingw DLLs needed on the target PC), stripped, without time stamps so a rebuild
# gives the same bytes. DEPENDS lists headers and other inputs whose change rebuilds it. GUI
# makes a program of the Windows subsystem (no console window); otherwise a console program.

find_program(CORVANTIS_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix)
find_program(CORVANTIS_MINGW_WINDRES NAMES x86_64-w64-mingw32-windres)
find_file(CORVANTIS_MINGW_ZLIB libz.a PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH)

function(corvantis_windows_tools_found var)
  if(CORVANTIS_MINGW_CXX AND CORVANTIS_MINGW_WINDRES AND CORVANTIS_MINGW_ZLIB)
    set(${var} TRUE PARENT_SCOPE)
  else()
    set(${var} FALSE PARENT_SCOPE)
  endif()
endfunction()

corvantis_windows_tools_found(corvantis_windows_tools)
option(CORVANTIS_WINDOWS_STUB "Cross-build the Windows stub with mingw-w64" ${corvantis_windows_tools})
if(CORVANTIS_WINDOWS_STUB AND NOT corvantis_windows_tools)
  message(FATAL_ERROR "CORVANTIS_WINDOWS_STUB needs x86_64-w64-mingw32-g++-posix, x86_64-w64-mingw32-windres "
                      "and the mingw-w64 libz.a (scripts/install-deps.sh installs them)")
endif()

function(corvantis_add_windows_program target)
  cmake_parse_arguments(ARG "GUI" "OUTPUT;RC" "SOURCES;DEPENDS;INCLUDES;RC_INCLUDES;LIBS" ${ARGN})
  if(NOT ARG_OUTPUT OR NOT ARG_SOURCES)
    message(FATAL_ERROR "corvantis_add_windows_program(${target}): OUTPUT and SOURCES are needed")
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}.dir)
  file(MAKE_DIRECTORY ${work})

  set(objects)
  set(commands)
  if(ARG_RC)
    set(rc_flags)
    foreach(dir IN LISTS ARG_RC_INCLUDES)
      list(APPEND rc_flags -I ${dir})
    endforeach()
    set(res ${work}/resources.o)
    list(APPEND commands COMMAND ${CORVANTIS_MINGW_WINDRES} ${rc_flags} -O coff -i ${ARG_RC} -o ${res})
    list(APPEND objects ${res})
  endif()

  set(flags -std=c++20 -Os -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wformat=2
            -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections)
  if(CORVANTIS_WARNINGS_AS_ERRORS)
    list(APPEND flags -Werror)
  endif()
  foreach(dir IN LISTS ARG_INCLUDES)
    list(APPEND flags -I${dir})
  endforeach()
  set(link_flags -static -static-libgcc -static-libstdc++ -s -Wl,--gc-sections -Wl,--no-insert-timestamp)
  if(ARG_GUI)
    list(APPEND link_flags -mwindows)
  endif()
  list(APPEND commands COMMAND ${CORVANTIS_MINGW_CXX} ${flags} ${ARG_SOURCES} ${objects} ${link_flags}
                               -o ${ARG_OUTPUT} ${ARG_LIBS})

  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    ${commands}
    DEPENDS ${ARG_SOURCES} ${ARG_RC} ${ARG_DEPENDS}
    WORKING_DIRECTORY ${work}
    COMMENT "Cross-building the Windows program ${target}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
endfunction()
