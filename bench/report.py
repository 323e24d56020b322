#!/usr/bin/env python3
"""Turns one run of the benchmark binaries into the tables of
docs/performance.md: times per operation side by side and their ratios, and
with --charts the charts beside them, drawn from the same figures.

usage: report.py RESULTS_DIR [PROGRAM] [--charts DIR] [--doc FILE]

RESULTS_DIR holds the JSON files the binaries wrote (medians of their
repetitions are used, CPU time); PROGRAM is zelkit-test, run here as a whole
process (peak memory from /usr/bin/time -v); without it that table is left
out.  A ratio is zelkit's time over the other's: below 1 zelkit is faster.

--charts DIR draws the charts there as PNG files (matplotlib) and puts a
link to each beside its table, by file name, so the tables and the charts
live in one folder (docs/).  --doc FILE replaces everything from the line
"## The run" to the end of FILE with the tables instead of printing them.

An array workload the tables do not name ("array/<workload>/n:<n>/<impl>")
gets a table of its own by n and implementation, any other benchmark they do
not know is listed in a last table, and a table or chart whose benchmarks are
missing from the run is left out, so a run filtered to a few benchmarks, or
one with new ones, still reports.
"""
import argparse
import datetime
import glob
import json
import os
import re
import statistics
import subprocess
import sys
import time


class Runs(dict):
    """The results by name; remembers which ones the tables asked for."""

    def __init__(self):
        super().__init__()
        self.asked = set()
        self.context = {}
        self.stddev = {}  # the repetitions' standard deviations, by name

    def get(self, key, default=None):
        self.asked.add(key)
        return super().get(key, default)

    def __contains__(self, key):
        self.asked.add(key)
        return super().__contains__(key)

    def __getitem__(self, key):
        self.asked.add(key)
        return super().__getitem__(key)


def load(results_dir):
    runs = Runs()
    for path in sorted(glob.glob(os.path.join(results_dir, "*.json"))):
        with open(path) as f:
            data = json.load(f)
        runs.context = runs.context or data.get("context", {})
        for b in data["benchmarks"]:
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "stddev":
                runs.stddev[re.sub(r"/iterations:\d+$", "", b["run_name"])] = b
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


def section(title, head, rows):
    """A titled table, or nothing when the run gave it no row."""
    return [f"{title}\n\n" + table(head, rows)] if rows else []


def op_ns(runs, name):
    b = runs.get(name)
    return per_op_ns(b) if b else None


ARRAY_IMPLS = ("zelkit", "zelkit(call)", "heap record", "std::vector", "GPtrArray", "zelkit+free_func",
               "GPtrArray+free_func", "zelkit+init_func+free_func")
ARRAY_SIZES = (16, 1000, 1000000)


def array_tables(runs):
    out = []
    for w, title in (("append+clear", "one array reused: n appends, then a clear"),
                     ("fresh", "a new array each round: create, n appends, destroy")):
        rows = []
        for n in ARRAY_SIZES:
            g = {k: op_ns(runs, f"array/{w}/n:{n}/{k}") for k in ARRAY_IMPLS}
            if g["zelkit"] is None:
                continue
            rows.append([f"{n:,}".replace(",", " "), ns(g["zelkit"]), ns(g["zelkit(call)"]), ns(g["heap record"]),
                         ns(g["std::vector"]), ns(g["GPtrArray"]),
                         ratio(g["zelkit"], g["std::vector"]), ratio(g["zelkit"], g["GPtrArray"]),
                         ns(g["zelkit+free_func"]), ns(g["GPtrArray+free_func"]),
                         ratio(g["zelkit+free_func"], g["GPtrArray+free_func"]),
                         ns(g["zelkit+init_func+free_func"])])
        out += section(f"Array, {title}; time per append (clear or destroy included):",
                       ["n", "zelkit", "zelkit (call)", "heap record", "std::vector", "GPtrArray", "÷ vector",
                        "÷ GPtrArray", "zelkit +free_func", "GPtrArray +free func", "÷ GPtrArray",
                        "zelkit +init+free"], rows)
    return out


