#!/usr/bin/env bash
# The default build's suites in the two other forms of the library's
# messages, UTF-8 and English: each configured from the default preset with
# ZELKIT_MESSAGES into build/messages-<form>, built and tested.  The default
# form, Shift_JIS, is the default build itself.
#
# usage: scripts/test-messages.sh [utf-8|english]... [-- CMAKE-ARGUMENT...]
#
# The forms named, both when none is (the test command runs each as a leg
# of its own); the cmake arguments after -- go to every configure.  Stops
# at the first failure with a non-zero status.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
cd "$zk_root"

forms=()
while (($#)); do
    case "$1" in
        utf-8 | english) forms+=("$1"); shift ;;
        --) shift; break ;;
        *) echo "usage: $0 [utf-8|english]... [-- CMAKE-ARGUMENT...]" >&2; exit 2 ;;
    esac
done
((${#forms[@]})) || forms=(utf-8 english)

for form in "${forms[@]}"; do
    build=build/messages-$form
    zk_section "build and test: default preset, messages in $form ($build)"
    # Unoptimised and without debug information: a message's bytes do not
    # depend on either, the default leg builds optimised code with warnings
    # that need the optimiser, and this build compiles in about 0.4 of the
    # default's time.
    cmake --preset default -B "$build" -DZELKIT_MESSAGES="$form" -DCMAKE_BUILD_TYPE=Debug \
        "${zk_no_debug_info[@]}" "${zk_werror[@]}" "$@" >/dev/null
    cmake --build "$build" -j "$zk_jobs"
    # The subproject and quick-start consumers configure zelkit afresh in the
    # default form, and the header and docs checks read no message: the
    # default leg runs them, so here they would only repeat it.
    ctest --test-dir "$build" -j "$zk_jobs" --output-on-failure -LE '^(subproject|docs|headers)$'
done
