#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program or the tests.
#   ./build.sh run    release build of everything, then the trainer when it exists
#   ./build.sh test   sanitizer build of everything, then every test through CTest
#   ./build.sh bench  release build, then the benchmarks
#   ./build.sh fuzz [seconds]
#                     clang build of the fuzz targets, then each for the given
#                     time (default 60 s) on its seeds and what it found
#                     (VQ_FUZZ_PARALLEL=n runs n at once, VQ_FUZZ_TARGETS
#                     picks targets)
#   ./build.sh tsan   clang ThreadSanitizer build of the programs with threads
#                     (engines, read-ahead, game module, conversation layer),
#                     then those programs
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

# The test builds compile each target's files in batches (cmake/UnityBuild.cmake).
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16)

configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# Builds the fuzz targets with clang in the folder, makes their seeds, and
# runs each for the given seconds; a target that reports a fault fails the
# run. Further arguments go to cmake (the smoke run builds unoptimised).
# VQ_FUZZ_PARALLEL runs that many targets at once (default 1);
# VQ_FUZZ_TARGETS names the targets to run (default all).
fuzz() { # folder seconds [cmake args...]
  local dir=$1 seconds=$2
  shift 2
  configure "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_FUZZ=ON -DVQ_TESTS=OFF -DVQ_BENCH=OFF "$@"
  cmake --build "$dir" -j "$jobs" --target fuzz_targets
  local seeds=$dir/seeds failed=() names running=0
  rm -rf "$seeds" "$dir"/results
  mkdir -p "$dir"/results "$dir"/findings
  "$dir"/bin/make_fuzz_seeds "$seeds"
  names=${VQ_FUZZ_TARGETS:-$(cat "$dir"/fuzz_targets.txt)}
  for name in $names; do
    if [ "$running" -ge "${VQ_FUZZ_PARALLEL:-1}" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    fuzz_one "$dir" "$name" "$seconds" &
    running=$((running + 1))
  done
  wait || true
  for name in $names; do
    if [ -f "$dir/results/$name.ok" ]; then
      printf '%-16s %s\n' "$name" "$(cat "$dir/results/$name.ok")"
    else
      failed+=("$name")
      echo "$name: FOUND A FAULT (see $dir/$name.log and $dir/findings/)"
      grep -E 'ERROR|runtime error|broken promise' "$dir/$name.log" | head -5
    fi
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: faults in ${failed[*]}"
    return 1
  fi
  echo "fuzz: no fault found"
}

# One target for the given seconds on its corpus and seeds; its runs and
# coverage go to results/<name>.ok when it found nothing.
fuzz_one() { # folder name seconds
  local dir=$1 name=$2 seconds=$3
  local corpus=$dir/corpus/$name log=$dir/$name.log
  mkdir -p "$corpus" "$dir/seeds/$name"
  if "$dir"/bin/fuzz_$name -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$dir"/findings/$name- \
      "$corpus" "$dir/seeds/$name" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$log" |
      sed -E 's/.*DONE +cov: ([0-9]+) ft: ([0-9]+).*/cov \1 ft \2/; s/stat::number_of_executed_units: /runs /' |
      tr '\n' ' ' >"$dir/results/$name.ok"
  fi
}

# Every tracked C/C++ file as clang-format would leave it.
format_check() {
  git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 -n 50 -P "$jobs" clang-format --dry-run -Werror
  echo "format: every file is clang-formatted"
}

# The sanitizer build and every test through CTest, the fuzz targets' runs
# on their seeds among them. The test programs compile quickly
# (VQ_QUICK_TESTS); the code under test keeps -O1. A test program runs in a
# few processes (its shards), not one per test; one that runs 15 minutes
# fails, so a hang cannot hold the run. A failed test runs once more (its
# first failure stays in the log): a test that fails twice fails the run,
# and one that passes only then is listed (with the GoogleTest names that
# failed in its first run) in build/test/passed_on_rerun.txt, which the end
# of the run prints.
test_all() {
  configure build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_SANITIZE=ON -DVQ_BENCH=OFF -DVQ_WERROR=ON \
    -DVQ_QUICK_TESTS=ON "${unity[@]}"
  cmake --build build/test -j "$jobs"
  local temp=build/test/Testing/Temporary list=build/test/passed_on_rerun.txt status=0
  : >"$list"
  VQ_REQUIRE_TOOLS=1 ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 900 || status=$?
  if [ "$status" -ne 0 ] && [ -s "$temp/LastTestsFailed.log" ]; then
    cut -d: -f2- "$temp/LastTestsFailed.log" | sort -u >build/test/failed_first.txt
    cp "$temp/LastTest.log" build/test/first_run.log
    status=0
    VQ_REQUIRE_TOOLS=1 ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 900 --rerun-failed || status=$?
    local still=""
    [ "$status" -ne 0 ] && [ -f "$temp/LastTestsFailed.log" ] && still=$(cut -d: -f2- "$temp/LastTestsFailed.log")
    local name
    while read -r name; do
      grep -qxF "$name" <<<"$still" && continue
      echo "$name: $(first_failures "$name" build/test/first_run.log)" >>"$list"
    done <build/test/failed_first.txt
  fi
  print_reruns "ctest" "$list"
  return "$status"
}

# The GoogleTest names that failed in a CTest test's output of the log.
first_failures() { # ctest-name log
  awk -v name="$1" '$0 ~ /^[0-9]+\/[0-9]+ Testing: / { inside = ($3 == name) } inside' "$2" |
    grep -E '^\[  FAILED  \] [A-Za-z0-9_/.]+ \(' | awk '{print $4}' | sort -u | paste -sd' ' -
}

# Prints a list of tests that passed only when run again.
print_reruns() { # label list
  if [ -s "$2" ]; then
    echo "$1: passed only when run again (each is a fault to mend):"
    sed 's/^/  /' "$2"
  else
    echo "$1: no test needed to run again"
  fi
}

# The programs with threads under ThreadSanitizer: the engines' threads,
# the read-ahead workers and the search pass's workers of the database
# library, the game module's per-thread cache. A race fails the run; a test that failed otherwise is
# run once more alone, and fails the run when it fails again.
tsan_programs=(engines_tests db_exports_tests db_tests gamemodule_tests platform_dde_tests)
tsan() {
  configure build/tsan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ_TSAN=ON -DVQ_BENCH=OFF -DVQ_QUICK_TESTS=ON "${unity[@]}"
  cmake --build build/tsan -j "$jobs" --target "${tsan_programs[@]}"
  # The programs at once (each is mostly one thread); then their verdicts.
  local failed=() program list=build/tsan/passed_on_rerun.txt
  : >"$list"
  for program in "${tsan_programs[@]}"; do
    (cd build/tsan && if QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
      timeout -s KILL 1800 bin/$program >$program.log 2>&1; then echo 0; else echo 1; fi >$program.rc) &
  done
  wait
  for program in "${tsan_programs[@]}"; do
    local log=build/tsan/$program.log
    if [ "$(cat build/tsan/$program.rc)" = 0 ]; then
      echo "tsan $program: $(grep -E '^\[  PASSED  \]' "$log")"
    elif tsan_rerun "$program"; then
      echo "tsan $program: $(grep -E '^\[  PASSED  \]' "$log"); failed once, passed when run again:"
      grep -E '^\[  FAILED  \] [A-Za-z0-9_/.]+ \(' "$log" | head -10
      echo "$program: $(grep -E '^\[  FAILED  \] [A-Za-z0-9_/.]+ \(' "$log" | awk '{print $4}' | sort -u |
        paste -sd' ' -)" >>"$list"
    else
      failed+=("$program")
      echo "tsan $program: FAILED (see $log)"
      grep -E -A12 'WARNING: ThreadSanitizer|\[  FAILED  \]' "$log" | head -40
    fi
  done
  print_reruns "tsan" "$list"
  if [ ${#failed[@]} -gt 0 ]; then
    echo "tsan: failures in ${failed[*]}"
    return 1
  fi
}

# Runs the tests a program failed once more, alone, when the failure was a
# test's (a reported race is never run again); true when they pass then.
tsan_rerun() { # program
  local program=$1 log=build/tsan/$1.log names
  grep -q 'WARNING: ThreadSanitizer' "$log" && return 1
  names=$(grep -E '^\[  FAILED  \] [A-Za-z0-9_/.]+ \(' "$log" | awk '{print $4}' | sort -u | paste -sd: -)
  [ -z "$names" ] && return 1
  (cd build/tsan && QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
    timeout -s KILL 900 bin/$program --gtest_filter="$names" >$program.rerun.log 2>&1)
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
