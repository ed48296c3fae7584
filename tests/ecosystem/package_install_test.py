#!/usr/bin/env python3
"""Installs the three Debian packages with dpkg into a root of the test's
own (a folder under its temporary folder, with a copy of this machine's
package database, so that Depends are weighed against what the machine
has), uses them (the program, and a consumer built through pkg-config and
through find_package against that root), removes them (none may stay known
to dpkg, in state rc or any other), installs and purges them again, and
finds the root's files and its package list as they were before. dpkg
keeps the library's symbols file and the fields of a multiarch library.

Then it installs them into a second root whose package list lacks FLINT,
which the packages only recommend, and runs the program and a program
embedding the library there, chrooted among the libraries they link and
nothing else: a huge product, which FLINT would compute, comes out the
same bytes as from the same binaries outside, where FLINT is loaded.

Nothing outside the temporary folder is written: the machine's own
packages and folders are only read. dpkg needs root for --root; the test
skips itself (status 77) otherwise."""
import argparse
import glob
import os
import re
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


# A product of two numbers of about 50,000 limbs: far past where FLINT's
# threaded multiplication takes over; printed whole.
HUGE_PRODUCT = "3 2000000^d*p"
EMBEDDER = r"""
#include <kelvo/kelvo.h>
#include <iostream>
int main() {
  kelvo::Embedded calc;
  calc.feed("%s");
  std::cout << calc.take_output();
}
""" % HUGE_PRODUCT


def make_root(tmp, name="root", without=None):
    """A root with a copy of the machine's package list, less the packages
    whose names match `without`."""
    root = os.path.join(tmp, name)
    admin = os.path.join(root, ADMIN)
    for sub in ["info", "updates", "triggers"]:
        os.makedirs(os.path.join(admin, sub))
    with open(os.path.join("/", ADMIN, "status"), encoding="utf-8") as f:
        stanzas = f.read().split("\n\n")
    if without:
        stanzas = [st for st in stanzas if not re.match(rf"Package: ({without})\n", st)]
    with open(os.path.join(admin, "status"), "w", encoding="utf-8") as f:
        f.write("\n\n".join(stanzas))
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


def check_recorded(root, debs, tmp):
    """What dpkg keeps of the library's package: its symbols file, for
    dpkg-shlibdeps of the programs built against it, and the fields."""
    admin = f"--admindir={os.path.join(root, ADMIN)}"
    fields = run(["dpkg-query", admin, "-W", "-f", "${Package} ${Multi-Arch} ${Recommends}\n", *PACKAGES])
    for package in ["libkelvo1", "libkelvo-dev"]:
        check(re.search(rf"^{package} same ", fields, re.M), f"dpkg's fields:\n{fields}")
    for package in ["kelvo", "libkelvo1"]:
        check(re.search(rf"^{package} \S* ?libflint", fields, re.M), f"dpkg's fields:\n{fields}")
    kept = run(["dpkg-query", admin, "--control-path", "libkelvo1", "symbols"]).strip()
    deb = [d for d in debs if os.path.basename(d).startswith("libkelvo1_")][0]
    control = os.path.join(tmp, "symbols-control")
    run(["dpkg-deb", "-e", deb, control])
    with open(kept, "rb") as f, open(os.path.join(control, "symbols"), "rb") as g:
        check(f.read() == g.read(), f"dpkg keeps another symbols file: {kept}")


def libraries(binary, env=None):
    """The paths of the shared objects the loader maps for binary."""
    out = run(["ldd", binary], env=env)
    return re.findall(r"^\s*\S+ => (/\S+)", out, re.M) + re.findall(r"^\s*(/\S+) \(", out, re.M)


def flint_loaded(argv, env):
    """Runs argv with the loader saying what it loads: the output, and
    whether FLINT was asked for and whether it was initialised."""
    r = subprocess.run(argv, env=dict(env, LD_DEBUG="files"), stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
    check(r.returncode == 0, f"{argv} failed ({r.returncode}):\n{r.stderr.decode(errors='replace')[-2000:]}")
    log = r.stderr.decode(errors="replace")
    asked = re.search(r"file=libflint\.so\.\S+ \[0\];\s+dynamically loaded by", log) is not None
    started = re.search(r"calling init: \S*libflint\.so", log) is not None
    return r.stdout, asked, started


def without_flint(debs, source_dir, tmp):
    """The packages installed where no FLINT package is, and used there."""
    root = make_root(tmp, "root-without-flint", without=r"libflint[^\n]*")
    dpkg(root, "-i", *debs)
    # The embedding program, built against the root's header and library.
    libdir = os.path.join(root, "usr/lib", MULTIARCH)
    source = os.path.join(tmp, "embedder.cc")
    with open(source, "w") as f:
        f.write(EMBEDDER)
    embedder = os.path.join(root, "usr/bin/kelvo-embedder")
    run(["c++", "-std=c++17", f"-I{os.path.join(root, 'usr/include')}", source, "-o", embedder,
         f"-L{libdir}", "-lkelvo"])
    # Inside the root, the libraries they link (from this machine) and
    # nothing else.
    outside = dict(os.environ, LD_LIBRARY_PATH=libdir)
    needed = set(libraries(os.path.join(root, "usr/bin/kelvo"))) | set(libraries(embedder, outside))
    for path in sorted(needed):
        if os.path.realpath(path).startswith(os.path.realpath(root)):
            continue
        check("libflint" not in path, f"linked at start: {path}")
        copy = os.path.join(root, path.lstrip("/"))
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        if not os.path.exists(copy):
            shutil.copy2(path, copy)
    chroot = shutil.which("chroot")
    check(chroot, "no chroot")
    env = {"PATH": "/usr/bin", "KELVO_THREADS": "4"}
    for program in ["usr/bin/kelvo", "usr/bin/kelvo-embedder"]:
        argv = ["-e", HUGE_PRODUCT] if program.endswith("/kelvo") else []
        with_flint, asked, started = flint_loaded([os.path.join(root, program), *argv],
                                                   dict(outside, **env))
        check(asked and started, f"{program} did not load FLINT outside the root")
        alone, asked, started = flint_loaded([chroot, root, "/" + program, *argv], env)
        check(asked and not started, f"{program} in the root: FLINT asked for {asked}, loaded {started}")
        check(len(alone) > 1_000_000 and alone == with_flint,
              f"{program} without FLINT printed {len(alone)} bytes, with it {len(with_flint)}: "
              f"{'the same' if alone == with_flint else 'not the same'}")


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
    check_recorded(root, debs, tmp)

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
        without_flint(debs, a.source_dir, tmp)
    print("package install, remove and purge passed, and a run without FLINT")


if __name__ == "__main__":
    main_guard(main)