POOL_IMPLS = ("zelkit", "glibc", "boost::pool", "mimalloc", "free list")
PAIR_CHUNKS = {16: (1, 3, 10, 30, 100, 300, 1000), 4: (1, 10, 100)}


def pool_tables(runs):
    out = []
    for w, title, chunk_counts in (("pair", "one ZK_Pool_Alloc + ZK_Pool_Free pair", PAIR_CHUNKS),
                                   ("batch", "1 000 allocations, then the 1 000 frees",
                                    {16: (1, 10, 100), 4: (1, 10, 100)})):
        rows = []
        for size in (16, 4):
            for chunks in chunk_counts[size]:
                key = f"pool/{w}/size:{size}/chunks:{chunks}/"
                g = {k: op_ns(runs, key + k) for k in POOL_IMPLS}
                if g["zelkit"] is None:
                    continue
                newest = op_ns(runs, key + "zelkit(newest chunk)")
                rows.append([size, chunks, ns(g["zelkit"]), ns(newest),
                             ns(g["glibc"]), ns(g["boost::pool"]), ns(g["mimalloc"]), ns(g["free list"]),
                             ratio(g["zelkit"], g["glibc"]), ratio(g["zelkit"], g["boost::pool"]),
                             ratio(g["zelkit"], g["mimalloc"]), ratio(g["zelkit"], g["free list"])])
        out += section(f"Pools, {title}; time per object (alloc + free):",
                       ["size", "chunks", "zelkit (oldest chunk)", "zelkit (newest chunk)", "glibc", "boost::pool",
                        "mimalloc", "free list", "÷ glibc", "÷ boost", "÷ mimalloc", "÷ free list"], rows)
    rows = []
    for size in (16, 4):
        for chunks in (1, 10, 100):
            for impl in ("zelkit", "zelkit(newest chunk)", "glibc", "boost::pool", "mimalloc"):
                b = runs.get(f"pool/batch/size:{size}/chunks:{chunks}/{impl}")
                if b is None or "alloc_per_op" not in b:
                    continue
                rows.append([size, chunks, impl, ns(b["alloc_per_op"] * 1e9), ns(b["free_per_op"] * 1e9)])
    out += section("Pools, the batch split into its two phases (time per call):",
                   ["size", "chunks", "allocator", "alloc", "free"], rows)
    rows = []
    for pools in (1, 10, 100):
        t = op_ns(runs, f"pool/pools/size:16/pools:{pools}/zelkit")
        if t is not None:
            rows.append([pools, ns(t)])
    out += section("Pools, a pair on the oldest of several pools (both calls walk the registry):",
                   ["pools", "zelkit pair"], rows)
    rows = []
    for size in (1, 4, 6, 12, 16, 24, 32, 100):
        row = [size]
        for impl in ("zelkit", "glibc", "boost::pool", "mimalloc"):
            b = runs.get(f"pool/memory/size:{size}/{impl}")
            row.append(f"{b['bytes_per_object']:.1f}" if b else "-")
        if row[1] != "-":
            rows.append(row)
    out += section("Pools, heap bytes per live object (262 k objects held):",
                   ["object size", "zelkit", "glibc", "boost::pool", "mimalloc (block size)"], rows)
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
        out += section(f"Dirty rectangles, {trace} trace; time per add (read and clear included):",
                       ["k", "max", "zelkit", "pixman", "÷ pixman", "painted/exact", "covered/exact",
                        "rects/frame", "pixman rects/frame", "adds that search pairs"], rows)
    rows = []
    for m in range(1, 33):
        q = [runs.get(f"dirty_rect/quality/sprites:{k}/zelkit max:{m}") for k in (4, 16, 64)]
        if any(b is None for b in q):
            continue
        rows.append([m] + [f"{b['painted/exact']:.2f}" for b in q] + [f"{b['rects_per_frame']:.1f}" for b in q])
    out += section("Dirty rectangles, sprite traces at every maximum (painted area over exact area, and "
                   "rectangles per frame; pixman's exact region paints 1.00):",
                   ["max", "painted/exact k=4", "k=16", "k=64", "rects/frame k=4", "k=16", "k=64"], rows)
    rows = []
    for m in (2, 8, 32):
        b = runs.get(f"dirty_rect/forced_merge/max:{m}/zelkit")
        p = runs.get(f"dirty_rect/forced_merge/max:{m}/plain")
        if b:
            rows.append([m, int(b["pairs_per_add"]), ns(per_op_ns(b)), ns(per_op_ns(p) if p else None),
                         ratio(per_op_ns(b), per_op_ns(p) if p else None)])
    out += section("Dirty rectangles, every add a forced merge, zelkit against the plain exhaustive list:",
                   ["max", "pairs per add", "zelkit", "plain", "÷ plain"], rows)
    rows = []
    for m in (8, 32):
        b = runs.get(f"dirty_rect/squares:64/max:{m}/zelkit")
        p = runs.get(f"dirty_rect/squares:64/max:{m}/plain")
        if b and p:
            rows.append([m, ns(per_op_ns(b)), ns(per_op_ns(p)), ratio(per_op_ns(b), per_op_ns(p)),
                         f"{b['rects_per_frame']:.1f}", f"{100 * b['forced_share']:.0f} %"])
    out += section("Dirty rectangles, 64 sprites of 32 x 32 over 800 x 600, time per add against the plain "
                   "exhaustive list:", ["max", "zelkit", "plain", "÷ plain", "rects/frame", "adds that search pairs"],
                   rows)
    return out


