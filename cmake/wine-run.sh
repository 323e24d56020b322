#!/bin/sh
# Runs a Windows program under wine, headless and quiet.
# usage: wine-run.sh <default prefix> <dll dir>... -- <program> [<arg>...]
# The DLL directories go before any WINEPATH already set.  WINEPREFIX, when
# set, wins over the default prefix; WINEDEBUG defaults to -all, so wine's
# own diagnostics do not mix with the program's output.
set -eu
prefix=$1
shift
path=
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    path="${path}Z:$(printf '%s' "$1" | tr / '\\');"
    shift
done
[ "$#" -gt 0 ] && shift
export WINEPREFIX="${WINEPREFIX:-$prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPATH="${path}${WINEPATH:-}"
exec wine "$@"
