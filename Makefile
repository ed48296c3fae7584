# A thin front door onto the CMake presets (CMakePresets.json).
#   make            build the optimised kelvo
#   make run        build kelvo alone (no tests) if needed, then run it:
#                   make run ARGS="-e '[hello]p'"
#   make test       build and run every test (g++ optimised, then clang with
#                   address and undefined-behaviour sanitizers, then the
#                   parallel paths under the thread sanitizer), then a short
#                   run of the fuzz targets in both fuzz builds: a line per
#                   suite, the output of what failed, the whole of it in
#                   build/test.log; the last line is the sum of them all,
#                   "N passed, N failed"
#   make fuzz       run the fuzz targets, under the address sanitizer and on
#                   kelvo's own GMP allocator: make fuzz FUZZ_SECONDS=600 FUZZ_WORKERS=4
#   make valgrind   build optimised, then run the end-to-end cases under
#                   valgrind's memcheck; not part of make test
#   make steady     run the tests that hang on timing (pseudo-terminals,
#                   signals, processes waited for) STEADY_ROUNDS=20 times in a
#                   row in the release and asan builds while busy processes
#                   keep every processor loaded; counts per test; not part of
#                   make test (taskset -c 0,1 make steady loads two)
#   make install    build, then install kelvo, its manual page, completions and
#                   guides, libkelvo and its header:
#                   make install PREFIX=/opt/kelvo DESTDIR=/stage
#   make package    build the Debian packages build/package/kelvo_*.deb,
#                   libkelvo1_*.deb and libkelvo-dev_*.deb, hardened
#   make lint       check formatting (clang-format) and static checks (clang-tidy)
#   make bench      build optimised, then time kelvo against the GMP floor and
#                   bc and python3, then measure the memory of many small
#                   numbers against python3 and the floor (bench/README.md);
#                   not a test
.DEFAULT_GOAL := build
.PHONY: build run test install package deps test-deps package-deps clean bench fuzz lint valgrind steady

KELVO := build/release/src/main/kelvo
# make run's tree, its log, and where the check of what is installed keeps
# what it found, so that it need not look twice (a test points them elsewhere).
RUN_BUILD ?= build/run
RUN_KELVO = $(RUN_BUILD)/src/main/kelvo
QUIET_LOG ?= build/.make-run.log
DEPS_STAMPS ?= build
PACKAGE_BUILD ?= build/package
# The flags dpkg-buildflags gives the packages: hardened by default.
DEB_BUILD_MAINT_OPTIONS ?= hardening=+all
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1
FUZZ_SMOKE_SECONDS ?= 30
FUZZ_ALLOCATOR_SMOKE_SECONDS ?= 15
# The largest single allocation the allocator build lets a fuzzed input make.
# The harness's memory budget keeps the values of an input under 1 MB and
# its output under 4 MB, so anything near this is a runaway.
FUZZ_MALLOC_LIMIT_MB ?= 256
VALGRIND_TIMEOUT ?= 900
STEADY_ROUNDS ?= 20

deps:
	@sh tools/ensure-deps.sh build $(DEPS_STAMPS)/.deps-build

test-deps:
	@sh tools/ensure-deps.sh test $(DEPS_STAMPS)/.deps-test

package-deps:
	@sh tools/ensure-deps.sh package $(DEPS_STAMPS)/.deps-package

build: deps
	@cmake --preset release
	@cmake --build --preset release

# Only the calculator is built, in a tree of its own without the tests, so
# nothing is needed beyond the build tools. When ninja has work to do (or the
# tree is new, or older than the presets), one line says that a build is
# under way on standard error and the build's output goes to a log, so
# standard output carries only kelvo's bytes; when it has none, nothing is
# run but kelvo. kelvo takes the place of the recipe's shell, so that no shell
# is left to die of a Ctrl-C that kelvo survives (make itself waits for
# kelvo, and ends as interrupted after it, with status 130).
run: deps
	@if [ ! -f $(RUN_BUILD)/build.ninja ] || [ CMakePresets.json -nt $(RUN_BUILD)/CMakeCache.txt ] \
	    || ! ninja -C $(RUN_BUILD) -n kelvo 2>/dev/null | grep -q 'no work to do'; then \
	  mkdir -p "$$(dirname $(QUIET_LOG))"; \
	  echo "building kelvo ... (log: $(QUIET_LOG))" >&2; \
	  { cmake --preset run -B $(RUN_BUILD) && cmake --build $(RUN_BUILD) --target kelvo; } >$(QUIET_LOG) 2>&1 \
	    || { cat $(QUIET_LOG) >&2; exit 1; }; \
	fi
	@exec $(RUN_KELVO) $(ARGS)

