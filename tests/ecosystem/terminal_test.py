#!/usr/bin/env python3
"""Runs kelvo with standard input on a pseudo-terminal (pty_terminal) and
types at it: edited lines, a `?` that reads the next typed line, output shown
before the next line is read, Ctrl-C in endless macros, in long operations
and while typing, and ~/.editrc; then the history (terminal_history).
Outside a terminal, SIGINT must still end the program."""
import argparse
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

from checks import check, main_guard
from pty_terminal import TIMEOUT, Terminal
from terminal_history import (history_bounded, history_elsewhere_or_off, history_kept,
                              history_path_edges, history_read_only_for_the_user,
                              sessions_at_once, history_state_folder_made,
                              history_oversize_line, history_hard_link)
import terminal_screen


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
    t.end_ok()
    check(b">" not in t.transcript.replace(b"d3>", b""), f"a prompt was shown: {t.transcript!r}")
    return t.transcript


def output_shown_at_once(kelvo, home):
    """Output without a line feed is on the screen before the next line is
    typed, not held until a later line feed or the end."""
    t = Terminal([kelvo], home)
    t.type(b"2 3*n\r")
    t.expect(b"2 3*n\r\n")
    t.expect(b"6")
    t.type(b"[abc]n 7n\r")
    t.expect(b"[abc]n 7n\r\n")
    t.expect(b"abc7")
    t.end_ok()
    return t.transcript


def interrupted_session(kelvo, home):
    """Ctrl-C stops an endless macro at the next command boundary, says so,
    keeps the stack, the registers and the parameters, drops the rest of
    the line, and the next line runs; Ctrl-C while typing drops the line
    typed. The program goes on and ends normally."""
    t = Terminal([kelvo], home)
    # Each loop says when it has counted to 1,000 (register m; the text goes
    # to register t), so that the Ctrl-C comes while it runs, however slow
    # the machine.
    loops = [
        # A tail call through x, counting in c's place on the stack.
        b"1 2 3 5k [[counting]pst]sm 0[1+d1000=mlax]salax [not shown]p\r",
        # A comparison that calls its own register, after clearing the stack.
        b"c 0[1+ d1000=m d0<b]sb lbx [not shown either]p\r",
    ]
    t.type(loops[0])
    t.expect(b"[not shown]p\r\n")
    t.expect(b"counting\r\n")
    t.type(b"\x03")
    t.expect(b"kelvo: interrupted\r\n")
    # The Ctrl-C may stop the loop at any command boundary: 1 2 3 and the
    # counter are there, and above them what the pass had pushed: its 1
    # before the +, the copy d made and the 1000 after it, the string of m
    # between its p and st, or the loop's text before its x. At most two.
    t.type(b"[dep]n [th=]n zp sx\r")
    t.expect(b"depth=")
    t.expect(b"\r\n")
    depth = t.transcript[:t.seen - 2].rsplit(b"depth=", 1)[1]
    check(depth in (b"4", b"5", b"6"), f"stack depth {depth!r} after Ctrl-C: {t.transcript!r}")
    for _ in range(int(depth) - 4):
        t.type(b"sx\r")
        t.expect(b"sx\r\n")
    # The counter goes to c; the scale, the stack below and register a are
    # as they were.
    t.type(b"sc Kp f lap\r")
    t.expect(b"sc Kp f lap\r\n")
    t.expect(b"5\r\n5\r\n3\r\n2\r\n1\r\n1+d1000=mlax\r\n")
    # The count follows a mark that the echo of the line (by the terminal
    # too, when typed while the line before still runs) does not hold.
    t.type(b"[c]n [=]n lcp\r")
    t.expect(b"c=")
    t.expect(b"\r\n")
    counted = t.transcript[:t.seen - 2].rsplit(b"c=", 1)[1]
    check(counted.isdigit() and int(counted) >= 1000, f"the loop did not count: {t.transcript!r}")
    t.type(loops[1])
    t.expect(b"[not shown either]p\r\n")
    t.expect(b"counting\r\n")
    t.type(b"\x03")
    t.expect(b"kelvo: interrupted\r\n")
    # The counter, and above it what the pass had pushed when it stopped:
    # the copy d made and the 1000 or the 0 after it, or m's string between
    # its p and st.
    t.type(b"[dep]n [th=]n zp\r")
    t.expect(b"depth=")
    t.expect(b"\r\n")
    depth = int(t.transcript[:t.seen - 2].rsplit(b"depth=", 1)[1])
    check(depth in (1, 2, 3), f"stack depth {depth} after Ctrl-C: {t.transcript!r}")
    # Ctrl-C while typing: once the editor has the keys, the line is dropped.
    t.wait_until_reading()
    t.type(b"c 99")
    t.expect(b"c 99")
    t.type(b"\x03")
    t.expect(b"^C\r\n")  # marked, and the editor goes to a line of its own
    t.type(b"[dep]n [th=]n zp\r")
    t.expect(b"depth=")
    # z pushed the depth it printed: one more, where "c 99" would have shown 1.
    t.expect(b"%d\r\n" % (depth + 1))
    t.end_ok()
    check(b"not shown" not in t.transcript.replace(b"[not shown]p", b"").replace(
        b"[not shown either]p", b""), f"the rest of an interrupted line ran: {t.transcript!r}")
    check(t.transcript.count(b"interrupted") == 2, f"Ctrl-C while typing reported: {t.transcript!r}")
    return t.transcript


