# Helpers shared by the project's CMake files.

# Directory for headers generated at build time (build settings, resource tables).
set(CORVANTIS_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${CORVANTIS_GENERATED_DIR})

# corvantis_glob(<var> <dir>...) collects the *.cpp files directly inside the given folders.
function(corvantis_glob var)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  list(SORT result)
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# Version words of the programs and the marked version record (cmake/AppVersion.cmake).
include(AppVersion)

# Embedded resource tables of the programs (cmake/Resources.cmake).
include(Resources)
