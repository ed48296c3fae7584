"""A pseudo-terminal that kelvo runs at as at a real one: standard input
(and, unless redirected, output and error) on it, as its controlling
terminal, so that Ctrl-C raises SIGINT. Keys are typed at it, and what it
shows is waited for by pattern, with a generous deadline."""
import fcntl
import os
import pty
import select
import subprocess
import termios
import time

from checks import check

TIMEOUT = 10.0


def take_terminal():
    # Runs in the child after setsid(): the pty becomes its controlling
    # terminal, and the child the foreground process group on it.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Terminal:
    def __init__(self, argv, home, stdout_path=None, env=None):
        self.master, slave = pty.openpty()
        # The stack view draws at the right of each line; the sessions that
        # look at it turn it on, the others read the editor's echo alone.
        full_env = {"HOME": home, "TERM": "xterm", "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                    "KELVO_STACK_VIEW": "off"}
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

    def wait_until_reading(self):
        """Waits until the line editor reads the keys itself: the terminal
        is then out of its line mode. Until then, keys typed are the
        terminal's, and a Ctrl-C throws them away before the editor sees
        them."""
        deadline = time.monotonic() + TIMEOUT
        while termios.tcgetattr(self.master)[3] & termios.ICANON:
            check(time.monotonic() < deadline, f"the editor never read: {self.transcript!r}")
            self._read(time.monotonic() + 0.01)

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

    def end_ok(self, what=""):
        """end(), which must leave with status 0."""
        status = self.end()
        check(status == 0, f"{what}{': ' if what else ''}exit status {status}")
