#!/usr/bin/env python3
"""The shell completions: both offer exactly the options of the usage text,
and complete options and file names where the command line takes them:
bash's by calling its function with the words typed, zsh's (where zsh is
installed) by typing a Tab at an interactive zsh on a pseudo-terminal, each
in a directory of files."""
import argparse
import os
import pty
import re
import select
import shutil
import subprocess
import tempfile
import time

from checks import run, check, main_guard
from tmux_screen import Screen

FILES = ["alpha.txt", "beta file.dc", "-odd", "gamma.dc"]

# The words typed (the last is being completed) and what bash offers.
BASH_CASES = [
    (["kelvo", "-"], ["-e", "-f", "-h", "-V", "--expression=", "--file=", "--help", "--version", "--"]),
    (["kelvo", "--"], ["--expression=", "--file=", "--help", "--version", "--"]),
    (["kelvo", "--f"], ["--file="]),
    (["kelvo", "-f", "al"], ["alpha.txt"]),
    (["kelvo", "-f", ""], sorted(FILES)),
    (["kelvo", "-e", "al"], []),  # an expression
    (["kelvo", "--expression=al"], []),
    (["kelvo", "--file=al"], ["--file=alpha.txt"]),
    # bash splits at "=" when it is a word break, as it is by default.
    (["kelvo", "--file", "=", "be"], ["beta file.dc"]),
    (["kelvo", "--file", "="], sorted(FILES)),
    (["kelvo", "--expression", "=", "al"], []),
    (["kelvo", "g"], ["gamma.dc"]),
    (["kelvo", "-e", "1p", "a"], ["alpha.txt"]),
    # After "--" a word starting with "-" is a file name...
    (["kelvo", "--", "-"], ["-odd"]),
    # ...but not when the "--" was the value of -e.
    (["kelvo", "-e", "--", "--h"], ["--help"]),
]


# What is typed before the Tab, and what zsh must then show (None: the
# line must stay as it was, with no file name offered).
ZSH_CASES = [
    (b"kelvo --f", b"kelvo --file="),
    (b"kelvo -f al", b"kelvo -f alpha.txt"),
    (b"kelvo --file=be", b"kelvo --file=beta\\ file.dc"),
    (b"kelvo g", b"kelvo gamma.dc"),
    (b"kelvo -e al", None),  # an expression
    (b"kelvo -h ", None),  # nothing goes with -h
]
# Typed after the Tab where nothing may be added: zle takes keys in order, so
# once it echoes these, whatever the Tab was to add stands before them.
ZSH_MARK = b"#typed-after-tab"
# Only a failing case waits this long; a loaded machine may be slow to start
# zsh and load the completion system.
ZSH_TIMEOUT = 60.0


class Zsh:
    """An interactive zsh that loads the completion from the sources, with
    a prompt of its own and no startup file of the user's."""

    def __init__(self, completions, home, cwd):
        with open(os.path.join(home, ".zshrc"), "w") as f:
            # Bracketed paste would have zle write its escape after the
            # prompt, at a time of its own, into what is compared; off, zle
            # writes nothing but the prompt and the line.
            f.write(f"fpath=({completions} $fpath)\nautoload -U compinit\ncompinit -u -D\n"
                    "unset zle_bracketed_paste\nunsetopt beep\nPROMPT='READY> '\n")
        self.master, slave = pty.openpty()
        env = {"ZDOTDIR": home, "HOME": home, "TERM": "dumb", "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        self.proc = subprocess.Popen(["zsh", "-i"], stdin=slave, stdout=slave, stderr=slave, env=env,
                                     cwd=cwd, start_new_session=True, close_fds=True)
        os.close(slave)
        self.transcript = b""

    def read_until(self, text):
        """Reads until `text` has appeared."""
        deadline = time.monotonic() + ZSH_TIMEOUT
        while text not in self.transcript:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"zsh never showed {text!r}: {self.transcript!r}")
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    data = os.read(self.master, 4096)
                except OSError:
                    raise AssertionError(f"zsh ended before it showed {text!r}: {self.transcript!r}")
                self.transcript += data

    def close(self):
        self.proc.kill()
        self.proc.wait()
        os.close(self.master)


def zsh_shows(completions, typed, cwd, until=None):
    """What zsh shows after `typed` and a Tab, up to `until`; with nothing
    awaited, up to the echo of ZSH_MARK typed after the Tab (which it leaves
    out)."""
    with tempfile.TemporaryDirectory() as home:
        shell = Zsh(completions, home, cwd)
        try:
            shell.read_until(b"READY> ")
            start = len(shell.transcript)
            os.write(shell.master, typed + b"\t" + (ZSH_MARK if until is None else b""))
            shell.read_until(ZSH_MARK if until is None else until)
            shown = shell.transcript[start:]
            return shown[:shown.index(ZSH_MARK)] if until is None else shown
        finally:
            shell.close()


