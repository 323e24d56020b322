# shellcheck shell=bash disable=SC2034 # the variables are for the scripts that source this
# What the scripts share, sourced by each of them (". scripts/common.sh"):
# the bash they need, the project root, the cache, the jobs of a build, the
# warnings-as-errors choice of CI, logging, times, timeouts and the pinned
# Debian sources.  Nothing here runs a build or changes a file; sourcing it
# sets variables and defines functions, all named zk_*.
#
# zk_root    the project root (an absolute path)
# zk_cache   where built dependencies are kept: ${XDG_CACHE_HOME:-~/.cache}/zelkit
# zk_jobs    make -j and ctest -j: ZELKIT_JOBS when set (a whole number from
#            1 up; anything else stops the script with a message), else nproc
# zk_werror  the cmake arguments of the warnings choice: -DZELKIT_WERROR=ON
#            when CI is set in the environment, none otherwise
# zk_no_debug_info
#            the cmake arguments that keep a build type's optimisation
#            without its debug information (below, where it is set)
# zk_unoptimised, zk_dependency_generator, zk_sdl3_options
#            the cmake arguments of the dependencies built from source
#            (below, where they are set)

# wait -n -p (which leg ended) came with bash 5.1, EPOCHREALTIME with 5.0.
if ((BASH_VERSINFO[0] * 100 + BASH_VERSINFO[1] < 501)); then
    printf '%s: needs bash 5.1 or newer (wait -n -p, EPOCHREALTIME); this is bash %s\n' \
        "${0##*/}" "$BASH_VERSION" >&2
    exit 2
fi

zk_root=$(CDPATH='' cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
zk_cache=${XDG_CACHE_HOME:-$HOME/.cache}/zelkit

# zk_log WORD...: one line on standard error, after the script's name.
zk_log() {
    printf '%s: %s\n' "${0##*/}" "$*" >&2
}

# zk_die WORD...: zk_log, then exit with status 1.
zk_die() {
    zk_log "$@"
    exit 1
}

# zk_section WORD...: a heading in a log, a blank line before it.
zk_section() {
    printf '\n== %s\n' "$*"
}

# zk_count NAME VALUE [MAX]: VALUE when it is a whole number from 1 up (to
# MAX when given); otherwise stops the script, saying what NAME must be.
zk_count() {
    local name=$1 value=$2 max=${3:-}
    if [[ ! "$value" =~ ^[0-9]+$ ]] || ((10#$value < 1)); then
        zk_die "$name is a whole number from 1 up, not '$value'"
    fi
    if [[ -n "$max" ]] && ((10#$value > max)); then
        zk_die "$name is at most $max, not $value"
    fi
    echo "$((10#$value))"
}

zk_jobs=$(nproc)
if [[ -n "${ZELKIT_JOBS:-}" ]]; then
    zk_jobs=$(zk_count ZELKIT_JOBS "$ZELKIT_JOBS") || exit 1
fi

zk_werror=()
[[ -n "${CI:-}" ]] && zk_werror=(-DZELKIT_WERROR=ON)

# A build whose failures nobody reads through a debugger, a sanitizer's or
# valgrind's report (the Windows builds under wine, the portable paths, the
# coverage counts, which gcov takes from its own notes) keeps its build
# type's optimisation and drops -g: debug information is some 40% of the
# compile time of a test source.  The others keep it.
zk_no_debug_info=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
    -DCMAKE_C_FLAGS_DEBUG= -DCMAKE_CXX_FLAGS_DEBUG=)

# The dependencies built from source (SDL for Linux and Windows,
# GoogleTest for Windows) are built unoptimised: they serve the tests and
# trying a game, and -O0 halves the compiler's time on them, most of a cold
# run's cost.  NDEBUG stays, so their assertions are those of a release.
zk_unoptimised=("-DCMAKE_C_FLAGS_RELEASE=-O0 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O0 -DNDEBUG")
# They are configured for Ninja: a configure step of SDL is a few hundred
# compile checks, one after another, each a build of its own, which Ninja
# runs in about two thirds of make's time.
zk_dependency_generator=(-G Ninja)

# What zelkit, its tests and the example need of SDL3, on every platform:
# the shared library, video with the offscreen and dummy drivers, window
# surfaces and the software renderer (what the texture glue and the
# example's renderer mode run on), events and timers.  No audio, GPU,
# OpenGL or Vulkan, camera, dialogs, haptics, power or sensors, nor the
# test library, tests, examples or docs.  SDL 3.2 does not link without its
# joystick and HIDAPI subsystems, so those stay, without their HIDAPI
# joystick drivers (its virtual joystick driver stays too: SDL 3.2.10 does
# not link without it).  Each platform's script adds what is its own.
zk_sdl3_options=(-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF
    -DSDL_INSTALL_DOCS=OFF -DSDL_CCACHE=OFF -DSDL_OFFSCREEN=ON -DSDL_DUMMYVIDEO=ON
    -DSDL_AUDIO=OFF -DSDL_RENDER=ON -DSDL_GPU=OFF -DSDL_CAMERA=OFF -DSDL_DIALOG=OFF
    -DSDL_HAPTIC=OFF -DSDL_POWER=OFF -DSDL_SENSOR=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF
    -DSDL_JOYSTICK=ON -DSDL_HIDAPI=ON -DSDL_HIDAPI_JOYSTICK=OFF)

# zk_seconds START [END]: the whole seconds from one EPOCHREALTIME to
# another (END: now).
zk_seconds() {
    awk -v a="$1" -v b="${2:-$EPOCHREALTIME}" 'BEGIN { printf "%.0f", b - a }'
}

# zk_digest WORD...: a short digest of the words, one a line: the part of a
# cache directory's name that changes with what shaped its build.
zk_digest() {
    printf '%s\n' "$@" | sha256sum | cut -c 1-12
}

# zk_timeout SECONDS COMMAND [ARGUMENT]...: runs a program (not a shell
# function) for at most SECONDS, then ends it (SIGTERM, SIGKILL 10 s
# later).  It stays in the caller's process group, so a leg's timeout ends
# it with the rest of the leg.  Returns the program's status, or 124 after
# saying on standard error that it timed out.
zk_timeout() {
    local seconds=$1 status=0
    shift
    timeout --foreground --kill-after=10 "$seconds" "$@" || status=$?
    ((status == 124)) && zk_log "timed out after $seconds s: $*"
    return "$status"
}

# zk_pin PACKAGE: prints "SUITE VERSION", the Debian suite and version of
# the source package the scripts build PACKAGE from, as scripts/sources.txt
# pins them; fails with a message when the file names no such package.
zk_pin() {
    local pin
    pin=$(awk -v package="$1" '$1 == package { print $2, $3; exit }' "$zk_root/scripts/sources.txt")
    [[ -n "$pin" ]] || { zk_log "scripts/sources.txt pins no source package $1"; return 1; }
    echo "$pin"
}
