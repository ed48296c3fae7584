#!/usr/bin/env python3
"""Installs the build into a temporary prefix (and once through DESTDIR),
checks what landed there, and builds and runs a small program that embeds
the calculator: once through find_package(kelvo), once through pkg-config."""
import argparse
import os
import shlex
import tempfile

from checks import run, check, main_guard

CONSUMER_OUTPUT = (
    ".33\n"
    "number 5\n"
    "string hi\n"
    "number .33\n"
    "kelvo: divide by zero\n"
    "FF\n"
    "finished\n")

INSTALLED = [
    "bin/kelvo",
    "share/man/man1/kelvo.1",
    "share/doc/kelvo/LICENSE",
    "include/kelvo/kelvo.h",
    "lib/libkelvo.so",
    "lib/libkelvo.so.1",
    "lib/cmake/kelvo/kelvoConfig.cmake",
    "lib/cmake/kelvo/kelvoConfigVersion.cmake",
    "lib/cmake/kelvo/kelvoTargets.cmake",
    "lib/pkgconfig/kelvo.pc",
]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cmake", required=True)
    p.add_argument("--build-dir", required=True)
    p.add_argument("--source-dir", required=True)
    p.add_argument("--cxx", required=True)
    p.add_argument("--cxx-flags", default="")
    p.add_argument("--exe-linker-flags", default="")
    a = p.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        prefix = os.path.join(tmp, "prefix")
        run([a.cmake, "--install", a.build_dir, "--prefix", prefix])
        for rel in INSTALLED:
            check(os.path.exists(os.path.join(prefix, rel)), f"not installed: {rel}")
        check(read(os.path.join(prefix, "share/man/man1/kelvo.1")) ==
              read(os.path.join(a.source_dir, "docs/kelvo.1")), "installed manual page differs")
        kelvo = os.path.join(prefix, "bin/kelvo")
        out = run([kelvo, "-e", "2 3+p"])
        check(out == "5\n", f"installed kelvo printed {out!r}")
        pc = read(os.path.join(prefix, "lib/pkgconfig/kelvo.pc")).decode()
        check(f"prefix={prefix}\n" in pc, f"kelvo.pc does not name the prefix:\n{pc}")

        # DESTDIR stages the same tree under another root, for the prefix given.
        stage = os.path.join(tmp, "stage")
        env = dict(os.environ, DESTDIR=stage)
        run([a.cmake, "--install", a.build_dir, "--prefix", "/opt/kelvo"], env=env)
        for rel in INSTALLED:
            check(os.path.exists(os.path.join(stage, "opt/kelvo", rel)), f"not staged: {rel}")
        staged_pc = read(os.path.join(stage, "opt/kelvo/lib/pkgconfig/kelvo.pc")).decode()
        check("prefix=/opt/kelvo\n" in staged_pc, f"staged kelvo.pc:\n{staged_pc}")

        # find_package(kelvo) and the kelvo::kelvo target.
        build = os.path.join(tmp, "consumer")
        run([a.cmake, "-S", os.path.join(a.source_dir, "tests/ecosystem/consumer"), "-B", build,
             f"-DCMAKE_PREFIX_PATH={prefix}", f"-DCMAKE_CXX_COMPILER={a.cxx}",
             f"-DCMAKE_CXX_FLAGS={a.cxx_flags}", f"-DCMAKE_EXE_LINKER_FLAGS={a.exe_linker_flags}"])
        run([a.cmake, "--build", build])
        out = run([os.path.join(build, "consumer")])
        check(out == CONSUMER_OUTPUT, f"consumer (CMake) printed {out!r}")

        # pkg-config.
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, "lib/pkgconfig"))
        flags = shlex.split(run(["pkg-config", "--cflags", "--libs", "kelvo"], env=env))
        exe = os.path.join(tmp, "consumer_pc")
        run([a.cxx, "-std=c++20", *shlex.split(a.cxx_flags),
             os.path.join(a.source_dir, "tests/ecosystem/consumer/main.cc"), "-o", exe,
             *flags, *shlex.split(a.exe_linker_flags)])
        env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(prefix, "lib"))
        out = run([exe], env=env)
        check(out == CONSUMER_OUTPUT, f"consumer (pkg-config) printed {out!r}")
    print("install and embedding passed")


if __name__ == "__main__":
    main_guard(main)