def bash_at_a_terminal(script, cwd):
    """Tab at an interactive bash in tmux: `--fi` becomes `--file=` with no
    backslash before the "=", and file names complete after it. Returns the
    count of cases."""
    cases = [
        # the keys, each with the line bash shows after them
        [("kelvo --fi\t", "kelvo --file=")],
        [("kelvo --fi\t", "kelvo --file="), ("al\t", "kelvo --file=alpha.txt")],
        [("kelvo -f al\t", "kelvo -f alpha.txt")],
    ]
    with tempfile.TemporaryDirectory() as sockets:
        for steps in cases:
            screen = Screen(sockets, ["bash", "--norc", "--noprofile", "-i"],
                            {"HOME": sockets, "PS1": "READY> ", "TERM": "xterm"}, cwd=cwd)
            try:
                screen.wait_for("READY>")
                screen.type(f"source '{script}'; echo sourced\n")
                screen.wait_for(lambda rows: "sourced" in rows, "the completion loaded")
                for keys, shown in steps:
                    screen.type(keys)
                    screen.wait_for(lambda rows: f"READY> {shown}" in rows, shown)
            finally:
                screen.close()
    return len(cases)


def usage_options(kelvo):
    usage = run([kelvo, "-h"]).split("\n\n")[0]
    return set(re.findall(r"(?<![\w-])(--?[A-Za-z][a-z]*=?)", usage))


def bash_offers(script, words, cwd):
    quoted = " ".join("'" + w.replace("'", "'\\''") + "'" for w in words)
    program = (f"source '{script}'\n"
               f"COMP_WORDS=({quoted})\nCOMP_CWORD={len(words) - 1}\n"
               "_kelvo\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n")
    out = run(["bash", "--norc", "--noprofile", "-c", program], cwd=cwd)
    return sorted(line for line in out.split("\n") if line)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--kelvo", required=True)
    p.add_argument("--source-dir", required=True)
    a = p.parse_args()
    bash_script = os.path.join(a.source_dir, "completions/kelvo.bash")
    zsh_script = os.path.join(a.source_dir, "completions/_kelvo")
    options = usage_options(a.kelvo)
    check(options == {"-e", "-f", "-h", "-V", "--expression=", "--file=", "--help", "--version"},
          f"the usage text's options: {sorted(options)}")

    with open(bash_script) as f:
        bash_words = re.search(r"compgen -W \$'([^']*)'", f.read()).group(1).split("\\n")
    check(set(bash_words) - {"--"} == options, f"bash offers {bash_words}, the usage has {sorted(options)}")
    with open(zsh_script) as f:
        zsh_text = f.read()
    check(zsh_text.startswith("#compdef kelvo\n"), "the zsh completion does not declare its command")
    zsh_options = set()
    for option in re.findall(r"'(?:\*|\([^)]*\))?((?:--?[A-Za-z][a-z]*=?-?)+)\[", zsh_text):
        zsh_options.add(option[:-1] if option.endswith("=-") else option)
    for pair in re.findall(r"\{(-\w+),(--\w+)\}", zsh_text):
        zsh_options.update(pair)
    check(zsh_options == options, f"zsh offers {sorted(zsh_options)}, the usage has {sorted(options)}")
    if shutil.which("zsh"):
        r = subprocess.run(["zsh", "-n", zsh_script], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        check(r.returncode == 0, f"zsh -n: {r.stdout.decode()}")

    with tempfile.TemporaryDirectory() as tmp:
        for name in FILES:
            open(os.path.join(tmp, name), "w").close()
        for words, expected in BASH_CASES:
            offered = bash_offers(bash_script, words, tmp)
            check(offered == sorted(expected), f"bash after {words}: {offered}, expected {sorted(expected)}")
        terminal_cases = bash_at_a_terminal(bash_script, tmp)
        zsh_cases = 0
        if shutil.which("zsh"):
            for typed, expected in ZSH_CASES:
                shown = zsh_shows(os.path.dirname(zsh_script), typed, tmp, until=expected)
                if expected is None:
                    # Neither a name added to the line nor a list below it.
                    check(shown == typed, f"zsh after {typed!r} offered something: {shown!r}")
                else:
                    check(expected in shown, f"zsh after {typed!r}: {shown!r}, expected {expected!r}")
                zsh_cases += 1
            # The options with their descriptions, from the usage text.
            shown = zsh_shows(os.path.dirname(zsh_script), b"kelvo -", tmp,
                              until=b"output version information and exit")
            for option in ["--expression", "--file", "--help", "--version"]:
                check(option.encode() in shown, f"zsh's list lacks {option}: {shown!r}")
            check(b"evaluate contents of file" in shown, f"zsh's list: {shown!r}")
            zsh_cases += 1
    print(f"completions passed ({len(BASH_CASES)} bash cases, {terminal_cases} at a terminal, "
          f"{zsh_cases} zsh cases)")


if __name__ == "__main__":
    main_guard(main)
