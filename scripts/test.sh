#!/usr/bin/env bash
# The test command, in two tiers.
#
# usage: scripts/test.sh [--quick] [--dry-run]
#
# --quick   the edit loop: the format check, the default build and the
#           sanitizer build, each with every test.
# no flag   everything (what CI runs through .ci/run): the quick tier, then
#           the default build with the messages in UTF-8 and in English,
#           the ThreadSanitizer build,
#           valgrind memcheck, the README's example commands, the 32-bit
#           build, the SDL3 builds, the portable paths, the Windows builds
#           under wine, the web build under node and headless Chromium,
#           the fuzzers, the coverage of src/ (every line and
#           branch taken or marked), the static analysis, every benchmark
#           once (they must build and run; their times are not judged) and
#           the scripts' own check.
# --dry-run runs nothing: prints the shares chosen and each leg of the tier
#           with its timeout, what it waits for and its command.
#
# The work is cut into legs, listed in the table at the end of this file
# and run by scripts/legs.sh.  Legs that do not depend on each other run
# side by side, as many at once as the cores and the memory allow; each
# writes everything it prints to build/ci/LEG.log and has a timeout.  At the
# end a table gives each leg's time and result, with the end of every
# failing or timed-out leg's log.  A failing leg does not stop the others;
# the status is non-zero when any leg failed, timed out, or was skipped
# because a leg it needs did not pass.
#
# ZELKIT_LEGS (legs at once) and ZELKIT_JOBS (make -j and ctest -j of each
# leg) override the shares worked out from nproc and the free memory.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
cd "$zk_root"

usage() {
    echo "usage: $0 [--quick] [--dry-run]" >&2
    exit 2
}
tier=full
dry_run=0
for argument in "$@"; do
    case "$argument" in
        --quick) tier=quick ;;
        --dry-run) dry_run=1 ;;
        *) usage ;;
    esac
done

# What the quick tier needs comes first; the rest of the full tier's
# packages install as a leg of their own (every leg outside the quick tier
# waits for it), so downloading and unpacking overlap the first builds.
deps_start=$EPOCHREALTIME
((dry_run)) || bash scripts/deps.sh quick
deps_seconds=$(zk_seconds "$deps_start")

# --- The legs' bodies.  Each runs in a subshell of its own with errexit on,
# with its output in its log; zk_jobs (and ZELKIT_JOBS, for the scripts it
# runs) is its share of the cores.

# Configures, builds and tests one preset with every test.
build_and_test() {
    local preset=$1
    cmake --preset "$preset" "${zk_werror[@]}" >/dev/null
    cmake --build --preset "$preset" -j "$zk_jobs"
    ctest --preset "$preset" -j "$zk_jobs"
}

