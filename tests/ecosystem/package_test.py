#!/usr/bin/env python3
"""Builds the Debian package into a temporary directory and inspects it
without installing it: its fields, its contents, and the kelvo it holds."""
import argparse
import glob
import os
import tempfile

from checks import run, check, main_guard


def needed(path):
    """The shared libraries an ELF file names (its DT_NEEDED entries)."""
    out = run(["readelf", "-d", path])
    return [line.split("[", 1)[1].rstrip("]") for line in out.splitlines() if "(NEEDED)" in line]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cpack", required=True)
    p.add_argument("--build-dir", required=True)
    p.add_argument("--static-runtime", action="store_true",
                   help="kelvo was linked with its own C++ runtime")
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        run([a.cpack, "-G", "DEB", "--config", os.path.join(a.build_dir, "CPackConfig.cmake"), "-B", tmp])
        debs = glob.glob(os.path.join(tmp, "kelvo_*.deb"))
        check(len(debs) == 1, f"packages made: {debs}")
        deb = debs[0]
        check(os.path.basename(deb).startswith("kelvo_1.0.2_"), f"package name {deb}")
        field = lambda name: run(["dpkg-deb", "-f", deb, name]).strip()
        check(field("Package") == "kelvo", "Package field")
        check(field("Version") == "1.0.2", f"Version field {field('Version')!r}")
        depends = [d.strip().split(" ")[0] for d in field("Depends").split(",")]
        check("libgmp10" in depends, f"Depends does not name libgmp10: {depends}")
        check("libedit2" in depends, f"Depends does not name libedit2: {depends}")
        check(any(d.startswith("libflint") for d in depends),
              f"Depends does not name FLINT's package: {depends}")
        contents = run(["dpkg-deb", "-c", deb])
        for path in ["./usr/bin/kelvo", "./usr/share/man/man1/kelvo.1", "./usr/include/kelvo/kelvo.h",
                     "./usr/lib/libkelvo.so.1.0.2", "./usr/lib/pkgconfig/kelvo.pc",
                     "./usr/lib/cmake/kelvo/kelvoConfig.cmake"]:
            check(path in contents, f"{path} not in the package:\n{contents}")
        root = os.path.join(tmp, "root")
        run(["dpkg-deb", "-x", deb, root])
        # Both link GMP shared (so Depends names libgmp10, and a GMP update
        # reaches them); an executable with the C++ runtime inside does not
        # link libstdc++ or libgcc_s.
        library_needs = needed(os.path.join(root, "usr/lib/libkelvo.so.1.0.2"))
        check("libgmp.so.10" in library_needs, f"libkelvo does not link libgmp.so.10: {library_needs}")
        kelvo_needs = needed(os.path.join(root, "usr/bin/kelvo"))
        check("libgmp.so.10" in kelvo_needs, f"kelvo does not link libgmp.so.10: {kelvo_needs}")
        if a.static_runtime:
            shared = [n for n in kelvo_needs if n.startswith(("libstdc++", "libgcc_s"))]
            check(not shared, f"kelvo links shared {shared}; it should carry them")
        version = run([os.path.join(root, "usr/bin/kelvo"), "-V"])
        check(version == "kelvo version 1.0.2\n"
              "Written by the kelvo developers; free software under the MIT licence.\n",
              f"kelvo -V from the package: {version!r}")
        with open(os.path.join(root, "usr/lib/pkgconfig/kelvo.pc")) as f:
            check("prefix=/usr\n" in f.read(), "kelvo.pc of the package does not say /usr")
    print("package passed")


if __name__ == "__main__":
    main_guard(main)
