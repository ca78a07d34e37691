# The front door: `make run` builds KALO and solves a bundled puzzle,
# `make check` builds and runs the release tests (the quick loop), `make test`
# runs them again under the sanitizers and fuzzes for a minute (the gate).
# `make install PREFIX=dir` installs it, `make package` makes a Debian package.
# Each installs the Debian packages it needs that are missing first
# (tools/install-deps.sh: as root with apt-get, else it names them and stops).

BUILD     ?= build
ASAN      ?= build-asan
PUZZLE    ?= examples/send_more_money_nonzero.txt
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_OPT ?=
FUZZ      ?= build-fuzz
FUZZ_SECONDS ?= 600
PREFIX    ?= /usr/local
BENCH     ?= build-bench
TSAN      ?= build-tsan
COVERAGE  ?= build-coverage
CROSS     ?= build-cross
WASM      ?= build-wasm
WEB       ?= build-web
# Debian's architectures that `make test-cross` builds for and runs under
# qemu-user (the release architectures of Debian 12 and 13 but amd64);
# the gate takes the 32-bit and the big-endian one (HACKING says why no
# more).
CROSS_ARCHS ?= i386 armel armhf arm64 mips64el ppc64el riscv64 s390x
GATE_CROSS_ARCHS ?= i386 s390x

# The nested makes of the CMake build say nothing about directories.
MAKEFLAGS += --no-print-directory

.PHONY: all build configure run check test test-release test-asan check-tsan fuzz test-fuzz test-faults install \
        package bench bench-threads bench-scaling bench-setters bench-field coverage clean deps-test \
        test-cross test-cross-gate wasm-core test-wasm web bench-web parse-tables regen-cases

DEPS = bash tools/install-deps.sh

all: build

# With the tests: a folder that `make run` configured without them gets them.
configure:
	@$(DEPS) build test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKALO_TESTS=ON $(CMAKE_OPT)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix "$(abspath $(PREFIX))"

package: build
	cmake --build $(BUILD) --target package

