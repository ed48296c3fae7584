#!/usr/bin/env python3
"""What `make test` shows of a suite: from a real CTest run over a small
project of tests that pass, fail, time out, crash and skip themselves
(run in parallel, as the presets run them), the counts, and the output of
the failed tests alone, each under its result line."""
import argparse
import importlib.util
import os
import subprocess
import tempfile

from checks import run, check, main_guard

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(fixture NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "echo passing-output")
add_test(NAME fails COMMAND sh -c "echo failing-line-one; echo failing-line-two; exit 3")
add_test(NAME skips COMMAND sh -c "echo skipping-output; exit 77")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME crashes COMMAND sh -c "echo crashing-output; kill -SEGV $$")
add_test(NAME hangs COMMAND sh -c "echo hanging-output; exec sleep 60")
set_tests_properties(hangs PROPERTIES TIMEOUT 1)
add_test(NAME passes_too COMMAND sh -c "echo other-passing-output")
"""


def load_runner(source_dir):
    spec = importlib.util.spec_from_file_location("run_tests",
                                                  os.path.join(source_dir, "tools/run_tests.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cmake", required=True)
    p.add_argument("--ctest", required=True)
    p.add_argument("--source-dir", required=True)
    a = p.parse_args()
    runner = load_runner(a.source_dir)
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "CMakeLists.txt"), "w") as f:
            f.write(PROJECT)
        build = os.path.join(tmp, "build")
        run([a.cmake, "-S", tmp, "-B", build])
        r = subprocess.run([a.ctest, "--output-on-failure", "-j4"], cwd=build, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT)
        output = r.stdout.decode()
    counts = runner.ctest_counts(r.returncode, output)
    check(counts == (2, 3, 1), f"counts (passed, failed, skipped) {counts}:\n{output}")

    shown = runner.ctest_failures(output)
    text = "\n".join(shown)
    for name, lines in [("fails", ["failing-line-one", "failing-line-two"]),
                        ("crashes", ["crashing-output"]), ("hangs", ["hanging-output"])]:
        heads = [i for i, line in enumerate(shown) if f": {name} ." in line]
        check(len(heads) == 1, f"the result line of {name} is shown {len(heads)} times:\n{text}")
        for line in lines:
            check(line in shown[heads[0] + 1:], f"{name}'s {line!r} is not shown below it:\n{text}")
    for line in ["passing-output", "skipping-output", "other-passing-output", ": passes ", "Start "]:
        check(line not in text, f"{line!r} is shown with the failures:\n{text}")
    print(f"the test runner's view passed ({len(shown)} lines shown of {len(output.splitlines())})")


if __name__ == "__main__":
    main_guard(main)
