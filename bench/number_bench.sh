#!/bin/sh
# Times kelvo on big-number work next to the GMP floor (bench/gmp_floor.cc).
# Not part of the test suite. Usage: bench/number_bench.sh BUILD_DIR
set -eu
build=${1:?usage: number_bench.sh BUILD_DIR}
kelvo=$build/src/main/kelvo
here=$(dirname "$0")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
c++ -O2 -std=c++20 -o "$tmp/gmp_floor" "$here/gmp_floor.cc" -lgmp
python3 -c "import sys; sys.stdout.write('7' * 1000000 + 'p\n')" > "$tmp/million.txt"

run() {  # label, then kelvo arguments
  label=$1
  shift
  python3 - "$label" "$@" <<'PY'
import subprocess, sys, time
label, args = sys.argv[1], sys.argv[2:]
best = None
for _ in range(3):
    t = time.perf_counter()
    out = subprocess.run(args, stdout=subprocess.PIPE, check=True).stdout
    d = time.perf_counter() - t
    best = d if best is None else min(best, d)
print(f"{label:30s} {best:.3f} s  ({len(out)} bytes out)")
PY
}

echo "kelvo (best of 3, whole process):"
run "2 1000000^p" "$kelvo" -e '2 1000000^p'
run "100000k 2vp" "$kelvo" -e '100000k 2vp'
run "1,000,000 digits typed, p" "$kelvo" "$tmp/million.txt"
run "100k 16o 1 7/p" "$kelvo" -e '100k 16o 1 7/p'
echo "GMP floor:"
"$tmp/gmp_floor"
