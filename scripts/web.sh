#!/usr/bin/env bash
# zelkit for the web: WebAssembly with Debian's emscripten, the test
# command's web step, the example's page, and an install prefix for a game
# of one's own.
#
# usage: scripts/web.sh            build and test for the web
#        scripts/web.sh serve [PORT]
#        scripts/web.sh prefix
#
# With no argument it builds the web preset (the library, zelkit-test, the
# suites that run under node, the example's page, through
# cmake/toolchain-emscripten.cmake) and runs its tests: zelkit-test under
# node, its report byte for byte and its status; the suites under node; the
# example's page served on 127.0.0.1 and run in Debian's headless Chromium,
# every mode of the example's frame check for 240 frames, with a frame's
# picture saved as build/web/sprites-frame.png; and a game
# (tests/prefix/game) built against the prefix "prefix" makes, with the
# commands docs/web.md gives, and run in Chromium the same way.
#
# "serve" builds the example's page and serves it on 127.0.0.1 (PORT, else
# a free one) until interrupted, its address on standard output, for a
# person to open in a browser.
#
# "prefix" prints an install prefix, build/web-prefix, that holds SDL2 and
# zelkit built for the web, zelkit's messages in UTF-8 (what the browser's
# console shows).  zelkit is built beside it, in build/web-prefix.build,
# from this tree: a later call rebuilds what changed since.  Everything else
# goes to standard error.
#
# SDL2 is built from the pinned Debian source package (scripts/sources.txt,
# the one the Windows builds use), with emcmake, and
# GoogleTest from the sources libgtest-dev ships; each is installed under
# ${XDG_CACHE_HOME:-~/.cache}/zelkit/, one directory per version and
# options, so a second run only builds zelkit.  Emscripten's own ports,
# which download at build time, are not used.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
cd "$zk_root"

