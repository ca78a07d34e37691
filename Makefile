# The front door: `make run` builds KALO and solves a bundled puzzle,
# `make test` builds and runs every test, then again under the sanitizers.

BUILD     ?= build
ASAN      ?= build-asan
PUZZLE    ?= examples/send_more_money.txt
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_OPT ?=

.PHONY: all build run test test-release test-asan clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_OPT)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/kalo $(PUZZLE)

test: test-release test-asan

test-release: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DKALO_SANITIZE=ON $(CMAKE_OPT)
	cmake --build $(ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN)