FRAME_DRIVERS = (("offscreen", "offscreen driver (drawing only)"), ("x11", "X11 under Xvfb (a real present)"))
FRAME_PRESENTS = (("surface", "window surface"), ("texture", "streaming texture and software renderer"))
FRAME_SIZES = ("800x600", "1920x1080")
FRAME_SCENES = (("spread", "evenly spread sprites", (50, 100, 300, 1000)),
                ("clustered", "a HUD band and four drifting groups of sprites", (100, 300)),
                ("ui", "a mostly static UI (widgets, a clock, a progress bar, a cursor)", (1,)))
FRAME_MODES = ("list max:32", "list max:32 snap:16", "grid:8", "grid:16", "grid:32",
               "grid:8 rule", "grid:16 rule", "grid:32 rule")
# The two full frames a dirty frame is set against: "full" copies the
# background from a cached picture, a memcpy per row, the cheapest honest
# full redraw and the main reference; "full tiles" blits the background's
# tiles with SDL_BlitSurface, as a program without that copy draws it.
FRAME_FULL = "full"
FRAME_TILED = "full tiles"
FRAME_MODE_TEXT = {"list max:32": "list", "list max:32 snap:16": "snapped list", "grid:8": "grid 8",
                   "grid:16": "grid 16", "grid:32": "grid 32", "grid:8 rule": "grid 8 + rule",
                   "grid:16 rule": "grid 16 + rule", "grid:32 rule": "grid 32 + rule"}


def frame_name(driver, scene, size, sprites, present, mode):
    return f"frame/{driver}/{scene}/{size}/sprites:{sprites}/{present}/{mode}/real_time"


def frame_run(runs, driver, scene, size, sprites, present, mode):
    return runs.get(frame_name(driver, scene, size, sprites, present, mode))


def frame_cv(runs, driver, scene, size, sprites, present, mode):
    """The repetitions' spread of a frame's time, stddev over median."""
    b = frame_run(runs, driver, scene, size, sprites, present, mode)
    sd = runs.stddev.get(frame_name(driver, scene, size, sprites, present, mode))
    return sd["frame_us"] / b["frame_us"] if b and sd and b["frame_us"] else None


def us(v):
    return f"{v:.0f} µs" if v >= 10 else f"{v:.1f} µs"


