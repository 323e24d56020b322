#!/usr/bin/env bash
# The test command, in two tiers.
#
# usage: scripts/test.sh [--quick]
#
# --quick   the edit loop: the format check, the default build and the
#           sanitizer build, each with every test.
# no flag   everything (what CI runs through .ci/run): the quick tier, then
#           the default build with the messages in UTF-8 and in English,
#           the ThreadSanitizer build,
#           valgrind memcheck, the README's example commands, the 32-bit
#           build, the SDL3 builds, the portable paths, the Windows builds
#           under wine, the fuzzers, the static analysis and every benchmark
#           once (they must build and run; their times are not judged).
#
# The work is cut into legs, listed in the table at the end of this file.
# Legs that do not depend on each other run side by side, as many at once
# as the cores and the memory allow; each writes everything it prints to
# build/ci/LEG.log.  At the end a table gives each leg's time and result,
# with the end of every failing leg's log.  A failing leg does not stop the
# others; the status is non-zero when any leg failed or was skipped because
# a leg it needs failed.
#
# ZELKIT_LEGS (legs at once) and ZELKIT_JOBS (make -j and ctest -j of each
# leg) override the shares worked out from nproc and the free memory.
set -euo pipefail
cd "$(dirname "$0")/.."

tier=full
case "${1:-}" in
    --quick) tier=quick ;;
    "") ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
[[ $# -le 1 ]] || { echo "usage: $0 [--quick]" >&2; exit 2; }

# What the quick tier needs comes first; the rest of the full tier's
# packages install as a leg of their own (every leg outside the quick tier
# waits for it), so downloading and unpacking overlap the first builds.
deps_start=$EPOCHREALTIME
bash scripts/deps.sh quick
deps_seconds=$(awk -v a="$deps_start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')

werror=()
[[ -n "${CI:-}" ]] && werror=(-DZELKIT_WERROR=ON)

# --- The legs' bodies.  Each runs in a subshell of its own with errexit on,
# with its output in its log; ZELKIT_JOBS is its share of the cores.

# Configures, builds and tests one preset with every test.
build_and_test() {
    local preset=$1
    cmake --preset "$preset" "${werror[@]}" >/dev/null
    cmake --build --preset "$preset" -j "$ZELKIT_JOBS"
    ctest --preset "$preset" -j "$ZELKIT_JOBS"
}

# The suites that run in one process, under memcheck too: the faults they
# provoke (callbacks into their own array, interior pool frees, lost
# messages) must leave no error and no block behind.  The SDL glue's suite
# brings up SDL's video, whose D-Bus connection stays reachable until exit:
# only blocks lost for good count there.
memcheck_build() {
    local build=$1 suite
    bash scripts/memcheck.sh "$build/zelkit-test"
    for suite in zelkit_unit_tests zelkit_dirty_rect_case_test zelkit_set_error_runtime_test; do
        echo "memcheck: $build/tests/$suite"
        bash scripts/memcheck.sh "$build/tests/$suite" --gtest_brief=1 >/dev/null
    done
    echo "memcheck: $build/tests/zelkit_sdl_test"
    valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
        "$build/tests/zelkit_sdl_test" --gtest_brief=1 >/dev/null
}

# The README's example commands as written: they configure the program
# preset themselves (headless here, under SDL's offscreen driver).
example_commands() {
    SDL_VIDEODRIVER=offscreen bash scripts/example.sh --frames 240 --check
    SDL_VIDEODRIVER=offscreen SDL_RENDER_DRIVER=software bash scripts/example.sh --renderer --frames 240 --check
    SDL_VIDEODRIVER=offscreen bash scripts/example.sh --grid --frames 240 --check
    SDL_VIDEODRIVER=offscreen bash scripts/example.sh --frames 30 --save build/example-frame.bmp
    python3 scripts/bmp2png.py build/example-frame.bmp build/example-frame.png
}

i386_leg() {
    build_and_test i386
    memcheck_build build/i386
}

# ZELKIT_PORTABLE_FALLBACKS changes two functions of the library and nothing
# the suites compile: only the library and the programs that link it are
# built (the suites, the program, the link test, the example), and every
# test of theirs
# runs.  What is left out (the headers' strict-flag and C11 compiles, the
# compile-fail checks) compiles no library code, so the default build has
# checked it already.
portable_leg() {
    cmake --preset portable "${werror[@]}" >/dev/null
    cmake --build --preset portable -j "$ZELKIT_JOBS" --target \
        zelkit_unit_tests zelkit_program_test zelkit_dirty_rect_case_test \
        zelkit_set_error_runtime_test zelkit_sdl_test zelkit_link_without_sdl zelkit-sprites zelkit-hud
    ctest --preset portable -j "$ZELKIT_JOBS" -E '^(headers\.StrictFlags|check_equal_refuses_different_sizes_)'
}

# The fuzzers run side by side, each for a bounded time from its seed
# corpus (new finds go to build/fuzz/corpus/, failing inputs to
# build/fuzz/artifacts/); a crash or a failed check fails the leg.
fuzz_leg() {
    local fuzz_seconds=${ZELKIT_FUZZ_SECONDS:-60}
    local fuzzers=(dirty_rect array pool set_error harness string)
    # The dirty list's work per input grows with its length (a forced merge
    # searches every pair of the list), and libFuzzer lets lengths grow to a
    # few kilobytes over a run; 512 bytes is some fifty additions, past a
    # full list of 32, reaches all the coverage longer inputs do, and keeps
    # the executions per second up.
    local -A fuzz_options=([dirty_rect]=-max_len=512)
    build_and_test fuzz
    mkdir -p build/fuzz/artifacts
    local pids=() name i failed=0 runs
    for name in "${fuzzers[@]}"; do
        mkdir -p "build/fuzz/corpus/$name"
        # shellcheck disable=SC2086 # the options are words, unquoted on purpose
        "./build/fuzz/fuzz/fuzz_$name" -max_total_time="$fuzz_seconds" -timeout=10 -print_final_stats=1 \
            ${fuzz_options[$name]:-} -artifact_prefix="build/fuzz/artifacts/$name-" \
            "build/fuzz/corpus/$name" "fuzz/corpus/$name" >"build/fuzz/$name.log" 2>&1 &
        pids+=("$!")
    done
    for i in "${!fuzzers[@]}"; do
        name=${fuzzers[$i]}
        if wait "${pids[$i]}"; then
            runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/$name.log")
            printf 'fuzz %-10s %s executions (%s per second), no failure\n' "$name" "$runs" "$((runs / fuzz_seconds))"
        else
            printf 'fuzz %-10s FAILED; the end of build/fuzz/%s.log:\n' "$name" "$name"
            tail -n 40 "build/fuzz/$name.log"
            failed=1
        fi
    done
    return "$failed"
}

# Every benchmark once with a tiny time budget: they must build and run.
bench_leg() {
    cmake --preset bench "${werror[@]}" >/dev/null
    cmake --build --preset bench -j "$ZELKIT_JOBS"
    ctest --preset bench
}

# --- The table of legs.
#
#   leg NAME [--quick] [--after LEG] COMMAND [ARGUMENT]...
#
# registers a leg: COMMAND runs with its output in build/ci/NAME.log.
# --quick puts it in the quick tier too; --after holds it back until LEG
# has passed (and skips it when LEG failed).  A leg outside the quick tier
# also waits for the packages leg.  Legs start in the order listed as slots
# free up, so the long ones come first.
leg_names=()
declare -A leg_command leg_after
leg() {
    local name=$1 quick=0 after=""
    shift
    while [[ "${1:-}" == --* ]]; do
        case "$1" in
            --quick) quick=1; shift ;;
            --after) after+=" $2"; shift 2 ;;
            *) echo "$0: leg $name: unknown option $1" >&2; exit 2 ;;
        esac
    done
    [[ $tier == full || $quick -eq 1 ]] || return 0
    [[ $quick -eq 1 || $name == packages ]] || after+=" packages"
    leg_names+=("$name")
    leg_command[$name]=$(printf '%q ' "$@")
    leg_after[$name]=$after
}

