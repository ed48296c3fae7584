#!/usr/bin/env python3
"""Writes seed corpora for the fuzz targets from the end-to-end case files.

Front end: every program of a case (each -e/--expression text, each file's
bytes, standard input) becomes one seed, behind the harness's two control
bytes. Numbers: the same bytes; any bytes drive that target.
"""
import argparse
import hashlib
import os
import shlex
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import run_cases  # noqa: E402


def programs(case):
    args = list(case.args)
    for i, a in enumerate(args):
        if a in ("-e", "--expression") and i + 1 < len(args):
            yield args[i + 1].encode("utf-8", "surrogateescape")
        elif a.startswith("--expression="):
            yield a[len("--expression="):].encode("utf-8", "surrogateescape")
    for _, data in case.files:
        yield data
    if case.stdin:
        yield case.stdin


def write(directory, data):
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--frontend", required=True)
    parser.add_argument("--number", required=True)
    parser.add_argument("cases", nargs="+")
    o = parser.parse_args()
    os.makedirs(o.frontend, exist_ok=True)
    os.makedirs(o.number, exist_ok=True)
    count = 0
    for path in o.cases:
        for case in run_cases.parse_case_file(path):
            for data in programs(case):
                if not data or len(data) > 4000:
                    continue
                # Control bytes: expression first, then with a refusing sink.
                write(o.frontend, b"\x00\x00" + data)
                write(o.frontend, b"\x03\x80" + data)
                write(o.number, data)
                count += 1
    print(f"make_seeds: {count} programs from {len(o.cases)} case files")


if __name__ == "__main__":
    main()
