#!/usr/bin/env bash
# Builds the benchmarks in Release and runs every one of them in one go on
# this machine, then times zelkit-test as a process, and prints the tables
# that docs/performance.md quotes.  Extra arguments go to every benchmark
# binary (for example --benchmark_filter=pool).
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
for name in bench_array bench_pool bench_pool_mimalloc bench_dirty_rect bench_error; do
    echo "running $name" >&2
    "${pin[@]}" "build/bench/bench/$name" --benchmark_min_time=0.2 --benchmark_repetitions=9 \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
        --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" >/dev/null
done
python3 bench/report.py "$results" build/bench/zelkit-test
