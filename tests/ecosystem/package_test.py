#!/usr/bin/env python3
"""Builds the Debian packages into a temporary directory and inspects them
without installing them: the three packages a library is split into, their
fields, their contents, the files Debian requires of every package, the
kelvo they hold, and, where lintian is installed, its verdict."""
import argparse
import glob
import gzip
import os
import re
import shutil
import subprocess
import tempfile

from checks import run, check, main_guard

# The project version of the build, from --version.
VERSION = None


def contents():
    """The paths every package must hold; none may hold another package's
    files."""
    return {
        "kelvo": [
            "./usr/bin/kelvo",
            "./usr/share/man/man1/kelvo.1.gz",
            "./usr/share/doc/kelvo/embedding.md",
            "./usr/share/doc/kelvo/numbers.md",
            "./usr/share/bash-completion/completions/kelvo",
            "./usr/share/zsh/vendor-completions/_kelvo",
        ],
        "libkelvo1": [
            f"./usr/lib/libkelvo.so.{VERSION}",
            "./usr/lib/libkelvo.so.1",
        ],
        "libkelvo-dev": [
            "./usr/include/kelvo/kelvo.h",
            "./usr/lib/libkelvo.so",
            "./usr/lib/pkgconfig/kelvo.pc",
            "./usr/lib/cmake/kelvo/kelvoConfig.cmake",
            "./usr/lib/cmake/kelvo/kelvoTargets.cmake",
        ],
    }


def needed(path):
    """The shared libraries an ELF file names (its DT_NEEDED entries)."""
    out = run(["readelf", "-d", path])
    return [line.split("[", 1)[1].rstrip("]") for line in out.splitlines() if "(NEEDED)" in line]


def has_symbol_table(path):
    return ".symtab" in run(["readelf", "-S", "-W", path])


def depends(deb):
    """The names in the Depends field, and the field itself."""
    field = run(["dpkg-deb", "-f", deb, "Depends"]).strip()
    return [d.strip().split(" ")[0] for d in field.split(",") if d.strip()], field


def paths(deb):
    return [line.split()[5] for line in run(["dpkg-deb", "-c", deb]).splitlines()]


