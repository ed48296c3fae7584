#!/usr/bin/env python3
"""The benchmark suite: kelvo against the GMP floor and the peers.

Each workload runs on kelvo, on the floor (bench/floor.cc: the same work done
directly with GMP) and on bc and python3 where they are installed. Every
engine must print the same bytes as kelvo; a peer that prints anything else is
reported and left out of the comparison. Runs are interleaved (kelvo, floor,
peers, then again), so a noisy shared machine slows all engines alike, and the
median wall time of each engine is reported with the ratios kelvo/floor and
kelvo/best peer, and the peak memory (maximum resident set) of each run.
Every engine runs at least --runs times; a workload that kelvo and the floor
finish in a few milliseconds goes on with more interleaved rounds of those
two (up to MAX_ROUNDS, about QUICK_BUDGET seconds of their time), since one
stall of a shared machine can double a short run and five medians of such
runs still wander by a fifth. The driver, and so every run, is pinned to one
processor (the last one it may use, or --cpu N; --no-pin leaves the
scheduler free): a process started on another core than its parent's, or
moved while it runs, starts with cold caches, and on a shared machine that
alone moved the ratio of a 5 ms workload between 1.14 and 1.28.

    bench/run_bench.py --kelvo KELVO --floor FLOOR [--runs N] [--only ID,...]
                       [--cpu N | --no-pin] [--tier all|normal|huge] [--curve]

The "huge" tier (numbers of 10^7 to 10^8 digits) runs after the others, on
every processor the driver may use (not pinned: these rows are about using
them all), and compares kelvo with kelvo under KELVO_THREADS=1 as well as
with the floor. --curve times its first row at 1, 2, 4, 8 and all threads.

This is a measurement, not a test: it fails only when an engine fails or
kelvo and the floor disagree.
"""
import argparse
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PEER_TIMEOUT = 20.0  # seconds; a slower peer run is reported as a timeout
MAX_ROUNDS = 41  # rounds of kelvo and the floor for a quick workload
QUICK_BUDGET = 1.5  # seconds of kelvo and floor time that extra rounds may take

