#!/bin/bash
# The library engine's figures, one run each: spawn to first move through
# TTigerEngine and the stand-in library beside stockfish driven directly over
# UCI to the same depth, and the callback-to-monitor latency (p50, p99) with
# the variations a second over a 5 s analysis. Builds the release tree's
# benchmark program unless VQBENCH names one.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${VQBENCH:-}" ]; then
  ./build.sh bench --benchmark_filter=NONE >/dev/null
  VQBENCH=build/release/bin/vqbench
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$VQBENCH" --benchmark_filter='Tiger|StockfishUci'