leg format --quick bash scripts/format.sh --check
leg packages bash scripts/deps.sh test
leg default --quick build_and_test default
leg sanitizers --quick build_and_test sanitizers
leg windows bash scripts/windows.sh
leg messages bash scripts/test-messages.sh "${werror[@]}"
leg sdl3 bash scripts/sdl3.sh test
leg tsan bash scripts/tsan.sh
leg i386 i386_leg
leg fuzz fuzz_leg
leg analysis --after default bash scripts/analyze.sh
leg memcheck --after default memcheck_build build/default
leg portable portable_leg
leg example example_commands
leg bench bench_leg

# --- Shares of the machine.  A leg alternates between parallel work (make,
# ctest) and serial work (configuring, valgrind, wine, downloads), so about
# one leg per three cores runs at once, never fewer than two, and each gets
# half again its even share of make jobs so the serial stretches of one leg
# leave no core idle.  A compiler of the sanitizer or GoogleTest sources
# takes up to half a gigabyte: the jobs of all the legs at once stay within
# four fifths of the memory free now.
cores=$(nproc)
legs_at_once=$(((cores + 2) / 3))
((legs_at_once < 2)) && legs_at_once=2
((legs_at_once > 6)) && legs_at_once=6
((legs_at_once > ${#leg_names[@]})) && legs_at_once=${#leg_names[@]}
legs_at_once=${ZELKIT_LEGS:-$legs_at_once}
jobs=$(((3 * cores + 2 * legs_at_once - 1) / (2 * legs_at_once)))
((jobs < 2)) && jobs=2
free_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
while ((legs_at_once * jobs * 512 > free_mb * 4 / 5 && jobs > 1)); do
    jobs=$((jobs - 1))
done
while ((legs_at_once * jobs * 512 > free_mb * 4 / 5 && legs_at_once > 1)); do
    legs_at_once=$((legs_at_once - 1))
done
export ZELKIT_JOBS=${ZELKIT_JOBS:-$jobs}

# --- Running the legs.
mkdir -p build/ci
declare -A leg_state leg_seconds leg_started
declare -A leg_of_pid
running=0
now() { printf '%s' "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }
start_time=$(now)
printf '%s tier: %d legs, %d at once, make -j %d each (%d cores, %d MB free)\n' \
    "$tier" "${#leg_names[@]}" "$legs_at_once" "$ZELKIT_JOBS" "$cores" "$free_mb"
for name in "${leg_names[@]}"; do
    leg_state[$name]=waiting
    rm -f "build/ci/$name.log" "build/ci/$name.cpu"
done

# Runs one leg (in a subshell of its own) and writes the processor seconds
# it used, user and system, to build/ci/LEG.cpu.  The command runs in the
# background and is waited for, so that errexit holds inside it.
run_leg() (
    local status=0 cpu
    (eval "${leg_command[$1]}") &
    wait "$!" || status=$?
    # times, not $(times): a command substitution's subshell has no children.
    times >"build/ci/$1.cpu"
    cpu=$(tail -n 1 "build/ci/$1.cpu")
    awk -v t="$cpu" 'BEGIN {
        split(t, f, /[ms ]+/); printf "%.0f\n", f[1] * 60 + f[2] + f[3] * 60 + f[4] }' >"build/ci/$1.cpu"
    exit "$status"
)

# Starts every waiting leg whose dependency has passed while slots are free;
# skips those whose dependency failed.
start_ready() {
    local name after ready
    for name in "${leg_names[@]}"; do
        [[ ${leg_state[$name]} == waiting ]] || continue
        ready=1
        for after in ${leg_after[$name]}; do
            case "${leg_state[$after]:-passed}" in
                passed) ;;
                failed | skipped) ready=skip ;;
                *) [[ $ready == skip ]] || ready=0 ;;
            esac
        done
        if [[ $ready == skip ]]; then
            leg_state[$name]=skipped
            leg_seconds[$name]=0
            continue
        fi
        [[ $ready -eq 1 ]] || continue
        ((running < legs_at_once)) || return 0
        leg_started[$name]=$(now)
        run_leg "$name" >"build/ci/$name.log" 2>&1 </dev/null &
        leg_of_pid[$!]=$name
        leg_state[$name]=running
        running=$((running + 1))
        printf '[%4s s] %-12s started\n' "$(elapsed "$start_time" "$(now)")" "$name"
    done
}

