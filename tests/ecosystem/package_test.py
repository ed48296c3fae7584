#!/usr/bin/env python3
"""Builds the Debian packages into a temporary directory and inspects them
without installing them: the three packages a library is split into, their
fields (a multiarch library's, with FLINT only recommended), their contents
(the library's in the multiarch folder, the embedding guide in the
development package's), the files Debian requires of every package, their
maintainer scripts (none), the library's symbols file (every symbol it
exports, no other), the kelvo they hold, and lintian's verdict, pedantic:
no error, no warning, no missing symbols file, and for a build with the
distribution's flags no hardening tag either."""
import argparse
import glob
import gzip
import os
import re
import subprocess
import tempfile

from checks import run, check, main_guard, multiarch

# The project version of the build, from --version.
VERSION = None

# The folder of this architecture's libraries, as Debian names it.
MULTIARCH = multiarch()
LIB = f"./usr/lib/{MULTIARCH}"


def contents():
    """The paths every package must hold; none may hold another package's
    files."""
    return {
        "kelvo": [
            "./usr/bin/kelvo",
            "./usr/share/man/man1/kelvo.1.gz",
            "./usr/share/doc/kelvo/numbers.md",
            "./usr/share/bash-completion/completions/kelvo",
            "./usr/share/zsh/vendor-completions/_kelvo",
        ],
        "libkelvo1": [
            f"{LIB}/libkelvo.so.{VERSION}",
            f"{LIB}/libkelvo.so.1",
        ],
        "libkelvo-dev": [
            "./usr/include/kelvo/kelvo.h",
            f"{LIB}/libkelvo.so",
            f"{LIB}/pkgconfig/kelvo.pc",
            f"{LIB}/cmake/kelvo/kelvoConfig.cmake",
            f"{LIB}/cmake/kelvo/kelvoTargets.cmake",
            "./usr/share/doc/libkelvo-dev/embedding.md",
        ],
    }


# dpkg runs ldconfig through the library's trigger; no package needs a
# maintainer script of its own.
SCRIPTS = ["preinst", "postinst", "prerm", "postrm"]


def needed(path):
    """The shared libraries an ELF file names (its DT_NEEDED entries)."""
    out = run(["readelf", "-d", path])
    return [line.split("[", 1)[1].rstrip("]") for line in out.splitlines() if "(NEEDED)" in line]


def has_symbol_table(path):
    return ".symtab" in run(["readelf", "-S", "-W", path])


def depends(deb, name="Depends"):
    """The names in a field of relations (Depends), and the field itself."""
    field = run(["dpkg-deb", "-f", deb, name]).strip()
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


def check_package(name, deb, tmp):
    """One package's fields, contents and maintainer scripts; returns where
    it was unpacked."""
    check(os.path.basename(deb).startswith(f"{name}_{VERSION}_"), f"file name {deb}")
    field = lambda f: run(["dpkg-deb", "-f", deb, f]).strip()
    check(field("Version") == VERSION, f"{name}: Version {field('Version')!r}")
    check(re.fullmatch(r"[^<>]*\S <[^@ <>]+@[^@ <>]+\.[^@ <>]+>", field("Maintainer")),
          f"{name}: Maintainer {field('Maintainer')!r} is not a name and an address")
    description = field("Description").split("\n")
    check(len(description) > 1 and all(len(line) <= 80 for line in description),
          f"{name}: Description {description!r}")
    listed = paths(deb)
    for path in contents()[name]:
        check(path in listed, f"{name}: {path} not in the package:\n{listed}")
    for other, others in contents().items():
        if other != name:
            stray = [path for path in others if path in listed]
            check(not stray, f"{name} holds {other}'s {stray}")
    stray = [p for p in listed if p.startswith("./usr/lib/") and not p.startswith(LIB + "/")
             and p != "./usr/lib/"]
    check(not stray, f"{name}: outside {LIB}: {stray}")
    control = os.path.join(tmp, "control", name)
    os.makedirs(os.path.dirname(control), exist_ok=True)
    run(["dpkg-deb", "-e", deb, control])
    scripts = [script for script in SCRIPTS if os.path.exists(os.path.join(control, script))]
    check(not scripts, f"{name} has maintainer scripts: {scripts}")
    root = os.path.join(tmp, name)
    run(["dpkg-deb", "-x", deb, root])
    check_debian_files(name, root)
    return root


