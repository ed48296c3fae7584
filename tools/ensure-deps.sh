#!/bin/sh
# Checks for what the build and the tests need; installs what is missing with
# apt-get when run as root, otherwise prints the one line to run and fails.
# Everything goes to standard error, so `make -s run` shows only kelvo's output.
#
#   sh tools/ensure-deps.sh MODE [STAMP]
#
# With STAMP, a check that found everything writes there the file each check
# found (a command's path, a header, a runtime library). The next call, with
# the same mode, PATH and script (its checksum), only sees that those files
# are still there: a few tests in the shell itself, where asking the compiler
# for the headers takes a good part of a second.
mode=${1:-build}
stamp=${2:-}
key="$mode $PATH $(cksum <"$0")"

if [ -n "$stamp" ] && [ -f "$stamp" ]; then
  fresh=yes
  {
    read -r first || fresh=no
    [ "$first" = "$key" ] || fresh=no
    while [ $fresh = yes ] && read -r found; do
      [ -e "$found" ] || fresh=no
    done
  } <"$stamp"
  [ $fresh = yes ] && exit 0
fi

missing=""
found_files=""

# Each check prints the file it found, or fails.
has_command() { command -v "$1" 2>/dev/null | grep /; }
# The header as the compiler finds it: the second name of the dependency line
# (the first is the predefined header the compiler always includes).
has_header() {
  printf '#include <%s>\n' "$1" | g++ -M -MT x -x c++ - 2>/dev/null |
    awk 'NR == 1 { for (i = 2; i <= NF; i++) if ($i != "\\" && $i !~ /stdc-predef/) { print $i; exit } }' |
    grep .
}
has_file() { find "$@" 2>/dev/null | head -n 1 | grep .; }
need() {
  pkg=$1
  shift
  if found=$("$@"); then
    found_files="$found_files
$found"
  else
    missing="$missing $pkg"
  fi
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
if [ "$mode" = test ] || [ "$mode" = package ]; then
  need dpkg-dev has_command dpkg-shlibdeps
fi
if [ "$mode" = test ]; then
  need clang has_command clang++
  need libclang-rt-14-dev has_file /usr/lib/llvm-14/lib/clang -name 'libclang_rt.asan-x86_64.a'
  # libFuzzer (the fuzz targets) comes with the same package.
  need libclang-rt-14-dev has_file /usr/lib/llvm-14/lib/clang -name 'libclang_rt.fuzzer-x86_64.a'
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
  # The terminal and completion tests read the screen through tmux.
  need tmux has_command tmux
  need clang-format has_command clang-format
  need clang-tidy has_command clang-tidy
fi
# The benchmark driver, and /usr/bin/time for its peak-memory column.
if [ "$mode" = bench ]; then
  need python3 has_command python3
  need time has_file /usr/bin/time -type f -perm -u+x
fi

if [ -z "$missing" ]; then
  if [ -n "$stamp" ]; then
    mkdir -p "$(dirname "$stamp")" &&
      printf '%s%s\n' "$key" "$found_files" >"$stamp.new" && mv "$stamp.new" "$stamp"
  fi
  exit 0
fi

if [ "$(id -u)" = 0 ]; then
  echo "kelvo: installing:$missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  # shellcheck disable=SC2086 # one word per package
  { apt-get update -q && apt-get install -y -q --no-install-recommends $missing; } >&2 || exit 1
  exit 0
fi
echo "kelvo: missing packages; run this, then try again:" >&2
echo "  sudo apt-get install$missing" >&2
exit 1
