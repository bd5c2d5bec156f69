# The Windows side: the icon tool on Windows programs (test_IconMod, no wine needed) and the
# Windows stub run under wine on publications made by the builder (test_WinStub, label "wine").
#
# Both need the cross-built Windows stub (CORVANTIS_WINDOWS_STUB) and skip their cases without
# it. The wine tests run in a prefix inside the build folder, made once by the test fixture
# "win_wineprefix"; without wine they skip. Every wine run has a time limit in the test itself,
# so a program that hangs (a message box waiting for a click) fails the test instead of
# blocking it. CI runs them with the rest; `ctest -L wine` runs them alone.
include(WindowsCross)
corvantis_add_tests(win LIBS corvantis_engine corvantis_stub corvantis_iconmod)

if(CORVANTIS_WINDOWS_STUB)
  set(win_standin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/standin-player-win.exe)
  corvantis_add_windows_program(corvantis_standin_player_win GUI
    OUTPUT ${win_standin}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/support/WinStandInPlayer.cpp
    LIBS -lshell32)
  foreach(win_test IN ITEMS win_test_IconMod win_test_WinStub)
    if(TARGET ${win_test})
      target_compile_definitions(${win_test} PRIVATE
        CORVANTIS_STUB_WIN_EXE="${CORVANTIS_STUB_WIN}"
        CORVANTIS_STANDIN_WIN_EXE="${win_standin}")
      add_dependencies(${win_test} yarvstub_win corvantis_standin_player_win iconmod)
    endif()
  endforeach()
  # The builder in the wine test carries the stubs and the icon tool as the generator does.
  if(TARGET win_test_WinStub)
    corvantis_add_resources(win_test_WinStub
      RESOURCE EXE_STUB BIN $<TARGET_FILE:yarvstub>
      RESOURCE EXE_STUB_WIN BIN ${CORVANTIS_STUB_WIN}
      RESOURCE EXE_ICONMOD BIN $<TARGET_FILE:iconmod>
      DEPENDS yarvstub yarvstub_win iconmod)
  endif()
endif()

find_program(CORVANTIS_WINE NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
if(NOT CORVANTIS_WINE)
  find_program(CORVANTIS_WINE NAMES wine64)
endif()
if(TARGET win_test_WinStub)
  set_tests_properties(win_test_WinStub PROPERTIES LABELS "wine" TIMEOUT 1200)
  if(CORVANTIS_WINE AND CORVANTIS_WINDOWS_STUB)
    set(win_prefix ${CMAKE_BINARY_DIR}/wineprefix)
    add_test(NAME win_wineprefix
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine-prefix.sh ${CORVANTIS_WINE} ${win_prefix})
    set_tests_properties(win_wineprefix PROPERTIES FIXTURES_SETUP wineprefix LABELS "wine" TIMEOUT 900)
    set_tests_properties(win_test_WinStub PROPERTIES
      FIXTURES_REQUIRED wineprefix
      ENVIRONMENT "CORVANTIS_WINE=${CORVANTIS_WINE};CORVANTIS_WINEPREFIX=${win_prefix}")
  endif()
endif()
