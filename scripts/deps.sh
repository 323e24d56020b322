#!/usr/bin/env bash
# Installs the Debian packages a command needs, when any is missing.
# usage: scripts/deps.sh program|bench|test
# "program" is what building and running zelkit-test needs; "bench" adds the
# libraries the benchmarks measure against and what the benchmark script
# runs; "test" adds everything the test command uses, "bench" included.
# Nothing is installed when all is there, so a second run costs a dpkg query.
set -euo pipefail

program_packages=(cmake make g++ pkgconf libsdl2-dev)
bench_packages=("${program_packages[@]}" libbenchmark-dev libglib2.0-dev libboost-dev
    libpixman-1-dev libmimalloc-dev time python3)
test_packages=("${bench_packages[@]}" libgtest-dev valgrind)

case "${1:-}" in
    program) wanted=("${program_packages[@]}") ;;
    bench) wanted=("${bench_packages[@]}") ;;
    test) wanted=("${test_packages[@]}") ;;
    *) echo "usage: $0 program|bench|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
