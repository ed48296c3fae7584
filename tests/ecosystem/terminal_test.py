#!/usr/bin/env python3
"""Runs kelvo with standard input on a pseudo-terminal and types at it:
edited lines, a `?` that reads the next typed line, history recall, and the
end of input by Ctrl-D. HOME holds a startup file for the editing library
that would switch it to vi keys, and must be left as it was: kelvo reads no
startup file and writes no history file."""
import argparse
import os
import pty
import select
import subprocess
import sys
import tempfile
import time

from checks import check, main_guard

TIMEOUT = 10.0


class Terminal:
    def __init__(self, argv, home, stdout_path=None):
        self.master, slave = pty.openpty()
        env = {"HOME": home, "TERM": "xterm", "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        self.stdout_file = open(stdout_path, "wb") if stdout_path else None
        self.proc = subprocess.Popen(
            argv, stdin=slave, stdout=self.stdout_file or slave, stderr=slave,
            env=env, start_new_session=True, close_fds=True)
        os.close(slave)
        self.transcript = b""
        self.seen = 0

    def _read(self, deadline):
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                if self.proc.poll() is not None:
                    return False
                continue
            try:
                data = os.read(self.master, 4096)
            except OSError:  # the other end has gone
                return False
            if not data:
                return False
            self.transcript += data
            return True
        return False

    def type(self, keys):
        os.write(self.master, keys)

    def expect(self, text):
        """Waits until `text` appears after everything matched so far."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            at = self.transcript.find(text, self.seen)
            if at >= 0:
                self.seen = at + len(text)
                return
            if not self._read(deadline):
                raise AssertionError(f"never saw {text!r}; transcript: {self.transcript!r}")

    def finish(self):
        deadline = time.monotonic() + TIMEOUT
        while self._read(deadline):
            pass
        status = self.proc.wait(timeout=TIMEOUT)
        os.close(self.master)
        if self.stdout_file:
            self.stdout_file.close()
        return status


def typed_session(kelvo, home):
    t = Terminal([kelvo], home)
    steps = [
        (b"1 2+p\r", b"3\r\n"),
        # `?` takes the next line typed, through the same reader.
        (b"?\r", None),
        (b"5p\r", b"5\r\n"),
        # Backspace, then Ctrl-A and typing at the start of the line.
        (b"12\x7f3p\r", b"13\r\n"),
        (b"p\x014 \r", b"4\r\n"),
        # Up arrow recalls the last line, which runs again.
        (b"\x1b[A\r", b"4 p\r\n4\r\n"),
        # Two steps left and an insertion.
        (b"1p\x1b[D\x1b[D9\r", b"91\r\n"),
        # A line that is only an error.
        (b"a\r", b"kelvo: 'a' (0141) unimplemented\r\n"),
    ]
    for keys, shown in steps:
        t.type(keys)
        if shown is not None:
            t.expect(shown)
    # Output without a line feed waits for the end of the program, which
    # Ctrl-D at an empty line brings.
    t.type(b"7n\r")
    time.sleep(0.3)
    t.type(b"\x04")
    status = t.finish()
    check(status == 0, f"exit status {status}")
    check(t.transcript.endswith(b"7"), f"the 7 is not last: {t.transcript!r}")
    check(b">" not in t.transcript.replace(b"d3>", b""), f"a prompt was shown: {t.transcript!r}")
    return t.transcript


def redirected_session(kelvo, home, tmp):
    """With standard output redirected, results go to the file and nothing
    of the editing does."""
    out_path = os.path.join(tmp, "out.txt")
    t = Terminal([kelvo], home, stdout_path=out_path)
    t.type(b"1 2+p\r")
    t.expect(b"1 2+p")
    t.type(b"[hi]p\r")
    t.expect(b"[hi]p")
    time.sleep(0.3)
    t.type(b"\x04")
    status = t.finish()
    check(status == 0, f"exit status {status}")
    with open(out_path, "rb") as f:
        written = f.read()
    check(written == b"3\nhi\n", f"redirected output {written!r}")
    check(b"3\r\n" not in t.transcript, f"a result reached the terminal: {t.transcript!r}")
    return t.transcript


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelvo", required=True)
    parser.add_argument("--show", action="store_true", help="print the transcripts")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        home = os.path.join(tmp, "home")
        os.mkdir(home)
        # Read, this would put the editor into vi mode and Ctrl-A would no
        # longer go to the start of the line.
        with open(os.path.join(home, ".editrc"), "w") as f:
            f.write("bind -v\n")
        before = sorted(os.listdir(home))
        transcripts = [typed_session(args.kelvo, home), redirected_session(args.kelvo, home, tmp)]
        after = sorted(os.listdir(home))
        check(before == after, f"HOME changed: {before} -> {after}")
    if args.show:
        for t in transcripts:
            sys.stdout.write(repr(t) + "\n")
    print("terminal sessions passed")


if __name__ == "__main__":
    main_guard(main)
