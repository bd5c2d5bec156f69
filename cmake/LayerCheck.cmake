# The layer rules of the source tree, checked on every build (cmake -P, see shared/CMakeLists.txt):
#
#   1. The helper services (shared/core) and the engine (engine) include no Qt header: they are
#      headless and run in tools and tests without Qt.
#   2. They include no platform-internal header: those in platform/internal/, which only the
#      platform's own units use (the public platform headers are those directly in platform/).
#   3. They include no header of the system's own calls (<unistd.h>, <fcntl.h>, <sys/...>): every
#      such call lives in the platform library, behind its public functions.
#   4. The platform layer (everything under platform/) includes no header of a layer above it
#      (shared/, engine/, pdfviewer/, reader/, generator/).
#   5. A quoted include of a header of the tree names its folder from the source root
#      ("engine/PublishJob.h", never "PublishJob.h"), so that each include line shows its layer.
#
# Layers are told by folder: the first folder of an include's path is the layer it comes from.
#
# Usage: cmake -DCORVANTIS_LAYER_ROOT=<source folder> [-DCORVANTIS_LAYER_STAMP=<file>] -P LayerCheck.cmake
# Prints every offending include and fails; on success touches the stamp file, if given.

cmake_minimum_required(VERSION 3.25)

if(NOT CORVANTIS_LAYER_ROOT)
  message(FATAL_ERROR "LayerCheck.cmake: CORVANTIS_LAYER_ROOT is not set")
endif()
set(root ${CORVANTIS_LAYER_ROOT})

set(include_regex "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
# <QString>, <QtCore>, <QtCore/QString>, <QtWidgets/qwidget.h>
set(qt_regex "^(Q[A-Z][A-Za-z0-9]*|Qt[A-Za-z0-9]*(/.*)?)$")
# <unistd.h>, <fcntl.h>, <sys/stat.h>
set(system_call_regex "^(unistd\\.h|fcntl\\.h|sys/.+)$")

function(layer_files var)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found ${root}/${dir}/*.h ${root}/${dir}/*.hh ${root}/${dir}/*.hpp ${root}/${dir}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  list(SORT result)
  set(${var} ${result} PARENT_SCOPE)
endfunction()


set(violations 0)
macro(report file text)
  file(RELATIVE_PATH rel ${root} ${file})
  message("${rel}: ${text}")
  math(EXPR violations "${violations} + 1")
endmacro()


layer_files(headless_files shared/core engine)
foreach(file IN LISTS headless_files)
  file(STRINGS ${file} lines REGEX "${include_regex}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${include_regex}" _ "${line}")
    set(included "${CMAKE_MATCH_1}")
    if(included MATCHES "${qt_regex}")
      report(${file} "includes the Qt header <${included}>")
    elseif(included MATCHES "(^|/)internal/")
      report(${file} "includes the platform-internal header \"${included}\"")
    elseif(included MATCHES "${system_call_regex}")
      report(${file} "includes the system header <${included}>, which only the platform library uses")
    endif()
  endforeach()
endforeach()

layer_files(platform_files platform)
foreach(file IN LISTS platform_files)
  file(STRINGS ${file} lines REGEX "${include_regex}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${include_regex}" _ "${line}")
    set(included "${CMAKE_MATCH_1}")
    if(included MATCHES "^(shared|engine|pdfviewer|reader|generator)/")
      report(${file} "includes \"${included}\" of a layer above the platform")
    endif()
  endforeach()
endforeach()

layer_files(tree_files shared engine pdfviewer reader generator platform stub)
foreach(file IN LISTS tree_files)
  get_filename_component(folder ${file} DIRECTORY)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${include_regex}" _ "${line}")
    set(included "${CMAKE_MATCH_1}")
    if(NOT included MATCHES "/" AND EXISTS ${folder}/${included})
      report(${file} "includes \"${included}\" without its folder")
    endif()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "Layer check: ${violations} include(s) against the layer rules (cmake/LayerCheck.cmake)")
endif()
if(CORVANTIS_LAYER_STAMP)
  file(TOUCH ${CORVANTIS_LAYER_STAMP})
endif()
