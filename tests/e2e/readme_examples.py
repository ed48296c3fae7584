#!/usr/bin/env python3
"""Checks the console examples of README.md against the built kelvo.

Usage: readme_examples.py --kelvo PATH README.md

An example is a line "$ kelvo ARGS" inside a fenced block tagged console,
followed by the output it is expected to print, up to the next "$ " line or
the end of the block. "$ printf FORMAT... | kelvo ARGS" feeds printf's output
to standard input. Each command is split like a POSIX shell and run directly,
without a shell, in a fresh temporary directory; its standard output must
match the lines shown exactly and its exit status must be 0. A command that
ends in "; echo $?" shows its exit status instead: the status is the last
line expected, and it may be any. Other "$ " lines in a console block are not
checked (they are listed as skipped).
"""

import argparse
import os
import shlex
import subprocess
import sys
import tempfile

TIMEOUT_SECONDS = 60
SHOW_STATUS = "; echo $?"


class Example:
    def __init__(self, line, command):
        self.line = line
        self.command = command
        self.output = []


def extract(path):
    """Returns (examples, skipped), each command with its line number."""
    examples, skipped = [], []
    in_console = in_other = False
    current = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, start=1):
            text = raw.rstrip("\n")
            fence = text.strip()
            if not in_console and not in_other:
                if fence.startswith("```"):
                    if fence[3:].strip() == "console":
                        in_console = True
                    else:
                        in_other = True
                continue
            if fence.startswith("```"):
                in_console = in_other = False
                current = None
                continue
            if in_other:
                continue
            if text.startswith("$ "):
                command = text[2:]
                if command.startswith("kelvo ") or command == "kelvo" or (
                        command.startswith("printf ") and "| kelvo" in command):
                    current = Example(number, command)
                    examples.append(current)
                else:
                    current = None
                    skipped.append((number, command))
                continue
            if current is not None:
                current.output.append(text)
    return examples, skipped


def split_command(command):
    """Returns (printf arguments or None, kelvo arguments)."""
    words = shlex.split(command)
    feed = None
    if words[0] == "printf":
        bar = words.index("|")
        feed, words = words[:bar], words[bar + 1:]
    if not words or words[0] != "kelvo" or "|" in words:
        raise ValueError("only 'kelvo ...' and 'printf ... | kelvo ...' are supported")
    return feed, words[1:]


def run(example, kelvo):
    """Runs one example; returns a list of failure lines."""
    command = example.command
    show_status = command.endswith(SHOW_STATUS)
    if show_status:
        command = command[:-len(SHOW_STATUS)]
    try:
        feed, args = split_command(command)
    except ValueError as e:
        return [f"  cannot run: {e}"]
    with tempfile.TemporaryDirectory(prefix="kelvo-readme-") as work:
        stdin = b""
        if feed is not None:
            stdin = subprocess.run(feed, cwd=work, check=True, stdout=subprocess.PIPE,
                                   timeout=TIMEOUT_SECONDS).stdout
        try:
            proc = subprocess.run(["kelvo"] + args, executable=kelvo, cwd=work, input=stdin,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            return [f"  timed out after {TIMEOUT_SECONDS} s"]
    expected = "".join(line + "\n" for line in example.output).encode("utf-8")
    shown = proc.stdout
    if show_status:
        shown += f"{proc.returncode}\n".encode()
    failures = []
    if shown != expected:
        n = 0
        while n < min(len(expected), len(shown)) and expected[n] == shown[n]:
            n += 1
        failures += [f"  output differs at byte {n}",
                     f"    expected: {expected!r}",
                     f"    actual:   {shown!r}"]
    if proc.returncode != 0 and not show_status:
        failures.append(f"  exit status {proc.returncode}, stderr {proc.stderr!r}")
    return failures


def main():
    parser = argparse.ArgumentParser(description="Check the README's console examples.")
    parser.add_argument("--kelvo", required=True, help="path of the kelvo binary")
    parser.add_argument("readme", help="the README.md to check")
    options = parser.parse_args()
    kelvo = os.path.abspath(options.kelvo)

    examples, skipped = extract(options.readme)
    for number, command in skipped:
        print(f"skipped {options.readme}:{number}: $ {command}")
    if not examples:
        print(f"{options.readme}: no '$ kelvo' example in a console block")
        return 1
    passed = failed = 0
    for example in examples:
        failures = run(example, kelvo)
        if failures:
            failed += 1
            print(f"FAIL {options.readme}:{example.line}: $ {example.command}")
            for line in failures:
                print(line)
        else:
            passed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
