# Two commands for a fresh Debian 12 machine:
#   make run    installs what is missing, builds, and runs the main job
#   make test   installs what is missing, builds, and runs every test through ctest
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build test run clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

run: build
	bash scripts/run-main.sh $(BUILD)

clean:
	rm -rf $(BUILD)
