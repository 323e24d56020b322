#!/usr/bin/env bash
# SDL3 for zelkit: built from Debian's source package, at the suite and
# version scripts/sources.txt pins, and the test command's steps run
# against it.
#
# usage: scripts/sdl3.sh prefix x86_64|i386
#        scripts/sdl3.sh source
#        scripts/sdl3.sh test [default|sanitizers|i386]...
#
# "prefix" prints the install prefix of a minimal SDL3 for the architecture
# (shared library, CMake package in lib/cmake/SDL3, sdl3.pc in
# lib/pkgconfig), building it first when the cache lacks it.  The source is
# the pinned libsdl3 (scripts/debian-source.sh); the build keeps
# the offscreen and dummy video drivers and the software renderer (what the
# texture glue and the example's renderer mode run on) and leaves out every
# subsystem and driver that needs another library.  "source" prints the
# unpacked Debian source tree alone, which the Windows builds of
# scripts/windows.sh are made from too; it installs nothing (it needs
# dpkg-dev and debian-archive-keyring, which scripts/deps.sh sdl3 and
# windows install).  Builds are cached under
# ${XDG_CACHE_HOME:-~/.cache}/zelkit/sdl3/, one per Debian version,
# architecture and set of options, so a second run costs no build.
#
# "test" runs the parts named, all three when none is (the test command
# runs each as a leg of its own), each after the SDL3 build it needs
# (both side by side when both are needed).  "default" installs the
# program-sdl3 preset into a copy of the 64-bit SDL3, as docs/building.md
# tells, then runs, against SDL3, the default-sdl3 preset with all its tests
# (the suites, the program's report, the example's headless checks, the
# header checks, the install-and-consume and subproject tests, and a game
# built against that install) and its program under valgrind memcheck;
# "sanitizers" and "i386", in the sanitizers-sdl3 and i386-sdl3 presets,
# what depends on the SDL, the tests labelled sdl: the glue's suite, the
# program and its report, the example's checks, with the headers as C11;
# "i386" then runs the 32-bit program under valgrind memcheck.
#
# Why the other two presets build only that much: the library's one SDL call
# is SDL_Quit, and the unit suites observe it through a link-time wrapper,
# so they run the same code against either SDL; the SDL2 sanitizer and
# i386 builds run them in full.  What does meet SDL3 (zk_sdl.h, the program
# and the example linked against it, SDL3's headers in C11) is built and
# run in all three.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
cd "$zk_root"

jobs=$zk_jobs

# What SDL3 is built with: what every platform's build leaves in and out
# (scripts/common.sh), and what is Linux's own: X11, Wayland and KMS/DRM
# are off, so SDL must be told it is a console build, and so are D-Bus,
# IBus, udev, io_uring, PipeWire and libusb, which need other libraries.
# The libraries go to lib/ on every architecture, and the package is
# relocatable, so a copy of the prefix works (scripts/relocate.sh).
sdl_options=(
    -DCMAKE_BUILD_TYPE=Release "${zk_unoptimised[@]}" -DCMAKE_INSTALL_LIBDIR=lib "${zk_sdl3_options[@]}"
    -DSDL_RELOCATABLE=ON -DSDL_UNIX_CONSOLE_BUILD=ON -DSDL_X11=OFF -DSDL_WAYLAND=OFF -DSDL_KMSDRM=OFF
    -DSDL_DBUS=OFF -DSDL_IBUS=OFF -DSDL_LIBUDEV=OFF -DSDL_LIBURING=OFF -DSDL_PIPEWIRE=OFF -DSDL_HIDAPI_LIBUSB=OFF
)

# Prints the unpacked source tree of the pinned SDL3 (scripts/sources.txt).
sdl3_source() {
    bash scripts/debian-source.sh libsdl3 "$zk_cache/debian"
}

# Prints the prefix of the SDL3 build for $1, building it when missing.
sdl3_prefix() {
    local arch=$1 arch_options=()
    case "$arch" in
        x86_64) ;;
        # pkg-config must not hand the 32-bit build the 64-bit libraries.
        i386) arch_options=(-DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu) ;;
        *) echo "$0: unknown architecture $arch (x86_64 or i386)" >&2; return 2 ;;
    esac
    local source version
    source=$(sdl3_source)
    version=${source##*/libsdl3_}
    local key
    key=$(zk_digest "${sdl_options[@]}" "${arch_options[@]}")
    local prefix=$zk_cache/sdl3/$version-$arch-$key
    # One build of a kind at a time; a second caller waits and reuses it.
    exec 8>"$prefix.lock"
    flock 8
    if [[ -f "$prefix/lib/cmake/SDL3/SDL3Config.cmake" ]]; then
        echo "SDL3 $version for $arch: cached in $prefix" >&2
        echo "$prefix"
        return 0
    fi
    echo "SDL3 $version for $arch: building into $prefix" >&2
    local work
    work=$(mktemp -d "$zk_cache/sdl3/.build.XXXXXX")
    (
        [[ "$arch" == i386 ]] && export PKG_CONFIG_LIBDIR=/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig
        cmake -S "$source" -B "$work/build" "${zk_dependency_generator[@]}" "${sdl_options[@]}" "${arch_options[@]}" >"$work/log" 2>&1 &&
            cmake --build "$work/build" -j "$jobs" >>"$work/log" 2>&1 &&
            cmake --install "$work/build" --prefix "$work/prefix" >>"$work/log" 2>&1
    ) || {
        echo "$0: building SDL3 failed; the end of the log:" >&2
        tail -n 40 "$work/log" >&2
        rm -rf "$work"
        return 1
    }
    rm -rf "$prefix"
    mv "$work/prefix" "$prefix"
    rm -rf "$work"
    echo "$prefix"
}

