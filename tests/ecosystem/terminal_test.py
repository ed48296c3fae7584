#!/usr/bin/env python3
"""Runs kelvo with standard input on a pseudo-terminal (its controlling
terminal, so that Ctrl-C raises SIGINT as at a real one) and types at it:
edited lines, a `?` that reads the next typed line, history recall, output
shown before the next line is read, Ctrl-C in endless macros, in long
operations and while typing, the history file and ~/.editrc. Outside a
terminal, SIGINT must still end the program. Whatever the history path names
(a device, a FIFO, a folder, a link, a read-only file) is left unharmed:
devices are stand-ins made in the test's own folder, never the machine's."""
import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import termios
import time

from checks import check, main_guard

TIMEOUT = 10.0


def take_terminal():
    # Runs in the child after setsid(): the pty becomes its controlling
    # terminal, and the child the foreground process group on it.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Terminal:
    def __init__(self, argv, home, stdout_path=None, env=None):
        self.master, slave = pty.openpty()
        full_env = {"HOME": home, "TERM": "xterm", "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if key in os.environ:
                full_env[key] = os.environ[key]
        full_env.update(env or {})
        self.stdout_file = open(stdout_path, "wb") if stdout_path else None
        self.proc = subprocess.Popen(
            argv, stdin=slave, stdout=self.stdout_file or slave, stderr=slave,
            env=full_env, start_new_session=True, preexec_fn=take_terminal, close_fds=True)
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

    def expect(self, text, timeout=TIMEOUT):
        """Waits until `text` appears after everything matched so far."""
        deadline = time.monotonic() + timeout
        while True:
            at = self.transcript.find(text, self.seen)
            if at >= 0:
                self.seen = at + len(text)
                return
            if not self._read(deadline):
                raise AssertionError(f"never saw {text!r}; transcript: {self.transcript!r}")

    def settle(self, seconds=0.3):
        """Takes in whatever arrives for a while; returns what came after the
        last match."""
        deadline = time.monotonic() + seconds
        while self._read(deadline):
            pass
        return self.transcript[self.seen:]

    def finish(self):
        deadline = time.monotonic() + TIMEOUT
        while self._read(deadline):
            pass
        status = self.proc.wait(timeout=TIMEOUT)
        os.close(self.master)
        if self.stdout_file:
            self.stdout_file.close()
        return status

    def end(self):
        """Ctrl-D at an empty line, and the exit status. The session ends on
        a line of its own, so that a shell's prompt does not follow the ^D."""
        self.settle()
        self.type(b"\x04")
        status = self.finish()
        check(self.transcript.endswith(b"\n"), f"no line feed at the end: {self.transcript!r}")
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
    status = t.end()
    check(status == 0, f"exit status {status}")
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
    status = t.end()
    check(status == 0, f"exit status {status}")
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
    # Stopped before its x, the loop's text is still on the stack; stopped
    # at its next pass, it is not. Either way it is dropped here.
    t.type(b"[dep]n [th=]n zp sx\r")
    t.expect(b"depth=")
    t.expect(b"\r\n")
    depth = t.transcript[:t.seen - 2].rsplit(b"depth=", 1)[1]
    check(depth in (b"4", b"5"), f"stack depth {depth!r} after Ctrl-C: {t.transcript!r}")
    if depth == b"5":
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
    t.type(b"zp\r")
    t.expect(b"zp\r\n")
    t.expect(b"1\r\n")  # the counter; the comparison took the copy d made
    # Ctrl-C while typing: once the editor has the keys, the line is dropped.
    t.type(b"c 99")
    t.expect(b"c 99")
    t.type(b"\x03")
    t.expect(b"\r\n")  # the editor goes to a line of its own
    t.type(b"zp\r")
    t.expect(b"zp\r\n")
    # z pushed the 1 it printed: two values, where "c 99zp" would have shown 1.
    t.expect(b"2\r\n")
    status = t.end()
    check(status == 0, f"exit status {status}")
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
    status = t.end()
    check(status == 0, f"exit status {status}")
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
    status = t.end()
    check(status == 0, f"exit status {status}")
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
        status = t.end()
        check(status == 0, f"exit status {status}")
        check(b"stack empty" not in t.transcript, f"a key was not bound: {t.transcript!r}")
    finally:
        os.remove(os.path.join(home, ".editrc"))


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().split(b"\n")


def history_kept(kelvo, tmp):
    """The default place under a fresh HOME, private to the user, and the
    lines of one session recalled in the next."""
    home = os.path.join(tmp, "history-home")
    os.mkdir(home)
    t = Terminal([kelvo], home)
    for line in (b"1 2+p", b"", b"[two]p", b"[two]p"):
        t.type(line + b"\r")
        t.settle(0.1)
    status = t.end()
    check(status == 0, f"exit status {status}")
    folder = os.path.join(home, ".local", "state", "kelvo")
    path = os.path.join(folder, "history")
    check(os.path.isfile(path), f"no history file: {sorted(os.listdir(home))}")
    # A blank line and a repeat of the line before are not kept.
    check(read_lines(path) == [b"1 2+p", b"[two]p", b""], f"history {read_lines(path)!r}")
    check(mode(path) == 0o600, f"history file mode {oct(mode(path))}")
    for d in (os.path.join(home, ".local"), os.path.join(home, ".local", "state"), folder):
        check(mode(d) == 0o700, f"{d} mode {oct(mode(d))}")
    check(sorted(os.listdir(folder)) == ["history"], f"left in the folder: {os.listdir(folder)}")
    # The next session recalls them, newest first.
    t = Terminal([kelvo], home)
    t.type(b"\x1b[A\x1b[A\r")
    t.expect(b"3\r\n")
    status = t.end()
    check(status == 0, f"exit status {status}")
    check(read_lines(path)[-2:] == [b"1 2+p", b""], f"history {read_lines(path)!r}")


def history_bounded(kelvo, tmp):
    """A history file of more lines than the bound: the oldest go, and the
    file never holds more than 1,000 lines."""
    state = os.path.join(tmp, "state")
    folder = os.path.join(state, "kelvo")
    os.makedirs(folder)
    path = os.path.join(folder, "history")
    with open(path, "wb") as f:
        f.write(b"".join(b"%dp\n" % i for i in range(1005)))
    home = os.path.join(tmp, "bounded-home")
    os.mkdir(home)
    t = Terminal([kelvo], home, env={"XDG_STATE_HOME": state})
    # The newest line of the file is the first recalled.
    t.type(b"\x1b[A\r")
    t.expect(b"1004\r\n")
    t.type(b"[new]p\r")
    t.expect(b"new\r\n")
    status = t.end()
    check(status == 0, f"exit status {status}")
    lines = read_lines(path)
    check(len(lines) == 1001 and lines[-1] == b"", f"{len(lines) - 1} lines in the history")
    check(lines[0] == b"6p" and lines[-3:-1] == [b"1004p", b"[new]p"],
          f"history runs {lines[:2]!r} ... {lines[-3:]!r}")
    check(os.listdir(home) == [], f"HOME changed with XDG_STATE_HOME set: {os.listdir(home)}")


def history_elsewhere_or_off(kelvo, tmp):
    """KELVO_HISTORY names the file; empty, it turns history off; a file that
    cannot be read or written is passed over without a word."""
    home = os.path.join(tmp, "named-home")
    os.mkdir(home)
    named = os.path.join(tmp, "named-history")
    t = Terminal([kelvo], home, env={"KELVO_HISTORY": named})
    t.type(b"4 5*p\r")
    t.expect(b"20\r\n")
    check(t.end() == 0, "exit status")
    check(read_lines(named) == [b"4 5*p", b""], f"named history {read_lines(named)!r}")
    check(mode(named) == 0o600, f"named history mode {oct(mode(named))}")
    check(os.listdir(home) == [], f"HOME changed with KELVO_HISTORY set: {os.listdir(home)}")

    t = Terminal([kelvo], home, env={"KELVO_HISTORY": ""})
    t.type(b"6 7*p\r")
    t.expect(b"42\r\n")
    check(t.end() == 0, "exit status")
    check(os.listdir(home) == [], f"HOME changed with history off: {os.listdir(home)}")

    # A file in a folder that does not exist (a folder or a device in its
    # place: history_path_edges).
    for unusable in (os.path.join(tmp, "no", "such", "folder", "history"),):
        t = Terminal([kelvo], home, env={"KELVO_HISTORY": unusable})
        t.type(b"2 3+p\r")
        t.expect(b"2 3+p\r\n")
        t.expect(b"5\r\n")
        t.type(b"[after]p\r")
        t.expect(b"[after]p\r\n")
        t.expect(b"after\r\n")
        check(t.end() == 0, "exit status")
        check(t.transcript.count(b"kelvo") == 0, f"history {unusable} reported: {t.transcript!r}")
    check(not os.path.exists(os.path.join(tmp, "no")), "a folder was made for KELVO_HISTORY")


# Each line prints "go" when it starts, so that the Ctrl-C comes while the
# operation after it runs, however slow the machine. Each square root takes
# some tenths of a second; the Ctrl-C needs to come before the last ends.
LONG = b"5000000k 2v 2v 2v"
INTERRUPTED_RUNS = [
    # what is typed, whether something is left to stop
    ("a typed line", b"[go]p " + LONG + b" [after]p", True),
    ("a macro", b"[[go]p " + LONG + b" [after]p]x [after the macro]p", True),
    ("a macro that a comparison calls", b"[[go]p " + LONG + b" [after]p]sa 1 1=a", True),
    ("a product of the fast path", b"[go]p " + LONG + b" d* [after]p", True),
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
        t.type(b"\x03")
        if stopped:
            t.expect(b"kelvo: interrupted\r\n", timeout=120)
        t.type(b"[next]p\r")
        t.expect(b"[next]p\r\n", timeout=120)
        t.expect(b"next\r\n")
        status = t.end()
        check(status == 0, f"{name}: exit status {status}")
        shown = t.transcript.replace(line, b"")
        check(b"after" not in shown, f"{name}: the rest ran after Ctrl-C: {t.transcript!r}")
        want = 1 if stopped else 0
        check(shown.count(b"interrupted") == want,
              f"{name}: 'interrupted' {shown.count(b'interrupted')} times: {t.transcript!r}")


def history_session(argv, home, env):
    """Two lines typed and Ctrl-D: the session must answer at once, whatever
    the history path names. Returns the transcript."""
    t = Terminal(argv, home, env=env)
    t.type(b"[one]p\r")
    t.expect(b"one\r\n")
    t.type(b"[two]p\r")
    t.expect(b"two\r\n")
    status = t.end()
    check(status == 0, f"exit status {status}")
    return t.transcript


def node(path):
    st = os.lstat(path)
    return (stat.S_IFMT(st.st_mode), stat.S_IMODE(st.st_mode), st.st_rdev, st.st_ino)


def history_path_edges(kelvo, tmp):
    """Whatever KELVO_HISTORY names is never replaced: a device, a FIFO or a
    folder turns history off for the session (one line on standard error,
    none for a device like /dev/null), a link keeps being a link and its
    target is written with its mode, a file with no write permission is only
    read. A HOME that does not exist gets no folders made."""
    root = os.path.join(tmp, "edges")
    os.mkdir(root)
    home = os.path.join(root, "home")
    os.mkdir(home)
    devices = True
    try:
        os.mknod(os.path.join(root, "null"), stat.S_IFCHR | 0o666, os.makedev(1, 3))
        os.mknod(os.path.join(root, "zero"), stat.S_IFCHR | 0o666, os.makedev(1, 5))
    except PermissionError:
        devices = False
        print("skipped the device rows: mknod needs privilege")
    os.mkfifo(os.path.join(root, "fifo"))
    os.mkdir(os.path.join(root, "folder"))
    with open(os.path.join(root, "target"), "wb") as f:
        f.write(b"[old]p\n")
    os.chmod(os.path.join(root, "target"), 0o640)
    os.symlink("target", os.path.join(root, "link"))
    with open(os.path.join(root, "read-only"), "wb") as f:
        f.write(b"[old]p\n")
    os.chmod(os.path.join(root, "read-only"), 0o444)
    gone = os.path.join(root, "gone", "x")

    def unchanged(name):
        before = node(os.path.join(root, name))
        return lambda: node(os.path.join(root, name)) == before

    def linked():
        return (os.readlink(os.path.join(root, "link")) == "target"
                and read_lines(os.path.join(root, "target")) == [b"[old]p", b"[one]p", b"[two]p", b""]
                and mode(os.path.join(root, "target")) == 0o640)

    rows = [
        # name, environment, warning lines, the check after the session
        ("an endless device", {"KELVO_HISTORY": os.path.join(root, "zero")}, 1, "zero"),
        ("a device like /dev/null", {"KELVO_HISTORY": os.path.join(root, "null")}, 0, "null"),
        ("a FIFO", {"KELVO_HISTORY": os.path.join(root, "fifo")}, 1, "fifo"),
        ("a folder", {"KELVO_HISTORY": os.path.join(root, "folder")}, 1, "folder"),
        ("a symlink", {"KELVO_HISTORY": os.path.join(root, "link")}, 0, linked),
        ("a file with no write permission", {"KELVO_HISTORY": os.path.join(root, "read-only")},
         0, "read-only"),
        ("a HOME that does not exist", {"HOME": gone}, 0,
         lambda: not os.path.exists(os.path.join(root, "gone"))),
    ]
    for name, env, warnings, after in rows:
        if not devices and name in ("an endless device", "a device like /dev/null"):
            continue
        if isinstance(after, str):
            after = unchanged(after)
        listing = sorted(os.listdir(root))
        transcript = history_session([kelvo], home, env)
        check(transcript.count(b"kelvo: history off") == warnings,
              f"{name}: history-off lines in {transcript!r}")
        check(after(), f"{name}: the path was changed")
        check(sorted(os.listdir(root)) == listing, f"{name}: files came or went in {root}")
        check(os.listdir(os.path.join(root, "folder")) == [], f"{name}: written into the folder")
    check(os.listdir(home) == [], f"HOME changed with KELVO_HISTORY set: {os.listdir(home)}")
    # The file with no write permission was read: its line is recalled.
    t = Terminal([kelvo], home, env={"KELVO_HISTORY": os.path.join(root, "read-only")})
    t.type(b"\x1b[A\r")
    t.expect(b"old\r\n")
    check(t.end() == 0, "exit status")


def history_read_only_for_the_user(kelvo, tmp):
    """A history file that the user may not write (mode 0444, in the user's
    own folder) is read and left as it is, for a user other than root."""
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        print("skipped the read-only history as another user: needs root and setpriv")
        return
    nobody = 65534
    # The user must reach the folder and the binary.
    os.chmod(tmp, 0o711)
    folder = os.path.join(tmp, "nobody-home")
    os.mkdir(folder, 0o700)
    os.chown(folder, nobody, nobody)
    path = os.path.join(folder, "history")
    with open(path, "wb") as f:
        f.write(b"[old]p\n")
    os.chown(path, nobody, nobody)
    os.chmod(path, 0o444)
    before = node(path)
    argv = ["setpriv", f"--reuid={nobody}", f"--regid={nobody}", "--clear-groups",
            os.path.abspath(kelvo)]
    transcript = history_session(argv, folder, {"KELVO_HISTORY": path})
    check(b"kelvo" not in transcript, f"read-only history reported: {transcript!r}")
    check(node(path) == before, f"read-only history replaced: {oct(mode(path))}")
    check(read_lines(path) == [b"[old]p", b""], f"read-only history {read_lines(path)!r}")
    check(os.listdir(folder) == ["history"], f"left beside it: {os.listdir(folder)}")


def sessions_at_once(kelvo, tmp):
    """Five sessions at once under one fresh HOME, 20 lines each, typed in
    turn: every line of every session is in the history file."""
    home = os.path.join(tmp, "shared-home")
    os.mkdir(home)
    sessions = [Terminal([kelvo], home) for _ in range(5)]
    typed = []
    for i in range(20):
        for k, t in enumerate(sessions):
            line = b"[s%d line %d]p" % (k, i)
            typed.append(line)
            t.type(line + b"\r")
        for k, t in enumerate(sessions):
            t.expect(b"s%d line %d\r\n" % (k, i))
    for t in sessions:
        check(t.end() == 0, "exit status")
    lines = read_lines(os.path.join(home, ".local", "state", "kelvo", "history"))
    check(lines[-1] == b"" and sorted(lines[:-1]) == sorted(typed),
          f"{len(set(typed) - set(lines))} of {len(typed)} lines lost; {len(lines) - 1} kept")
    # Each session's lines are in the order it typed them.
    for k in range(5):
        own = [line for line in lines if line.startswith(b"[s%d " % k)]
        check(own == [b"[s%d line %d]p" % (k, i) for i in range(20)], f"session {k}: {own!r}")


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
    if args.show:
        for t in transcripts:
            sys.stdout.write(repr(t) + "\n")
    print("terminal sessions passed")


if __name__ == "__main__":
    main_guard(main)
