#!/usr/bin/env bash
# Rewrites a path as another in every text file under a directory: what a
# copied install prefix needs, whose .pc files, CMake files and *-config
# scripts name the directory it was installed into.
#
# usage: scripts/relocate.sh FROM TO DIR
#
# FROM is matched as it is written (a "." is a dot, not any character), and
# TO is put in as it is written.  Binary files are left alone.  One line on
# standard error says how many files were rewritten, or that no file under
# DIR names FROM (a relocatable build): both are a success.  Fails, with a
# message, when DIR cannot be read or a file cannot be rewritten.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"

[[ $# -eq 3 && -n "$1" ]] || { echo "usage: $0 FROM TO DIR" >&2; exit 2; }
from=$1 to=$2 dir=$3
[[ -d "$dir" ]] || zk_die "no directory $dir"

status=0
list=$(grep -rlIF -e "$from" -- "$dir") || status=$?
if ((status == 1)); then
    zk_log "no file under $dir names $from: nothing to rewrite"
    exit 0
fi
((status == 0)) || zk_die "could not search $dir (grep status $status)"
mapfile -t files <<<"$list"
# \Q...\E: the text of FROM, not a pattern; the replacement is a plain string.
FROM=$from TO=$to perl -pi -e 's/\Q$ENV{FROM}\E/$ENV{TO}/g' -- "${files[@]}"
zk_log "rewrote $from as $to in ${#files[@]} file(s) under $dir"
