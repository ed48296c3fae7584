#!/usr/bin/env python3
"""Installs the build into a temporary prefix (and once through DESTDIR),
checks what landed there, and builds and runs programs that embed the
calculator, setting no C++ standard of their own: a small consumer and every
example program of docs/embedding.md, each once through find_package(kelvo)
and once through pkg-config."""
import argparse
import gzip
import os
import re
import shlex
import subprocess
import tempfile

from checks import run, check, main_guard, multiarch

CONSUMER_OUTPUT = (
    ".33\n"
    "number 5\n"
    "string hi\n"
    "number .33\n"
    "kelvo: divide by zero\n"
    "FF\n"
    "finished\n")

# The folder of this architecture's libraries, as Debian names it.
LIB = "lib/" + multiarch()

INSTALLED = [
    "bin/kelvo",
    "share/man/man1/kelvo.1.gz",
    "share/doc/kelvo/LICENSE",
    "share/doc/kelvo/embedding.md",
    "share/doc/kelvo/numbers.md",
    "share/doc/kelvo/programming.md",
    "share/doc/kelvo/robustness.md",
    "share/bash-completion/completions/kelvo",
    # Outside /usr, zsh looks in site-functions.
    "share/zsh/site-functions/_kelvo",
    "include/kelvo/kelvo.h",
    f"{LIB}/libkelvo.so",
    f"{LIB}/libkelvo.so.1",
    f"{LIB}/cmake/kelvo/kelvoConfig.cmake",
    f"{LIB}/cmake/kelvo/kelvoConfigVersion.cmake",
    f"{LIB}/cmake/kelvo/kelvoTargets.cmake",
    f"{LIB}/pkgconfig/kelvo.pc",
]


# A package's own files, which a plain install leaves out.
NOT_INSTALLED = [
    "share/doc/kelvo/copyright",
    "share/doc/libkelvo1",
    "share/doc/libkelvo-dev",
    "share/zsh/vendor-completions",
    # Nothing outside the multiarch folder.
    "lib/libkelvo.so",
    "lib/pkgconfig",
    "lib/cmake",
]

HEADER_NEEDS = "needs C++17 or later"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def guide_parts(path):
    """The CMakeLists.txt, the two pkg-config commands (the plain one, then the
    one for a private prefix, with the line that points pkg-config there) and
    the example programs (each with the output the guide says it prints) of
    docs/embedding.md, and its whole text."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    blocks = re.findall(r"^```(\w+)\n(.*?)^```", text, re.S | re.M)
    cmake = [body for lang, body in blocks if lang == "cmake"]
    shell = [line for lang, body in blocks if lang == "sh" for line in body.splitlines()]
    commands = [line for line in shell if line.startswith("c++ ") and "pkg-config" in line]
    exports = [line for line in shell if line.startswith("export PKG_CONFIG_PATH=")]
    examples = []
    for i, (lang, body) in enumerate(blocks):
        if lang == "cpp" and "int main(" in body:
            check(i + 1 < len(blocks) and blocks[i + 1][0] == "text",
                  f"example {len(examples) + 1} of the guide is not followed by its output")
            examples.append((body, blocks[i + 1][1]))
    check(len(cmake) == 1 and len(commands) == 2 and len(exports) == 1 and len(examples) >= 3,
          f"the guide has {len(cmake)} CMake projects, {len(commands)} pkg-config commands, "
          f"{len(exports)} PKG_CONFIG_PATH lines, {len(examples)} examples")
    for command in commands:
        check(command.startswith("c++ ") and "app.cc" in command and command.endswith(" -o app"),
              f"the guide's command: {command}")
    check("-Wl,-rpath," in commands[1], f"the guide's command for a private prefix: {commands[1]}")
    return cmake[0], commands, exports[0], examples, text


def default_is_cxx17(cxx, flags):
    """Whether the compiler's own default standard is C++17 or later."""
    out = run([cxx, *flags, "-x", "c++", "-dM", "-E", os.devnull])
    value = re.search(r"#define __cplusplus (\d+)L", out)
    return value is not None and int(value.group(1)) >= 201703


