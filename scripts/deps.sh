#!/usr/bin/env bash
# Installs the Debian packages a command needs, when any is missing.
# usage: scripts/deps.sh program|quick|bench|i386|sdl3|windows|web|coverage|test
# "program" is what building and running zelkit-test needs; "bench" adds the
# libraries the benchmarks measure against and what the benchmark script
# runs; "quick" what the test command's quick tier needs (the suites, the
# header checks with gcc and clang, the format check, the example's picture
# check); "i386" what the 32-bit build with its tests needs (multilib g++,
# Debian's i386 SDL2 and GoogleTest, installed beside the amd64 ones: all
# are Multi-Arch: same); "sdl3" what scripts/sdl3.sh needs to fetch SDL3's
# Debian source and build it for both architectures; "windows" what the
# Windows cross builds and their runs under wine need (mingw-w64 in its
# posix thread model, wine for 32- and 64-bit programs, dpkg-dev to unpack
# SDL's Debian source packages, ninja-build to build them, python3 for the
# runner that retries tests and reports why; wine32 is the i386 half); "web"
# what scripts/web.sh needs; "coverage" what scripts/coverage.sh needs
# (gcovr reads gcc's counts); "test" adds everything the test command
# uses, "bench", "i386", "sdl3", "windows", "web" and "coverage" included.
# Nothing is installed when all is there, so a second run costs a dpkg
# query.
set -euo pipefail
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"

program_packages=(cmake make g++ pkgconf libsdl2-dev)
quick_packages=("${program_packages[@]}" libgtest-dev clang clang-format python3)
bench_packages=("${program_packages[@]}" libbenchmark-dev libglib2.0-dev libboost-dev
    libpixman-1-dev libmimalloc-dev time python3 python3-matplotlib xvfb)
# libc6-dbg:i386 gives valgrind the 32-bit loader's symbols it must redirect.
i386_packages=(g++-multilib libsdl2-dev:i386 libgtest-dev:i386 libc6-dbg:i386)
# clang with its runtimes for the fuzzers, and the static analysers.
check_packages=(clang libclang-rt-dev clang-tidy cppcheck)
# apt-get source unpacks with dpkg-source (dpkg-dev); the keyring checks the
# other suite's Release file.
# SDL and GoogleTest built from source are configured for Ninja (ninja-build).
sdl3_packages=(dpkg-dev debian-archive-keyring g++-multilib ninja-build)
windows_packages=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine32:i386 wine64
    dpkg-dev debian-archive-keyring ninja-build python3)
# The web build: Debian's emscripten (with its clang, lld and binaryen; it
# depends on nodejs, which a node already installed as nodejs satisfies),
# Chromium for the example's page, dpkg-dev and the keyring for SDL's
# Debian source, GoogleTest's sources, python3 for the page's server and
# check.
web_packages=(emscripten chromium dpkg-dev debian-archive-keyring libgtest-dev python3)
coverage_packages=(gcovr python3)
test_packages=("${bench_packages[@]}" libgtest-dev valgrind clang-format "${check_packages[@]}" "${i386_packages[@]}"
    "${sdl3_packages[@]}" "${windows_packages[@]}" "${web_packages[@]}" "${coverage_packages[@]}")

case "${1:-}" in
    program) wanted=("${program_packages[@]}") ;;
    quick) wanted=("${quick_packages[@]}") ;;
    bench) wanted=("${bench_packages[@]}") ;;
    i386) wanted=("${program_packages[@]}" libgtest-dev "${i386_packages[@]}") ;;
    sdl3) wanted=("${program_packages[@]}" "${sdl3_packages[@]}") ;;
    windows) wanted=("${program_packages[@]}" libgtest-dev "${windows_packages[@]}") ;;
    web) wanted=(cmake make "${web_packages[@]}") ;;
    coverage) wanted=("${program_packages[@]}" libgtest-dev "${coverage_packages[@]}") ;;
    test) wanted=("${test_packages[@]}") ;;
    *) echo "usage: $0 program|quick|bench|i386|sdl3|windows|web|coverage|test" >&2; exit 2 ;;
esac

installed() {
    local name status
    for name in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$name" 2>/dev/null || true)
        [[ "$status" == "install ok installed" ]] && return 0
    done
    return 1
}

# A bare name means the machine's own architecture, or "all": once the i386
# half of a package is installed too, the bare name answers for both.
native=$(dpkg --print-architecture)
missing=()
for package in "${wanted[@]}"; do
    if [[ "$package" == *:* ]]; then
        installed "$package" || missing+=("$package")
    else
        installed "$package:$native" "$package:all" || missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
# Packages of another architecture need it known to dpkg before the update
# that fetches its lists.  The amd64 and i386 halves of a Multi-Arch: same
# package must be of one version, so both are installed in the one call below.
if [[ " ${missing[*]}" == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
