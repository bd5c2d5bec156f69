# The version words of the programs (major, minor, release, build), taken from the project
# version. They go into a generated header that AppVersionRecord.cpp turns into the marked
# version record of every executable that links corvantis_core.
foreach(part MAJOR MINOR PATCH TWEAK)
  set(value "${PROJECT_VERSION_${part}}")
  if(value STREQUAL "")
    set(value 0)
  endif()
  set(CORVANTIS_VERSION_${part} ${value})
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/AppVersion.h.in ${CORVANTIS_GENERATED_DIR}/AppVersion.h @ONLY)

# corvantis_link_version_record(<target>): makes the linker keep the version record in every
# executable that links <target>, although no code refers to it.
function(corvantis_link_version_record target)
  target_link_options(${target} INTERFACE "LINKER:--undefined=CorvantisVersionRecord")
endfunction()
