#!/usr/bin/env python3
"""Installs the three Debian packages on this machine with apt-get, uses
them (the program, and a consumer built through pkg-config and through
find_package with no path given, run with no LD_LIBRARY_PATH), removes them
(none may stay known to dpkg, in state rc or any other), installs and purges
them again, and finds the packages' folders and dpkg's list of packages as
they were before. The packages are purged however the test ends.

It skips itself (status 77) where it cannot do so safely: not run as root,
or a package of these names already on the machine."""
import argparse
import fcntl
import glob
import os
import subprocess
import sys
import tempfile

from checks import run, check, main_guard, multiarch

PACKAGES = ["kelvo", "libkelvo1", "libkelvo-dev"]
SKIP = 77
MULTIARCH = multiarch()
# Where the packages put files, and folders they may create.
WATCHED = ["/usr/bin", f"/usr/lib/{MULTIARCH}", "/usr/include", "/usr/share/doc", "/usr/share/man/man1",
           "/usr/share/bash-completion", "/usr/share/zsh"]
APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300", "--no-install-recommends"]
CONSUMER_FIRST_LINE = ".33\n"


def known_packages():
    """dpkg's list: each package known to it, with its state."""
    return run(["dpkg-query", "-W", "-f", "${Package}:${Architecture} ${db:Status-Abbrev}\n"])


def ours_known():
    out = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${db:Status-Abbrev}\n", *PACKAGES],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()
    return [line for line in out.splitlines() if line.split()[1:] and line.split()[1] != "un"]


def files():
    """Every path under the watched folders."""
    found = set()
    for top in WATCHED:
        for root, dirs, names in os.walk(top):
            found.update(os.path.join(root, n) for n in dirs + names)
    return found


def use_installed(source_dir, tmp):
    """The installed program, and a consumer built both ways with no path
    given: the packages' files are where compiler, pkg-config, CMake and
    the loader look."""
    out = run(["/usr/bin/kelvo", "-e", "2 3+p"])
    check(out == "5\n", f"the installed kelvo printed {out!r}")
    env = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "PKG_CONFIG_PATH")}
    exe = os.path.join(tmp, "consumer_pc")
    flags = run(["pkg-config", "--cflags", "--libs", "kelvo"], env=env).split()
    run(["c++", "-std=c++17", os.path.join(source_dir, "tests/ecosystem/consumer/main.cc"), "-o", exe,
         *flags], env=env)
    out = run([exe], env=env)
    check(out.startswith(CONSUMER_FIRST_LINE), f"the consumer (pkg-config) printed {out!r}")
    build = os.path.join(tmp, "consumer_cmake")
    run(["cmake", "-S", os.path.join(source_dir, "tests/ecosystem/consumer"), "-B", build], env=env)
    run(["cmake", "--build", build], env=env)
    out = run([os.path.join(build, "consumer")], env=env)
    check(out.startswith(CONSUMER_FIRST_LINE), f"the consumer (CMake) printed {out!r}")


def install_remove_purge(debs, source_dir, tmp):
    before_files, before_packages = files(), known_packages()
    run([*APT, "install", *debs])
    listed = run(["dpkg", "-L", "libkelvo1"])
    check(f"/usr/lib/{MULTIARCH}/libkelvo.so.1" in listed.split("\n"), f"libkelvo1 holds:\n{listed}")
    use_installed(source_dir, tmp)

    for way in ["remove", "purge"]:
        if way == "purge":
            run([*APT, "install", *debs])
        run([*APT, way, *PACKAGES])
        left = ours_known()
        check(not left, f"after apt-get {way}, dpkg still knows {left}")
        after = files()
        check(after == before_files,
              f"after apt-get {way}: new {sorted(after - before_files)}, gone {sorted(before_files - after)}")
        check(known_packages() == before_packages, f"dpkg's list of packages changed by apt-get {way}")


def others_needed(debs):
    """What else apt-get would install with the packages."""
    out = run([*APT, "--simulate", "install", *debs])
    return [line.split()[1] for line in out.splitlines()
            if line.startswith("Inst ") and line.split()[1] not in PACKAGES]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cpack", required=True)
    p.add_argument("--build-dir", required=True)
    p.add_argument("--source-dir", required=True)
    a = p.parse_args()
    if os.geteuid() != 0:
        print("skipped: installing packages needs root")
        sys.exit(SKIP)
    # One such test on the machine at a time, whichever tree runs it: a lock
    # on dpkg's folder, which nothing else locks that way (dpkg's own lock
    # is taken per command).
    lock = os.open("/var/lib/dpkg", os.O_RDONLY)
    try:
        fcntl.flock(lock, fcntl.LOCK_EX)
        present = ours_known()
        if present:
            print(f"skipped: the machine has its own {present}, which this test would replace")
            sys.exit(SKIP)
        with tempfile.TemporaryDirectory() as tmp:
            run([a.cpack, "-G", "DEB", "--config", os.path.join(a.build_dir, "CPackConfig.cmake"),
                 "-B", os.path.join(tmp, "debs")])
            debs = sorted(glob.glob(os.path.join(tmp, "debs", "*.deb")))
            check(len(debs) == len(PACKAGES), f"packages made: {debs}")
            others = others_needed(debs)
            if others:
                print(f"skipped: installing would also install {others}, which removing would leave")
                sys.exit(SKIP)
            try:
                install_remove_purge(debs, a.source_dir, tmp)
            finally:
                # dpkg itself, as apt-get refuses the whole line for a name
                # it has never seen.
                left = [line.split()[0] for line in ours_known()]
                if left:
                    subprocess.run(["dpkg", "--purge", *left], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
    finally:
        os.close(lock)
    print("package install, remove and purge passed")


if __name__ == "__main__":
    main_guard(main)
