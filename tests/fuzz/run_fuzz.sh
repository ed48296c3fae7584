#!/bin/sh
# Runs both fuzz targets side by side for SECONDS each:
#   sh tests/fuzz/run_fuzz.sh BUILD_DIR SECONDS [WORKERS]
# The corpora live in BUILD_DIR/corpus/ and grow from run to run; they start
# from seeds made of the end-to-end case files, and each target mutates with
# its dictionary (frontend.dict: the command language; number.dict: digits,
# sign, point and the ends of the harness's ranges). A crash, a broken fact, a
# leak, a timeout (10 s for one input), an input using more than 2 GB, or a
# single allocation of FUZZ_MALLOC_LIMIT_MB or more (default: the 2 GB) stops
# the target, leaves the input in BUILD_DIR/artifacts/ and fails this script.
# WORKERS > 1 runs each target in libFuzzer's fork mode with that many
# processes. FUZZ_TARGETS picks the targets (default: frontend number).
set -u
build=$1
seconds=$2
workers=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
corpus=$build/corpus
artifacts=$build/artifacts
mkdir -p "$corpus/frontend" "$corpus/number" "$artifacts"
python3 "$here/make_seeds.py" --frontend "$corpus/frontend" --number "$corpus/number" \
  "$root"/tests/e2e/cases/*.case >&2 || exit 1

run_target() {
  name=$1
  log=$build/fuzz-$name.log
  set -- "$build/tests/fuzz/kelvo_fuzz_$name" "$corpus/$name" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -malloc_limit_mb="${FUZZ_MALLOC_LIMIT_MB:-2048}" -dict="$here/$name.dict" \
    -print_final_stats=1 -artifact_prefix="$artifacts/$name-"
  if [ "$workers" -gt 1 ]; then
    set -- "$@" -fork="$workers" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0
  fi
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$@" >"$log" 2>&1
}

pids=""
for name in ${FUZZ_TARGETS:-frontend number}; do
  run_target "$name" &
  pids="$pids $name:$!"
done
status=0
for entry in $pids; do
  name=${entry%%:*}
  if wait "${entry#*:}"; then
    echo "fuzz $name: no failure in ${seconds} s: $(grep -E '^#[0-9]+' "$build/fuzz-$name.log" | tail -n 1)"
  else
    status=1
    echo "fuzz $name: FAILED; the end of $build/fuzz-$name.log:" >&2
    tail -n 40 "$build/fuzz-$name.log" >&2
  fi
done
exit $status
