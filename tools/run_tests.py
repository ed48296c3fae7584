#!/usr/bin/env python3
"""Every suite of `make test`, in order, with one closing line that adds them
up: "N passed, N failed".

Each build is made first, then its suite runs; a build that fails counts as
one failure and its suite is not run (its binaries would be stale). A suite
that fails does not stop the ones after it, so one run shows everything that
is wrong. The console gets one line per suite as it ends, and below the line
of a suite that failed the output of what failed (the failed tests' own
output, a failed build's errors); everything every step printed goes to the
log named in the first line. The exit status is 1 when anything failed.

The counts: each CTest test (a GoogleTest case, an end-to-end case file, an
ecosystem test) is one, and one that skipped itself is neither; the lint is
one; each fuzz target's smoke run is one.
"""
import argparse
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOG = os.path.join("build", "test.log")
# A failure's output shown on the console is cut to this many lines; the log
# has all of it.
SHOWN_LINES = 80

CTEST_RESULT = re.compile(r"^\s*\d+/\d+ Test +#\d+: (\S+) \.*\s*(\**)(\S.*?)\s+\d+\.\d+ sec$")
CTEST_START = re.compile(r"^\s+Start +\d+: ")
CTEST_END = re.compile(r"^(\d+% tests passed|The following tests)")


def run(argv, log, env=None):
    """Runs argv from the top of the tree, its output to the log as it comes;
    returns its status and its output."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    log.write(f"\n$ {' '.join(argv)}\n")
    log.flush()
    proc = subprocess.Popen(argv, cwd=ROOT, env=full_env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    seen = []
    for line in proc.stdout:
        text = line.decode(errors="replace")
        log.write(text)
        seen.append(text)
    log.flush()
    return proc.wait(), "".join(seen)


def ctest_failures(output):
    """The result line and the output of every test that did not pass (CTest
    prints a failed test's output after its result line)."""
    shown = []
    keep = False
    for line in output.splitlines():
        result = CTEST_RESULT.match(line)
        if result:
            keep = result.group(3) not in ("Passed", "Skipped")
        elif CTEST_END.match(line):
            keep = False
        if keep and not CTEST_START.match(line):
            shown.append(line)
    return shown


def build_errors(output):
    """A failed build's errors: from ninja's first FAILED line, else the end."""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("FAILED: "):
            return lines[i:]
    return lines[-SHOWN_LINES:]


def show(lines):
    """Lines of a failure under its suite's line, indented, cut short."""
    for line in lines[:SHOWN_LINES]:
        print(f"    {line}")
    if len(lines) > SHOWN_LINES:
        print(f"    ... {len(lines) - SHOWN_LINES} more lines in {LOG}")


def ctest_counts(status, output):
    m = re.search(r"tests passed, (\d+) tests? failed out of (\d+)", output)
    if not m:
        return 0, 1, 0  # no tests run, or CTest itself failed
    failed, total = int(m.group(1)), int(m.group(2))
    # A test that skipped itself (a sanitizer build that cannot make the
    # condition it checks) neither passed nor failed.
    skipped = len(re.findall(r"^\s*\d+ - .* \(Skipped\)$", output, re.M))
    if status != 0 and failed == 0:
        failed = 1  # a failure CTest did not count as a test
    return total - failed - skipped, failed, skipped


def fuzz_counts(status, output):
    passed = len(re.findall(r"^fuzz \S+: no failure", output, re.M))
    failed = len(re.findall(r"^fuzz \S+: FAILED", output, re.M))
    if status != 0 and failed == 0:
        failed = 1  # the seeds or the script itself failed
    return passed, failed, 0


def whole_counts(status, _output):
    return (1, 0, 0) if status == 0 else (0, 1, 0)


def suites(args):
    """(name, preset to configure and build, command, how its result counts,
    what of its output a failure shows, environment)"""
    tail = lambda output: output.splitlines()[-SHOWN_LINES:]
    return [
        ("release tests", "release", ["ctest", "--preset", "release"], ctest_counts,
         ctest_failures, None),
        ("lint", "release", ["sh", "tools/lint.sh", "build/release"], whole_counts, tail, None),
        ("address sanitizer tests", "asan", ["ctest", "--preset", "asan"], ctest_counts,
         ctest_failures, None),
        ("thread sanitizer tests", "tsan", ["ctest", "--preset", "tsan"], ctest_counts,
         ctest_failures, None),
        ("fuzz smoke runs", "fuzz",
         ["sh", "tests/fuzz/run_fuzz.sh", "build/fuzz", args.fuzz_seconds], fuzz_counts, tail, None),
        ("fuzz smoke runs on kelvo's allocator", "fuzz-allocator",
         ["sh", "tests/fuzz/run_fuzz.sh", "build/fuzz-allocator", args.allocator_fuzz_seconds],
         fuzz_counts, tail, {"FUZZ_MALLOC_LIMIT_MB": args.malloc_limit_mb}),
    ]


def build(preset, log):
    """Configures and builds a preset; None when it built, else its errors."""
    for argv in (["cmake", "--preset", preset], ["cmake", "--build", "--preset", preset]):
        status, output = run(argv, log)
        if status != 0:
            return build_errors(output)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fuzz-seconds", default="30")
    parser.add_argument("--allocator-fuzz-seconds", default="15")
    parser.add_argument("--malloc-limit-mb", default="256")
    args = parser.parse_args()

    os.makedirs(os.path.join(ROOT, "build"), exist_ok=True)
    print(f"the output of every step goes to {LOG}", flush=True)
    built = {}
    total_passed = total_failed = 0
    with open(os.path.join(ROOT, LOG), "w", encoding="utf-8") as log:
        for name, preset, command, counts, failure, env in suites(args):
            if built.get(preset) is False:
                continue
            start = time.monotonic()
            print(f"{name} ...", end=" ", flush=True)
            if preset not in built:
                errors = build(preset, log)
                built[preset] = errors is None
                if errors is not None:
                    print(f"the {preset} build FAILED, its suites not run", flush=True)
                    show(errors)
                    total_failed += 1
                    continue
            status, output = run(command, log, env)
            passed, failed, skipped = counts(status, output)
            print(f"{passed} passed, {failed} failed"
                  + (f" ({skipped} skipped)" if skipped else "")
                  + f", {time.monotonic() - start:.0f} s", flush=True)
            if failed:
                show(failure(output) or output.splitlines()[-SHOWN_LINES:])
            total_passed += passed
            total_failed += failed
    print(f"{total_passed} passed, {total_failed} failed", flush=True)
    return 1 if total_failed else 0


if __name__ == "__main__":
    sys.exit(main())
