# The front doors: `make run` and `make test`. Each sets up what it needs.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup configure build build-tests run test bench fuzz clean

all: build

setup:
	@bash scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@BUILD_DIR=$(BUILD_DIR) bash scripts/run

# The tests' own targets (unit tests, the harness, link checks, benchmarks)
# are built here, not by `make build` or `make run`.
build-tests: build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target ostrelin-tests

test: build-tests
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build-tests
	@bash scripts/bench

# The parsers of outside bytes under libFuzzer (a clang build of its own in
# build-fuzz/; FUZZ_SECONDS per target). `make test` builds the same targets
# as plain programs and runs each over its seeds once (fuzz.*).
fuzz: setup
	@bash scripts/fuzz

clean:
	rm -rf $(BUILD_DIR)
