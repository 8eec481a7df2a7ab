#!/bin/bash
# The Genius adapter's figures, one run each: spawn to first move through
# TGeniusEngine and the stand-in library beside stockfish driven directly
# over UCI to the same depth, the report-callback-to-monitor latency (p50,
# p99) over a 5 s analysis, and the game record of a 300-ply game. Builds
# the release tree's benchmark program unless VQBENCH names one.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${VQBENCH:-}" ]; then
  ./build.sh bench --benchmark_filter=NONE >/dev/null
  VQBENCH=build/release/bin/vqbench
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$VQBENCH" --benchmark_filter='Genius|StockfishUci'
