#!/usr/bin/env bash
# Runs a program under valgrind memcheck, failing on any error and on any
# byte left allocated.
# usage: scripts/memcheck.sh PROGRAM [ARGUMENT]...
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
exec valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
    --errors-for-leak-kinds=all "$@"
