# The fuzz harnesses (fuzz_<name>.cpp) and what each links. Shared by the replay tests of the
# regular build (tests.cmake) and the libFuzzer build (CMakeLists.txt, CORVANTIS_FUZZ).
set(CORVANTIS_FUZZ_HARNESSES zip config videolist registry icon pe media texttable pdfsecuring stubrecord)
set(CORVANTIS_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

set(corvantis_fuzz_libs_zip corvantis_stub ZLIB::ZLIB)
set(corvantis_fuzz_libs_config corvantis_engine)
set(corvantis_fuzz_libs_videolist corvantis_engine)
set(corvantis_fuzz_libs_registry corvantis_core)
set(corvantis_fuzz_libs_icon corvantis_iconmod)
set(corvantis_fuzz_libs_pe corvantis_iconmod)
set(corvantis_fuzz_libs_media yarvcrypt)
set(corvantis_fuzz_libs_texttable corvantis_core)
set(corvantis_fuzz_libs_pdfsecuring corvantis_engine corvantis_qpdf)
set(corvantis_fuzz_libs_stubrecord corvantis_stub ZLIB::ZLIB)

# corvantis_add_fuzz_harness(<target> <name> [sources...]): an executable of the harness <name>
# and the extra sources (the replay main, or none for libFuzzer's own).
function(corvantis_add_fuzz_harness target name)
  add_executable(${target} ${CORVANTIS_FUZZ_DIR}/fuzz_${name}.cpp ${ARGN})
  target_include_directories(${target} PRIVATE ${CORVANTIS_FUZZ_DIR})
  target_link_libraries(${target} PRIVATE ${corvantis_fuzz_libs_${name}})
endfunction()
