#!/usr/bin/env python3
"""The shell completions: both offer exactly the options of the usage text,
and bash's completes options and file names where the command line takes
them (run in bash against a directory of files)."""
import argparse
import os
import re
import shutil
import subprocess
import tempfile

from checks import run, check, main_guard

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
    for spec in re.findall(r"'(?:\*|\([^)]*\))?((?:--?[A-Za-z][a-z]*=?-?)+)\[", zsh_text):
        zsh_options.add(spec[:-1] if spec.endswith("=-") else spec)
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
    print(f"completions passed ({len(BASH_CASES)} bash cases)")


if __name__ == "__main__":
    main_guard(main)
