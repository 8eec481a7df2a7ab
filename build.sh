#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program or the tests.
#   ./build.sh run    release build of everything, then the trainer when it exists
#   ./build.sh test   sanitizer build of everything, then every test through CTest
#   ./build.sh bench  release build, then the benchmarks
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}
jobs=$(nproc)

install_missing() {
  local missing=()
  while read -r pkg; do
    [ -z "$pkg" ] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done < .ci/packages
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

install_missing
case "$mode" in
  run)
    configure build/release -DCMAKE_BUILD_TYPE=Release -DVQ_TESTS=OFF
    cmake --build build/release -j "$jobs"
    if [ -x build/release/bin/school ]; then
      exec build/release/bin/school "${@:2}"
    fi
    echo "Built everything in build/release/bin (the trainer is not built yet)."
    ;;
  test)
    configure build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_SANITIZE=ON -DVQ_BENCH=OFF -DVQ_WERROR=ON
    cmake --build build/test -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build/test --output-on-failure -j "$jobs"
    ;;
  bench)
    configure build/release -DCMAKE_BUILD_TYPE=Release -DVQ_TESTS=OFF
    cmake --build build/release -j "$jobs"
    build/release/bin/vqbench "${@:2}"
    ;;
  *)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac
