# Two entry points: `make run` and `make test`; a bare `make` builds. Each
# installs what the build needs on a Debian 12 machine first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Each fuzz target's run in `make test`; the targets run side by side, as
# many at once as there are cores, so the stage takes half a minute for every
# round of them.
FUZZ_SECONDS ?= 30
# The file writer's portable path is built and its tests run too (0: not).
PORTABLE_FILES ?= 1

.PHONY: all deps configure build run test format asan clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/bin/Dazozuvi

# Every stage, timed; scripts/make-test.sh says which.
test:
	@BUILD_DIR='$(BUILD_DIR)' JOBS='$(JOBS)' CMAKE_FLAGS='$(CMAKE_FLAGS)' FUZZ_SECONDS='$(FUZZ_SECONDS)' \
	  PORTABLE_FILES='$(PORTABLE_FILES)' bash scripts/make-test.sh

# Sanitizer build in its own folder: make asan
asan:
	$(MAKE) test BUILD_DIR=build-asan CMAKE_FLAGS="-DZIDIVO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug" FUZZ_SECONDS=0

format:
	@bash scripts/check-format.sh --fix

clean:
	rm -rf $(BUILD_DIR) build-asan build-fuzz build-portable
