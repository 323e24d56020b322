#!/usr/bin/env bash
# SDL3 for zelkit: built from Debian's source package, at the suite and
# version scripts/sources.txt pins, and the test command's steps run
# against it.
#
# usage: scripts/sdl3.sh prefix x86_64|i386
#        scripts/sdl3.sh source
#        scripts/sdl3.sh test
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
# "test" builds SDL3 for both architectures (side by side) and installs the
# program-sdl3 preset into a copy of the 64-bit one, as docs/building.md
# tells, then runs, against SDL3, the default-sdl3 preset with all its tests
# (the suites, the program's report, the example's headless checks, the
# header checks, the install-and-consume and subproject tests, and a game
# built against that install), and, in the sanitizers-sdl3 and i386-sdl3
# presets, what depends on the SDL, the tests labelled sdl: the glue's
# suite, the program and its report, the example's checks, with the headers
# as C11; then the program of the 64-bit and the 32-bit build under valgrind
# memcheck.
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

# What SDL3 is built with.  X11 and Wayland are off, so SDL must be told it
# is a console build; the joystick and HIDAPI subsystems stay, since SDL
# 3.2 does not link without them.
# It is optimised lightly: the tests need a working SDL, not a fast one, and
# -O1 takes about half the compile time of Release's -O3.
sdl_options=(
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG"
    -DCMAKE_INSTALL_LIBDIR=lib
    -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF
    -DSDL_INSTALL_DOCS=OFF -DSDL_RELOCATABLE=ON -DSDL_UNIX_CONSOLE_BUILD=ON
    -DSDL_X11=OFF -DSDL_WAYLAND=OFF -DSDL_KMSDRM=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF
    -DSDL_OFFSCREEN=ON -DSDL_DUMMYVIDEO=ON
    -DSDL_AUDIO=OFF -DSDL_GPU=OFF -DSDL_RENDER=ON -DSDL_CAMERA=OFF -DSDL_HAPTIC=OFF -DSDL_POWER=OFF
    -DSDL_SENSOR=OFF -DSDL_DIALOG=OFF -DSDL_JOYSTICK=ON -DSDL_HIDAPI=ON -DSDL_HIDAPI_LIBUSB=OFF
    -DSDL_DBUS=OFF -DSDL_IBUS=OFF -DSDL_LIBUDEV=OFF -DSDL_LIBURING=OFF -DSDL_PIPEWIRE=OFF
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
        cmake -S "$source" -B "$work/build" -G "Unix Makefiles" "${sdl_options[@]}" "${arch_options[@]}" >"$work/log" 2>&1 &&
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

run_tests() {
    local x86_64 i386 game_prefix=$PWD/build/program-sdl3-prefix
    local start=$EPOCHREALTIME work
    work=$(mktemp -d)
    # Both builds at once, each with half the jobs: SDL's configure step is
    # serial, and the other build fills the cores meanwhile.
    (jobs=$(((jobs + 1) / 2)); sdl3_prefix x86_64 >"$work/x86_64") &
    local x86_64_pid=$!
    (jobs=$(((jobs + 1) / 2)); sdl3_prefix i386 >"$work/i386") &
    local i386_pid=$! failed=0
    wait "$x86_64_pid" || failed=1
    wait "$i386_pid" || failed=1
    x86_64=$(<"$work/x86_64")
    i386=$(<"$work/i386")
    rm -rf "$work"
    [[ $failed -eq 0 ]] || return 1
    echo "SDL3 for both architectures: $(zk_seconds "$start") s"

    # docs/building.md's recipe for an install against SDL3, into a copy of
    # the SDL3 prefix: default-sdl3's prefix test builds and runs a game
    # against it.
    zk_section "the program-sdl3 preset installed beside SDL3 in $game_prefix"
    rm -rf "$game_prefix"
    mkdir -p "$game_prefix"
    cp -a "$x86_64/." "$game_prefix/"
    bash scripts/relocate.sh "$x86_64" "$game_prefix" "$game_prefix"
    cmake --preset program-sdl3 -DSDL3_DIR="$x86_64/lib/cmake/SDL3" "${zk_werror[@]}" >/dev/null
    cmake --build --preset program-sdl3 -j "$jobs" >/dev/null
    cmake --install build/program-sdl3 --prefix "$game_prefix" >/dev/null

    local preset prefix game
    for preset in default-sdl3 sanitizers-sdl3 i386-sdl3; do
        prefix=$x86_64
        [[ "$preset" == i386-* ]] && prefix=$i386
        game=()
        [[ "$preset" == default-sdl3 ]] && game=("-DZELKIT_TEST_PREFIX=$game_prefix")
        zk_section "build and test against SDL3: $preset"
        cmake --preset "$preset" -DSDL3_DIR="$prefix/lib/cmake/SDL3" "${zk_werror[@]}" "${game[@]}" >/dev/null
        if [[ "$preset" == default-sdl3 ]]; then
            cmake --build --preset "$preset" -j "$jobs"
            # The install test's pkg-config consumer finds sdl3.pc through this.
            PKG_CONFIG_PATH=$prefix/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH} \
                ctest --preset "$preset" -j "$jobs"
        else
            # What meets SDL (the top of this file): the tests labelled sdl
            # and what they run (cmake/testing.cmake).
            cmake --build --preset "$preset" -j "$jobs" --target zelkit_sdl_checks
            ctest --preset "$preset" -j "$jobs" -L '^sdl$'
        fi
    done

    zk_section "zelkit-test against SDL3 under valgrind memcheck, 64-bit and 32-bit"
    bash scripts/memcheck.sh ./build/default-sdl3/zelkit-test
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
        run_tests
        ;;
    *)
        echo "usage: $0 prefix x86_64|i386 | $0 source | $0 test" >&2
        exit 2
        ;;
esac
