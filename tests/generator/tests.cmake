# The generator's window tests (offscreen), and one screenshot of the main window under a
# virtual X server for people to look at.

corvantis_add_tests(generator LIBS corvantis_generator)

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
if(TARGET generator_test_YarvPublishStaged)
  add_dependencies(generator_test_YarvPublishStaged yarvgenerator corvantis_standin_player)
endif()
