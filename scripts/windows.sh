#!/usr/bin/env bash
# zelkit for Windows, cross-built on Linux with Debian's mingw-w64: the test
# command's Windows step, and an install prefix for a program of one's own.
#
# usage: scripts/windows.sh [i686|x86_64|sdl2|sdl3]...
#        scripts/windows.sh prefix i686|x86_64 [--sdl3]
#
# With no arguments it builds and tests 32- and 64-bit Windows under wine,
# against both SDLs; naming targets, SDLs or both narrows that to those
# (the test command runs one target and one SDL a leg, side by side):
#   - against SDL2, the windows-<target> preset: every test;
#   - against SDL3, the windows-<target>-sdl3 preset: what differs between
#     the SDLs, the tests labelled sdl, headers and consumer
#     (cmake/testing.cmake), that is the SDL glue's suite, the program (its
#     ZK_Quit is the library's one SDL call), the example, the headers under
#     strict flags, and the install, subproject and prefix consumers.  The suites
#     of the containers, pools, geometry and harness call no SDL routine and
#     run against SDL2 alone;
#   - in both presets, a game (tests/prefix/game) built against the prefix
#     "prefix" makes, with the commands docs/windows.md gives.
# Each test may be tried three times (scripts/ctest-tries.py): wine itself
# now and then fails to start a program, or dies as one exits, when many
# start or end at once under load.  Every test that needed another try is
# named at once with the reason (exit status, signal, the end of its
# output), and again in a summary at the end of the step, so a fault that
# comes and goes cannot pass for wine's.
#
# "prefix" prints an install prefix, build/windows-prefix/<target>-sdl<N>,
# that holds SDL (2, or 3 with --sdl3) and zelkit built for the target, and
# in bin/ the DLLs a program needs: SDL's and the compiler's C++ runtime's.
# zelkit is built beside it, in <prefix>.build, from this tree: a later call
# rebuilds what changed since.  Everything else goes to standard error.
#
# SDL2 and SDL3 are built from the Debian source packages scripts/sources.txt
# pins (SDL2's the Linux build's libsdl2-dev comes from, SDL3's the one the
# Linux SDL3 is built from: scripts/sdl3.sh source), GoogleTest from the sources
# libgtest-dev ships; each is installed under
# ${XDG_CACHE_HOME:-~/.cache}/zelkit/, one directory per version, target and
# options, so a second run only builds zelkit.  wine runs headless in a
# prefix of its own (build/wine), started once for the step and stopped at
# its end.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
cd "$zk_root"

usage() {
    echo "usage: $0 [i686|x86_64|sdl2|sdl3]... | $0 prefix i686|x86_64 [--sdl3]" >&2
    exit 2
}
check_target() {
    [[ "$1" == i686 || "$1" == x86_64 ]] || usage
}