def frame_configs(runs, driver, present):
    """(scene, size, sprites, full run) of every configuration the run has."""
    for scene, _, counts in FRAME_SCENES:
        for size in FRAME_SIZES:
            for n in counts:
                full = frame_run(runs, driver, scene, size, n, present, "full")
                if full is not None:
                    yield scene, size, n, full


def frame_ratios(runs, driver, present, against=FRAME_FULL):
    """{(scene, size, sprites, mode): dirty frame ÷ the full frame against}
    of the run."""
    out = {}
    for scene, size, n, _ in frame_configs(runs, driver, present):
        full = frame_run(runs, driver, scene, size, n, present, against)
        for mode in FRAME_MODES:
            d = frame_run(runs, driver, scene, size, n, present, mode)
            if d is not None and full is not None:
                out[(scene, size, n, mode)] = d["frame_us"] / full["frame_us"]
    return out


def frame_goals(runs):
    """The frame goals against the offscreen run on the window surface."""
    ratios = frame_ratios(runs, "offscreen", "surface")
    tiled = frame_ratios(runs, "offscreen", "surface", FRAME_TILED)
    if not ratios:
        return []
    rows = []

    def against_both(v, t, limit, text=lambda v: f"{v:.2f}"):
        cells = [text(v), "yes" if v <= limit else "no"]
        return cells + ([text(t), "yes" if t <= limit else "no"] if t is not None else ["-", "-"])

    def goal(text, key, limit):
        v = ratios.get(key)
        if v is not None:
            rows.append([text] + against_both(v, tiled.get(key), limit))

    goal("grid 16 px, spread, 800×600, 300 sprites: at most 0.8", ("spread", "800x600", 300, "grid:16"), 0.8)
    goal("grid 16 px, spread, 1920×1080, 300 sprites: at most 0.4", ("spread", "1920x1080", 300, "grid:16"), 0.4)
    goal("grid 16 px, spread, 1920×1080, 100 sprites: at most 0.3", ("spread", "1920x1080", 100, "grid:16"), 0.3)
    for mode in ("grid:8 rule", "grid:16 rule", "grid:32 rule"):
        with_rule = [(v, k) for k, v in ratios.items() if k[3] == mode]
        with_rule_tiled = [(v, k) for k, v in tiled.items() if k[3] == mode]
        if with_rule:

            def worst_text(pairs):
                worst, (scene, size, n, _) = max(pairs)
                return f"worst {worst:.2f} ({scene}, {size.replace('x', '×')}, {n})"

            worst = max(with_rule)[0]
            worst_tiled = max(with_rule_tiled)[0] if with_rule_tiled else None
            cells = [worst_text(with_rule), "yes" if worst <= 1.02 else "no"]
            cells += ([worst_text(with_rule_tiled), "yes" if worst_tiled <= 1.02 else "no"]
                      if with_rule_tiled else ["-", "-"])
            rows.append([f"{FRAME_MODE_TEXT[mode]}: no configuration above 1.02"] + cells)
    goal("snapped list, maximum 32, spread, 800×600, 50 sprites: at most 0.6",
         ("spread", "800x600", 50, "list max:32 snap:16"), 0.6)
    b = frame_run(runs, "offscreen", "spread", "1920x1080", 300, "surface", "grid:16")
    if b is not None:
        rows.append(["describing a frame with the grid, 300 sprites (600 adds), 1920×1080: at most 50 µs",
                     us(b["list_us"]), "yes" if b["list_us"] <= 50 else "no", "", ""])
    return section("Frames, the goals (offscreen driver, window surface; a dirty frame ÷ a full frame, against "
                   "the full frame that copies a cached background and against the one that blits the tiles):",
                   ["goal", "÷ full", "met", "÷ full tiles", "met"], rows)


