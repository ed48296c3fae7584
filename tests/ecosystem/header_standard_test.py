#!/usr/bin/env python3
"""<kelvo/kelvo.h> below C++17 (and in C): the compiler stops on the
header's one #error, which says what it needs, and reports nothing else
about the header; from C++17 on, the header compiles cleanly."""
import argparse
import os
import tempfile

from checks import check, main_guard, outcome

NEEDS = "needs C++17 or later"


def compile_header(argv, source):
    return outcome([*argv, "-fsyntax-only", source])


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cxx", required=True)
    p.add_argument("--include-dir", required=True)
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "only_the_header.cc")
        with open(source, "w") as f:
            f.write("#include <kelvo/kelvo.h>\n")
        include = f"-I{a.include_dir}"
        for language in [["-std=c++11"], ["-std=c++14"], ["-x", "c"]]:
            status, out = compile_header([a.cxx, *language, include], source)
            errors = [line for line in out.splitlines() if "error:" in line]
            check(status != 0 and len(errors) == 1 and NEEDS in errors[0],
                  f"{' '.join(language)}: status {status}, {len(errors)} errors:\n{out}")
        for std in ["-std=c++17", "-std=c++20"]:
            status, out = compile_header([a.cxx, std, "-Wall", "-Wextra", "-pedantic", "-Werror", include],
                                         source)
            check(status == 0 and out == "", f"{std}: status {status}:\n{out}")
    print("header standard passed")


if __name__ == "__main__":
    main_guard(main)
