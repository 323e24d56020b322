#!/usr/bin/env bash
# Builds zelkit-test and runs it: the report goes to standard output and the
# program's exit status is this script's.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
cd "$zk_root"
bash scripts/deps.sh program
cmake --preset program >/dev/null
cmake --build --preset program --target zelkit-test -j "$zk_jobs" >/dev/null
exec ./build/program/zelkit-test