# The suites that run in one process, under memcheck too: the faults they
# provoke (callbacks into their own array, interior pool frees, lost
# messages) must leave no error and no block behind.  The SDL glue's suite
# brings up SDL's video, whose D-Bus connection stays reachable until exit:
# only blocks lost for good count there.  The runs go side by side, the
# unit suites cut into one GoogleTest shard a job (each shard is a process
# of its own, checked for leaks at its exit); each run's errors go to a log
# of its own, printed in order once all have ended.
memcheck_build() {
    local build=$1 logs=$1/memcheck shard suite i failed=0
    local names=() pids=()
    mkdir -p "$logs"
    # memcheck_start NAME COMMAND...: one run in the background.
    memcheck_start() {
        "${@:2}" >"$logs/$1.log" 2>&1 &
        names+=("$1")
        pids+=("$!")
    }
    memcheck_start zelkit-test bash scripts/memcheck.sh "$build/zelkit-test"
    for ((shard = 0; shard < zk_jobs; shard++)); do
        GTEST_TOTAL_SHARDS=$zk_jobs GTEST_SHARD_INDEX=$shard memcheck_start "zelkit_unit_tests-$shard" \
            bash -c 'bash scripts/memcheck.sh "$@" >/dev/null' _ "$build/tests/zelkit_unit_tests" --gtest_brief=1
    done
    for suite in zelkit_dirty_rect_case_test zelkit_set_error_runtime_test; do
        memcheck_start "$suite" bash -c 'bash scripts/memcheck.sh "$@" >/dev/null' _ "$build/tests/$suite" --gtest_brief=1
    done
    memcheck_start zelkit_sdl_test bash -c 'valgrind --quiet --error-exitcode=99 --leak-check=full \
        --errors-for-leak-kinds=definite,indirect "$@" >/dev/null' _ "$build/tests/zelkit_sdl_test" --gtest_brief=1
    for i in "${!pids[@]}"; do
        if wait "${pids[$i]}"; then
            echo "memcheck: $build ${names[$i]}: clean"
        else
            echo "memcheck: $build ${names[$i]}: FAILED"
            failed=1
        fi
        cat "$logs/${names[$i]}.log"
    done
    return "$failed"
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
# the suites compile: every test runs but those labelled headers and
# compile-fail, which compile no library code, so the default build has
# checked them already.
portable_leg() {
    cmake --preset portable "${zk_werror[@]}" "${zk_no_debug_info[@]}" >/dev/null
    cmake --build --preset portable -j "$zk_jobs"
    ctest --preset portable -j "$zk_jobs" -LE '^(headers|compile-fail)$'
}

# The fuzzers run side by side, each for a bounded time from its seed
# corpus (new finds go to build/fuzz/corpus/, failing inputs to
# build/fuzz/artifacts/); a crash or a failed check fails the leg.  Each
# one's pace is its executions per second of the processor time it used
# (user and system, from GNU time), so fuzzers sharing fewer cores than
# there are of them are measured as on a core of their own; with a core
# for each, each is pinned to its own.  A pace below 2,000 a second is
# named, not failed: it depends on the machine.
fuzz_leg() {
    local fuzz_seconds=${ZELKIT_FUZZ_SECONDS:-60}
    local fuzzers=(dirty_rect dirty_grid array pool set_error harness string)
    # The dirty list's work per input grows with its length (a forced merge
    # searches every pair of the list), and libFuzzer lets lengths grow to a
    # few kilobytes over a run; 512 bytes is some fifty additions, past a
    # full list of 32, reaches all the coverage longer inputs do, and keeps
    # the executions per second up.
    # The grid's reference reads every cell at each of an input's first 16
    # reads of the rectangles; 256 bytes is some twenty operations on an
    # area of up to 200 x 50 cells.
    local -A fuzz_options=([dirty_rect]=-max_len=512 [dirty_grid]=-max_len=256)
    build_and_test fuzz
    mkdir -p build/fuzz/artifacts
    local pids=() name i failed=0 runs cpu pace pin=() note
    local cores
    cores=$(nproc)
    for i in "${!fuzzers[@]}"; do
        name=${fuzzers[$i]}
        mkdir -p "build/fuzz/corpus/$name"
        pin=()
        ((cores >= ${#fuzzers[@]})) && pin=(taskset -c "$i")
        # shellcheck disable=SC2086 # the options are words, unquoted on purpose
        "${pin[@]}" /usr/bin/time -f '%U %S' -o "build/fuzz/$name.time" \
            "./build/fuzz/fuzz/fuzz_$name" -max_total_time="$fuzz_seconds" -timeout=10 -print_final_stats=1 \
            ${fuzz_options[$name]:-} -artifact_prefix="build/fuzz/artifacts/$name-" \
            "build/fuzz/corpus/$name" "fuzz/corpus/$name" >"build/fuzz/$name.log" 2>&1 &
        pids+=("$!")
    done
    for i in "${!fuzzers[@]}"; do
        name=${fuzzers[$i]}
        if wait "${pids[$i]}"; then
            runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/$name.log")
            cpu=$(awk '{ printf "%.1f", $1 + $2 }' "build/fuzz/$name.time")
            pace=$(awk -v r="$runs" -v c="$cpu" 'BEGIN { printf "%d", (c > 0 ? r / c : 0) }')
            note=""
            ((pace >= 2000)) || note=", below 2000"
            printf 'fuzz %-10s %s executions in %s cpu-s (%s per second of one core%s), no failure\n' \
                "$name" "$runs" "$cpu" "$pace" "$note"
        else
            printf 'fuzz %-10s FAILED; the end of build/fuzz/%s.log:\n' "$name" "$name"
            tail -n 40 "build/fuzz/$name.log"
            failed=1
        fi
    done
    return "$failed"
}

# Every benchmark once with a tiny time budget: they must build and run.
# Their times are not judged, so they run side by side (the report, which
# reads their results, after them all).
bench_leg() {
    cmake --preset bench "${zk_werror[@]}" >/dev/null
    cmake --build --preset bench -j "$zk_jobs"
    ctest --preset bench -j "$zk_jobs"
}

# --- The table of legs: one line a leg (scripts/legs.sh describes the
# options).  A leg without --timeout has the default, legs_timeout seconds;
# a leg's value bounds it on a cold two-core machine with room to spare.
legs_tier=$tier
legs_first=packages
legs_timeout=900
# shellcheck source=legs.sh
. scripts/legs.sh

leg format --quick --timeout 120 bash scripts/format.sh --check
leg packages --timeout 1800 bash scripts/deps.sh test
leg sanitizers --quick build_and_test sanitizers
leg default --quick build_and_test default
leg web --timeout 1500 bash scripts/web.sh
leg i386 --timeout 1200 i386_leg
leg tsan bash scripts/tsan.sh
leg sdl3 --timeout 1200 bash scripts/sdl3.sh test default
leg windows-x86_64 --timeout 1500 bash scripts/windows.sh x86_64 sdl2
leg windows-i686 --timeout 1500 bash scripts/windows.sh i686 sdl2
leg coverage --timeout 600 bash scripts/coverage.sh
leg fuzz fuzz_leg
leg messages-english bash scripts/test-messages.sh english
leg messages-utf-8 bash scripts/test-messages.sh utf-8
leg windows-i686-sdl3 --timeout 1500 bash scripts/windows.sh i686 sdl3
leg windows-x86_64-sdl3 --timeout 1500 bash scripts/windows.sh x86_64 sdl3
leg portable portable_leg
leg bench bench_leg
leg analysis --after default bash scripts/analyze.sh
leg sdl3-i386 --timeout 1200 bash scripts/sdl3.sh test i386
leg sdl3-sanitizers --timeout 1200 bash scripts/sdl3.sh test sanitizers
leg memcheck --after default memcheck_build build/default
leg example example_commands
leg scripts --timeout 300 bash tests/scripts/check.sh
legs_share
if ((dry_run)); then
    for name in "${leg_names[@]}"; do
        printf '%-20s %5s s  after:%s  %s\n' "$name" "${leg_timeout[$name]}" "${leg_after[$name]:- none}" \
            "${leg_command[$name]}"
    done
    exit 0
fi

# What the table and the report add: the setup's time before the legs, each
# fuzzer's executions per second, the coverage totals (failing or not: a
# failure lists the lines and branches no test took).
legs_table_head() {
    printf '%-20s %8s %8s  %s\n' setup "$deps_seconds" - "scripts/deps.sh quick, before the legs"
}
legs_report() {
    if [[ -f build/ci/fuzz.log && ${leg_state[fuzz]:-} == passed ]]; then
        printf '\n'
        grep '^fuzz .* per second' build/ci/fuzz.log || true
    fi
    if [[ -f build/ci/coverage.log ]]; then
        printf '\n'
        grep '^coverage ' build/ci/coverage.log || true
    fi
}
legs_run
