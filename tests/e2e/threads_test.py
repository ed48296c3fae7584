#!/usr/bin/env python3
"""The same bytes from kelvo on one thread and on several.

Runs one program whose numbers are past every default threshold of the
parallel paths (products of about a million digits, their decimal text and
the text in an odd base, a typed number of a million digits) under
KELVO_THREADS=1, 2, 4, 7 and unset, and requires identical output (a
count above the CPUs the process may use is capped to them). A value of
KELVO_THREADS that is not a positive whole number is reported once on
standard error and ignored; one far above the CPUs is capped, silently. This is the
front end's own process: its free list of small GMP blocks is swapped for
locked memory functions while tasks run, which no unit test sees.

    threads_test.py --kelvo KELVO
"""
import argparse
import hashlib
import os
import subprocess
import sys
import tempfile

TYPED = "".join(str((i * 7919 + i // 13) % 10) for i in range(1100000))
TYPED = "8" + TYPED[1:]

PROGRAM = (
    "3 2100000^ d* sa\n"           # a square of two 52,000-limb factors
    "la p\n"                       # its decimal text: 2 million digits
    "7o 3 2000000^ p Ao\n"         # text in base 7 of 50,000 limbs
    "16o la 1+ p Ao\n"             # base 16: GMP's linear pass
    + TYPED + " d 1+ 3* p\n"       # a typed million digits, converted
    "la 2 100000^ * 5 % p\n"
)


def run(kelvo, path, threads):
    env = dict(os.environb)
    env.pop(b"KELVO_THREADS", None)
    if threads is not None:
        env[b"KELVO_THREADS"] = threads if isinstance(threads, bytes) else str(threads).encode()
    p = subprocess.run([kelvo, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                       check=False)
    return p.returncode, p.stdout, p.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "huge.kelvo")
        with open(path, "w") as f:
            f.write(PROGRAM)
        status, single, err = run(args.kelvo, path, 1)
        if status != 0 or err:
            print(f"one thread: exit status {status}, error output {err[:200]!r}")
            return 1
        lines = single.split(b"\n")
        if len(single) < 5_000_000 or len(lines) != 6:
            print(f"one thread: {len(single)} bytes in {len(lines)} pieces, not the program's")
            return 1
        failed = False
        ignored = b"kelvo: KELVO_THREADS is not a positive whole number, and is ignored: %s\n"
        # The value quoted as a path is: an escape and a byte that is no
        # UTF-8 never reach the terminal raw.
        quoted = {"abc": b'"abc"', "-3": b'"-3"', b"\x1b[31m\xff": b'"\\u{1b}[31m\xef\xbf\xbd"'}
        for threads in (2, 4, 7, None, 99999, "abc", "-3", b"\x1b[31m\xff"):
            status, out, err = run(args.kelvo, path, threads)
            name = f"KELVO_THREADS={threads!r}" if threads is not None else "KELVO_THREADS unset"
            expected_err = ignored % quoted[threads] if threads in quoted else b""
            if status != 0 or err != expected_err:
                print(f"{name}: exit status {status}, error output {err[:200]!r}, "
                      f"not {expected_err!r}")
                failed = True
            elif out != single:
                where = next(i for i in range(min(len(out), len(single)))
                             if out[i] != single[i]) if out[:len(single)] != single[:len(out)] \
                    else min(len(out), len(single))
                print(f"{name}: other bytes than one thread (first difference at byte {where}; "
                      f"md5 {hashlib.md5(out).hexdigest()} against "
                      f"{hashlib.md5(single).hexdigest()})")
                failed = True
        if failed:
            return 1
        print(f"same {len(single)} bytes on 1, 2, 4, 7 and all threads, and with counts "
              f"ignored or capped")
        return 0


if __name__ == "__main__":
    sys.exit(main())
