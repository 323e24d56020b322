#!/usr/bin/env bash
# The scripts' own check (the test command's `scripts` leg): the faults the
# scripts once had, each on a scratch directory, and the leg runner's
# timeout.  Prints "ok CASE" or "FAIL CASE: why" a case; the status is 1
# when any case failed.
#
# usage: bash tests/scripts/check.sh
set -euo pipefail
# shellcheck source=../../scripts/common.sh
. "$(dirname "$0")/../../scripts/common.sh"
cd "$zk_root"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelkit-scripts.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
pass() { echo "ok $1"; }
fail() {
    echo "FAIL $1: $2"
    failures=$((failures + 1))
}

# expect CASE STATUS TEXT COMMAND...: COMMAND ends with STATUS and its
# output (standard output and error together) holds TEXT.
expect() {
    local name=$1 want=$2 text=$3 status=0 output
    shift 3
    output=$("$@" 2>&1) || status=$?
    if ((status != want)); then
        fail "$name" "status $status, not $want; it printed: $output"
    elif ! grep -qF -e "$text" <<<"$output"; then
        fail "$name" "no '$text' in: $output"
    else
        pass "$name"
    fi
}

# --- The shares of the test command: a count that is not one is refused
# with its name, and more legs than the tier has are capped with a line.
legs_full=$(bash scripts/test.sh --dry-run | tail -n +2 | wc -l)
while IFS='|' read -r name variables want text; do
    # shellcheck disable=SC2086 # the variables are words, unquoted on purpose
    expect "shares: $name" "$want" "$text" env $variables bash scripts/test.sh --dry-run
done <<EOF
ZELKIT_LEGS=abc refused|ZELKIT_LEGS=abc|2|test.sh: ZELKIT_LEGS is a whole number from 1 up, not 'abc'
ZELKIT_LEGS=0 refused|ZELKIT_LEGS=0|2|test.sh: ZELKIT_LEGS is a whole number from 1 up, not '0'
ZELKIT_LEGS=64 capped|ZELKIT_LEGS=64|0|test.sh: ZELKIT_LEGS=64: capped at $legs_full, the number of legs in the full tier
ZELKIT_LEGS=2 kept|ZELKIT_LEGS=2 ZELKIT_JOBS=3|0|full tier: $legs_full legs, 2 at once, make -j 3 each ($(nproc) cores,
ZELKIT_JOBS=2x refused|ZELKIT_JOBS=2x|1|test.sh: ZELKIT_JOBS is a whole number from 1 up, not '2x'
EOF

# --- relocate.sh: a prefix whose files name no path of the build (a
# relocatable build) is a success with a line that says so; a path is
# matched and put in as written, not as a sed pattern or replacement.
from=$scratch/cache/sdl-1.2
mkdir -p "$scratch/none/lib" "$scratch/some/lib/pkgconfig"
echo "prefix=\${pcfiledir}/../.." >"$scratch/none/lib/sdl.pc"
expect "relocate: no file names the path" 0 \
    "relocate.sh: no file under $scratch/none names $from: nothing to rewrite" \
    bash scripts/relocate.sh "$from" "$scratch/none" "$scratch/none"
printf 'prefix=%s\nlibdir=%s/lib\nother=%s\n' "$from" "$from" "${from%.2}x2" >"$scratch/some/lib/pkgconfig/sdl.pc"
to='/opt/a|b&c\1'
expect "relocate: the path rewritten" 0 \
    "relocate.sh: rewrote $from as $to in 1 file(s) under $scratch/some" \
    bash scripts/relocate.sh "$from" "$to" "$scratch/some"
wanted=$(printf 'prefix=%s\nlibdir=%s/lib\nother=%s\n' "$to" "$to" "${from%.2}x2")
if [[ "$(<"$scratch/some/lib/pkgconfig/sdl.pc")" == "$wanted" ]]; then
    pass "relocate: literal match and replacement"
else
    fail "relocate: literal match and replacement" "got: $(<"$scratch/some/lib/pkgconfig/sdl.pc")"
fi

# --- copy-prefix.sh: a prefix starts as a relocated copy of the build it
# names, is kept while it names the same one, and is made again, with what
# it held gone, from another.
mkdir -p "$scratch/sdl-a/lib" "$scratch/sdl-b/lib"
echo "prefix=$scratch/sdl-a" >"$scratch/sdl-a/lib/a.pc"
echo "prefix=$scratch/sdl-b" >"$scratch/sdl-b/lib/b.pc"
copied=$scratch/prefix
bash scripts/copy-prefix.sh "$scratch/sdl-a" "$copied" 2>/dev/null
touch "$copied/zelkit-was-here"
bash scripts/copy-prefix.sh "$scratch/sdl-a" "$copied" 2>/dev/null
if [[ "$(<"$copied/lib/a.pc")" == "prefix=$copied" && -e "$copied/zelkit-was-here" ]]; then
    pass "copy-prefix: copied, relocated, then kept"
else
    fail "copy-prefix: copied, relocated, then kept" "$(ls -R "$copied")"
fi
bash scripts/copy-prefix.sh "$scratch/sdl-b" "$copied" 2>/dev/null
if [[ "$(<"$copied/lib/b.pc")" == "prefix=$copied" && ! -e "$copied/lib/a.pc" && ! -e "$copied/zelkit-was-here" ]]; then
    pass "copy-prefix: made again from another build"
else
    fail "copy-prefix: made again from another build" "$(ls -R "$copied")"
fi

# --- The leg runner: a leg past its timeout is ended and reported as such
# with the end of its log, the legs that wait for it are skipped, the
# others run, and the table follows.
cat >"$scratch/legs.sh" <<EOF
set -euo pipefail
. scripts/common.sh
legs_dir=$scratch/ci
legs_timeout=60
. scripts/legs.sh
hang() { echo "about to hang"; sleep 300; }
leg hangs --timeout 2 hang
leg after --after hangs true
leg passes true
ZELKIT_LEGS=3 legs_share
legs_run
EOF
start=$EPOCHREALTIME
status=0
output=$(bash "$scratch/legs.sh" 2>&1) || status=$?
seconds=$(zk_seconds "$start")
if ((status != 1)); then
    fail "legs: timeout" "status $status, not 1: $output"
elif ((seconds > 30)); then
    fail "legs: timeout" "took $seconds s for a 2 s timeout"
elif ! grep -qF "== hangs TIMED OUT after 2 s; the end of $scratch/ci/hangs.log:" <<<"$output" ||
    ! grep -qx 'about to hang' <<<"$output" ||
    ! grep -qE '^hangs +[0-9]+ +[0-9-]+  timed out$' <<<"$output" ||
    ! grep -qE '^after +0 +- +skipped$' <<<"$output" ||
    ! grep -qE '^passes +[0-9]+ +[0-9]+  passed$' <<<"$output"; then
    fail "legs: timeout" "report not as expected: $output"
elif kill -0 -- "-$(<"$scratch/ci/hangs.group")" 2>/dev/null; then
    fail "legs: timeout" "the timed-out leg's processes are still running"
else
    pass "legs: timeout"
fi

if ((failures > 0)); then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases passed"
