# shellcheck shell=bash
# The test command's leg runner, sourced by scripts/test.sh after
# scripts/common.sh (and by the scripts' own check, on a table of its own).
#
#   leg NAME [--quick] [--after LEG]... [--timeout SECONDS] COMMAND [ARGUMENT]...
#
# registers a leg: COMMAND (a program or a shell function of the caller)
# runs from the project root in a subshell of its own with errexit on, its
# output in $legs_dir/NAME.log.  --quick puts it in the quick tier too;
# --after holds it back until LEG has passed (and skips it when LEG failed
# or timed out); --timeout gives it SECONDS instead of $legs_timeout.  In
# the full tier every leg but $legs_first (when set) also waits for that
# one.  Legs start in the order listed as slots free up.
#
#   legs_share      works out legs_at_once and zk_jobs (exported as
#                   ZELKIT_JOBS) from the cores, the free memory and
#                   ZELKIT_LEGS / ZELKIT_JOBS, and prints what it chose
#   legs_run        runs the registered legs, then prints the failing legs'
#                   log ends and the table of each leg's time and result
#                   (also in $legs_dir/summary.txt); returns 1 when any leg
#                   failed, timed out or was skipped
#
# A leg that outlives its timeout is ended, its whole process group (SIGTERM,
# then SIGKILL 15 s later), and reported as timed out with the end of its
# log; the other legs go on, and the table follows as usual.

legs_tier=${legs_tier:-full}
legs_dir=${legs_dir:-build/ci}
legs_timeout=${legs_timeout:-900}
legs_first=${legs_first:-}
leg_names=()
declare -A leg_command leg_after leg_timeout

leg() {
    local name=$1 quick=0 after="" seconds=$legs_timeout
    shift
    while [[ "${1:-}" == --* ]]; do
        case "$1" in
            --quick) quick=1; shift ;;
            --after) after+=" $2"; shift 2 ;;
            --timeout) seconds=$(zk_count "leg $name: --timeout" "$2") || exit 2; shift 2 ;;
            *) zk_log "leg $name: unknown option $1"; exit 2 ;;
        esac
    done
    [[ $legs_tier == full || $quick -eq 1 ]] || return 0
    [[ $quick -eq 1 || -z "$legs_first" || $name == "$legs_first" ]] || after+=" $legs_first"
    leg_names+=("$name")
    leg_command[$name]=$(printf '%q ' "$@")
    leg_after[$name]=$after
    leg_timeout[$name]=$seconds
}

# About one leg per three cores runs at once, never fewer than two, and each
# gets half again its even share of make jobs, so the serial stretches of
# one leg (configuring, valgrind, wine, downloads) leave no core idle.  A
# compiler of the sanitizer or GoogleTest sources takes up to half a
# gigabyte: the jobs of all the legs at once stay within four fifths of the
# memory free now, by fewer jobs first, then fewer legs; a count given in
# ZELKIT_LEGS or ZELKIT_JOBS is kept as given (more legs than the tier has
# are capped at that number, with a line that says so).
legs_share() {
    local cores count=${#leg_names[@]} free_mb jobs explicit_legs=0 explicit_jobs=0
    cores=$(nproc)
    free_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
    if [[ -n "${ZELKIT_LEGS:-}" ]]; then
        legs_at_once=$(zk_count ZELKIT_LEGS "$ZELKIT_LEGS") || exit 2
        explicit_legs=1
        if ((legs_at_once > count)); then
            zk_log "ZELKIT_LEGS=$legs_at_once: capped at $count, the number of legs in the $legs_tier tier"
            legs_at_once=$count
        fi
    else
        legs_at_once=$(((cores + 2) / 3))
        ((legs_at_once < 2)) && legs_at_once=2
        ((legs_at_once > 6)) && legs_at_once=6
        ((legs_at_once > count)) && legs_at_once=$count
    fi
    if [[ -n "${ZELKIT_JOBS:-}" ]]; then
        jobs=$zk_jobs
        explicit_jobs=1
    else
        jobs=$(((3 * cores + 2 * legs_at_once - 1) / (2 * legs_at_once)))
        ((jobs < 2)) && jobs=2
    fi
    while ((legs_at_once * jobs * 512 > free_mb * 4 / 5 && jobs > 1 && !explicit_jobs)); do
        jobs=$((jobs - 1))
    done
    while ((legs_at_once * jobs * 512 > free_mb * 4 / 5 && legs_at_once > 1 && !explicit_legs)); do
        legs_at_once=$((legs_at_once - 1))
    done
    if ((legs_at_once * jobs * 512 > free_mb * 4 / 5)); then
        zk_log "note: $legs_at_once legs of $jobs jobs may need more than the $free_mb MB free (512 MB a job)"
    fi
    zk_jobs=$jobs
    export ZELKIT_JOBS=$jobs
    printf '%s tier: %d legs, %d at once, make -j %d each (%d cores, %d MB free)\n' \
        "$legs_tier" "$count" "$legs_at_once" "$zk_jobs" "$cores" "$free_mb"
}

# Runs one leg in a process group of its own (so that a timeout ends all of
# it) and writes the processor seconds it used, user and system, to
# $legs_dir/LEG.cpu.  The command runs in the background and is waited for,
# so that errexit holds inside it.
legs_run_one() (
    local name=$1 status=0 group cpu
    set -m
    (eval "${leg_command[$name]}") &
    group=$!
    set +m
    echo "$group" >"$legs_dir/$name.group"
    legs_watch "$name" "$group" &
    local watch=$!
    wait "$group" || status=$?
    wait "$watch" || true
    # times, not $(times): a command substitution's subshell has no children.
    times >"$legs_dir/$name.cpu"
    cpu=$(tail -n 1 "$legs_dir/$name.cpu")
    awk -v t="$cpu" 'BEGIN {
        split(t, f, /[ms ]+/); printf "%.0f\n", f[1] * 60 + f[2] + f[3] * 60 + f[4] }' >"$legs_dir/$name.cpu"
    exit "$status"
)

