#!/usr/bin/env bash
# The Windows step of the test command: builds zelkit, its program, its
# suites and the example for 32- and 64-bit Windows with Debian's mingw-w64,
# and runs them all under wine.
# usage: scripts/windows.sh [i686|x86_64]...   (both when none is named)
#
# SDL2 is built from Debian's source package of the release the machine runs
# (the Linux build's libsdl2-dev), GoogleTest from the sources libgtest-dev
# ships; both are installed under ${XDG_CACHE_HOME:-~/.cache}/zelkit/, one
# directory per version, target and options, so a second run only builds
# zelkit.  wine runs headless in a prefix of its own (build/wine), started
# once for the step and stopped at its end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh windows

targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(i686 x86_64)
jobs=${ZELKIT_JOBS:-$(nproc)}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/zelkit
werror=()
[[ -n "${CI:-}" ]] && werror=(-DZELKIT_WERROR=ON)

# A short digest of everything that shapes a dependency's build.
digest() {
    printf '%s\n' "$@" | sha256sum | cut -c1-12
}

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
    prefix=$cache/$name-$target-$(digest "$compiler" "$@" "$(cat "$toolchain" cmake/mingw-w64.cmake)")
    if [[ ! -d "$prefix" ]]; then
        echo "building $name for $target-w64-mingw32 into $prefix" >&2
        local work
        work=$(mktemp -d "$prefix.part.XXXXXX")
        cmake -S "$source" -B "$work/build" --toolchain "$toolchain" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$work/configure.log" ||
            { cat "$work/configure.log" >&2; return 1; }
        cmake --build "$work/build" -j "$jobs" >"$work/build.log" ||
            { tail -n 60 "$work/build.log" >&2; return 1; }
        cmake --install "$work/build" --prefix "$work/install" >/dev/null
        mv -T "$work/install" "$prefix" 2>/dev/null || [[ -d "$prefix" ]]
        rm -rf "$work"
    fi
    echo "$prefix"
}

# SDL2: Debian's source package from the release the machine runs, the one
# its libsdl2-dev comes from.
native=$(dpkg --print-architecture)
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
sdl_source=$(bash scripts/debian-source.sh libsdl2 "$release" "$cache/debian")
sdl_version=${sdl_source##*/libsdl2_}
installed=$(dpkg-query -W -f='${source:Version}' "libsdl2-dev:$native")
if [[ "$sdl_version" != "$installed" ]]; then
    echo "note: $release's libsdl2 source is $sdl_version, the installed libsdl2-dev $installed" >&2
fi
# Enough of SDL for zelkit and the example: video with the offscreen driver
# and the software renderer, events, timers; no audio, input devices or GPU
# back ends.
sdl_options=(-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_CCACHE=OFF
    -DSDL_OFFSCREEN=ON -DSDL_DUMMYVIDEO=ON
    -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF
    -DSDL_POWER=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF
    -DSDL_DIRECTX=OFF -DSDL_RENDER_D3D=OFF -DSDL_WASAPI=OFF -DSDL_XINPUT=OFF
    "-DSDL_VENDOR_INFO=Debian $sdl_version")

gtest_version=$(dpkg-query -W -f='${Version}' "libgtest-dev:$native")
gtest_options=(-DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON)

# One prefix serves both targets (a 64-bit prefix runs 32-bit programs too)
# and one server the whole step: started here, persistent, with wine's
# background processes started by wineboot away from any test's output (they
# would keep it open, and ctest waiting), and stopped when the step ends.
export WINEPREFIX=$PWD/build/wine WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT
wineserver -p </dev/null >/dev/null 2>&1 || true
# The prefix is made, or wine's processes started, while the dependencies
# build.
if [[ -f "$WINEPREFIX/system.reg" ]]; then
    DISPLAY= wineboot </dev/null >/dev/null 2>&1 &
else
    WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= wineboot -i </dev/null >/dev/null 2>&1 &
fi
boot=$!

# The dependencies of both targets are built side by side: much of each
# build is CMake's configure step, which keeps one core busy.
mkdir -p build
pids=()
for target in "${targets[@]}"; do
    build_dependency "sdl2-$sdl_version" "$sdl_source" "$target" "${sdl_options[@]}" >"build/sdl2-$target.prefix" &
    pids+=("$!")
    build_dependency "googletest-$gtest_version" /usr/src/googletest "$target" "${gtest_options[@]}" \
        >"build/googletest-$target.prefix" &
    pids+=("$!")
done
failed=0
for pid in "$boot" "${pids[@]}"; do
    wait "$pid" || failed=1
done
[[ $failed -eq 0 ]]

for target in "${targets[@]}"; do
    sdl_prefix=$(<"build/sdl2-$target.prefix")
    gtest_prefix=$(<"build/googletest-$target.prefix")
    preset=windows-$target
    printf '\n== %s: build and test under wine\n' "$preset"
    cmake --preset "$preset" "${werror[@]}" "-DCMAKE_PREFIX_PATH=$sdl_prefix;$gtest_prefix" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    # wine itself, not the programs, now and then fails when many of its
    # processes start or end at once under load: seen here as "Application
    # could not be started" for an .exe just built, and as its loader dying
    # of SIGSEGV after every test of a program had passed.  The programs are
    # single-threaded and deterministic, so a real fault fails every try;
    # each test gets up to three.
    ctest --preset "$preset" -j "$jobs" --repeat until-pass:3
done
