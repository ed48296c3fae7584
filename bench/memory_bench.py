#!/usr/bin/env python3
"""What holding many small numbers costs: kelvo against python3 and the GMP
floor (bench/memory_floor.cc: an array of mpz_t and nothing else).

Three workloads: 10,000,000 numbers pushed from a file (`seq 1 10000000`),
1,000,000 register levels (`Sa` in a loop) and 1,000,000 array entries at
indexes 0 to 999,999 (`:a` in a loop). Each engine runs them once under
/usr/bin/time and must print the same bytes as kelvo; the table gives the
peak resident set, and the bytes per number above the engine's own start-up
peak (its run of an empty program).

    bench/memory_bench.py --kelvo KELVO --floor FLOOR [--before KELVO_BEFORE]

With --before, an older kelvo binary gets a column too. Not a test: it
measures.
"""
import argparse
import os
import platform
import subprocess
import sys
import tempfile

STACK_COUNT = 10_000_000
LEVELS = 1_000_000
ENTRIES = 1_000_000


def workloads(tmp):
    """id -> (description, count, {engine: argv, with KELVO and FLOOR to fill in})."""
    numbers = os.path.join(tmp, "numbers.txt")
    with open(numbers, "w") as f:
        f.writelines(f"{i}\n" for i in range(1, STACK_COUNT + 1))
    depth = os.path.join(tmp, "depth.kelvo")
    with open(depth, "w") as f:
        f.write("zp\n")
    py = sys.executable
    return {
        "stack": (f"{STACK_COUNT:,} numbers pushed from a file", STACK_COUNT, {
            "kelvo": ["KELVO", numbers, depth],
            "python3": [py, "-c", "import sys\nv = [int(x) for x in open(sys.argv[1])]\n"
                        "print(len(v))", numbers],
            "floor": ["FLOOR", "stack", numbers],
        }),
        "levels": (f"{LEVELS:,} register levels (`Sa` in a loop)", LEVELS, {
            "kelvo": ["KELVO", "-e", f"0[dSa1+d{LEVELS}>b]dsbx La p"],
            "python3": [py, "-c", f"v = []\nfor i in range({LEVELS}):\n    v.append(i)\n"
                        "print(v[-1])"],
            "floor": ["FLOOR", "levels", str(LEVELS)],
        }),
        "array": (f"{ENTRIES:,} array entries at 0 to {ENTRIES - 1:,} (`:a` in a loop)",
                  ENTRIES, {
            "kelvo": ["KELVO", "-e", f"0[dd:a1+d{ENTRIES}>b]dsbx {ENTRIES - 1};a p"],
            "python3": [py, "-c", f"v = [None] * {ENTRIES}\nfor i in range({ENTRIES}):\n"
                        f"    v[i] = i\nprint(v[-1])"],
            "floor": ["FLOOR", "array", str(ENTRIES)],
        }),
    }


def start_argv(engine):
    """The engine doing nothing, for its start-up peak."""
    return {"kelvo": ["KELVO", "-e", ""], "python3": [sys.executable, "-c", ""],
            "floor": ["FLOOR", "array", "0"]}[engine]


def peak(argv):
    """(peak resident KiB, stdout bytes) of one run under /usr/bin/time."""
    with tempfile.NamedTemporaryFile("r") as report:
        r = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
        if r.returncode != 0:
            sys.exit(f"{argv[0]} exited with status {r.returncode}")
        return int(report.read().split()[-1]), r.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True)
    ap.add_argument("--floor", required=True)
    ap.add_argument("--before")
    args = ap.parse_args()
    if not os.path.exists("/usr/bin/time"):
        sys.exit("needs /usr/bin/time (apt-get install time)")
    binaries = {"kelvo": os.path.abspath(args.kelvo), "floor": os.path.abspath(args.floor)}
    engines = ["kelvo"] + (["before"] if args.before else []) + ["python3", "floor"]
    if args.before:
        binaries["before"] = os.path.abspath(args.before)

    def resolve(engine, argv):
        return [binaries[engine] if a in ("KELVO", "FLOOR") else a for a in argv]

    base = {e: peak(resolve(e, start_argv("kelvo" if e == "before" else e)))[0]
            for e in engines}
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for wid, (what, count, argvs) in workloads(tmp).items():
            cells = {}
            expected = None
            for e in engines:
                kib, out = peak(resolve(e, argvs["kelvo" if e == "before" else e]))
                if expected is None:
                    expected = out
                elif out != expected:
                    sys.exit(f"{wid}: {e} printed {out!r}, kelvo {expected!r}")
                cells[e] = (kib, (kib - base[e]) * 1024 / count)
            line = f"{wid:7s}" + "".join(
                f"  {e} {cells[e][0] / 1024:7.1f} MiB {cells[e][1]:5.1f} B each" for e in engines)
            print(line, flush=True)
            rows.append((wid, what, cells))
    print()
    print(f"Machine: {platform.machine()}, {len(os.sched_getaffinity(0))} of {os.cpu_count()} "
          f"cores allowed, {platform.platform()}; one run each, peak resident set by "
          "/usr/bin/time, bytes per number above the engine's start-up peak")
    print()
    print("| workload | " + " | ".join(engines) + " |")
    print("|---|" + "---|" * len(engines))
    for wid, what, cells in rows:
        print(f"| {what} | " + " | ".join(
            f"{cells[e][0] / 1024:.0f} MiB, {cells[e][1]:.0f} B each" for e in engines) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
