#!/usr/bin/env bash
# Builds the benchmarks in Release and runs every one of them in one go on
# this machine, then times zelkit-test as a process, and writes the tables
# and the charts of docs/performance.md from that one run: the section
# "## The run" of the page is replaced, the charts (docs/chart_*.png)
# redrawn; the prose above that section is the author's to update.  Extra
# arguments go to every benchmark binary (for example
# --benchmark_filter=pool); such a partial run leaves docs/ alone and prints
# its tables, with the charts it has the figures for in
# build/bench/results/charts.
#
# The frame benchmark (bench_frame) runs twice: under SDL's offscreen
# driver, which measures the drawing alone, and under Debian's Xvfb, a real
# X11 present, started here on a free display and stopped on the way out;
# when Xvfb is missing or does not start, that half is skipped with a note.
# "bash scripts/bench.sh --frame" runs the frame benchmark alone (both
# halves) and prints its tables, leaving docs/ alone.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
cd "$zk_root"
bash scripts/deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target benchmarks -j "$zk_jobs" >/dev/null

names=(bench_array bench_pool bench_pool_mimalloc bench_dirty_rect bench_dirty_grid bench_error bench_string bench_cxx)
if [[ "${1:-}" == --frame ]]; then
    shift
    names=()
    set -- --benchmark_filter=frame/ "$@"
fi

results=build/bench/results
rm -rf "$results"
mkdir -p "$results"
# One core for every binary, so a run is not spread over cores of different
# load; repetitions interleaved at random, so a slow spell of the machine
# falls on every contender alike, and the report takes their medians.
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(($(nproc) - 1))")
for name in "${names[@]}"; do
    echo "running $name" >&2
    "${pin[@]}" "build/bench/bench/$name" --benchmark_min_time=0.2 --benchmark_repetitions=9 \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
        --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" >/dev/null
done

# Whole frames: each configuration is a window of its own, so fewer
# repetitions than above keep the run to a few minutes per driver.
frame_bench() {
    local driver=$1
    shift
    echo "running bench_frame ($driver)" >&2
    "${pin[@]}" build/bench/bench/bench_frame --benchmark_min_time=0.2 --benchmark_repetitions=5 \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
        --benchmark_out="$results/bench_frame_$driver.json" --benchmark_out_format=json "$@" >/dev/null
}
SDL_VIDEODRIVER=offscreen frame_bench offscreen "$@"

# Xvfb on the first display number without a lock file, its screen large
# enough for the largest window; stopped by the trap whatever happens.
xvfb_pid=
stop_xvfb() {
    if [[ -n "$xvfb_pid" ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
}
trap stop_xvfb EXIT
if command -v Xvfb >/dev/null; then
    display=99
    while [[ -e /tmp/.X$display-lock || -e /tmp/.X11-unix/X$display ]]; do
        display=$((display + 1))
    done
    # The server gets a core of its own beside the benchmark's, so its share
    # of each present is not left to the machine's other load.
    xvfb_pin=()
    command -v taskset >/dev/null && [[ $(nproc) -gt 1 ]] && xvfb_pin=(taskset -c "$(($(nproc) - 2))")
    "${xvfb_pin[@]}" Xvfb ":$display" -screen 0 2048x1200x24 -nolisten tcp >"$results/xvfb.log" 2>&1 &
    xvfb_pid=$!
    # Ready once its socket is there; gone if it stopped.
    for _ in $(seq 50); do
        [[ -S /tmp/.X11-unix/X$display ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [[ -S /tmp/.X11-unix/X$display ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
        DISPLAY=":$display" SDL_VIDEODRIVER=x11 frame_bench x11 "$@"
    else
        echo "note: Xvfb did not start (see $results/xvfb.log): the frame benchmark under X11 is skipped" >&2
    fi
    stop_xvfb
else
    echo "note: no Xvfb (Debian's xvfb): the frame benchmark under X11 is skipped" >&2
fi
# Debian's python3-matplotlib belongs to the system's python3, which a
# version manager's python3 earlier on PATH would hide.
python=/usr/bin/python3
[[ -x "$python" ]] || python=python3
if [[ $# -eq 0 && ${#names[@]} -gt 0 ]]; then
    "$python" bench/report.py "$results" build/bench/zelkit-test --charts docs --doc docs/performance.md
    echo "docs/performance.md (section \"The run\") and docs/chart_*.png written from this run" >&2
elif [[ ${#names[@]} -gt 0 ]]; then
    "$python" bench/report.py "$results" build/bench/zelkit-test --charts "$results/charts"
else
    # The frame benchmark alone: no other table, no process timing.
    "$python" bench/report.py "$results" --charts "$results/charts"
fi