def check_depends(debs, homepage):
    """Depends and Recommends: FLINT is loaded only by a huge product, which
    GMP computes without it, so it is recommended, not needed. The
    library's packages are Multi-Arch: same; every package names the
    homepage."""
    kelvo_depends, field = depends(debs["kelvo"])
    for package in ["libgmp10", "libedit2"]:
        check(package in kelvo_depends, f"kelvo's Depends does not name {package}: {field}")
    check("libkelvo1" not in kelvo_depends, f"kelvo needs no libkelvo: {field}")
    library_depends, field = depends(debs["libkelvo1"])
    for package in ["libgmp10", "libstdc++6"]:
        check(package in library_depends, f"libkelvo1's Depends does not name {package}: {field}")
    for name in ["kelvo", "libkelvo1"]:
        needs, field = depends(debs[name])
        check(not any(d.startswith("libflint") for d in needs), f"{name}'s Depends names FLINT: {field}")
        recommends, field = depends(debs[name], "Recommends")
        check(any(d.startswith("libflint") for d in recommends),
              f"{name}'s Recommends does not name FLINT's package: {field!r}")
    _, field = depends(debs["libkelvo-dev"])
    check(field == f"libkelvo1 (= {VERSION})", f"libkelvo-dev's Depends: {field!r}")
    for name, deb in debs.items():
        multiarch_field = run(["dpkg-deb", "-f", deb, "Multi-Arch"]).strip()
        # dpkg-deb shows a program's field, absent, as its default.
        wanted = ["", "no"] if name == "kelvo" else ["same"]
        check(multiarch_field in wanted, f"{name}: Multi-Arch {multiarch_field!r}, not {wanted[-1]!r}")
        page = run(["dpkg-deb", "-f", deb, "Homepage"]).strip()
        check(page == homepage, f"{name}: Homepage {page!r}, not {homepage!r}")


def dynamic_symbols(library):
    """The symbols a shared library exports, as name@version (the version
    node's own as NODE@NODE, as dpkg-gensymbols names it)."""
    out = run(["nm", "-D", "--defined-only", "--with-symbol-versions", library])
    names = [line.split()[2].replace("@@", "@") for line in out.splitlines()]
    return sorted(name if "@" in name else f"{name}@{name}" for name in names)


def check_symbols(tmp, roots):
    """The symbols file names the library's soname and package, and exactly
    the symbols the packaged library exports, each since a version no
    later than this one."""
    with open(os.path.join(tmp, "control", "libkelvo1", "symbols")) as f:
        lines = f.read().splitlines()
    check(lines[:2] == ["libkelvo.so.1 libkelvo1 #MINVER#", "* Build-Depends-Package: libkelvo-dev"],
          f"the symbols file begins {lines[:2]}")
    listed = []
    for line in lines[2:]:
        symbol, since = line.split()
        check(since.split(".") <= VERSION.split("."), f"symbol {symbol} since {since}")
        listed.append(symbol)
    library = os.path.join(roots["libkelvo1"], LIB, f"libkelvo.so.{VERSION}")
    exported = dynamic_symbols(library)
    check(sorted(listed) == exported,
          f"the symbols file lists {sorted(set(listed) - set(exported))} that the library lacks, "
          f"lacks {sorted(set(exported) - set(listed))}")
    check(len(listed) > 20, f"the symbols file lists {len(listed)} symbols")


def check_library(tmp, roots):
    """The library's package runs ldconfig by trigger and tells
    dpkg-shlibdeps which package provides libkelvo.so.1; the development
    package's link, kelvo.pc and CMake package name the multiarch folder."""
    control = os.path.join(tmp, "control", "libkelvo1")
    with open(os.path.join(control, "triggers")) as f:
        check(f.read().split() == ["activate-noawait", "ldconfig"], "libkelvo1: triggers")
    with open(os.path.join(control, "shlibs")) as f:
        check(f.read().strip() == f"libkelvo 1 libkelvo1 (>= {VERSION})", "libkelvo1: shlibs")
    dev = roots["libkelvo-dev"]
    check(os.readlink(os.path.join(dev, LIB, "libkelvo.so")) == "libkelvo.so.1",
          "libkelvo-dev's link does not name the soname")
    with open(os.path.join(dev, LIB, "pkgconfig/kelvo.pc")) as f:
        pc = f.read()
    check("prefix=/usr\n" in pc and f"libdir=${{prefix}}/lib/{MULTIARCH}\n" in pc,
          f"kelvo.pc of the package:\n{pc}")
    # The file of the build type's locations (kelvoTargets-release.cmake).
    targets = ""
    for path in glob.glob(os.path.join(dev, LIB, "cmake/kelvo/kelvoTargets-*.cmake")):
        with open(path) as f:
            targets += f.read()
    check(f"/lib/{MULTIARCH}/libkelvo.so.{VERSION}" in targets,
          f"the CMake package does not name the library in {LIB}:\n{targets}")


