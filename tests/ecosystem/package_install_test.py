#!/usr/bin/env python3
"""Installs the three Debian packages with dpkg into a root of the test's
own (a folder under its temporary folder, with a copy of this machine's
package database, so that Depends are weighed against what the machine
has), uses them (the program, and a consumer built through pkg-config and
through find_package against that root), removes them (none may stay known
to dpkg, in state rc or any other), installs and purges them again, and
finds the root's files and its package list as they were before.

Nothing outside the temporary folder is written: the machine's own
packages and folders are only read. dpkg needs root for --root; the test
skips itself (status 77) otherwise."""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

from checks import run, check, main_guard, multiarch

PACKAGES = ["kelvo", "libkelvo1", "libkelvo-dev"]
SKIP = 77
MULTIARCH = multiarch()
CONSUMER_FIRST_LINE = ".33\n"
# The machine's package database, copied into the root.
ADMIN = "var/lib/dpkg"


def make_root(tmp):
    root = os.path.join(tmp, "root")
    admin = os.path.join(root, ADMIN)
    for sub in ["info", "updates", "triggers"]:
        os.makedirs(os.path.join(admin, sub))
    shutil.copyfile(os.path.join("/", ADMIN, "status"), os.path.join(admin, "status"))
    return root


def dpkg(root, *args):
    # Maintainer scripts would run outside the root; the packages have none,
    # and --force-script-chrootless only says so to dpkg.
    return run(["dpkg", f"--root={root}", "--force-script-chrootless", *args])


def known_packages(root):
    """The root's package list: each package known to dpkg, with its state."""
    return run(["dpkg-query", f"--admindir={os.path.join(root, ADMIN)}", "-W", "-f",
                "${Package}:${Architecture} ${db:Status-Abbrev}\n"])


def ours_known(root):
    out = subprocess.run(["dpkg-query", f"--admindir={os.path.join(root, ADMIN)}", "-W", "-f",
                          "${Package} ${db:Status-Abbrev}\n", *PACKAGES],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()
    return [line for line in out.splitlines() if line.split()[1:] and line.split()[1] != "un"]


def files(root):
    """Every path under the root but dpkg's own database."""
    found = set()
    for top, dirs, names in os.walk(root):
        rel = os.path.relpath(top, root)
        if rel == ADMIN or rel.startswith(ADMIN + os.sep):
            continue
        found.update(os.path.join(rel, n) for n in dirs + names)
    return found


def use_installed(root, source_dir, tmp):
    """The installed program, and a consumer built both ways against the
    root: its .pc file and CMake package say where the header and library
    are relative to where they were installed."""
    out = run([os.path.join(root, "usr/bin/kelvo"), "-e", "2 3+p"])
    check(out == "5\n", f"the installed kelvo printed {out!r}")
    libdir = os.path.join(root, "usr/lib", MULTIARCH)
    env = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "PKG_CONFIG_PATH")}
    env["PKG_CONFIG_LIBDIR"] = os.path.join(libdir, "pkgconfig")
    env["PKG_CONFIG_SYSROOT_DIR"] = root
    exe = os.path.join(tmp, "consumer_pc")
    flags = run(["pkg-config", "--cflags", "--libs", "kelvo"], env=env).split()
    check(f"-L{libdir}" in flags, f"pkg-config's flags do not name the root's {libdir}: {flags}")
    run(["c++", "-std=c++17", os.path.join(source_dir, "tests/ecosystem/consumer/main.cc"), "-o", exe,
         *flags], env=env)
    # The root is not where the loader looks, so it is named.
    loaded = dict(env, LD_LIBRARY_PATH=libdir)
    out = run([exe], env=loaded)
    check(out.startswith(CONSUMER_FIRST_LINE), f"the consumer (pkg-config) printed {out!r}")
    build = os.path.join(tmp, "consumer_cmake")
    run(["cmake", "-S", os.path.join(source_dir, "tests/ecosystem/consumer"), "-B", build,
         f"-DCMAKE_PREFIX_PATH={os.path.join(root, 'usr')}"], env=env)
    run(["cmake", "--build", build], env=env)
    out = run([os.path.join(build, "consumer")], env=loaded)
    check(out.startswith(CONSUMER_FIRST_LINE), f"the consumer (CMake) printed {out!r}")


def no_scripts(debs, tmp):
    """A maintainer script would run outside the root, on this machine:
    none may be in the packages (ldconfig is the library's trigger)."""
    for deb in debs:
        control = os.path.join(tmp, "control", os.path.basename(deb))
        os.makedirs(os.path.dirname(control), exist_ok=True)
        run(["dpkg-deb", "-e", deb, control])
        scripts = [s for s in ["preinst", "postinst", "prerm", "postrm"]
                   if os.path.exists(os.path.join(control, s))]
        check(not scripts, f"{os.path.basename(deb)} has maintainer scripts {scripts}; not installed")


def install_remove_purge(debs, source_dir, tmp):
    no_scripts(debs, tmp)
    root = make_root(tmp)
    before_files, before_packages = files(root), known_packages(root)
    dpkg(root, "-i", *debs)
    states = ours_known(root)
    check(sorted(states) == sorted(f"{p} ii " for p in PACKAGES), f"after dpkg -i: {states}")
    listed = run(["dpkg-query", f"--admindir={os.path.join(root, ADMIN)}", "-L", "libkelvo1"])
    check(f"/usr/lib/{MULTIARCH}/libkelvo.so.1" in listed.split("\n"), f"libkelvo1 holds:\n{listed}")
    use_installed(root, source_dir, tmp)

    for way in ["--remove", "--purge"]:
        if way == "--purge":
            dpkg(root, "-i", *debs)
        dpkg(root, way, *PACKAGES)
        left = ours_known(root)
        check(not left, f"after dpkg {way}, dpkg still knows {left}")
        after = files(root)
        check(after == before_files,
              f"after dpkg {way}: new {sorted(after - before_files)}, gone {sorted(before_files - after)}")
        check(known_packages(root) == before_packages, f"the package list changed by dpkg {way}")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cpack", required=True)
    p.add_argument("--build-dir", required=True)
    p.add_argument("--source-dir", required=True)
    a = p.parse_args()
    if os.geteuid() != 0:
        print("skipped: dpkg --root needs root")
        sys.exit(SKIP)
    with tempfile.TemporaryDirectory() as tmp:
        run([a.cpack, "-G", "DEB", "--config", os.path.join(a.build_dir, "CPackConfig.cmake"),
             "-B", os.path.join(tmp, "debs")])
        debs = sorted(glob.glob(os.path.join(tmp, "debs", "*.deb")))
        check(len(debs) == len(PACKAGES), f"packages made: {debs}")
        install_remove_purge(debs, a.source_dir, tmp)
    print("package install, remove and purge passed")


if __name__ == "__main__":
    main_guard(main)
