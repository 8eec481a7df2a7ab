#!/usr/bin/env bash
# Base tree building: 100,000 random games of 60-120 plies (VQBENCH_TREE_GAMES
# for another number) built into a tree from a native base and from the same
# PGN as a PGN base, beside the import of that PGN and `LC_ALL=C sort` of the
# main lines, and a plain walk of the whole tree. Uses the release build's
# benchmark program unless VQBENCH names one; repeats 3 times, medians.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${VQBENCH:-}" ]; then
  ./build.sh bench --benchmark_filter=NONE >/dev/null
  VQBENCH=build/release/bin/vqbench
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$VQBENCH" --benchmark_filter='BM_BaseTree' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true "$@"
