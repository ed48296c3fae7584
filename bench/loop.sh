#!/usr/bin/env bash
# Times kelvo's self-calling counting loop against bare C++ baselines.
#   bench/loop.sh [KELVO_BINARY] [COUNT]
# Build kelvo with the release preset first. Not part of the test suite.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kelvo=${1:-$here/../build/release/src/main/kelvo}
count=${2:-1000000}
program="[1+d${count}>a]sa 0 lax p"
# Characters the calculator reads per pass: the whole macro text.
chars_per_pass=$(( ${#count} + 5 ))

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -O2 -std=c++20 -o "$tmp/baseline" "$here/loop_baseline.cc" -lgmpxx -lgmp

best=""
for _ in 1 2 3; do
  start=$(date +%s%N)
  out=$("$kelvo" -e "$program")
  end=$(date +%s%N)
  if [ "$out" != "$count" ]; then
    echo "kelvo printed '$out', not $count" >&2
    exit 1
  fi
  t=$(( end - start ))
  if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
done
awk -v t="$best" -v n="$count" -v c="$chars_per_pass" 'BEGIN {
  printf "kelvo: %d passes in %.1f ms (best of 3): %.1f ns per pass, %.1f ns per character\n",
         n, t / 1e6, t / n, t / n / c }'
"$tmp/baseline" empty "$count"
"$tmp/baseline" gmp "$count"
