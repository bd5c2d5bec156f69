# The generator's window tests (offscreen), and one screenshot of the main window under a
# virtual X server for people to look at.

corvantis_add_tests(generator LIBS corvantis_generator corvantis_qpdf)

find_program(CORVANTIS_XVFB_RUN xvfb-run)
if(CORVANTIS_XVFB_RUN AND TARGET corvantis_generator)
  add_executable(generator_screenshot_MainWindow ${CMAKE_CURRENT_LIST_DIR}/screenshot_MainWindow.cpp)
  set_target_properties(generator_screenshot_MainWindow PROPERTIES AUTOMOC ON)
  target_link_libraries(generator_screenshot_MainWindow PRIVATE corvantis_generator corvantis_testsupport
                        GTest::gtest_main)
  # The picture is written into the test's own environment folder.
  set(shot_root ${CMAKE_BINARY_DIR}/testenv/generator_screenshot_MainWindow)
  add_test(NAME generator_screenshot_MainWindow
    COMMAND ${CORVANTIS_XVFB_RUN} -a -s "-screen 0 1280x900x24"
            ${CORVANTIS_TEST_RUNNER} ${shot_root}
            env QT_QPA_PLATFORM=xcb CORVANTIS_SCREENSHOT=${shot_root}/main-window.png
            $<TARGET_FILE:generator_screenshot_MainWindow>)
  set_tests_properties(generator_screenshot_MainWindow PROPERTIES LABELS "screenshot")
endif()

# The unattended runs start the built generator, which copies the stand-in player.
if(TARGET generator_test_YarvPublishProcess)
  add_dependencies(generator_test_YarvPublishProcess yarvgenerator corvantis_standin_player)
endif()
if(TARGET generator_test_YarvRealSizeProject)
  add_dependencies(generator_test_YarvRealSizeProject yarvgenerator corvantis_standin_player)
endif()
if(TARGET generator_test_YarvUnattendedFailures)
  add_dependencies(generator_test_YarvUnattendedFailures yarvgenerator corvantis_standin_player)
endif()
if(TARGET generator_test_YarvPerFileDataFiles)
  add_dependencies(generator_test_YarvPerFileDataFiles yarvgenerator yarvstub corvantis_standin_player)
endif()

# The window flows publish for real (the stub and the icon tool as the generator carries them)
# and start the built reader and generator on the result.
if(TARGET generator_test_YarvFlows)
  corvantis_add_resources(generator_test_YarvFlows
    RESOURCE EXE_STUB BIN ${CORVANTIS_STUB_STRIPPED}
    RESOURCE EXE_ICONMOD BIN $<TARGET_FILE:iconmod>
    DEPENDS yarvstub iconmod)
  add_dependencies(generator_test_YarvFlows yarvgenerator MoskPDFViewer corvantis_standin_player)
endif()

# Every page in English and German under a virtual X server: no text cut off, none overlapping.
if(CORVANTIS_XVFB_RUN AND TARGET corvantis_generator)
  add_executable(generator_screenshot_Layout ${CMAKE_CURRENT_LIST_DIR}/screenshot_Layout.cpp)
  set_target_properties(generator_screenshot_Layout PROPERTIES AUTOMOC ON)
  target_link_libraries(generator_screenshot_Layout PRIVATE corvantis_generator corvantis_testsupport
                        GTest::gtest_main)
  set(layout_root ${CMAKE_BINARY_DIR}/testenv/generator_screenshot_Layout)
  add_test(NAME generator_screenshot_Layout
    COMMAND ${CORVANTIS_XVFB_RUN} -a -s "-screen 0 1280x900x24"
            ${CORVANTIS_TEST_RUNNER} ${layout_root}
            env QT_QPA_PLATFORM=xcb CORVANTIS_SCREENSHOT_DIR=${layout_root}
            $<TARGET_FILE:generator_screenshot_Layout>)
  set_tests_properties(generator_screenshot_Layout PROPERTIES LABELS "screenshot")
endif()
if(TARGET generator_test_YarvPublishStaged)
  add_dependencies(generator_test_YarvPublishStaged yarvgenerator corvantis_standin_player)
endif()
# The runs killed in the middle and the project file's mode and link start the built generator.
if(TARGET generator_test_YarvPrivateCopies)
  add_dependencies(generator_test_YarvPrivateCopies yarvgenerator corvantis_standin_player)
endif()
# The command line of the built generator, with and without a display.
if(TARGET generator_test_YarvCommandLine)
  add_dependencies(generator_test_YarvCommandLine yarvgenerator corvantis_standin_player)
endif()

# Flows in the generator's own program block under a window manager (tests/with-window-manager.sh):
# real message boxes and real clicks.
find_package(Qt6 QUIET COMPONENTS Test)
if(CORVANTIS_XVFB_RUN AND TARGET corvantis_generator AND TARGET Qt6::Test)
  file(GLOB window_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/window_*.cpp)
  foreach(file IN LISTS window_tests)
    get_filename_component(stem ${file} NAME_WE)
    set(name generator_${stem})
    add_executable(${name} ${file})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE corvantis_generator corvantis_testsupport Qt6::Test GTest::gtest_main)
    add_test(NAME ${name}
      COMMAND ${CORVANTIS_TEST_RUNNER} ${CMAKE_BINARY_DIR}/testenv/${name}
              ${CMAKE_SOURCE_DIR}/tests/with-window-manager.sh $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS "window-manager")
    add_dependencies(${name} yarvgenerator corvantis_standin_player)
  endforeach()
endif()
