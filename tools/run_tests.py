#!/usr/bin/env python3
"""Every suite of `make test`, in order, with one closing line that adds them
up: "N passed, N failed".

Each build is made first, then its suite runs; a build that fails counts as
one failure and its suite is not run (its binaries would be stale). A suite
that fails does not stop the ones after it, so one run shows everything that
is wrong. The output of every step is shown as it comes; the exit status is 1
when anything failed.

The counts: each CTest test (a GoogleTest case, an end-to-end case file, an
ecosystem test) is one, and one that skipped itself is neither; the lint is
one; each fuzz target's smoke run is one.
"""
import argparse
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(argv, env=None):
    """Runs argv from the top of the tree, showing its output as it comes;
    returns its status and its output."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    proc = subprocess.Popen(argv, cwd=ROOT, env=full_env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    seen = []
    for line in proc.stdout:
        sys.stdout.buffer.write(line)
        sys.stdout.buffer.flush()
        seen.append(line.decode(errors="replace"))
    return proc.wait(), "".join(seen)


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fuzz-seconds", default="30")
    parser.add_argument("--allocator-fuzz-seconds", default="15")
    parser.add_argument("--malloc-limit-mb", default="256")
    args = parser.parse_args()

    # (name, preset to configure and build, command, how its result counts, environment)
    suites = [
        ("release tests", "release", ["ctest", "--preset", "release"], ctest_counts, None),
        ("lint", "release", ["sh", "tools/lint.sh", "build/release"], whole_counts, None),
        ("address sanitizer tests", "asan", ["ctest", "--preset", "asan"], ctest_counts, None),
        ("thread sanitizer tests", "tsan", ["ctest", "--preset", "tsan"], ctest_counts, None),
        ("fuzz smoke runs", "fuzz",
         ["sh", "tests/fuzz/run_fuzz.sh", "build/fuzz", args.fuzz_seconds], fuzz_counts, None),
        ("fuzz smoke runs on kelvo's allocator", "fuzz-allocator",
         ["sh", "tests/fuzz/run_fuzz.sh", "build/fuzz-allocator", args.allocator_fuzz_seconds],
         fuzz_counts, {"FUZZ_MALLOC_LIMIT_MB": args.malloc_limit_mb}),
    ]
    built = {}
    lines = []
    total_passed = total_failed = 0
    for name, preset, command, counts, env in suites:
        if preset not in built:
            ok = run(["cmake", "--preset", preset])[0] == 0
            built[preset] = ok and run(["cmake", "--build", "--preset", preset])[0] == 0
            if not built[preset]:
                lines.append(f"the {preset} build: FAILED, its suites not run")
                total_failed += 1
        if not built[preset]:
            continue
        passed, failed, skipped = counts(*run(command, env))
        lines.append(f"{name}: {passed} passed, {failed} failed"
                     + (f" ({skipped} skipped)" if skipped else ""))
        total_passed += passed
        total_failed += failed
    print()
    for line in lines:
        print(line)
    print(f"{total_passed} passed, {total_failed} failed", flush=True)
    return 1 if total_failed else 0


if __name__ == "__main__":
    sys.exit(main())
