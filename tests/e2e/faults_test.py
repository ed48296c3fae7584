#!/usr/bin/env python3
"""Fault and size tests that the case format cannot express: a reader that
goes away in the middle, a file-size limit on standard output, a directory as
standard input, a file deleted while it is read, a long stream through
standard input in constant memory, a 100 MB string printed and run as a
macro, and lines for `?` that are long or never end. The sizes shrink for sanitizer builds (options below), whose memory
figures mean little.

Each test checks the exact bytes delivered, the exit status and standard
error, and that what was delivered before a failure is exactly the start of
what an undisturbed run writes.

  faults_test.py --kelvo PATH [--stream-mib N] [--string-mb N] [--line-mb N]
                 [--max-stream-rss-mib N] [--max-string-rss-mib N]
                 [--max-line-rss-mib N]
"""
import argparse
import os
import resource
import signal
import subprocess
import sys
import tempfile
import threading
import time

KELVO = None
failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")
    return condition


def counting_program(n):
    """A program printing 1 to n, one per line, and its exact output."""
    program = f"[d p 1+ d {n}!<a]sa 1 lax"
    expected = "".join(f"{i}\n" for i in range(1, n + 1)).encode()
    return program, expected


def peak_rss_mib(pid):
    """The process's peak resident size so far (VmHWM), in MiB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    raise RuntimeError("no VmHWM in /proc")


def test_reader_gone_mid_output():
    name = "standard output a pipe whose reader leaves after 10000 bytes"
    program, expected = counting_program(200000)
    read_end, write_end = os.pipe()
    proc = subprocess.Popen([KELVO, "-e", program], stdout=write_end,
                            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    os.close(write_end)
    got = b""
    while len(got) < 10000:
        chunk = os.read(read_end, 10000 - len(got))
        if not chunk:
            break
        got += chunk
    os.close(read_end)
    _, err = proc.communicate(timeout=60)
    check(name, proc.returncode == 101, f"status {proc.returncode}")
    check(name, b"Broken pipe (os error 32)" in err, f"stderr {err!r}")
    check(name, got == expected[:10000], f"the bytes read are not the start of the output: {got[-80:]!r}")


def test_file_size_limit():
    program, expected = counting_program(5000)
    # kelvo ignores SIGXFSZ itself, so the write past the limit is a failed
    # write whatever the disposition it was started with: by default the
    # signal would kill it with a core dump.
    for disposition, label in ((signal.SIG_DFL, "default"), (signal.SIG_IGN, "ignored")):
        name = f"standard output a file that may not grow past 5000 bytes, SIGXFSZ {label}"

        def limit(disposition=disposition):
            signal.signal(signal.SIGXFSZ, disposition)
            resource.setrlimit(resource.RLIMIT_FSIZE, (5000, 5000))

        with tempfile.TemporaryFile() as out:
            proc = subprocess.run([KELVO, "-e", program], stdout=out, stderr=subprocess.PIPE,
                                  stdin=subprocess.DEVNULL, preexec_fn=limit, timeout=60)
            out.seek(0)
            got = out.read()
        check(name, proc.returncode == 101, f"status {proc.returncode}")
        check(name, b"File too large (os error 27)" in proc.stderr, f"stderr {proc.stderr!r}")
        # The kernel takes a delivery up to the limit, then refuses the rest.
        check(name, got == expected[:5000], f"{len(got)} bytes, ending {got[-40:]!r}")


def test_directory_as_standard_input():
    name = "a directory as standard input"
    fd = os.open(".", os.O_RDONLY)
    try:
        proc = subprocess.run([KELVO, "-e", "1p", "-", "-e", "2p"], stdin=fd,
                              capture_output=True, timeout=60)
    finally:
        os.close(fd)
    # Option inputs run first; the failed standard input ends the run.
    want = b"1\n2\nkelvo: error reading from input: I/O error: Is a directory (os error 21)\n"
    check(name, proc.stdout == want, f"stdout {proc.stdout!r}")
    check(name, proc.returncode == 1 and proc.stderr == b"", f"status {proc.returncode}, stderr {proc.stderr!r}")


def test_file_deleted_while_read():
    name = "a file deleted while it is being read"
    # Far more than one read buffer follows the point where the file goes.
    padding = b"# padding line of a comment that the scanner skips\n" * 20000
    body = b"1p ?\n" + padding + b"0 " + b"1+ " * 100000 + b"p\n"
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "prog.txt")
        with open(path, "wb") as f:
            f.write(body)
        after = os.path.join(work, "after.txt")
        with open(after, "wb") as f:
            f.write(b"[after]p\n")
        proc = subprocess.Popen([KELVO, path, after], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        first = proc.stdout.readline()  # kelvo now waits in ? for a line
        os.unlink(path)
        check(name, not os.path.exists(path), "the file is still there")
        out, err = proc.communicate(b"5p\n", timeout=60)
    check(name, first + out == b"1\n5\n100000\nafter\n", f"stdout {(first + out)!r}")
    check(name, proc.returncode == 0 and err == b"", f"status {proc.returncode}, stderr {err!r}")


def test_long_stream(mib, max_rss_mib):
    name = f"{mib} MiB through standard input"
    block_lines = b"1+\n" * 20 + b"# a comment line that the scanner skips to its end\n"
    per_block = 20
    block = block_lines * (1024 * 1024 // len(block_lines))
    blocks = mib
    count = per_block * (1024 * 1024 // len(block_lines)) * blocks
    proc = subprocess.Popen([KELVO], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    start = time.monotonic()
    proc.stdin.write(b"0\n")
    for _ in range(blocks):
        proc.stdin.write(block)
    # The last line makes kelvo print the count; it then waits for more input,
    # still alive, so its peak size can be read.
    proc.stdin.write(b"p\n")
    proc.stdin.flush()
    out = proc.stdout.readline()
    seconds = time.monotonic() - start
    rss_mib = peak_rss_mib(proc.pid)
    proc.stdin.close()
    out += proc.stdout.read()
    proc.wait(timeout=60)
    print(f"  stream: {mib} MiB in {seconds:.1f} s, peak RSS {rss_mib:.1f} MiB")
    check(name, out == f"{count}\n".encode(), f"stdout {out[:80]!r}")
    check(name, proc.returncode == 0, f"status {proc.returncode}")
    check(name, rss_mib <= max_rss_mib, f"peak RSS {rss_mib:.1f} MiB above {max_rss_mib} MiB")


def test_long_string(megabytes, max_rss_mib):
    name = f"a {megabytes} MB string, printed and run as a macro"
    pairs = megabytes * 500_000
    text = b"1+" * pairs

    proc = subprocess.Popen([KELVO], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    want = f"{pairs}\n".encode() + text + b"ok\n"

    def writer():
        proc.stdin.write(b"[" + text + b"]d sa 0r x p laP [ok]p\n")
        proc.stdin.flush()
    t = threading.Thread(target=writer)
    t.start()
    chunks, length = [], 0
    while length < len(want):
        chunk = proc.stdout.read1(1 << 20)
        if not chunk:
            break
        chunks.append(chunk)
        length += len(chunk)
    t.join()
    rss_mib = peak_rss_mib(proc.pid)
    proc.stdin.close()
    chunks.append(proc.stdout.read())
    out = b"".join(chunks)
    proc.wait(timeout=60)
    print(f"  {megabytes} MB string: peak RSS {rss_mib:.0f} MiB")
    want = f"{pairs}\n".encode() + text + b"ok\n"
    check(name, out == want, f"{len(out)} bytes, starting {out[:40]!r}")
    check(name, proc.returncode == 0, f"status {proc.returncode}")
    check(name, rss_mib <= max_rss_mib, f"peak RSS {rss_mib:.0f} MiB above {max_rss_mib} MiB")


# LineReader::kMaxLineBytes: the longest line `?` keeps.
MAX_LINE_BYTES = 128 << 20
LINE_TOO_LONG = (b"kelvo: input line too long (more than %d bytes); line dropped\n"
                 % MAX_LINE_BYTES)


def test_endless_question_line(max_rss_mib):
    name = "? reading a line that never ends (/dev/zero)"
    with open("/dev/zero", "rb") as zero:
        proc = subprocess.Popen([KELVO, "-e", "?"], stdin=zero, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
    # The error comes once the bound is passed, while the rest is still read.
    got = []
    reader = threading.Thread(target=lambda: got.append(proc.stdout.readline()))
    reader.start()
    reader.join(60)
    try:
        # Some more of the endless line read and dropped, then the peak size.
        time.sleep(1)
        rss_mib = peak_rss_mib(proc.pid)
    finally:
        proc.kill()
        proc.communicate()
        reader.join()
    print(f"  endless line: peak RSS {rss_mib:.0f} MiB")
    check(name, got == [LINE_TOO_LONG], f"stdout {got!r}")
    check(name, rss_mib <= max_rss_mib, f"peak RSS {rss_mib:.0f} MiB above {max_rss_mib} MiB")


def test_question_lines(megabytes, max_rss_mib):
    name = f"? with a {megabytes} MB line, then lines at and past the bound"
    pairs = megabytes * 500_000
    padding = b"#" + b" " * (MAX_LINE_BYTES - 4) + b"\n"     # a comment line of the bound
    assert len(b"1p" + padding) == MAX_LINE_BYTES
    proc = subprocess.Popen([KELVO, "-e", "? [a]p ? [b]p ? [c]p ? [d]p ?"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def writer():
        proc.stdin.write(b"0 " + b"1+" * pairs + b"p\n")   # runs
        proc.stdin.write(b"1p" + padding)                   # exactly the bound: runs
        proc.stdin.write(b"2p " + padding)                  # one byte more: dropped
        proc.stdin.write(b"3p" + b"0" * (3 * MAX_LINE_BYTES) + b"\n")  # dropped
        proc.stdin.write(b"4p\n")                           # the next line runs
        proc.stdin.close()
    t = threading.Thread(target=writer)
    t.start()
    out = proc.stdout.read()
    err = proc.stderr.read()
    t.join()
    proc.wait(timeout=60)
    want = (f"{pairs}\n".encode() + b"a\n1\nb\n" + LINE_TOO_LONG + b"c\n" + LINE_TOO_LONG
            + b"d\n4\n")
    check(name, out == want, f"stdout {out[:300]!r}")
    check(name, proc.returncode == 0 and err == b"", f"status {proc.returncode}, stderr {err!r}")


def test_question_line_memory(max_rss_mib):
    name = "? drops a 400 MB line keeping no more than the bound"
    # Standard input goes on after the expression, so kelvo waits for more
    # and its peak size can be read.
    proc = subprocess.Popen([KELVO, "-e", "? [a]p", "-"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def writer():
        chunk = b"9" * (1 << 20)
        for _ in range(400):
            proc.stdin.write(chunk)
        proc.stdin.write(b"\n")
        proc.stdin.flush()
    t = threading.Thread(target=writer)
    t.start()
    out = proc.stdout.readline() + proc.stdout.readline()
    t.join()
    rss_mib = peak_rss_mib(proc.pid)
    proc.stdin.close()
    proc.wait(timeout=60)
    print(f"  400 MB line for ?: peak RSS {rss_mib:.0f} MiB")
    check(name, out == LINE_TOO_LONG + b"a\n", f"stdout {out!r}")
    check(name, rss_mib <= max_rss_mib, f"peak RSS {rss_mib:.0f} MiB above {max_rss_mib} MiB")


def main():
    global KELVO
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelvo", required=True)
    parser.add_argument("--stream-mib", type=int, default=1024)
    parser.add_argument("--max-stream-rss-mib", type=int, default=32)
    parser.add_argument("--string-mb", type=int, default=100)
    parser.add_argument("--max-string-rss-mib", type=int, default=700)
    parser.add_argument("--line-mb", type=int, default=50)
    # The bound, the read buffers and the program: no second copy of a line.
    parser.add_argument("--max-line-rss-mib", type=int, default=160)
    o = parser.parse_args()
    KELVO = os.path.abspath(o.kelvo)
    tests = [
        test_reader_gone_mid_output,
        test_file_size_limit,
        test_directory_as_standard_input,
        test_file_deleted_while_read,
        lambda: test_long_stream(o.stream_mib, o.max_stream_rss_mib),
        lambda: test_long_string(o.string_mb, o.max_string_rss_mib),
        lambda: test_endless_question_line(o.max_line_rss_mib),
        lambda: test_question_lines(o.line_mb, o.max_line_rss_mib),
        lambda: test_question_line_memory(o.max_line_rss_mib),
    ]
    passed = 0
    for t in tests:
        before = len(failures)
        t()
        if len(failures) == before:
            passed += 1
    for f in failures:
        print("FAIL " + f)
    print(f"{passed} passed, {len(tests) - passed} failed")
    return 0 if passed == len(tests) else 1


if __name__ == "__main__":
    sys.exit(main())
