#!/usr/bin/env python3
"""Turns one run of the benchmark binaries into the tables of
docs/performance.md: times per operation side by side and their ratios.

usage: report.py RESULTS_DIR PROGRAM

RESULTS_DIR holds the JSON files the binaries wrote (medians of their
repetitions are used, CPU time); PROGRAM is zelkit-test, run here as a whole
process (peak memory from /usr/bin/time -v).  A ratio is zelkit's time over the other's:
below 1 zelkit is faster.
"""
import glob
import json
import os
import re
import statistics
import subprocess
import sys
import time


def load(results_dir):
    runs = {}
    for path in sorted(glob.glob(os.path.join(results_dir, "*.json"))):
        with open(path) as f:
            data = json.load(f)
        for b in data["benchmarks"]:
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            # A fixed iteration count shows in the name; the tables go without.
            runs[re.sub(r"/iterations:\d+$", "", b["run_name"])] = b
    return runs


def per_op_ns(b):
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
    return b["cpu_time"] * scale / b.get("ops", 1)


def ns(v):
    if v is None:
        return "-"
    if v >= 1000:
        return f"{v / 1000:.2f} µs"
    if v >= 10:
        return f"{v:.1f} ns"
    return f"{v:.2f} ns"


def ratio(a, b):
    if a is None or b is None:
        return "-"
    return f"{a / b:.2f}"


def table(head, rows):
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    out += ["| " + " | ".join(str(c) for c in r) + " |" for r in rows]
    return "\n".join(out) + "\n"


def array_tables(runs):
    t = lambda w, n, impl: runs.get(f"array/{w}/n:{n}/{impl}")
    out = []
    for w, title in (("append+clear", "one array reused: n appends, then a clear"),
                     ("fresh", "a new array each round: create, n appends, destroy")):
        rows = []
        for n in (16, 1000, 1000000):
            g = {k: (per_op_ns(t(w, n, k)) if t(w, n, k) else None)
                 for k in ("zelkit", "zelkit(call)", "heap record", "std::vector", "GPtrArray", "zelkit+free_func",
                           "GPtrArray+free_func", "zelkit+init_func+free_func")}
            rows.append([f"{n:,}".replace(",", " "), ns(g["zelkit"]), ns(g["zelkit(call)"]), ns(g["heap record"]),
                         ns(g["std::vector"]), ns(g["GPtrArray"]),
                         ratio(g["zelkit"], g["std::vector"]), ratio(g["zelkit"], g["GPtrArray"]),
                         ns(g["zelkit+free_func"]), ns(g["GPtrArray+free_func"]),
                         ratio(g["zelkit+free_func"], g["GPtrArray+free_func"]),
                         ns(g["zelkit+init_func+free_func"])])
        out.append(f"Array, {title}; time per append (clear or destroy included):\n\n" + table(
            ["n", "zelkit", "zelkit (call)", "heap record", "std::vector", "GPtrArray", "÷ vector", "÷ GPtrArray",
             "zelkit +free_func", "GPtrArray +free func", "÷ GPtrArray", "zelkit +init+free"], rows))
    return out


def pool_tables(runs):
    out = []
    impls = ("zelkit", "glibc", "boost::pool", "mimalloc", "free list")
    for w, title in (("pair", "one ZK_Pool_Alloc + ZK_Pool_Free pair"),
                     ("batch", "1 000 allocations, then the 1 000 frees")):
        rows = []
        for size in (16, 4):
            for chunks in (1, 10, 100):
                key = f"pool/{w}/size:{size}/chunks:{chunks}/"
                g = {k: (per_op_ns(runs[key + k]) if key + k in runs else None) for k in impls}
                newest = runs.get(key + "zelkit(newest chunk)")
                rows.append([size, chunks, ns(g["zelkit"]), ns(per_op_ns(newest)) if newest else "-",
                             ns(g["glibc"]), ns(g["boost::pool"]), ns(g["mimalloc"]), ns(g["free list"]),
                             ratio(g["zelkit"], g["glibc"]), ratio(g["zelkit"], g["boost::pool"]),
                             ratio(g["zelkit"], g["mimalloc"]), ratio(g["zelkit"], g["free list"])])
        out.append(f"Pools, {title}; time per object (alloc + free):\n\n" + table(
            ["size", "chunks", "zelkit (oldest chunk)", "zelkit (newest chunk)", "glibc", "boost::pool",
             "mimalloc", "free list", "÷ glibc", "÷ boost", "÷ mimalloc", "÷ free list"], rows))
    rows = []
    for size in (16, 4):
        for chunks in (1, 10, 100):
            for impl in ("zelkit", "zelkit(newest chunk)", "glibc", "boost::pool", "mimalloc"):
                b = runs.get(f"pool/batch/size:{size}/chunks:{chunks}/{impl}")
                if b is None:
                    continue
                rows.append([size, chunks, impl, ns(b["alloc_per_op"] * 1e9), ns(b["free_per_op"] * 1e9)])
    out.append("Pools, the batch split into its two phases (time per call):\n\n" + table(
        ["size", "chunks", "allocator", "alloc", "free"], rows))
    rows = []
    for pools in (1, 10, 100):
        b = runs.get(f"pool/pools/size:16/pools:{pools}/zelkit")
        rows.append([pools, ns(per_op_ns(b)) if b else "-"])
    out.append("Pools, a pair on the oldest of several pools (both calls walk the registry):\n\n" +
               table(["pools", "zelkit pair"], rows))
    rows = []
    for size in (1, 4, 6, 12, 16, 24, 32, 100):
        row = [size]
        for impl in ("zelkit", "glibc", "boost::pool", "mimalloc"):
            b = runs.get(f"pool/memory/size:{size}/{impl}")
            row.append(f"{b['bytes_per_object']:.1f}" if b else "-")
        rows.append(row)
    out.append("Pools, heap bytes per live object (262 k objects held):\n\n" + table(
        ["object size", "zelkit", "glibc", "boost::pool", "mimalloc (block size)"], rows))
    return out


