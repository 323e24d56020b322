#!/usr/bin/env bash
# The ThreadSanitizer leg: every suite built with clang's -fsanitize=thread
# and run, the four-thread test among them.  Any report is a failure
# (halt_on_error in the test preset's TSAN_OPTIONS).  The SDL glue's suite
# runs too: SDL's offscreen video starts no thread of its own there.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
cd "$zk_root"
cmake --preset tsan "${zk_werror[@]}" >/dev/null
cmake --build --preset tsan -j "$zk_jobs"
ctest --preset tsan -j "$zk_jobs"
