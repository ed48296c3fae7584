#!/bin/sh
# Checks for what the build and the tests need; installs what is missing with
# apt-get when run as root, otherwise prints the one line to run and fails.
# Everything goes to standard error, so `make -s run` shows only kelvo's output.
missing=""

has_command() { command -v "$1" >/dev/null 2>&1; }
has_header() { printf '#include <%s>\n' "$1" | g++ -fsyntax-only -x c++ - >/dev/null 2>&1; }
need() {
  pkg=$1
  shift
  "$@" || missing="$missing $pkg"
}

need g++ has_command g++
need cmake has_command cmake
need ninja-build has_command ninja
need make has_command make
need libgmp-dev has_header gmpxx.h
need libedit-dev has_header histedit.h
need libflint-dev has_header flint/fft.h
# The manual page and the packages' changelogs are installed compressed.
need gzip has_command gzip
# dpkg-shlibdeps works out the Debian package's Depends line.
if [ "${1:-build}" = test ] || [ "${1:-build}" = package ]; then
  need dpkg-dev has_command dpkg-shlibdeps
fi
if [ "${1:-build}" = test ]; then
  need clang has_command clang++
  need libclang-rt-14-dev test -n "$(find /usr/lib/llvm-14/lib/clang -name 'libclang_rt.asan-x86_64.a' 2>/dev/null | head -n 1)"
  # libFuzzer (the fuzz targets) comes with the same package.
  need libclang-rt-14-dev test -n "$(find /usr/lib/llvm-14/lib/clang -name 'libclang_rt.fuzzer-x86_64.a' 2>/dev/null | head -n 1)"
  need libgtest-dev has_header gtest/gtest.h
  need libicu-dev has_header unicode/uchar.h
  need python3 has_command python3
  need mandoc has_command mandoc
  need groff-base has_command groff
  need pkg-config has_command pkg-config
  # The package test has lintian judge the Debian packages.
  need lintian has_command lintian
  # The completion test types at an interactive zsh.
  need zsh has_command zsh
  need clang-format has_command clang-format
  need clang-tidy has_command clang-tidy
fi
# The benchmark driver, and /usr/bin/time for its peak-memory column.
if [ "${1:-build}" = bench ]; then
  need python3 has_command python3
  need time test -x /usr/bin/time
fi

[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ]; then
  echo "kelvo: installing:$missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  { apt-get update -q && apt-get install -y -q --no-install-recommends $missing; } >&2 || exit 1
  exit 0
fi
echo "kelvo: missing packages; run this, then try again:" >&2
echo "  sudo apt-get install$missing" >&2
exit 1