mode="test"
sdl_major=2
if [[ "${1:-}" == prefix ]]; then
    mode="prefix"
    [[ $# -ge 2 && $# -le 3 ]] || usage
    targets=("$2")
    if [[ $# -eq 3 ]]; then
        [[ "$3" == --sdl3 ]] || usage
        sdl_major=3
    fi
else
    targets=()
    majors=()
    for argument in "$@"; do
        case "$argument" in
            sdl2 | sdl3) majors+=("${argument#sdl}") ;;
            *) check_target "$argument"; targets+=("$argument") ;;
        esac
    done
    [[ ${#targets[@]} -gt 0 ]] || targets=(i686 x86_64)
    [[ ${#majors[@]} -gt 0 ]] || majors=(2 3)
fi
for target in "${targets[@]}"; do
    check_target "$target"
done

bash scripts/deps.sh windows >&2
mkdir -p build

# build_dependency <name> <source dir> <target> <cmake option>...
# Builds and installs a CMake project for Windows unless its install is in
# the cache already; prints the install prefix.  The install is made aside
# and moved into place whole, so a run stopped halfway, or two runs at once,
# never leave a half-made prefix behind.
build_dependency() {
    local name=$1 source=$2 target=$3
    shift 3
    local toolchain=$PWD/cmake/toolchain-$target-w64-mingw32.cmake
    local compiler
    compiler=$("$target-w64-mingw32-g++-posix" --version | head -n 1)
    local prefix
    prefix=$zk_cache/$name-$target-$(zk_digest "$compiler" "$@" "$(cat "$toolchain" cmake/mingw-w64.cmake)")
    # One build of a kind at a time: a step beside this one that needs the
    # same build (GoogleTest, for the other SDL) waits for it and reuses it.
    local lock
    exec {lock}>"$prefix.lock"
    flock "$lock"
    if [[ ! -d "$prefix" ]]; then
        echo "building $name for $target-w64-mingw32 into $prefix" >&2
        local work
        work=$(mktemp -d "$prefix.part.XXXXXX")
        cmake -S "$source" -B "$work/build" --toolchain "$toolchain" "${zk_dependency_generator[@]}" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$work/configure.log" ||
            { cat "$work/configure.log" >&2; return 1; }
        cmake --build "$work/build" -j "$zk_jobs" >"$work/build.log" ||
            { tail -n 60 "$work/build.log" >&2; return 1; }
        cmake --install "$work/build" --prefix "$work/install" >/dev/null
        mv -T "$work/install" "$prefix" 2>/dev/null || [[ -d "$prefix" ]]
        rm -rf "$work"
    fi
    exec {lock}>&-
    echo "$prefix"
}

native=$(dpkg --print-architecture)

# SDL2: the pinned Debian source package (scripts/sources.txt), the one the
# Linux build's libsdl2-dev comes from on the release it names.
sdl2_setup() {
    local installed
    sdl2_source=$(bash scripts/debian-source.sh libsdl2 "$zk_cache/debian")
    sdl2_version=${sdl2_source##*/libsdl2_}
    installed=$(dpkg-query -W -f='${source:Version}' "libsdl2-dev:$native")
    if [[ "$sdl2_version" != "$installed" ]]; then
        echo "note: the pinned libsdl2 source is $sdl2_version, the installed libsdl2-dev $installed" >&2
    fi
    # Enough of SDL for zelkit and the example: video with the offscreen
    # driver and the software renderer, events, timers; no audio, input
    # devices or GPU back ends.
    sdl2_options=(-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_CCACHE=OFF
        -DSDL_OFFSCREEN=ON -DSDL_DUMMYVIDEO=ON
        -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF
        -DSDL_POWER=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF
        -DSDL_DIRECTX=OFF -DSDL_RENDER_D3D=OFF -DSDL_WASAPI=OFF -DSDL_XINPUT=OFF
        "${zk_unoptimised[@]}" "-DSDL_VENDOR_INFO=Debian $sdl2_version")
}

# SDL3: the Debian source the Linux SDL3 build uses, with what every
# platform's build leaves in and out (scripts/common.sh); on Windows no
# Direct3D either, and XInput stays: SDL 3.2's raw input joystick driver
# needs it.
sdl3_setup() {
    sdl3_source=$(bash scripts/sdl3.sh source)
    sdl3_version=${sdl3_source##*/libsdl3_}
    sdl3_options=("${zk_sdl3_options[@]}" -DSDL_DIRECTX=OFF -DSDL_XINPUT=ON
        "${zk_unoptimised[@]}" "-DSDL_VENDOR_INFO=Debian $sdl3_version")
}

# sdl_dependency <target> <major>: prints the cached SDL build's prefix.
sdl_dependency() {
    if [[ $2 == 3 ]]; then
        build_dependency "sdl3-$sdl3_version" "$sdl3_source" "$1" "${sdl3_options[@]}"
    else
        build_dependency "sdl2-$sdl2_version" "$sdl2_source" "$1" "${sdl2_options[@]}"
    fi
}

# zelkit_prefix <target> <major> <SDL build>: makes or brings up to date the
# install prefix of SDL and zelkit for the target, and prints it.  SDL's
# build is copied in (scripts/copy-prefix.sh: a prefix made from another
# SDL build is made again), and beside it the compiler's runtime DLLs;
# zelkit is then built against that copy and installed over it.
zelkit_prefix() {
    local target=$1 major=$2 sdl=$3
    local prefix=$PWD/build/windows-prefix/$target-sdl$major
    local toolchain=$PWD/cmake/toolchain-$target-w64-mingw32.cmake
    local build=$prefix.build
    mkdir -p build/windows-prefix
    local lock
    exec {lock}>"$prefix.lock"
    flock "$lock"
    bash scripts/copy-prefix.sh "$sdl" "$prefix"
    local dll path
    for dll in libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll libwinpthread-1.dll; do
        path=$("$target-w64-mingw32-g++-posix" -print-file-name="$dll")
        if [[ "$path" == /* && -f "$path" ]] && ! cmp -s "$path" "$prefix/bin/$dll"; then
            cp "$path" "$prefix/bin/"
        fi
    done
    if ! { cmake -S . -B "$build" --toolchain "$toolchain" "${zk_werror[@]}" \
        -DCMAKE_BUILD_TYPE=Release -DZELKIT_BUILD_TESTS=OFF -DZELKIT_BUILD_EXAMPLES=OFF -DZELKIT_INSTALL=ON \
        -DZELKIT_SDL_VERSION="$major" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF &&
        cmake --build "$build" -j "$zk_jobs" && cmake --install "$build" --prefix "$prefix"; } >"$build.log" 2>&1; then
        echo "$0: building zelkit for $prefix failed; the end of $build.log:" >&2
        tail -n 40 "$build.log" >&2
        return 1
    fi
    exec {lock}>&-
    echo "$prefix"
}

if [[ $mode == prefix ]]; then
    if [[ $sdl_major == 3 ]]; then sdl3_setup; else sdl2_setup; fi
    sdl=$(sdl_dependency "${targets[0]}" "$sdl_major")
    zelkit_prefix "${targets[0]}" "$sdl_major" "$sdl"
    exit 0
fi

for major in "${majors[@]}"; do
    sdl${major}_setup
done
gtest_version=$(dpkg-query -W -f='${Version}' "libgtest-dev:$native")
gtest_options=(-DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON "${zk_unoptimised[@]}")

# What this step runs, in the names of its files: a step beside it that
# runs other targets or SDLs has a wine prefix, a retry summary and
# dependency notes of its own.
step=${targets[*]}-sdl${majors[*]}
step=${step// /-}
notes=$PWD/build/windows-$step
rm -rf "$notes"
mkdir -p "$notes"

# Every test that needed another try, over the whole step; printed at its
# end, whether it passes or not.
retries=$notes/retries.txt
: >"$retries"
finish() {
    zk_timeout 30 wineserver -k 2>/dev/null || true
    zk_section "Windows ($step): tests that needed more than one try"
    if [[ -s "$retries" ]]; then cat "$retries"; else echo "none"; fi
}

# One prefix serves the step's targets (a 64-bit prefix runs 32-bit
# programs too) and one server the whole step: started here, persistent,
# with wine's background processes started by wineboot away from any test's
# output (they would keep it open, and ctest waiting), and stopped when the
# step ends, also when the step is ended by its timeout.  Every wine run has
# a timeout: these through zk_timeout, the tests through ctest's TIMEOUT,
# and any program the build's wine-run starts through its own.
export WINEPREFIX=$PWD/build/wine-$step WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
trap finish EXIT
trap 'exit 143' TERM
zk_timeout 60 wineserver -p </dev/null >/dev/null 2>&1 || true
# The prefix is made, or wine's processes started, while the dependencies
# build.
if [[ -f "$WINEPREFIX/system.reg" ]]; then
    DISPLAY='' zk_timeout 300 wineboot </dev/null >/dev/null 2>&1 &
else
    WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY='' zk_timeout 300 wineboot -i </dev/null >/dev/null 2>&1 &
fi
boot=$!

step_start=$EPOCHREALTIME
# The dependencies are built side by side: much of each build is CMake's
# configure step, which keeps one core busy.  Each zelkit prefix follows
# its SDL build.
pids=()
for target in "${targets[@]}"; do
    for major in "${majors[@]}"; do
        {
            sdl=$(sdl_dependency "$target" "$major")
            echo "$sdl" >"$notes/sdl$major-$target.prefix"
            zelkit_prefix "$target" "$major" "$sdl" >"$notes/zelkit-sdl$major-$target.prefix"
        } &
        pids+=("$!")
    done
    build_dependency "googletest-$gtest_version" /usr/src/googletest "$target" "${gtest_options[@]}" \
        >"$notes/googletest-$target.prefix" &
    pids+=("$!")
done
failed=0
for pid in "$boot" "${pids[@]}"; do
    wait "$pid" || failed=1
done
[[ $failed -eq 0 ]]
echo "dependencies and prefixes ready: $(zk_seconds "$step_start") s"

for target in "${targets[@]}"; do
    gtest_prefix=$(<"$notes/googletest-$target.prefix")
    for major in "${majors[@]}"; do
        sdl_prefix=$(<"$notes/sdl$major-$target.prefix")
        preset=windows-$target
        build_args=()
        test_args=()
        # Against SDL3, what differs between the SDLs: the tests labelled
        # sdl, headers and consumer (cmake/testing.cmake), and what the
        # first of them run.
        if [[ $major == 3 ]]; then
            preset=windows-$target-sdl3
            build_args=(--target zelkit_sdl_checks)
            test_args=(--labels '^(sdl|headers|consumer)$')
        fi
        zk_section "$preset: build and test under wine"
        preset_start=$EPOCHREALTIME
        cmake --preset "$preset" "${zk_werror[@]}" "${zk_no_debug_info[@]}" \
            "-DCMAKE_PREFIX_PATH=$sdl_prefix;$gtest_prefix" \
            "-DZELKIT_TEST_PREFIX=$(<"$notes/zelkit-sdl$major-$target.prefix")" >/dev/null
        cmake --build --preset "$preset" -j "$zk_jobs" "${build_args[@]}"
        built="$(zk_seconds "$preset_start") s"
        tests_start=$EPOCHREALTIME
        python3 scripts/ctest-tries.py --preset "$preset" --build-dir "build/$preset" --tries 3 \
            --summary "$retries" "${test_args[@]}" -- -j "$zk_jobs"
        echo "$preset: configured and built in $built, tested in $(zk_seconds "$tests_start") s"
    done
done
