#!/usr/bin/env python3
"""Runs the tests whose outcome could hang on timing (a terminal or a shell
on a pseudo-terminal, a signal sent while a loop runs, a process waited
for) many rounds in a row, while busy processes keep every processor this
process may use fully loaded, and counts each test's passes and failures:

  python3 tools/steady.py [--rounds 20]

Each round runs the whole set once in every build named below. The busy
processes are started before the first round and killed when the run ends,
however it ends. A failed run's output goes to the log whose name is
printed. The exit status is 1 when any run of any test failed.
"""
import argparse
import os
import re
import signal
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOG = os.path.join(ROOT, "build", "steady.log")

# (preset, the CTest names, as one regular expression). The sanitizer build
# runs everything slower, which is where a wait too short shows first.
TIMING_TESTS = [
    ("release", r"^(ecosystem\.(completion|terminal|make_run)|Interrupt(Catcher)?\..*|e2e\.faults_streams)$"),
    ("asan", r"^(ecosystem\.(completion|terminal)|Interrupt(Catcher)?\..*|e2e\.faults_streams)$"),
]
RESULT = re.compile(r"^\s*\d+/\d+ Test +#\d+: (\S+) \.*\s*(?:\*+)?(Passed|Failed|Timeout|Not Run|"
                    r"Exception|Skipped|\w+)", re.M)


def burn():
    """One busy process per processor this one may run on."""
    count = len(os.sched_getaffinity(0))
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"], stdin=subprocess.DEVNULL,
                             start_new_session=True) for _ in range(count)]


def build(preset, log):
    for argv in (["cmake", "--preset", preset], ["cmake", "--build", "--preset", preset]):
        r = subprocess.run(argv, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        log.write(r.stdout)
        if r.returncode != 0:
            return False
    return True


def run_round(preset, pattern, log):
    """One run of the set: {test: passed?}."""
    r = subprocess.run(["ctest", "--preset", preset, "-R", pattern], cwd=ROOT,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    text = r.stdout.decode(errors="replace")
    # A test that skipped itself (a sanitizer build that cannot make what it
    # checks) is neither passed nor failed.
    results = {name: outcome == "Passed" for name, outcome in RESULT.findall(text)
               if outcome != "Skipped"}
    if r.returncode != 0 or not results:
        log.write(r.stdout)
        log.flush()
    if not results:
        results = {f"(the {preset} run itself)": False}
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=20)
    args = parser.parse_args()
    # A SIGTERM ends the run as a Ctrl-C does, through the clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    os.makedirs(os.path.dirname(LOG), exist_ok=True)
    counts = {}
    with open(LOG, "wb") as log:
        for preset, _ in TIMING_TESTS:
            print(f"building {preset} ...", flush=True)
            if not build(preset, log):
                print(f"the {preset} build failed (log: {LOG})")
                return 1
        burners = burn()
        print(f"{len(burners)} busy processes started; {args.rounds} rounds (log of failures: {LOG})",
              flush=True)
        try:
            for n in range(1, args.rounds + 1):
                failed = []
                for preset, pattern in TIMING_TESTS:
                    for name, ok in run_round(preset, pattern, log).items():
                        tally = counts.setdefault((preset, name), [0, 0])
                        tally[0 if ok else 1] += 1
                        if not ok:
                            failed.append(f"{name} ({preset})")
                print(f"round {n}/{args.rounds}: " + ("all passed" if not failed else
                                                       "FAILED " + ", ".join(failed)), flush=True)
        finally:
            for proc in burners:
                proc.kill()
            for proc in burners:
                proc.wait()
    print()
    for (preset, name), (passed, failed) in sorted(counts.items()):
        print(f"{name} ({preset}): {passed} passed, {failed} failed")
    total_passed = sum(p for p, _ in counts.values())
    total_failed = sum(f for _, f in counts.values())
    print(f"{total_passed} passed, {total_failed} failed", flush=True)
    return 1 if total_failed else 0


if __name__ == "__main__":
    sys.exit(main())
