# The sample project of "make run" (scripts/run-main.sh): a small program makes it from the
# sample files here with the engine's own routines, and the stand-in player (the player program
# lies outside the system) is built as "yarvplayer.exe". Both go to <build>/sample/, away from
# the programs in <build>/bin, whose tests expect no player beside them; the run script puts the
# generator and the player side by side in a folder of its own.

set(corvantis_sample_dir ${CMAKE_BINARY_DIR}/sample)
add_executable(corvantis_sample_project ${CMAKE_CURRENT_LIST_DIR}/MakeSampleProject.cpp)
target_link_libraries(corvantis_sample_project PRIVATE corvantis_engine corvantis_qpdf)

add_executable(corvantis_sample_player ${PROJECT_SOURCE_DIR}/tests/engine/support/StandInPlayer.cpp)
set_target_properties(corvantis_sample_player PROPERTIES
  OUTPUT_NAME "yarvplayer.exe"
  RUNTIME_OUTPUT_DIRECTORY ${corvantis_sample_dir})

file(GLOB_RECURSE corvantis_sample_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/files/*)
set(corvantis_sample_project_file "${corvantis_sample_dir}/projects/Sample Catalog.qrn")
add_custom_command(
  OUTPUT ${corvantis_sample_project_file}
  COMMAND corvantis_sample_project ${CMAKE_CURRENT_LIST_DIR}/files
          "${corvantis_sample_dir}/Sample Catalog Files" ${corvantis_sample_project_file}
  DEPENDS corvantis_sample_project ${corvantis_sample_files}
  COMMENT "Making the sample project"
  VERBATIM)
add_custom_target(corvantis_sample ALL DEPENDS ${corvantis_sample_project_file} corvantis_sample_player yarvgenerator)
