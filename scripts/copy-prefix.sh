#!/usr/bin/env bash
# Starts an install prefix as a copy of another: what the prefixes for a
# game of one's own begin as (SDL's build, from the cache), before zelkit
# is installed over them.
#
# usage: scripts/copy-prefix.sh FROM PREFIX
#
# Unless PREFIX was copied from FROM already (PREFIX/share/zelkit/sdl-build
# names it), PREFIX is removed, FROM copied into it, and the paths in its
# text files (.pc files, CMake files, *-config scripts) turned from FROM's
# to PREFIX's (scripts/relocate.sh).  Exits 0 when PREFIX is such a copy,
# whether made now or before; the caller locks PREFIX against other runs.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"

[[ $# -eq 2 && -d "$1" && -n "$2" ]] || { echo "usage: $0 FROM PREFIX (FROM a directory)" >&2; exit 2; }
from=$1 prefix=$2
origin=$prefix/share/zelkit/sdl-build
[[ "$(cat "$origin" 2>/dev/null)" == "$from" ]] && exit 0
rm -rf "$prefix"
mkdir -p "$prefix/share/zelkit"
cp -a "$from/." "$prefix/"
bash "$zk_root/scripts/relocate.sh" "$from" "$prefix" "$prefix"
echo "$from" >"$origin"