def check_debian_files(name, root):
    """The copyright file and changelog every package needs, and its
    manual pages compressed."""
    doc = os.path.join(root, "usr/share/doc", name)
    with open(os.path.join(doc, "copyright"), encoding="utf-8") as f:
        copyright_text = f.read()
    check(copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                    "copyright-format/1.0/"), f"{name}: copyright format line")
    check("\nLicense: Expat\n" in copyright_text and "Permission is hereby granted" in copyright_text,
          f"{name}: the copyright file lacks the licence")
    with gzip.open(os.path.join(doc, "changelog.gz"), "rt", encoding="utf-8") as f:
        changelog = f.read()
    check(changelog.startswith(f"kelvo ({VERSION}) "), f"{name}: changelog starts {changelog[:40]!r}")
    check(re.search(r"\n -- .+ <[^@ ]+@[^@ ]+>  \w{3}, \d\d \w{3} \d{4} ", changelog),
          f"{name}: changelog trailer:\n{changelog}")
    for page in glob.glob(os.path.join(root, "usr/share/man/*/*")):
        check(page.endswith(".gz"), f"{name}: manual page not compressed: {page}")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cpack", required=True)
    p.add_argument("--build-dir", required=True)
    p.add_argument("--version", required=True, help="the project version the build sets")
    p.add_argument("--static-runtime", action="store_true",
                   help="kelvo was linked with its own C++ runtime")
    a = p.parse_args()
    global VERSION
    VERSION = a.version
    expected = contents()
    with tempfile.TemporaryDirectory() as tmp:
        run([a.cpack, "-G", "DEB", "--config", os.path.join(a.build_dir, "CPackConfig.cmake"), "-B", tmp])
        debs = {}
        for deb in glob.glob(os.path.join(tmp, "*.deb")):
            debs[run(["dpkg-deb", "-f", deb, "Package"]).strip()] = deb
        check(sorted(debs) == sorted(expected), f"packages made: {sorted(debs)}")
        roots = {}
        for name, deb in debs.items():
            check(os.path.basename(deb).startswith(f"{name}_{VERSION}_"), f"file name {deb}")
            field = lambda f: run(["dpkg-deb", "-f", deb, f]).strip()
            check(field("Version") == VERSION, f"{name}: Version {field('Version')!r}")
            check(re.fullmatch(r"[^<>]*\S <[^@ <>]+@[^@ <>]+\.[^@ <>]+>", field("Maintainer")),
                  f"{name}: Maintainer {field('Maintainer')!r} is not a name and an address")
            description = field("Description").split("\n")
            check(len(description) > 1 and all(len(line) <= 80 for line in description),
                  f"{name}: Description {description!r}")
            listed = paths(deb)
            for path in expected[name]:
                check(path in listed, f"{name}: {path} not in the package:\n{listed}")
            for other, others in expected.items():
                if other != name:
                    stray = [path for path in others if path in listed]
                    check(not stray, f"{name} holds {other}'s {stray}")
            roots[name] = os.path.join(tmp, name)
            run(["dpkg-deb", "-x", deb, roots[name]])
            check_debian_files(name, roots[name])

        kelvo_depends, field = depends(debs["kelvo"])
        for package in ["libgmp10", "libedit2"]:
            check(package in kelvo_depends, f"kelvo's Depends does not name {package}: {field}")
        check(any(d.startswith("libflint") for d in kelvo_depends),
              f"kelvo's Depends does not name FLINT's package: {field}")
        check("libkelvo1" not in kelvo_depends, f"kelvo needs no libkelvo: {field}")
        library_depends, field = depends(debs["libkelvo1"])
        for package in ["libgmp10", "libstdc++6"]:
            check(package in library_depends, f"libkelvo1's Depends does not name {package}: {field}")
        check(any(d.startswith("libflint") for d in library_depends),
              f"libkelvo1's Depends does not name FLINT's package: {field}")
        _, field = depends(debs["libkelvo-dev"])
        check(field == f"libkelvo1 (= {VERSION})", f"libkelvo-dev's Depends: {field!r}")

        # The library's package runs ldconfig by trigger and tells
        # dpkg-shlibdeps which package provides libkelvo.so.1.
        control = os.path.join(tmp, "control")
        run(["dpkg-deb", "-e", debs["libkelvo1"], control])
        with open(os.path.join(control, "triggers")) as f:
            check(f.read().split() == ["activate-noawait", "ldconfig"], "libkelvo1: triggers")
        with open(os.path.join(control, "shlibs")) as f:
            check(f.read().strip() == f"libkelvo 1 libkelvo1 (>= {VERSION})", "libkelvo1: shlibs")
        check(os.readlink(os.path.join(roots["libkelvo-dev"], "usr/lib/libkelvo.so")) == "libkelvo.so.1",
              "libkelvo-dev's link does not name the soname")

        # Stripped; both link GMP shared (so Depends names libgmp10, and a
        # GMP update reaches them); an executable with the C++ runtime
        # inside does not link libstdc++ or libgcc_s.
        library = os.path.join(roots["libkelvo1"], f"usr/lib/libkelvo.so.{VERSION}")
        program = os.path.join(roots["kelvo"], "usr/bin/kelvo")
        for binary in [library, program]:
            check(not has_symbol_table(binary), f"not stripped: {binary}")
        library_needs = needed(library)
        check("libgmp.so.10" in library_needs, f"libkelvo does not link libgmp.so.10: {library_needs}")
        kelvo_needs = needed(program)
        check("libgmp.so.10" in kelvo_needs, f"kelvo does not link libgmp.so.10: {kelvo_needs}")
        if a.static_runtime:
            shared = [n for n in kelvo_needs if n.startswith(("libstdc++", "libgcc_s"))]
            check(not shared, f"kelvo links shared {shared}; it should carry them")
        version = run([program, "-V"])
        check(version == f"kelvo version {VERSION}\n"
              "Written by the kelvo developers; free software under the MIT licence.\n",
              f"kelvo -V from the package: {version!r}")
        out = run([program, "-e", "2k 1 3/p"])
        check(out == ".33\n", f"the packaged kelvo printed {out!r}")
        with open(os.path.join(roots["libkelvo-dev"], "usr/lib/pkgconfig/kelvo.pc")) as f:
            check("prefix=/usr\n" in f.read(), "kelvo.pc of the package does not say /usr")

        verdict = "lintian not installed"
        if shutil.which("lintian"):
            r = subprocess.run(["lintian", "--tag-display-limit", "0", *debs.values()],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            tags = r.stdout.decode(errors="replace").splitlines()
            errors = [t for t in tags if t.startswith("E: ")]
            check(not errors, "lintian reports errors:\n" + "\n".join(tags))
            # lintian's own status is 2 for a failure to run at all.
            check(r.returncode in (0, 1), f"lintian failed ({r.returncode})")
            verdict = f"lintian: no errors, {sum(t.startswith('W: ') for t in tags)} warnings"
    print(f"packages passed ({verdict})")


if __name__ == "__main__":
    main_guard(main)
