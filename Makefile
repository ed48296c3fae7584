# A thin front door onto the CMake presets (CMakePresets.json).
#   make            build the optimised kelvo
#   make run        build if needed, then run it: make run ARGS="-e '[hello]p'"
#   make test       build and run every test (g++ optimised, then clang with
#                   address and undefined-behaviour sanitizers)
#   make install    build, then install kelvo, its manual page, libkelvo and
#                   its header: make install PREFIX=/opt/kelvo DESTDIR=/stage
#   make package    build the Debian package build/release/kelvo_*.deb
.DEFAULT_GOAL := build
.PHONY: build run test install package deps test-deps package-deps clean

KELVO := build/release/src/main/kelvo
PREFIX ?= /usr/local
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
	@cmake --preset asan
	@cmake --build --preset asan
	@ctest --preset asan

# DESTDIR, when set, is passed on through the environment.
install: build
	@cmake --install build/release --prefix "$(PREFIX)"

package: package-deps build
	@cmake --build --preset release --target package

clean:
	@rm -rf build
