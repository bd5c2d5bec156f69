# Two commands for a fresh Debian 12 machine:
#   make run    installs what building and running need, builds the programs, and runs the main job
#   make test   installs that and what the tests need, builds everything, runs every test through
#               ctest, then builds the headless tests with the address and undefined-behaviour
#               sanitizers and runs them
#   make bench  installs what the benchmarks need and builds them (each is run by hand, bench/)
#   make fuzz   installs clang, builds the fuzz harnesses in build-fuzz and runs each for FUZZ_SECONDS
# Each installs through scripts/install-deps.sh with its group (run, test, bench, fuzz).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_HARNESSES ?=
# The main and the sanitizer build stop at the first compiler warning; WARNINGS_AS_ERRORS=OFF
# lets a build with warnings through.
WARNINGS_AS_ERRORS ?= ON

# What a target installs and builds; the targets below set them for their prerequisites.
DEPS ?= run
BUILD_TESTS ?= ON
BUILD_BENCH ?= ON

.PHONY: deps configure build check test test-sanitized run bench fuzz clean

run: DEPS = run
run: BUILD_TESTS = OFF
run: BUILD_BENCH = OFF
check test test-sanitized: DEPS = test
bench: DEPS = bench
fuzz: DEPS = fuzz

deps:
	bash scripts/install-deps.sh $(DEPS)

configure: deps
	cmake -S . -B $(BUILD) -DCORVANTIS_WARNINGS_AS_ERRORS=$(WARNINGS_AS_ERRORS) \
	  -DCORVANTIS_BUILD_TESTS=$(BUILD_TESTS) -DCORVANTIS_BUILD_BENCH=$(BUILD_BENCH) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

check: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-sanitized: deps
	CORVANTIS_WARNINGS_AS_ERRORS=$(WARNINGS_AS_ERRORS) bash scripts/test-sanitized.sh $(BUILD)-asan $(JOBS)

test: check test-sanitized

run: build
	bash scripts/run-main.sh $(BUILD)

bench: build

fuzz: deps
	JOBS=$(JOBS) bash scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_HARNESSES)

clean:
	rm -rf $(BUILD)
