#!/usr/bin/env bash
# Runs every test: the default build, the sanitizer build, the program under
# valgrind, then every benchmark once (they must build and run; their times
# are not judged).  Stops at the first failure with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

jobs=$(nproc)
werror=()
[[ -n "${CI:-}" ]] && werror=(-DZELKIT_WERROR=ON)

step() { printf '\n== %s\n' "$*"; }

for preset in default sanitizers; do
    step "build and test: $preset"
    cmake --preset "$preset" "${werror[@]}" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done

step "zelkit-test under valgrind memcheck"
valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
    --errors-for-leak-kinds=all ./build/default/zelkit-test

step "benchmarks: built in Release, each run once with a tiny time budget (no time judged)"
cmake --preset bench "${werror[@]}" >/dev/null
cmake --build --preset bench -j "$jobs"
ctest --preset bench

step "all passed"