def frame_threshold(runs):
    """Where a grid frame without the rule stops paying: for each cell size,
    the dirty share of the cheapest frame that did not pay and of the
    dearest that did, over every scene and window of the offscreen run."""
    rows = []
    for present, present_text in FRAME_PRESENTS:
        for cell in (8, 16, 32):
            paying, losing = [], []
            for scene, size, n, full in frame_configs(runs, "offscreen", present):
                g = frame_run(runs, "offscreen", scene, size, n, present, f"grid:{cell}")
                if g is None:
                    continue
                (paying if g["frame_us"] < full["frame_us"] else losing).append(g["cells"])
            if paying or losing:
                rows.append([present_text, cell, f"{100 * max(paying):.0f} %" if paying else "-",
                             f"{100 * min(losing):.0f} %" if losing else "-"])
    return section("Frames, where the grid stops paying (offscreen): the largest dirty share among the grid frames "
                   "cheaper than a full one, and the smallest among those that were not:",
                   ["present", "cell", "largest share that paid", "smallest share that did not"], rows)


def frame_tables(runs):
    out = frame_goals(runs) + frame_threshold(runs)
    for driver, driver_text in FRAME_DRIVERS:
        for present, present_text in FRAME_PRESENTS:
            for scene, scene_text, counts in FRAME_SCENES:
                rows = []
                for size in FRAME_SIZES:
                    for n in counts:
                        full = frame_run(runs, driver, scene, size, n, present, "full")
                        if full is None:
                            continue
                        tiles = frame_run(runs, driver, scene, size, n, present, FRAME_TILED)
                        row = [size.replace("x", "×"), n if scene != "ui" else "-", us(full["frame_us"]),
                               us(tiles["frame_us"]) if tiles else "-"]
                        cvs = [frame_cv(runs, driver, scene, size, n, present, m) for m in (FRAME_FULL, FRAME_TILED)]
                        for mode in FRAME_MODES:
                            d = frame_run(runs, driver, scene, size, n, present, mode)
                            cell = ratio(d["frame_us"], full["frame_us"]) if d else "-"
                            if d and tiles:
                                cell += f" ({ratio(d['frame_us'], tiles['frame_us'])})"
                            row.append(cell)
                            cvs.append(frame_cv(runs, driver, scene, size, n, present, mode))
                        cvs = [v for v in cvs if v is not None]
                        row.append(f"{100 * max(cvs):.0f} %" if cvs else "-")
                        rows.append(row)
                out += section(f"Frames, {driver_text}, {present_text}, {scene_text}: the two full frames' "
                               "times, and a dirty frame's over the full one (in brackets over the tiled one; "
                               "below 1 the dirty frame pays; spread: the largest standard deviation over median "
                               "of the row's repetitions):",
                               ["window", "sprites", "full", "full tiles"] + [FRAME_MODE_TEXT[m] for m in FRAME_MODES]
                               + ["spread"], rows)
    for driver, driver_text in FRAME_DRIVERS:
        rows = []
        for present, _ in FRAME_PRESENTS:
            for scene, size, n, _ in frame_configs(runs, driver, present):
                w, h = (int(v) for v in size.split("x"))
                for mode in (FRAME_FULL, FRAME_TILED) + FRAME_MODES:
                    b = frame_run(runs, driver, scene, size, n, present, mode)
                    if b is None:
                        continue
                    rows.append([scene, size.replace("x", "×"), n if scene != "ui" else "-", present, mode,
                                 us(b["list_us"]), us(b["paint_us"]), us(b["present_us"]), us(b["frame_us"]),
                                 f"{100 * b['pixels'] / (w * h):.0f} %", f"{b['rects']:.1f}",
                                 f"{100 * b['cells']:.0f} %" if mode.startswith("grid") else "-",
                                 f"{100 * b['full']:.0f} %" if mode.endswith("rule") else "-"])
        out += section(f"Frames, {driver_text}, per frame: describing the damage (list or grid), painting, "
                       "presenting, the pixels painted (share of the window), the rectangles, the grid's dirty "
                       "cells (share) and the frames the rule painted whole:",
                       ["scene", "window", "sprites", "present", "mode", "describe", "paint", "present", "frame",
                        "pixels painted", "rects", "dirty cells", "whole"], rows)
    runs_seen = [frame_run(runs, d, sc, si, n, p, "full") for d, _ in FRAME_DRIVERS for p, _ in FRAME_PRESENTS
                 for sc, _, counts in FRAME_SCENES for si in FRAME_SIZES for n in counts]
    placed = sorted({(int(b["pixels_mod64"]), int(b["pitch_mod64"])) for b in runs_seen
                     if b is not None and "pixels_mod64" in b})
    if placed:
        out.append("Frames: where the pixels were (first pixel's address modulo 64, pitch modulo 64): "
                   + ", ".join(f"{a} and {p}" for a, p in placed) + ".\n")
    return out


