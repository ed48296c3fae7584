"""What the ecosystem tests share: running a command that must succeed, or
one whose status is the answer, a check that fails the test with a message, the entry point that turns a
failed check into a FAIL line and status 1, and the name of this machine's
multiarch folder."""
import shlex
import subprocess
import sys


def run(argv, env=None, cwd=None):
    """Runs argv; its standard output and error together, as text. A non-zero
    status fails the test with that output."""
    r = subprocess.run(argv, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        raise AssertionError(f"{shlex.join(argv)} failed ({r.returncode}):\n{r.stdout.decode(errors='replace')}")
    return r.stdout.decode()


def outcome(argv):
    """Runs argv, which may fail: its status, and its standard output and
    error together as text (a compiler's verdict, say)."""
    r = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return r.returncode, r.stdout.decode(errors="replace")


def multiarch():
    """The folder of this architecture's libraries under lib/, as Debian
    names it (x86_64-linux-gnu)."""
    # Its warnings (no C compiler to ask, say) go to standard error, apart.
    r = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, check=True)
    return r.stdout.decode().strip()


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main_guard(main):
    """Runs main(); a failed check prints "FAIL: ..." and exits with 1."""
    try:
        main()
    except AssertionError as e:
        print(f"FAIL: {e}")
        sys.exit(1)
