#!/usr/bin/env python3
"""Runs kelvo end-to-end cases from *.case files and compares exact bytes.

Usage: run_cases.py --kelvo PATH [--version-text V] [--golden-dir DIR]
                    [--only TEXT] [--timeout S] [--verbose]
                    [--no-memory-limits] [--wrapper COMMAND] FILE.case...
       run_cases.py --programs OUT FILE.case...

The case format is described in tests/e2e/README.md. Every case runs in a
fresh temporary working directory; standard output and the exit status are
compared byte for byte, standard error when the case asks for it.
"""

import argparse
import os
import re
import resource
import shlex
import signal
import subprocess
import sys
import tempfile

DEFAULT_TIMEOUT_SECONDS = 60
CONTEXT_BYTES = 32
SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DEFAULT_GOLDEN_DIR = os.path.join(SOURCE_DIR, "tests", "golden")
PLACEHOLDER = re.compile(r"\{\{([a-z]+)\}\}")

SINGLE_KEYS = {"args", "stdin", "stdout", "stdout-golden", "status", "stdout-mode",
               "stderr-contains", "stderr", "argv0", "ulimit-v", "ulimit-d"}
# The memory limits a case may set, in KiB as the shell's ulimit takes them.
LIMIT_KEYS = {"ulimit-v": resource.RLIMIT_AS, "ulimit-d": resource.RLIMIT_DATA}
ESCAPED_KEYS = {"stdin", "stdout", "stderr-contains", "stderr", "argv0"}
STDOUT_MODES = {"capture", "closed", "full", "pipe-closed"}


class CaseFileError(Exception):
    pass


def project_version():
    """The version the project() call of the top-level CMakeLists.txt sets,
    for a run without --version-text; None when it cannot be read."""
    try:
        with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as f:
            found = re.search(r"^project\(\s*kelvo\s+VERSION\s+([0-9.]+)", f.read(), re.M)
    except OSError:
        return None
    return found.group(1) if found else None


class Goldens:
    """The golden texts of a directory, with their placeholders filled in:
    {{version}} from the build, any other {{name}} from the case."""

    def __init__(self, directory=DEFAULT_GOLDEN_DIR, version=None):
        self.directory = directory
        self.version = version if version is not None else project_version()

    def text(self, value, path, line):
        """The bytes that `stdout-golden: NAME [key=value ...]` stands for."""
        words = shlex.split(value)
        if not words or "/" in words[0]:
            raise CaseFileError(f"{path}:{line}: stdout-golden needs a file name of {self.directory}")
        values = {}
        for word in words[1:]:
            key, equals, given = word.partition("=")
            if not equals or not key:
                raise CaseFileError(f"{path}:{line}: stdout-golden takes key=value, not {word!r}")
            values[key] = given
        if self.version is not None:
            values.setdefault("version", self.version)
        try:
            with open(os.path.join(self.directory, words[0]), encoding="utf-8") as f:
                template = f.read()
        except OSError as e:
            raise CaseFileError(f"{path}:{line}: golden text: {e}")
        missing = sorted(set(PLACEHOLDER.findall(template)) - set(values))
        if missing:
            raise CaseFileError(f"{path}:{line}: {words[0]} needs a value for "
                                + ", ".join(missing)
                                + (" (--version-text)" if "version" in missing else ""))
        return PLACEHOLDER.sub(lambda m: values[m.group(1)], template).encode("utf-8")


class Case:
    def __init__(self, name, path, line):
        self.name = name
        self.path = path
        self.line = line
        self.args = []
        self.files = []          # (name, bytes), in the order given
        self.stdin = b""
        self.stdout = None
        self.status = 0
        self.stdout_mode = "capture"
        self.stderr = None
        self.stderr_contains = []
        self.argv0 = None
        self.limits = {}         # resource -> bytes
        self.seen = set()

    def where(self):
        return f"{self.path}:{self.line}"


