#!/usr/bin/env python3
"""Instructions kelvo executes on each benchmark workload, counted by
callgrind: a count, unlike a time, repeats exactly for the same binary and
input on a busy machine, so two builds can be compared to the percent.

    bench/count_instructions.py KELVO [KELVO_BEFORE] [--only ID,...]

With two binaries it prints both counts and the change. Needs valgrind.
Not a test: it measures.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_bench import workloads  # noqa: E402


def count(binary, argv, stdin_path, tmp):
    out = os.path.join(tmp, "callgrind.out")
    cmd = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, binary] + argv
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        r = subprocess.run(cmd, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           env=dict(os.environ, KELVO_THREADS="1"), check=False)
    finally:
        if stdin_path:
            stdin.close()
    m = re.search(rb"Collected : (\d+)", r.stderr)
    if not m:
        sys.exit(f"callgrind gave no count for {binary} {argv}:\n{r.stderr.decode()}")
    return int(m.group(1))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kelvo")
    ap.add_argument("before", nargs="?")
    ap.add_argument("--only", default="")
    args = ap.parse_args()
    only = [x for x in args.only.split(",") if x]
    with tempfile.TemporaryDirectory() as tmp:
        for wid, (_, engines) in workloads(tmp).items():
            if only and wid not in only:
                continue
            argv, stdin_path = engines["kelvo"][0], engines["kelvo"][1]
            now = count(os.path.abspath(args.kelvo), argv, stdin_path, tmp)
            line = f"{wid:8s} {now / 1e6:10.3f} M"
            if args.before:
                then = count(os.path.abspath(args.before), argv, stdin_path, tmp)
                line += f"   before {then / 1e6:10.3f} M   {100.0 * (now - then) / then:+6.2f} %"
            print(line, flush=True)


if __name__ == "__main__":
    main()
