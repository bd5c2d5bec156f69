# The stub's tests use its units directly and run the built program, so they need both.
file(GLOB stub_test_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_*.cpp)
foreach(file IN LISTS stub_test_files)
  get_filename_component(stem ${file} NAME_WE)
  if(TARGET stub_${stem})
    target_link_libraries(stub_${stem} PRIVATE corvantis_stub)
    add_dependencies(stub_${stem} yarvstub)
  endif()
endforeach()