def pkg_config_build(make_argv, cxx, flags, env=None, cwd=None):
    """Builds with make_argv([]), which names no standard. Where the
    compiler's default is older than C++17 the header must say what it
    needs, and make_argv(["-std=c++17"]) must then build."""
    if default_is_cxx17(cxx, flags):
        run(make_argv([]), env=env, cwd=cwd)
        return
    r = subprocess.run(make_argv([]), env=env, cwd=cwd, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    text = r.stdout.decode(errors="replace")
    check(r.returncode != 0 and HEADER_NEEDS in text,
          f"below C++17 the header did not stop with its message:\n{text}")
    run(make_argv(["-std=c++17"]), env=env, cwd=cwd)


def check_guide(a, prefix, project, run_env):
    """The guide's examples, built as the guide says: its CMakeLists.txt
    (configured once, app.cc replaced for each example) and its two
    pkg-config commands with the compiler of this build for c++, the plain
    one run with LD_LIBRARY_PATH, the one with the rpath without it, and the
    guide's private prefix ($HOME/x) standing for this one."""
    cmake_lists, commands, export, examples, text = guide_parts(os.path.join(a.source_dir, "docs/embedding.md"))
    pc_dir = export.split("=", 1)[1].replace("$HOME/x", prefix)
    check(os.path.exists(os.path.join(pc_dir, "kelvo.pc")), f"the guide's {export} names no kelvo.pc")
    check(f"LD_LIBRARY_PATH=$HOME/x/{LIB} ./app" in text, f"the guide does not name {LIB} for LD_LIBRARY_PATH")
    cxx_flags = shlex.split(a.cxx_flags)
    linker_flags = shlex.split(a.exe_linker_flags)
    os.mkdir(project)
    with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
        f.write(cmake_lists)
    guide_build = os.path.join(project, "build")
    pc_env = dict(os.environ, PKG_CONFIG_PATH=pc_dir)
    no_path_env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    app = os.path.join(project, "app")

    def guide_command(command):
        def argv(std):
            compiler = shlex.join([a.cxx, *std, *cxx_flags])
            return ["sh", "-c", f"{compiler} {command[4:]} {shlex.join(linker_flags)}"]
        return argv

    for n, (source, expected) in enumerate(examples, 1):
        with open(os.path.join(project, "app.cc"), "w") as f:
            f.write(source)
        if n == 1:
            run([a.cmake, "-S", project, "-B", guide_build, f"-DCMAKE_PREFIX_PATH={prefix}",
                 f"-DCMAKE_CXX_COMPILER={a.cxx}", f"-DCMAKE_CXX_FLAGS={a.cxx_flags}",
                 f"-DCMAKE_EXE_LINKER_FLAGS={a.exe_linker_flags}"])
        run([a.cmake, "--build", guide_build])
        out = run([os.path.join(guide_build, "app")], env=no_path_env)
        check(out == expected, f"guide example {n} (CMake) printed {out!r}, the guide says {expected!r}")

        for way, command, env in [("pkg-config", commands[0], run_env),
                                  ("pkg-config and rpath", commands[1], no_path_env)]:
            # No program built before may stand in for this one.
            if os.path.exists(app):
                os.remove(app)
            pkg_config_build(guide_command(command), a.cxx, cxx_flags, env=pc_env, cwd=project)
            out = run([app], env=env)
            check(out == expected, f"guide example {n} ({way}) printed {out!r}")
        runpath = run(["readelf", "-d", app])
        check(os.path.join(prefix, LIB) in runpath, f"the program does not record {LIB}:\n{runpath}")

    # What the guide says of the plain command: with no libkelvo of the
    # system's own, its program cannot start without LD_LIBRARY_PATH.
    if "libkelvo.so.1 " not in run(["/sbin/ldconfig", "-p"]):
        os.remove(app)
        pkg_config_build(guide_command(commands[0]), a.cxx, cxx_flags, env=pc_env, cwd=project)
        r = subprocess.run([app], env=no_path_env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        check(r.returncode != 0 and b"libkelvo.so.1: cannot open shared object file" in r.stdout,
              f"the program built without the rpath ran without LD_LIBRARY_PATH: {r.stdout!r}")


def check_tree(a, prefix, tmp):
    """What a plain install and a staged one (DESTDIR) put where."""
    run([a.cmake, "--install", a.build_dir, "--prefix", prefix])
    for rel in INSTALLED:
        check(os.path.exists(os.path.join(prefix, rel)), f"not installed: {rel}")
    for rel in NOT_INSTALLED:
        check(not os.path.exists(os.path.join(prefix, rel)), f"installed: {rel}")
    man_gz = read(os.path.join(prefix, "share/man/man1/kelvo.1.gz"))
    check(gzip.decompress(man_gz) == read(os.path.join(a.build_dir, "kelvo.1")),
          "installed manual page differs from the one configured")
    # Reproducible: no file name and no time in the gzip header.
    check(man_gz[3] & 0x08 == 0 and man_gz[4:8] == b"\0\0\0\0",
          "the manual page's gzip header holds a name or a time")
    # Every guide of the sources, so that none is left out of the list
    # the install names.
    guides = sorted(n for n in os.listdir(os.path.join(a.source_dir, "docs")) if n.endswith(".md"))
    check(len(guides) >= 4, f"the guides found: {guides}")
    for guide in guides:
        check(os.path.exists(os.path.join(prefix, "share/doc/kelvo", guide)), f"not installed: {guide}")
        check(read(os.path.join(prefix, "share/doc/kelvo", guide)) ==
              read(os.path.join(a.source_dir, "docs", guide)), f"installed {guide} differs")
    kelvo = os.path.join(prefix, "bin/kelvo")
    out = run([kelvo, "-e", "2 3+p"])
    check(out == "5\n", f"installed kelvo printed {out!r}")
    pc = read(os.path.join(prefix, LIB, "pkgconfig/kelvo.pc")).decode()
    check(f"prefix={prefix}\n" in pc, f"kelvo.pc does not name the prefix:\n{pc}")

    # DESTDIR stages the same tree under another root, for the prefix given.
    stage = os.path.join(tmp, "stage")
    env = dict(os.environ, DESTDIR=stage)
    run([a.cmake, "--install", a.build_dir, "--prefix", "/opt/kelvo"], env=env)
    for rel in INSTALLED:
        check(os.path.exists(os.path.join(stage, "opt/kelvo", rel)), f"not staged: {rel}")
    staged_pc = read(os.path.join(stage, "opt/kelvo", LIB, "pkgconfig/kelvo.pc")).decode()
    check("prefix=/opt/kelvo\n" in staged_pc, f"staged kelvo.pc:\n{staged_pc}")

    check(os.path.exists(os.path.join(stage, "opt/kelvo/share/zsh/site-functions/_kelvo")),
          "zsh completion not staged under the prefix")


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
        check_tree(a, prefix, tmp)

        cxx_flags = shlex.split(a.cxx_flags)
        linker_flags = shlex.split(a.exe_linker_flags)
        # The header alone, strictly as C++17 and as C++20: a consumer that
        # builds with conversion warnings as errors sees none from it.
        header_test = os.path.join(tmp, "header.cc")
        with open(header_test, "w") as f:
            f.write("#include <kelvo/kelvo.h>\n"
                    "int main() { return kelvo::Embedded().feed(\"\").errors == 0 ? 0 : 1; }\n")
        for std in ["-std=c++17", "-std=c++20"]:
            run([a.cxx, std, "-Wall", "-Wextra", "-pedantic", "-Wconversion", "-Wsign-conversion",
                 "-Werror", *cxx_flags, "-fsyntax-only", f"-I{prefix}/include", header_test])

        # find_package(kelvo) and the kelvo::kelvo target.
        build = os.path.join(tmp, "consumer")
        run([a.cmake, "-S", os.path.join(a.source_dir, "tests/ecosystem/consumer"), "-B", build,
             f"-DCMAKE_PREFIX_PATH={prefix}", f"-DCMAKE_CXX_COMPILER={a.cxx}",
             f"-DCMAKE_CXX_FLAGS={a.cxx_flags}", f"-DCMAKE_EXE_LINKER_FLAGS={a.exe_linker_flags}"])
        run([a.cmake, "--build", build])
        out = run([os.path.join(build, "consumer")])
        check(out == CONSUMER_OUTPUT, f"consumer (CMake) printed {out!r}")

        # pkg-config.
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, LIB, "pkgconfig"))
        flags = shlex.split(run(["pkg-config", "--cflags", "--libs", "kelvo"], env=env))
        exe = os.path.join(tmp, "consumer_pc")
        consumer_source = os.path.join(a.source_dir, "tests/ecosystem/consumer/main.cc")
        pkg_config_build(lambda std: [a.cxx, *std, *cxx_flags, consumer_source, "-o", exe, *flags,
                                      *linker_flags], a.cxx, cxx_flags)
        run_env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(prefix, LIB))
        out = run([exe], env=run_env)
        check(out == CONSUMER_OUTPUT, f"consumer (pkg-config) printed {out!r}")

        check_guide(a, prefix, os.path.join(tmp, "guide"), run_env)
    print("install and embedding passed")


if __name__ == "__main__":
    main_guard(main)
