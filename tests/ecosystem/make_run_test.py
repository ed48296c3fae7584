#!/usr/bin/env python3
"""`make -s run` in a build tree of the test's own: the first call builds and
says so in one line on standard error; the next, with nothing changed, runs
kelvo and nothing else (no line, no CMake run, no ninja work, soon); one
after the binary is gone builds again. Standard output carries kelvo's bytes
alone every time."""
import argparse
import os
import subprocess
import tempfile
import time

from checks import check, main_guard

# Far above what a call with nothing to build takes even on a loaded
# machine (a few hundredths of a second idle): the proof that nothing was
# rebuilt is the untouched tree, this only catches a check that crawls.
NOTHING_TO_DO_SECONDS = 10.0
BUILD_TIMEOUT_SECONDS = 1200


def make_run(source_dir, tmp, stdin):
    """Runs `make -s run` on stdin; its status, output, error and seconds."""
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    argv = ["make", "-s", "-C", source_dir, "run", f"RUN_BUILD={tmp}/run",
            f"QUIET_LOG={tmp}/make-run.log", f"DEPS_STAMPS={tmp}/stamps"]
    start = time.monotonic()
    r = subprocess.run(argv, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                       timeout=BUILD_TIMEOUT_SECONDS)
    return r.returncode, r.stdout, r.stderr, time.monotonic() - start


def tree_state(build):
    """What a CMake run or a ninja step would change: the configuration's and
    ninja's files, with their contents and times."""
    state = {}
    for rel in ["CMakeCache.txt", "build.ninja", ".ninja_log", ".ninja_deps", "src/main/kelvo"]:
        path = os.path.join(build, rel)
        with open(path, "rb") as f:
            state[rel] = (os.stat(path).st_mtime_ns, f.read())
    return state


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source-dir", required=True)
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        building = f"building kelvo ... (log: {tmp}/make-run.log)\n".encode()
        status, out, err, _ = make_run(a.source_dir, tmp, b"2 3+p\n")
        check((status, out, err) == (0, b"5\n", building),
              f"the first make -s run: status {status}, output {out!r}, error {err!r}")

        before = tree_state(os.path.join(tmp, "run"))
        status, out, err, seconds = make_run(a.source_dir, tmp, b"2 3+p\n")
        check((status, out, err) == (0, b"5\n", b""),
              f"make -s run with nothing changed: status {status}, output {out!r}, error {err!r}")
        after = tree_state(os.path.join(tmp, "run"))
        changed = [rel for rel in before if before[rel] != after[rel]]
        check(not changed, f"make -s run with nothing changed touched {changed}")
        check(seconds <= NOTHING_TO_DO_SECONDS,
              f"make -s run with nothing changed took {seconds:.2f} s")

        # ninja's own view decides: a binary that is gone is built again.
        os.remove(os.path.join(tmp, "run/src/main/kelvo"))
        status, out, err, _ = make_run(a.source_dir, tmp, b"[hello]p\n")
        check((status, out, err) == (0, b"hello\n", building),
              f"make -s run without its binary: status {status}, output {out!r}, error {err!r}")
    print(f"make run passed (nothing to do: {seconds:.2f} s)")


if __name__ == "__main__":
    main_guard(main)
