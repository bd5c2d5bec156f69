# The document reader MoskPDFViewer: start-up, data file, viewer window, write-back.
if(TARGET corvantis_reader)
  corvantis_add_tests(reader LIBS corvantis_reader corvantis_sqlcipher)
  # The process tests run the built program.
  foreach(test IN ITEMS reader_test_MoskPDFViewerProgram)
    if(TARGET ${test})
      add_dependencies(${test} MoskPDFViewer)
    endif()
  endforeach()
endif()

# Flows that depend on the real window (its default maximised size, placement by the window
# manager) run in a virtual X session with openbox: window_*.cpp, each a program of its own.
if(TARGET corvantis_reader)
  file(GLOB reader_window_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/window_*.cpp)
  foreach(file IN LISTS reader_window_tests)
    get_filename_component(stem ${file} NAME_WE)
    set(name reader_${stem})
    add_executable(${name} ${file})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE corvantis_reader corvantis_sqlcipher corvantis_testsupport Qt6::Test
                                          GTest::gtest_main)
    add_test(NAME ${name}
      COMMAND ${CORVANTIS_TEST_RUNNER} ${CMAKE_BINARY_DIR}/testenv/${name}
              ${PROJECT_SOURCE_DIR}/tests/with-window-manager.sh $<TARGET_FILE:${name}>)
  endforeach()
endif()