# legs_watch NAME GROUP: returns as GROUP's leader ends, or, when the leg's
# time is up first, marks it timed out and ends its process group.
legs_watch() {
    local name=$1 group=$2 seconds=${leg_timeout[$1]}
    timeout "$seconds" tail --pid="$group" -f /dev/null && return 0
    kill -0 -- "-$group" 2>/dev/null || return 0
    echo "$seconds" >"$legs_dir/$name.timeout"
    printf '\n== %s: timed out after %s s; ending it\n' "$name" "$seconds"
    kill -TERM -- "-$group" 2>/dev/null || return 0
    # Until every process of the group is gone, not only its leader.
    for _ in $(seq 150); do
        kill -0 -- "-$group" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL -- "-$group" 2>/dev/null || true
}

# Ends every running leg's process group: on an interrupt of the runner.
legs_stop() {
    local name
    for name in "${leg_names[@]}"; do
        [[ ${leg_state[$name]:-} == running && -f "$legs_dir/$name.group" ]] &&
            kill -TERM -- "-$(<"$legs_dir/$name.group")" 2>/dev/null
    done
    return 0
}

# Starts every waiting leg whose dependencies have passed while slots are
# free; skips those whose dependency failed.
legs_start_ready() {
    local name after ready
    for name in "${leg_names[@]}"; do
        [[ ${leg_state[$name]} == waiting ]] || continue
        ready=1
        for after in ${leg_after[$name]}; do
            case "${leg_state[$after]:-passed}" in
                passed) ;;
                failed | "timed out" | skipped) ready=skip ;;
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
        leg_started[$name]=$EPOCHREALTIME
        legs_run_one "$name" >"$legs_dir/$name.log" 2>&1 </dev/null &
        leg_of_pid[$!]=$name
        leg_state[$name]=running
        running=$((running + 1))
        printf '[%4s s] %-20s started\n' "$(zk_seconds "$legs_start")" "$name"
    done
}

legs_run() {
    local name status pid failed=0
    declare -gA leg_state leg_seconds leg_started leg_of_pid
    running=0
    legs_start=$EPOCHREALTIME
    mkdir -p "$legs_dir"
    for name in "${leg_names[@]}"; do
        leg_state[$name]=waiting
        rm -f "$legs_dir/$name".{log,cpu,group,timeout}
    done
    trap 'legs_stop; exit 130' INT TERM
    legs_start_ready
    while ((running > 0)); do
        status=0
        wait -n -p pid || status=$?
        name=${leg_of_pid[$pid]}
        running=$((running - 1))
        leg_seconds[$name]=$(zk_seconds "${leg_started[$name]}")
        if [[ -f "$legs_dir/$name.timeout" ]]; then
            leg_state[$name]="timed out"
        elif [[ $status -eq 0 ]]; then
            leg_state[$name]=passed
        else
            leg_state[$name]=failed
        fi
        printf '[%4s s] %-20s %s in %s s\n' "$(zk_seconds "$legs_start")" "$name" "${leg_state[$name]}" \
            "${leg_seconds[$name]}"
        legs_start_ready
    done
    trap - INT TERM

    for name in "${leg_names[@]}"; do
        [[ ${leg_state[$name]} == passed ]] || failed=1
        case "${leg_state[$name]}" in
            failed) printf '\n== %s FAILED; the end of %s/%s.log:\n' "$name" "$legs_dir" "$name" ;;
            "timed out")
                printf '\n== %s TIMED OUT after %s s; the end of %s/%s.log:\n' \
                    "$name" "$(<"$legs_dir/$name.timeout")" "$legs_dir" "$name"
                ;;
            *) continue ;;
        esac
        tail -n 40 "$legs_dir/$name.log"
    done
    # What a caller prints between the log ends and the table.
    if declare -F legs_report >/dev/null; then legs_report; fi
    {
        printf '\n%-20s %8s %8s  %s\n' leg seconds cpu-s result
        if declare -F legs_table_head >/dev/null; then legs_table_head; fi
        for name in "${leg_names[@]}"; do
            printf '%-20s %8s %8s  %s\n' "$name" "${leg_seconds[$name]:--}" \
                "$(cat "$legs_dir/$name.cpu" 2>/dev/null || echo -)" "${leg_state[$name]}"
        done
        printf '%-20s %8s %8s  %s\n' total "$(zk_seconds "$legs_start")" - \
            "$([[ $failed -eq 0 ]] && echo 'all passed' || echo FAILED)"
    } | tee "$legs_dir/summary.txt"
    return "$failed"
}
