# The front doors: `make run` and `make test`. Each sets up what it needs.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup configure build run test bench fuzz clean

all: build

setup:
	@bash scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@BUILD_DIR=$(BUILD_DIR) bash scripts/run

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	@bash scripts/bench

# The parsers of outside bytes under libFuzzer (a clang build of its own in
# build-fuzz/; FUZZ_SECONDS per target). Not part of `make test`.
fuzz: setup
	@bash scripts/fuzz

clean:
	rm -rf $(BUILD_DIR)
