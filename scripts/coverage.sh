#!/usr/bin/env bash
# The coverage leg: the coverage preset (a Debug build instrumented for
# gcov, the gcov runtime on every link), every test that runs code of this
# build, then gcovr's report of the lines and branches of src/, written to
# build/coverage/coverage/:
#
#   index.html     the report, every file line by line (open it in a browser)
#   summary.txt    the totals, per file, and every line and branch that no
#                  test took and no exclusion mark covers
#   coverage.json  gcovr's data, each header counted once
#
# The totals printed are the library's (src/ without the test program's
# harness in src/test/) and the harness's.  The leg fails when any line or
# branch of src/, src/test/ included, is neither taken nor marked with one
# of gcovr's exclusion comments (GCOVR_EXCL_LINE, GCOVR_EXCL_BR_LINE,
# GCOVR_EXCL_START/STOP, each with its reason beside it), and when a mark
# has no reason; those are listed.
#
# usage: scripts/coverage.sh [--report-only]
#   --report-only  reads the counts of the last run again, without building
#                  or testing (after running single tests by hand, say)
set -euo pipefail
. "$(dirname "$0")/common.sh"
cd "$zk_root"

report_only=0
case "${1:-}" in
    --report-only) report_only=1 ;;
    "") ;;
    *) echo "usage: $0 [--report-only]" >&2; exit 2 ;;
esac

bash scripts/deps.sh coverage
build=build/coverage
out=$build/coverage

# Tests that run no code of this build: those labelled headers and
# compile-fail compile, the subproject consumers build a zelkit of their
# own, uninstrumented, the documentation checks read text (all but the
# quick start, labelled consumer too, which runs a game linked against the
# instrumented archive), the configure check stops at configuring, the
# retry runner's check runs a script.  Everything else runs: the suites,
# the program, the link test, the install consumers, the quick start, the
# examples.
not_counted_labels='^(headers|compile-fail|subproject|docs)$'
not_counted='^(configure|tries)\.'

if [[ $report_only -eq 0 ]]; then
    cmake --preset coverage "${zk_werror[@]}" "${zk_no_debug_info[@]}" >/dev/null
    cmake --build --preset coverage -j "$zk_jobs"
    # Counts of an earlier run would add up with this one's.
    find "$build" -name '*.gcda' -delete
    ctest --preset coverage -j "$zk_jobs" -LE "$not_counted_labels" -E "$not_counted"
    ctest --preset coverage -L '^docs$' -L '^consumer$'
fi

mkdir -p "$out"
# The headers are compiled both from src/ and through the build tree's
# links in $build/include/zelkit/: gcovr reads both, the script names each
# by its file in src/, and gcovr, reading that back, adds the two up.
# Branches the compiler adds for exceptions (the library throws none, its
# callers' callbacks are C) and those on lines without code are left out.
gcovr --root . --filter 'src/' --filter "$build/include/" \
    --exclude-throw-branches --exclude-unreachable-branches \
    -j "$zk_jobs" --json "$out/raw.json" "$build"
python3 scripts/coverage_report.py resolve "$out/raw.json" "$out/resolved.json"
gcovr --root . --add-tracefile "$out/resolved.json" --json "$out/coverage.json" \
    --html-details "$out/index.html" --html-title "zelkit: lines and branches of src/"
rm -f "$out/raw.json" "$out/resolved.json"
python3 scripts/coverage_report.py summary "$out/coverage.json" "$out/summary.txt"
