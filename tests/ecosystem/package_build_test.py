#!/usr/bin/env python3
"""`make package` as a distribution's builder runs it, twice, in two trees of
the test's own, the second with another umask and time zone, and with no
SOURCE_DATE_EPOCH in either: the two sets of packages are the same bytes
(their dates come from the changelog). The packages of the first are then
inspected as package_test.py inspects every build's, with the checks of
the distribution's hardening flags that `make package` builds with."""
import argparse
import glob
import hashlib
import os
import subprocess
import sys
import tempfile

from checks import check, main_guard

BUILD_TIMEOUT_SECONDS = 1200


def make_package(source_dir, tree, stamps, umask, zone):
    env = {k: v for k, v in os.environ.items()
           if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "SOURCE_DATE_EPOCH", "DEB_BUILD_MAINT_OPTIONS")}
    env["TZ"] = zone
    r = subprocess.run(["make", "-s", "-C", source_dir, "package", f"PACKAGE_BUILD={tree}",
                        f"DEPS_STAMPS={stamps}"], env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=BUILD_TIMEOUT_SECONDS,
                       preexec_fn=lambda: os.umask(umask))
    check(r.returncode == 0, f"make package in {tree} failed:\n{r.stdout.decode(errors='replace')[-4000:]}")
    debs = {}
    for deb in sorted(glob.glob(os.path.join(tree, "*.deb"))):
        with open(deb, "rb") as f:
            debs[os.path.basename(deb)] = hashlib.sha256(f.read()).hexdigest()
    check(len(debs) == 3, f"make package made {sorted(debs)}")
    return debs


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source-dir", required=True)
    p.add_argument("--cpack", required=True)
    p.add_argument("--version", required=True)
    p.add_argument("--homepage", required=True)
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        stamps = os.path.join(tmp, "stamps")
        first_tree, second_tree = os.path.join(tmp, "first"), os.path.join(tmp, "second")
        first = make_package(a.source_dir, first_tree, stamps, 0o022, "UTC")
        second = make_package(a.source_dir, second_tree, stamps, 0o002, "Pacific/Kiritimati")
        differ = [name for name in first if first[name] != second.get(name)]
        check(not differ and first.keys() == second.keys(),
              f"two builds differ: {differ}\n{first}\n{second}")
        r = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                         "package_test.py"),
                            "--cpack", a.cpack, "--build-dir", first_tree, "--version", a.version,
                            "--homepage", a.homepage, "--static-runtime", "--hardened"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = r.stdout.decode(errors="replace")
        check(r.returncode == 0, f"the packages of make package:\n{out}")
    print(f"make package passed (two builds the same bytes; {out.strip()})")


if __name__ == "__main__":
    main_guard(main)
