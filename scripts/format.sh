#!/usr/bin/env bash
# Formats the tree's C and C++ sources with clang-format and .clang-format.
# usage: scripts/format.sh          rewrite the files in place
#        scripts/format.sh --check  change nothing; fail, naming each file and
#                                   line, when a file is not formatted
# The files are the *.h, *.c and *.cpp that git tracks or would track (build
# directories are ignored); outside a git checkout, those under the tree but
# not under build/.  Layout can differ between clang-format releases: the
# one Debian ships (scripts/deps.sh) is the reference.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
cd "$zk_root"

mode=(-i)
case "${1:-}" in
    "") ;;
    --check) mode=(--dry-run --Werror) ;;
    *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.c' '*.cpp')
else
    mapfile -t files < <(find . -path ./build -prune -o -type f \( -name '*.h' -o -name '*.c' -o -name '*.cpp' \) -print)
fi
[[ ${#files[@]} -eq 0 ]] && exit 0

# A file that was deleted but is still listed is skipped.
existing=()
for file in "${files[@]}"; do
    [[ -f "$file" ]] && existing+=("$file")
done
clang-format --style=file "${mode[@]}" "${existing[@]}"
