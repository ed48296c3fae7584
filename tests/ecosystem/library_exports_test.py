#!/usr/bin/env python3
"""What libkelvo exports, as `nm -D --defined-only` lists it: the API of
<kelvo/kelvo.h> (kelvo::Embedded, kelvo::Item and the functions of the
namespace), every symbol in the library's one version node, and nothing of
the standard library (no typeinfo, vtable or "unique" object of its
templates); and, with nothing unique to pin it, a host that loads a plugin
embedding the calculator and closes it again sees libkelvo unloaded, unless
the calculator installed GMP's memory functions: GMP then calls into
libkelvo for as long as the process lives, so it stays loaded, and GMP
still works after the close. Each way runs in a process of its own."""
import argparse
import ctypes
import os
import re
import subprocess
import sys

from checks import run, check, main_guard

NODE = "LIBKELVO_1"
# A member of an API class, or a function of the namespace itself (not of a
# namespace or class inside it).
API = re.compile(r"kelvo::((Embedded|Item)::(~?\w+|operator[^(]+)|[a-z_]\w*)(\[abi:cxx11\])?\(.*\)( const)?")
# Part of the API whatever else is added to it.
CORE = ["kelvo::Embedded::feed(", "kelvo::Embedded::~Embedded()", "kelvo::Item::number(",
        "kelvo::set_thread_count(unsigned int)"]


def exported(library):
    """(type letter, demangled name, version) of each defined dynamic symbol."""
    found = []
    for line in run(["nm", "-D", "--defined-only", "-C", library]).splitlines():
        fields = line.split(" ", 2)
        check(len(fields) == 3, f"nm line {line!r}")
        # The version node's own symbol is named alone.
        name, version = fields[2], fields[2]
        for mark in ["@@", "@"]:
            if mark in fields[2]:
                name, _, version = fields[2].rpartition(mark)
                break
        found.append((fields[1], name, version))
    return found


def check_exports(library):
    symbols = exported(library)
    names = [name for _, name, _ in symbols]
    for core in CORE:
        check(any(n.startswith(core) for n in names), f"{core} is not exported:\n" + "\n".join(names))
    stray = [f"{kind} {name}" + (f"@{version}" if version != name else "") for kind, name, version in symbols
             if not (kind == "A" and name == NODE) and not API.fullmatch(name)]
    check(not stray, "exported beyond the API:\n" + "\n".join(stray))
    unversioned = [name for _, name, version in symbols if version != NODE]
    check(not unversioned, f"symbols outside the version node {NODE}: {unversioned}")
    unique = [line for line in run(["readelf", "--dyn-syms", "-W", library]).splitlines()
              if " UNIQUE " in line]
    check(not unique, "unique symbols, which keep the library loaded:\n" + "\n".join(unique))
    return len(symbols)


def loaded(path):
    real = os.path.realpath(path)
    with open("/proc/self/maps") as f:
        return any(line.rstrip("\n").endswith(real) for line in f)


def check_unload(library, probe, own_gmp_functions):
    """In this process, which has not loaded libkelvo before."""
    check(not loaded(library), "libkelvo is loaded before the probe")
    plugin = ctypes.CDLL(probe, mode=os.RTLD_NOW | os.RTLD_LOCAL)
    plugin.kelvo_unload_probe.restype = ctypes.c_long
    plugin.kelvo_unload_probe.argtypes = [ctypes.c_int]
    result = plugin.kelvo_unload_probe(1 if own_gmp_functions else 0)
    check(result == 20, f"the probe's calculator computed {result}")
    check(loaded(library), f"the probe did not load {library}")
    handle = plugin._handle
    del plugin
    check(ctypes.CDLL(None).dlclose(ctypes.c_void_p(handle)) == 0, "dlclose failed")
    check(not loaded(probe), "the probe is still loaded after dlclose")
    if not own_gmp_functions:
        check(not loaded(library), "libkelvo is still loaded once the only plugin using it is closed")
        return
    check(loaded(library), "libkelvo was unloaded while GMP's memory functions are its own")
    # GMP, still loaded by the process, allocates through them.
    gmp = ctypes.CDLL("libgmp.so.10")
    z = ctypes.create_string_buffer(64)
    gmp.__gmpz_init(z)
    check(gmp.__gmpz_set_str(z, b"1" * 4000, 10) == 0, "GMP refused a number after the close")
    gmp.__gmpz_clear(z)


def check_unload_both_ways(library, probe):
    for own in [False, True]:
        r = subprocess.run([sys.executable, os.path.abspath(__file__), "--library", library,
                            "--probe", probe, "--unload-only", "own" if own else "host"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
        check(r.returncode == 0, f"unloading with {'the library' if own else 'the host'}'s GMP "
              f"memory functions (status {r.returncode}):\n{r.stdout.decode(errors='replace')}")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--library", required=True, help="libkelvo.so of the build")
    p.add_argument("--probe", help="the plugin to load and unload (not in sanitizer builds)")
    p.add_argument("--unload-only", choices=["own", "host"], help=argparse.SUPPRESS)
    a = p.parse_args()
    if a.unload_only:
        check_unload(a.library, a.probe, a.unload_only == "own")
        return
    count = check_exports(a.library)
    if a.probe:
        check_unload_both_ways(a.library, a.probe)
    print(f"library exports passed ({count} symbols, the API alone"
          f"{', unloaded by dlclose' if a.probe else ''})")


if __name__ == "__main__":
    main_guard(main)
