#!/bin/bash
# The duplicate finder's benchmarks and their peers in one run: the copy
# manager over 1,000,000 random native games with 5% copies (patterns
# White/Black/Date/Moves and Moves, two halves of 500,000 as two bases, the
# selection with all four criteria), pgn-extract -D on the same games as PGN,
# and LC_ALL=C sort | uniq -D of the moves keys as hex lines. Builds the
# release benchmark program unless VQBENCH names one; arguments go to
# Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${VQBENCH:-}" ]; then
  ./build.sh bench --benchmark_filter=NONE >/dev/null
  VQBENCH=build/release/bin/vqbench
fi
command -v pgn-extract >/dev/null || [ -x /usr/games/pgn-extract ] || echo "pgn-extract is missing: apt-get install pgn-extract"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc)"
"$VQBENCH" --benchmark_filter='Duplicates' --benchmark_counters_tabular=true "$@"
