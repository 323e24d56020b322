"""The charts of docs/performance.md, drawn with matplotlib from the same
benchmark results the tables come from (report.py loads them).

Every chart has one look: the same size, fonts, grid and colours per
contender, a title, axes with units, a legend, and the machine and the date
of the run in its lower right corner.  A chart whose benchmarks are missing
from the run is not drawn.
"""
import os
import platform

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402

STYLE = {
    "figure.figsize": (8.0, 4.5),
    "figure.dpi": 100,
    "savefig.dpi": 100,
    "font.size": 9,
    "axes.titlesize": 10,
    "axes.grid": True,
    "grid.alpha": 0.3,
    "legend.fontsize": 7.5,
    "legend.framealpha": 0.85,
    "legend.edgecolor": "#cccccc",
    "lines.linewidth": 1.6,
    "lines.markersize": 4,
}

plt.rcParams.update(STYLE)

# One colour per contender, in every chart.
COLOURS = {
    "zelkit": "#1f77b4",
    "zelkit (newest chunk)": "#6baed6",
    "zelkit (call)": "#6baed6",
    "glibc": "#d62728",
    "mimalloc": "#ff7f0e",
    "boost::pool": "#2ca02c",
    "std::vector": "#9467bd",
    "GPtrArray": "#8c564b",
    "pixman": "#7f7f7f",
    "SDL_SetError": "#e377c2",
    "snprintf": "#bcbd22",
}
# The sprite traces by their number of sprites.
TRACE_SHADES = {4: "#9ecae1", 16: "#4292c6", 64: "#08306b"}


def per_op_ns(b):
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
    return b["cpu_time"] * scale / b.get("ops", 1)


def machine_line(context):
    """The CPU and the date of the run, for the corner of every chart."""
    cpu = ""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    cpu = cpu or platform.processor() or platform.machine()
    date = context.get("date", "")[:10]
    return f"{cpu}, {context.get('num_cpus', '?')} CPUs; run of {date}"


