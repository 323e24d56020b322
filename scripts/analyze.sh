#!/usr/bin/env bash
# Static analysis of src/: clang-tidy with the checked-in .clang-tidy files
# (on the default build's compile_commands.json), then cppcheck.  Any finding
# fails the run.  Checks left out are listed, each with its reason, in
# .clang-tidy and src/test/.clang-tidy; cppcheck runs with none suppressed.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
cd "$zk_root"

if [[ ! -f build/default/compile_commands.json ]]; then
    cmake --preset default >/dev/null
fi

mapfile -t sources < <(find src -name '*.cpp' | sort)

printf 'clang-tidy: %d files\n' "${#sources[@]}"
# One clang-tidy per file, in parallel; its "N warnings generated" counts
# only tell of the checks left out, in headers outside src/.
tidy() { clang-tidy -p build/default --quiet "$1" 2> >(grep -v 'warnings generated\.$' >&2); }
export -f tidy
printf '%s\n' "${sources[@]}" | xargs -P "$zk_jobs" -I{} bash -c 'tidy "$1"' _ {}

# The includes are the library's own; the C library's and SDL's headers are
# not given, so cppcheck checks this code and not theirs.
printf 'cppcheck: src/\n'
cppcheck --quiet --error-exitcode=1 --inconclusive \
    --enable=warning,style,performance,portability \
    --std=c++17 --language=c++ \
    -I src/core -I src/containers -I src/pool -I src/geometry -I src/test \
    src
echo "analysis clean"
