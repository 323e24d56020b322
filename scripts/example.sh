#!/usr/bin/env bash
# Builds the SDL example zelkit-sprites and runs it with the arguments given
# (--renderer, --frames N, --max N, --check, --save FILE.bmp, --save-frame K;
# none opens a window until Esc).  Works from a fresh clone: installs what is missing,
# configures the program preset (no GoogleTest needed) and builds the
# example alone.  Relative paths in the arguments are the caller's; the
# program's exit status is this script's.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
bash "$zk_root/scripts/deps.sh" program
(
    cd "$zk_root"
    cmake --preset program >/dev/null
    cmake --build --preset program --target zelkit-sprites -j "$zk_jobs" >/dev/null
)
exec "$zk_root/build/program/examples/zelkit-sprites" "$@"