usage() {
    echo "usage: $0 | $0 serve [PORT] | $0 prefix" >&2
    exit 2
}
mode=test
case "${1:-}" in
    "") [[ $# -eq 0 ]] || usage ;;
    serve) mode=serve; [[ $# -le 2 ]] || usage; port=${2:-0} ;;
    prefix) mode=prefix; [[ $# -eq 1 ]] || usage ;;
    *) usage ;;
esac

bash scripts/deps.sh web >&2
toolchain=$PWD/cmake/toolchain-emscripten.cmake
mkdir -p build

# build_dependency <name> <source dir> <cmake option>...
# Builds and installs a CMake project for the web, through emcmake and the
# toolchain's configuration, unless its install is in the cache already;
# prints the install prefix.  The install is made aside and moved into
# place whole, so a run stopped halfway, or two at once, never leave a
# half-made prefix behind.
build_dependency() {
    local name=$1 source=$2
    shift 2
    local compiler prefix
    # sed reads to the end: emcc fails when its output's reader leaves early.
    compiler=$(emcc --version | sed -n 1p)
    prefix=$zk_cache/$name-wasm32-emscripten-$(zk_digest "$compiler" "$@" "$(cat "$toolchain")")
    if [[ ! -d "$prefix" ]]; then
        echo "building $name for wasm32-emscripten into $prefix" >&2
        local work
        work=$(mktemp -d "$prefix.part.XXXXXX")
        # emcmake names emscripten's own toolchain file unless one is given
        # as -DCMAKE_TOOLCHAIN_FILE: zelkit's, which wraps it.
        emcmake cmake -S "$source" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$work/configure.log" 2>&1 ||
            { cat "$work/configure.log" >&2; return 1; }
        cmake --build "$work/build" -j "$zk_jobs" >"$work/build.log" 2>&1 ||
            { tail -n 60 "$work/build.log" >&2; return 1; }
        cmake --install "$work/build" --prefix "$work/install" >/dev/null
        mv -T "$work/install" "$prefix" 2>/dev/null || [[ -d "$prefix" ]]
        rm -rf "$work"
    fi
    echo "$prefix"
}

# SDL and GoogleTest are unoptimised (zk_unoptimised, scripts/common.sh), as
# for Linux and Windows: emcc's link step optimises the whole module, their
# code included, so their own -O0 costs the programs little.

# SDL2: the pinned Debian source package.  Enough
# of SDL for zelkit, its tests and the example: video with emscripten's
# canvas driver and the offscreen one (for the glue's suite under node),
# window surfaces and the software renderer, events, timers.  No audio,
# joystick, haptic, sensor or power; no OpenGL ES (the renderer is the
# software one, as in the native tests); no threads (they would need a page
# served cross-origin isolated).
sdl2_prefix() {
    local source version
    source=$(bash scripts/debian-source.sh libsdl2 "$zk_cache/debian")
    version=${source##*/libsdl2_}
    build_dependency "sdl2-$version" "$source" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
        -DSDL_OFFSCREEN=ON -DSDL_DUMMYVIDEO=ON -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF \
        -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF \
        -DSDL_POWER=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF \
        "${zk_unoptimised[@]}" "-DSDL_VENDOR_INFO=Debian $version"
}

gtest_prefix() {
    local version
    version=$(dpkg-query -W -f='${Version}' "libgtest-dev:$(dpkg --print-architecture)")
    build_dependency "googletest-$version" /usr/src/googletest \
        -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON "${zk_unoptimised[@]}"
}


# zelkit_prefix <SDL build>: makes or brings up to date build/web-prefix,
# SDL's web build and zelkit's, and prints it.  SDL's build is copied in
# (scripts/copy-prefix.sh: a prefix made from another SDL build is made
# again); zelkit is then built against that copy and installed over it.
zelkit_prefix() {
    local sdl=$1
    local prefix=$PWD/build/web-prefix
    local build=$prefix.build
    local lock
    exec {lock}>"$prefix.lock"
    flock "$lock"
    bash scripts/copy-prefix.sh "$sdl" "$prefix"
    if ! { cmake -S . -B "$build" --toolchain "$toolchain" "${zk_werror[@]}" \
        -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
        -DZELKIT_BUILD_TESTS=OFF -DZELKIT_BUILD_EXAMPLES=OFF -DZELKIT_INSTALL=ON -DZELKIT_MESSAGES=utf-8 \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF &&
        cmake --build "$build" -j "$zk_jobs" --target zelkit && cmake --install "$build" --prefix "$prefix"; } \
        >"$build.log" 2>&1; then
        echo "$0: building zelkit for $prefix failed; the end of $build.log:" >&2
        tail -n 40 "$build.log" >&2
        return 1
    fi
    exec {lock}>&-
    echo "$prefix"
}

step_start=$EPOCHREALTIME

if [[ $mode == prefix ]]; then
    zelkit_prefix "$(sdl2_prefix)"
    exit 0
fi

# SDL's configure keeps one core busy for minutes on a cold cache (each of
# its checks is a whole emcc compile and link): GoogleTest builds beside it.
sdl2_prefix >build/web-sdl2.prefix &
sdl2_pid=$!
gtest_prefix >build/web-googletest.prefix &
gtest_pid=$!
wait "$sdl2_pid"
wait "$gtest_pid"
sdl2=$(<build/web-sdl2.prefix)
prefix_args=("-DCMAKE_PREFIX_PATH=$sdl2;$(<build/web-googletest.prefix)")
if [[ $mode == test ]]; then
    prefix_args+=("-DZELKIT_TEST_PREFIX=$(zelkit_prefix "$sdl2")")
fi
echo "dependencies ready: $(zk_seconds "$step_start") s" >&2

build_start=$EPOCHREALTIME
cmake --preset web "${zk_werror[@]}" "${prefix_args[@]}" >/dev/null
if [[ $mode == serve ]]; then
    cmake --build --preset web -j "$zk_jobs" --target zelkit-sprites >&2
    exec python3 scripts/web-page.py serve build/web/examples zelkit-sprites.html --port "$port"
fi
cmake --build --preset web -j "$zk_jobs"
echo "web: configured and built in $(zk_seconds "$build_start") s"
tests_start=$EPOCHREALTIME
ctest --preset web -j "$zk_jobs"
echo "web: tested in $(zk_seconds "$tests_start") s, the step in $(zk_seconds "$step_start") s"
