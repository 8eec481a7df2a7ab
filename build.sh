#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program or the tests.
#   ./build.sh run    release build of everything, then the trainer when it exists
#   ./build.sh test   sanitizer build of everything, then every test through CTest
#   ./build.sh bench  release build, then the benchmarks
#   ./build.sh fuzz [seconds]
#                     clang build of the fuzz targets, then each for the given
#                     time (default 60 s) on its seeds and what it found
#   ./build.sh tsan   clang ThreadSanitizer build of the programs with threads
#                     (engines, read-ahead, game module), then those programs
#   ./build.sh format checks that every C/C++ file is clang-formatted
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

# Builds the fuzz targets with clang in the folder, makes their seeds, and
# runs each for the given seconds; a target that reports a fault fails the
# run. Further arguments go to cmake (the smoke run builds unoptimised).
fuzz() { # folder seconds [cmake args...]
  local dir=$1 seconds=$2
  shift 2
  configure "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_FUZZ=ON -DVQ_TESTS=OFF -DVQ_BENCH=OFF "$@"
  cmake --build "$dir" -j "$jobs" --target fuzz_targets
  local corpus=$dir/corpus seeds=$dir/seeds failed=()
  rm -rf "$seeds"
  "$dir"/bin/make_fuzz_seeds "$seeds"
  for name in $(cat "$dir"/fuzz_targets.txt); do
    mkdir -p "$corpus/$name" "$seeds/$name" "$dir"/findings
    local log=$dir/$name.log
    if "$dir"/bin/fuzz_$name -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$dir"/findings/$name- \
        "$corpus/$name" "$seeds/$name" >"$log" 2>&1; then
      printf '%-16s %s\n' "$name" "$(grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$log" |
        sed -E 's/.*DONE +cov: ([0-9]+) ft: ([0-9]+).*/cov \1 ft \2/; s/stat::number_of_executed_units: /runs /' | tr '\n' ' ')"
    else
      failed+=("$name")
      echo "$name: FOUND A FAULT (see $log and $dir/findings/)"
      grep -E 'ERROR|runtime error|broken promise' "$log" | head -5
    fi
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: faults in ${failed[*]}"
    return 1
  fi
  echo "fuzz: no fault found"
}

# Every tracked C/C++ file as clang-format would leave it.
format_check() {
  git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 -n 50 -P "$jobs" clang-format --dry-run -Werror
  echo "format: every file is clang-formatted"
}

# The sanitizer build and every test through CTest. The test programs
# compile quickly (VQ_QUICK_TESTS); the code under test keeps -O1.
test_all() {
  configure build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_SANITIZE=ON -DVQ_BENCH=OFF -DVQ_WERROR=ON \
    -DVQ_QUICK_TESTS=ON
  cmake --build build/test -j "$jobs"
  VQ_REQUIRE_TOOLS=1 ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/test --output-on-failure -j "$jobs"
  # A smoke run of every fuzz target: it still builds and survives its
  # seeds. Built unoptimised, which is quicker and enough for that.
  fuzz build/fuzz-smoke 3 "-DVQ_SANITIZE_FLAGS=-O0 -g1"
}

# The programs with threads under ThreadSanitizer: the engines' threads,
# the read-ahead workers of the database library, the game module's
# per-thread cache. A race fails the run.
tsan_programs=(engines_tests db_exports_tests gamemodule_tests)
tsan() {
  configure build/tsan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_TSAN=ON -DVQ_BENCH=OFF -DVQ_QUICK_TESTS=ON
  cmake --build build/tsan -j "$jobs" --target "${tsan_programs[@]}"
  local failed=()
  for program in "${tsan_programs[@]}"; do
    local log=build/tsan/$program.log
    if (cd build/tsan && QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
        bin/$program) >"$log" 2>&1; then
      echo "tsan $program: $(grep -E '^\[  PASSED  \]' "$log")"
    else
      failed+=("$program")
      echo "tsan $program: FAILED (see $log)"
      grep -E -A12 'WARNING: ThreadSanitizer|\[  FAILED  \]' "$log" | head -40
    fi
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "tsan: failures in ${failed[*]}"
    return 1
  fi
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
    test_all
    ;;
  tsan)
    tsan
    ;;
  format)
    format_check
    ;;
  fuzz)
    fuzz build/fuzz "${2:-60}"
    ;;
  bench)
    configure build/release -DCMAKE_BUILD_TYPE=Release -DVQ_TESTS=OFF
    cmake --build build/release -j "$jobs"
    build/release/bin/vqbench "${@:2}"
    ;;
  *)
    echo "usage: $0 run|test|tsan|format|bench|fuzz [seconds]" >&2
    exit 2
    ;;
esac