def unescape(text, path, line):
    """Decodes the escapes \\n \\t \\r \\0 \\\\ \\xHH and \\e into bytes."""
    out = bytearray()
    raw = text.encode("utf-8")
    i = 0
    while i < len(raw):
        b = raw[i]
        if b != 0x5C:  # backslash
            out.append(b)
            i += 1
            continue
        if i + 1 >= len(raw):
            raise CaseFileError(f"{path}:{line}: a lone backslash ends the value")
        e = chr(raw[i + 1])
        simple = {"n": b"\n", "t": b"\t", "r": b"\r", "0": b"\0", "\\": b"\\", "e": b""}
        if e in simple:
            out += simple[e]
            i += 2
        elif e == "x":
            digits = raw[i + 2:i + 4].decode("ascii", "replace")
            if len(digits) != 2 or any(c not in "0123456789abcdefABCDEF" for c in digits):
                raise CaseFileError(f"{path}:{line}: \\x needs two hexadecimal digits")
            out.append(int(digits, 16))
            i += 4
        else:
            raise CaseFileError(f"{path}:{line}: unknown escape \\{e}")
    return bytes(out)


def set_value(case, key, value, path, line, goldens):
    """Stores one key of a case; `value` is bytes for escaped keys, else str."""
    if key.startswith("file "):
        name = key[len("file "):]
        if not name or os.path.isabs(name) or ".." in name.split("/"):
            raise CaseFileError(f"{path}:{line}: bad file name {name!r}")
        if any(n == name for n, _ in case.files):
            raise CaseFileError(f"{path}:{line}: file {name!r} given twice")
        case.files.append((name, value))
        return
    if key not in SINGLE_KEYS:
        raise CaseFileError(f"{path}:{line}: unknown key {key!r}")
    if key in case.seen:
        raise CaseFileError(f"{path}:{line}: key {key!r} given twice")
    case.seen.add(key)
    if key == "args":
        try:
            case.args = shlex.split(value)
        except ValueError as e:
            raise CaseFileError(f"{path}:{line}: args: {e}")
    elif key == "stdin":
        case.stdin = value
    elif key in ("stdout", "stdout-golden"):
        if {"stdout", "stdout-golden"} - {key} & case.seen:
            raise CaseFileError(f"{path}:{line}: stdout and stdout-golden exclude each other")
        case.stdout = value if key == "stdout" else goldens.text(value, path, line)
    elif key in LIMIT_KEYS:
        if not value.strip().isdigit():
            raise CaseFileError(f"{path}:{line}: {key} must be a number of KiB")
        case.limits[LIMIT_KEYS[key]] = int(value) * 1024
    elif key == "status":
        if not value.strip().isdigit():
            raise CaseFileError(f"{path}:{line}: status must be a number")
        case.status = int(value)
    elif key == "stdout-mode":
        if value not in STDOUT_MODES:
            raise CaseFileError(f"{path}:{line}: stdout-mode must be one of "
                                + ", ".join(sorted(STDOUT_MODES)))
        case.stdout_mode = value
    elif key == "stderr":
        case.stderr = value
    elif key == "stderr-contains":
        case.stderr_contains.append(value)
    elif key == "argv0":
        try:
            case.argv0 = value.decode("utf-8")
        except UnicodeDecodeError:
            raise CaseFileError(f"{path}:{line}: argv0 must be UTF-8")


def is_escaped(key):
    return key in ESCAPED_KEYS or key.startswith("file ")


def check_case(case):
    if case.stdout_mode == "capture" and case.stdout is None:
        raise CaseFileError(f"{case.where()}: case {case.name!r} has no stdout")
    if case.stdout_mode != "capture" and case.stdout is not None:
        raise CaseFileError(f"{case.where()}: case {case.name!r}: stdout cannot be "
                            f"checked with stdout-mode {case.stdout_mode}")


def parse_case_file(path, goldens=None):
    goldens = goldens if goldens is not None else Goldens()
    with open(path, "r", encoding="utf-8", newline="\n") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    cases = []
    case = None
    i = 0
    while i < len(lines):
        text = lines[i]
        number = i + 1
        i += 1
        if text.startswith("=== "):
            if case is not None:
                check_case(case)
            name = text[4:].strip()
            if not name:
                raise CaseFileError(f"{path}:{number}: a case needs a description")
            case = Case(name, path, number)
            cases.append(case)
            continue
        if text.strip() == "" or text.startswith("#"):
            continue
        if case is None:
            raise CaseFileError(f"{path}:{number}: text before the first '=== ' line")
        if " <<" in text and ": " not in text.split(" <<")[0]:
            key, _, end = text.partition(" <<")
            end = end.strip()
            if not end or not is_escaped(key) or key == "argv0":
                raise CaseFileError(f"{path}:{number}: bad here-document line")
            body = bytearray()
            while True:
                if i >= len(lines):
                    raise CaseFileError(f"{path}:{number}: here-document without {end!r}")
                raw = lines[i]
                i += 1
                if raw == end:
                    break
                body += raw.encode("utf-8") + b"\n"
            set_value(case, key, bytes(body), path, number, goldens)
            continue
        if ": " in text:
            key, _, value = text.partition(": ")
        elif text.endswith(":"):
            key, value = text[:-1], ""
        else:
            raise CaseFileError(f"{path}:{number}: expected 'key: value', got {text!r}")
        if is_escaped(key):
            set_value(case, key, unescape(value, path, number), path, number, goldens)
        else:
            set_value(case, key, value, path, number, goldens)
    if case is not None:
        check_case(case)
    if not cases:
        raise CaseFileError(f"{path}: no cases")
    return cases