start_ready
while ((running > 0)); do
    status=0
    wait -n -p pid || status=$?
    name=${leg_of_pid[$pid]}
    running=$((running - 1))
    leg_seconds[$name]=$(elapsed "${leg_started[$name]}" "$(now)")
    if [[ $status -eq 0 ]]; then leg_state[$name]=passed; else leg_state[$name]=failed; fi
    printf '[%4s s] %-12s %s in %s s\n' "$(elapsed "$start_time" "$(now)")" "$name" "${leg_state[$name]}" "${leg_seconds[$name]}"
    start_ready
done

# --- The report.
failed=0
for name in "${leg_names[@]}"; do
    [[ ${leg_state[$name]} == passed ]] || failed=1
    if [[ ${leg_state[$name]} == failed ]]; then
        printf '\n== %s FAILED; the end of build/ci/%s.log:\n' "$name" "$name"
        tail -n 40 "build/ci/$name.log"
    fi
done
if [[ -f build/ci/fuzz.log && ${leg_state[fuzz]:-} == passed ]]; then
    printf '\n'
    grep '^fuzz .* per second' build/ci/fuzz.log || true
fi
{
    printf '\n%-12s %8s %8s  %s\n' leg seconds cpu-s result
    printf '%-12s %8s %8s  %s\n' setup "$deps_seconds" - "scripts/deps.sh quick, before the legs"
    for name in "${leg_names[@]}"; do
        printf '%-12s %8s %8s  %s\n' "$name" "${leg_seconds[$name]:--}" \
            "$(cat "build/ci/$name.cpu" 2>/dev/null || echo -)" "${leg_state[$name]}"
    done
    printf '%-12s %8s %8s  %s\n' total "$(elapsed "$start_time" "$(now)")" - \
        "$([[ $failed -eq 0 ]] && echo 'all passed' || echo FAILED)"
} | tee build/ci/summary.txt
exit "$failed"