class Charts:
    def __init__(self, runs, out_dir):
        self.runs = runs
        self.out_dir = out_dir
        self.corner = machine_line(runs.context)
        os.makedirs(out_dir, exist_ok=True)

    def figure(self, title, columns=1):
        fig, axes = plt.subplots(1, columns, squeeze=False)
        fig.suptitle(title, fontsize=11)
        fig.text(0.995, 0.005, self.corner, ha="right", va="bottom", fontsize=6.5, color="#555555")
        return fig, list(axes[0])

    def save(self, fig, name):
        fig.tight_layout(rect=(0, 0.03, 1, 1))
        fig.savefig(os.path.join(self.out_dir, name), format="png", metadata={"Software": None})
        plt.close(fig)
        return name

    def ns(self, name):
        b = self.runs.get(name)
        return per_op_ns(b) if b else None

    def dirty_rect(self):
        ks = (4, 16, 64)
        maxima = list(range(1, 33))
        quality = {k: [self.runs.get(f"dirty_rect/quality/sprites:{k}/zelkit max:{m}") for m in maxima] for k in ks}
        pixman = {k: self.runs.get(f"dirty_rect/sprites:{k}/pixman") for k in ks}
        if any(b is None for k in ks for b in quality[k]) or any(b is None for b in pixman.values()):
            return None
        fig, (painted, rects) = self.figure("Dirty rectangles on the sprite traces: what the list paints, against "
                                            "its maximum", 2)
        for k in ks:
            colour = TRACE_SHADES[k]
            painted.plot(maxima, [b["painted/exact"] for b in quality[k]], "o-", color=colour,
                         label=f"zelkit, {k} sprites")
            rects.plot(maxima, [b["rects_per_frame"] for b in quality[k]], "o-", color=colour,
                       label=f"zelkit, {k} sprites")
            rects.axhline(pixman[k]["rects_per_frame"], color=colour, linestyle="--", linewidth=1.2)
        painted.axhline(1.0, color=COLOURS["pixman"], linestyle="--", linewidth=1.2,
                        label="pixman's exact region (every trace)")
        # pixman's lines on the right share the traces' colours: one entry.
        rects.plot([], [], "--", color=COLOURS["pixman"], linewidth=1.2,
                   label="pixman's exact region (dashed, in the trace's colour)")
        painted.set_yscale("log")
        painted.set_title("painted area over the exact damaged area")
        painted.set_ylabel("painted / exact area (ratio, log scale)")
        rects.set_yscale("log")
        rects.set_title("rectangles handed to the renderer")
        rects.set_ylabel("rectangles per frame (log scale)")
        for ax, corner in ((painted, "upper right"), (rects, "upper left")):
            ax.set_xlabel("list maximum (rectangles, 1 to 32)")
            ax.set_xticks([1, 4, 8, 12, 16, 20, 24, 28, 32])
            ax.legend(loc=corner)
        return self.save(fig, "chart_dirty_rect.png")

    def pools(self):
        chunks = (1, 3, 10, 30, 100, 300, 1000)
        key = "pool/pair/size:16/chunks:{}/{}"
        series = {
            "zelkit (oldest chunk)": ("zelkit", "o-", [self.ns(key.format(c, "zelkit")) for c in chunks]),
            # With one chunk the oldest is the newest.
            "zelkit (newest chunk)": ("zelkit (newest chunk)", "o--",
                                      [self.ns(key.format(c, "zelkit" if c == 1 else "zelkit(newest chunk)"))
                                       for c in chunks]),
            "glibc malloc + free": ("glibc", "s-", [self.ns(key.format(c, "glibc")) for c in chunks]),
            "mimalloc": ("mimalloc", "^-", [self.ns(key.format(c, "mimalloc")) for c in chunks]),
            "boost::pool<>": ("boost::pool", "v-", [self.ns(key.format(c, "boost::pool")) for c in chunks]),
        }
        if any(v is None for v in series["zelkit (oldest chunk)"][2]):
            return None
        fig, (ax,) = self.figure("Pools: one alloc + free pair of a 16-byte object, against the chunks before it")
        for label, (colour, style, values) in series.items():
            points = [(c, v) for c, v in zip(chunks, values) if v is not None]
            if points:
                ax.plot(*zip(*points), style, color=COLOURS[colour], label=label)
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_xlabel("chunks of live objects held (1 023 objects each; log scale)")
        ax.set_ylabel("time per pair (ns, log scale)")
        ax.set_xticks(chunks)
        ax.set_xticklabels([str(c) for c in chunks])
        ax.legend(title="the pair takes and gives back", title_fontsize=8)
        return self.save(fig, "chart_pools.png")

    def array(self):
        sizes = (16, 1000, 1000000)
        impls = (("zelkit", "zelkit", "o-"), ("zelkit(call)", "zelkit (call)", "o--"),
                 ("std::vector", "std::vector", "s-"), ("GPtrArray", "GPtrArray", "^-"))
        workloads = (("append+clear", "one array reused: n appends, then a clear"),
                     ("fresh", "a new array each round: create, n appends, destroy"))
        if any(self.ns(f"array/{w}/n:{n}/zelkit") is None for w, _ in workloads for n in sizes):
            return None
        fig, axes = self.figure("Array: time per append, against the number of appends", 2)
        for ax, (w, title) in zip(axes, workloads):
            for impl, label, style in impls:
                points = [(n, self.ns(f"array/{w}/n:{n}/{impl}")) for n in sizes]
                points = [(n, v) for n, v in points if v is not None]
                if points:
                    ax.plot(*zip(*points), style, color=COLOURS[label], label=label)
            ax.set_xscale("log")
            ax.set_yscale("log")
            ax.set_title(title)
            ax.set_xlabel("appends n (log scale)")
            ax.set_ylabel("time per append (ns, log scale)")
            ax.set_xticks(sizes)
            ax.set_xticklabels(["16", "1 000", "1 000 000"])
            ax.legend()
        return self.save(fig, "chart_array.png")

    def frame(self):
        drivers = (("offscreen", "offscreen driver: drawing only"), ("x11", "X11 under Xvfb: a real present"))
        sprites = (50, 100, 300, 1000)
        modes = (("full tiles", "full redraw, tiles blitted with SDL", "#000000"),
                 ("list max:32", "list, maximum 32", "#7f7f7f"),
                 ("list max:32 snap:16", "list, snapped to 16 px", "#ff7f0e"),
                 ("grid:16", "grid, 16 px", "#1f77b4"),
                 ("grid:16 rule", "grid, 16 px, full-redraw rule", "#2ca02c"))
        styles = {"800x600": "--", "1920x1080": "-"}

        def ratios(driver, size, mode):
            out = []
            for n in sprites:
                full = self.runs.get(f"frame/{driver}/spread/{size}/sprites:{n}/surface/full/real_time")
                dirty = self.runs.get(f"frame/{driver}/spread/{size}/sprites:{n}/surface/{mode}/real_time")
                out.append(dirty["frame_us"] / full["frame_us"] if full and dirty else None)
            return out

        present = [d for d in drivers if ratios(d[0], "800x600", "grid:16")[0] is not None]
        if not present:
            return None
        fig, axes = self.figure("Frames: a dirty frame's time over a full redraw's, against the evenly spread "
                                "sprites\n(800×600 dashed, 1920×1080 solid; below 1 the dirty frame pays)",
                                len(present))
        for ax, (driver, title) in zip(axes, present):
            for mode, label, colour in modes:
                for size, style in styles.items():
                    values = ratios(driver, size, mode)
                    if any(v is None for v in values):
                        continue
                    ax.plot(sprites, values, "o" + style, color=colour,
                            label=label if size == "1920x1080" else None)
            ax.axhline(1.0, color="#555555", linewidth=1.0)
            ax.set_xscale("log")
            ax.set_xticks(sprites)
            ax.set_xticklabels([str(n) for n in sprites])
            ax.set_title(title)
            ax.set_xlabel("moving sprites (log scale)")
            ax.set_ylabel("dirty frame time / full frame time")
            ax.legend(loc="upper left")
        return self.save(fig, "chart_frame.png")

    def error(self):
        messages = (("fixed", "a fixed message"), ("one %s", "one %s"))
        impls = (("zelkit", "ZK_SetError", "zelkit"), ("SDL_SetError", "SDL_SetError", "SDL_SetError"),
                 ("snprintf", "bare snprintf", "snprintf"))
        times = {(m, i): self.ns(f"error/{m}/{i}") for m, _ in messages for i, _, _ in impls}
        if any(v is None for v in times.values()):
            return None
        fig, (ax,) = self.figure("Last error: time to store one message")
        width = 0.26
        for j, (impl, label, colour) in enumerate(impls):
            xs = [i + (j - 1) * width for i in range(len(messages))]
            values = [times[(m, impl)] for m, _ in messages]
            bars = ax.bar(xs, values, width, color=COLOURS[colour], label=label)
            ax.bar_label(bars, labels=[f"{v:.1f}" for v in values], fontsize=7, padding=2)
        ax.set_xticks(range(len(messages)))
        ax.set_xticklabels([text for _, text in messages])
        ax.set_xlabel("message format")
        ax.set_ylabel("time per message (ns)")
        ax.set_ylim(0, max(times.values()) * 1.15)
        ax.legend()
        return self.save(fig, "chart_error.png")


def draw(runs, out_dir):
    """Draws every chart the run has the figures for; returns the file names
    by chart: "dirty_rect", "pools", "array", "error", "frame"."""
    charts = Charts(runs, out_dir)
    drawn = {}
    for name in ("dirty_rect", "pools", "array", "error", "frame"):
        file_name = getattr(charts, name)()
        if file_name:
            drawn[name] = file_name
    return drawn
