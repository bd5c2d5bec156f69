# The fuzz corpora replayed as tests: every file under tests/fuzz/corpus/<name> (seeds and every
# input a fuzz run found faults with) goes through the harness's entry point, built with the
# normal compiler and a small main in place of libFuzzer. One test per harness.
include(${CMAKE_CURRENT_LIST_DIR}/harnesses.cmake)
foreach(name IN LISTS CORVANTIS_FUZZ_HARNESSES)
  corvantis_add_fuzz_harness(fuzz_replay_${name} ${name} ${CORVANTIS_FUZZ_DIR}/ReplayMain.cpp)
  add_test(NAME fuzz_${name}
    COMMAND ${CORVANTIS_TEST_RUNNER} ${CMAKE_BINARY_DIR}/testenv/fuzz_${name}
            $<TARGET_FILE:fuzz_replay_${name}> ${CORVANTIS_FUZZ_DIR}/corpus/${name})
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz)
endforeach()
