cmake_minimum_required(VERSION 3.25)

# Runs the layer check on the fixture tree in data/ and compares what it reports.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DCORVANTIS_LAYER_ROOT=${CORVANTIS_LAYER_FIXTURE} -P ${CORVANTIS_LAYER_CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
message("${text}")
if(result EQUAL 0)
  message(FATAL_ERROR "The layer check passed a tree with faults")
endif()
set(expected
  "shared/core/UsesQt.cpp: includes the Qt header <QString>"
  "shared/core/UsesQt.cpp: includes the Qt header <QtCore/QObject>"
  "engine/UsesInternal.cpp: includes the platform-internal header \"platform/internal/PlatformLogLine.h\""
  "engine/UsesInternal.cpp: includes the platform-internal header \"internal/Other.h\""
  "platform/UsesUpper.cpp: includes \"shared/core/ZyLog.h\" of a layer above the platform"
  "platform/UsesUpper.cpp: includes \"pdfviewer/ViewerThing.h\" of a layer above the platform"
  "engine/BareName.cpp: includes \"Sibling.h\" without its folder"
  "engine/UsesViewer.cpp: includes \"pdfviewer/ViewerThing.h\" of a layer engine/ does not build on"
  "shared/core/UsesSystemCalls.cpp: includes the system header <unistd.h>"
  "shared/core/UsesSystemCalls.cpp: includes the system header <fcntl.h>"
  "shared/core/UsesSystemCalls.cpp: includes the system header <sys/stat.h>"
  "engine/CircleA: is included back by a unit it includes"
  "engine/CircleB: is included back by a unit it includes"
  "Layer check: 13 include(s)")
foreach(line IN LISTS expected)
  string(FIND "${text}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Missing from the report: ${line}")
  endif()
endforeach()
foreach(clean IN ITEMS "Clean.cpp" "OnTopOfCircle" "\"engine/Sibling.h\"" "\"platform/PlatformLog.h\"" "<vector>" "<string>" "<zlib.h>" "<qpdf/QPDF.hh>")
  string(FIND "${text}" "${clean}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "Reported although allowed: ${clean}")
  endif()
endforeach()