# run_tests PART...: the parts of the test step named (default, sanitizers,
# i386; all three when none is), each after the SDL3 build it needs.
run_tests() {
    local parts=("$@") part
    ((${#parts[@]})) || parts=(default sanitizers i386)
    local -A want=() arch_of=([default]=x86_64 [sanitizers]=x86_64 [i386]=i386) prefix_of=()
    for part in "${parts[@]}"; do
        [[ -n "${arch_of[$part]:-}" ]] || { echo "$0: unknown part $part (default, sanitizers or i386)" >&2; return 2; }
        want[${arch_of[$part]}]=1
    done

    local start=$EPOCHREALTIME work arch failed=0
    local -A pid_of=()
    work=$(mktemp -d)
    # The builds side by side, each with an even share of the jobs: SDL's
    # configure step is serial, and the other build fills the cores
    # meanwhile.
    for arch in "${!want[@]}"; do
        (jobs=$(((jobs + ${#want[@]} - 1) / ${#want[@]})); sdl3_prefix "$arch" >"$work/$arch") &
        pid_of[$arch]=$!
    done
    for arch in "${!want[@]}"; do
        wait "${pid_of[$arch]}" || failed=1
        prefix_of[$arch]=$(<"$work/$arch")
    done
    rm -rf "$work"
    [[ $failed -eq 0 ]] || return 1
    echo "SDL3 for ${!want[*]}: $(zk_seconds "$start") s"

    for part in "${parts[@]}"; do
        "test_$part" "${prefix_of[${arch_of[$part]}]}"
    done
}

# test_default PREFIX: docs/building.md's recipe for an install against
# SDL3, into a copy of the SDL3 prefix; then the default-sdl3 preset with
# every test (its prefix test builds and runs a game against that install)
# and its program under valgrind memcheck.
test_default() {
    local prefix=$1 game_prefix=$PWD/build/program-sdl3-prefix
    zk_section "the program-sdl3 preset installed beside SDL3 in $game_prefix"
    rm -rf "$game_prefix"
    mkdir -p "$game_prefix"
    cp -a "$prefix/." "$game_prefix/"
    bash scripts/relocate.sh "$prefix" "$game_prefix" "$game_prefix"
    cmake --preset program-sdl3 -DSDL3_DIR="$prefix/lib/cmake/SDL3" "${zk_werror[@]}" >/dev/null
    cmake --build --preset program-sdl3 -j "$jobs" >/dev/null
    cmake --install build/program-sdl3 --prefix "$game_prefix" >/dev/null

    zk_section "build and test against SDL3: default-sdl3"
    cmake --preset default-sdl3 -DSDL3_DIR="$prefix/lib/cmake/SDL3" "${zk_werror[@]}" \
        "-DZELKIT_TEST_PREFIX=$game_prefix" >/dev/null
    cmake --build --preset default-sdl3 -j "$jobs"
    # The install test's pkg-config consumer finds sdl3.pc through this.
    PKG_CONFIG_PATH=$prefix/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH} \
        ctest --preset default-sdl3 -j "$jobs"
    zk_section "zelkit-test against SDL3 under valgrind memcheck, 64-bit"
    bash scripts/memcheck.sh ./build/default-sdl3/zelkit-test
}

# sdl_checks PRESET PREFIX: what meets SDL (the top of this file), the
# tests labelled sdl and what they run (cmake/testing.cmake).
sdl_checks() {
    zk_section "build and test against SDL3: $1"
    cmake --preset "$1" -DSDL3_DIR="$2/lib/cmake/SDL3" "${zk_werror[@]}" >/dev/null
    cmake --build --preset "$1" -j "$jobs" --target zelkit_sdl_checks
    ctest --preset "$1" -j "$jobs" -L '^sdl$'
}

test_sanitizers() {
    sdl_checks sanitizers-sdl3 "$1"
}

test_i386() {
    sdl_checks i386-sdl3 "$1"
    zk_section "zelkit-test against SDL3 under valgrind memcheck, 32-bit"
    bash scripts/memcheck.sh ./build/i386-sdl3/zelkit-test
}

case "${1:-}" in
    prefix)
        [[ $# -eq 2 ]] || { echo "usage: $0 prefix x86_64|i386" >&2; exit 2; }
        bash scripts/deps.sh sdl3 >&2
        mkdir -p "$zk_cache/sdl3"
        sdl3_prefix "$2"
        ;;
    source)
        sdl3_source
        ;;
    test)
        bash scripts/deps.sh test
        mkdir -p "$zk_cache/sdl3"
        run_tests "${@:2}"
        ;;
    *)
        echo "usage: $0 prefix x86_64|i386 | $0 source | $0 test [default|sanitizers|i386]..." >&2
        exit 2
        ;;
esac
