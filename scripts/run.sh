#!/usr/bin/env bash
# Builds zelkit-test and runs it: the report goes to standard output and the
# program's exit status is this script's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh program
cmake --preset program >/dev/null
cmake --build --preset program --target zelkit-test -j "$(nproc)" >/dev/null
exec ./build/program/zelkit-test