def error_tables(runs):
    rows = []
    for msg in ("fixed", "one %s"):
        g = {k: runs.get(f"error/{msg}/{k}") for k in ("zelkit", "SDL_SetError", "snprintf")}
        g = {k: per_op_ns(b) if b else None for k, b in g.items()}
        if g["zelkit"] is None:
            continue
        rows.append([msg, ns(g["zelkit"]), ns(g["SDL_SetError"]), ns(g["snprintf"]),
                     ratio(g["zelkit"], g["SDL_SetError"]), ratio(g["zelkit"], g["snprintf"])])
    if not rows:
        return []
    return ["Last error, time per message:\n\n" + table(
        ["message", "ZK_SetError", "SDL_SetError", "snprintf", "÷ SDL", "÷ snprintf"], rows)]


STRING_WORKLOADS = (
    ("append", "one string built from n pieces of 8 to 32 bytes (made, n appends, destroyed); time per append",
     ("zelkit", "g_string_append", "g_string_append_len", "std::string")),
    ("format", 'one string built from n "%d " appends (made, n appends, destroyed); time per append',
     ("zelkit", "g_string_append_printf", "std::string")),
)


def string_tables(runs):
    out = []
    for workload, title, impls in STRING_WORKLOADS:
        rows = []
        for n in (16, 1000, 100000):
            t = {i: op_ns(runs, f"string/{workload}/n:{n}/{i}") for i in impls}
            if t["zelkit"] is None:
                continue
            rows.append([f"{n:,}".replace(",", " ")] + [ns(t[i]) for i in impls] +
                        [ratio(t["zelkit"], t[i]) for i in impls[1:]])
        out += section(f"String, {title}:", ["n"] + list(impls) + [f"÷ {i}" for i in impls[1:]], rows)
    return out


CXX_PAIRS = (
    ("array range-for", (16, 1000, 100000), "zk::Array range-for", ("C record loop", "C ZK_Array_Get calls")),
    ("dirty add", (64,), "zk::DirtyRect::add", ("C ZK_DirtyRect_AddRect",)),
    ("dirty range-for", (8,), "zk::DirtyRect range-for", ("C ZK_DirtyRect_GetRect calls",)),
)


def cxx_tables(runs):
    rows = []
    for workload, sizes, face, others in CXX_PAIRS:
        for n in sizes:
            t = op_ns(runs, f"cxx/{workload}/n:{n}/{face}")
            if t is None:
                continue
            for other in others:
                c = op_ns(runs, f"cxx/{workload}/n:{n}/{other}")
                rows.append([workload, n, face, ns(t), other, ns(c), ratio(t, c)])
    return section("The C++ face against the C calls it wraps, time per element or per rectangle added:",
                   ["workload", "n", "zelkit.hpp", "time", "C", "time", "÷ C"], rows)


