# Two commands for a fresh Debian 12 machine:
#   make run    installs what is missing, builds, and runs the main job
#   make test   installs what is missing, builds, runs every test through ctest, then builds the
#               headless tests with the address and undefined-behaviour sanitizers and runs them
#   make fuzz   builds the fuzz harnesses with clang in build-fuzz and runs each for FUZZ_SECONDS
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_HARNESSES ?=
# The main and the sanitizer build stop at the first compiler warning; WARNINGS_AS_ERRORS=OFF
# lets a build with warnings through.
WARNINGS_AS_ERRORS ?= ON

.PHONY: deps configure build check test test-sanitized run fuzz clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCORVANTIS_WARNINGS_AS_ERRORS=$(WARNINGS_AS_ERRORS) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

check: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-sanitized: deps
	CORVANTIS_WARNINGS_AS_ERRORS=$(WARNINGS_AS_ERRORS) bash scripts/test-sanitized.sh $(BUILD)-asan $(JOBS)

test: check test-sanitized

run: build
	bash scripts/run-main.sh $(BUILD)

fuzz: deps
	JOBS=$(JOBS) bash scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_HARNESSES)

clean:
	rm -rf $(BUILD)
