# The layer rules (cmake/LayerCheck.cmake) on a small tree with known faults: every offending
# include is named, the allowed ones are not, and the check fails.
add_test(NAME layer_check_rules
  COMMAND ${CMAKE_COMMAND} -DCORVANTIS_LAYER_CHECK=${PROJECT_SOURCE_DIR}/cmake/LayerCheck.cmake
          -DCORVANTIS_LAYER_FIXTURE=${CMAKE_CURRENT_LIST_DIR}/data
          -P ${CMAKE_CURRENT_LIST_DIR}/LayerCheckTest.cmake)