def show_difference(label, expected, actual):
    """Describes the first differing byte of two byte strings."""
    n = 0
    while n < len(expected) and n < len(actual) and expected[n] == actual[n]:
        n += 1
    lo = max(0, n - CONTEXT_BYTES)
    lines = [f"  {label} differs at byte {n} "
             f"(expected {len(expected)} bytes, got {len(actual)})",
             f"    expected: {expected[lo:n + CONTEXT_BYTES]!r}",
             f"    actual:   {actual[lo:n + CONTEXT_BYTES]!r}"]
    if lo > 0:
        lines.append(f"    (both shown from byte {lo})")
    return lines


def child_setup(close_stdout, limits):
    """What the child does before kelvo starts: its limits, its descriptors."""
    def setup():
        for res, value in limits.items():
            resource.setrlimit(res, (value, value))
        if close_stdout:
            os.close(1)
    return setup


def run_case(case, kelvo, timeout, wrapper=()):
    """Runs one case; returns a list of failure lines (empty when it passed).
    `wrapper` is a command line that kelvo runs under (a memory checker)."""
    with tempfile.TemporaryDirectory(prefix="kelvo-e2e-") as work:
        for name, data in case.files:
            full = os.path.join(work, name)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        executable = kelvo
        argv0 = kelvo
        if case.argv0 is not None:
            argv0 = case.argv0
            link = os.path.join(work, argv0)
            base = os.path.basename(argv0)
            if argv0 and not os.path.isabs(argv0) and base not in ("", ".", ".."):
                # Started through a link of that name, as a user would.
                os.makedirs(os.path.dirname(link), exist_ok=True)
                os.symlink(kelvo, link)
                executable = link

        stdout_target = subprocess.PIPE
        close_stdout = False
        opened = []
        if case.stdout_mode == "closed":
            stdout_target = None
            close_stdout = True
        elif case.stdout_mode == "full":
            stdout_target = open("/dev/full", "wb")
            opened.append(stdout_target)
        elif case.stdout_mode == "pipe-closed":
            read_end, write_end = os.pipe()
            os.close(read_end)
            stdout_target = write_end
            opened.append(write_end)

        command = [argv0] + case.args
        if wrapper:
            command = list(wrapper) + [executable] + case.args
            executable = wrapper[0]
        preexec = None
        if close_stdout or case.limits:
            preexec = child_setup(close_stdout, case.limits)
        # The parallel paths of huge numbers need memory of their own, which
        # grows with the threads; a case under a memory limit measures the
        # one-thread path, so that it gives the same bytes on any machine.
        env = dict(os.environ, KELVO_THREADS="1") if case.limits else None
        try:
            proc = subprocess.Popen(command, executable=executable, cwd=work,
                                    stdin=subprocess.PIPE, stdout=stdout_target,
                                    stderr=subprocess.PIPE, preexec_fn=preexec,
                                    start_new_session=True, env=env)
        finally:
            for o in opened:
                if isinstance(o, int):
                    os.close(o)
                else:
                    o.close()
        try:
            out, err = proc.communicate(case.stdin, timeout=timeout)
        except subprocess.TimeoutExpired:
            # The whole group, so that no child keeps the pipes open.
            os.killpg(proc.pid, signal.SIGKILL)
            proc.communicate()
            return [f"  timed out after {timeout} s"]
        out = out if out is not None else b""

    failures = []
    if case.stdout is not None and out != case.stdout:
        failures += show_difference("stdout", case.stdout, out)
    if proc.returncode != case.status:
        failures.append(f"  status: expected {case.status}, got {proc.returncode}")
    if case.stderr is not None and err != case.stderr:
        failures += show_difference("stderr", case.stderr, err)
    for part in case.stderr_contains:
        if part not in err:
            failures.append(f"  stderr does not contain {part!r}")
    if failures:
        if case.stdout is None and out:
            failures.append(f"  stdout was: {out[:200]!r}")
        if case.stderr is None:
            failures.append(f"  stderr was: {err[:400]!r}")
    return failures