def more_array_tables(runs):
    """The array workloads the tables above do not name ("array/<workload>/
    n:<n>/<implementation>"), one table each: time per operation by n and
    implementation, and the ratio of zelkit to each other implementation of
    the same variant ("zelkit+free_func" to "GPtrArray+free_func")."""
    workloads = {}
    for name in sorted(dict.keys(runs)):
        m = re.fullmatch(r"array/([^/]+)/n:(\d+)/(.+)", name)
        if m and name not in runs.asked:
            workloads.setdefault(m.group(1), {}).setdefault(int(m.group(2)), {})[m.group(3)] = name
    out = []
    for workload, by_n in workloads.items():
        impls = sorted({i for row in by_n.values() for i in row}, key=lambda i: (not i.startswith("zelkit"), i))
        # Each other implementation beside zelkit's of the same variant.
        pairs = [("zelkit" + re.sub(r"^[^+(]*", "", i), i) for i in impls if not i.startswith("zelkit")]
        pairs = [(z, i) for z, i in pairs if z in impls]
        rows = []
        for n in sorted(by_n):
            t = {i: op_ns(runs, by_n[n][i]) if i in by_n[n] else None for i in impls}
            rows.append([f"{n:,}".replace(",", " ")] + [ns(t[i]) for i in impls] +
                        [ratio(t[z], t[i]) for z, i in pairs])
        out += section(f"Array, {workload}; time per operation:",
                       ["n"] + impls + [f"{z} ÷ {i}" for z, i in pairs], rows)
    return out


def other_tables(runs):
    """Every benchmark of the run that no table above asked for."""
    rows = [[name, ns(per_op_ns(b))] for name, b in sorted(dict.items(runs)) if name not in runs.asked]
    if not rows:
        return []
    return ["Other benchmarks of this run, time per operation:\n\n" + table(["benchmark", "time"], rows)]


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


CHART_TEXT = {
    "array": "Array: time per append against n, zelkit inline and called, std::vector, GPtrArray",
    "pools": "Pools: time of a pair against the chunks held, zelkit with the object in the oldest and in "
             "the newest chunk, glibc, mimalloc, boost::pool",
    "dirty_rect": "Dirty rectangles: painted area over exact area, and rectangles per frame, against the "
                  "list's maximum, beside pixman's exact region",
    "error": "Last error: ZK_SetError, SDL_SetError and bare snprintf, fixed message and one %s",
    "frame": "Frames: a dirty frame's time over a full redraw's against the number of evenly spread sprites, "
             "on the window surface, offscreen and under Xvfb, for both windows: the list, the snapped list, "
             "the grid at 16 px without and with the full-redraw rule",
}
# Each chart goes right after the table it draws, found by its title.
CHART_AFTER = {
    "array": "Array, a new array each round",
    "pools": "Pools, one ZK_Pool_Alloc + ZK_Pool_Free pair",
    "dirty_rect": "Dirty rectangles, sprite traces at every maximum",
    "error": "Last error, time per message",
    "frame": "Frames, offscreen driver (drawing only), window surface, evenly spread sprites",
}


def with_charts(sections, drawn):
    out = []
    for text in sections:
        out.append(text)
        for name, file_name in drawn.items():
            if text.startswith(CHART_AFTER[name]):
                out.append(f"![{CHART_TEXT[name]}]({file_name})\n")
    return out


def main():
    parser = argparse.ArgumentParser(description="The tables (and charts) of one benchmark run.")
    parser.add_argument("results_dir")
    parser.add_argument("program", nargs="?", help="zelkit-test, timed as a process")
    parser.add_argument("--charts", metavar="DIR", help="draw the charts into DIR and link them")
    parser.add_argument("--doc", metavar="FILE", help="replace FILE's section '## The run' with the tables")
    args = parser.parse_args()

    runs = load(args.results_dir)
    sections = array_tables(runs) + more_array_tables(runs) + pool_tables(runs) + dirty_tables(runs)
    sections += frame_tables(runs) + error_tables(runs) + string_tables(runs) + cxx_tables(runs) + other_tables(runs)
    if args.program:
        sections += process(args.program)
    if args.charts:
        import charts  # matplotlib only when charts are asked for
        sections = with_charts(sections, charts.draw(runs, args.charts))
    text = "\n".join(sections)
    if not args.doc:
        print(text)
        return
    with open(args.doc) as f:
        doc = f.read()
    head, mark, _ = doc.partition("## The run\n")
    if not mark:
        sys.exit(f"{args.doc} has no line '## The run'")
    with open(args.doc, "w") as f:
        f.write(head + mark + "\n" + text)


if __name__ == "__main__":
    main()
