#!/usr/bin/env bash
# Builds the fuzz harnesses of tests/fuzz with clang (libFuzzer, address and undefined-behaviour
# sanitizers) in their own build folder and runs each for a fixed time on its corpus.
#
# Usage: run-fuzz.sh [build folder] [seconds per harness] [harness...]
#   defaults: build-fuzz, 60 seconds, every harness (tests/fuzz/fuzz_<name>.cpp)
#   JOBS      parallel compile jobs (default: all cores)
#
# New inputs that widen the coverage stay in <build>/fuzz-corpus/<harness>; the seeds in the tree
# are only read. An input that crashes a harness or trips a sanitizer is copied into
# tests/fuzz/corpus/<harness>/ (so the test suite replays it from then on) and the run ends with
# exit code 1 after the remaining harnesses. Slow inputs and memory blow-ups are reported from
# <build>/fuzz-artifacts/<harness>/ and also fail the run.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-fuzz}"
seconds="${2:-60}"
shift $(( $# < 2 ? $# : 2 ))
jobs="${JOBS:-$(nproc)}"

if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  harnesses=()
  for f in "$root"/tests/fuzz/fuzz_*.cpp; do
    n="$(basename "$f" .cpp)"
    harnesses+=("${n#fuzz_}")
  done
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCORVANTIS_FUZZ=ON -DCORVANTIS_BUILD_TESTS=OFF -DCORVANTIS_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
targets=()
for h in "${harnesses[@]}"; do targets+=("fuzz_$h"); done
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

build="$(cd "$build" && pwd)"
# The harnesses keep their files in a private folder below TMPDIR: in memory where possible, as
# the registry store syncs every write to disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR="$(mktemp -d /dev/shm/corvantis-fuzz.XXXXXX)"
else
  TMPDIR="$(mktemp -d "$build/fuzz-tmp.XXXXXX")"
fi
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
failed=()
for h in "${harnesses[@]}"; do
  work="$build/fuzz-corpus/$h"
  artifacts="$build/fuzz-artifacts/$h"
  seeds="$root/tests/fuzz/corpus/$h"
  rm -rf "$artifacts"
  mkdir -p "$work" "$artifacts" "$seeds"
  echo "== fuzz_$h: $seconds s"
  status=0
  "$build/bin/fuzz_$h" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "$seeds" >"$build/fuzz-$h.log" 2>&1 || status=$?
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/fuzz-$h.log" || true
  found=("$artifacts"/*)
  if [ $status -ne 0 ] || [ -e "${found[0]}" ]; then
    failed+=("$h")
    echo "!! fuzz_$h found a fault (log: $build/fuzz-$h.log)"
    grep -E 'ERROR|SUMMARY|fuzz property broken|runtime error' "$build/fuzz-$h.log" | head -5 || true
    for a in "${found[@]}"; do
      [ -e "$a" ] || continue
      case "$(basename "$a")" in
        crash-*|leak-*)
          cp "$a" "$seeds/"
          echo "   kept $(basename "$a") in tests/fuzz/corpus/$h/";;
        *)
          echo "   see $a";;
      esac
    done
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "Fuzzing found nothing in: ${harnesses[*]}"