def check_binaries(roots, static_runtime):
    """Stripped; both link GMP shared (so Depends names libgmp10, and a GMP
    update reaches them); an executable with the C++ runtime inside does not
    link libstdc++ or libgcc_s; the packaged kelvo runs."""
    library = os.path.join(roots["libkelvo1"], LIB, f"libkelvo.so.{VERSION}")
    program = os.path.join(roots["kelvo"], "usr/bin/kelvo")
    for binary in [library, program]:
        check(not has_symbol_table(binary), f"not stripped: {binary}")
    library_needs = needed(library)
    check("libgmp.so.10" in library_needs, f"libkelvo does not link libgmp.so.10: {library_needs}")
    kelvo_needs = needed(program)
    check("libgmp.so.10" in kelvo_needs, f"kelvo does not link libgmp.so.10: {kelvo_needs}")
    if static_runtime:
        shared = [n for n in kelvo_needs if n.startswith(("libstdc++", "libgcc_s"))]
        check(not shared, f"kelvo links shared {shared}; it should carry them")
    version = run([program, "-V"])
    check(version == f"kelvo version {VERSION}\n"
          "Written by the kelvo developers; free software under the MIT licence.\n",
          f"kelvo -V from the package: {version!r}")
    out = run([program, "-e", "2k 1 3/p"])
    check(out == ".33\n", f"the packaged kelvo printed {out!r}")


def check_hardened(roots):
    """What a distribution's hardening flags make of both binaries: every
    relocation done and the table made read-only at start (full RELRO,
    bind-now), the stack protector, fortified functions of the C library,
    and a position-independent executable."""
    library = os.path.join(roots["libkelvo1"], LIB, f"libkelvo.so.{VERSION}")
    program = os.path.join(roots["kelvo"], "usr/bin/kelvo")
    for binary in [library, program]:
        dynamic = run(["readelf", "-d", "-W", binary])
        check(re.search(r"\(FLAGS\)\s+BIND_NOW", dynamic) or re.search(r"\(FLAGS_1\).*\bNOW\b", dynamic),
              f"not bound at start: {binary}:\n{dynamic}")
        check("GNU_RELRO" in run(["readelf", "-l", "-W", binary]), f"no RELRO segment: {binary}")
        imported = [name.split("@")[0] for name in run(["nm", "-D", "--undefined-only", binary]).split()]
        check("__stack_chk_fail" in imported, f"no stack protector: {binary}")
        fortified = any(re.fullmatch(r"__\w+_chk", name) for name in imported)
        # A library none of whose calls the compiler can check links no
        # checked form; its package then says so to lintian, with reasons.
        override = os.path.join(roots["libkelvo1"], "usr/share/lintian/overrides/libkelvo1")
        excused = binary == library and os.path.exists(override) and \
            "hardening-no-fortify-functions" in open(override).read()
        check(fortified or excused, f"no fortified function: {binary}")
    check("DYN (Position-Independent Executable" in run(["readelf", "-h", program]),
          "kelvo is not a position-independent executable")


def lintian_tags(debs, hardened):
    """lintian's verdict on all of them, pedantic and with its information
    tags: it may name no error, no warning, no missing symbols file, and
    for hardened binaries no hardening tag."""
    r = subprocess.run(["lintian", "--pedantic", "--display-info", "--tag-display-limit", "0", *debs],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    tags = r.stdout.decode(errors="replace").splitlines()
    # lintian's own status is 2 for a failure to run at all.
    check(r.returncode in (0, 1), f"lintian failed ({r.returncode})")
    bad = [t for t in tags if t.startswith(("E: ", "W: ")) or "symbols" in t
           or (hardened and ": hardening-" in t)]
    check(not bad, "lintian reports:\n" + "\n".join(tags))
    return tags


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cpack", required=True)
    p.add_argument("--build-dir", required=True)
    p.add_argument("--version", required=True, help="the project version the build sets")
    p.add_argument("--static-runtime", action="store_true",
                   help="kelvo was linked with its own C++ runtime")
    p.add_argument("--homepage", required=True, help="the Homepage the packages name")
    p.add_argument("--hardened", action="store_true",
                   help="the build has the distribution's hardening flags")
    a = p.parse_args()
    global VERSION
    VERSION = a.version
    with tempfile.TemporaryDirectory() as tmp:
        run([a.cpack, "-G", "DEB", "--config", os.path.join(a.build_dir, "CPackConfig.cmake"), "-B", tmp])
        debs = {}
        for deb in glob.glob(os.path.join(tmp, "*.deb")):
            debs[run(["dpkg-deb", "-f", deb, "Package"]).strip()] = deb
        check(sorted(debs) == sorted(contents()), f"packages made: {sorted(debs)}")
        roots = {name: check_package(name, deb, tmp) for name, deb in debs.items()}
        check_depends(debs, a.homepage)
        check_library(tmp, roots)
        check_symbols(tmp, roots)
        check_binaries(roots, a.static_runtime)
        if a.hardened:
            check_hardened(roots)
        tags = lintian_tags(debs.values(), a.hardened)
    print(f"packages passed (lintian: no errors, no warnings, {len(tags)} other tags)")


if __name__ == "__main__":
    main_guard(main)