def dirty_tables(runs):
    out = []
    for trace in ("sprites", "random"):
        rows = []
        for k in (4, 16, 64):
            px = runs.get(f"dirty_rect/{trace}:{k}/pixman")
            for m in (2, 8, 32):
                z = runs.get(f"dirty_rect/{trace}:{k}/zelkit max:{m}")
                if z is None or px is None:
                    continue
                rows.append([k, m, ns(per_op_ns(z)), ns(per_op_ns(px)), ratio(per_op_ns(z), per_op_ns(px)),
                             f"{z['painted/exact']:.2f}", f"{z['covered/exact']:.2f}",
                             f"{z['rects_per_frame']:.1f}", f"{px['rects_per_frame']:.1f}",
                             f"{100 * z['forced_share']:.0f} %"])
        out.append(f"Dirty rectangles, {trace} trace; time per add (read and clear included):\n\n" + table(
            ["k", "max", "zelkit", "pixman", "÷ pixman", "painted/exact", "covered/exact",
             "rects/frame", "pixman rects/frame", "adds that search pairs"], rows))
    rows = []
    for m in (2, 8, 32):
        b = runs.get(f"dirty_rect/forced_merge/max:{m}/zelkit")
        if b:
            rows.append([m, int(b["pairs_per_add"]), ns(per_op_ns(b)), ns(per_op_ns(b) / b["pairs_per_add"])])
    out.append("Dirty rectangles, every add a forced merge:\n\n" + table(
        ["max", "pairs per add", "time per add", "per pair"], rows))
    return out


def error_tables(runs):
    rows = []
    for msg in ("fixed", "one %s"):
        g = {k: per_op_ns(runs[f"error/{msg}/{k}"]) for k in ("zelkit", "SDL_SetError", "snprintf")}
        rows.append([msg, ns(g["zelkit"]), ns(g["SDL_SetError"]), ns(g["snprintf"]),
                     ratio(g["zelkit"], g["SDL_SetError"]), ratio(g["zelkit"], g["snprintf"])])
    return ["Last error, time per message:\n\n" + table(
        ["message", "ZK_SetError", "SDL_SetError", "snprintf", "÷ SDL", "÷ snprintf"], rows)]


def process(program, runs=51):
    """Wall time of the bare process (median of the runs, timed from here
    around fork and exit) and its peak RSS as /usr/bin/time -v reports it
    (its own wall clock counts only hundredths of a second)."""
    def measure(argv):
        walls, rss = [], []
        for _ in range(runs):
            start = time.perf_counter()
            subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
            walls.append((time.perf_counter() - start) * 1000)
            r = subprocess.run(["/usr/bin/time", "-v"] + argv, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True, check=True)
            rss.append(int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr).group(1)))
        return statistics.median(walls), max(rss)
    rows = []
    for name, argv in (("zelkit-test", [program]), ("/bin/true (the floor)", ["/bin/true"])):
        wall, rss = measure(argv)
        rows.append([name, f"{wall:.2f} ms", f"{rss} KiB"])
    return [f"The program as a process (median wall of {runs} runs, largest peak RSS from /usr/bin/time -v):\n\n" +
            table(["process", "wall", "peak RSS"], rows)]


def main():
    results_dir, program = sys.argv[1], sys.argv[2]
    runs = load(results_dir)
    sections = array_tables(runs) + pool_tables(runs) + dirty_tables(runs) + error_tables(runs) + process(program)
    print("\n".join(sections))


if __name__ == "__main__":
    main()