def interrupted_long_line(kelvo, home):
    """A line longer than the reader's buffer of 8,192 bytes comes in more
    than one refill; Ctrl-C drops what is left of it too."""
    t = Terminal([kelvo], home)
    line = b"[loop]pst 0[1+lax]salax" + b" " * 9000 + b"[tail]p\r"
    # Typed in pieces, the echo taken in between, so that neither side of
    # the pseudo-terminal fills up.
    for at in range(0, len(line), 256):
        t.type(line[at:at + 256])
        t.settle(0.01)
    t.expect(b"loop\r\n")
    t.type(b"\x03")
    t.expect(b"kelvo: interrupted\r\n")
    t.type(b"[next]p\r")
    t.expect(b"next\r\n")
    t.end_ok()
    check(b"tail\r\n" not in t.transcript, "the end of an interrupted long line ran")


def sigint_outside_the_editor(kelvo, home):
    """Where the line editor is not reading, SIGINT keeps its meaning and ends
    the program: a script's run from a pipe, and an expression running
    before standard input is read, even at a terminal."""
    proc = subprocess.Popen([kelvo], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    proc.stdin.write(b"[go]p [lax]salax\n")
    proc.stdin.flush()
    ready, _, _ = select.select([proc.stdout], [], [], TIMEOUT)
    check(ready and proc.stdout.readline() == b"go\n", "the piped run did not start")
    proc.send_signal(signal.SIGINT)
    status = proc.wait(timeout=TIMEOUT)
    proc.stdin.close()
    proc.stdout.close()
    check(status == -signal.SIGINT, f"piped run: status {status} after SIGINT")
    t = Terminal([kelvo, "-e", "[go]p [lax]salax"], home)
    t.expect(b"go\r\n")
    t.type(b"\x03")
    status = t.finish()
    check(status == -signal.SIGINT, f"-e at a terminal: status {status} after Ctrl-C")


def redirected_session(kelvo, home, tmp):
    """With standard output redirected, results go to the file and nothing
    of the editing does."""
    out_path = os.path.join(tmp, "out.txt")
    t = Terminal([kelvo], home, stdout_path=out_path)
    t.type(b"1 2+p\r")
    t.expect(b"1 2+p")
    t.type(b"[hi]p\r")
    t.expect(b"[hi]p")
    t.end_ok()
    with open(out_path, "rb") as f:
        written = f.read()
    check(written == b"3\nhi\n", f"redirected output {written!r}")
    check(b"3\r\n" not in t.transcript, f"a result reached the terminal: {t.transcript!r}")
    return t.transcript


def editrc_is_read(kelvo, home):
    """~/.editrc binds Ctrl-G (unbound by default) to the start of the line,
    for kelvo; a line for another program is left alone."""
    with open(os.path.join(home, ".editrc"), "w") as f:
        f.write("kelvo:bind ^G ed-move-to-beg\n")
        f.write("otherprogram:bind -v\n")
    try:
        t = Terminal([kelvo], home)
        # Without the binding this line would be "p8 ": an empty stack.
        t.type(b"p\x078 \r")
        t.expect(b"8\r\n")
        # Still Emacs keys: Ctrl-A goes to the start of the line.
        t.type(b"p\x019 \r")
        t.expect(b"9\r\n")
        t.end_ok()
        check(b"stack empty" not in t.transcript, f"a key was not bound: {t.transcript!r}")
    finally:
        os.remove(os.path.join(home, ".editrc"))


LONG = b"5000000k 2v 2v 2v"
INTERRUPTED_RUNS = [
    # what is typed, whether something is left to stop
    ("a typed line", b"[go]p " + LONG + b" [after]p", True),
    ("a macro", b"[[go]p " + LONG + b" [after]p]x [after the macro]p", True),
    ("a macro that a comparison calls", b"[[go]p " + LONG + b" [after]p]sa 1 1=a", True),
    ("a product of the fast path", b"[go]p " + LONG + b" d* [after]p", True),
    # Ctrl-C while `?` waits for a line typed: the run stops there too (else
    # the next line typed would be taken for the `?` and the rest would run).
    # The first `?` takes the rest of the line typed, the second waits.
    ("a line that waits at ?", b"[go]p ?? [after]p", True),
    ("a macro that waits at ?", b"[[go]p ?? [after]p]x", True),
    ("the last command of the line", b"[go]p 5000000k 2v", False),
    ("the last command of a macro", b"[[go]p 5000000k 2v]x", False),
]


def cpu_seconds(pid):
    """The processor time a process has used so far, all its threads."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_until_busy(t, seconds=0.05):
    """Waits until the program has spent `seconds` of processor time from
    now: the long operation of the line is under way."""
    start = cpu_seconds(t.proc.pid)
    deadline = time.monotonic() + 120
    while cpu_seconds(t.proc.pid) - start < seconds:
        check(time.monotonic() < deadline and t.proc.poll() is None, "the operation never ran")
        t._read(time.monotonic() + 0.01)


def interrupted_runs(kelvo, home):
    """Ctrl-C stops a typed line, a macro or a loop before its next command,
    once the operation under way has ended, and says so only when something
    was stopped; the next line runs."""
    for name, line, stopped in INTERRUPTED_RUNS:
        t = Terminal([kelvo], home)
        t.type(line + b"\r")
        t.expect(line + b"\r\n")
        t.expect(b"go\r\n")
        if not stopped:
            # The commands before the last take no time: once the program is
            # busy, the last is under way (or done), and nothing is left.
            wait_until_busy(t)
        elif b"??" in line:
            # The Ctrl-C is for the `?` that waits: once the editor reads its
            # line, not while the commands before it still run.
            t.wait_until_reading()
        t.type(b"\x03")
        if stopped:
            t.expect(b"kelvo: interrupted\r\n", timeout=120)
        t.type(b"[next]p\r")
        t.expect(b"[next]p\r\n", timeout=120)
        t.expect(b"next\r\n")
        t.end_ok(name)
        shown = t.transcript.replace(line, b"")
        check(b"after" not in shown, f"{name}: the rest ran after Ctrl-C: {t.transcript!r}")
        want = 1 if stopped else 0
        check(shown.count(b"interrupted") == want,
              f"{name}: 'interrupted' {shown.count(b'interrupted')} times: {t.transcript!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelvo", required=True)
    parser.add_argument("--show", action="store_true", help="print the transcripts")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        home = os.path.join(tmp, "home")
        os.mkdir(home)
        transcripts = [
            typed_session(args.kelvo, home),
            output_shown_at_once(args.kelvo, home),
            interrupted_session(args.kelvo, home),
            redirected_session(args.kelvo, home, tmp),
        ]
        interrupted_long_line(args.kelvo, home)
        sigint_outside_the_editor(args.kelvo, home)
        editrc_is_read(args.kelvo, home)
        history_kept(args.kelvo, tmp)
        history_bounded(args.kelvo, tmp)
        history_elsewhere_or_off(args.kelvo, tmp)
        interrupted_runs(args.kelvo, home)
        history_path_edges(args.kelvo, tmp)
        history_read_only_for_the_user(args.kelvo, tmp)
        sessions_at_once(args.kelvo, tmp)
        history_state_folder_made(args.kelvo, tmp)
        history_oversize_line(args.kelvo, tmp)
        history_hard_link(args.kelvo, tmp)
        terminal_screen.run_all(args.kelvo, tmp)
    if args.show:
        for t in transcripts:
            sys.stdout.write(repr(t) + "\n")
    print("terminal sessions passed")


if __name__ == "__main__":
    main_guard(main)
