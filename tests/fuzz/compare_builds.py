#!/usr/bin/env python3
"""Runs random programs on two kelvo binaries and compares what they do.

    tests/fuzz/compare_builds.py KELVO KELVO_BEFORE [--count N] [--seed S]
                                 [--jobs J] [--timeout SECONDS]

Each program runs three ways on both binaries: as an expression (-e, with a
few lines on standard input for `?`), from a file, and on standard input;
standard output and the exit status must be the same bytes. The programs mix
every kind of thing the scanner sees (numbers in all their forms, strings,
comments, register commands, `!`, bytes that are no UTF-8) with short loops,
and some are long enough to cross the readers' buffers. A run that takes
longer than the timeout on both binaries counts as the same. Prints the
counts and the first differences; exits 1 when any run differs.
"""
import argparse
import concurrent.futures
import os
import random
import subprocess
import sys
import tempfile

NAMES = "abxy 0\n["
COMMANDS = "+-*/%~^vdcrzpnfPKIOx?"


def number(rnd):
    r = rnd.random()
    if r < 0.5:
        return str(rnd.randint(0, 99))
    if r < 0.6:
        return "_" + str(rnd.randint(0, 50))
    if r < 0.7:
        return f"{rnd.randint(0, 20)}.{rnd.randint(0, 999)}"
    if r < 0.75:
        return rnd.choice([".", "..", "_", "1.2.3", ".5", "12.", "_.5", "__3"])
    if r < 0.8:
        return "".join(rnd.choice("0123456789ABCDEF") for _ in range(rnd.randint(1, 6)))
    if r < 0.85:
        return str(rnd.randint(10**17, 10**21))
    return str(rnd.randint(100, 100000))


def string(rnd, depth):
    inner = "".join(piece(rnd, depth + 1) for _ in range(rnd.randint(0, 4)))
    return "[" + inner + "]"


def loop(rnd):
    # A loop that ends: count up to a small bound, or down to zero.
    n = rnd.randint(1, 30)
    reg = rnd.choice("abm")
    r = rnd.random()
    if r < 0.4:
        body = rnd.choice(["1+d", "1+ d", "1+dd*p", "1+dp"])
        return f"[{body}{n}>{reg}]s{reg} 0 l{reg}x"
    if r < 0.6:
        return f"[1+d{n}!={reg}]s{reg} 0 l{reg}x"
    if r < 0.8:
        return f"[1- d0!={reg}]s{reg} {n} l{reg}x"
    return f"[1- d0<{reg}]s{reg} {n} l{reg}x"


def piece(rnd, depth=0):
    r = rnd.random()
    if r < 0.3:
        return number(rnd) + rnd.choice([" ", "", "\n", "\t"])
    if r < 0.5:
        return rnd.choice(COMMANDS)
    if r < 0.6:
        return rnd.choice("sSlL:;") + rnd.choice(NAMES)
    if r < 0.67:
        return rnd.choice(["", "!"]) + rnd.choice("<>=") + rnd.choice(NAMES)
    if r < 0.7:
        # A value, a literal and a comparison: one step on the token path.
        value = rnd.choice(["d", "l" + rnd.choice("abx")])
        return (value + number(rnd) + rnd.choice(["", "!"]) + rnd.choice("<>=") +
                rnd.choice(NAMES))
    if r < 0.76 and depth < 3:
        # Run as often as kept: a macro's text takes the token path of texts.
        return string(rnd, depth) + rnd.choice(["", "x", "dx", "sa", "sb"])
    if r < 0.78:
        return "#" + rnd.choice(["", "c", " 1 2+p", "[x"]) + "\n"
    if r < 0.82:
        return rnd.choice(["k", "2k", "16i", "Ai", "2o", "Ao", "16o", "3i"])
    if r < 0.86:
        return rnd.choice(["\xe9", "\u20ac", "\u00a0", "\x00", "\x0b", "!", "! 5", "]", "G", "q", "3Q"])
    if r < 0.9 and depth == 0:
        return loop(rnd)
    if r < 0.91 and depth == 0:
        # A macro that tests a value against a literal, as loops do.
        test = rnd.choice(["d", "lb"]) + number(rnd) + rnd.choice(["", "!"]) + rnd.choice("<>=")
        return f"[{number(rnd)} {test}{rnd.choice('abx')}]x"
    if r < 0.92:
        return rnd.choice(["\udcff", "\udce2\udc82", "\udcc3("])  # bytes that are no UTF-8
    return " "


def program(rnd):
    size = rnd.choice([5, 10, 20, 40]) if rnd.random() < 0.97 else rnd.randint(2000, 6000)
    text = "".join(piece(rnd) for _ in range(size))
    if rnd.random() < 0.5:
        # Registers that hold strings, so that a comparison that fires shows.
        text = "[7p]sa [8p]sb [9p]sx " + text
    return text.encode("utf-8", "surrogateescape")


def run(binary, prog, how, tmp, timeout):
    lines = b"1 2+p\n[inner]p\n5\n"
    if how == "expr":
        argv, stdin = [binary, "-e", prog], lines
    elif how == "file":
        path = os.path.join(tmp, "prog.kv")
        with open(path, "wb") as f:
            f.write(prog)
        argv, stdin = [binary, path], lines
    else:
        argv, stdin = [binary], prog + b"\n" + lines
    try:
        r = subprocess.run(argv, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           timeout=timeout, env={"KELVO_THREADS": "1", "HOME": tmp})
        return r.stdout, r.returncode
    except subprocess.TimeoutExpired:
        return b"timeout", None
    except ValueError:  # an argument with a NUL byte cannot be passed
        return b"no such argument", None


def check(args, index):
    rnd = random.Random(args.seed * 1_000_003 + index)
    prog = program(rnd)
    diffs = []
    with tempfile.TemporaryDirectory() as tmp:
        for how in ("expr", "file", "stdin"):
            now = run(args.kelvo, prog, how, tmp, args.timeout)
            then = run(args.before, prog, how, tmp, args.timeout)
            if now != then:
                diffs.append((how, prog, now, then))
    return diffs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kelvo")
    ap.add_argument("before")
    ap.add_argument("--count", type=int, default=3000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--timeout", type=float, default=3.0)
    args = ap.parse_args()
    args.kelvo = os.path.abspath(args.kelvo)
    args.before = os.path.abspath(args.before)
    differing = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for diffs in pool.map(lambda i: check(args, i), range(args.count)):
            differing.extend(diffs)
    for how, prog, now, then in differing[:5]:
        print(f"--- {how}: {prog!r}\n  now:    {now!r}\n  before: {then!r}")
    runs = 3 * args.count
    print(f"{args.count} programs, {runs} runs on each binary: {runs - len(differing)} alike, "
          f"{len(differing)} differ")
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
