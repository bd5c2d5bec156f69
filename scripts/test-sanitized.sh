#!/usr/bin/env bash
# Builds the headless tests (shared core, platform, engine, stub, the fuzz corpora) with the address and
# undefined-behaviour sanitizers in their own build folder and runs them.
# Usage: test-sanitized.sh <build folder> [jobs]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-asan}"
jobs="${2:-$(nproc)}"
pattern='^((shared_core|platform|engine|stub)_test_|fuzz_)'

# CORVANTIS_WARNINGS_AS_ERRORS=ON (as "make test" sets it) stops the build at the first warning.
cmake -S . -B "$build" -DCORVANTIS_SANITIZE=ON -DCORVANTIS_BUILD_BENCH=OFF \
  -DCORVANTIS_WARNINGS_AS_ERRORS="${CORVANTIS_WARNINGS_AS_ERRORS:-OFF}" ${CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" -j"$jobs" --target corvantis_headless_tests
cd "$build"
# A failed check stops the program at once; UBSan reports fail the test like ASan's.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest -R "$pattern" --output-on-failure -j"$jobs"
