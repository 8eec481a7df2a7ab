#!/usr/bin/env bash
# Runs the native base check, repair and reference-base benchmarks
# (bench/BaseCheckBench.cpp) with repeats and prints the medians beside the
# machine's load: the check of 1,000,000 records beside `cat` of the files it
# reads (run in the same program), the repair of 100,000 games beside the
# generic append of the same base, and reading 100,000 games through a
# reference base beside reading them directly.
#   bench/peers/base_check_bench.sh             builds the release tree first
#   VQBENCH=path bench/peers/base_check_bench.sh  uses that benchmark program
#   REPEATS=n (default 5)
set -euo pipefail
. "$(dirname "$0")/bench_common.sh"

repeats=${REPEATS:-5}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$VQBENCH" --benchmark_filter='BM_BaseCheck|BM_ReadDirect|BM_ReadThroughReference' \
  --benchmark_repetitions="$repeats" --benchmark_report_aggregates_only=true
# The copies take their own iterations: one copy per repeat.
"$VQBENCH" --benchmark_filter='BM_BaseRepair' \
  --benchmark_repetitions="$repeats" --benchmark_report_aggregates_only=true
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