# Every suite runs even when one before it failed; the last line adds them up.
test: test-deps
	@python3 tools/run_tests.py --fuzz-seconds $(FUZZ_SMOKE_SECONDS) \
	  --allocator-fuzz-seconds $(FUZZ_ALLOCATOR_SMOKE_SECONDS) \
	  --malloc-limit-mb $(FUZZ_MALLOC_LIMIT_MB)

lint: test-deps
	@cmake --preset release
	@sh tools/lint.sh build/release

# Both fuzz targets side by side, FUZZ_SECONDS each (FUZZ_WORKERS processes
# per target), first under the address sanitizer, then on kelvo's own GMP
# allocator with libFuzzer's malloc limit; a failing input is left in
# build/fuzz/artifacts/ or build/fuzz-allocator/artifacts/.
fuzz: test-deps
	@cmake --preset fuzz
	@cmake --build --preset fuzz
	@sh tests/fuzz/run_fuzz.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_WORKERS)
	@cmake --preset fuzz-allocator
	@cmake --build --preset fuzz-allocator
	@FUZZ_MALLOC_LIMIT_MB=$(FUZZ_MALLOC_LIMIT_MB) \
	  sh tests/fuzz/run_fuzz.sh build/fuzz-allocator $(FUZZ_SECONDS) $(FUZZ_WORKERS)

# Every end-to-end case under memcheck, except those that set argv[0] (the
# program started is valgrind, so argv[0] cannot be chosen), a memory limit
# (valgrind's own memory would count against it) or a closed standard output
# (valgrind's log would take the descriptor). A memcheck error makes the case
# fail with status 99; the log of each run is kept in build/valgrind/.
valgrind: deps
	@command -v valgrind >/dev/null || { echo "make valgrind needs valgrind: apt-get install valgrind" >&2; exit 1; }
	@cmake --preset release
	@cmake --build --preset release --target kelvo
	@rm -rf build/valgrind && mkdir -p build/valgrind
	@python3 tests/e2e/run_cases.py --kelvo $(KELVO) --timeout $(VALGRIND_TIMEOUT) \
	  --wrapper "valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect --log-file=$(CURDIR)/build/valgrind/%p.log" \
	  tests/e2e/cases/*.case

steady: test-deps
	@python3 tools/steady.py --rounds $(STEADY_ROUNDS)

# DESTDIR, when set, is passed on through the environment.
install: build
	@cmake --install build/release --prefix "$(PREFIX)"

# The packages are built as the distribution builds its own, with the flags
# of dpkg-buildflags (fortified, with the stack protector, full RELRO and
# bind-now; g++ makes position-independent executables by default), in a
# tree of their own: binding every symbol at start costs a run that does
# little, so the optimised tree of the tests and benchmarks goes without.
# -ffile-prefix-map among them maps this folder away, one more the build
# tree (the compiler's folder, in the debugging data whose digest is the
# build ID), and the packages' dates come from the changelog: two builds
# make the same bytes, wherever their trees are.
package: package-deps
	@export DEB_BUILD_MAINT_OPTIONS='$(DEB_BUILD_MAINT_OPTIONS)'; \
	  cmake --preset package -B $(PACKAGE_BUILD) \
	    "-DCMAKE_CXX_FLAGS=$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS) -ffile-prefix-map=$(abspath $(PACKAGE_BUILD))=." \
	    "-DCMAKE_EXE_LINKER_FLAGS=$$(dpkg-buildflags --get LDFLAGS)" \
	    "-DCMAKE_SHARED_LINKER_FLAGS=$$(dpkg-buildflags --get LDFLAGS)"
	@cmake --build $(PACKAGE_BUILD) --target package

# bc is only a peer of the comparison; it is left out when it is missing.
bench: deps
	@sh tools/ensure-deps.sh bench $(DEPS_STAMPS)/.deps-bench
	@cmake --preset release
	@cmake --build --preset release --target kelvo kelvo_floor kelvo_memory_floor
	@python3 bench/run_bench.py --kelvo $(KELVO) --floor build/release/bench/kelvo_floor
	@python3 bench/memory_bench.py --kelvo $(KELVO) --floor build/release/bench/kelvo_memory_floor

clean:
	@rm -rf build
