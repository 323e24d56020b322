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
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target benchmarks -j "$(nproc)" >/dev/null

results=build/bench/results
rm -rf "$results"
mkdir -p "$results"
# One core for every binary, so a run is not spread over cores of different
# load; repetitions interleaved at random, so a slow spell of the machine
# falls on every contender alike, and the report takes their medians.
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(($(nproc) - 1))")
for name in bench_array bench_pool bench_pool_mimalloc bench_dirty_rect bench_error bench_string bench_cxx; do
    echo "running $name" >&2
    "${pin[@]}" "build/bench/bench/$name" --benchmark_min_time=0.2 --benchmark_repetitions=9 \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
        --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" >/dev/null
done
# Debian's python3-matplotlib belongs to the system's python3, which a
# version manager's python3 earlier on PATH would hide.
python=/usr/bin/python3
[[ -x "$python" ]] || python=python3
if [[ $# -eq 0 ]]; then
    "$python" bench/report.py "$results" build/bench/zelkit-test --charts docs --doc docs/performance.md
    echo "docs/performance.md (section \"The run\") and docs/chart_*.png written from this run" >&2
else
    "$python" bench/report.py "$results" build/bench/zelkit-test --charts "$results/charts"
fi
