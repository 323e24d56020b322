#!/usr/bin/env bash
# Runs every test: the default build, the sanitizer build, the default build
# again with the messages in UTF-8 and in English, the program under
# valgrind, the 32-bit build, all of these again against SDL3, the portable
# paths, the Windows builds under wine, the fuzzers, the static analysis,
# then every benchmark once (they must build and run; their times are not
# judged).
# Stops at the first failure with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

jobs=$(nproc)
werror=()
[[ -n "${CI:-}" ]] && werror=(-DZELKIT_WERROR=ON)

step() { printf '\n== %s\n' "$*"; }

step "format check (.clang-format)"
bash scripts/format.sh --check

for preset in default sanitizers; do
    step "build and test: $preset"
    cmake --preset "$preset" "${werror[@]}" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done

step "build and test: the default preset with the messages in UTF-8 and in English"
ZELKIT_JOBS=$jobs bash scripts/test-messages.sh "${werror[@]}"

# The suites that run in one process, under memcheck too: the faults they
# provoke (callbacks into their own array, interior pool frees, lost
# messages) must leave no error and no block behind.  The SDL glue's suite
# brings up SDL's video, whose D-Bus connection stays reachable until exit:
# only blocks lost for good count there.
memcheck_suites() {
    local build=$1 suite
    for suite in zelkit_unit_tests zelkit_dirty_rect_case_test zelkit_set_error_runtime_test; do
        bash scripts/memcheck.sh "$build/tests/$suite" --gtest_brief=1 >/dev/null
    done
    valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
        "$build/tests/zelkit_sdl_test" --gtest_brief=1 >/dev/null
}

step "build and test: tsan (ThreadSanitizer)"; bash scripts/tsan.sh
step "zelkit-test and the suites under valgrind memcheck"
bash scripts/memcheck.sh ./build/default/zelkit-test
memcheck_suites build/default

# The README's example commands as written: they configure the program
# preset themselves (headless here, under SDL's offscreen driver).
step "the SDL example through scripts/example.sh, headless"
SDL_VIDEODRIVER=offscreen bash scripts/example.sh --frames 240 --check
SDL_VIDEODRIVER=offscreen SDL_RENDER_DRIVER=software bash scripts/example.sh --renderer --frames 240 --check
SDL_VIDEODRIVER=offscreen bash scripts/example.sh --frames 30 --save build/example-frame.bmp
python3 scripts/bmp2png.py build/example-frame.bmp build/example-frame.png

step "32-bit build (i386) and test, then its program and suites under valgrind memcheck"
cmake --preset i386 "${werror[@]}" >/dev/null
cmake --build --preset i386 -j "$jobs"
ctest --preset i386 -j "$jobs"
bash scripts/memcheck.sh ./build/i386/zelkit-test
memcheck_suites build/i386

step "against SDL3 (built once from Debian's source package, then cached): default, sanitizers and i386 builds, valgrind"
bash scripts/sdl3.sh test

step "build and test: portable (the library's paths for compilers without GCC's extensions)"
cmake --preset portable "${werror[@]}" >/dev/null
cmake --build --preset portable -j "$jobs"
ctest --preset portable -j "$jobs"

step "Windows: 32- and 64-bit builds with mingw-w64, every test under wine"
bash scripts/windows.sh

# The fuzzers run side by side, each for a bounded time from its seed
# corpus (new finds go to build/fuzz/corpus/, failing inputs to
# build/fuzz/artifacts/); a crash or a failed check fails the step.
fuzz_seconds=${ZELKIT_FUZZ_SECONDS:-60}
fuzzers=(dirty_rect array pool set_error harness string)
# The dirty list's work per input grows with its length (a forced merge
# searches every pair of the list), and libFuzzer lets lengths grow to a few
# kilobytes over a run; 512 bytes is some fifty additions, past a full list
# of 32, reaches all the coverage longer inputs do, and keeps the executions
# per second up.
declare -A fuzz_options=([dirty_rect]=-max_len=512)
step "fuzzers, ${fuzz_seconds} s each from their seed corpora"
cmake --preset fuzz "${werror[@]}" >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"
mkdir -p build/fuzz/artifacts
pids=()
for name in "${fuzzers[@]}"; do
    mkdir -p "build/fuzz/corpus/$name"
    # shellcheck disable=SC2086 # the options are words, unquoted on purpose
    "./build/fuzz/fuzz/fuzz_$name" -max_total_time="$fuzz_seconds" -timeout=10 -print_final_stats=1 ${fuzz_options[$name]:-} \
        -artifact_prefix="build/fuzz/artifacts/$name-" "build/fuzz/corpus/$name" "fuzz/corpus/$name" \
        >"build/fuzz/$name.log" 2>&1 &
    pids+=("$!")
done
fuzz_failed=0
for i in "${!fuzzers[@]}"; do
    name=${fuzzers[$i]}
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/$name.log")
        printf '%-10s %s executions (%s per second), no failure\n' "$name" "$runs" "$((runs / fuzz_seconds))"
    else
        printf '%-10s FAILED; the end of build/fuzz/%s.log:\n' "$name" "$name"
        tail -n 40 "build/fuzz/$name.log"
        fuzz_failed=1
    fi
done
[[ $fuzz_failed -eq 0 ]]

step "static analysis"
bash scripts/analyze.sh

step "benchmarks: built in Release, each run once with a tiny time budget (no time judged)"
cmake --preset bench "${werror[@]}" >/dev/null
cmake --build --preset bench -j "$jobs"
ctest --preset bench

step "all passed"
