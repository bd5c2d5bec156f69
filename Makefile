# Two commands for a fresh Debian 12 machine:
#   make run    installs what is missing, builds, and runs the main job
#   make test   installs what is missing, builds, runs every test through ctest, then builds the
#               headless tests with the address and undefined-behaviour sanitizers and runs them
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build check test test-sanitized run clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

check: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-sanitized: deps
	bash scripts/test-sanitized.sh $(BUILD)-asan $(JOBS)

test: check test-sanitized

run: build
	bash scripts/run-main.sh $(BUILD)

clean:
	rm -rf $(BUILD)