# Numbers for the workloads, made deterministically.
ISQRT_DIGITS = ("31415926535897932384626433832795028841971693993751" * 200)[:10000]
ECHO_DIGITS = "".join(str((i * 7 + i // 10) % 10) for i in range(1000000))
ECHO_DIGITS = "9" + ECHO_DIGITS[1:]
MOD_M = (1 << 2048) - 1942289  # odd, 2048 bits
MOD_E = (1 << 2047) + 0x5DEECE66D
MOD_B = pow(7, 731) % MOD_M
MOD_COUNT = 100
COLSUM_LINES = 200000


def colsum_amounts():
    x = 12345
    for _ in range(COLSUM_LINES):
        x = (x * 1103515245 + 12345) % (1 << 31)
        yield f"{x % 10000000 // 100}.{x % 100:02d}"


def workloads(tmp):
    """id -> (description, {engine: (argv, stdin path or None, env extra)})."""
    def write(name, text):
        path = os.path.join(tmp, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    py = sys.executable
    w = {}

    def add(wid, what, kelvo, floor, bc=None, python=None):
        w[wid] = (what, {"kelvo": kelvo, "floor": floor, "bc": bc, "python3": python})

    def bc_prog(name, text):
        return (["bc", "-q", write(name, text + "\nquit\n")], None)

    def py_prog(name, text):
        return ([py, write(name, "import sys\nsys.set_int_max_str_digits(0)\n" + text)], None)

    add("pow2", "2^1000000, decimal output",
        (["-e", "2 1000000^p"], None), (["pow2", "1000000"], None),
        bc_prog("pow2.bc", "2^1000000"),
        py_prog("pow2.py", "print(2**1000000)"))
    add("pow3hex", "3^1000000, output in base 16",
        (["-e", "16o 3 1000000^p"], None), (["pow3hex", "1000000"], None),
        bc_prog("pow3hex.bc", "obase=16\n3^1000000"),
        py_prog("pow3hex.py", "print(format(3**1000000, 'X'))"))
    add("sqrt2", "square root of 2 at scale 100000",
        (["-e", "100000k 2vp"], None), (["sqrt2", "100000"], None),
        bc_prog("sqrt2.bc", "scale=100000\nsqrt(2)"),
        py_prog("sqrt2.py", "import math\nd = str(math.isqrt(2 * 10**200000))\n"
                "print(d[:-100000] + '.' + d[-100000:])"))
    isqrt_in = write("isqrt.txt", ISQRT_DIGITS + "\n")
    add("isqrt", "square root of a 10,000-digit integer",
        ([write("isqrt.kelvo", ISQRT_DIGITS + " vp\n")], None), (["isqrt"], isqrt_in),
        bc_prog("isqrt.bc", "sqrt(" + ISQRT_DIGITS + ")"),
        py_prog("isqrt.py", f"import math\nprint(math.isqrt(int(open({isqrt_in!r}).read())))"))
    add("loop", "self-calling macro counting to 1,000,000",
        (["-e", "[1+d1000000>a]sa 0 lax p"], None), (["loop", "1000000"], None),
        bc_prog("loop.bc", "i=0\nwhile (i < 1000000) i = i + 1\ni"),
        py_prog("loop.py", "i = 0\nwhile i < 1000000:\n    i += 1\nprint(i)"))
    add("fact", "20000! by a loop of products",
        (["-e", "1sn1[ln1+dsn*ln20000>a]dsax p"], None), (["fact", "20000"], None),
        bc_prog("fact.bc", "p=1\nfor (i=2; i<=20000; i++) p *= i\np"),
        py_prog("fact.py", "p = 1\nfor i in range(2, 20001):\n    p *= i\nprint(p)"))
    add("div7", "1/7 at scale 200000, decimal output",
        (["-e", "200000k 1 7/p"], None), (["div7", "200000"], None),
        bc_prog("div7.bc", "scale=200000\n1/7"),
        py_prog("div7.py", "print('.' + str(10**200000 // 7).rjust(200000, '0'))"))
    add("esum", "e by its series at scale 10000",
        (["-e", "10000k 1st 0sn 1 [ln1+snltln/dst+lt0!=a]dsax p"], None),
        (["esum", "10000"], None),
        bc_prog("esum.bc", "scale=10000\ns=1\nt=1\nn=0\n"
                "while (t != 0) { n = n + 1; t = t / n; s = s + t }\ns"),
        py_prog("esum.py", "u = 10**10000\nt = s = u\nn = 0\nwhile t:\n    n += 1\n"
                "    t //= n\n    s += t\nd = str(s)\nprint(d[:-10000] + '.' + d[-10000:])"))
    add("hexfrac", "1/7 at scale 100000, printed in base 16",
        (["-e", "100000k 1 7/ 16o p"], None), (["hexfrac", "100000"], None),
        bc_prog("hexfrac.bc", "scale=100000\nx=1/7\nobase=16\nx"),
        py_prog("hexfrac.py", "u = 10**100000\nf = u // 7\nk = 1\nb = 16\n"
                "k = max(1, 100000 * 3321928 // 4000000)\nb = 16**k\n"
                "while b < u:\n    b *= 16\n    k += 1\n"
                "while k > 1 and b // 16 >= u:\n    b //= 16\n    k -= 1\n"
                "d = format(f * b // u, 'X') if f * b // u else ''\n"
                "print('.' + d.rjust(k, '0'))"))
    echo_in = write("echo.txt", ECHO_DIGITS + "\n")
    add("echo", "a 1,000,000-digit number typed and printed",
        ([write("echo.kelvo", ECHO_DIGITS + "p\n")], None), (["echo"], echo_in),
        ([ "bc", "-q", echo_in], None),
        py_prog("echo.py", f"print(int(open({echo_in!r}).read()))"))
    mod_in = write("modpow.txt", f"{MOD_B}\n{MOD_E}\n{MOD_M}\n")
    add("modpow", f"{MOD_COUNT} modular powers, 2048-bit operands",
        ([write("modpow.kelvo", f"{MOD_B} {MOD_E}se {MOD_M}sm 0sn\n"
                f"[lelm|ln1+dsn{MOD_COUNT}>a]dsax p\n")], None),
        (["modpow", str(MOD_COUNT)], mod_in),
        bc_prog("modpow.bc", "define m(b, e, m) {\n auto r\n r = 1\n b = b % m\n"
                " while (e > 0) {\n  if (e % 2 == 1) r = r * b % m\n  e = e / 2\n"
                "  b = b * b % m\n }\n return r\n}\n"
                f"b={MOD_B}\ne={MOD_E}\nn={MOD_M}\n"
                f"for (i=0; i<{MOD_COUNT}; i++) b = m(b, e, n)\nb"),
        py_prog("modpow.py", f"b = {MOD_B}\ne = {MOD_E}\nm = {MOD_M}\n"
                f"for _ in range({MOD_COUNT}):\n    b = pow(b, e, m)\nprint(b)"))
    amounts = list(colsum_amounts())
    kelvo_col = write("colsum.kelvo", "0\n" + "".join(a + "+\n" for a in amounts) + "p\n")
    plain_col = write("colsum.txt", "".join(a + "\n" for a in amounts))
    add("colsum", f"{COLSUM_LINES} amounts on standard input, summed",
        ([], kelvo_col), (["colsum"], plain_col),
        ([ "bc", "-q", write("colsum.bc", "s=0\n" + "".join("s+=" + a + "\n" for a in amounts)
                              + "s\nquit\n")], None),
        ([py, "-c", "import sys\nfrom decimal import Decimal\n"
          "print(sum((Decimal(l) for l in sys.stdin), Decimal('0.00')))"], plain_col))
    add("start", "process start-up",
        (["-e", ""], None), (["start"], None),
        (["bc", "-q", "/dev/null"], None), ([py, "-c", ""], None))
    return w


HUGE_DIGITS = "".join(str((i * 7 + i // 10) % 10) for i in range(10000000))
HUGE_DIGITS = "9" + HUGE_DIGITS[1:]


def huge_workloads(tmp):
    """id -> (description, kelvo (argv, stdin), floor (argv, stdin))."""
    def write(name, text):
        path = os.path.join(tmp, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    digits_in = write("huge_double.txt", HUGE_DIGITS + "\n")
    return {
        "hpow2": ("2^100000000, 30.1 million digits",
                  (["-e", "2 100000000^p"], None), (["pow2", "100000000"], None)),
        "hsqrt2": ("square root of 2 at scale 10^7",
                   (["-e", "10000000k 2vp"], None), (["sqrt2", "10000000"], None)),
        "hsquare": ("3^40000000 squared (38 million digits), printed mod 2",
                    (["-e", "3 40000000^ d* 2%p"], None), (["square3", "40000000"], None)),
        "hdouble": ("a 10^7-digit number typed, doubled, printed",
                    ([write("huge_double.kelvo", HUGE_DIGITS + " 2*p\n")], None),
                    (["double"], digits_in)),
    }


def all_processors():
    return sorted(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else None


def run_huge(args, kelvo, floor, env, processors):
    """The huge tier: kelvo on every allowed processor, kelvo on one thread,
    the floor; medians of --runs (at least 3) interleaved runs."""
    runs = max(3, args.huge_runs)
    threads = env.get("KELVO_THREADS") or str(len(processors) if processors else os.cpu_count())
    one = dict(env, KELVO_THREADS="1")
    failed = False
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        table = huge_workloads(tmp)
        only = [x for x in args.only.split(",") if x]
        for wid, (what, k_cmd, f_cmd) in table.items():
            if only and wid not in only:
                continue
            cmds = {"kelvo": ([kelvo] + k_cmd[0], k_cmd[1], env),
                    "kelvo 1 thread": ([kelvo] + k_cmd[0], k_cmd[1], one),
                    "floor": ([floor] + f_cmd[0], f_cmd[1], env)}
            times = {n: [] for n in cmds}
            outputs = {}
            for _ in range(runs):
                for name, (argv, stdin_path, e) in cmds.items():
                    res = run_once(argv, stdin_path, e, 600)
                    if res is None or res[2] != 0:
                        print(f"{wid}: {name} failed")
                        failed = True
                        continue
                    outputs.setdefault(name, res[3])
                    if res[3] != outputs["kelvo"]:
                        print(f"{wid}: {name} printed other bytes than kelvo")
                        failed = True
                    times[name].append(res[0])
            mem = {n: peak_memory(cmds[n][0], cmds[n][1], cmds[n][2]) for n in ("kelvo", "floor")}
            med = {n: statistics.median(t) for n, t in times.items() if t}
            rows.append((wid, med, mem))
            k, k1, fl = med.get("kelvo"), med.get("kelvo 1 thread"), med.get("floor")
            line = (f"{wid:8s} kelvo {fmt_time(k):>9s}  1 thread {fmt_time(k1):>9s}  "
                    f"floor {fmt_time(fl):>9s}")
            if k and k1:
                line += f"  speed-up {k1 / k:5.2f}"
            if k and fl:
                line += f"  kelvo/floor {k / fl:5.2f}"
            if mem["kelvo"] and mem["floor"]:
                line += f"  peak {mem['kelvo'] / 1024:.1f}/{mem['floor'] / 1024:.1f} MiB"
            print(line, flush=True)
    print()
    print(f"Huge tier: {threads} threads (KELVO_THREADS or the processors allowed), "
          f"median of {runs} interleaved runs, not pinned")
    print()
    print("| id | kelvo | kelvo, 1 thread | floor | speed-up | kelvo/floor | "
          "peak memory kelvo / floor |")
    print("|---|---|---|---|---|---|---|")
    for wid, med, mem in rows:
        k, k1, fl = med.get("kelvo"), med.get("kelvo 1 thread"), med.get("floor")
        print("| " + " | ".join([
            wid, fmt_time(k), fmt_time(k1), fmt_time(fl),
            f"{k1 / k:.2f}" if k and k1 else "-",
            f"{k / fl:.2f}" if k and fl else "-",
            f"{mem['kelvo'] / 1024:.1f} / {mem['floor'] / 1024:.1f} MiB"
            if mem["kelvo"] and mem["floor"] else "-"]) + " |")
    if args.curve:
        with tempfile.TemporaryDirectory() as tmp:
            wid, (what, k_cmd, _) = next(iter(huge_workloads(tmp).items()))
            counts = [1, 2, 4, 8, len(processors) if processors else os.cpu_count()]
            counts = sorted(set(counts))
            curve = {c: [] for c in counts}
            for _ in range(runs):
                for c in counts:
                    res = run_once([kelvo] + k_cmd[0], k_cmd[1],
                                   dict(env, KELVO_THREADS=str(c)), 600)
                    if res is not None and res[2] == 0:
                        curve[c].append(res[0])
            print()
            print(f"Scaling of {wid} ({what}), median of {runs}:")
            print()
            print("| threads | time | speed-up |")
            print("|---|---|---|")
            base = statistics.median(curve[1]) if curve[1] else None
            for c in counts:
                t = statistics.median(curve[c]) if curve[c] else None
                print(f"| {c} | {fmt_time(t)} | " + (f"{base / t:.2f}" if t and base else "-")
                      + " |")
    return failed


def run_once(argv, stdin_path, env, timeout):
    """(seconds, peak resident KiB, exit status, stdout bytes) of one run."""
    with tempfile.TemporaryFile() as out:
        stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
        try:
            start = time.perf_counter()
            p = subprocess.Popen(argv, stdin=stdin, stdout=out, stderr=subprocess.DEVNULL,
                                 env=env)
            # A blocking wait, so the time is the child's own to the
            # microsecond (a polling loop would round a 1 ms start-up to its
            # step); a timer kills a run that takes too long.
            lock = threading.Lock()
            state = {"reaped": False, "killed": False}

            def kill():
                with lock:
                    if not state["reaped"]:
                        state["killed"] = True
                        # Not p.kill(): that would poll, and could reap the
                        # child under the wait below.
                        os.kill(p.pid, signal.SIGKILL)

            timer = threading.Timer(timeout, kill)
            timer.start()
            _, status, usage = os.wait4(p.pid, 0)
            elapsed = time.perf_counter() - start
            with lock:
                state["reaped"] = True
            timer.cancel()
            if state["killed"]:
                p.returncode = -9
                return None
            p.returncode = os.waitstatus_to_exitcode(status)
        finally:
            if stdin_path:
                stdin.close()
        out.seek(0)
        return elapsed, usage.ru_maxrss, p.returncode, out.read()


def peak_memory(argv, stdin_path, env):
    """Maximum resident set of one run, in KiB, measured by /usr/bin/time from
    a small parent (the driver's own size would otherwise be counted)."""
    if not os.path.exists("/usr/bin/time"):
        return None
    with tempfile.NamedTemporaryFile("r") as report:
        stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
        try:
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv,
                           stdin=stdin, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=env, check=False)
        finally:
            if stdin_path:
                stdin.close()
        text = report.read().split()
        return int(text[-1]) if text else None


def fmt_time(t):
    if t is None:
        return "-"
    if t < 1:
        return f"{t * 1000:.1f} ms"
    return f"{t:.2f} s"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True)
    ap.add_argument("--floor", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--only", default="")
    ap.add_argument("--cpu", type=int, default=None)
    ap.add_argument("--no-pin", action="store_true")
    ap.add_argument("--tier", choices=["all", "normal", "huge"], default="all")
    ap.add_argument("--curve", action="store_true")
    ap.add_argument("--huge-runs", type=int, default=3)
    args = ap.parse_args()
    processors = all_processors()
    pinned = None
    if not args.no_pin and hasattr(os, "sched_setaffinity"):
        allowed = sorted(os.sched_getaffinity(0))
        pinned = args.cpu if args.cpu is not None else allowed[-1]
        os.sched_setaffinity(0, {pinned})
    kelvo = os.path.abspath(args.kelvo)
    floor = os.path.abspath(args.floor)
    env = dict(os.environ, BC_LINE_LENGTH="0", LC_ALL="C")
    peers = ["bc", "python3"] if shutil.which("bc") else ["python3"]
    if "bc" not in peers:
        print("bc is not installed: it is left out (apt-get install bc)")

    failed = False
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        table = workloads(tmp)
        only = [x for x in args.only.split(",") if x]
        for wid, (what, engines) in table.items():
            if args.tier == "huge" or (only and wid not in only):
                continue
            cmds = {"kelvo": ([kelvo] + engines["kelvo"][0], engines["kelvo"][1]),
                    "floor": ([floor] + engines["floor"][0], engines["floor"][1])}
            for peer in peers:
                if engines.get(peer):
                    cmds[peer] = engines[peer]
            times = {name: [] for name in cmds}
            mem = {name: 0 for name in cmds}
            outputs = {}
            dropped = {}
            spent = 0.0
            for r in range(max(args.runs, MAX_ROUNDS)):
                if r >= args.runs and spent > QUICK_BUDGET:
                    break
                for name, (argv, stdin_path) in cmds.items():
                    if name in dropped:
                        continue
                    if r >= args.runs and name not in ("kelvo", "floor"):
                        continue
                    res = run_once(argv, stdin_path, env,
                                   PEER_TIMEOUT if name not in ("kelvo", "floor") else 600)
                    if res is None:
                        dropped[name] = f"over {PEER_TIMEOUT:.0f} s"
                        continue
                    elapsed, _, status, out = res
                    if status != 0:
                        dropped[name] = f"exit status {status}"
                        if name in ("kelvo", "floor"):
                            failed = True
                        continue
                    if name in outputs and outputs[name] != out:
                        dropped[name] = "output changed between runs"
                        continue
                    outputs[name] = out
                    if "kelvo" in outputs and name != "kelvo" and out != outputs["kelvo"]:
                        dropped[name] = "printed other bytes than kelvo"
                        if name == "floor":
                            failed = True
                        continue
                    times[name].append(elapsed)
                    if name in ("kelvo", "floor"):
                        spent += elapsed
                    # A peer that needs more than a few seconds gets one run only.
                    if name not in ("kelvo", "floor") and elapsed > 5 and r == 0:
                        dropped[name] = None
            for name in ("kelvo", "floor"):
                mem[name] = peak_memory(*cmds[name], env)
            med = {n: statistics.median(t) for n, t in times.items() if t}
            k = med.get("kelvo")
            fl = med.get("floor")
            peer_meds = {n: med[n] for n in peers if n in med}
            best = min(peer_meds, key=peer_meds.get) if peer_meds else None
            rows.append((wid, what, med, mem, best, len(outputs.get("kelvo", b""))))
            notes = [f"{n}: {why}" for n, why in dropped.items() if why]
            line = (f"{wid:8s} kelvo {fmt_time(k):>9s}  floor {fmt_time(fl):>9s}  "
                    + "  ".join(f"{n} {fmt_time(med.get(n)):>9s}" for n in peers)
                    + (f"  kelvo/floor {k / fl:6.2f}" if k and fl else "")
                    + (f"  kelvo/{best} {k / peer_meds[best]:6.3f}" if k and best else ""))
            if mem["kelvo"] and mem["floor"]:
                line += f"  peak {mem['kelvo'] / 1024:.1f}/{mem['floor'] / 1024:.1f} MiB"
            print(line + ("   [" + "; ".join(notes) + "]" if notes else ""), flush=True)

    if args.tier != "huge":
        print()
        print(f"Machine: {platform.machine()}, {os.cpu_count()} cores, "
              f"{platform.platform()}; median of {args.runs} to {max(args.runs, MAX_ROUNDS)} "
              "interleaved runs (more for quick workloads); "
              + (f"pinned to processor {pinned}; " if pinned is not None else "not pinned; ")
              + "peak memory is the maximum resident set (kelvo / floor)")
        print()
        head = "| id | kelvo | floor | " + " | ".join(peers) + " | kelvo/floor | kelvo/best peer | peak memory kelvo / floor |"
        print(head)
        print("|" + "---|" * (head.count("|") - 1))
        for wid, what, med, mem, best, size in rows:
            k = med.get("kelvo")
            fl = med.get("floor")
            cells = [wid, fmt_time(k), fmt_time(fl)] + [fmt_time(med.get(n)) for n in peers]
            cells.append(f"{k / fl:.2f}" if k and fl else "-")
            cells.append(f"{k / med[best]:.3f} ({best})" if k and best else "-")
            cells.append(f"{mem['kelvo'] / 1024:.1f} / {mem['floor'] / 1024:.1f} MiB"
                         if mem["kelvo"] and mem["floor"] else "-")
            print("| " + " | ".join(cells) + " |")
    if args.tier != "normal":
        if processors is not None:
            os.sched_setaffinity(0, set(processors))
        print()
        failed = run_huge(args, kelvo, floor, env, processors) or failed
    if failed:
        print("FAILED: an engine failed or the floor printed other bytes than kelvo")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
