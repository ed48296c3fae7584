"""The history of typed lines in sessions at a pseudo-terminal: where it is
kept, its bounds, and that whatever its path names (a device, a FIFO, a
folder, a link, a read-only file) is left unharmed, devices being stand-ins
made in the test's own folder, never the machine's; and sessions at once."""
import os
import shutil
import stat
import time

from checks import check
from pty_terminal import TIMEOUT, Terminal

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
    t.end_ok()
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
    t.end_ok()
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
    t.end_ok()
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
    t.end_ok()
    check(read_lines(named) == [b"4 5*p", b""], f"named history {read_lines(named)!r}")
    check(mode(named) == 0o600, f"named history mode {oct(mode(named))}")
    check(os.listdir(home) == [], f"HOME changed with KELVO_HISTORY set: {os.listdir(home)}")

    t = Terminal([kelvo], home, env={"KELVO_HISTORY": ""})
    t.type(b"6 7*p\r")
    t.expect(b"42\r\n")
    t.end_ok()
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
        t.end_ok()
        check(t.transcript.count(b"kelvo") == 0, f"history {unusable} reported: {t.transcript!r}")
    check(not os.path.exists(os.path.join(tmp, "no")), "a folder was made for KELVO_HISTORY")


# Each line prints "go" when it starts, so that the Ctrl-C comes while the
# operation after it runs, however slow the machine. Each square root takes
# some tenths of a second; the Ctrl-C needs to come before the last ends.


def history_session(argv, home, env):
    """Two lines typed and Ctrl-D: the session must answer at once, whatever
    the history path names. Returns the transcript."""
    t = Terminal(argv, home, env=env)
    t.type(b"[one]p\r")
    t.expect(b"one\r\n")
    t.type(b"[two]p\r")
    t.expect(b"two\r\n")
    t.end_ok()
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
    t.end_ok()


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
        t.end_ok()
    lines = read_lines(os.path.join(home, ".local", "state", "kelvo", "history"))
    check(lines[-1] == b"" and sorted(lines[:-1]) == sorted(typed),
          f"{len(set(typed) - set(lines))} of {len(typed)} lines lost; {len(lines) - 1} kept")
    # Each session's lines are in the order it typed them.
    for k in range(5):
        own = [line for line in lines if line.startswith(b"[s%d " % k)]
        check(own == [b"[s%d line %d]p" % (k, i) for i in range(20)], f"session {k}: {own!r}")


def history_state_folder_made(kelvo, tmp):
    """An XDG_STATE_HOME that does not exist yet is made, private to the
    user, below HOME or in a folder that exists; HOME itself never."""
    home = os.path.join(tmp, "xdg-home")
    os.mkdir(home)
    for state, made in [(os.path.join(home, ".local", "state"), [".local", ".local/state"]),
                        (os.path.join(tmp, "fresh-state"), [])]:
        history_session([kelvo], home, {"XDG_STATE_HOME": state})
        path = os.path.join(state, "kelvo", "history")
        check(os.path.isfile(path) and read_lines(path) == [b"[one]p", b"[two]p", b""],
              f"no history in a new {state}")
        for folder in [os.path.join(home, m) for m in made] + [state, os.path.dirname(path)]:
            check(mode(folder) == 0o700, f"{folder} mode {oct(mode(folder))}")
    gone = os.path.join(tmp, "xdg-gone")
    history_session([kelvo], home, {"HOME": gone, "XDG_STATE_HOME": os.path.join(gone, "state")})
    check(not os.path.exists(gone), "a missing HOME was made")


def history_oversize_line(kelvo, tmp):
    """A line typed of more than the file's MiB, with 500 lines in the
    history: the line is not kept, every other line is."""
    home = os.path.join(tmp, "oversize-home")
    os.mkdir(home)
    path = os.path.join(tmp, "oversize-history")
    old = b"".join(b"%dp\n" % i for i in range(500))
    with open(path, "wb") as f:
        f.write(old)
    t = Terminal([kelvo], home, env={"KELVO_HISTORY": path})
    t.wait_until_reading()
    line = b"[" + b"x" * (1 << 20) + b"]sz"
    # Typed in pieces, the echo taken in between, so that neither side of
    # the pseudo-terminal fills up.
    for at in range(0, len(line), 4096):
        t.type(line[at:at + 4096])
        typed = line[:at + 4096].count(b"x")
        while t.transcript.count(b"x", t.seen) < typed:
            check(t._read(time.monotonic() + TIMEOUT), "the echo of the long line stopped")
    t.type(b"\r")
    t.wait_until_reading()
    t.type(b"[done]p\r")
    t.expect(b"done\r\n")
    t.end_ok("oversize line")
    with open(path, "rb") as f:
        kept = f.read()
    check(kept == old + b"[done]p\n", f"history of {len(kept)} bytes, {kept[:40]!r}...")


def history_hard_link(kelvo, tmp):
    """A history file with another name (a hard link) is not replaced, which
    would part the names: history is off, and one line says why."""
    home = os.path.join(tmp, "linked-home")
    os.mkdir(home)
    path = os.path.join(tmp, "linked-history")
    with open(path, "wb") as f:
        f.write(b"[old]p\n")
    os.link(path, path + "-other")
    before = node(path)
    transcript = history_session([kelvo], home, {"KELVO_HISTORY": path})
    check(transcript.count(b"kelvo: history off") == 1 and b"other names" in transcript,
          f"no line for the hard link: {transcript!r}")
    check(node(path) == before and node(path + "-other") == before, "the linked file was replaced")
    check(read_lines(path) == [b"[old]p", b""], f"linked history {read_lines(path)!r}")
