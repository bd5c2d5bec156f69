# The headless road (open, save and deploy, publish, the single-file program): its tests carry the
# stub and the icon tool as embedded resources, as the generator does, and use a stand-in player
# of their own (tests/engine/support/StandInPlayer.cpp) that records how it was started.

add_executable(corvantis_standin_player ${CMAKE_CURRENT_LIST_DIR}/../engine/support/StandInPlayer.cpp)

include(RibbonTemplates)
foreach(road_test IN ITEMS engine_test_SelfExtractingExe engine_test_ThreadCopyDeployFiles
                            engine_test_ThreadSaveProject engine_test_Road engine_test_SaveFailureCause
                            engine_test_RoadRefresh engine_test_PublishJob engine_test_PublishRoute)
  if(TARGET ${road_test})
    corvantis_add_resources(${road_test}
      RESOURCE EXE_STUB BIN $<TARGET_FILE:yarvstub>
      RESOURCE EXE_ICONMOD BIN $<TARGET_FILE:iconmod>
      ${CORVANTIS_RIBBON_RESOURCES}
      DEPENDS yarvstub iconmod)
    add_dependencies(${road_test} corvantis_standin_player)
    # The stub's own ZIP reader checks what the builder writes.
    target_link_libraries(${road_test} PRIVATE corvantis_stub)
  endif()
endforeach()

# The publish benchmark loads the built stub and icon tool at run time, so they must be built.
function(corvantis_road_bench_dependencies)
  if(TARGET bench_publish)
    add_dependencies(bench_publish yarvstub iconmod corvantis_standin_player)
    if(TARGET yarvgenerator)
      add_dependencies(bench_publish yarvgenerator)
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL corvantis_road_bench_dependencies)

# The refresh test runs the sample project maker and the generator as processes of their own.
function(corvantis_road_sample_dependencies)
  foreach(program IN ITEMS corvantis_sample_project yarvgenerator)
    if(TARGET engine_test_RoadRefresh AND TARGET ${program})
      add_dependencies(engine_test_RoadRefresh ${program})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL corvantis_road_sample_dependencies)