def case_programs(case):
    """The programs a case hands kelvo: its -e expressions, its standard
    input and its files. None for a case that only a process shows: one
    under a memory limit builds what only that limit refuses, and one whose
    standard output fails loops until a write fails."""
    if case.limits or case.stdout_mode != "capture":
        return None
    programs = []
    args = iter(case.args)
    for word in args:
        if word in ("-e", "--expression"):
            value = next(args, None)
            if value is not None:
                programs.append(value.encode("utf-8"))
        elif word.startswith("--expression="):
            programs.append(word[len("--expression="):].encode("utf-8"))
    if "stdin" in case.seen:
        programs.append(case.stdin)
    programs += [text for _, text in case.files]
    return programs


def write_programs(out_path, paths):
    """Writes the programs of the cases in `paths` to out_path, each as its
    length in bytes on a line of its own, then its bytes, for the unit test
    that runs them on both of the interpreter's paths."""
    goldens = Goldens(version="0")
    with open(out_path, "wb") as out:
        for path in paths:
            for case in parse_case_file(path, goldens):
                for program in case_programs(case) or []:
                    out.write(b"%d\n" % len(program) + program)
    return 0


def main():
    parser = argparse.ArgumentParser(description="Run kelvo end-to-end case files.")
    parser.add_argument("--kelvo", help="path of the kelvo binary")
    parser.add_argument("--programs", metavar="OUT", default=None,
                        help="run nothing: write the programs of the cases to OUT")
    parser.add_argument("--version-text", default=None,
                        help="the project version of the build, for the golden texts "
                             "(default: the one the top-level CMakeLists.txt sets)")
    parser.add_argument("--golden-dir", default=DEFAULT_GOLDEN_DIR,
                        help="where the golden texts are (default: tests/golden)")
    parser.add_argument("--only", default=None,
                        help="run only the cases whose description contains this text")
    parser.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT_SECONDS,
                        help="seconds a case may run (default %(default)s)")
    parser.add_argument("--verbose", action="store_true", help="name every case run")
    parser.add_argument("--no-memory-limits", action="store_true",
                        help="skip the cases that set ulimit-v or ulimit-d (for builds "
                             "whose runtime reserves more address space than they allow)")
    parser.add_argument("--wrapper", default="",
                        help="run kelvo under this command line, e.g. a memory checker; "
                             "the cases that set argv0 or a memory limit or start with "
                             "standard output closed are skipped")
    parser.add_argument("files", nargs="+", metavar="FILE.case")
    options = parser.parse_args()
    if options.programs is not None:
        try:
            return write_programs(options.programs, options.files)
        except (CaseFileError, OSError, UnicodeDecodeError) as e:
            print(f"run_cases: {e}", file=sys.stderr)
            return 2
    if options.kelvo is None:
        parser.error("--kelvo is required")

    kelvo = os.path.abspath(options.kelvo)
    if not os.access(kelvo, os.X_OK):
        print(f"run_cases: {kelvo} is not an executable", file=sys.stderr)
        return 2

    wrapper = shlex.split(options.wrapper)
    goldens = Goldens(options.golden_dir, options.version_text)
    passed = failed = skipped = 0
    for path in options.files:
        try:
            cases = parse_case_file(path, goldens)
        except (CaseFileError, OSError, UnicodeDecodeError) as e:
            print(f"ERROR {e}")
            failed += 1
            continue
        for case in cases:
            if options.only is not None and options.only not in case.name:
                continue
            # A wrapper is started in kelvo's place, so argv[0] cannot be
            # chosen, its own memory would count against the limits, and its
            # log would take a standard output left closed.
            if (case.limits and (options.no_memory_limits or wrapper)) or \
                    (wrapper and (case.argv0 is not None or case.stdout_mode == "closed")):
                skipped += 1
                if options.verbose:
                    print(f"skip {case.name}")
                continue
            failures = run_case(case, kelvo, options.timeout, wrapper)
            if failures:
                failed += 1
                print(f"FAIL {case.name}  ({case.where()})")
                for line in failures:
                    print(line)
            else:
                passed += 1
                if options.verbose:
                    print(f"ok   {case.name}")
    print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed or not (passed or skipped) else 0


if __name__ == "__main__":
    sys.exit(main())
