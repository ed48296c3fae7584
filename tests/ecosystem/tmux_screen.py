"""A program run in a tmux window of its own, so that what the tests look at
is the screen as a person sees it (tmux's capture-pane), not the bytes the
program wrote. The server's socket is in the caller's temporary folder, and
tmux reads no configuration file."""
import os
import shlex
import subprocess
import termios
import time

from checks import check

TIMEOUT = 20.0


class Screen:
    def __init__(self, tmp, argv, env, width=80, height=24, cwd=None):
        self.socket = os.path.join(tmp, f"tmux-{len(os.listdir(tmp))}-{os.getpid()}")
        # The window stays when the program ends, so that its last screen and
        # its status can still be read; no status line takes a row.
        self.config = self.socket + ".conf"
        with open(self.config, "w") as f:
            f.write("set -g remain-on-exit on\nset -g status off\n")
        full_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm"}
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if key in os.environ:
                full_env[key] = os.environ[key]
        full_env.update(env)
        # A shell keeps the status (tmux may show a dead pane before it knows
        # it); its trap lets it live through a Ctrl-C, which the program,
        # started afresh, takes as usual.
        self.status_path = self.socket + ".status"
        keeper = f'trap : INT; "$@"; echo $? > {shlex.quote(self.status_path)}'
        launch = (["env", "-i"] + [f"{k}={v}" for k, v in full_env.items()]
                  + ["sh", "-c", keeper, "sh"] + list(argv))
        self._tmux("new-session", "-d", "-s", "s", "-x", str(width), "-y", str(height),
                   *(["-c", cwd] if cwd else []), " ".join(shlex.quote(a) for a in launch))

    def _tmux(self, *args):
        r = subprocess.run(["tmux", "-S", self.socket, "-f", self.config, *args],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        check(r.returncode == 0, f"tmux {args[0]}: {r.stderr.decode()}")
        return r.stdout.decode()

    def rows(self):
        """The screen's rows, trailing blanks dropped."""
        return [row.rstrip() for row in self._tmux("capture-pane", "-p", "-t", "s").split("\n")]

    def text(self):
        return "\n".join(self.rows())

    def type(self, text):
        """Types `text` as keys, Tab and all; a line feed is Enter."""
        for i, piece in enumerate(text.split("\n")):
            if i > 0:
                self._tmux("send-keys", "-t", "s", "Enter")
            if piece:
                self._tmux("send-keys", "-t", "s", "-l", "--", piece)

    def keys(self, *names):
        """tmux key names: BSpace, C-c, Left, Up, ..."""
        self._tmux("send-keys", "-t", "s", *names)

    def paste(self, text):
        """`text` as a paste: all at once, as a terminal delivers one."""
        self._tmux("set-buffer", "--", text)
        self._tmux("paste-buffer", "-t", "s")

    def resize(self, width, height=24):
        self._tmux("resize-window", "-t", "s", "-x", str(width), "-y", str(height))

    def wait_for(self, wanted, what=None, timeout=TIMEOUT):
        """Waits until wanted(rows) is true (a text: some row holds it);
        returns the rows."""
        test = wanted if callable(wanted) else (lambda rows: any(wanted in r for r in rows))
        deadline = time.monotonic() + timeout
        while True:
            rows = self.rows()
            if test(rows):
                return rows
            if time.monotonic() > deadline:
                raise AssertionError(f"the screen never showed {what or wanted!r}:\n" + "\n".join(rows))
            time.sleep(0.02)

    def wait_until_reading(self):
        """Waits until the program reads the keys itself (the terminal is
        out of its line mode): keys typed before that are echoed by the
        terminal, and then again by the editor."""
        tty = self._tmux("display-message", "-p", "-t", "s", "#{pane_tty}").strip()
        fd = os.open(tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            deadline = time.monotonic() + TIMEOUT
            while termios.tcgetattr(fd)[3] & termios.ICANON:
                check(time.monotonic() < deadline, "the program never read:\n" + self.text())
                time.sleep(0.01)
        finally:
            os.close(fd)

    def status(self):
        """The exit status once the program has ended, else None."""
        try:
            with open(self.status_path) as f:
                text = f.read()
        except FileNotFoundError:
            return None
        return int(text) if text.endswith("\n") else None

    def end(self):
        """Ctrl-D at an empty line; the exit status. (The screen is read
        before: once the program has gone, tmux may show its last lines
        otherwise than they were.)"""
        if self.status() is None:
            self.wait_until_reading()
        self.keys("C-d")
        deadline = time.monotonic() + TIMEOUT
        while self.status() is None:
            check(time.monotonic() < deadline, "the program did not end:\n" + self.text())
            time.sleep(0.02)
        return self.status()

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "-f", self.config, "kill-server"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
