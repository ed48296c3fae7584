#!/usr/bin/env python3
"""The manual page: both formatters accept it without a single warning, it
lists exactly the commands the program has, each option of the usage text,
and the program's version."""
import argparse
import datetime
import os
import re
import string
import subprocess

from checks import check, main_guard

# Characters taken by number entry; the page explains them under NUMBERS.
NUMBER_CHARS = set("0123456789ABCDEF._")
ESCAPES = {r"\-": "-", r"\(ti": "~", r"\(ha": "^", r"\(rs": "\\", r"\e": "\\", r"\&": ""}


def run(argv, **kw):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def unescape(word):
    for k, v in ESCAPES.items():
        word = word.replace(k, v)
    return word.strip('"')


def documented_commands(page):
    """The command characters of the COMMANDS section: the first word of each
    tagged paragraph's tag."""
    section = page.split("\n.SH COMMANDS\n", 1)[1].split("\n.SH ", 1)[0]
    lines = section.split("\n")
    found = set()
    for i, line in enumerate(lines[:-1]):
        if line != ".TP":
            continue
        tag = lines[i + 1].split(None, 1)
        if len(tag) < 2 or not tag[0] in (".B", ".BI", ".BR"):
            continue
        word = unescape(tag[1].split()[0])
        if len(word) == 1:
            found.add(word)
        elif word.startswith("!"):
            found.add("!")
    return found


def implemented_commands(kelvo):
    """Every printable character the program does not call unimplemented."""
    found = set()
    for c in string.printable:
        if c in string.whitespace or c in NUMBER_CHARS:
            continue
        r = run([kelvo, "-e", c], stdin=subprocess.DEVNULL)
        if b"unimplemented" not in r.stdout:
            found.add(c)
    return found


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--kelvo", required=True)
    p.add_argument("--changelog", required=True, help="the packages' changelog, as configured")
    p.add_argument("page", help="the page as configured, with its date")
    a = p.parse_args()
    with open(a.page, encoding="utf-8") as f:
        page = f.read()

    lint = run(["mandoc", "-Tlint", a.page])
    check(lint.returncode == 0 and not lint.stdout and not lint.stderr,
          f"mandoc -Tlint:\n{lint.stdout.decode()}{lint.stderr.decode()}")
    groff = run(["groff", "-man", "-ww", "-z", a.page])
    check(groff.returncode == 0 and not groff.stdout and not groff.stderr,
          f"groff -man -ww:\n{groff.stderr.decode()}")

    documented = documented_commands(page)
    implemented = implemented_commands(a.kelvo)
    # `]` only closes a string, and is documented with `[`.
    implemented.discard("]")
    check(documented == implemented,
          f"documented but not commands: {sorted(documented - implemented)}; "
          f"commands not documented: {sorted(implemented - documented)}")

    text = run(["mandoc", "-Tascii", a.page]).stdout.decode()
    text = re.sub(r".\x08", "", text)
    usage = run([a.kelvo, "-h"]).stdout.decode()
    for option in sorted(set(re.findall(r"--?[A-Za-z][a-z]*=?", usage.split("\n\n")[0]))):
        check(option in text, f"option {option} of the usage text is not in the page")
    version = run([a.kelvo, "-V"]).stdout.decode().split("\n")[0].split()[-1]
    check(f'"kelvo {version}"' in page.split("\n")[0], f"the page's title line does not say {version}")
    # The date of the title line is the latest changelog entry's.
    with open(a.changelog, encoding="utf-8") as f:
        trailer = next(line for line in f if line.startswith(" -- "))
    released = datetime.datetime.strptime(trailer.split("  ", 1)[1].strip(), "%a, %d %b %Y %H:%M:%S %z")
    title = page.split("\n")[0].split()
    check(title[:3] == [".TH", "KELVO", "1"] and title[3] == released.strftime("%Y-%m-%d"),
          f"the page's title line {page.splitlines()[0]!r}; the changelog says {trailer.strip()!r}")
    # Every variable the program reads has its entry under ENVIRONMENT.
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src")
    read = set()
    for folder, _, names in os.walk(source):
        for name in names:
            if name.endswith((".cc", ".h")):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    read.update(re.findall(r'(?:getenv|environment)\("([A-Z_]+)"', f.read()))
    environment = page.split("\n.SH ENVIRONMENT\n", 1)[1].split("\n.SH ", 1)[0]
    listed = set(re.findall(r"^\.B ([A-Z_]+)$", environment, re.M))
    check(read and read <= listed, f"read but not under ENVIRONMENT: {sorted(read - listed)}")
    print(f"manual page passed ({len(documented)} commands, {len(read)} variables, dated {title[3]})")


if __name__ == "__main__":
    main_guard(main)