# Only the program and its staged files (with the manifest): a folder it
# configures has no tests, so GoogleTest is not needed.
run:
	@$(DEPS) build
	@test -f $(BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKALO_TESTS=OFF $(CMAKE_OPT) >/dev/null
	@cmake --build $(BUILD) --target kalo_stage -j $(JOBS)
	$(BUILD)/bin/kalo "$(PUZZLE)"

check: test-release

test: deps-test test-release test-asan check-tsan test-fuzz test-cross-gate test-wasm

# Everything the gate needs, before its first step.
deps-test:
	@$(DEPS) build test fuzz test-cross-gate wasm-core web

test-release: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DKALO_SANITIZE=ON $(CMAKE_OPT)
	cmake --build $(ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

# The parallel walk, the keyboard and runs at once under ThreadSanitizer: the in-process
# search, keyboard, parallel and library tests, which start threads.
TSAN_TESTS ?= Search*:Keyboard*:Parallel*:Library*
check-tsan:
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALO_TSAN=ON $(CMAKE_OPT)
	cmake --build $(TSAN) -j $(JOBS) --target kalo_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  $(TSAN)/tests/kalo_tests --gtest_filter='$(TSAN_TESTS)' --gtest_brief=1

# Every failure point of the failure-point test (tests/faults), in the
# release and the sanitizer builds; the gate tries a sample of them.
test-faults: deps-test build
	KALO_FAULTS_ALL=1 KALO_FAULTS_JOBS=$(JOBS) ctest --test-dir $(BUILD) -R '^faults$$' --output-on-failure
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DKALO_SANITIZE=ON $(CMAKE_OPT)
	cmake --build $(ASAN) -j $(JOBS)
	KALO_FAULTS_ALL=1 KALO_FAULTS_JOBS=$(JOBS) ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  ctest --test-dir $(ASAN) -R '^faults$$' --output-on-failure

# Line and branch coverage of src/ by the release tests (gcovr): the
# figures in the summary, the lines that no test reaches in
# $(COVERAGE)/coverage.txt.  For finding what no test reaches, not a target.
coverage:
	@$(DEPS) build test coverage
	cmake -S . -B $(COVERAGE) -DCMAKE_BUILD_TYPE=Release -DKALO_COVERAGE=ON $(CMAKE_OPT)
	cmake --build $(COVERAGE) -j $(JOBS)
	find $(COVERAGE) -name '*.gcda' -delete
	GCOV_ERROR_FILE=$(abspath $(COVERAGE))/gcov-errors.log ctest --test-dir $(COVERAGE) --output-on-failure -j $(JOBS) || \
	  echo "coverage: some tests failed (above); a run as another user cannot write the counts"
	gcovr --root . --object-directory $(COVERAGE) --filter 'src/' --print-summary \
	  --output $(COVERAGE)/coverage.txt
	gcovr --root . --object-directory $(COVERAGE) --filter 'src/' --branches \
	  --output $(COVERAGE)/branches.txt >/dev/null
	@echo "coverage: lines not reached in $(COVERAGE)/coverage.txt, branches in $(COVERAGE)/branches.txt"

# Both fuzz targets, FUZZ_SECONDS split between them (clang and its fuzzer
# runtime), from the kept corpus fuzz/corpus; `make test` runs a one-minute
# smoke when the runtime is there, and then the pipeline target under
# ThreadSanitizer on every kept input and 20 seconds more.
fuzz:
	@$(DEPS) build fuzz
	bash fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

test-fuzz:
	@if bash fuzz/run.sh --check; then bash fuzz/run.sh $(FUZZ) 60 && bash fuzz/run.sh --tsan $(FUZZ)-tsan 20; \
	else echo "fuzz smoke skipped: clang's fuzzer runtime is missing"; fi

# The release program, the unit tests and the end-to-end cases (on one
# thread and on four) built with Debian's cross compilers and run under
# qemu-user, one build folder each under $(CROSS); see cmake/cross.sh.
test-cross:
	@$(DEPS) build test-cross
	JOBS=$(JOBS) CROSS_BUILD=$(CROSS) bash cmake/cross.sh $(CROSS_ARCHS)

test-cross-gate:
	JOBS=$(JOBS) CROSS_BUILD=$(CROSS) bash cmake/cross.sh $(GATE_CROSS_ARCHS)

# The core (every module but the terminal and the signals, and `run`
# without the start-up check) built with em++ for wasm32, and the examples
# run through it in node.  The gate runs it when em++ is installed.
# (Debian's emcc needs node to find acorn in /usr/share/nodejs.)
wasm-core: export NODE_PATH := /usr/share/nodejs
wasm-core:
	@$(DEPS) wasm-core
	emcmake cmake -S . -B $(WASM) -DCMAKE_BUILD_TYPE=Release $(CMAKE_OPT) >/dev/null
	cmake --build $(WASM) -j $(JOBS)
	bash tests/wasm/smoke.sh $(WASM)/kalo_wasm.js .

test-wasm:
	@if command -v em++ >/dev/null; then $(MAKE) wasm-core; \
	else echo "wasm core skipped: em++ is missing (package emscripten)"; fi

# The page: the core and engine.cc built with em++, and web/build.mjs,
# which puts them with the page's own files into one $(WEB)/site/index.html
# (it opens from a file: address too).  The browser tests (web/test) are a
# CTest test where headless Chromium is installed.
web: export NODE_PATH := /usr/share/nodejs
web:
	@$(DEPS) web
	emcmake cmake -S . -B $(WEB)/wasm -DCMAKE_BUILD_TYPE=Release $(CMAKE_OPT) >/dev/null
	cmake --build $(WEB)/wasm -j $(JOBS) --target kalo_engine
	node web/build.mjs $(WEB)/wasm/web/kalo_engine.js $(WEB)/wasm/web/kalo_engine.wasm examples $(WEB)/site

# KALO against peer solvers and the walk's own limit, written to
# bench/RESULTS.md (never part of `make test`; installs what it needs).
bench:
	bash bench/run.sh $(BENCH)

# Only the parallel section of bench/RESULTS.md: every core against one
# thread (needs hyperfine; the rest of the file is kept).
bench-threads:
	bash bench/run.sh --threads $(BENCH)

# The parse tables again from the grammar (src/parse/grammar.txt).
parse-tables: configure
	cmake --build $(BUILD) --target kalo_make_parse_tables
	$(BUILD)/tools/kalo_make_parse_tables src/parse/grammar.txt src/parse/grammar_tables.h

# The expected files of tests/cases and the examples shown in the README and
# the manual page written again from the built program, on one thread, and
# their changes shown for review: committing them is the developer's call.
regen-cases: build
	KALO_THREADS=1 $(BUILD)/tests/e2e/kalo_e2e --write $(BUILD)/bin/kalo . tests/cases
	perl tests/docs/docs_test.pl write-examples . $(BUILD)/bin/kalo
	@git diff --stat -- tests/cases README.md docs/kalo.1
	@git --no-pager diff -- tests/cases README.md docs/kalo.1

# Only the input-scaling table of bench/RESULTS.md (large generated puzzles:
# MB/s and peak memory per input byte); BENCH_BASELINE=commit runs that
# commit's KALO beside this one.
bench-scaling:
	bash bench/run.sh --scaling $(BENCH)

# Only the section "For puzzle setters" of bench/RESULTS.md: the library's
# solves without report text, the batch check against unique.c, and
# make_puzzles.py on one core, every core and a local Dask cluster
# (bench/api/setters.sh; BENCH_BASELINE=commit counts the default path's
# instructions beside that commit's).
bench-setters: build
	bash bench/api/setters.sh $(BUILD) bench/RESULTS.md

# Only the field collection's section of bench/RESULTS.md: about 40,000
# generated puzzles like the field's, every answer checked by an exact
# solver of their own, timed in process and one process per puzzle beside
# BENCH_FIELD_BASE (default c42b88c, the code before that work).
bench-field:
	bash bench/run.sh --field $(BENCH)

# Only the browser section of bench/RESULTS.md: the page's cold load and
# size, and the suite's puzzles in it against z3-solver and clingo-wasm in
# the same headless Chromium (bench/web; BENCH_PEER_LIMIT seconds a run).
bench-web: web build
	cd bench/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund
	node bench/web/run.mjs $(WEB)/site $(BUILD)/bin/kalo --write

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN) $(FUZZ) $(FUZZ)-tsan $(BENCH) $(CROSS) $(WASM) $(COVERAGE) $(WEB)
