# A thin front door onto the CMake presets (CMakePresets.json).
#   make            build the optimised kelvo
#   make run        build if needed, then run it: make run ARGS="-e '[hello]p'"
#   make test       build and run every test (g++ optimised, then clang with
#                   address and undefined-behaviour sanitizers, then the
#                   parallel paths under the thread sanitizer), then a short
#                   run of the fuzz targets
#   make fuzz       run the fuzz targets: make fuzz FUZZ_SECONDS=600 FUZZ_WORKERS=4
#   make install    build, then install kelvo, its manual page, libkelvo and
#                   its header: make install PREFIX=/opt/kelvo DESTDIR=/stage
#   make package    build the Debian package build/release/kelvo_*.deb
#   make lint       check formatting (clang-format) and static checks (clang-tidy)
#   make bench      build optimised, then time kelvo against the GMP floor and
#                   bc and python3 (bench/README.md); not a test
.DEFAULT_GOAL := build
.PHONY: build run test install package deps test-deps package-deps clean bench fuzz lint

KELVO := build/release/src/main/kelvo
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1
FUZZ_SMOKE_SECONDS ?= 30
QUIET_LOG := build/.make-run.log

deps:
	@sh tools/ensure-deps.sh build

test-deps:
	@sh tools/ensure-deps.sh test

package-deps:
	@sh tools/ensure-deps.sh package

build: deps
	@cmake --preset release
	@cmake --build --preset release

# Build output goes to a log, so standard output carries only kelvo's bytes.
run: deps
	@mkdir -p build
	@{ cmake --preset release && cmake --build --preset release; } >$(QUIET_LOG) 2>&1 \
	  || { cat $(QUIET_LOG) >&2; exit 1; }
	@$(KELVO) $(ARGS)

test: test-deps
	@cmake --preset release
	@cmake --build --preset release
	@ctest --preset release
	@sh tools/lint.sh build/release
	@cmake --preset asan
	@cmake --build --preset asan
	@ctest --preset asan
	@cmake --preset tsan
	@cmake --build --preset tsan
	@ctest --preset tsan
	@cmake --preset fuzz
	@cmake --build --preset fuzz
	@sh tests/fuzz/run_fuzz.sh build/fuzz $(FUZZ_SMOKE_SECONDS)

lint: test-deps
	@cmake --preset release
	@sh tools/lint.sh build/release

# Both fuzz targets side by side, FUZZ_SECONDS each (FUZZ_WORKERS processes
# per target); a failing input is left in build/fuzz/artifacts/.
fuzz: test-deps
	@cmake --preset fuzz
	@cmake --build --preset fuzz
	@sh tests/fuzz/run_fuzz.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_WORKERS)

# DESTDIR, when set, is passed on through the environment.
install: build
	@cmake --install build/release --prefix "$(PREFIX)"

package: package-deps build
	@cmake --build --preset release --target package

# bc is only a peer of the comparison; it is left out when it is missing.
bench: deps
	@sh tools/ensure-deps.sh bench
	@cmake --preset release
	@cmake --build --preset release --target kelvo kelvo_floor
	@python3 bench/run_bench.py --kelvo $(KELVO) --floor build/release/bench/kelvo_floor

clean:
	@rm -rf build
